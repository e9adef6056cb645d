// The application shell: scene choice, tab hit test, event handling and the frame path,
// with recording scenes installed through the application's test seam.
#include "platform/Bass.hpp"
#include "platform/Image.hpp"
#include "app/App.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/render/MultiLevelBloom.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include "toolkit/render/ToneMapper.hpp"
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace FW;

namespace {

const F32 NaN = std::numeric_limits<F32>::quiet_NaN();
const F32 Inf = std::numeric_limits<F32>::infinity();

// ---------------------------------------------------------------------------------------
// Pure rules

struct Dummy : Scene {
    void render(Window&, CameraControls&) override {}
    void onAction(const S32&, Window&, CommonControls&) override {}
    void activate(Window&, CommonControls&) override {}
    void updateControls(Window&, CommonControls&) override {}
    void removeControls(Window&, CommonControls&) override {}
};

TEST(AppRules, SceneChoiceFollowsSceneIndex)
{
    Dummy d[6];
    Scene* seq[Sequence_Count] = {&d[0], &d[1], &d[2], &d[3], &d[4]};
    Scene* current = &d[5];
    struct Case { F32 s; int expected; bool exit; };   // expected -1: the current scene
    const Case cases[] = {
        {0.0f, 0, false},     {0.999f, 0, false},  {1.0f, 1, false},     {1.999f, 1, false},
        {2.0f, 2, false},     {3.5f, 3, false},    {4.0f, 4, false},     {4.999f, 4, false},
        {5.0f, -1, false},    {5.0001f, -1, true}, {-3.0f, 0, false},    {NaN, 0, false},
        {-Inf, 0, false},     {Inf, -1, true},     {1000.0f, -1, true},
        // Exactly on each step and the float just below it.
        {std::nextafter(1.0f, 0.0f), 0, false}, {2.0f, 2, false}, {std::nextafter(2.0f, 0.0f), 1, false},
        {3.0f, 3, false},     {std::nextafter(3.0f, 0.0f), 2, false},  {std::nextafter(4.0f, 0.0f), 3, false},
        {std::nextafter(5.0f, 0.0f), 4, false}, {std::nextafter(5.0f, 6.0f), -1, true},
    };
    for (const Case& c : cases) {
        SceneChoice got = chooseScene(c.s, current, seq);
        EXPECT_EQ(got.exit, c.exit) << "scene_index " << c.s;
        Scene* want = c.expected < 0 ? current : seq[c.expected];
        EXPECT_EQ(got.scene, want) << "scene_index " << c.s;
    }
}

TEST(AppRules, SceneChoiceOfAnUnbuiltSceneIsNull)
{
    Dummy logo;
    Scene* seq[Sequence_Count] = {&logo, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(chooseScene(2.5f, &logo, seq).scene, nullptr);
    EXPECT_EQ(chooseScene(5.0f, nullptr, seq).scene, nullptr);
    EXPECT_EQ(chooseScene(0.5f, nullptr, seq).scene, &logo);
}

TEST(AppRules, TabHitTest)
{
    struct Case { int x, y, w, h, n, expected; };
    const Case cases[] = {
        {10, 280, 640, 360, 4, -1},    // the bar's top edge row (y = h - 80) is not in it
        {10, 281, 640, 360, 4, 0},
        {159, 359, 640, 360, 4, 0},
        {160, 359, 640, 360, 4, 1},
        {639, 300, 640, 360, 4, 3},
        {10, 100, 640, 360, 4, -1},    // above the bar
        {638, 300, 640, 360, 3, 2},    // 3 tabs of 213: columns 0..638 are tabs
        {639, 300, 640, 360, 3, -1},   // right of n times the integer tab width
        {10, 360, 640, 360, 4, -1},    // below the client area
        {10, -5, 640, 360, 4, -1},     // above the window (captured drag)
        {-1, 300, 640, 360, 4, -1},
        {10, 300, 640, 360, 0, -1},    // no tabs
        {0, 300, 3, 360, 4, -1},       // narrower than one pixel per tab
    };
    for (const Case& c : cases)
        EXPECT_EQ(sceneTabAt(Vec2i(c.x, c.y), Vec2i(c.w, c.h), c.n), c.expected)
            << "at (" << c.x << ", " << c.y << ") in " << c.w << "x" << c.h << " with " << c.n << " tabs";
}

// The rows drawn before the music starts: the first row of each key and one inside its first
// run (half-way through a short run, a second in for a long one), in play order, none past
// the end, whatever order the keys come back in; the scene only where its own part of the
// key is new.
U64 fakeFrameKey(F64 row)
{
    const U64 overlay = (U64)1 << 32;
    if (row >= 60.0)
        return FrameKey_End;
    if (row >= 20.0 && row < 25.0)
        return FrameKey_None;   // scene_index exactly 5
    if (row < 5.0)
        return overlay;         // the first scene under an overlay
    if (row < 10.0)
        return 0;               // the overlay gone
    if (row < 30.0)
        return 1;               // the second, its first rows held by 5
    if (row < 40.0)
        return 0x101;           // the second, with an optional pass on
    return 1;                   // back without it: nothing new
}

TEST(SceneWarmRows, FirstRowOfEachKeyAndOneInsideUpToTheEnd)
{
    std::vector<WarmRow> rows = sceneWarmRows(fakeFrameKey);
    std::vector<F64> at;
    std::vector<bool> scene;
    for (const WarmRow& r : rows) {
        at.push_back(r.row);
        scene.push_back(r.scene);
    }
    EXPECT_EQ(at, (std::vector<F64>{0.0, 2.5, 5.0, 7.5, 10.0, 15.0, 30.0, 35.0}));
    EXPECT_EQ(scene, (std::vector<bool>{true, true, false, false, true, true, true, true}));
    // One key for a long stretch: drawn at its start and a second (20 rows) in.
    rows = sceneWarmRows([](F64 row) { return row < 500.0 ? (U64)1 : FrameKey_End; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].row, 0.0);
    EXPECT_EQ(rows[1].row, 20.0);
    // A play that ends at once warms nothing.
    EXPECT_TRUE(sceneWarmRows([](F64) { return FrameKey_End; }).empty());
}

// The warm-up's own keys: track values far beyond any integer (finite ones included) key the
// draws that large values do, never whatever an undefined conversion happens to give.
TEST(SceneWarmRows, HugeTrackValuesKeyTheDrawsOfLargeOnes)
{
    struct Constant {
        const SyncTrack** handle;
        TrackKey key;
        SyncTrack track;
    };
    auto keyWith = [](std::vector<std::pair<const SyncTrack**, F32>> values) {
        std::vector<Constant> tracks(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            tracks[i].handle = values[i].first;
            tracks[i].key = TrackKey{0, values[i].second, (S32)KeyType::Step};
            tracks[i].track = SyncTrack{nullptr, &tracks[i].key, 1};
            *tracks[i].handle = &tracks[i].track;
        }
        U64 key = frameKeyAtRow(10.0);
        for (Constant& c : tracks)
            *c.handle = nullptr;
        return key;
    };
    struct Case {
        const char* what;
        F32 start, end, overlay, largeStart, largeEnd, largeOverlay;
    } cases[] = {
        {"ribbons to 1e10", 0.0f, 1e10f, 0.0f, 0.0f, 1000.0f, 0.0f},
        {"ribbons from -3e38 to 3e38", -3e38f, 3e38f, 0.0f, -5.0f, 1000.0f, 0.0f},
        {"ribbons from 1e10 to 2e10", 1e10f, 2e10f, 0.0f, 1000.0f, 1000.0f, 0.0f},
        {"ribbons from -3e38 to -1e10", -3e38f, -1e10f, 0.0f, -5.0f, -5.0f, 0.0f},
        {"overlay 1e10", 0.0f, 10.0f, 1e10f, 0.0f, 10.0f, 100.0f},
        {"overlay -3e38", 0.0f, 10.0f, -3e38f, 0.0f, 10.0f, -100.0f},
    };
    for (const Case& c : cases)
        for (F32 scene : {2.5f, 3.5f}) {
            SCOPED_TRACE(std::string(c.what) + " in scene " + std::to_string(scene));
            const U64 huge = keyWith({{&g_trackHandle_scene_index, scene},
                                      {&g_trackHandle_ribbon_start, c.start},
                                      {&g_trackHandle_ribbon_end, c.end},
                                      {&g_trackHandle_overlay_idx, c.overlay}});
            const U64 large = keyWith({{&g_trackHandle_scene_index, scene},
                                       {&g_trackHandle_ribbon_start, c.largeStart},
                                       {&g_trackHandle_ribbon_end, c.largeEnd},
                                       {&g_trackHandle_overlay_idx, c.largeOverlay}});
            EXPECT_EQ(huge, large);
        }
    // The ribbons' bit does flip between none and some.
    EXPECT_NE(keyWith({{&g_trackHandle_ribbon_end, 1e10f}}), keyWith({{&g_trackHandle_ribbon_end, -1e10f}}));
    evaluateSyncTracks(0.0);
}

// Before a cut, the next scene's rows again, one a frame, within the lead; the rows of the
// scene on screen and those behind the play are passed over; playing back starts over.
TEST(PrewarmRows, TheNextScenesRowsOneAFrameWithinTheLead)
{
    const F64 lead = PrewarmLeadSeconds * SyncRowsPerSecond;
    // Scene 0 up to row 100, scene 1 from there; row 60 is one of scene 0's own.
    const std::vector<WarmRow> rows = {{0.0, true}, {60.0, true}, {100.0, true}, {100.5, true}, {120.0, true}};
    auto otherScene = [](F64 at) { return at >= 100.0; };
    size_t next = 0;
    F64 last = 0.0;
    struct Step {
        F64 row;
        size_t drawn;   // index into rows, or rows.size() for none
    };
    const size_t none = rows.size();
    const Step steps[] = {
        {10.0, none},                  // 60 is ahead but scene 0's own; 100 beyond the lead
        {100.0 - lead - 1.0, none},
        {100.0 - lead + 1.0, 2},       // the cut row, as soon as it is within the lead
        {100.0 - lead + 2.0, 3},       // the next one a frame later
        {99.0, 4},                     // 120 is within the lead of row 99
        {99.5, none},                  // nothing left ahead
        {50.0, none},                  // played back: 60 is scene 0's own again, 100 too far
        {95.0, 2},                     // and the cut's rows come again
    };
    for (const Step& st : steps)
        EXPECT_EQ(nextPrewarmRow(rows, next, last, st.row, otherScene), st.drawn) << "at row " << st.row;
    // A row exactly the lead ahead is within it; the row before that frame is not yet.
    next = 0;
    last = 0.0;
    EXPECT_EQ(nextPrewarmRow(rows, next, last, std::nextafter(100.0 - lead, 0.0), otherScene), none);
    EXPECT_EQ(nextPrewarmRow(rows, next, last, 100.0 - lead, otherScene), 2u);
    // No rows, nothing to draw.
    std::vector<WarmRow> empty;
    next = 0;
    EXPECT_EQ(nextPrewarmRow(empty, next, last, 10.0, otherScene), 0u);
}

// ---------------------------------------------------------------------------------------
// The application with recording scenes

struct Call {
    int scene;          // index into the recording scenes; -1 for none
    std::string op;
    S32 code;
};
std::vector<Call> g_calls;
// The tone mapper's GL program as it was when a scene's onAction last ran.
GLuint g_toneProgramAtSceneAction = 0;
// The camera's field of view as the last scene render saw it.
F32 g_fovAtRender = 0.0f;

GLuint toneMapperProgram(Window& w)
{
    GLContext::Program* p = w.getGL()->getProgram("tonemapper");
    return p ? p->getHandle() : 0;
}

struct RecordingScene : Scene {
    int index = 0;
    Vec4f knobs[10];
    bool addsButton = true;

    void render(Window&, CameraControls& camera) override
    {
        g_calls.push_back({index, "render", 0});
        g_fovAtRender = camera.m_fov;
    }
    void onAction(const S32& code, Window& w, CommonControls&) override
    {
        g_calls.push_back({index, "onAction", code});
        g_toneProgramAtSceneAction = toneMapperProgram(w);
    }
    void activate(Window& w, CommonControls& c) override
    {
        g_calls.push_back({index, "activate", 0});
        updateControls(w, c);
    }
    void updateControls(Window& w, CommonControls& c) override
    {
        g_calls.push_back({index, "updateControls", 0});
        // What a real scene does: its own controls first removed, then one button, then the page.
        removeKnobControls(c, knobs, true);
        (void)w;
        c.addToggle(&g_sceneAction, ActionCode_AddPathPoint, "", actionTitle(ActionCode_AddPathPoint), true);
        addKnobSliders(c, knobs, knobRanges(KnobClass_ParticleLogoSDF));
    }
    void removeControls(Window&, CommonControls& c) override
    {
        g_calls.push_back({index, "removeControls", 0});
        removeKnobControls(c, knobs, true);
    }
};

RecordingScene g_scenes[Sequence_Count];
int g_numTabs = 3;

// What the constructor's first event left behind, seen when the scenes are built.
struct StateAtSceneBuild {
    S32 appliedKnob;
    S32 selectedKnob;
    bool uiDirty;
    bool hadScene;
};
StateAtSceneBuild g_stateAtSceneBuild;

void installRecordingScenes(App& app)
{
    g_stateAtSceneBuild = {app.appliedKnob, g_selectedKnob, g_uiDirty, app.currentScene != nullptr};
    for (int i = 0; i < Sequence_Count; ++i)
        g_scenes[i].index = i;
    app.logoScene = &g_scenes[0];
    app.tessScene = &g_scenes[1];
    app.spaceScene = &g_scenes[2];
    app.tunnelScene = &g_scenes[3];
    app.finalScene = &g_scenes[4];
    const char* names[4] = {"Particle logo", "Tess", "Space", "Tunnel"};
    for (int i = 0; i < g_numTabs; ++i)
        app.sceneTabs.push_back({&g_scenes[i], names[i]});
}

// scene_index as consecutive step keys, ten rows apart; a frame at row 10 i + 5 sees value i.
const F32 SceneIndexSteps[] = {0.999f, 1.0f, 4.999f, 5.0f, -3.0f, NaN, 5.0001f, 0.0f};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* size = screenSize()) {
            // A desktop of its own size: the process has not opened a display yet.
            int w = 0, h = 0;
            std::sscanf(size, "%dx%d", &w, &h);
            ASSERT_EQ(Window::getNumOpen(), 0) << "a window of an earlier test holds the display";
            xserver.reset(new vtest::XServer(w, h));
            ASSERT_TRUE(xserver->ok());
            display.reset(new vtest::ScopedEnv("DISPLAY", xserver->name().c_str()));
        }
        std::vector<TrackKey> keys;
        for (int i = 0; i < (int)(sizeof(SceneIndexSteps) / sizeof(SceneIndexSteps[0])); ++i)
            keys.push_back({i * 10, SceneIndexSteps[i], (S32)KeyType::Step});
        sandbox.writeTrack("scene_index", keys);
        writeTracks();
        cwd.reset(new vtest::ScopedCwd(sandbox.path));
        g_calls.clear();
        App::s_installTestScenes = installRecordingScenes;
        // A rebuild request left over from before: the first event must drop it, with no
        // scene to hand it to.
        g_uiDirty = true;
        app = new App;   // deletes itself on Close
        appWindow = &app->window;
        // Keep the first frames on scene_index 0.999 until a test moves the clock.
        frameAtStep(0);
        g_calls.clear();
    }
    void TearDown() override
    {
        // Closed as the user would close it, unless the test did: its window must not
        // outlive the test, on a server that is about to go or holding the display that the
        // next test's application would open its own desktop on.
        if (app && Window::isAlive(appWindow))
            send(Window::EventType_Close);
        app = nullptr;
        App::s_installTestScenes = nullptr;
    }
    virtual const char* screenSize() const { return nullptr; }
    // Further tracks of the sandbox, written before the application reads them.
    virtual void writeTracks() {}

    // Pins the music to the middle of step i and draws one frame through the window.
    void frameAtStep(int i)
    {
        bassTestSetPosition(app->music, (i * 10 + 5) / 20.0);
        send(Window::EventType_Paint);
    }
    bool send(Window::EventType type, const char* key = "", Vec2i pos = Vec2i(0, 0))
    {
        Window::Event ev;
        ev.type = type;
        ev.key = key;
        ev.mousePos = pos;
        ev.mouseKnown = true;
        ev.window = &app->window;
        return app->window.sendEvent(ev);
    }
    // The scene whose render ran last in the recorded calls, or -1.
    int lastRendered() const
    {
        for (auto it = g_calls.rbegin(); it != g_calls.rend(); ++it)
            if (it->op == "render")
                return it->scene;
        return -1;
    }
    std::vector<Call> callsExceptRender() const
    {
        std::vector<Call> out;
        for (const Call& c : g_calls)
            if (c.op != "render")
                out.push_back(c);
        return out;
    }

    std::unique_ptr<vtest::XServer> xserver;
    std::unique_ptr<vtest::ScopedEnv> display;
    vtest::Sandbox sandbox;
    std::unique_ptr<vtest::ScopedCwd> cwd;
    App* app = nullptr;
    const Window* appWindow = nullptr;
};

class AppOddDesktopTest : public AppTest {
protected:
    const char* screenSize() const override { return "321x181"; }
};

TEST_F(AppOddDesktopTest, TargetsFollowTheDesktopAndTheBloomIsHalfRoundedDown)
{
    EXPECT_EQ(app->window.getSize(), Vec2i(321, 181));
    EXPECT_EQ(g_aspectRatio, 181.0f / 321.0f);
    ASSERT_NE(app->bloom, nullptr);
    EXPECT_EQ(app->bloom->width, 160);
    EXPECT_EQ(app->bloom->height, 90);
    // The pool holds the shared colour texture at full size and the bloom's at half size.
    bool color = false, bloomed = false;
    for (U32 i = 0; i < g_texturePool->count; ++i) {
        const PooledTexture& e = g_texturePool->entries[i];
        if (e.glTexture == app->sceneColorTexture)
            color = e.desc == TextureDesc{GL_RGBA32F, 321, 181, GL_RGBA, GL_FLOAT};
        if (e.glTexture == app->bloomTexture)
            bloomed = e.desc == TextureDesc{GL_RGBA32F, 160, 90, GL_RGBA, GL_FLOAT};
    }
    EXPECT_TRUE(color);
    EXPECT_TRUE(bloomed);
    EXPECT_EQ(app->toneMapper->inImage, app->sceneColorTexture);
    EXPECT_EQ(app->toneMapper->bloomImage, app->bloomTexture);
    EXPECT_EQ(app->sharedTarget->getTexture(0), app->sceneColorTexture);
    frameAtStep(0);   // a frame through the bloom and the tone mapper at this size
}

void expectCalls(const std::vector<Call>& got, const std::vector<Call>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].scene, want[i].scene) << "call " << i;
        EXPECT_EQ(got[i].op, want[i].op) << "call " << i;
        EXPECT_EQ(got[i].code, want[i].code) << "call " << i;
    }
}

TEST_F(AppTest, ConstructionLeavesTheDocumentedState)
{
    EXPECT_EQ(app->window.getTitle(), "Velmora by Quistrel");
    EXPECT_TRUE(app->window.isFullScreen());
    EXPECT_FALSE(app->controls.getShowControls());
    EXPECT_FALSE(app->controls.getShowFPS());
    EXPECT_FALSE(app->window.isCursorVisible());
    EXPECT_EQ(app->camera.m_near, 0.5f);
    EXPECT_EQ(app->camera.m_far, 14950.0f);
    EXPECT_EQ(app->camera.m_speed, 100.0f);
    EXPECT_TRUE(app->camera.m_keepAligned);
    Vec2i size = app->window.getSize();
    EXPECT_EQ(g_aspectRatio, (F32)size.y / (F32)size.x);
    EXPECT_EQ(app->camera.m_aspectRatio, g_aspectRatio);
    EXPECT_EQ(app->expValue, 2.5f);
    EXPECT_NE(app->music, 0u);
    EXPECT_NE(app->syncDevice, nullptr);
    EXPECT_EQ(app->currentScene, &g_scenes[0]);
}

TEST_F(AppTest, FirstEventDuringConstructionCopiesTheKnobRadioAndCallsNoScene)
{
    // By the time the scenes were built, the constructor's own ListenerAdded event had run
    // with no scene at all: the radio (0) copied over the initial 3, the request dropped.
    EXPECT_EQ(g_stateAtSceneBuild.appliedKnob, 0);
    EXPECT_EQ(g_stateAtSceneBuild.selectedKnob, 0);
    EXPECT_FALSE(g_stateAtSceneBuild.uiDirty);
    EXPECT_FALSE(g_stateAtSceneBuild.hadScene);
    EXPECT_EQ(app->appliedKnob, 0);
    EXPECT_EQ(g_selectedKnob, 0);
    EXPECT_FALSE(g_uiDirty);
    // No scene controls were built: nothing but the frame ever reached a scene.
    g_calls.clear();
    send(Window::EventType_Mouse);
    EXPECT_TRUE(callsExceptRender().empty());
}

// The tab bar as the frame draws it, read from the back buffer before it is presented: one
// equal-width quad of its tab's colour per scene along the bottom 80 rows, the frame above.
// (The end-to-end test looks at the presented frame, which not every driver shows Xvfb.)
TEST_F(AppTest, TheTabBarIsDrawnAlongTheBottom)
{
    app->showSceneTabs = true;
    app->render(app->window.getGL());
    const Vec2i size = app->window.getSize();
    const Image frame = readBackBuffer(size);
    // y counts rows from the bottom; the image's first row is the top one.
    auto near = [&](int x, int y, int r, int g, int b) {
        const U8* c = frame.getPtr() + ((size_t)(size.y - 1 - y) * size.x + x) * 4;
        return std::abs(c[0] - r) <= 2 && std::abs(c[1] - g) <= 2 && std::abs(c[2] - b) <= 2;
    };
    const int tabWidth = size.x / g_numTabs;
    // Rows from the bottom: the lowest, and the top row of the bar; labels sit near its top.
    for (int y : {0, 2}) {
        EXPECT_TRUE(near(tabWidth / 10, y, 243, 247, 38)) << "first tab, row " << y;
        EXPECT_TRUE(near(tabWidth + tabWidth / 10, y, 197, 30, 2)) << "second tab, row " << y;
        EXPECT_TRUE(near(2 * tabWidth + tabWidth / 10, y, 53, 26, 219)) << "third tab, row " << y;
    }
    EXPECT_TRUE(near(tabWidth / 10, 79, 243, 247, 38));
    EXPECT_FALSE(near(tabWidth / 10, 81, 243, 247, 38)) << "the bar is 80 rows high";
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(AppTest, SceneChoiceThroughTheFrame)
{
    app->showSceneTabs = true;
    Vec2i size = app->window.getSize();
    S32 tabWidth = size.x / g_numTabs;
    struct Step { int step; int clickTab; int expected; };
    const Step steps[] = {
        {0, -1, 0},     // 0.999
        {1, -1, 1},     // 1.0
        {2, -1, 4},     // 4.999
        {3, -1, 4},     // 5.0 keeps the scene of the previous frame
        {4, -1, 0},     // -3
        {5, -1, 0},     // NaN
        {3, 2, 2},      // 5.0 after a click on the third tab keeps the clicked scene
        {3, -1, 2},
        {1, -1, 1},     // the track takes over again
    };
    for (const Step& s : steps) {
        if (s.clickTab >= 0)
            send(Window::EventType_KeyUp, "!MouseLeft", Vec2i(s.clickTab * tabWidth + 1, size.y - 1));
        g_calls.clear();
        frameAtStep(s.step);
        EXPECT_EQ(lastRendered(), s.expected) << "step " << s.step << " value " << SceneIndexSteps[s.step];
        EXPECT_EQ(app->currentScene, &g_scenes[s.expected]);
    }
}

TEST_F(AppTest, SceneIndexAboveFiveExitsWithCodeZeroInThatFrame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_calls.clear();
            frameAtStep(6);
            // Not reached: the frame ends the process before any scene renders.
            std::exit(g_calls.empty() ? 3 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AppTest, NullCurrentSceneRendersOnlyTheClear)
{
    app->tessScene = nullptr;
    frameAtStep(1);
    EXPECT_EQ(app->currentScene, nullptr);
    EXPECT_EQ(lastRendered(), -1);
    // Codes and picks with no current scene are dropped, not delivered.
    g_sceneAction = ActionCode_SavePaths;
    app->actionCode = ActionCode_ReloadShaders;
    send(Window::EventType_KeyUp, "!MouseRight");
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_sceneAction, 0);
    EXPECT_EQ(app->actionCode, 0);
}

TEST_F(AppTest, SceneButtonCodeReachesOnlyTheCurrentScene)
{
    frameAtStep(1);   // tess is current
    g_calls.clear();
    // Build tess's page, then press its button on the panel.
    app->knobRadio = 2;
    send(Window::EventType_Mouse);
    ASSERT_TRUE(app->controls.pressButton("Add p"));
    g_calls.clear();
    send(Window::EventType_Mouse);
    expectCalls(g_calls, {{1, "onAction", ActionCode_AddPathPoint}});
    EXPECT_EQ(g_sceneAction, 0);
    g_calls.clear();
    send(Window::EventType_Mouse);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AppTest, EveryApplicationButtonReachesTheCurrentScene)
{
    struct Button { const char* title; S32 code; };
    const Button buttons[] = {
        {"Reload shaders (ENTER)", 3}, {"Add cam point (SPACE)", 7}, {"Rem cam point (Del)", 9},
        {"Save cam points", 10},       {"Render path", 11},          {"Follow path", 8},
        {"Restart animation", 18},
    };
    for (const Button& b : buttons) {
        ASSERT_TRUE(app->controls.pressButton(b.title)) << b.title;
        EXPECT_EQ(app->actionCode, b.code) << b.title;
        g_calls.clear();
        send(Window::EventType_Mouse);
        expectCalls(g_calls, {{0, "onAction", b.code}});
        EXPECT_EQ(app->actionCode, 0);
    }
}

TEST_F(AppTest, ApplicationCodeReachesTheSceneThenTheToneMapper)
{
    GLuint before = toneMapperProgram(app->window);
    ASSERT_NE(before, 0u);
    // Enter is the key of "Reload shaders (ENTER)".
    send(Window::EventType_KeyDown, "Enter");
    send(Window::EventType_KeyUp, "Enter");
    expectCalls(g_calls, {{0, "onAction", ActionCode_ReloadShaders}});
    // The scene saw the old program: the tone mapper rebuilt its own afterwards.
    EXPECT_EQ(g_toneProgramAtSceneAction, before);
    EXPECT_NE(toneMapperProgram(app->window), before);
    frameAtStep(0);   // and the next frame draws with it
}

TEST_F(AppTest, SceneCodeDoesNotReachTheToneMapper)
{
    GLuint before = toneMapperProgram(app->window);
    g_sceneAction = ActionCode_ReloadShaders;
    send(Window::EventType_Mouse);
    expectCalls(g_calls, {{0, "onAction", ActionCode_ReloadShaders}});
    EXPECT_EQ(toneMapperProgram(app->window), before);
}

TEST_F(AppTest, RightButtonReleaseSendsPickPointEvenWithoutTabs)
{
    app->showSceneTabs = false;
    send(Window::EventType_KeyUp, "!MouseRight", Vec2i(5, 5));
    expectCalls(g_calls, {{0, "onAction", ActionCode_PickPoint}});
    g_calls.clear();
    send(Window::EventType_KeyDown, "!MouseRight", Vec2i(5, 5));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AppTest, KnobChangeRebuildsThePageOnce)
{
    int before = app->controls.getNumControls();
    app->knobRadio = 4;
    send(Window::EventType_Mouse);
    expectCalls(g_calls, {{0, "updateControls", 0}});
    EXPECT_EQ(g_selectedKnob, 4);
    EXPECT_EQ(app->appliedKnob, 4);
    // One button and four sliders.
    EXPECT_EQ(app->controls.getNumControls(), before + 5);
    // The sliders edit knob 5 with the class's ranges.
    EXPECT_TRUE(app->controls.setSliderValue(&g_scenes[0].knobs[4].x, 3.0f));
    EXPECT_EQ(g_scenes[0].knobs[4].x, 3.0f);
    EXPECT_FALSE(app->controls.setSliderValue(&g_scenes[0].knobs[3].x, 0.5f));

    g_calls.clear();
    send(Window::EventType_Mouse);
    app->knobRadio = 4;
    send(Window::EventType_Mouse);
    EXPECT_TRUE(g_calls.empty());

    app->knobRadio = 9;
    send(Window::EventType_Mouse);
    expectCalls(g_calls, {{0, "updateControls", 0}});
    EXPECT_EQ(app->controls.getNumControls(), before + 5);
    EXPECT_TRUE(app->controls.setSliderValue(&g_scenes[0].knobs[9].w, 0.5f));
}

TEST_F(AppTest, UiDirtyRebuildsTheCurrentScene)
{
    g_uiDirty = true;
    send(Window::EventType_Mouse);
    expectCalls(g_calls, {{0, "updateControls", 0}});
    EXPECT_FALSE(g_uiDirty);
}

TEST_F(AppTest, TabClicks)
{
    Vec2i size = app->window.getSize();
    S32 h = size.y;
    S32 tabWidth = size.x / g_numTabs;
    ASSERT_GT(size.x - g_numTabs * tabWidth, 0) << "needs a width that leaves columns right of the last tab";
    struct Case { bool shown; int x, y; const char* key; int expected; };
    const Case cases[] = {
        {true, tabWidth + 1, h - 80, "!MouseLeft", -1},           // the bar's top edge
        {true, tabWidth + 1, h - 200, "!MouseLeft", -1},          // above the bar
        {false, tabWidth + 1, h - 1, "!MouseLeft", -1},           // tabs hidden
        {true, tabWidth + 1, h - 1, "!MouseRight", -1},           // not the left button (picks instead)
        {true, g_numTabs * tabWidth, h - 1, "!MouseLeft", -1},    // right of the last tab
        {true, tabWidth + 1, h - 79, "!MouseLeft", 1},
        {true, 0, h - 40, "!MouseLeft", 0},
        {true, 2 * tabWidth + 5, h - 1, "!MouseLeft", 2},
    };
    int current = 0;
    for (const Case& c : cases) {
        app->showSceneTabs = c.shown;
        g_calls.clear();
        send(Window::EventType_KeyUp, c.key, Vec2i(c.x, c.y));
        std::vector<Call> got;
        for (const Call& call : g_calls)
            if (call.op != "onAction")
                got.push_back(call);
        if (c.expected < 0) {
            EXPECT_TRUE(got.empty()) << "release at (" << c.x << ", " << c.y << ")";
        } else {
            expectCalls(got, {{current, "removeControls", 0}, {c.expected, "activate", 0},
                              {c.expected, "updateControls", 0}});
            current = c.expected;
        }
        EXPECT_EQ(app->currentScene, &g_scenes[current]);
    }
}

TEST_F(AppTest, F10ShowsThePanelAndF9TheFrameRate)
{
    EXPECT_FALSE(app->controls.getShowControls());
    EXPECT_FALSE(app->controls.getShowFPS());
    send(Window::EventType_KeyDown, "F10");
    send(Window::EventType_KeyUp, "F10");
    EXPECT_TRUE(app->controls.getShowControls());
    send(Window::EventType_KeyDown, "F9");
    send(Window::EventType_KeyUp, "F9");
    EXPECT_TRUE(app->controls.getShowFPS());
    frameAtStep(0);   // a frame with the panel drawn raises no GL error
}

TEST_F(AppTest, OpeningThePanelBuildsTheKnobPageOnceEachTime)
{
    int before = app->controls.getNumControls();
    g_calls.clear();
    send(Window::EventType_KeyDown, "F10");
    send(Window::EventType_KeyUp, "F10");
    expectCalls(g_calls, {{0, "updateControls", 0}});
    EXPECT_EQ(app->controls.getNumControls(), before + 5);
    g_calls.clear();
    send(Window::EventType_Mouse);
    EXPECT_TRUE(g_calls.empty());
    // Hidden and shown again: one more rebuild.
    send(Window::EventType_KeyDown, "F10");
    send(Window::EventType_KeyUp, "F10");
    send(Window::EventType_KeyDown, "F10");
    send(Window::EventType_KeyUp, "F10");
    expectCalls(g_calls, {{0, "updateControls", 0}});
    frameAtStep(0);   // the panel scrolled to the new page draws without GL errors
}

TEST_F(AppTest, QTogglesTheTabsAndTheyDrawWithoutGLErrors)
{
    send(Window::EventType_KeyDown, "U+0051");
    send(Window::EventType_KeyUp, "U+0051");
    EXPECT_TRUE(app->showSceneTabs);
    frameAtStep(0);
    // The tab bar leaves the depth test off until the next frame turns it on.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(AppTest, CloseDeletesTheApplicationAndTheWindow)
{
    int open = Window::getNumOpen();
    EXPECT_TRUE(send(Window::EventType_Close));
    EXPECT_EQ(Window::getNumOpen(), open - 1);
    EXPECT_TRUE(callsExceptRender().empty());
}

TEST_F(AppTest, TheTabBarIsTheBottom80RowsInEachTabsColour)
{
    // The colours of tabs 0 to 3, and the row just above the bar still the clear colour.
    const F32 colours[4][3] = {{0.952f, 0.968f, 0.149f}, {0.772f, 0.117f, 0.007f},
                               {0.207f, 0.101f, 0.858f}, {0.101f, 0.858f, 0.352f}};
    Vec2i size = app->window.getSize();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    app->drawSceneTabs(app->window.getGL());
    const Image frame = readBackBuffer(size);
    // The image's first row is the top one.
    auto at = [&](int x, int yFromBottom) {
        return frame.getPtr() + ((size_t)(size.y - 1 - yFromBottom) * size.x + x) * 4;
    };
    const F32 tabWidth = (F32)size.x / (F32)g_numTabs;
    for (int i = 0; i < g_numTabs; ++i) {
        // Right of the label, and the tab's first and last columns (pixel centres inside it).
        const int columns[] = {(int)std::ceil(i * tabWidth - 0.5f), (int)((i + 0.8f) * tabWidth),
                               (int)std::floor((i + 1) * tabWidth - 0.5f)};
        for (int x : columns)
            for (int y : {0, 1, 40, 78, 79}) {
                const U8* p = at(x, y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(p[c], colours[i & 3][c] * 255.0f, 1.0f)
                        << "tab " << i << " at column " << x << ", row " << y << " from the bottom";
            }
        for (int y : {80, 81, size.y - 1}) {
            const U8* p = at(columns[1], y);
            EXPECT_EQ(p[0] + p[1] + p[2], 0) << "tab " << i << ": row " << y << " from the bottom is above the bar";
        }
    }
}

TEST_F(AppTest, DigitKeysPickKnobsOneToNineAndZeroPicksKnobTen)
{
    // From knob 1, each key a change: the page is rebuilt once for each.
    const struct { const char* key; S32 knob; } keys[] = {
        {"U+0030", 9}, {"U+0031", 0}, {"U+0032", 1}, {"U+0033", 2}, {"U+0034", 3}, {"U+0035", 4},
        {"U+0036", 5}, {"U+0037", 6}, {"U+0038", 7}, {"U+0039", 8}, {"U+0030", 9},
    };
    for (const auto& k : keys) {
        g_calls.clear();
        send(Window::EventType_KeyDown, k.key);
        send(Window::EventType_KeyUp, k.key);
        EXPECT_EQ(app->knobRadio, k.knob) << k.key;
        EXPECT_EQ(g_selectedKnob, k.knob) << k.key;
        expectCalls(callsExceptRender(), {{0, "updateControls", 0}});
    }
}

// Frames on tracks that change at every step: each frame hands the field of view to the
// camera before the scene draws, the bloom its three tracks and four levels, the tone
// mapper its exposure, and measures its interval on the frame clock.
class AppFrameValuesTest : public AppTest {
protected:
    void writeTracks() override
    {
        std::vector<TrackKey> fov, exposure, lumi, thre, offset;
        for (int i = 0; i < 8; ++i) {
            fov.push_back({i * 10, 40.0f + 5.0f * i, (S32)KeyType::Step});
            exposure.push_back({i * 10, 0.5f + 0.25f * i, (S32)KeyType::Step});
            lumi.push_back({i * 10, 0.6f + 0.3f * i, (S32)KeyType::Step});
            thre.push_back({i * 10, 0.1f + 0.05f * i, (S32)KeyType::Step});
            offset.push_back({i * 10, 1.0f + 0.5f * i, (S32)KeyType::Step});
        }
        sandbox.writeTrack("fov", fov);
        sandbox.writeTrack("exposure", exposure);
        sandbox.writeTrack("bloom_lumi", lumi);
        sandbox.writeTrack("bloom_thre", thre);
        sandbox.writeTrack("bloom_offset", offset);
    }
    std::vector<F32> bloomImage()
    {
        std::vector<F32> v((size_t)app->bloom->width * app->bloom->height * 4);
        glBindTexture(GL_TEXTURE_2D, app->bloomTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, v.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return v;
    }
};

TEST_F(AppFrameValuesTest, EachFrameHandsItsTracksToTheCameraTheBloomAndTheToneMapper)
{
    // A scene picture with highlights of several sizes: the recording scenes draw nothing,
    // so it stays in the shared colour texture from frame to frame.
    Vec2i size = app->window.getSize();
    std::vector<F32> picture((size_t)size.x * size.y * 4);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            F32* p = &picture[((size_t)y * size.x + x) * 4];
            F32 v = ((x / 7 + y / 5) % 3 == 0) ? 4.0f : ((x + y) % 11 == 0 ? 1.5f : 0.2f);
            p[0] = v;
            p[1] = 0.5f * v;
            p[2] = (x % 2) ? v : 0.1f;
            p[3] = 1.0f;
        }
    glBindTexture(GL_TEXTURE_2D, app->sceneColorTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, GL_RGBA, GL_FLOAT, picture.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    GLContext* gl = app->window.getGL();
    GLuint tonemapper = gl->getProgram("tonemapper")->getHandle();
    for (int step : {0, 1, 2, 4, 1}) {
        frameAtStep(step);
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_EQ(g_fovAtRender, 40.0f + 5.0f * step);
        EXPECT_EQ(app->camera.m_fov, 40.0f + 5.0f * step);
        const F32 exposure = 0.5f + 0.25f * step;
        EXPECT_EQ(app->toneMapper->exposure, exposure);
        F32 sent = -1.0f;
        glGetUniformfv(tonemapper, glGetUniformLocation(tonemapper, "exposure"), &sent);
        EXPECT_EQ(sent, exposure);
        // The frame's glow is the bloom of this step's tracks over four levels, and no other.
        const F32 lumi = 0.6f + 0.3f * step, thre = 0.1f + 0.05f * step, offset = 1.0f + 0.5f * step;
        std::vector<F32> glow = bloomImage();
        app->bloom->apply(gl, app->sceneColorTexture, 4, lumi, thre, offset);
        EXPECT_EQ(bloomImage(), glow);
        app->bloom->apply(gl, app->sceneColorTexture, 4, thre, lumi, offset);
        EXPECT_NE(bloomImage(), glow) << "the luminance and the threshold are told apart";
        app->bloom->apply(gl, app->sceneColorTexture, 3, lumi, thre, offset);
        EXPECT_NE(bloomImage(), glow) << "three levels are told from four";
    }
}

TEST_F(AppFrameValuesTest, TheFrameTimeIsTheIntervalBetweenTheLastTwoFrames)
{
    // Bounds read on the same clock just outside each frame: a frame's time lies between the
    // gap between the two frames and the span from the start of the one before to its end.
    struct Span { F32 before, after, frameTime; };
    auto timedFrame = [&] {
        Span s;
        s.before = g_timer.getElapsed();
        frameAtStep(0);
        s.after = g_timer.getElapsed();
        s.frameTime = g_frameTime;
        return s;
    };
    const Span a = timedFrame();
    usleep(300000);
    const Span b = timedFrame();
    const Span c = timedFrame();
    EXPECT_GE(b.frameTime, b.before - a.after);
    EXPECT_LE(b.frameTime, b.after - a.before);
    EXPECT_GE(c.frameTime, c.before - b.after);
    EXPECT_LE(c.frameTime, c.after - b.before);
}

} // namespace
