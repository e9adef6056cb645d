// The window layer: listener order, ListenerAdded, key names from SDL events, the message
// loop's paints, close handling and full screen without a window manager.
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TestSupport.hpp"
#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace FW;

namespace {

// One recorded dispatch: the listener that got it, the event type, the key name as a string, and
// the mouse position the event carried.
struct Entry {
    std::string who;
    Window::EventType type;
    std::string key;
    Vec2i mousePos;
};

// Appends every event it sees to a log shared by several listeners, so tests can read the
// cross-listener order. Each consume flag makes it return true for KeyDown, Paint or Close, which
// ends dispatch before the listeners after it.
struct Recorder : Window::Listener {
    Recorder(const std::string& n, std::vector<Entry>* l) : name(n), log(l) {}
    bool handleEvent(const Window::Event& ev) override
    {
        log->push_back({name, ev.type, ev.key.str(), ev.mousePos});
        // Lets a test check that an event carries the window it was sent through.
        lastWindow = ev.window;
        if (ev.type == Window::EventType_KeyDown && consumeKeys)
            return true;
        if (ev.type == Window::EventType_Paint && consumePaint)
            return true;
        if (ev.type == Window::EventType_Close && consumeClose)
            return true;
        return false;
    }
    std::string name;
    std::vector<Entry>* log;
    Window* lastWindow = nullptr;
    bool consumeKeys = false;
    bool consumePaint = false;
    bool consumeClose = false;
};

// Filters the log to one event type, keeping order. For example, {a KeyDown, b Paint, c KeyDown}
// filtered by KeyDown gives {"a", "c"}.
std::vector<std::string> whoGot(const std::vector<Entry>& log, Window::EventType type)
{
    std::vector<std::string> r;
    for (const Entry& e : log)
        if (e.type == type)
            r.push_back(e.who);
    return r;
}

Window::Event keyEvent(Window::EventType type, const char* key)
{
    // Only type and key are set; every other field keeps Event's default.
    Window::Event ev;
    ev.type = type;
    ev.key = key;
    return ev;
}

// Runs the loop until the queue is drained (a few rounds are enough for pushed events).
void drain()
{
    // A fixed bound rather than a wait for an empty queue; each test pushes at most two SDL events
    // before draining.
    for (int i = 0; i < 5; ++i)
        Window::pollOnce();
}

} // namespace

TEST(Window, ListenerAddedArrivesAtOnce)
{
    NEED_DISPLAY();
    Window w;
    std::vector<Entry> log;
    Recorder a("a", &log);
    w.addListener(&a);
    // AddListener is delivered inside addListener itself, before the call returns.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, Window::EventType_AddListener);
    EXPECT_EQ(a.lastWindow, &w);
    // Adding it again changes nothing.
    w.addListener(&a);
    // A duplicate add neither registers the listener twice nor sends a second AddListener.
    EXPECT_EQ(log.size(), 1u);
}

// Input events (KeyDown, KeyUp, Char, Mouse) reach the most recently added listener first; Paint
// and Resize reach listeners in the order they were added.
TEST(Window, KeyCharAndMouseGoNewestFirstOthersOldestFirst)
{
    NEED_DISPLAY();
    Window w;
    std::vector<Entry> log;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    w.addListener(&a);
    w.addListener(&b);
    w.addListener(&c);
    // Drops the three AddListener entries so that whoGot sees only the events sent below.
    log.clear();

    const std::vector<std::string> newest = {"c", "b", "a"};
    const std::vector<std::string> oldest = {"a", "b", "c"};

    w.sendEvent(keyEvent(Window::EventType_KeyDown, "U+0031"));
    EXPECT_EQ(whoGot(log, Window::EventType_KeyDown), newest);
    w.sendEvent(keyEvent(Window::EventType_KeyUp, "U+0031"));
    EXPECT_EQ(whoGot(log, Window::EventType_KeyUp), newest);
    Window::Event ch;
    ch.type = Window::EventType_Char;
    ch.chars = "x";
    w.sendEvent(ch);
    EXPECT_EQ(whoGot(log, Window::EventType_Char), newest);
    Window::Event mouse;
    mouse.type = Window::EventType_Mouse;
    mouse.mousePos = Vec2i(5, 6);
    w.sendEvent(mouse);
    EXPECT_EQ(whoGot(log, Window::EventType_Mouse), newest);

    Window::Event paint;
    paint.type = Window::EventType_Paint;
    w.sendEvent(paint);
    EXPECT_EQ(whoGot(log, Window::EventType_Paint), oldest);
    Window::Event resize;
    resize.type = Window::EventType_Resize;
    w.sendEvent(resize);
    EXPECT_EQ(whoGot(log, Window::EventType_Resize), oldest);
    // a, b and c are declared after w and are destroyed before it; removing them here leaves w
    // holding no pointer to a destroyed listener.
    w.removeAllListeners();
}

TEST(Window, DispatchStopsAtTheFirstListenerThatReturnsTrue)
{
    NEED_DISPLAY();
    Window w;
    std::vector<Entry> log;
    Recorder a("a", &log), b("b", &log), c("c", &log);
    w.addListener(&a);
    w.addListener(&b);
    w.addListener(&c);
    // b consumes KeyDown and Paint. In newest-first KeyDown, a is then never reached; in
    // oldest-first Paint, c is never reached.
    b.consumeKeys = true;
    b.consumePaint = true;
    log.clear();

    // sendEvent returns true when some listener consumed the event.
    EXPECT_TRUE(w.sendEvent(keyEvent(Window::EventType_KeyDown, "Enter")));
    EXPECT_EQ(whoGot(log, Window::EventType_KeyDown), (std::vector<std::string>{"c", "b"}));
    // KeyUp is not consumed by b: everyone sees it.
    EXPECT_FALSE(w.sendEvent(keyEvent(Window::EventType_KeyUp, "Enter")));
    EXPECT_EQ(whoGot(log, Window::EventType_KeyUp), (std::vector<std::string>{"c", "b", "a"}));

    Window::Event paint;
    paint.type = Window::EventType_Paint;
    EXPECT_TRUE(w.sendEvent(paint));
    // Paint goes oldest first: a sees it, then b consumes it, and c is skipped.
    EXPECT_EQ(whoGot(log, Window::EventType_Paint), (std::vector<std::string>{"a", "b"}));
    w.removeAllListeners();
}

TEST(Window, RemovedListenerGetsRemoveListenerAndNothingMore)
{
    NEED_DISPLAY();
    Window w;
    std::vector<Entry> log;
    Recorder a("a", &log), b("b", &log);
    w.addListener(&a);
    w.addListener(&b);
    // The removed listener itself receives RemoveListener, so it is the last log entry.
    w.removeListener(&a);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().who, "a");
    EXPECT_EQ(log.back().type, Window::EventType_RemoveListener);
    log.clear();
    w.sendEvent(keyEvent(Window::EventType_KeyDown, "Escape"));
    // Only b remains, so a no longer appears for input events.
    EXPECT_EQ(whoGot(log, Window::EventType_KeyDown), (std::vector<std::string>{"b"}));
    w.removeListener(&a);   // not a listener any more: nothing happens
    w.removeAllListeners();
}

TEST(Window, KeyNamesFromSDLEvents)
{
    NEED_DISPLAY();
    Window w;
    std::vector<Entry> log;
    Recorder a("a", &log);
    w.addListener(&a);
    // SDL routes pushed events to a window by this id, so each synthetic event must carry it.
    Uint32 id = SDL_GetWindowID((SDL_Window*)w.getHandle());

    struct Case {
        SDL_Keycode sym;
        const char* name;
    };
    // Letters map to upper-case code points (SDLK_q gives U+0051), digits and space to their own
    // code points, and Delete to U+007F; left and right Alt both give Alt.
    const Case cases[] = {
        {SDLK_RETURN, "Enter"},   {SDLK_ESCAPE, "Escape"},        {SDLK_F4, "F4"},     {SDLK_F9, "F9"},
        {SDLK_F10, "F10"},        {SDLK_F11, "F11"},              {SDLK_SPACE, "U+0020"}, {SDLK_1, "U+0031"},
        {SDLK_0, "U+0030"},       {SDLK_q, "U+0051"},             {SDLK_v, "U+0056"},  {SDLK_w, "U+0057"},
        {SDLK_DELETE, "U+007F"},  {SDLK_PRINTSCREEN, "PrintScreen"}, {SDLK_LALT, "Alt"}, {SDLK_RALT, "Alt"},
        {SDLK_LSHIFT, "Shift"},   {SDLK_UP, "Up"},                {SDLK_LEFT, "Left"},
    };
    for (const Case& k : cases) {
        log.clear();
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = k.sym;
        // Fills in the scancode that matches the keysym, as a real key event would carry.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k.sym);
        SDL_PushEvent(&e);
        // The same struct is reused for the release, with only type and state changed;
        // SDL_PushEvent copies the event, so the first push is unaffected.
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        drain();
        std::vector<std::string> downs, ups;
        for (const Entry& en : log) {
            if (en.type == Window::EventType_KeyDown)
                downs.push_back(en.key);
            if (en.type == Window::EventType_KeyUp)
                ups.push_back(en.key);
        }
        // Requires exactly one down and one up per key with the expected name; the key name is
        // streamed into the failure message.
        EXPECT_EQ(downs, std::vector<std::string>{k.name}) << k.name;
        EXPECT_EQ(ups, std::vector<std::string>{k.name}) << k.name;
    }
    // Every Alt press was followed by its release, so the window's key state no longer holds Alt.
    EXPECT_FALSE(w.isKeyDown("Alt"));
    w.removeAllListeners();
}

TEST(Window, MouseButtonsAreKeysWithThePosition)
{
    NEED_DISPLAY();
    Window w;
    std::vector<Entry> log;
    Recorder a("a", &log);
    w.addListener(&a);
    Uint32 id = SDL_GetWindowID((SDL_Window*)w.getHandle());

    struct Case {
        Uint8 button;
        const char* name;
    };
    // Mouse buttons are reported as keys whose names begin with '!'.
    const Case cases[] = {{SDL_BUTTON_LEFT, "!MouseLeft"}, {SDL_BUTTON_RIGHT, "!MouseRight"}, {SDL_BUTTON_MIDDLE, "!MouseMiddle"}};
    // x grows by 10 per case, so each case's position differs from the previous one and
    // getMousePos must follow the newest event.
    int x = 10;
    for (const Case& c : cases) {
        log.clear();
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = id;
        e.button.button = c.button;
        e.button.state = SDL_PRESSED;
        e.button.x = x;
        e.button.y = 20;
        SDL_PushEvent(&e);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        drain();
        int downs = 0, ups = 0;
        for (const Entry& en : log) {
            // Both the press and the release carry the click position in mousePos.
            if (en.type == Window::EventType_KeyDown || en.type == Window::EventType_KeyUp) {
                EXPECT_EQ(en.key, c.name);
                EXPECT_EQ(en.mousePos.x, x);
                EXPECT_EQ(en.mousePos.y, 20);
                (en.type == Window::EventType_KeyDown ? downs : ups)++;
            }
        }
        EXPECT_EQ(downs, 1) << c.name;
        EXPECT_EQ(ups, 1) << c.name;
        // getMousePos follows the latest button event, even with no motion event.
        EXPECT_EQ(w.getMousePos().x, x);
        x += 10;
    }

    log.clear();
    SDL_Event wheel;
    SDL_zero(wheel);
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    // y = 1 gives !WheelUp and y = -1 gives !WheelDown, each as a single KeyDown with no matching
    // release, in push order.
    wheel.wheel.y = 1;
    SDL_PushEvent(&wheel);
    wheel.wheel.y = -1;
    SDL_PushEvent(&wheel);
    drain();
    std::vector<std::string> downs;
    for (const Entry& en : log)
        if (en.type == Window::EventType_KeyDown)
            downs.push_back(en.key);
    EXPECT_EQ(downs, (std::vector<std::string>{"!WheelUp", "!WheelDown"}));
    w.removeAllListeners();
}

TEST(Window, SentEventsUpdateKeyStateAndMousePosition)
{
    NEED_DISPLAY();
    Window w;
    // Key state is updated by sendEvent even with no listener attached.
    w.sendEvent(keyEvent(Window::EventType_KeyDown, "Alt"));
    EXPECT_TRUE(w.isKeyDown("Alt"));
    w.sendEvent(keyEvent(Window::EventType_KeyUp, "Alt"));
    EXPECT_FALSE(w.isKeyDown("Alt"));

    // Even a KeyUp of a mouse button updates the stored mouse position.
    Window::Event click = keyEvent(Window::EventType_KeyUp, "!MouseLeft");
    click.mousePos = Vec2i(33, 44);
    w.sendEvent(click);
    EXPECT_EQ(w.getMousePos().x, 33);
    EXPECT_EQ(w.getMousePos().y, 44);
    // A key event carries the latest mouse position.
    std::vector<Entry> log;
    Recorder a("a", &log);
    w.addListener(&a);
    w.sendEvent(keyEvent(Window::EventType_KeyDown, "U+0041"));
    ASSERT_FALSE(log.empty());
    // keyEvent sets no position, yet the listener sees x = 33, taken from the window's latest
    // mouse position.
    EXPECT_EQ(log.back().mousePos.x, 33);
    w.removeAllListeners();
}

TEST(Window, OnePaintPerRepaintRequest)
{
    NEED_DISPLAY();
    Window w;
    std::vector<Entry> log;
    Recorder a("a", &log);
    w.addListener(&a);
    // Creates the context first; the paints this triggers are consumed by drain and log.clear, so
    // only the requests below are counted.
    w.getGL();
    drain();
    log.clear();
    w.repaint();
    w.repaint();   // two requests before the paint: still one paint
    Window::pollOnce();
    EXPECT_EQ(whoGot(log, Window::EventType_Paint).size(), 1u);
    // The paint clears the pending request, so the next poll below paints nothing.
    EXPECT_FALSE(w.isRepaintPending());
    log.clear();
    Window::pollOnce();
    EXPECT_TRUE(whoGot(log, Window::EventType_Paint).empty());
    w.removeAllListeners();
}

TEST(Window, CloseRequestedInsideAnEventFollowsThatEvent)
{
    NEED_DISPLAY();
    Window w;
    std::vector<Entry> log;
    // Requests a close from inside its KeyDown handler but returns false, so the KeyDown keeps
    // going to older listeners.
    struct Closer : Recorder {
        using Recorder::Recorder;
        bool handleEvent(const Window::Event& ev) override
        {
            Recorder::handleEvent(ev);
            if (ev.type == Window::EventType_KeyDown)
                ev.window->requestClose();
            return false;
        }
    };
    Recorder a("a", &log);
    Closer b("b", &log);
    a.consumeClose = true;
    w.addListener(&a);
    w.addListener(&b);
    log.clear();
    w.sendEvent(keyEvent(Window::EventType_KeyDown, "Escape"));
    // b (newest) gets KeyDown and requests the close, then a gets KeyDown, and only after that
    // dispatch does Close arrive. Three entries in all: Close reaches a first and a consumes it,
    // so b sees no Close.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].who, "b");
    EXPECT_EQ(log[0].type, Window::EventType_KeyDown);
    EXPECT_EQ(log[1].who, "a");
    EXPECT_EQ(log[1].type, Window::EventType_KeyDown);
    EXPECT_EQ(log[2].type, Window::EventType_Close);
    // a consumed it: the window stays open.
    EXPECT_EQ(Window::getNumOpen(), 1);
    w.removeAllListeners();
}

TEST(Window, UnconsumedCloseEndsTheMessageLoop)
{
    NEED_DISPLAY();
    Window w;
    w.setVisible(true);
    EXPECT_EQ(Window::getNumOpen(), 1);
    w.requestClose();
    // With no listener to consume it, the close takes effect at once: the window is hidden and no
    // longer counted as open.
    EXPECT_EQ(Window::getNumOpen(), 0);
    EXPECT_FALSE(w.isVisible());
    Window::runMessageLoop();   // returns at once
    // Returns false once no window is open.
    EXPECT_FALSE(Window::pollOnce());
}

TEST(Window, ListenerThatDeletesTheWindowOnClose)
{
    NEED_DISPLAY();
    // As the application does: its Close handler shows a message, deletes itself with the
    // window inside it, and returns true.
    struct Owner : Window::Listener {
        Window window;
        bool* deleted;
        explicit Owner(bool* d) : deleted(d)
        {
            // The Owner listens to its own member window, so deleting the Owner destroys that
            // window in the middle of its own dispatch.
            window.addListener(this);
            window.setVisible(true);
            window.getGL();
        }
        bool handleEvent(const Window::Event& ev) override
        {
            if (ev.type == Window::EventType_Close) {
                window.showModalMessage("Exiting...");
                *deleted = true;
                // Frees the Owner and its window during this Close; returning true ends dispatch,
                // so later is not visited.
                delete this;
                return true;
            }
            // Requesting a repaint on every Paint keeps paints flowing during the polls below.
            if (ev.type == Window::EventType_Paint)
                window.repaint();
            return false;
        }
    };
    struct Later : Window::Listener {
        int calls = 0;
        bool handleEvent(const Window::Event&) override
        {
            ++calls;
            return false;
        }
    };
    bool deleted = false;
    Owner* owner = new Owner(&deleted);
    Later later;   // older than nothing: added after, so a key reaches it first
    owner->window.addListener(&later);
    Window* wp = &owner->window;
    for (int i = 0; i < 3; ++i)
        Window::pollOnce();
    // isAlive takes a pointer that may already be dangling and reports whether it still names a
    // live window.
    EXPECT_TRUE(Window::isAlive(wp));
    Window::Event close;
    close.type = Window::EventType_Close;
    // sendEvent must return normally after its window was deleted by a listener, and it still
    // reports the consume.
    EXPECT_TRUE(wp->sendEvent(close));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(Window::isAlive(wp));
    EXPECT_EQ(Window::getNumOpen(), 0);
    Window::runMessageLoop();   // no window left: returns
}

TEST(Window, FullScreenCoversTheDisplayWithoutAWindowManager)
{
    NEED_DISPLAY();
    SDL_Rect bounds;
    Window w;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    // This size is restored when full screen is switched off again.
    w.setSize(Vec2i(1280, 720));
    w.setVisible(true);
    // Known before the switch, for what is sized from it.
    Vec2i display = w.getDisplaySize();
    EXPECT_EQ(display.x, bounds.w);
    EXPECT_EQ(display.y, bounds.h);
    w.setFullScreen(true);
    EXPECT_TRUE(w.isFullScreen());
    Vec2i size = w.getSize();
    EXPECT_EQ(size.x, bounds.w);
    EXPECT_EQ(size.y, bounds.h);
    // The GL drawable really has that size: the first viewport is the drawable's.
    w.getGL();
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], bounds.w);
    EXPECT_EQ(vp[3], bounds.h);
    Vec2i view = w.getGL()->getViewSize();
    EXPECT_EQ(view.x, bounds.w);
    EXPECT_EQ(view.y, bounds.h);
    int x = -1, y = -1;
    // With no window manager to place it, the window must itself sit at the display's origin.
    SDL_GetWindowPosition((SDL_Window*)w.getHandle(), &x, &y);
    EXPECT_EQ(x, bounds.x);
    EXPECT_EQ(y, bounds.y);

    w.setFullScreen(false);
    EXPECT_FALSE(w.isFullScreen());
    // Back to the size asked for before (a window larger than the screen is allowed in X).
    EXPECT_EQ(w.getSize().x, 1280);
    EXPECT_EQ(w.getSize().y, 720);
}

TEST(Window, FullScreenWhileHiddenThenShown)
{
    NEED_DISPLAY();
    Window w;   // the video subsystem starts with the first window
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    w.setSize(Vec2i(200, 100));
    // Full screen is requested while hidden and before the context exists; after showing, the size
    // and viewport must still match the display.
    w.setFullScreen(true);
    w.getGL();
    w.setVisible(true);
    for (int i = 0; i < 3; ++i)
        Window::pollOnce();
    EXPECT_EQ(w.getSize().x, bounds.w);
    EXPECT_EQ(w.getSize().y, bounds.h);
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], bounds.w);
    EXPECT_EQ(vp[3], bounds.h);
}

TEST(Window, ContextIsCompatibilityProfileWithoutVsync)
{
    NEED_DISPLAY();
    Window w;
    GLContext* gl = w.getGL();
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(w.getGL(), gl);   // created once
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
    // epoxy_gl_version returns major * 10 + minor, so 45 means 4.5 or later.
    EXPECT_GE(epoxy_gl_version(), 45);
    // A swap interval of 0 means no vsync.
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(Window, ModalMessageAndPaintsLeaveNoGLError)
{
    NEED_DISPLAY();
    Window w;
    w.setSize(Vec2i(320, 180));
    w.setVisible(true);
    w.getGL();
    for (int i = 0; i < 3; ++i) {
        w.repaint();
        Window::pollOnce();
    }
    // Draws with GL itself; afterwards no GL error may be pending and the default framebuffer (0)
    // must be bound again.
    w.showModalMessage("Exiting...");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    GLint fbo = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    EXPECT_EQ(fbo, 0);
}

TEST(Window, CursorAndTitle)
{
    NEED_DISPLAY();
    Window w;
    w.setTitle("Velmora by Quistrel");
    EXPECT_EQ(w.getTitle(), "Velmora by Quistrel");
    EXPECT_STREQ(SDL_GetWindowTitle((SDL_Window*)w.getHandle()), "Velmora by Quistrel");
    w.showCursor(false);
    EXPECT_FALSE(w.isCursorVisible());
    // SDL_QUERY reads SDL's global cursor state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    w.showCursor(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST(Window, OpensRightAfterTheServerResets)
{
    // Xvfb resets itself when its last client leaves and drops a connection that comes
    // during the reset. Each window here is its server's only client, so every close is a
    // reset, and the next window opens at once after it.
    vtest::XServer x(160, 90, true);
    ASSERT_TRUE(x.ok());
    vtest::ScopedEnv display("DISPLAY", x.name().c_str());
    // The reset-on-close sequence needs this test's windows to be the server's only clients.
    ASSERT_EQ(Window::getNumOpen(), 0) << "a window of an earlier test holds the display";
    vtest::useThreadsafeDeathTests();
    // The loop runs in a child process, so a crash or hang on reconnect appears as a wrong exit
    // instead of stopping the test runner.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 40; ++i) {
                // Each pass opens a window with a GL context and closes it: 40 server resets in a
                // row, and exit code 0 only if every open succeeded.
                Window w;
                w.getGL();
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
