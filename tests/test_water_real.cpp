// The real under-water scene (the committed data, shaders and tracks) at 320 x 180 at two
// music times: the files it reads hold what it needs, and its frames draw without GL
// errors, are not one colour, differ between the times and leave the GL state as found.
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "tests/support/GLTest.hpp"
#include "toolkit/geometry/PointFile.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace FW;

namespace {

const int W = 320;
const int H = 180;
// Bar 18 (the first path, the missile on the first ribbon) and bar 33 (the third path, the
// submarine breaking up with its light shafts on).
const F64 Rows[2] = {626.0, 1148.0};

} // namespace

TEST(WaterData, PathFilesHoldEnoughPoints)
{
    struct File {
        std::string path;
        size_t min;
    };
    std::vector<File> files = {{"assets/star_curve.txt", 4}};
    for (int i = 1; i <= 4; ++i)
        files.push_back({"assets/ribbon_path_" + std::to_string(i) + ".txt", 4});
    for (int i = 1; i <= 3; ++i)
        files.push_back({"assets/cam_path_water_" + std::to_string(i) + ".txt", 4});
    for (const File& f : files) {
        std::vector<Vec3f> pts;
        readPointFile(f.path, pts);
        EXPECT_GE(pts.size(), f.min) << f.path;
        for (const Vec3f& p : pts)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << f.path;
    }
    // The star is closed by repeating its first point.
    std::vector<Vec3f> star;
    readPointFile("assets/star_curve.txt", star);
    ASSERT_FALSE(star.empty());
    EXPECT_EQ(star.front(), star.back());
}

TEST(WaterReal, TwoMusicTimesDrawDistinctPicturesAndRestoreTheState)
{
    NEED_DISPLAY();
    Window window;
    window.setSize(Vec2i(W, H));
    GLContext* gl = window.getGL();
    g_texturePool = new TexturePool();
    GLuint color = 0;
    std::unique_ptr<RenderTarget> out(vtest::newSceneTarget(W, H, &color));
    SyncDevice* device = createSyncDevice("rocket/sync");
    ASSERT_NE(device, nullptr);
    registerSyncTracks(device, 0);

    CameraControls camera;
    camera.m_aspectRatio = (F32)H / (F32)W;
    TessellationTestScene scene(&camera, "tess_test", gl, W, H, out.get());
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_GT(scene.missileVertexCount, 0);
    EXPECT_GT(scene.particleCount, 0);
    g_frameTime = 1.0f / 30.0f;

    std::vector<std::vector<F32>> pictures;
    for (F64 row : Rows) {
        evaluateSyncTracks(row);
        EXPECT_GE(g_track_scene_index, 1.0f);
        EXPECT_LT(g_track_scene_index, 2.0f);
        camera.m_fov = g_track_fov;
        for (int f = 0; f < 2; ++f) {
            glEnable(GL_DEPTH_TEST);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.render(window, camera);
            ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "row " << row;
        }
        std::vector<F32> px((size_t)W * H * 4);
        glBindTexture(GL_TEXTURE_2D, color);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        F32 lo = 1e9f, hi = -1e9f;
        for (size_t i = 0; i < px.size(); i += 4) {
            F32 l = px[i] + px[i + 1] + px[i + 2];
            ASSERT_TRUE(std::isfinite(l)) << "row " << row;
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        EXPECT_GT(hi - lo, 0.05f) << "row " << row << ": the picture is not one colour";
        pictures.push_back(px);

        EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));
        EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLint v = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
        EXPECT_EQ(v, 0);
        glGetIntegerv(GL_CURRENT_PROGRAM, &v);
        EXPECT_EQ(v, 0);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
        EXPECT_EQ(v, 0);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &v);
        EXPECT_EQ(v, 0);
    }
    EXPECT_NE(pictures[0], pictures[1]);
    destroySyncDevice(device);
}
