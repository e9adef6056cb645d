// The space scene: the head's normal matrix at scales 0 and below, the ribbon index range,
// picking in screen pixels, the checks on the files it reads, and the real scene at
// 320 x 180 with kal_p_step above, at and below 0 (no GL error, an image that is not
// constant, the GL state it found put back); missing or broken files stop it with exit 1
// and the file's name.
#include "platform/CommonControls.hpp"
#include "platform/Image.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/SpaceScene.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace FW;

namespace {

// Each scale must give a finite matrix that maps a unit direction to unit length, and, wherever
// the scale has an inverse in float range, the same direction as the inverse transpose; the two
// exact checks at the end pin the zero and negative cases.
TEST(SpaceSceneMath, HeadNormalMatrixStaysFiniteAtEveryScale)
{
    // Zero of both signs, a NaN and magnitudes near the limits of float sit beside ordinary
    // positive and negative scales, so the degenerate inputs are checked together with the
    // ordinary ones.
    const F32 scales[] = {0.0f, -0.0f, 1.0f, 1000.0f, -2.5f, 1e-30f, -1e-30f, 1e30f, std::nanf("")};
    for (F32 s : scales) {
        Mat4f n = uniformScaleNormalMatrix(s);
        // All 16 elements must be finite, the NaN scale included, so nothing undefined can reach
        // the shader.
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(std::isfinite(n.getPtr()[i])) << "scale " << s;
        // d has length 1, so the transformed vector must come out at length 1 within 1e-5 for
        // every scale, zero and NaN among them.
        const Vec3f d = Vec3f(0.3f, -0.4f, 0.866f).normalized();
        Vec3f v = n.transformVector(d);
        EXPECT_NEAR(v.length(), 1.0f, 1e-5f) << "scale " << s;
        // Where the scale has an inverse, the direction is the inverse transpose's.
        if (std::fabs(s) > 1e-6f && std::fabs(s) < 1e6f) {
            Mat4f it = Mat4f::scale(Vec3f(s)).inverted().transposed();
            Vec3f w = it.transformVector(d).normalized();
            // Two unit vectors with a dot product near 1 point the same way: for s = -2.5 the
            // inverse transpose is diag(-0.4), so w = -d, and v must be -d as well.
            EXPECT_NEAR(dot(v, w), 1.0f, 1e-5f) << "scale " << s;
        }
    }
    // At zero the result is the default Mat4f, and at -3 it is scale(-1): only the sign of the
    // scale survives, so a negative scale turns every normal round.
    EXPECT_EQ(uniformScaleNormalMatrix(0.0f), Mat4f());
    EXPECT_EQ(uniformScaleNormalMatrix(-3.0f), Mat4f::scale(Vec3f(-1.0f)));
}

TEST(SpaceSceneMath, RibbonRangeIsClampedToTheRingsAndSkipsEmptyOnes)
{
    // 210 samples per ring: 6 * 209 = 1254 indices per strip; 10 strips = 4180 triangles.
    const S32 s = 210, tris = 4180, strip = 1254;
    // Start and end are ring positions, and both truncate: 2.7..5.9 becomes rings 2 to 5, so first
    // = 2 * 1254 = 2508 and count = 3 * 1254 = 3762. The 12540 indices hold 10 strips, so 8..40
    // keeps only strips 8 and 9. A non-finite bound is refused rather than clamped, even though a
    // finite end of 40 is clamped.
    struct Case {
        F32 start, end;
        bool draws;
        S32 first, count;
    } cases[] = {
        {0.0f, 3.0f, true, 0, 3 * strip},
        {2.7f, 5.9f, true, 2 * strip, 3 * strip},   // truncated
        {8.0f, 40.0f, true, 8 * strip, 2 * strip},  // past the end: up to the last ring
        {-5.0f, 2.0f, true, 0, 2 * strip},          // before the start
        {4.0f, 4.0f, false, 0, 0},                  // empty
        {6.0f, 2.0f, false, 0, 0},                  // reversed
        {12.0f, 20.0f, false, 0, 0},                // wholly past the end
        {std::nanf(""), 3.0f, false, 0, 0},
        {0.0f, INFINITY, false, 0, 0},
        {1e30f, 2e30f, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at -1, so a refused range must still write 0 and 0 into them.
        S32 first = -1, count = -1;
        EXPECT_EQ(ribbonIndexRange(c.start, c.end, s, tris, first, count), c.draws) << c.start << ".." << c.end;
        EXPECT_EQ(first, c.first) << c.start << ".." << c.end;
        EXPECT_EQ(count, c.count) << c.start << ".." << c.end;
        // Whatever the input, the range never runs past the 3 * tris indices of the buffer.
        EXPECT_LE(first + count, 3 * tris);
    }
    S32 first, count;
    // One sample per ring gives 6 * (1 - 1) = 0 indices per strip, and zero triangles leaves
    // nothing to draw, so both are refused.
    EXPECT_FALSE(ribbonIndexRange(0.0f, 3.0f, 1, tris, first, count));
    EXPECT_FALSE(ribbonIndexRange(0.0f, 3.0f, s, 0, first, count));
}

TEST(SpaceSceneMath, PickWithinPixelsNearestFirstLaterOnTies)
{
    // The scene's camera: at (0, 0, 4000) looking down -z, fov 72, near 30, far 42000.
    CameraControls cam;
    cam.m_position = Vec3f(0.0f, 0.0f, 4000.0f);
    cam.m_forward = Vec3f(0.0f, 0.0f, -1.0f);
    cam.m_fov = 72.0f;
    cam.m_near = 30.0f;
    cam.m_far = 42000.0f;
    // The aspect ratio is height over width, the same convention as H / W in the fixture.
    cam.m_aspectRatio = 360.0f / 640.0f;
    // toScreen maps world points to clip space; picking divides by w and places the result on the
    // 640 x 360 pixel grid.
    Mat4f toScreen = Mat4f::perspective(cam.m_fov, cam.m_near, cam.m_far, cam.m_aspectRatio) * cam.getWorldToCamera();
    const Vec2i size(640, 360);
    std::vector<std::vector<Vec3f>> paths = {
        {Vec3f(0, 0, 0), Vec3f(500, 0, 0), Vec3f(0, 0, 5000)},        // the last is behind the camera
        {Vec3f(0, 0, 1000), Vec3f(-800, 300, 0), Vec3f(0, 0, 1000)},  // nearer, and a tie
    };
    // Both outputs are set to -1 when nothing is picked.
    S32 path, point;
    // The centre of the screen: (0, 0, 0) and (0, 0, 1000) are there; the nearer wins and,
    // of the two equal ones, the later.
    ASSERT_TRUE(pickScreenPoint(paths, toScreen, Vec2i(320, 180), size, 12.0f, path, point));
    // Both (0, 0, 1000) entries of path 1 lie 3000 units from the camera, against 4000 for the
    // origin.
    EXPECT_EQ(path, 1);
    EXPECT_EQ(point, 2);
    // (500, 0, 0) shows 500 / (4000 tan 36) * 320 = 55 pixels right of the centre.
    Vec4f c = toScreen * Vec4f(500, 0, 0, 1);
    // NDC x is mapped to pixels as (x / w * 0.5 + 0.5) * 640; with the 55-pixel offset this gives
    // px = 375.
    int px = (int)((c.x / c.w * 0.5f + 0.5f) * 640.0f);
    // The cursor is sqrt(8 * 8 + 2 * 2) = 8.2 pixels from (500, 0, 0), inside the 12-pixel radius,
    // while the origin is about 55 pixels away.
    ASSERT_TRUE(pickScreenPoint(paths, toScreen, Vec2i(px + 8, 182), size, 12.0f, path, point));
    EXPECT_EQ(path, 0);
    EXPECT_EQ(point, 1);
    // Twenty pixels lies beyond the radius, so the pick fails and both outputs return to -1.
    EXPECT_FALSE(pickScreenPoint(paths, toScreen, Vec2i(px + 20, 180), size, 12.0f, path, point));
    EXPECT_EQ(path, -1);
    EXPECT_EQ(point, -1);
    // Nothing behind the camera or past the far plane.
    std::vector<std::vector<Vec3f>> behind = {{Vec3f(0, 0, 4500), Vec3f(0, 0, -50000)}};
    // (0, 0, 4500) is behind the camera at z 4000, and (0, 0, -50000) is 54000 away, past the far
    // plane at 42000; both would land near the centre, yet neither may be picked.
    EXPECT_FALSE(pickScreenPoint(behind, toScreen, Vec2i(320, 180), size, 12.0f, path, point));
}

// A point file is a count followed by that many lines of three numbers. readPointFileChecked takes
// a minimum count, 4 here, and on failure fills why with a message that names the path and the
// problem.
TEST(SpaceSceneFiles, PointFilesMustHoldWhatTheyClaim)
{
    vtest::TempDir dir("space_points");
    struct Case {
        const char* text;
        bool ok;
        const char* says;
    } cases[] = {
        {"4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n", true, ""},
        {"5\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n", false, "claims 5 points but holds 4"},
        {"9\n0 0 0\n1 0\n", false, "claims 9"},
        {"3\n0 0 0\n1 0 0\n1 1 0\n", false, "needs 4 or more"},
        {"x 0 0 0\n", false, "does not start with a point count"},
        {"", false, "does not start with a point count"},
        {"4\n0 0 0\n1 nan 0\n1 1 0\n0 1 0\n", false, "readable"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case gets its own file, so the message must name that case's path and no other.
        std::string path = dir.write("p" + std::to_string(i++) + ".txt", std::string(c.text));
        std::vector<Vec3f> pts;
        std::string why;
        EXPECT_EQ(readPointFileChecked(path, 4, pts, why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(pts.size(), 4u);
        } else {
            // Every failure message must carry both the file's path and the phrase given for its
            // case.
            EXPECT_NE(why.find(path), std::string::npos) << why;
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
    std::vector<Vec3f> pts;
    std::string why;
    // A file that does not exist fails too, and its name appears in the message.
    EXPECT_FALSE(readPointFileChecked(dir.file("missing.txt"), 4, pts, why));
    EXPECT_NE(why.find("missing.txt"), std::string::npos);
}

// checkCubeFaces looks only at the sizes and formats it is given, and uses the paths just to name
// the offending face. An empty string means all six are square and alike in size and format.
TEST(SpaceSceneFiles, CubeFacesMustBeSquareAndAlike)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back("assets/skybox/" + std::to_string(i) + ".png");
    std::vector<Vec2i> sizes(6, Vec2i(512, 512));
    std::vector<S32> formats(6, ImageFormat_R8G8B8);
    EXPECT_EQ(checkCubeFaces(sizes, formats, paths), "");
    // The lambda checks that the message names the given face.
    auto expectNames = [&](std::vector<Vec2i> s, std::vector<S32> f, const char* name) {
        std::string m = checkCubeFaces(s, f, paths);
        EXPECT_NE(m.find(name), std::string::npos) << m;
    };
    std::vector<Vec2i> s = sizes;
    s[3] = Vec2i(512, 256);
    expectNames(s, formats, "3.png");
    s = sizes;
    s[5] = Vec2i(256, 256);
    expectNames(s, formats, "5.png");
    std::vector<S32> f = formats;
    f[2] = ImageFormat_R8G8B8A8;
    expectNames(sizes, f, "2.png");
    s = sizes;
    // A 0 x 0 face, which also differs in size from the others, is named as well.
    s[0] = Vec2i(0, 0);
    expectNames(s, formats, "0.png");
}

// ---- The real scene ----

const int W = 320;
const int H = 180;

// The fixture opens the window and texture pool, makes the output target, zeroes every sync track
// and then sets a moment of the scene. The scene is built last, with a raw pointer to the target.
class SpaceSceneGL : public vtest::GLTest {
protected:
    void SetUp() override
    {
        openWindow(Vec2i(W, H));
        openTexturePool();
        // outColor receives the target's colour texture, which image() reads back.
        out.reset(vtest::newSceneTarget(W, H, &outColor));
        camera.m_fov = 72.0f;
        camera.m_aspectRatio = (F32)H / (F32)W;
        // g_syncTrackValues holds pointers to the track globals, so every track starts at 0 and
        // carries no value from an earlier test.
        for (S32 i = 0; i < SyncTrackCount; ++i)
            *g_syncTrackValues[i] = 0.0f;
        // A moment of the scene's own: the head at its size, the sky in, the field grown.
        g_track_morvu_scale = 1000.0f;
        g_track_rr_alpha = 1.0f;
        g_track_overlay_a = 0.1f;
        g_track_godray_weight = 0.95f;
        g_track_kal_curl_step = 0.4f;
        g_track_attractorPower = 1.0f;
        // The values go, in order, to g_track_sdf_1 through g_track_sdf_16.
        F32 field[16] = {1.0f, 2.0f, 0.3f, 0.5f, 5.0f, 15.0f, 1.2f, 1.1f, 15.0f, 2.5f, 0.2f, 0.3f, 1.0f, 0.5f, -9.0f, 0.4f};
        F32* tracks[16] = {&g_track_sdf_1,  &g_track_sdf_2,  &g_track_sdf_3,  &g_track_sdf_4,
                           &g_track_sdf_5,  &g_track_sdf_6,  &g_track_sdf_7,  &g_track_sdf_8,
                           &g_track_sdf_9,  &g_track_sdf_10, &g_track_sdf_11, &g_track_sdf_12,
                           &g_track_sdf_13, &g_track_sdf_14, &g_track_sdf_15, &g_track_sdf_16};
        for (int i = 0; i < 16; ++i)
            *tracks[i] = field[i];
        // An interval of 1/30 s; the interval test changes it and sets it back at its end.
        g_frameTime = 1.0f / 30.0f;
        clearErrors();
        scene.reset(new SpaceScene(gl, W, H, out.get(), &camera));
    }
    void TearDown() override
    {
        // The scene goes first because it holds out.get(); releasing the target before it would
        // leave the scene pointing at freed memory.
        scene.reset();
        out.reset();
        closeWindow();
    }
    // download returns four floats per pixel, which is why the pixel loop below steps by 4.
    std::vector<F32> image() { return download(outColor, Vec2i(W, H)); }

    std::unique_ptr<RenderTarget> out;
    GLuint outColor = 0;
    CameraControls camera;
    std::unique_ptr<SpaceScene> scene;
};

// Holds enable flags and bindings taken before and after rendering, so the test can compare what
// the scene left behind.
struct GLStateSnapshot {
    GLboolean smooth, sprite, programSize, blend, depth;
    GLint program, vao, arrayBuffer, framebuffer, activeTexture, matrixMode;
    static GLStateSnapshot take()
    {
        GLStateSnapshot s;
        s.smooth = glIsEnabled(GL_POINT_SMOOTH);
        s.sprite = glIsEnabled(GL_POINT_SPRITE);
        s.programSize = glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE);
        s.blend = glIsEnabled(GL_BLEND);
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        return s;
    }
};

// Two point-state settings times three step values make six settings, with two frames each. The
// point flags must come back as they were found, while blend off, depth on, unit 0 and zero
// bindings must hold in every case.
TEST_F(SpaceSceneGL, FramesAboveAtAndBelowZeroStepDrawAndPutTheStateBack)
{
    // Whatever an earlier scene left on stays as it was found.
    for (bool pointsOn : {true, false}) {
        for (F32 step : {0.8f, 0.0f, -1.0f}) {
            g_track_kal_p_step = step;
            if (pointsOn) {
                glEnable(GL_POINT_SMOOTH);
                glEnable(GL_POINT_SPRITE);
                glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
            } else {
                glDisable(GL_POINT_SMOOTH);
                glDisable(GL_POINT_SPRITE);
                glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
            }
            // Depth test is switched on before each snapshot, so the check that it is still on
            // after the frames means something.
            glEnable(GL_DEPTH_TEST);
            GLStateSnapshot before = GLStateSnapshot::take();
            for (int f = 0; f < 2; ++f)
                scene->render(*window, camera);
            GLStateSnapshot after = GLStateSnapshot::take();
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "step " << step;
            EXPECT_EQ(after.smooth, before.smooth) << step;
            EXPECT_EQ(after.sprite, before.sprite) << step;
            EXPECT_EQ(after.programSize, before.programSize) << step;
            EXPECT_EQ(after.blend, GL_FALSE) << step;
            EXPECT_EQ(after.depth, GL_TRUE) << step;
            EXPECT_EQ(after.vao, 0) << step;
            EXPECT_EQ(after.arrayBuffer, 0) << step;
            EXPECT_EQ(after.framebuffer, 0) << step;
            EXPECT_EQ(after.activeTexture, (GLint)GL_TEXTURE0) << step;

            std::vector<F32> px = image();
            // Each pixel's level is r + g + b, with alpha left out.
            F32 lo = 1e30f, hi = -1e30f;
            bool finite = true;
            for (size_t i = 0; i < px.size(); i += 4) {
                F32 l = px[i] + px[i + 1] + px[i + 2];
                finite = finite && std::isfinite(l);
                lo = std::min(lo, l);
                hi = std::max(hi, l);
            }
            EXPECT_TRUE(finite) << step;
            // A spread above 0.1 in that sum rules out a flat image.
            EXPECT_GT(hi - lo, 0.1f) << "a constant image at step " << step;
        }
    }
    // The march ran at step 0 and left a mesh of whole triangles for the later frames.
    EXPECT_GT(scene->marcher->vertexCount, 0);
    EXPECT_EQ(scene->marcher->vertexCount % 3, 0);
    // After all six settings the camera must still sit at (0, 0, 4000), the position the picking
    // test uses for the scene's camera.
    EXPECT_EQ(camera.m_position, Vec3f(0.0f, 0.0f, 4000.0f));
}

// The head moves by the frame's interval: not at all in a frame of no time, and further the
// longer the frame (up to the step's tenth of a second).
TEST_F(SpaceSceneGL, TheHeadMovesByTheFramesInterval)
{
    // A positive step, so the head has motion to show.
    g_track_kal_p_step = 0.8f;
    auto head = [&] {
        // Each particle takes 12 floats; moved reads the first three of each as its position.
        std::vector<F32> v((size_t)scene->particleCount * 12);
        // The read goes through GL_COPY_READ_BUFFER, which is set back to 0 afterwards.
        glBindBuffer(GL_COPY_READ_BUFFER, scene->particleBuffer);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)(v.size() * sizeof(F32)), v.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return v;
    };
    auto moved = [](const std::vector<F32>& a, const std::vector<F32>& b) {
        F64 sum = 0.0;
        // Per-particle displacements are summed in double.
        for (size_t i = 0; i + 2 < a.size(); i += 12)
            sum += Vec3f(b[i] - a[i], b[i + 1] - a[i + 1], b[i + 2] - a[i + 2]).length();
        return sum;
    };
    // The head set going first, so that it is away from rest and has somewhere to go.
    scene->render(*window, camera);
    std::vector<F32> start = head();
    g_frameTime = 0.0f;
    scene->render(*window, camera);
    // A frame of no time must leave the buffer exactly equal, not merely close.
    EXPECT_EQ(head(), start) << "a frame of no time moved the head";
    g_frameTime = 0.01f;
    scene->render(*window, camera);
    std::vector<F32> small = head();
    const F64 byShort = moved(start, small);
    EXPECT_GT(byShort, 0.0);
    g_frameTime = 0.05f;
    scene->render(*window, camera);
    // 0.05 s is five times 0.01 s, but only twice the movement is required, which leaves room for
    // motion that is not linear in time.
    EXPECT_GT(moved(small, head()), 2.0 * byShort) << "a frame five times as long moved the head as little";
    g_frameTime = 1.0f / 30.0f;
}

// A zero head scale is the s = 0 case of the normal-matrix test; here every downloaded channel
// must be finite.
TEST_F(SpaceSceneGL, MorvuScaleZeroDrawsNoNaN)
{
    g_track_morvu_scale = 0.0f;
    g_track_kal_p_step = 0.5f;
    scene->render(*window, camera);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    for (F32 v : image())
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(SpaceSceneGL, DebugViewPutsBothMatrixStacksAndTheModeBack)
{
    // GL_TEXTURE is a mode neither stack uses, so a draw that switched to projection or modelview
    // and did not switch back would show up.
    glMatrixMode(GL_TEXTURE);
    GLint depthP0, depthM0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthP0);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthM0);
    // drawRibbonPaths must balance its pushes and pops on both stacks.
    scene->drawRibbonPaths();
    GLint mode, depthP, depthM;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthP);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthM);
    EXPECT_EQ(mode, (GLint)GL_TEXTURE);
    EXPECT_EQ(depthP, depthP0);
    EXPECT_EQ(depthM, depthM0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(SpaceSceneGL, SavePathsWritesBothFilesAndReportsAFailure)
{
    vtest::TempDir dir("space_save");
    mkdir((dir.path + "/assets").c_str(), 0755);
    // Saving writes to assets/ relative to the working directory, so the test moves into a
    // temporary directory that has one.
    vtest::ScopedCwd cwd(dir.path);
    EXPECT_TRUE(scene->saveRibbonPaths());
    for (int i = 1; i <= 2; ++i) {
        std::vector<Vec3f> pts;
        std::string why;
        // Each file read back must hold at least 4 points and as many as the matching entry of
        // ribbonPaths.
        ASSERT_TRUE(readPointFileChecked("assets/space_ribbon_path_" + std::to_string(i) + ".txt", 4, pts, why)) << why;
        EXPECT_EQ(pts.size(), scene->ribbonPaths[(size_t)i - 1].size());
    }
    // A directory in place of a file: nothing can be written there.
    unlink("assets/space_ribbon_path_2.txt");
    // With a directory where the file should be, the write fails: saveRibbonPaths must return
    // false and print that file's name on stdout.
    mkdir("assets/space_ribbon_path_2.txt", 0755);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(scene->saveRibbonPaths());
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("space_ribbon_path_2.txt"), std::string::npos) << said;
}

TEST_F(SpaceSceneGL, ItsKnobPageRebuiltThreeTimesShowsOneSeparator)
{
    CommonControls panel(0);
    g_selectedKnob = 5;
    scene->updateControls(*window, panel);
    const int shown = panel.getNumShownControls();
    EXPECT_EQ(shown, panel.getNumControls());
    scene->updateControls(*window, panel);
    scene->updateControls(*window, panel);
    // Three builds leave three separators, with only one of them shown.
    EXPECT_EQ(panel.getNumControls(), shown + 2);   // each rebuild adds its separator
    EXPECT_EQ(panel.getNumShownControls(), shown);
    EXPECT_TRUE(panel.setSliderValue(&scene->knobs[5].x, 2000.0f));
    // 2000 lies above the slider's range and is held at 1200.
    EXPECT_EQ(scene->knobs[5].x, 1200.0f);
    scene->removeControls(*window, panel);
    // After removal only the three separators remain, and none of them is shown.
    EXPECT_EQ(panel.getNumControls(), 3);
    EXPECT_EQ(panel.getNumShownControls(), 0);
}

// ---- Missing and broken files: the real program, in a working directory of its own ----

TEST(SpaceSceneFiles, EachBrokenFileStopsTheProgramWithItsName)
{
    // The real program runs on this W x H display with VELMORA_TEST=1 set.
    vtest::XServer x(W, H);
    ASSERT_TRUE(x.ok());
    // Ribbon path 1 claims 6 points but holds 2, star_curve holds only three, and the last case
    // puts a 64 x 32 image where a square cube face belongs.
    struct Case {
        const char* file;
        const char* content;   // null: the file is missing; "rect": a 64 x 32 image
    } cases[] = {
        {"assets/space_ribbon_path_2.txt", nullptr},
        {"assets/space_ribbon_path_1.txt", "6\n0 0 0\n1 1 1\n"},
        {"assets/star_curve.txt", "3\n0 0 0\n1 0 0\n0 1 0\n"},
        {"assets/kalsera/kalsera5.obj", nullptr},
        {"assets/skybox/nebula.png", nullptr},
        {"assets/skybox/3.png", "rect"},
    };
    for (const Case& c : cases) {
        vtest::Sandbox box;
        std::string rel = c.file;
        // A file inside a linked directory: the directory becomes one of links.
        size_t slash = rel.find('/', 7);
        if (slash != std::string::npos) {
            std::string top = rel.substr(0, slash);
            // The linked subdirectory is replaced by a real one holding a link to each source
            // entry, so the unlink below removes only the sandbox's link and never the source
            // file.
            unlink(box.file(top).c_str());
            mkdir(box.file(top).c_str(), 0755);
            ASSERT_EQ(vtest::runShell("for f in '" + vtest::sourceDir() + "/" + top + "'/*; do ln -s \"$f\" '" +
                                      box.file(top) + "/'; done"),
                      0);
        }
        // With null content the file is left absent.
        unlink(box.file(rel).c_str());
        if (c.content && std::string(c.content) == "rect") {
            Image img(Vec2i(64, 32), ImageFormat_R8G8B8);
            ASSERT_TRUE(exportImage(box.file(rel).c_str(), &img));
        } else if (c.content) {
            FILE* f = std::fopen(box.file(rel).c_str(), "w");
            std::fputs(c.content, f);
            std::fclose(f);
        }
        vtest::Process p({VELMORA_BINARY}, box.path, {"DISPLAY=" + x.name(), "VELMORA_TEST=1"});
        // A run still going after 120 s ends the case through the timeout assertion.
        p.wait(120.0);
        ASSERT_FALSE(p.timedOut) << rel;
        // The program must exit with 1 and print the relative path of the file that stopped it.
        EXPECT_EQ(p.exitCode, 1) << rel << "\n" << p.output();
        EXPECT_NE(p.output().find(rel), std::string::npos) << rel << "\n" << p.output();
    }
}

} // namespace
