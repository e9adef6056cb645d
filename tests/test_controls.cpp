// The control panel and the camera: controls by target, sliders that write only on change,
// the feature keys (F9, F10, Escape, Alt+F4, digits), clicks on the panel, state snapshots,
// the free-flying camera, and the application's start-up sequence on a small screen.
#include "platform/CameraControls.hpp"
#include "platform/CommonControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include <lodepng.h>
#include <sys/stat.h>
#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace FW;

namespace {

// Builds an event with only its type and key set, leaving every other field at the Event defaults.
// The tests use it for keyboard keys and for mouse buttons such as "!MouseLeft".
Window::Event key(Window::EventType type, const char* name)
{
    Window::Event ev;
    ev.type = type;
    ev.key = name;
    return ev;
}

// Sends a KeyDown and then a KeyUp, like a tap of the key. The results of both sendEvent calls are
// dropped, so tests that check whether a listener took the event call sendEvent directly.
void press(Window& w, const char* name)
{
    w.sendEvent(key(Window::EventType_KeyDown, name));
    w.sendEvent(key(Window::EventType_KeyUp, name));
}

// Records every event that reaches it and takes only Close. The counts in the tests below show
// that the panel, added after the log, sees each event before the log does.
struct Log : Window::Listener {
    std::vector<Window::Event> events;
    // While true, handleEvent returns true for Close, so a Close raised by the panel makes
    // sendEvent report the event as taken.
    bool consumeClose = true;
    bool handleEvent(const Window::Event& ev) override
    {
        events.push_back(ev);
        return ev.type == Window::EventType_Close && consumeClose;
    }
    // With no name it counts every event of type t. With a name it counts only events whose key
    // equals that name.
    int count(Window::EventType t, const char* k = nullptr) const
    {
        int n = 0;
        for (const Window::Event& e : events)
            if (e.type == t && (!k || e.key == k))
                ++n;
        return n;
    }
};

// Each frame asks for a repaint and then runs one pass of the event loop, which is where that
// repaint is delivered as a Paint event.
void paint(Window& w, int frames = 1)
{
    for (int i = 0; i < frames; ++i) {
        w.repaint();
        Window::pollOnce();
    }
}

} // namespace

TEST(Controls, RemoveControlRemovesEveryControlOfThatAddress)
{
    CommonControls c;
    S32 action = 0, other = 0;
    F32 value = 0.5f;
    bool flag = false;
    c.addToggle(&action, 3, "Enter", "Reload shaders (ENTER)", true);
    c.addSeparator();
    c.addToggle(&action, 7, "U+0020", "Add cam point (SPACE)", true);
    c.beginSliderStack();
    c.addSlider(&value, 0.0f, 1.0f, false, "", "", "Knob1.x = %f");
    c.addSlider(&value, 0.0f, 2.0f, false, "", "", "again = %f");
    c.endSliderStack();
    c.addToggle(&flag, "U+0051", "Show scene tabs (Q)");
    c.addToggle(&other, 1, "", "other", false);
    // Seven controls: four toggles, one separator and two sliders. The slider stack markers add
    // none.
    EXPECT_EQ(c.getNumControls(), 7);

    // Both sliders share the address of value, so both go (7 to 5), and setSliderValue then finds
    // no slider for it.
    c.removeControl(&value);
    EXPECT_EQ(c.getNumControls(), 5);
    EXPECT_FALSE(c.setSliderValue(&value, 0.1f));
    // Both toggles on action go (5 to 3). The separator stays, and so do the toggles on flag and
    // other.
    c.removeControl(&action);
    EXPECT_EQ(c.getNumControls(), 3);
    EXPECT_FALSE(c.pressButton("Reload shaders (ENTER)"));
    // An address no control uses: nothing happens.
    int unused = 0;
    c.removeControl(&unused);
    // Null does not remove the separator, though the separator is bound to nothing: the count
    // stays at 3.
    c.removeControl(nullptr);
    EXPECT_EQ(c.getNumControls(), 3);
    // What is left still works, in its order.
    EXPECT_TRUE(c.pressButton("Show scene tabs (Q)"));
    EXPECT_TRUE(flag);
    // A toggle with a value writes that value into its target. The removed controls no longer
    // touch action or value.
    EXPECT_TRUE(c.pressButton("other"));
    EXPECT_EQ(other, 1);
    EXPECT_EQ(action, 0);
    EXPECT_EQ(value, 0.5f);
}

// framesPerSecond divides the intervals (paints - 1) by the span (last - first). It gives zero
// with fewer than two paints or a span that is not positive. For example, 11 paints from 2.0 to
// 2.5 give 10 intervals / 0.5 s = 20.
TEST(Controls, TheFrameRateCountsTheIntervalsBetweenThePaints)
{
    const struct { F64 first, last; size_t paints; F64 fps; } cases[] = {
        {0.0, 1.0, 31, 30.0},   // the readout's full window: 31 paints, 30 intervals
        {2.0, 2.5, 11, 20.0},
        {10.0, 11.0, 2, 1.0},   // one interval
        {0.0, 1.0, 1, 0.0},     // one paint: no interval yet
        {0.0, 1.0, 0, 0.0},
        {3.0, 3.0, 5, 0.0},     // no time between them
        {3.0, 2.0, 5, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CommonControls::framesPerSecond(c.first, c.last, c.paints), c.fps)
            << c.paints << " paints from " << c.first << " to " << c.last;
}

// setSliderValue returns true whenever a slider for the address exists, even if the value stays
// the same. The dirty flag is set only when the target actually changes.
TEST(Controls, SliderWritesOnlyOnChange)
{
    CommonControls c;
    F32 v = 0.5f;
    bool dirty = false;
    c.addSlider(&v, 0.0f, 1.0f, false, "", "", "Knob3.x = %f", 0.25f, &dirty);
    EXPECT_TRUE(c.setSliderValue(&v, 0.5f));
    EXPECT_FALSE(dirty);
    EXPECT_EQ(v, 0.5f);
    // 0.5 to 0.25 is a real change, so both the target and the flag are written.
    EXPECT_TRUE(c.setSliderValue(&v, 0.25f));
    EXPECT_TRUE(dirty);
    EXPECT_EQ(v, 0.25f);
    // The slider only ever sets the flag and never clears it, so the test clears it before the
    // next step.
    dirty = false;
    // Clamped to the range, like a drag past the end.
    c.setSliderValue(&v, 5.0f);
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(dirty);

    // An integer slider keeps the same rules: 3 to 3 leaves the flag alone, and 12 is clamped to
    // the upper bound 10, which is a change.
    S32 n = 3;
    bool intDirty = false;
    c.addSlider(&n, 0, 10, false, "", "", "num trigs= %d", 0.25f, &intDirty);
    EXPECT_TRUE(c.setSliderValue(&n, 3));
    EXPECT_FALSE(intDirty);
    EXPECT_TRUE(c.setSliderValue(&n, 12));
    EXPECT_EQ(n, 10);
    EXPECT_TRUE(intDirty);
}

// A drawn panel only reads its targets. Values the program writes between frames, even one outside
// the slider's range, are neither clamped nor written back, and the dirty flag stays false.
TEST(Controls, PanelNeverWritesBackAValueChangedElsewhere)
{
    NEED_DISPLAY();
    Window w;
    w.setSize(Vec2i(320, 180));
    w.setVisible(true);
    // getGL is called so that a GL context exists before the first frame draws the panel.
    w.getGL();
    CommonControls c;
    F32 v = 0.5f, e = 1.0f;
    bool dirty = false;
    c.addSlider(&v, 0.0f, 1.0f, false, "", "", "Knob1.x = %f", 0.25f, &dirty);
    c.addSlider(&e, 0.01f, 100.0f, true, "", "", "Exp = %f", 0.25f, &dirty);
    c.setShowControls(true);
    w.addListener(&c);
    paint(w, 2);
    v = 0.75f;          // the program changes the target itself
    e = 1000.0f;        // even outside the slider's range
    paint(w, 3);
    EXPECT_EQ(v, 0.75f);
    EXPECT_EQ(e, 1000.0f);
    EXPECT_FALSE(dirty);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // The panel is declared after the window and so is destroyed before it. Removing the listeners
    // first leaves the window with no pointer to it.
    w.removeAllListeners();
}

TEST(Controls, ButtonsRadiosAndTogglesThroughTheirKeys)
{
    NEED_DISPLAY();
    Window w;
    Log log;
    CommonControls c(0x1FB);
    S32 action = 0, knob = 0;
    bool tabs = false, dirty = false;
    c.addToggle(&action, 3, "Enter", "Reload shaders (ENTER)", true);
    c.addToggle(&tabs, "U+0051", "Show scene tabs (Q)", &dirty);
    // Toggle k has the value k and is bound to the digit (k + 1) % 10. So "3" selects k = 2, and
    // "0" selects k = 9.
    for (S32 k = 0; k < 10; ++k)
        c.addToggle(&knob, k, sprintf("U+%04X", (unsigned)('0' + (k + 1) % 10)), sprintf("Knob%d", k + 1), false);
    vtest::TempDir dir("controls");
    // Digit keys also load state snapshots, so the prefix points into an empty temporary directory
    // and each load finds nothing.
    c.setStateFilePrefix(dir.file("velmora").c_str());
    w.addListener(&log);
    w.addListener(&c);

    // The panel takes the KeyDown of a bound key; the KeyUp goes on to the others.
    EXPECT_TRUE(w.sendEvent(key(Window::EventType_KeyDown, "Enter")));
    EXPECT_EQ(action, 3);
    EXPECT_FALSE(w.sendEvent(key(Window::EventType_KeyUp, "Enter")));
    EXPECT_EQ(log.count(Window::EventType_KeyDown, "Enter"), 0);
    EXPECT_EQ(log.count(Window::EventType_KeyUp, "Enter"), 1);
    action = 0;
    // pressButton finds the same toggle by its label and writes its value without any key event.
    EXPECT_TRUE(c.pressButton("Reload shaders (ENTER)"));
    EXPECT_EQ(action, 3);

    // A bool toggle flips its target on each press and sets its dirty flag. The second press flips
    // the target back.
    press(w, "U+0051");
    EXPECT_TRUE(tabs);
    EXPECT_TRUE(dirty);
    press(w, "U+0051");
    EXPECT_FALSE(tabs);

    // The digits 3 and 0 select the toggles with values 2 and 9, as the binding on the toggle loop
    // works out.
    press(w, "U+0033");
    EXPECT_EQ(knob, 2);
    press(w, "U+0030");
    EXPECT_EQ(knob, 9);
    // A key nothing is bound to passes through.
    EXPECT_FALSE(w.sendEvent(key(Window::EventType_KeyDown, "U+005A")));
    EXPECT_EQ(log.count(Window::EventType_KeyDown, "U+005A"), 1);
    // Loading the missing snapshots of those digits was no error.
    EXPECT_EQ(getError(), nullptr);
    w.removeAllListeners();
}

// F10 flips the panel's visibility and F9 flips the frame-rate readout. Each press inverts the
// current state.
TEST(Controls, F10TogglesThePanelAndF9TheFrameRate)
{
    NEED_DISPLAY();
    Window w;
    CommonControls c(0x1FB);
    w.addListener(&c);
    c.setShowControls(false);
    c.setShowFPS(false);
    press(w, "F10");
    EXPECT_TRUE(c.getShowControls());
    press(w, "F10");
    EXPECT_FALSE(c.getShowControls());
    press(w, "F9");
    EXPECT_TRUE(c.getShowFPS());
    press(w, "F9");
    EXPECT_FALSE(c.getShowFPS());

    // Without the feature bits the keys do nothing.
    CommonControls none(0);
    Window w2;
    w2.addListener(&none);
    none.setShowControls(false);
    press(w2, "F10");
    EXPECT_FALSE(none.getShowControls());
    w.removeAllListeners();
    w2.removeAllListeners();
}

// F11 enters full screen, and a second F11 leaves it. The width set before full screen comes back
// afterwards.
TEST(Controls, F11TogglesFullScreen)
{
    NEED_DISPLAY();
    Window w;
    CommonControls c(0x1FB);
    w.addListener(&c);
    w.setSize(Vec2i(200, 100));
    press(w, "F11");
    EXPECT_TRUE(w.isFullScreen());
    press(w, "F11");
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_EQ(w.getSize().x, 200);
    w.removeAllListeners();
}

TEST(Controls, EscapeDeliversClose)
{
    NEED_DISPLAY();
    Window w;
    Log app;
    CommonControls c(0x1FB);
    w.addListener(&app);
    w.addListener(&c);
    // The panel turns the Escape KeyDown into a Close, which the log takes. So sendEvent returns
    // true, and the log never sees Escape itself.
    EXPECT_TRUE(w.sendEvent(key(Window::EventType_KeyDown, "Escape")));
    EXPECT_EQ(app.count(Window::EventType_Close), 1);
    EXPECT_EQ(app.count(Window::EventType_KeyDown, "Escape"), 0);
    w.removeAllListeners();
}

TEST(Controls, AltF4DeliversCloseAndF4AloneDoesNot)
{
    NEED_DISPLAY();
    Window w;
    Log app;
    CommonControls c(0x1FB);
    w.addListener(&app);
    w.addListener(&c);
    press(w, "F4");
    EXPECT_EQ(app.count(Window::EventType_Close), 0);
    // Alt is held down across the F4 KeyDown, which gives exactly one Close. The releases follow
    // in reverse order.
    w.sendEvent(key(Window::EventType_KeyDown, "Alt"));
    w.sendEvent(key(Window::EventType_KeyDown, "F4"));
    EXPECT_EQ(app.count(Window::EventType_Close), 1);
    w.sendEvent(key(Window::EventType_KeyUp, "F4"));
    w.sendEvent(key(Window::EventType_KeyUp, "Alt"));
    w.removeAllListeners();
}

TEST(Controls, EscapeWithoutTheFeatureDoesNothing)
{
    NEED_DISPLAY();
    Window w;
    Log app;
    CommonControls c(0);
    w.addListener(&app);
    w.addListener(&c);
    // Nothing takes Escape here, so sendEvent returns false, and no Close is raised.
    EXPECT_FALSE(w.sendEvent(key(Window::EventType_KeyDown, "Escape")));
    EXPECT_EQ(app.count(Window::EventType_Close), 0);
    w.removeAllListeners();
}

// A visible panel takes both halves of a click inside its rectangle. Clicks outside it, or any
// click while the panel is hidden, pass on to the application listener.
TEST(Controls, ClicksOnTheVisiblePanelAreConsumed)
{
    NEED_DISPLAY();
    Window w;
    w.setSize(Vec2i(320, 180));
    w.setVisible(true);
    w.getGL();
    Log app;
    CommonControls c(0x1FB);
    S32 action = 0;
    c.addToggle(&action, 3, "Enter", "Reload shaders (ENTER)", true);
    w.addListener(&app);
    w.addListener(&c);
    c.setShowControls(true);
    paint(w, 2);   // the panel's rectangle is known after a frame

    Window::Event down = key(Window::EventType_KeyDown, "!MouseLeft");
    down.mousePos = Vec2i(20, 20);
    Window::Event up = key(Window::EventType_KeyUp, "!MouseLeft");
    up.mousePos = Vec2i(20, 20);
    EXPECT_TRUE(w.sendEvent(down));
    EXPECT_TRUE(w.sendEvent(up));
    EXPECT_EQ(app.count(Window::EventType_KeyDown, "!MouseLeft"), 0);
    EXPECT_EQ(app.count(Window::EventType_KeyUp, "!MouseLeft"), 0);

    // Outside the panel the click belongs to the application.
    down.mousePos = up.mousePos = Vec2i(310, 170);
    // The point (310, 170) lies near the bottom right corner of the 320 by 180 window, outside the
    // panel.
    EXPECT_FALSE(w.sendEvent(down));
    EXPECT_FALSE(w.sendEvent(up));
    EXPECT_EQ(app.count(Window::EventType_KeyUp, "!MouseLeft"), 1);

    // A hidden panel takes nothing.
    c.setShowControls(false);
    // As when the panel is shown, a frame is painted after hiding it and before the clicks are
    // sent.
    paint(w);
    down.mousePos = up.mousePos = Vec2i(20, 20);
    EXPECT_FALSE(w.sendEvent(down));
    EXPECT_FALSE(w.sendEvent(up));
    EXPECT_EQ(app.count(Window::EventType_KeyUp, "!MouseLeft"), 2);
    w.removeAllListeners();
}

// The first row below the drawn panel at x = 20: the clicks the panel no longer takes.
int panelBottom(Window& w)
{
    paint(w, 3);   // an auto-sized panel settles within a frame or two
    // The scan starts at y = 10 and moves down one pixel at a time. It returns the window height
    // if every row is taken.
    for (int y = 10; y < w.getSize().y; ++y) {
        Window::Event down = key(Window::EventType_KeyDown, "!MouseLeft");
        Window::Event up = key(Window::EventType_KeyUp, "!MouseLeft");
        down.mousePos = up.mousePos = Vec2i(20, y);
        // The result depends only on the press. The release is still sent so that no press stays
        // held into the next probe.
        bool taken = w.sendEvent(down);
        w.sendEvent(up);
        if (!taken)
            return y;
    }
    return w.getSize().y;
}

// Removing a page removes its sliders and its button but not its separator. Separators then pile
// up between the two buttons, and the panel must show them as one so that the drawn height stays
// the same.
TEST(Controls, APageRebuiltThreeTimesLooksAsAfterTheFirst)
{
    NEED_DISPLAY();
    Window w;
    w.setSize(Vec2i(320, 300));
    w.setVisible(true);
    w.getGL();
    CommonControls c(0x1FB);
    S32 appAction = 0, sceneAction = 0;
    Vec4f knob(0.0f);
    c.addSeparator();
    c.addToggle(&appAction, 3, "", "Reload shaders (ENTER)", true);
    w.addListener(&c);
    c.setShowControls(true);
    // The panel holds a separator and one button, and its bottom edge here is the baseline.
    const int alone = panelBottom(w);

    // A scene's page as the scenes build it: what it bound goes, a separator, its button
    // and four knob sliders come. The separator is bound to nothing and stays behind.
    auto removePage = [&] {
        for (int i = 0; i < 4; ++i)
            c.removeControl(&knob[i]);
        c.removeControl(&sceneAction);
    };
    auto buildPage = [&] {
        removePage();
        c.addSeparator();
        c.addToggle(&sceneAction, 5, "", "Save texture", true);
        c.beginSliderStack();
        for (int i = 0; i < 4; ++i)
            c.addSlider(&knob[i], 0.0f, 1.0f, false, "", "", "Knob1 = %f");
        c.endSliderStack();
    };
    // After the first build there are 8 controls, all shown: separator, button, separator, button
    // and four sliders.
    buildPage();
    const int once = panelBottom(w);
    const int shown = c.getNumShownControls();
    EXPECT_GT(once, alone);
    buildPage();
    buildPage();
    // After the third build there are 10 controls: separator, button, three separators in a row,
    // button and four sliders. Two of the adjacent separators are not shown, which gives shown +
    // 2.
    EXPECT_EQ(c.getNumControls(), shown + 2);
    EXPECT_EQ(c.getNumShownControls(), shown);
    EXPECT_EQ(panelBottom(w), once);
    EXPECT_TRUE(c.pressButton("Save texture"));
    EXPECT_EQ(sceneAction, 5);

    // The page removed: the separators left at the end show nothing.
    removePage();
    // With the page removed, the leading separator and the reload button are shown, and the three
    // trailing separators are not.
    EXPECT_EQ(c.getNumShownControls(), 2);
    EXPECT_EQ(panelBottom(w), alone);
    w.removeAllListeners();
}

TEST(Controls, AMouseClickPressesAPanelButton)
{
    NEED_DISPLAY();
    // The button is held over a frame, so a window of another test mapped on a shared server
    // would take the focus and release it early: this window gets a server of its own.
    vtest::XServer x(320, 180);
    ASSERT_TRUE(x.ok());
    vtest::ScopedEnv display("DISPLAY", x.name().c_str());
    Window w;
    w.setSize(Vec2i(320, 180));
    w.setVisible(true);
    w.getGL();
    CommonControls c(0x1FB);
    S32 action = 0;
    c.addToggle(&action, 3, "", "Reload shaders (ENTER)", true);
    w.addListener(&c);
    c.setShowControls(true);
    paint(w, 2);
    // The first control sits below the title bar at the window's top left corner
    // (default ImGui style: 13 px font, 8 px window padding, 3 px frame padding).
    Window::Event move;
    move.type = Window::EventType_Mouse;
    move.mousePos = Vec2i(30, 44);
    w.sendEvent(move);
    paint(w);
    Window::Event down = key(Window::EventType_KeyDown, "!MouseLeft");
    down.mousePos = move.mousePos;
    EXPECT_TRUE(w.sendEvent(down));
    paint(w);
    Window::Event up = key(Window::EventType_KeyUp, "!MouseLeft");
    up.mousePos = move.mousePos;
    EXPECT_TRUE(w.sendEvent(up));
    paint(w, 2);
    EXPECT_EQ(action, 3);
    w.removeAllListeners();
}

// With Alt held, a digit saves the panel's state objects to the snapshot file with that number.
// Without Alt, the same digit loads that file back.
TEST(Controls, StateSnapshotsSaveWithAltDigitAndLoadWithDigit)
{
    NEED_DISPLAY();
    Window w;
    CommonControls c(0x1FB);
    // A feature value of 0 adds no controls to the panel, as the camera tests show. The camera's
    // fields still go into the snapshot, as the load below proves.
    CameraControls cam(&c, 0);
    vtest::TempDir dir("controls");
    c.setStateFilePrefix(dir.file("velmora").c_str());
    w.addListener(&cam);
    w.addListener(&c);
    // The file name is the prefix followed by "_state_", the digit and ".dat".
    std::string file = c.getStateFileName(4).str();
    EXPECT_EQ(file, dir.file("velmora_state_4.dat"));
    // Any file left from an earlier run is removed, so the load below finds nothing.
    std::remove(file.c_str());

    // Loading a snapshot that does not exist: nothing happens, no pending error.
    EXPECT_FALSE(c.loadState(4));
    press(w, "U+0034");
    EXPECT_EQ(getError(), nullptr);

    cam.m_position = Vec3f(1, 2, 3);
    cam.m_forward = Vec3f(1, 0, 0);
    cam.m_speed = 42.0f;
    w.sendEvent(key(Window::EventType_KeyDown, "Alt"));
    press(w, "U+0034");
    w.sendEvent(key(Window::EventType_KeyUp, "Alt"));
    // Only the file's existence is checked here. Its contents are checked by loading it over
    // changed values.
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    cam.m_position = Vec3f(0, 0, 0);
    cam.m_forward = Vec3f(0, 0, -1);
    cam.m_speed = 1.0f;
    press(w, "U+0034");
    EXPECT_EQ(cam.m_position, Vec3f(1, 2, 3));
    EXPECT_EQ(cam.m_forward, Vec3f(1, 0, 0));
    EXPECT_EQ(cam.m_speed, 42.0f);
    std::remove(file.c_str());
    w.removeAllListeners();
}

// A snapshot with one value its field's type cannot hold, in the camera or in an object
// read after it: refused whole, named, and every field of both keeps what it had.
TEST(Controls, SnapshotsWithAValueNoFieldCanHoldAreRefusedWhole)
{
    // A second state object whose fields are stored under the owner "Other". It is added after the
    // camera, so its fields are read after the camera's.
    struct Other : CommonControls::StateObject {
        bool flag = false;
        Vec3f where = Vec3f(7, 8, 9);
        void readState(StateDump& d) override
        {
            d.pushOwner("Other");
            d.get("flag", flag);
            d.get("where", where);
            d.popOwner();
        }
        void writeState(StateDump& d) const override
        {
            d.pushOwner("Other");
            d.set("flag", flag);
            d.set("where", where);
            d.popOwner();
        }
    };
    // The floating-point fields are given NaN and infinities. Any other byte than 0 or 1 in a bool
    // field makes the snapshot unreadable.
    const F32 NaN = std::nanf(""), Inf = INFINITY;
    const U8 ff = 0xFF, two = 2, one = 1;
    struct Bad {
        const char* owner;
        const char* name;
        std::vector<U8> bytes;   // saved in place of the field's own value
    };
    // Copies the object representation of v, which is sizeof v bytes. A bool gives one byte.
    auto bytesOf = [](const auto& v) {
        const U8* p = (const U8*)&v;
        return std::vector<U8>(p, p + sizeof v);
    };
    // Each case replaces one saved field with raw bytes. Only the last case, a byte of 1 for a
    // bool, is a value its field can hold.
    const Bad cases[] = {
        {"CameraControls", "m_keepAligned", bytesOf(ff)},
        {"CameraControls", "m_keepAligned", bytesOf(two)},
        {"CameraControls", "m_position", bytesOf(Vec3f(NaN, 0, 0))},
        {"CameraControls", "m_forward", bytesOf(Vec3f(0, 0, Inf))},
        {"CameraControls", "m_up", bytesOf(Vec3f(0, -Inf, 0))},
        {"CameraControls", "m_fov", bytesOf(NaN)},
        {"CameraControls", "m_speed", bytesOf(Inf)},
        {"Other", "flag", bytesOf(ff)},
        {"Other", "where", bytesOf(Vec3f(1, NaN, 1))},
        {"CameraControls", "m_keepAligned", bytesOf(one)},   // a good one: taken
    };
    struct Fields {
        Vec3f position, forward, up;
        F32 fov, speed;
        bool aligned, flag;
        Vec3f where;
    };
    // saved and current differ in every field, so a load that stopped partway through would show
    // in at least one field.
    const Fields saved = {{1, 2, 3}, {1, 0, 0}, {0, 0, 1}, 50.0f, 42.0f, false, true, {4, 5, 6}};
    const Fields current = {{-1, -2, -3}, {0, 0, -1}, {0, 1, 0}, 70.0f, 1.0f, true, false, {7, 8, 9}};
    // Writes all eight fields from one Fields value into the camera and the other object.
    auto put = [](const Fields& f, CameraControls& cam, Other& other) {
        cam.m_position = f.position;
        cam.m_forward = f.forward;
        cam.m_up = f.up;
        cam.m_fov = f.fov;
        cam.m_speed = f.speed;
        cam.m_keepAligned = f.aligned;
        other.flag = f.flag;
        other.where = f.where;
    };
    auto expectHeld = [&bytesOf](const Fields& f, const CameraControls& cam, const Other& other) {
        EXPECT_EQ(cam.m_position, f.position);
        EXPECT_EQ(cam.m_forward, f.forward);
        EXPECT_EQ(cam.m_up, f.up);
        EXPECT_EQ(cam.m_fov, f.fov);
        EXPECT_EQ(cam.m_speed, f.speed);
        // Byte by byte: a bool holding some other byte would be undefined to read.
        EXPECT_EQ(bytesOf(cam.m_keepAligned), bytesOf(f.aligned));
        EXPECT_EQ(bytesOf(other.flag), bytesOf(f.flag));
        EXPECT_EQ(other.where, f.where);
    };
    vtest::TempDir dir("controls");
    // Each case gets a fresh panel, camera and object. The snapshot file with number 1 under the
    // prefix "bad" is overwritten each time.
    for (const Bad& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + "/" + c.name);
        CommonControls controls(0x1FB);
        CameraControls cam(&controls, 0);
        Other other;
        controls.addStateObject(&other);
        controls.setStateFilePrefix(dir.file("bad").c_str());

        // Saved from one state, with the bad value in place of its own, then loaded over
        // another.
        put(saved, cam, other);
        StateDump d;
        cam.writeState(d);
        other.writeState(d);
        // The same owner and name are set a second time after writeState, and the raw bytes become
        // the saved value, as the case table relies on.
        d.pushOwner(c.owner);
        d.set(c.name, c.bytes.data(), c.bytes.size());
        d.popOwner();
        const std::string file = controls.getStateFileName(1).str();
        ASSERT_TRUE(d.save(file));
        put(current, cam, other);

        // Only the good case's bytes equal a single byte of 1.
        const bool good = c.bytes == bytesOf(one);
        // loadState reports a refused snapshot on standard output. The capture checks that the
        // report names the file and the owner/field, and that nothing is printed on success.
        testing::internal::CaptureStdout();
        EXPECT_EQ(controls.loadState(1), good);
        const std::string said = testing::internal::GetCapturedStdout();
        if (good) {
            EXPECT_EQ(said, "");
            // A good load takes every saved field. The one exception is aligned, which the case
            // overrode with true.
            Fields taken = saved;
            taken.aligned = true;
            expectHeld(taken, cam, other);
        } else {
            EXPECT_NE(said.find(file), std::string::npos) << said;
            EXPECT_NE(said.find(std::string(c.owner) + "/" + c.name), std::string::npos) << said;
            expectHeld(current, cam, other);
        }
    }
}

// PrintScreen saves the next frame as a PNG under captures, relative to the working directory. The
// frame is captured before the panel is drawn.
TEST(Controls, PrintScreenWritesAPNGOfTheFrame)
{
    NEED_DISPLAY();
    vtest::TempDir dir("shot");
    ASSERT_FALSE(dir.path.empty());
    {
        // The working directory moves into the temporary directory so that the relative capture
        // path lands there. The inner scope restores it and closes the window before the directory
        // goes away.
        vtest::ScopedCwd cwd(dir.path);
        Window w;
        w.setSize(Vec2i(64, 32));
        w.setVisible(true);
        w.getGL();
        // Clears the whole 64 by 32 frame to opaque green at every paint, so the first pixel of
        // the capture is known.
        struct Clear : Window::Listener {
            bool handleEvent(const Window::Event& ev) override
            {
                if (ev.type == Window::EventType_Paint) {
                    glViewport(0, 0, 64, 32);
                    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
                    glClear(GL_COLOR_BUFFER_BIT);
                }
                return false;
            }
        } clear;
        CommonControls c(0x1FB);
        w.addListener(&clear);
        w.addListener(&c);
        c.setShowControls(true);   // not in the picture: it is drawn after the capture
        // The name counts up from 000 as captures are written, and it reads 001 after one capture.
        EXPECT_EQ(CommonControls::nextScreenshotName(), "captures/screenshot_000.png");
        press(w, "PrintScreen");
        paint(w, 2);
        std::vector<unsigned char> rgba;
        unsigned width = 0, height = 0;
        ASSERT_EQ(lodepng::decode(rgba, width, height, "captures/screenshot_000.png"), 0u);
        EXPECT_EQ(width, 64u);
        EXPECT_EQ(height, 32u);
        // The first pixel is opaque green, so the panel drawn over the frame is not in the
        // picture.
        EXPECT_EQ(rgba[0], 0);
        EXPECT_EQ(rgba[1], 255);
        EXPECT_EQ(rgba[2], 0);
        EXPECT_EQ(rgba[3], 255);
        EXPECT_EQ(CommonControls::nextScreenshotName(), "captures/screenshot_001.png");
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        w.removeAllListeners();
    }
}

// Values are keyed by owner path and name, so "x" under A and "x" under A then B are separate
// entries. A read succeeds only for a present name with a matching size.
TEST(Controls, StateDumpRoundTrip)
{
    StateDump d;
    d.pushOwner("A");
    d.set("x", 1.5f);
    d.pushOwner("B");
    d.set("x", 7);
    d.popOwner();
    d.popOwner();
    vtest::TempDir dir("controls");
    std::string path = dir.file("dump.dat");
    ASSERT_TRUE(d.save(path));
    StateDump e;
    ASSERT_TRUE(e.load(path));
    F32 fx = 0;
    S32 ix = 0;
    e.pushOwner("A");
    EXPECT_TRUE(e.get("x", fx));
    e.pushOwner("B");
    EXPECT_TRUE(e.get("x", ix));
    e.popOwner();
    e.popOwner();
    EXPECT_EQ(fx, 1.5f);
    EXPECT_EQ(ix, 7);
    // A double is 8 bytes and the stored float is 4, so the read fails.
    double wrongSize = 0;
    e.pushOwner("A");
    EXPECT_FALSE(e.get("x", wrongSize));
    EXPECT_FALSE(e.get("missing", fx));
    std::remove(path.c_str());
    // Once the file has been removed, load fails.
    EXPECT_FALSE(e.load(path));
}

// The default camera looks down -z with +y up, which gives the identity view matrix.
TEST(Camera, DefaultViewIsTheIdentity)
{
    CameraControls cam;
    EXPECT_EQ(cam.m_forward, Vec3f(0, 0, -1));
    EXPECT_EQ(cam.m_up, Vec3f(0, 1, 0));
    Mat4f v = cam.getWorldToCamera();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(v.get(r, c), r == c ? 1.0f : 0.0f, 1e-6f) << r << "," << c;
}

// The camera stands at x = 10 and looks along +x. The point (15, 0, 0) is 5 units ahead, so it
// maps to z = -5, and the point (10, 2, 0) keeps y = 2.
TEST(Camera, ViewMatrixLooksDownTheForwardVector)
{
    CameraControls cam;
    cam.m_position = Vec3f(10, 0, 0);
    cam.m_forward = Vec3f(1, 0, 0);
    Mat4f v = cam.getWorldToCamera();
    // A point ahead of the camera lands on the camera's -z axis.
    Vec3f p = v.transformPoint(Vec3f(15, 0, 0));
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);
    EXPECT_NEAR(p.z, -5.0f, 1e-5f);
    // Up stays up.
    Vec3f q = v.transformPoint(Vec3f(10, 2, 0));
    EXPECT_NEAR(q.y, 2.0f, 1e-5f);
    // Forward parallel to up still gives a proper rotation.
    cam.m_forward = Vec3f(0, 1, 0);
    Mat4f w = cam.getWorldToCamera();
    // A determinant of magnitude 1 means the rotation part neither collapses nor scales when
    // forward and up are parallel.
    EXPECT_NEAR(std::fabs(w.getXYZ().det()), 1.0f, 1e-4f);
}

// The camera needs no panel. With a panel and the value 255, it adds between one and eight
// controls, one of them a slider on its speed, and it removes them when destroyed.
TEST(Camera, WorksWithoutAPanelAndAddsItsControlsWithOne)
{
    CameraControls alone(nullptr, 255);
    CommonControls c;
    {
        CameraControls cam(&c, 255);
        EXPECT_GT(c.getNumControls(), 0);
        EXPECT_LE(c.getNumControls(), 8);
        EXPECT_TRUE(c.setSliderValue(&cam.m_speed, 5.0f));
        EXPECT_EQ(cam.m_speed, 5.0f);
    }
    // Its controls leave with it.
    EXPECT_EQ(c.getNumControls(), 0);
    // A value of 0 adds no controls.
    CameraControls none(&c, 0);
    EXPECT_EQ(c.getNumControls(), 0);
}

// W, D and R move the camera along forward, right and up at m_speed units per second of the time
// measured between paints. A left-button drag turns forward and keeps it at unit length.
TEST(Camera, FliesWithTheKeysAtItsSpeed)
{
    NEED_DISPLAY();
    Window w;
    CameraControls cam;
    cam.m_speed = 100.0f;
    w.addListener(&cam);
    // Paint events are sent directly. The first one comes before any key goes down, and the
    // distance is measured up to the next paint.
    Window::Event paintEv;
    paintEv.type = Window::EventType_Paint;
    w.sendEvent(paintEv);
    w.sendEvent(key(Window::EventType_KeyDown, "U+0057"));   // W: forward
    SDL_Delay(50);
    w.sendEvent(paintEv);
    w.sendEvent(key(Window::EventType_KeyUp, "U+0057"));
    F32 z = cam.m_position.z;
    // At speed 100 and a delay of about 50 ms the camera should move about 5 units along -z. The
    // bounds allow 45 to 250 ms between the paints.
    EXPECT_LT(z, -100.0f * 0.045f);
    EXPECT_GT(z, -100.0f * 0.25f - 1e-3f);
    EXPECT_NEAR(cam.m_position.x, 0.0f, 1e-4f);
    // Released: no more movement.
    SDL_Delay(20);
    w.sendEvent(paintEv);
    EXPECT_EQ(cam.m_position.z, z);

    w.sendEvent(key(Window::EventType_KeyDown, "U+0044"));   // D: right
    SDL_Delay(20);
    w.sendEvent(paintEv);
    w.sendEvent(key(Window::EventType_KeyUp, "U+0044"));
    EXPECT_GT(cam.m_position.x, 0.0f);
    w.sendEvent(key(Window::EventType_KeyDown, "U+0052"));   // R: up
    SDL_Delay(20);
    w.sendEvent(paintEv);
    w.sendEvent(key(Window::EventType_KeyUp, "U+0052"));
    EXPECT_GT(cam.m_position.y, 0.0f);

    // A left-button drag turns the view.
    Vec3f before = cam.m_forward;
    Window::Event down = key(Window::EventType_KeyDown, "!MouseLeft");
    w.sendEvent(down);
    Window::Event move;
    move.type = Window::EventType_Mouse;
    // Only the delta and the drag flag are set. Dragging 40 pixels to the right gives forward a
    // positive x component.
    move.mouseDelta = Vec2i(40, 0);
    move.mouseDragging = true;
    w.sendEvent(move);
    w.sendEvent(key(Window::EventType_KeyUp, "!MouseLeft"));
    EXPECT_GT((cam.m_forward - before).length(), 0.05f);
    EXPECT_NEAR(cam.m_forward.length(), 1.0f, 1e-4f);
    EXPECT_GT(cam.m_forward.x, 0.0f);   // dragged right: looks to the right
    w.removeAllListeners();
}

// The application's start-up against the platform: listeners camera, app,
// panel; full screen over the desktop; panel and frame rate hidden; cursor hidden; GL at
// getGL; frames from repaint requests; Escape ends in Close, which deletes the owner.
TEST(Controls, ApplicationSequenceOnASmallScreen)
{
    NEED_DISPLAY();
    // Mirrors the application. It owns its window, panel and camera, and it deletes itself when a
    // Close reaches it.
    struct FakeApp : Window::Listener, CommonControls::StateObject {
        Window window;
        CommonControls controls;
        CameraControls camera;
        S32 actionCode = 0;
        bool showSceneTabs = false;
        int frames = 0;
        bool* closed;
        Vec2i sizeAtStart;
        // Members are built in declaration order, so the panel exists before the camera, which is
        // given its address.
        explicit FakeApp(bool* c) : controls(0x1FB), camera(&controls, 255), closed(c)
        {
            controls.setShowFPS(true);
            controls.addStateObject(this);
            camera.m_keepAligned = true;
            // Listeners are added in the order camera, app, panel.
            window.addListener(&camera);
            camera.m_speed = 100.0f;
            controls.addSeparator();
            controls.addToggle(&actionCode, 3, "Enter", "Reload shaders (ENTER)", true);
            controls.addToggle(&showSceneTabs, "U+0051", "Show scene tabs (Q)");
            window.setTitle("Velmora by Quistrel");
            window.addListener(this);
            window.setSize(Vec2i(1280, 720));
            window.addListener(&controls);
            controls.setStateFilePrefix("/tmp/velmora-fakeapp");
            // Full screen is requested before getGL. The size read afterwards must match the
            // display bounds.
            window.setFullScreen(true);
            controls.setShowControls(false);
            controls.setShowFPS(false);
            window.showCursor(false);
            GLContext* gl = window.getGL();
            (void)gl;
            sizeAtStart = window.getSize();
        }
        void readState(StateDump& d) override { d.pushOwner("App"); d.popOwner(); }
        void writeState(StateDump& d) const override { d.pushOwner("App"); d.popOwner(); }
        // A Close shows a message, sets the flag, deletes the object and returns at once, since
        // nothing of it may be touched after delete. Every other event makes the window visible
        // and asks for another repaint, so each pollOnce produces a frame.
        bool handleEvent(const Window::Event& ev) override
        {
            if (ev.type == Window::EventType_Close) {
                window.showModalMessage("Exiting...");
                *closed = true;
                delete this;
                return true;
            }
            // Returning false below lets the panel see the same events after the app.
            window.setVisible(true);
            if (ev.type == Window::EventType_Paint) {
                GLContext* gl = window.getGL();
                Vec2i s = window.getSize();
                glViewport(0, 0, s.x, s.y);
                glEnable(GL_DEPTH_TEST);
                glClearColor(0.5f, 0.3f, 0.4f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                glDisable(GL_DEPTH_TEST);
                glUseProgram(0);
                glBegin(GL_QUADS);
                glColor3f(0.952f, 0.968f, 0.149f);
                glVertex2f(-1, -1);
                glVertex2f(1, -1);
                glVertex2f(1, -0.5f);
                glVertex2f(-1, -0.5f);
                glEnd();
                gl->drawLabel("Particle logo", Vec4f(-0.9f, -0.6f, 0, 1), Vec2f(0.5f, 0.5f), 0xFFFFFFFFu);
                GLContext::checkErrors();
                ++frames;
            }
            window.repaint();
            return false;
        }
    };

    bool closed = false;
    // The app is created with new because its Close handler deletes it, and the test never deletes
    // it.
    FakeApp* app = new FakeApp(&closed);
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    EXPECT_EQ(app->sizeAtStart.x, bounds.w);
    EXPECT_EQ(app->sizeAtStart.y, bounds.h);
    EXPECT_FALSE(app->controls.getShowControls());
    EXPECT_FALSE(app->window.isCursorVisible());
    Window* w = &app->window;

    // Each handled event asks for a repaint, so five passes are expected to give at least four
    // frames.
    for (int i = 0; i < 5; ++i)
        Window::pollOnce();
    EXPECT_GE(app->frames, 4);
    EXPECT_TRUE(w->isVisible());
    // F10 shows the panel; the frames go on without a GL error.
    w->sendEvent(key(Window::EventType_KeyDown, "F10"));
    w->sendEvent(key(Window::EventType_KeyUp, "F10"));
    EXPECT_TRUE(app->controls.getShowControls());
    for (int i = 0; i < 3; ++i)
        Window::pollOnce();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // Escape becomes a Close and reaches the app, which deletes itself together with its window.
    // After that, w is only passed to isAlive.
    w->sendEvent(key(Window::EventType_KeyDown, "Escape"));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Window::isAlive(w));
    EXPECT_EQ(Window::getNumOpen(), 0);
    Window::runMessageLoop();   // no window: returns at once
}
