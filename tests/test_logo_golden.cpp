// The real particle logo (the committed mesh, shaders and tracks) at two music times,
// compared with the committed picture as mean colours of 20 x 20 pixel tiles of its 320 x 180
// output. The particles are placed at random on the mesh, so single pixels differ from run
// to run; tile means do not, beyond a small tolerance. The frames are drawn with a frame
// time of 0, so every particle is at its place on the logo.
//
// VELMORA_UPDATE_GOLDEN=1 writes the tile file anew instead of comparing (look at the
// picture first: scripts or a test run can save it with VELMORA_GOLDEN_PNG=<path>).
#include "platform/Image.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace FW;

namespace {

const int W = 320;
const int H = 180;
const int Tile = 20;
const int TilesX = W / Tile;
const int TilesY = H / Tile;
// Bar 4.6 (the formed logo under the title) and bar 14.4 (the riser: brighter light,
// longer shafts, a stronger gradient).
const int Rows[2] = {160, 500};
const char* const GoldenFile = "tests/data/logo_golden_tiles.txt";

struct Tiles {
    std::vector<F32> rgb;   // TilesY rows of TilesX tiles, three channels each
};

Tiles tileMeans(const std::vector<F32>& px)
{
    Tiles t;
    t.rgb.assign((size_t)TilesX * TilesY * 3, 0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                t.rgb[((size_t)(y / Tile) * TilesX + x / Tile) * 3 + c] += px[((size_t)y * W + x) * 4 + c];
    for (F32& v : t.rgb)
        v /= (F32)(Tile * Tile);
    return t;
}

void savePng(const std::vector<F32>& px, const std::string& path)
{
    // Display encoding, top row first, for a person to look at.
    Image img(Vec2i(W, H), ImageFormat_R8G8B8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                F32 v = px[((size_t)(H - 1 - y) * W + x) * 4 + c];
                v = std::pow(std::max(0.0f, std::min(1.0f, v)), 1.0f / 2.2f);
                img.getMutablePtr()[((size_t)y * W + x) * 3 + c] = (U8)(v * 255.0f + 0.5f);
            }
    exportImage(path.c_str(), &img);
}

bool readGolden(std::vector<Tiles>& out)
{
    std::ifstream f(vtest::sourceDir() + "/" + GoldenFile);
    if (!f)
        return false;
    out.assign(2, Tiles());
    for (Tiles& t : out)
        t.rgb.assign((size_t)TilesX * TilesY * 3, -1.0f);
    std::string line;
    int values = 0;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        int row, tx, ty;
        F32 r, g, b;
        if (!(in >> row >> tx >> ty >> r >> g >> b))
            return false;
        int which = row == Rows[0] ? 0 : row == Rows[1] ? 1 : -1;
        if (which < 0 || tx < 0 || tx >= TilesX || ty < 0 || ty >= TilesY)
            return false;
        F32* dst = &out[which].rgb[((size_t)ty * TilesX + tx) * 3];
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
        ++values;
    }
    return values == 2 * TilesX * TilesY;
}

void writeGolden(const std::vector<Tiles>& tiles)
{
    std::ofstream f(vtest::sourceDir() + "/" + GoldenFile);
    f << "# Mean linear colour of 20 x 20 pixel tiles of the particle logo's 320 x 180 output.\n"
         "# Written by tests/test_logo_golden.cpp with VELMORA_UPDATE_GOLDEN=1.\n"
         "# row tileX tileY (tileY 0 at the bottom) r g b\n";
    char buf[128];
    for (int i = 0; i < 2; ++i)
        for (int ty = 0; ty < TilesY; ++ty)
            for (int tx = 0; tx < TilesX; ++tx) {
                const F32* v = &tiles[i].rgb[((size_t)ty * TilesX + tx) * 3];
                std::snprintf(buf, sizeof(buf), "%d %d %d %.5f %.5f %.5f\n", Rows[i], tx, ty, v[0], v[1], v[2]);
                f << buf;
            }
}

} // namespace

TEST(LogoGolden, TheSceneAtTwoMusicTimesMatchesTheCommittedTiles)
{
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
    camera.m_near = 0.5f;
    camera.m_far = 14950.0f;
    camera.m_aspectRatio = (F32)H / (F32)W;
    ParticleLogoSDF scene(gl, 20, out.get(), W, H, &camera);
    g_frameTime = 0.0f;

    std::vector<Tiles> tiles;
    for (int row : Rows) {
        evaluateSyncTracks((F64)row);
        camera.m_fov = g_track_fov;
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render(window, camera);
        ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        std::vector<F32> px((size_t)W * H * 4);
        glBindTexture(GL_TEXTURE_2D, color);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        tiles.push_back(tileMeans(px));
        if (const char* png = std::getenv("VELMORA_GOLDEN_PNG"))
            savePng(px, std::string(png) + "_" + std::to_string(row) + ".png");
    }
    destroySyncDevice(device);

    if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
        writeGolden(tiles);
        GTEST_SKIP() << "wrote " << GoldenFile;
    }

    std::vector<Tiles> golden;
    ASSERT_TRUE(readGolden(golden)) << GoldenFile << " is missing or damaged";
    F32 worst = 0.0f;
    for (int i = 0; i < 2; ++i) {
        int bad = 0;
        for (int ty = 0; ty < TilesY; ++ty)
            for (int tx = 0; tx < TilesX; ++tx)
                for (int c = 0; c < 3; ++c) {
                    size_t k = ((size_t)ty * TilesX + tx) * 3 + c;
                    F32 want = golden[i].rgb[k], got = tiles[i].rgb[k];
                    // Random placement moves a tile's mean by a few percent where the logo
                    // crosses it; a changed shader or track moves whole regions further.
                    F32 tolerance = 0.015f + 0.16f * std::fabs(want);
                    worst = std::max(worst, std::fabs(got - want) / tolerance);
                    if (std::fabs(got - want) > tolerance && ++bad <= 10)
                        ADD_FAILURE() << "row " << Rows[i] << " tile (" << tx << ", " << ty << ") channel " << c
                                      << ": " << got << ", golden " << want;
                }
        EXPECT_EQ(bad, 0) << "row " << Rows[i];
    }
    std::printf("largest tile difference: %.0f%% of its tolerance\n", worst * 100.0f);
}
