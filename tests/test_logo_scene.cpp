// The particle logo scene on a two-triangle fixture mesh at 320 x 180: frames without GL
// errors, the particle records it may and may not change, the move step's bounds, the
// programs and their uniforms, reloads, the light behind the camera, the GL state it leaves
// behind, its knob page and a mesh that cannot be loaded.
#include "platform/CommonControls.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace FW;

namespace {

// Every readback in texture() assumes the scene's targets are exactly W x H, and the camera's
// aspect ratio is built from these two numbers.
const int W = 320;
const int H = 180;

// Two triangles making a 2 x 2 square facing +z, one material.
const char* const FixtureObj =
    "mtllib logo8.mtl\n"
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "usemtl front\n"
    "f 1/1/1 2/2/1 3/3/1\n"
    "f 1/1/1 3/3/1 4/4/1\n";
// The single material "front" matches the OBJ's usemtl line. The OBJ's mtllib line names
// logo8.mtl, which writeFixture writes beside it.
const char* const FixtureMtl = "newmtl front\nKd 0.9 0.8 0.7\nKs 0.5 0.5 0.5\n";

// The order must match the scene's programs array, because the reload test compares
// programs[i].name with ProgramNames[i]. The array is sized by Program_Count, so more names than
// that would not compile.
const char* const ProgramNames[ParticleLogoSDF::Program_Count] = {
    "particle_logo_render_particles", "particle_logo_render_shadowmap_particles",
    "particle_logo_combine_result",   "particle_logoy_move_particles",
    "particle_logo_display_result",   "particle_logo_background",
    "particle_ss_godray_logo",        "ss_godray_blur",
};

// Before each test it builds a scratch directory holding the shaders and the fixture mesh and
// makes it the working directory. It then creates the window, GL context, texture pool, output
// target and camera, and resets the sync tracks. Each test builds its own scene through makeScene,
// and TearDown deletes it.
class LogoScene : public ::testing::Test {
protected:
    // The scene loads shaders and assets/logo/logo8.obj by relative path, so the directory, the
    // files and the working-directory switch must all be in place before any scene is made.
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body; TearDown still runs, and it deletes
        // null pointers harmlessly.
        ASSERT_FALSE(scratch.path.empty());
        dir = scratch.path;
        // A symlink lets the relative "shaders" path resolve from the scratch directory without
        // copying anything; symlink returns 0 on success.
        ASSERT_EQ(symlink((vtest::sourceDir() + "/shaders").c_str(), (dir + "/shaders").c_str()), 0);
        mkdir((dir + "/assets").c_str(), 0755);
        // This mkdir nests inside the one above, so the two calls must stay in this order; their
        // results are not checked.
        mkdir((dir + "/assets/logo").c_str(), 0755);
        writeFixture();
        // The working directory stays switched until TearDown resets this last, after the window
        // is gone.
        cwd.reset(new vtest::ScopedCwd(dir));

        window.reset(new Window());
        window->setSize(Vec2i(W, H));
        gl = window->getGL();
        g_texturePool = new TexturePool();
        // newSceneTarget also writes the target's color texture handle into outColor, which the
        // tests read back with texture().
        out = vtest::newSceneTarget(W, H, &outColor);

        camera.m_near = 0.5f;
        camera.m_far = 14950.0f;
        camera.m_fov = 70.0f;
        // The ratio is height over width: 180 / 320 = 0.5625.
        camera.m_aspectRatio = (F32)H / (F32)W;

        // The tracks are process-wide globals shared by every test, so each test starts from curl
        // step 0 (particles at rest) and a frame time of 1/30 s. The scene's own memory of the
        // previous curl step is not reset here, which is why the ratio test skips its first entry.
        g_track_curlStep = 0.0f;
        g_track_wa_p_size = 2.0f;
        g_track_lgc_r = 0.3f;
        g_track_lgc_g = 0.5f;
        g_track_lgc_b = 1.0f;
        g_track_lg_decay = 0.96f;
        g_track_grad_mix = 0.5f;
        g_track_grad_r = 0.4f;
        g_track_grad_g = 0.1f;
        g_track_grad_b = 0.6f;
        g_frameTime = 1.0f / 30.0f;
    }

    // The scene and target are deleted while the window's GL context still exists, and the window
    // goes before the working directory is reset.
    void TearDown() override
    {
        delete scene;
        delete out;
        window.reset();
        cwd.reset();
    }

    // Each temporary ofstream flushes and closes at the end of its statement, so both files are
    // complete before makeScene reads them. LogoSceneWithoutMesh overrides this to write nothing.
    virtual void writeFixture()
    {
        std::ofstream(dir + "/assets/logo/logo8.obj") << FixtureObj;
        std::ofstream(dir + "/assets/logo/logo8.mtl") << FixtureMtl;
    }

    // The fixture has two triangles, so the default of 20 per triangle gives 40 particles. The
    // pointer is kept in scene for the helpers and for TearDown.
    ParticleLogoSDF* makeScene(S32 perTriangle = 20)
    {
        scene = new ParticleLogoSDF(gl, perTriangle, out, W, H, &camera);
        return scene;
    }

    // This does what the host loop does before a scene draws: depth test on, then clear the
    // currently bound framebuffer. The camera is passed so the scene may change it, as the camera
    // test checks.
    void frame()
    {
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->render(*window, camera);
    }

    // Each particle is 12 floats. As the tests read them: 0-2 position, 3 u, 4-6 normal, 7 v, 8
    // submesh, 9-11 rest position. With no particles it returns at once, without touching GL.
    std::vector<F32> particles() const
    {
        std::vector<F32> v((size_t)scene->particleCount * 12);
        if (v.empty())
            return v;
        glBindBuffer(GL_ARRAY_BUFFER, scene->particleBuffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(F32)), v.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return v;
    }

    // Writes from offset 0, so v must be no larger than the buffer. The tests only pass back
    // vectors taken earlier from particles().
    void setParticles(const std::vector<F32>& v) const
    {
        glBindBuffer(GL_ARRAY_BUFFER, scene->particleBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(F32)), v.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // Reads mip level 0 as RGBA floats into a buffer sized for W x H, so the texture must be
    // exactly that size.
    static std::vector<F32> texture(GLuint tex)
    {
        std::vector<F32> px((size_t)W * H * 4);
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    }

    // Largest distance of a particle from its rest position.
    static F32 maxOffset(const std::vector<F32>& p)
    {
        F32 m = 0.0f;
        // The bound i + 11 < size skips a trailing partial record. Example: a 24-float buffer
        // gives i = 0 and 12.
        for (size_t i = 0; i + 11 < p.size(); i += 12)
            m = std::max(m, Vec3f(p[i] - p[i + 9], p[i + 1] - p[i + 10], p[i + 2] - p[i + 11]).length());
        return m;
    }

    // The value of a uniform (room for a whole matrix); -12345 in x when it is absent.
    Vec4f uniform4(const char* programName, const char* name) const
    {
        GLContext::Program* p = gl->getProgram(programName);
        // Only v[0] gets -12345; the other 15 floats start at 0. glGetUniformfv writes as many
        // floats as the uniform's type holds, up to 16 for a mat4.
        F32 v[16] = {-12345.0f};
        if (p && p->getUniformLoc(name) != -1)
            glGetUniformfv(p->getHandle(), p->getUniformLoc(name), v);
        return Vec4f(v[0], v[1], v[2], v[3]);
    }
    // Only meaningful for scalar uniforms, whose value lands in x.
    F32 uniform(const char* programName, const char* name) const { return uniform4(programName, name).x; }

    // Built before SetUp runs. An empty path means the directory could not be made, which SetUp
    // asserts against.
    vtest::TempDir scratch{"logo"};
    std::string dir;
    std::unique_ptr<vtest::ScopedCwd> cwd;
    std::unique_ptr<Window> window;
    GLContext* gl = nullptr;
    CameraControls camera;
    RenderTarget* out = nullptr;
    GLuint outColor = 0;
    ParticleLogoSDF* scene = nullptr;
};

} // namespace

TEST_F(LogoScene, ThreeFramesDrawWithoutErrorAndKeepTheRestPositions)
{
    makeScene();
    // Two fixture triangles times the default 20 per triangle.
    ASSERT_EQ(scene->particleCount, 2 * 20);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Taken before any frame, while SetUp's curl step of 0 still holds.
    std::vector<F32> before = particles();

    g_track_curlStep = 1.0f;
    for (int f = 0; f < 3; ++f) {
        frame();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "frame " << f;
    }

    std::vector<F32> after = particles();
    ASSERT_EQ(after.size(), before.size());
    int moved = 0;
    // Floats 3 to 11 (u, normal, v, submesh, rest position) must come back bit-identical; only
    // floats 0 to 2 may change.
    for (size_t i = 0; i < after.size(); i += 12) {
        // Everything but the position is the move step's to read only.
        for (size_t k = 3; k < 12; ++k)
            EXPECT_EQ(after[i + k], before[i + k]) << "particle " << i / 12 << " float " << k;
        if (after[i] != before[i] || after[i + 1] != before[i + 1] || after[i + 2] != before[i + 2])
            ++moved;
    }
    EXPECT_GT(moved, 0) << "a curl step of 1 moves the particles";

    std::vector<F32> px = texture(outColor);
    // lo and hi track the smallest and largest R+G+B sum over all pixels.
    F32 lo = 1e30f, hi = -1e30f;
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_TRUE(std::isfinite(px[i]) && std::isfinite(px[i + 1]) && std::isfinite(px[i + 2])) << i;
        F32 l = px[i] + px[i + 1] + px[i + 2];
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    // A spread above 0.05 rules out a flat fill, such as a frame where nothing was drawn.
    EXPECT_GT(hi - lo, 0.05f) << "the image is not constant";
}

TEST_F(LogoScene, TheGodRaysAreBlurredInFivePasses)
{
    // The frame's blurred rays are the scene's own blur of its radial image in five passes,
    // told apart from four and six.
    makeScene();
    frame();
    // The scene's blurred god-ray result for this frame.
    std::vector<F32> shown = texture(scene->godrayTarget->getTexture(0));
    // A second float texture of the same size, taken from the shared pool, to hold each re-blur.
    GLuint again = g_texturePool->acquire({GL_RGBA32F, W, H, GL_RGBA, GL_FLOAT})->glTexture;
    for (S32 passes : {4, 5, 6}) {
        // Every iteration starts from the same source, godrayBlurTex. Only five passes must
        // reproduce the frame's image exactly; four and six must differ from it.
        scene->blur->apply(gl, scene->godrayBlurTex, again, passes);
        if (passes == 5)
            EXPECT_EQ(texture(again), shown);
        else
            EXPECT_NE(texture(again), shown) << passes << " passes";
    }
}

TEST_F(LogoScene, TheEmittedRecordsLieOnTheFixture)
{
    makeScene(7);
    std::vector<F32> p = particles();
    // 7 per triangle times 2 triangles is 14 particles, at 12 floats each.
    ASSERT_EQ(p.size(), (size_t)14 * 12);
    for (size_t i = 0; i < p.size(); i += 12) {
        EXPECT_LE(std::fabs(p[i]), 1.0f + 1e-5f);
        EXPECT_LE(std::fabs(p[i + 1]), 1.0f + 1e-5f);
        // The fixture square lies in the z = 0 plane, and no frame has moved anything yet.
        EXPECT_EQ(p[i + 2], 0.0f);
        EXPECT_EQ(Vec3f(p[i + 4], p[i + 5], p[i + 6]), Vec3f(0, 0, 1));
        // The fixture has a single usemtl, so every particle belongs to submesh 0.
        EXPECT_EQ(p[i + 8], 0.0f);   // submesh 0
        // Before any frame, the rest position equals the position.
        EXPECT_EQ(Vec3f(p[i + 9], p[i + 10], p[i + 11]), Vec3f(p[i], p[i + 1], p[i + 2]));
        // The OBJ's (u, v) is kept as (u, 1 - v): u follows x, v falls with y.
        EXPECT_NEAR(p[i + 3], (p[i] + 1.0f) * 0.5f, 1e-5f);
        // Example: vertex 3 at (1, 1) has vt (1, 1), so u = (1 + 1) / 2 = 1 and the stored v = 1 -
        // 1 = 0.
        EXPECT_NEAR(p[i + 7], 1.0f - (p[i + 1] + 1.0f) * 0.5f, 1e-5f);
    }
}

TEST_F(LogoScene, TheSwirlStaysBoundedAndAStepOfZeroBringsTheLogoBack)
{
    makeScene();
    g_track_curlStep = 2.0f;
    // 90 frames at 1/30 s is three seconds of swirl.
    for (int f = 0; f < 90; ++f)
        frame();
    F32 swirl = maxOffset(particles());
    EXPECT_GT(swirl, 0.05f);
    // Radius at most 2 x 0.5 x 1.5 across the axis, plus what the drift adds before the
    // radius relaxes: well inside 3 mesh units.
    EXPECT_LT(swirl, 3.0f);

    // The offsets follow the step: a step of 0 scales them to nothing at once.
    g_track_curlStep = 0.0f;
    // One frame with step 0 must pull every particle back to its rest position.
    frame();
    EXPECT_LT(maxOffset(particles()), 1e-5f);
}

TEST_F(LogoScene, ASlowFrameMovesNoFurtherThanATwentiethOfASecond)
{
    makeScene();
    g_track_curlStep = 1.0f;
    // Twenty frames first, so the particles are already displaced when the comparison starts.
    for (int f = 0; f < 20; ++f)
        frame();
    std::vector<F32> start = particles();

    g_frameTime = 10.0f;
    frame();
    std::vector<F32> slow = particles();

    // Both runs start from the same buffer with the curl step still 1, so only the frame time
    // differs between them. A 10 s frame must match a 1/20 s frame.
    setParticles(start);
    g_frameTime = 1.0f / 20.0f;
    frame();
    std::vector<F32> capped = particles();

    ASSERT_EQ(slow.size(), capped.size());
    for (size_t i = 0; i < slow.size(); ++i)
        EXPECT_NEAR(slow[i], capped[i], 1e-6f) << i;
    // Rules out a match where neither frame moved anything.
    EXPECT_GT(maxOffset(slow), 0.0f);

    // A negative frame time (a clock that stepped back) moves nothing.
    setParticles(start);
    g_frameTime = -1.0f;
    frame();
    std::vector<F32> still = particles();
    for (size_t i = 0; i < still.size(); ++i)
        EXPECT_NEAR(still[i], start[i], 1e-6f) << i;
}

TEST_F(LogoScene, DamagedPositionsGoHome)
{
    makeScene();
    std::vector<F32> p = particles();
    // Particle 0 gets a NaN x and particle 1 (offset 12) an infinite y.
    p[0] = std::numeric_limits<F32>::quiet_NaN();
    p[12 + 1] = std::numeric_limits<F32>::infinity();
    setParticles(p);
    g_track_curlStep = 0.5f;
    frame();
    std::vector<F32> q = particles();
    // The damaged particle goes exactly to its rest position.
    EXPECT_EQ(Vec3f(q[0], q[1], q[2]), Vec3f(q[9], q[10], q[11]));
    EXPECT_TRUE(std::isfinite(q[12 + 1]));
}

TEST_F(LogoScene, TheMoveStepReceivesTheRelativeChangeOfTheCurlStep)
{
    makeScene();
    const char* move = "particle_logoy_move_particles";
    struct Step { F32 curl; F32 ratio; };
    // The ratio is this step's curl over the previous step's. Traced: 0.5 to 1.0 gives 2; 1.0 to 0
    // gives 0; a previous of 0 or 1e-8 falls under the guard and gives 1; 3 to 0.01 gives 0.01 /
    // 3; 0.01 to 1 would be 100 but is capped at MaxCurlRatio.
    const Step steps[] = {
        {0.5f, -1.0f},           // whatever came before in this process
        {0.5f, 1.0f},            // unchanged
        {1.0f, 2.0f},            // doubled, once
        {1.0f, 1.0f},
        {0.0f, 0.0f},
        {1e-8f, 1.0f},           // previous below the guard
        {3.0f, 1.0f},            // previous below the guard again
        {0.01f, 0.01f / 3.0f},
        {1.0f, MaxCurlRatio},    // a hundredfold rise is bounded
    };
    for (const Step& s : steps) {
        g_track_curlStep = s.curl;
        frame();
        EXPECT_EQ(uniform(move, "dtCurlUniform"), s.curl);
        // A negative ratio marks an entry whose ratio is not checked.
        if (s.ratio >= 0.0f) {
            EXPECT_FLOAT_EQ(uniform(move, "dtCurlRatioUniform"), s.ratio) << "curl " << s.curl;
        }
    }
    // 0.025 is below the 1/20 s cap, so it must reach the uniform unchanged.
    g_frameTime = 0.025f;
    frame();
    EXPECT_EQ(uniform(move, "dtGlobalUniform"), 0.025f);
}

TEST_F(LogoScene, EveryUniformTheSceneSendsIsInItsProgram)
{
    makeScene();
    // The names the scene sets on each program. getUniformLoc gives -1 for any name that is not
    // active in the linked program, so a uniform the shader drops or no longer uses fails here.
    const std::map<std::string, std::vector<const char*>> sent = {
        {"particle_logo_render_particles",
         {"toScreen", "posToWorld", "normalToWorld", "lightPos", "lightColor", "cameraDir", "toLightClip",
          "shadowMapTex", "shadowMapSize", "particleSize", "ldSamples"}},
        {"particle_logo_render_shadowmap_particles", {"toScreen", "posToWorld", "lightPos"}},
        {"particle_logo_combine_result", {"gradUniform", "gradBottom", "meshColorTex", "godrayColorTex"}},
        {"particle_logoy_move_particles", {"numParticles", "dtCurlUniform", "dtCurlRatioUniform", "dtGlobalUniform"}},
        {"particle_logo_background", {"knob1", "knob2"}},
        {"particle_ss_godray_logo", {"toScreen", "colorUniform"}},
        {"ss_godray_blur", {"bwSmapler", "lightPos", "DECAY"}},
        {"particle_logo_display_result", {"displayTex"}},
    };
    for (const auto& p : sent) {
        GLContext::Program* prog = gl->getProgram(p.first.c_str());
        ASSERT_NE(prog, nullptr) << p.first;
        for (const char* u : p.second)
            EXPECT_NE(prog->getUniformLoc(u), -1) << p.first << ": " << u;
    }
    // One invocation per particle in groups of 128.
    GLint size[3] = {};
    // With 128 x 1 x 1 groups, the dispatch needs one invocation per particle in groups of 128.
    glGetProgramiv(gl->getProgram("particle_logoy_move_particles")->getHandle(), GL_COMPUTE_WORK_GROUP_SIZE, size);
    EXPECT_EQ(size[0], 128);
    EXPECT_EQ(size[1], 1);
    EXPECT_EQ(size[2], 1);
    // The G-buffer outputs sit where the draw binds them by name, without a relink.
    GLuint render = gl->getProgram("particle_logo_render_particles")->getHandle();
    const char* outs[4] = {"diffuseColorOUT", "normalOUT", "positionOUT", "depthOUT"};
    // The four G-buffer outputs must sit at locations 0 to 3, in this order.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(glGetFragDataLocation(render, outs[i]), i) << outs[i];
    EXPECT_EQ(glGetFragDataLocation(gl->getProgram("particle_logo_combine_result")->getHandle(), "color"), 0);
}

TEST_F(LogoScene, ReloadRebuildsTheEightProgramsWithFreshSamples)
{
    makeScene();
    CommonControls controls;
    auto handles = [&] {
        std::vector<GLuint> h;
        for (const char* n : ProgramNames)
            h.push_back(gl->getProgram(n) ? gl->getProgram(n)->getHandle() : 0);
        return h;
    };
    auto samples = [&] {
        // ldSamples holds 36 two-component entries, read one element at a time into 72 floats.
        std::vector<F32> v(72, 0.0f);
        GLContext::Program* p = gl->getProgram("particle_logo_render_particles");
        for (int i = 0; i < 36; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "ldSamples[%d]", i);
            glGetUniformfv(p->getHandle(), p->getUniformLoc(name), &v[2 * i]);
        }
        return v;
    };
    std::vector<GLuint> before = handles();
    std::vector<F32> samplesBefore = samples();

    // Codes the scene does not handle change nothing.
    for (S32 code : {0, 2, 5, 7, 12, 15, 17, 18}) {
        scene->onAction(code, *window, controls);
        EXPECT_EQ(handles(), before) << "code " << code;
    }

    // Reloading must give all eight programs new, nonzero handles, and scene->programs must point
    // at the context's new programs.
    scene->onAction(ActionCode_ReloadShaders, *window, controls);
    std::vector<GLuint> after = handles();
    for (int i = 0; i < ParticleLogoSDF::Program_Count; ++i) {
        EXPECT_NE(after[i], 0u) << ProgramNames[i];
        EXPECT_NE(after[i], before[i]) << ProgramNames[i] << " was rebuilt";
        EXPECT_EQ(scene->programs[i].name, ProgramNames[i]);
        EXPECT_EQ(scene->programs[i].program, gl->getProgram(ProgramNames[i]));
    }

    std::vector<F32> samplesAfter = samples();
    EXPECT_NE(samplesAfter, samplesBefore) << "a new table with new scrambles";
    for (int i = 0; i < 36; ++i) {
        F32 x = samplesAfter[2 * i], y = samplesAfter[2 * i + 1];
        EXPECT_GE(x, -6.0f);
        EXPECT_LE(x, 6.0f);
        EXPECT_GE(y, -6.0f);
        EXPECT_LE(y, 6.0f);
        // Read from these checks: entry i sits in cell i % 9 of a 3 x 3 grid of 4-unit cells over
        // [-6, 6]. The cell's column comes from x and its row from y. Example: i = 13 gives local
        // 4, cell (1, 1), with x and y in [-2, 2). The min puts x = 6 into cell 2.
        int local = i % 9;
        EXPECT_EQ(std::min(2, (int)std::floor((x + 6.0f) / 4.0f)), local / 3) << i;
        EXPECT_EQ(std::min(2, (int)std::floor((y + 6.0f) / 4.0f)), local % 3) << i;
    }

    // A frame drawn with the reloaded programs must raise no GL error.
    frame();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(LogoScene, TheFrameLeavesTheStateLaterPassesExpect)
{
    makeScene();
    frame();
    EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat pointSize = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(pointSize, 1.0f);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, (GLboolean)GL_TRUE);
    // Each value starts at -1 so that a query that writes nothing cannot pass as 0.
    GLint fb = -1, vao = -1, ssbo = -1, unit = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 0, &ssbo);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(fb, 0);
    EXPECT_EQ(vao, 0);
    EXPECT_EQ(ssbo, 0);
    EXPECT_EQ(unit, (GLint)GL_TEXTURE0);
    // The fixed-function matrices are back to identity for the tab bar, which draws in
    // clip space.
    for (GLenum m : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
        GLfloat v[16];
        glGetFloatv(m, v);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(v[i], (i % 5 == 0) ? 1.0f : 0.0f) << "matrix " << m << " element " << i;
    }
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, (GLint)GL_MODELVIEW);
}

TEST_F(LogoScene, TheCameraStaysInPlaceButMayTurn)
{
    makeScene();
    // These values are overwritten by the frame.
    camera.m_position = Vec3f(100, -20, 3);
    camera.m_forward = Vec3f(0.6f, 0.0f, -0.8f);
    frame();
    // The scene sets this position every frame, whatever the camera held before. The forward
    // direction and the lens values stay as they were.
    EXPECT_EQ(camera.m_position, Vec3f(-4, 5, 50));
    EXPECT_EQ(camera.m_forward, Vec3f(0.6f, 0.0f, -0.8f));
    EXPECT_EQ(camera.m_fov, 70.0f);
    EXPECT_EQ(camera.m_near, 0.5f);
    EXPECT_EQ(camera.m_far, 14950.0f);
}

TEST_F(LogoScene, WithTheLightBehindTheCameraThereAreNoRaysAndNoBadValues)
{
    makeScene();
    frame();
    auto rayEnergy = [&] {
        std::vector<F32> px = texture(scene->godrayBlurTex);
        double sum = 0.0;
        for (size_t i = 0; i < px.size(); i += 4) {
            EXPECT_TRUE(std::isfinite(px[i]) && std::isfinite(px[i + 1]) && std::isfinite(px[i + 2]));
            sum += px[i] + px[i + 1] + px[i + 2];
        }
        return sum;
    };
    // The default forward direction looks toward the light, so some ray energy must appear.
    EXPECT_GT(rayEnergy(), 1.0) << "looking at the light";

    // Facing +z puts the light behind the camera.
    camera.m_forward = Vec3f(0, 0, 1);
    frame();
    // Exactly zero: no ray may leak through, and the finiteness checks in rayEnergy must still
    // pass.
    EXPECT_EQ(rayEnergy(), 0.0) << "the light is behind the camera";
    std::vector<F32> px = texture(outColor);
    for (size_t i = 0; i < px.size(); i += 4)
        ASSERT_TRUE(std::isfinite(px[i]) && std::isfinite(px[i + 1]) && std::isfinite(px[i + 2])) << i;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(LogoScene, WithoutParticlesTheFrameStillDraws)
{
    // Zero per triangle gives an empty buffer; the move step and the draws must still run without
    // GL errors.
    makeScene(0);
    EXPECT_EQ(scene->particleCount, 0);
    g_track_curlStep = 1.0f;
    frame();
    frame();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(LogoScene, TheKnobPageEditsTheSelectedKnobWithItsRange)
{
    makeScene();
    CommonControls controls;
    int base = controls.getNumControls();
    struct Case { S32 knob; F32 asked, got; };
    // Each case is {knob, value asked, value kept}. These show knob 0 tops out at 1, knob 4
    // bottoms out at -10, knob 9 bottoms out at 0, and 7.5 lies inside knob 6's range.
    const Case cases[] = {{0, 2.0f, 1.0f}, {4, -20.0f, -10.0f}, {6, 7.5f, 7.5f}, {9, -1.0f, 0.0f}};
    for (const Case& c : cases) {
        g_selectedKnob = c.knob;
        // Switching knobs replaces the page rather than adding to it, so the count stays at base +
        // 4.
        scene->updateControls(*window, controls);
        EXPECT_EQ(controls.getNumControls(), base + 4) << "knob " << c.knob + 1;
        for (int comp = 0; comp < 4; ++comp) {
            // Each of the four sliders edits one component of the selected knob.
            EXPECT_TRUE(controls.setSliderValue(&scene->knobs[c.knob][comp], c.asked));
            EXPECT_EQ(scene->knobs[c.knob][comp], c.got);
        }
    }
    scene->removeControls(*window, controls);
    EXPECT_EQ(controls.getNumControls(), base);
    g_selectedKnob = 1;
    // activate builds the page for g_selectedKnob, here knob index 1.
    scene->activate(*window, controls);
    EXPECT_EQ(controls.getNumControls(), base + 4);
    EXPECT_TRUE(controls.setSliderValue(&scene->knobs[1].y, 0.5f));
    scene->removeControls(*window, controls);
    EXPECT_EQ(controls.getNumControls(), base);
    // Knobs 1 and 2 reach the background.
    frame();
    // Knob index 0, set to 1 in all components above, arrives as knob1. Knob index 1, with only y
    // set to 0.5, arrives as knob2.
    EXPECT_EQ(uniform4("particle_logo_background", "knob1"), Vec4f(1.0f));
    EXPECT_EQ(uniform4("particle_logo_background", "knob2"), Vec4f(0.0f, 0.5f, 0.0f, 0.0f));
}

namespace {

// Skips writing the fixture, so assets/logo exists but is empty and the mesh cannot be loaded.
class LogoSceneWithoutMesh : public LogoScene {
protected:
    void writeFixture() override {}
};

} // namespace

TEST_F(LogoSceneWithoutMesh, EndsWithAMessageNamingTheFile)
{
    // The threadsafe style runs the death test in a freshly started copy of the test binary rather
    // than a plain fork of this process with its GL context.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit with code 1 and print the relative mesh path. The dot is escaped so the
    // regex matches it literally.
    EXPECT_EXIT(
        {
            // The message goes to standard output; the death test reads standard error.
            dup2(2, 1);
            makeScene();
        },
        ::testing::ExitedWithCode(1), "assets/logo/logo8\\.obj");
}
