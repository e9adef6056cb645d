// The warm-up draws frames of every scene before the music starts, and the next scene's
// frames again in the last seconds before each cut, so that the driver has built the code
// of every draw. The five real scenes, on the committed tracks, must come out of it as they
// went in: everything a scene carries from one frame into the next (previous track values,
// first-frame flags, particle buffers, the meshed field, picking and editing state, the
// shared camera) is compared byte for byte with what it held before.
#include "app/App.hpp"
#include "platform/Bass.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/FinalScene.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "scenes/SpaceScene.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelScene.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace FW;

namespace {

// What one scene carries into its next frame, by name.
using Carried = std::map<std::string, std::vector<U8>>;

// The values' bytes one after another (no padding between them, which holds no state).
template <class... T> void keep(Carried& c, const std::string& name, const T&... v)
{
    std::vector<U8>& out = c[name];
    out.clear();
    auto append = [&out](const auto& x) {
        const U8* p = (const U8*)&x;
        out.insert(out.end(), p, p + sizeof(x));
    };
    (append(v), ...);
}

void keepPaths(Carried& c, const std::string& name, const std::vector<std::vector<Vec3f>>& paths)
{
    std::vector<U8>& out = c[name];
    out.clear();
    for (const std::vector<Vec3f>& path : paths) {
        const U8* p = (const U8*)path.data();
        out.insert(out.end(), p, p + path.size() * sizeof(Vec3f));
        out.push_back(0xFF);   // a path boundary
    }
}

void keepBuffer(Carried& c, const std::string& name, GLuint buffer, size_t bytes)
{
    std::vector<U8>& out = c[name];
    out.assign(bytes, 0);
    if (!bytes)
        return;
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)bytes, out.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
}

struct Scenes {
    ParticleLogoSDF* logo = nullptr;
    TessellationTestScene* tess = nullptr;
    SpaceScene* space = nullptr;
    TunnelScene* tunnel = nullptr;
    FinalScene* final = nullptr;
};
Scenes g_scenes;

// The five scenes as the application builds them, on its window, target and camera.
void installRealScenes(App& app)
{
    GLContext* gl = app.window.getGL();
    Vec2i size = app.window.getSize();
    Scenes& s = g_scenes;
    s.logo = new ParticleLogoSDF(gl, 20, app.sharedTarget, size.x, size.y, &app.camera);
    s.tess = new TessellationTestScene(&app.camera, "tess_test", gl, size.x, size.y, app.sharedTarget);
    s.space = new SpaceScene(gl, size.x, size.y, app.sharedTarget, &app.camera);
    s.tunnel = new TunnelScene(gl, size.x, size.y, app.sharedTarget, &app.camera, s.tess);
    s.final = new FinalScene(gl, size.x, size.y, app.sharedTarget, &app.camera, s.tunnel, s.tess, s.logo);
    app.logoScene = s.logo;
    app.tessScene = s.tess;
    app.spaceScene = s.space;
    app.tunnelScene = s.tunnel;
    app.finalScene = s.final;
    app.sceneTabs = {{s.logo, "Particle logo"}, {s.tess, "Tess"}, {s.space, "Space"}, {s.tunnel, "Tunnel"}};
}

// Everything of each scene that lives from one frame to the next. Left out, each for its
// reason: what a frame writes before it reads it (the targets, the tunnel's record of
// whether it drew its rays, the under-water scene's window size, refreshed first thing),
// the light projections (constants, kept once made) and the final scene's thinned copies
// of the knot tube (a cache: the copy for a pair of strides is the same whichever frame
// makes it).
std::map<std::string, Carried> carriedState(const App& app)
{
    std::map<std::string, Carried> all;
    const Scenes& s = g_scenes;

    Carried& logo = all["logo"];
    keep(logo, "curl step history", ParticleLogoSDF::s_curlHistory.started, ParticleLogoSDF::s_curlHistory.previous);
    keepBuffer(logo, "particles", s.logo->particleBuffer, (size_t)s.logo->particleCount * 48);

    Carried& tess = all["under water"];
    keepBuffer(tess, "bokeh", s.tess->bokehVbo, (size_t)s.tess->bokehCount * 16);
    keepBuffer(tess, "submarine particles", s.tess->particleBuffer, (size_t)s.tess->particleCount * 48);
    keep(tess, "knob 6 edit", s.tess->lastKnob6Set, s.tess->lastKnob6);
    keep(tess, "pick", s.tess->pickedPath, s.tess->pickedPoint, s.tess->pickedBase, s.tess->pathIndex);
    keep(tess, "debug view", s.tess->debugCurves);
    keepPaths(tess, "ribbon paths", s.tess->ribbonPaths);

    Carried& space = all["space"];
    keepBuffer(space, "head particles", s.space->particleBuffer, (size_t)s.space->particleCount * 48);
    keep(space, "field mesh size", s.space->marcher->vertexCount);
    keepBuffer(space, "field mesh", s.space->marcher->outputBuffer,
               (size_t)std::max(s.space->marcher->vertexCount, 0) * sizeof(TetrahedraVertex));
    keep(space, "knob 6 edit", s.space->debugKnobTaken, s.space->debugKnob);
    keep(space, "pick", s.space->pickedPath, s.space->pickedPoint, s.space->pickedBase);
    keepPaths(space, "ribbon paths", s.space->ribbonPaths);

    Carried& tunnel = all["tunnel"];
    keep(tunnel, "trefoil history", s.tunnel->trefoilSeen, s.tunnel->previousTrefoil);
    keepBuffer(tunnel, "city particles", s.tunnel->particleBuffer, (size_t)s.tunnel->particleCount * 48);

    Carried& final = all["final"];
    for (int k = 0; k < 10; ++k)
        keep(final, "knob " + std::to_string(k + 1), s.final->knobs[k]);

    Carried& camera = all["camera"];
    const CameraControls& c = app.camera;
    keep(camera, "place", c.m_position, c.m_forward, c.m_up);
    keep(camera, "lens", c.m_fov, c.m_near, c.m_far, c.m_aspectRatio);
    return all;
}

void expectSameState(const std::map<std::string, Carried>& before, const std::map<std::string, Carried>& after,
                     const char* when)
{
    for (const auto& scene : before)
        for (const auto& item : scene.second) {
            const std::vector<U8>& was = item.second;
            const std::vector<U8>& is = after.at(scene.first).at(item.first);
            size_t differ = 0, first = was.size();
            for (size_t i = 0; i < std::min(was.size(), is.size()); ++i)
                if (was[i] != is[i] && differ++ == 0)
                    first = i;
            EXPECT_TRUE(was.size() == is.size() && differ == 0)
                << when << ": " << scene.first << ", " << item.first << ": " << differ << " of " << was.size()
                << " bytes differ (the first at byte " << first << "), size " << is.size();
        }
}

class WarmUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A small desktop of its own: the application goes full screen on it.
        xserver.reset(new vtest::XServer(320, 180));
        ASSERT_TRUE(xserver->ok());
        display.reset(new vtest::ScopedEnv("DISPLAY", xserver->name().c_str()));
        // The committed tracks, so that the warm-up draws the rows the play draws.
        ASSERT_TRUE(sandbox.linkCommittedTracks());
        cwd.reset(new vtest::ScopedCwd(sandbox.path));
        App::s_installTestScenes = installRealScenes;
        app = new App;   // the scenes are built, not yet warmed
        App::s_installTestScenes = nullptr;
        gl = app->window.getGL();
        // The application's camera as its constructor leaves it, moved a little so that a
        // scene that forgot to put it back cannot hide behind the defaults.
        app->camera.m_position = Vec3f(1.0f, 2.0f, 3.0f);
        app->camera.m_forward = Vec3f(0.0f, 0.6f, -0.8f);
    }
    void TearDown() override
    {
        // The application and its scenes live to the process end, as in the program.
        static std::vector<const void*>* s_live = new std::vector<const void*>;
        s_live->insert(s_live->end(), {app, g_scenes.logo, g_scenes.tess, g_scenes.space, g_scenes.tunnel,
                                       g_scenes.final});
    }

    // The scene each warm row draws, as the application chooses it.
    std::vector<Scene*> warmedScenes()
    {
        Scene* sequence[Sequence_Count];
        app->getSequence(sequence);
        std::vector<Scene*> out;
        for (const WarmRow& r : app->warmRows) {
            evaluateSyncTracks(r.row);
            if (r.scene)
                out.push_back(chooseScene(g_track_scene_index, app->currentScene, sequence).scene);
        }
        evaluateSyncTracks(0.0);
        return out;
    }

    std::unique_ptr<vtest::XServer> xserver;
    std::unique_ptr<vtest::ScopedEnv> display;
    vtest::Sandbox sandbox;
    std::unique_ptr<vtest::ScopedCwd> cwd;
    App* app = nullptr;
    GLContext* gl = nullptr;
};

} // namespace

TEST_F(WarmUp, TheStartUpWarmUpLeavesEveryScenesStateAsItFoundIt)
{
    const std::map<std::string, Carried> fresh = carriedState(*app);
    app->warmScenes(gl);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // It drew every scene, some more than once.
    std::vector<Scene*> drawn = warmedScenes();
    Scene* sequence[Sequence_Count];
    app->getSequence(sequence);
    for (int k = 0; k < Sequence_Count; ++k)
        EXPECT_GE(std::count(drawn.begin(), drawn.end(), sequence[k]), 2) << "scene " << k;
    expectSameState(fresh, carriedState(*app), "after the warm-up");
    // The scene on screen is the first again, with the tracks at the start of the play.
    EXPECT_EQ(app->currentScene, g_scenes.logo);
    EXPECT_FALSE(g_warmingUp);
}

TEST_F(WarmUp, ThePrewarmBeforeEachCutLeavesTheNextScenesStateAsItFoundIt)
{
    const std::map<std::string, Carried> fresh = carriedState(*app);
    app->warmScenes(gl);
    // The play from its start to its end, two frames a row, each frame first drawing a warm
    // row of the next scene where one is due; no scene draws a frame of its own, so whatever
    // changes is the prewarm's doing.
    Scene* sequence[Sequence_Count];
    app->getSequence(sequence);
    size_t drawnScenes = 0;
    for (F64 row = 0.0;; row += 0.5) {
        evaluateSyncTracks(row);
        SceneChoice choice = chooseScene(g_track_scene_index, app->currentScene, sequence);
        if (choice.exit)
            break;
        app->currentScene = choice.scene;
        size_t next = app->prewarmNext;
        app->prewarmNextScene(gl, row);
        for (size_t i = next; i < app->prewarmNext; ++i)
            drawnScenes += app->warmRows[i].scene ? 1 : 0;
        ASSERT_LT(row, 3600.0 * SyncRowsPerSecond);
    }
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_GE(drawnScenes, 4u) << "a warm row before each of the four cuts";
    expectSameState(fresh, carriedState(*app), "after the play's prewarms");
    EXPECT_FALSE(g_warmingUp);
}

TEST_F(WarmUp, TheFirstFrameAfterTheWarmUpSendsTheLogoARatioOfOne)
{
    app->warmScenes(gl);
    bassTestSetPosition(app->music, 0.0);
    app->render(gl);
    GLContext::Program* move = gl->getProgram("particle_logoy_move_particles");
    ASSERT_NE(move, nullptr);
    F32 ratio = 0.0f;
    glGetUniformfv(move->getHandle(), move->getUniformLoc("dtCurlRatioUniform"), &ratio);
    EXPECT_EQ(ratio, 1.0f);
    EXPECT_TRUE(ParticleLogoSDF::s_curlHistory.started);
    EXPECT_EQ(ParticleLogoSDF::s_curlHistory.previous, g_track_curlStep);
}

TEST_F(WarmUp, WarmFramesAfterTheScenesHavePlayedLeaveThemAsTheyWere)
{
    // Every scene plays frames at each of its warm rows and a little after each (its
    // particles moved, the field meshed at other values than the warm rows have, its
    // histories taken), and then the warm rows are all drawn again, as a play that comes
    // back to an earlier scene would draw them.
    app->warmScenes(gl);
    App::s_testFrameSeconds = 1.0f / 30.0f;
    for (const WarmRow& r : app->warmRows) {
        if (!r.scene)
            continue;
        for (F64 row : {r.row, r.row + 2.5}) {
            bassTestSetPosition(app->music, row / SyncRowsPerSecond);
            app->render(gl);
        }
    }
    App::s_testFrameSeconds = 0.0f;
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    const std::map<std::string, Carried> played = carriedState(*app);
    EXPECT_GT(g_scenes.space->marcher->vertexCount, 0) << "the space scene made a mesh";
    app->drawWarmRows(gl, 0, app->warmRows.size());
    expectSameState(played, carriedState(*app), "after warm frames of scenes that have played");
    EXPECT_FALSE(g_warmingUp);
}
