// The tunnel and final scenes on the real data at 320 x 180: frames after the other scenes,
// the GL state they leave, the god rays' centre, the city's reset, the control page, the
// G-buffer's geometry mark; and the orderly stops on missing or short files.
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/FinalScene.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelGeometry.hpp"
#include "scenes/TunnelScene.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/BufferTexture.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/RequiredAssets.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unistd.h>

using namespace FW;

namespace {

const S32 W = 320, H = 180;

std::vector<F32> readTexture(GLuint tex)
{
    std::vector<F32> v((size_t)W * H * 4);
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, v.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

// Some spread of brightness: not one colour, nothing that is not a number.
void expectImage(const std::vector<F32>& rgba, const char* what)
{
    F32 lo = 1e30f, hi = -1e30f;
    size_t bad = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        F32 l = rgba[i] + rgba[i + 1] + rgba[i + 2];
        if (!std::isfinite(l))
            ++bad;
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    EXPECT_EQ(bad, 0u) << what;
    EXPECT_GT(hi - lo, 0.02f) << what << ": the image is constant";
}

void expectRestoredState(const char* what)
{
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << what;
    EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE)) << what;
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE)) << what;
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << what;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << what;
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << what;
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, (GLint)GL_CCW) << what;
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, (GLboolean)GL_TRUE) << what;
    // The final scene leaves two G-buffer layers out of its writes: every draw buffer writes
    // again afterwards.
    for (GLuint b = 0; b < 4; ++b) {
        GLboolean colourMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        glGetBooleani_v(GL_COLOR_WRITEMASK, b, colourMask);
        for (GLboolean m : colourMask)
            EXPECT_EQ(m, (GLboolean)GL_TRUE) << what << ", draw buffer " << b;
    }
    GLint fb = -1, vao = -1, ssbo = -1, unit = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 0, &ssbo);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(fb, 0) << what;
    EXPECT_EQ(vao, 0) << what;
    EXPECT_EQ(ssbo, 0) << what;
    EXPECT_EQ(unit, (GLint)GL_TEXTURE0) << what;
}

// Mid-breakdown: the city partly released, the meteor on its way down, god rays on.
void setTunnelTracks()
{
    g_track_cam_idx = 1.0f;
    g_track_cam_time = 0.0f;
    g_track_sphere_r = 7000.0f;
    g_track_sphere_a = 2000.0f;
    g_track_sphere_theta = 220.0f;
    g_track_look_at_x = 1000.0f;
    g_track_look_at_y = 1500.0f;
    g_track_look_at_z = 1000.0f;
    g_track_ribbon_start = 1200.0f;
    g_track_ribbon_end = 1320.0f;
    g_track_simStep = 1.0f;
    g_track_godray_weight = 1.0f;
    g_track_particle_size = 2.0f;
    g_track_particle_dim = 1.0f;
    g_track_trefoil_t = 1.0f;
    g_track_cloud_curl_step = 4.0f;
    g_track_cloud_p_step = 0.1f;
    g_track_inv_mod = 0.5f;
    g_track_inv_scale = 14.0f;
    g_track_attr_x = -30.0f;
    g_track_attr_y = 100.0f;
    g_track_attr_z = -46.0f;
    g_track_knot_rotate = 0.7f;
}

class TunnelScenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        NEED_DISPLAY();
        cwd.reset(new vtest::ScopedCwd(vtest::sourceDir()));
        window.reset(new Window());
        window->setSize(Vec2i(W, H));
        gl = window->getGL();
        g_texturePool = new TexturePool();
        out = vtest::newSceneTarget(W, H, &outColor);
        camera.m_fov = 70.0f;
        camera.m_near = 0.5f;
        camera.m_far = 14950.0f;
        camera.m_aspectRatio = (F32)H / (F32)W;
        g_frameTime = 1.0f / 30.0f;
        setTunnelTracks();

        tess = new TessellationTestScene(&camera, "tess_test", gl, W, H, out);
        tunnel = new TunnelScene(gl, W, H, out, &camera, tess);
        final = new FinalScene(gl, W, H, out, &camera, tunnel, tess, nullptr);
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }

    void TearDown() override
    {
        // Scenes are never deleted in the program either; the window takes the GL objects.
        // Kept reachable (in a list that is never destroyed) so leak checking ignores them.
        static std::vector<const void*>* s_live = new std::vector<const void*>;
        s_live->insert(s_live->end(), {tess, tunnel, final});
        delete out;
        window.reset();
        cwd.reset();
    }

    void frame(Scene* scene)
    {
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->render(*window, camera);
    }

    std::vector<F32> buffer(GLuint name) const
    {
        std::vector<F32> v((size_t)tunnel->particleCount * 12);
        glBindBuffer(GL_COPY_READ_BUFFER, name);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(F32)), v.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return v;
    }

    std::unique_ptr<vtest::ScopedCwd> cwd;
    std::unique_ptr<Window> window;
    GLContext* gl = nullptr;
    CameraControls camera;
    RenderTarget* out = nullptr;
    GLuint outColor = 0;
    TessellationTestScene* tess = nullptr;
    TunnelScene* tunnel = nullptr;
    FinalScene* final = nullptr;
};

} // namespace

TEST_F(TunnelScenes, FramesAfterTheOtherScenesDrawAndLeaveTheStateAsFound)
{
    EXPECT_EQ(tunnel->tubeIndexCount, 1022400);
    EXPECT_EQ(tunnel->particleCount % 19, 0);
    EXPECT_GT(tunnel->particleCount, 0);

    frame(tess);   // the under-water scene first: the other two borrow its targets
    for (int i = 0; i < 3; ++i)
        frame(tunnel);
    expectRestoredState("tunnel after the under-water scene");
    expectImage(readTexture(outColor), "tunnel");
    EXPECT_EQ(camera.m_far, 400000.0f);

    for (int i = 0; i < 3; ++i)
        frame(final);
    expectRestoredState("final scene after the tunnel");
    expectImage(readTexture(outColor), "final scene");
    EXPECT_EQ(camera.m_far, 60000.0f);
    EXPECT_EQ(camera.m_position.z, 30000.002f);

    // Back to the tunnel and the under-water scene: each redraws what the other overwrote.
    frame(tunnel);
    expectRestoredState("tunnel after the final scene");
    expectImage(readTexture(outColor), "tunnel again");
    frame(tess);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    expectImage(readTexture(outColor), "under-water scene after the final scene");
}

TEST_F(TunnelScenes, GodraysAreSkippedWhenTheOriginIsBehindTheCamera)
{
    frame(tunnel);
    EXPECT_TRUE(tunnel->godraysDrawn);
    // On the cylinder at theta 0 (x = 7000), looking further out along +x.
    g_track_sphere_theta = 0.0f;
    g_track_look_at_x = 20000.0f;
    g_track_look_at_y = 2000.0f;
    g_track_look_at_z = 0.0f;
    frame(tunnel);
    EXPECT_FALSE(tunnel->godraysDrawn);
    expectRestoredState("tunnel without god rays");
    expectImage(readTexture(outColor), "tunnel without god rays");
    g_track_godray_weight = 0.0f;
    g_track_look_at_x = 0.0f;
    frame(tunnel);
    EXPECT_FALSE(tunnel->godraysDrawn);
}

TEST_F(TunnelScenes, ALookAtOnTheCameraKeepsTheLastForward)
{
    frame(tunnel);
    const Vec3f forward = camera.m_forward;
    ASSERT_NEAR(forward.length(), 1.0f, 1e-5f);
    // Look at exactly where the camera is.
    g_track_look_at_x = camera.m_position.x;
    g_track_look_at_y = camera.m_position.y;
    g_track_look_at_z = camera.m_position.z;
    frame(tunnel);
    EXPECT_NEAR(camera.m_forward.x, forward.x, 1e-6f);
    EXPECT_NEAR(camera.m_forward.y, forward.y, 1e-6f);
    EXPECT_NEAR(camera.m_forward.z, forward.z, 1e-6f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    expectImage(readTexture(outColor), "tunnel with a degenerate look-at");
}

TEST_F(TunnelScenes, TheCityReturnsOnRestartAndWhenTrefoilJumps)
{
    const std::vector<F32> initial = buffer(tunnel->initialParticleBuffer);
    EXPECT_EQ(buffer(tunnel->particleBuffer), initial);
    // Sorted by height: particle i is the i-th lowest point.
    for (size_t i = 12; i < initial.size(); i += 12)
        ASSERT_LE(initial[i - 12 + 1], initial[i + 1]);

    for (int i = 0; i < 4; ++i)
        frame(tunnel);
    EXPECT_NE(buffer(tunnel->particleBuffer), initial);
    EXPECT_EQ(buffer(tunnel->initialParticleBuffer), initial);

    S32 code = ActionCode_RestartAnimation;
    CommonControls controls;
    tunnel->onAction(code, *window, controls);
    EXPECT_EQ(buffer(tunnel->particleBuffer), initial);

    frame(tunnel);
    EXPECT_NE(buffer(tunnel->particleBuffer), initial);
    // A rise of exactly 0.5 is no jump; more is. The step after a reset moves the points
    // again, so compare with a frame that does not move them.
    g_track_inv_mod = 0.0f;
    g_track_trefoil_t += 0.5f;
    frame(tunnel);
    EXPECT_NE(buffer(tunnel->particleBuffer), initial);
    g_track_trefoil_t += 0.51f;
    frame(tunnel);
    EXPECT_EQ(buffer(tunnel->particleBuffer), initial);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The potential the city drifts on, and its curl from central differences, in doubles:
// the step's field written out a second way.
Vec3f cityPotentialCurl(double x, double y, double z)
{
    auto potential = [](double px, double py, double pz, double out[3]) {
        out[0] = std::sin(py * 1.3 + std::cos(pz * 0.7)) + 0.5 * std::sin(pz * 2.1 + px * 0.4);
        out[1] = std::sin(pz * 1.1 + std::cos(px * 0.9)) + 0.5 * std::sin(px * 1.9 + py * 0.5);
        out[2] = std::sin(px * 1.2 + std::cos(py * 0.8)) + 0.5 * std::sin(py * 2.3 + pz * 0.6);
    };
    const double e = 1e-4;
    double d[3][3];   // d[axis][component]
    for (int axis = 0; axis < 3; ++axis) {
        double hi[3], lo[3];
        potential(x + (axis == 0 ? e : 0), y + (axis == 1 ? e : 0), z + (axis == 2 ? e : 0), hi);
        potential(x - (axis == 0 ? e : 0), y - (axis == 1 ? e : 0), z - (axis == 2 ? e : 0), lo);
        for (int c = 0; c < 3; ++c)
            d[axis][c] = (hi[c] - lo[c]) / (2.0 * e);
    }
    return Vec3f((F32)(d[1][2] - d[2][1]), (F32)(d[2][0] - d[0][2]), (F32)(d[0][1] - d[1][0]));
}

TEST_F(TunnelScenes, TheReleasedCityDriftsOnTheCurlOfItsPotential)
{
    // Every point released, no attractor: a step is the curl field plus the slow rise.
    g_track_inv_mod = 2.0f;
    g_track_inv_scale = 14.0f;
    g_track_cloud_p_step = 0.0f;
    g_track_cloud_curl_step = 4.0f;
    const F32 dt = g_frameTime;
    const std::vector<F32> before = buffer(tunnel->particleBuffer);
    tunnel->updateParticles(gl);
    const std::vector<F32> after = buffer(tunnel->particleBuffer);
    size_t off = 0;
    F32 worst = 0.0f;
    for (size_t i = 0; i < before.size(); i += 12) {
        const Vec3f p(before[i], before[i + 1], before[i + 2]);
        const Vec3f rest(before[i + 9], before[i + 10], before[i + 11]);
        const Vec3f q = p * (1.0f / 18.0f) + rest * 0.002f;
        Vec3f v = cityPotentialCurl(q.x, q.y, q.z) * g_track_cloud_curl_step;
        v.y += g_track_cloud_curl_step * 0.35f;
        const Vec3f expected = p + v * dt;
        const Vec3f got(after[i], after[i + 1], after[i + 2]);
        const F32 err = (got - expected).length();
        const F32 allowed = 2e-3f * (v * dt).length() + 1e-5f * std::max(1.0f, p.length());
        worst = std::max(worst, err / allowed);
        if (err > allowed)
            ++off;
    }
    EXPECT_EQ(off, 0u) << "of " << before.size() / 12 << " points; worst " << worst << " times the allowance";
}

TEST_F(TunnelScenes, RemoveControlsTakesTheUnderWaterPageAwayToo)
{
    CommonControls controls;
    const int before = controls.getNumControls();
    tunnel->activate(*window, controls);
    EXPECT_GT(controls.getNumControls(), before);
    tunnel->updateControls(*window, controls);
    tunnel->removeControls(*window, controls);
    EXPECT_EQ(controls.getNumControls(), before);

    final->activate(*window, controls);
    EXPECT_EQ(controls.getNumControls(), before + 4);
    final->removeControls(*window, controls);
    EXPECT_EQ(controls.getNumControls(), before);
}

TEST_F(TunnelScenes, TheFinalGBufferTellsBackgroundFromGeometry)
{
    frame(tess);
    frame(final);
    std::vector<F32> pos = readTexture(tess->gbuffer->position);
    size_t geometry = 0, background = 0, other = 0;
    for (size_t i = 0; i < pos.size(); i += 4) {
        if (pos[i + 3] == 1.0f)
            ++geometry;
        else if (pos[i + 3] == 0.0f && pos[i] == 0.0f && pos[i + 1] == 0.0f && pos[i + 2] == 0.0f)
            ++background;
        else
            ++other;
    }
    EXPECT_GT(geometry, pos.size() / 4 / 20) << "the knot covers part of the screen";
    EXPECT_GT(background, pos.size() / 4 / 20) << "and leaves background around it";
    EXPECT_EQ(other, 0u);
    // The top left corner is empty sky above the knot.
    EXPECT_EQ(pos[((size_t)(H - 1) * W) * 4 + 3], 0.0f);
}

// Both knot passes of the final scene cull the tube's far side and draw only every few
// samples (every 16th round the section and every 3rd ring along the knot on this small
// screen). Drawn again whole, every
// sample and both sides, with the uniforms the frame left in its programs, the light's depth
// image and the G-buffer come out the same within half a pixel (a pixel is about 230 units
// at the knot here) and a tenth of the light, but for pixels along the silhouettes, about
// one in fifty. Culling
// the wrong side, or a vertex taken from the wrong ring, would change most of the knot.
TEST_F(TunnelScenes, TheFinalKnotLooksTheSameWithItsFarSideCulledAndItsSectionThinned)
{
    frame(tess);
    frame(final);
    EXPECT_EQ(final->tubeStrides(), Vec2i(16, 3)) << "the tube is thinned on this screen";
    const GLuint lightTex = tess->lightTarget->getTexture(0);
    const std::vector<F32> culledLight = readTexture(lightTex);
    const std::vector<F32> culledPosition = readTexture(tess->gbuffer->position);
    const std::vector<F32> culledColour = readTexture(tess->gbuffer->diffuse);
    // The programs read their vertices from the buffer texture on its unit: the tube's own
    // buffer there draws every sample.
    GLuint wholeTexture = 0;
    auto drawWholeTube = [&] {
        bindBufferTexture(wholeTexture, BufferTextureUnitA, tunnel->tubeVertexBuffer);
        glBindVertexArray(tunnel->tubeVao);
        glDrawElements(GL_TRIANGLES, tunnel->tubeIndexCount, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        unbindBufferTexture(BufferTextureUnitA);
    };

    tess->lightTarget->bind();
    glViewport(0, 0, W, H);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    final->meshLightProgram->use();
    drawWholeTube();
    tess->lightTarget->unbind();

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tess->gbuffer->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 2, background);
    final->meshProgram->use();
    const GLuint textures[4] = {tunnel->tubeDiffuseTex, tunnel->tubeSpecularTex, tunnel->tubeNormalTex, lightTex};
    for (int unit = 3; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    drawWholeTube();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    for (int unit = 3; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
    releaseBufferTexture(wholeTexture);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    struct Case {
        const char* what;
        const std::vector<F32>& culled;
        std::vector<F32> whole;
        F32 tolerance;
        size_t leastCovered;   // the knot is small in the light's wide view
    } cases[] = {
        {"light depth", culledLight, readTexture(lightTex), 100.0f, 50},
        {"G-buffer position", culledPosition, readTexture(tess->gbuffer->position), 100.0f, (size_t)W * H / 20},
        {"G-buffer colour", culledColour, readTexture(tess->gbuffer->diffuse), 0.1f, (size_t)W * H / 20},
    };
    for (const Case& c : cases) {
        size_t covered = 0, differing = 0;
        for (size_t i = 0; i < c.whole.size(); i += 4) {
            if (c.whole[i] != 0.0f || c.whole[i + 1] != 0.0f || c.whole[i + 2] != 0.0f)
                ++covered;
            for (int k = 0; k < 3; ++k)
                if (std::fabs(c.whole[i + k] - c.culled[i + k]) > c.tolerance) {
                    ++differing;
                    break;
                }
        }
        EXPECT_GT(covered, c.leastCovered) << c.what << ": the knot is in view";
        EXPECT_LE(differing, covered / 25) << c.what << ": " << differing << " of " << covered << " pixels";
    }
}

// The copy the final scene draws the tube from: vertex i is the one tubeGridVertex draws in
// its place, at every stride pair asked for, and at strides of 1 the tube as it was built.
TEST_F(TunnelScenes, TheFinalTubeCopyHoldsTheVertexDrawnInEachPlace)
{
    const std::vector<F32> whole = [&] {
        std::vector<F32> v((size_t)tunnel->tubeRingSize * tunnel->tubeRingCount * 8);
        glBindBuffer(GL_COPY_READ_BUFFER, tunnel->tubeVertexBuffer);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(F32)), v.data());
        return v;
    }();
    for (const Vec2i strides : {Vec2i(16, 3), Vec2i(1, 1), Vec2i(4, 2), Vec2i(16, 3)}) {
        const GLuint copy = final->thinnedTube(strides);
        std::vector<F32> v(whole.size());
        glBindBuffer(GL_COPY_READ_BUFFER, copy);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(F32)), v.data());
        size_t wrong = 0;
        for (size_t i = 0; i < v.size() / 8; ++i) {
            const size_t kept = (size_t)tubeGridVertex((S32)i, tunnel->tubeRingSize, tunnel->tubeRingCount,
                                                       strides.x, strides.y);
            wrong += !std::equal(&v[i * 8], &v[i * 8 + 8], &whole[kept * 8]);
        }
        EXPECT_EQ(wrong, 0u) << "strides " << strides.x << ", " << strides.y;
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(TunnelRules, TrefoilJumpTable)
{
    struct Case {
        F32 previous, current;
        bool jump;
    };
    const Case cases[] = {{2.0f, 2.5f, false}, {2.0f, 2.51f, true}, {3.0f, 1.0f, false}, {1.0f, 1.0f, false},
                          {0.0f, 1.0f, true}};
    for (const Case& c : cases)
        EXPECT_EQ(trefoilJumped(c.previous, c.current), c.jump) << c.previous << " -> " << c.current;
}

TEST(TunnelRules, CameraPathTextTable)
{
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"4\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n", true},
        {"6\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n5 5 5\n", true},
        {"3\n0 0 0\n1 1 1\n2 2 2\n", false},                  // short
        {"8\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n", false},    // cut off
        {"4\n0 0 0\n1 1 1\n2 2 2\n3 3\n", false},             // last point cut
        {"", false},
        {"points\n", false},
        {"4\n0 0 0\n1 x 1\n2 2 2\n3 3 3\n", false},
        {"4611686018427387904\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n", false},   // three times it wraps
    };
    for (const Case& c : cases)
        EXPECT_EQ(cameraPathProblem(c.text) == nullptr, c.ok) << c.text;
}

TEST(TunnelRules, MissingOrDamagedFilesStopNamingTheFile)
{
    vtest::useThreadsafeDeathTests();
    vtest::TempDir dir("tunnel_files");
    const std::string shortPath = dir.write("cam_path_short.txt", "8\n0 0 0\n1 1 1\n");
    const std::string badPng = dir.write("broken.png", "not a png");
    const std::string badObj = dir.write("broken.obj", "v 0 0 0\nf 1 2 3\n");
    EXPECT_EXIT({ dup2(2, 1); checkCameraPathOrExit(shortPath); }, ::testing::ExitedWithCode(1), "cam_path_short\\.txt");
    EXPECT_EXIT({ dup2(2, 1); checkCameraPathOrExit(dir.file("absent.txt")); }, ::testing::ExitedWithCode(1),
                "absent\\.txt");
    EXPECT_EXIT({ dup2(2, 1); loadTextureOrExit(badPng); }, ::testing::ExitedWithCode(1), "broken\\.png");
    EXPECT_EXIT({ dup2(2, 1); loadMeshOrExit(badObj); }, ::testing::ExitedWithCode(1), "broken\\.obj");
    EXPECT_EXIT({ dup2(2, 1); loadMeshOrExit(dir.file("absent.obj")); }, ::testing::ExitedWithCode(1), "absent\\.obj");
}
