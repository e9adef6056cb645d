#pragma once
// One top-level window on SDL2 with its GL context, listeners and event dispatch. The code
// is in four files by concern, which platform/WindowInternal.hpp names.
#include "platform/Math.hpp"
#include "platform/String.hpp"
#include <vector>

namespace FW {

class GLContext;

class Window {
public:
    enum EventType {
        EventType_AddListener = 0,     // sent to a listener as soon as it is added
        EventType_RemoveListener = 1,  // sent to a listener that removeListener takes off
        EventType_Close = 2,
        EventType_Resize = 3,
        EventType_KeyDown = 4,
        EventType_KeyUp = 5,
        EventType_Char = 6,
        EventType_Mouse = 7,
        EventType_Paint = 8,
        EventType_PrePaint = 9,
        EventType_PostPaint = 10,
    };

    struct Event {
        EventType type = EventType_Paint;
        String key;                    // "Enter", "Escape", "F9", "U+0031", "!MouseLeft", ...
        S32 keyUnicode = 0;
        String chars;                  // text of a Char event
        bool mouseKnown = false;
        Vec2i mousePos;                // client pixels, origin top left, y down
        Vec2i mouseDelta;
        bool mouseDragging = false;
        Window* window = nullptr;
    };

    class Listener {
    public:
        virtual ~Listener() {}
        virtual bool handleEvent(const Event& ev) = 0;
    };

    Window();                          // created hidden
    virtual ~Window();                 // removes itself from the window list

    void setTitle(const String& title);
    const String& getTitle() const { return m_title; }
    void setSize(const Vec2i& size);   // client size (remembered for later while full screen)
    Vec2i getSize() const;             // client size
    Vec2i getDisplaySize() const;      // the client size full screen gives, known before the switch
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    void setFullScreen(bool enable);   // borderless, desktop-sized
    bool isFullScreen() const { return m_fullScreen; }
    void toggleFullScreen() { setFullScreen(!m_fullScreen); }
    void showCursor(bool visible);
    bool isCursorVisible() const { return m_cursorVisible; }

    void repaint();                    // ask for one paint event
    bool isRepaintPending() const { return m_repaintPending; }
    GLContext* getGL();                // created and made current at the first call
    void* getHandle() const;           // the native (SDL) window
    void showModalMessage(const String& msg);   // centred text on black, drawn three times
    // Delivers Close like the close box. Inside an event handler the Close follows once
    // that event has been dispatched; outside one it is delivered at once. A Close that
    // no listener consumes hides the window and ends its part in the message loop.
    void requestClose();

    void addListener(Listener* l);     // ListenerAdded reaches l at once
    void removeListener(Listener* l);  // RemoveListener reaches l
    void removeAllListeners();

    bool isKeyDown(const String& key) const;   // from the key events dispatched so far
    Vec2i getMousePos() const { return m_mousePos; }  // position of the latest mouse event

    // Delivers an event as the message loop would: key, char and mouse events newest
    // listener first, others oldest first, stopping at the first that returns true.
    // A Paint goes through the whole frame (UI frame begun, listeners, UI drawn, swap).
    // Test code drives the application through this.
    bool sendEvent(Event ev);

    // Connects to the window system, as the first window does when nothing has yet: a
    // program that starts other threads before its first window calls this before them,
    // since connecting forks a helper here (the session bus), slower with threads busy.
    static void initWindowSystem();

    // Message loop: runs while a window exists; a repaint request gives one paint event.
    // Pending framework errors are reported fatally after each dispatched event.
    static void runMessageLoop();
    static bool pollOnce();            // handles what is queued (+ one paint); false when no window is left
    static int getNumOpen();           // windows not closed
    static bool isAlive(const Window* w);   // w is a window that has not been destroyed

    // True between the start of a paint (the UI frame is begun) and its presentation:
    // GLContext::drawLabel and the panel draw only then.
    static bool isUIFrameActive();

private:
    friend struct WindowImpl;
    struct Impl;
    Impl* m_impl = nullptr;
    String m_title;
    bool m_visible = false;
    bool m_fullScreen = false;
    bool m_cursorVisible = true;
    bool m_repaintPending = false;
    Vec2i m_mousePos;
    std::vector<Listener*> m_listeners;
    GLContext* m_gl = nullptr;
};

// Mouse buttons and the wheel arrive as keys whose names start with "!".
bool isMouseKey(const String& key);
// 0, 1, 2 for "!MouseLeft", "!MouseRight", "!MouseMiddle"; -1 for any other key.
int mouseButtonIndex(const String& key);

} // namespace FW
