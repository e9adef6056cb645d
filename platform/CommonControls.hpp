#pragma once
// The control panel (Dear ImGui): buttons, radio entries, toggles, sliders, state
// snapshots and the development keys. A window listener.
// The code is in four files by concern, which platform/CommonControlsInternal.hpp names.
#include "platform/StateDump.hpp"
#include "platform/Window.hpp"
#include <map>
#include <string>
#include <vector>

namespace FW {

class CommonControls : public Window::Listener {
public:
    enum Feature {
        Feature_CloseOnEsc = 1 << 0,
        Feature_CloseOnAltF4 = 1 << 1,
        Feature_RepaintOnF5 = 1 << 2,
        Feature_ShowFPSOnF9 = 1 << 3,
        Feature_HideControlsOnF10 = 1 << 4,
        Feature_FullScreenOnF11 = 1 << 5,
        Feature_ScreenshotOnPrtScn = 1 << 6,
        Feature_LoadStateOnNum = 1 << 7,
        Feature_SaveStateOnAltNum = 1 << 8,
        Feature_Default = 0x1FF,
    };

    class StateObject {
    public:
        virtual ~StateObject() {}
        virtual void readState(StateDump& d) = 0;
        virtual void writeState(StateDump& d) const = 0;
    };

    explicit CommonControls(U32 features = Feature_Default);
    ~CommonControls() override;

    bool handleEvent(const Window::Event& ev) override;

    // Button (writes value into target when pressed or on its key), radio entry
    // (writes value, not a button) or toggle on a bool (flips it).
    void addToggle(S32* target, S32 value, const String& key, const String& title, bool isButton,
                   bool* dirtyNotify = nullptr);
    void addToggle(bool* target, const String& key, const String& title, bool* dirtyNotify = nullptr);
    // Sliders write their target only when the value changes; format is applied to the value.
    void addSlider(F32* target, F32 minValue, F32 maxValue, bool isExponential, const String& increaseKey,
                   const String& decreaseKey, const String& format, F32 speed = 0.25f, bool* dirtyNotify = nullptr);
    void addSlider(S32* target, S32 minValue, S32 maxValue, bool isExponential, const String& increaseKey,
                   const String& decreaseKey, const String& format, F32 speed = 0.25f, bool* dirtyNotify = nullptr);
    void beginSliderStack();
    void endSliderStack();
    // A separator is bound to nothing, so removing a page leaves its separator behind and
    // every rebuild adds one more. They all stay in the list, but the panel draws no
    // separator right after another one, nor one with only separators after it.
    void addSeparator();
    void removeControl(const void* target);   // every control bound to target; nothing if none
    int getNumControls() const;
    int getNumShownControls() const;          // those the panel draws

    void addStateObject(StateObject* obj);
    void removeStateObject(StateObject* obj);
    void setStateFilePrefix(const String& prefix);
    String getStateFileName(int idx) const;   // prefix + "_state_%d.dat" ("state_%d.dat" without a prefix)
    // A digit loads snapshot N (missing file: nothing happens, no error), Alt+digit saves it.
    // A snapshot holding a value its field's type cannot take (StateDump's typed reads) is
    // refused whole, with a line naming the file and the key: every object keeps its state.
    bool loadState(int idx);
    bool saveState(int idx);

    void setShowControls(bool show) { m_showControls = show; }
    bool getShowControls() const { return m_showControls; }
    void setShowFPS(bool show) { m_showFPS = show; }
    bool getShowFPS() const { return m_showFPS; }

    // Test hooks: act as if the user operated a control, through the same code path as a
    // click or a drag (change flag set, a slider writes only on change). pressButton
    // triggers the first toggle, radio entry or button with that title; setSliderValue
    // moves the first slider bound to target (clamped to its range). Both return false
    // when there is no such control.
    bool pressButton(const String& title);
    bool setSliderValue(F32* target, F32 value);
    bool setSliderValue(S32* target, S32 value);
    // The label the panel shows on the first slider bound to target (its format applied to
    // the current value), or an empty string when there is no such slider.
    String getSliderLabel(const void* target) const;

    // The frame-rate readout: paints paint times from firstPaint to lastPaint span one
    // interval fewer than there are paints; 0 without an interval.
    static F64 framesPerSecond(F64 firstPaint, F64 lastPaint, size_t paints);

    // Name of the next screenshot file: "screenshot_NNN.png", the first unused number.
    static String nextScreenshotName();

    struct Control;                    // opaque outside the panel
    struct State;

private:
    Window* m_window = nullptr;
    U32 m_features;
    bool m_showControls = true;
    bool m_showFPS = false;
    String m_statePrefix;
    std::vector<Control*> m_controls;
    std::vector<StateObject*> m_stateObjects;
    int m_stackDepth = 0;
    int m_nextStack = 0;
    State* m_state = nullptr;          // panel rectangle, mouse capture, frame times, screenshot request

    void onPaint();
    bool onKeyDown(const Window::Event& ev);
    void drawPanel();
    void drawFPS();
    void appendControl(Control* c);
    bool isShown(size_t index) const;
    Control* addToggleControl(const String& key, const String& title, bool* dirtyNotify);
    Control* addSliderControl(F64 minValue, F64 maxValue, bool isExponential, const String& increaseKey,
                              const String& decreaseKey, const String& format, F32 speed, bool* dirtyNotify);
    void trigger(Control* c);
    bool applySlider(Control* c, F64 value);
    bool setSliderAt(const void* target, F64 value);
    void stepSliderKeys(F64 dt);
    void takeScreenshot();
    bool mouseOverPanel(const Vec2i& pos) const;
};

} // namespace FW
