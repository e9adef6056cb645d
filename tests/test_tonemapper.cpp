// Tone mapper: overlay and table choice from the tracks, the identity table, table axes,
// overlays and fades on screen, missing or malformed images, "Save texture", the knob page.
#include "platform/CameraControls.hpp"
#include "platform/CommonControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Image.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "tests/support/GLTest.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/TexturePool.hpp"
#include "toolkit/render/ToneMapper.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace FW;

namespace {

// Tests ToneMapper. First come the pure choices: chooseOverlay and chooseColorLut from track
// values, and overlayFit from image and screen sizes. A GL fixture then builds a temporary working
// directory with a symlink to the real shaders, six overlay PNGs and six 32 x 1024 grading tables,
// fills float scene and bloom textures, sets the tracks to rest, and renders into a 64 x 36 back
// buffer read back as 8-bit RGB. Most checks compare renders with each other or with an ungraded
// render from the same shader source with grading compiled out. A parameterised suite checks where
// an overlay lands on four screen shapes.
const F32 NaN = std::numeric_limits<F32>::quiet_NaN();
const F32 Inf = std::numeric_limits<F32>::infinity();

// ---------------------------------------------------------------------------------------
// The choice, as the track values give it

TEST(ToneMapperChoice, OverlayAndTableFromTrackValues)
{
    // As the cases show, overlay and table both truncate toward zero, so -0.5 gives 0 and 2.7
    // gives 2. Overlay is -1 outside [0, 6) and for NaN. The table clamps to [0, 5], NaN giving 0:
    // 6.5 gives no overlay but table 5, and -3 gives no overlay and table 0.
    struct Case { F32 value; S32 overlay; S32 table; };   // overlay -1: none
    const Case cases[] = {
        {0.0f, 0, 0},      {0.5f, 0, 0},       {1.0f, 1, 1},        {2.7f, 2, 2},      {4.2f, 4, 4},
        {5.0f, 5, 5},      {5.99f, 5, 5},      {6.0f, -1, 5},       {6.5f, -1, 5},     {1e9f, -1, 5},
        {-0.5f, 0, 0},     {-0.999f, 0, 0},    {-1.0f, -1, 0},      {-3.0f, -1, 0},    {-1e9f, -1, 0},
        {NaN, -1, 0},      {Inf, -1, 5},       {-Inf, -1, 0},       {-0.0f, 0, 0},     {0.999f, 0, 0},
        {4.9999f, 4, 4},   {1e-30f, 0, 0},     {3e9f, -1, 5},       {-3e9f, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseOverlay(c.value), c.overlay) << "overlay_idx " << c.value;
        EXPECT_EQ(chooseColorLut(c.value), c.table) << "color_LUT " << c.value;
    }
}

// When the screen is wider than the image, x exceeds 1; when it is taller, y does. For a 1024 x
// 768 screen, (1920 / 1080) / (1024 / 768) = 4/3 on y. A zero size on either side gives (1, 1).
TEST(ToneMapperChoice, AnOverlayIsFittedInsideTheScreen)
{
    struct Case { Vec2i image, screen; Vec2f fit; };
    const Case cases[] = {
        {{1920, 1080}, {1920, 1080}, {1.0f, 1.0f}},
        {{1920, 1080}, {640, 360}, {1.0f, 1.0f}},           // 16:9 at any size: untouched
        {{1920, 1080}, {1366, 768}, {1366.0f * 1080 / (1920.0f * 768), 1.0f}},
        {{1920, 1080}, {1024, 768}, {1.0f, 4.0f / 3.0f}},   // 4:3: bands above and below
        {{1920, 1080}, {1920, 1200}, {1.0f, 10.0f / 9.0f}},
        {{1920, 1080}, {2560, 1080}, {4.0f / 3.0f, 1.0f}},  // 21:9: bands at the sides
        {{1920, 1080}, {1080, 1920}, {1.0f, 256.0f / 81.0f}},
        {{32, 18}, {64, 36}, {1.0f, 1.0f}},
        {{0, 0}, {640, 360}, {1.0f, 1.0f}},
        {{1920, 1080}, {0, 360}, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Vec2f f = overlayFit(c.image, c.screen);
        EXPECT_FLOAT_EQ(f.x, c.fit.x) << c.screen.x << "x" << c.screen.y;
        EXPECT_FLOAT_EQ(f.y, c.fit.y) << c.screen.x << "x" << c.screen.y;
    }
    // Equal shapes give exactly 1, so a 16:9 picture reads the overlay where it always did.
    EXPECT_EQ(overlayFit(Vec2i(1920, 1080), Vec2i(3840, 2160)), Vec2f(1.0f, 1.0f));
}

// ---------------------------------------------------------------------------------------
// Fixture: a working directory with the real shaders and made-up images

const S32 W = 64, H = 36;
// Overlay k, stored as file k + 1, is drawn in OverlayColour[k].
const U8 OverlayColour[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
// Rows 0 and 1 are never read: tables 0 and 1 are the identity and the rotation, while tables 2 to
// 5 map every input to their own colour.
const U8 TableColour[6][3] = {{0, 0, 0}, {0, 0, 0}, {200, 40, 10}, {10, 200, 40}, {40, 10, 200}, {90, 90, 90}};

// ASSERT in a void helper returns only from the helper; the fatal failure is still recorded for
// the test.
void writePng(const std::string& path, const Image& img) { ASSERT_TRUE(exportImage(path.c_str(), &img)) << path; }

// Overlay k: its colour, opaque in the top half of the picture (the file's first rows),
// transparent below.
Image overlayImage(int k)
{
    // 32 x 18 has the same 16:9 shape as the 64 x 36 window, so the fit leaves it untouched.
    Image img(Vec2i(32, 18), ImageFormat_R8G8B8A8);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 32; ++x) {
            U8* p = img.getMutablePtr() + (y * 32 + x) * 4;
            p[0] = OverlayColour[k][0];
            p[1] = OverlayColour[k][1];
            p[2] = OverlayColour[k][2];
            p[3] = y < 9 ? 255 : 0;
        }
    return img;
}

// A table as a 32 x 1024 image: x is red, the row within a slice green, the slice blue.
template <class F>
Image tableImage(F entry, Vec2i size = Vec2i(32, 1024))
{
    // 32 slices of 32 x 32 stacked vertically: image row 70 is slice 2, green level 6.
    Image img(size, ImageFormat_R8G8B8);
    for (int row = 0; row < size.y; ++row)
        for (int x = 0; x < size.x; ++x) {
            U8* p = img.getMutablePtr() + (row * size.x + x) * 3;
            entry(x, row % 32, row / 32, p);
        }
    return img;
}

// Spreads 0..31 over 0..255: 31 gives 255, and 16 gives round(131.6) = 132.
U8 level(int i) { return (U8)std::lround(i * 255.0 / 31.0); }

void identityEntry(int r, int g, int b, U8* p)
{
    p[0] = level(r);
    p[1] = level(g);
    p[2] = level(b);
}

// Out = (in.g, in.b, in.r): shows which axis is which.
void rotateEntry(int r, int g, int b, U8* p)
{
    p[0] = level(g);
    p[1] = level(b);
    p[2] = level(r);
}

// A working directory for a tone mapper: the real shaders, overlay k made by overlay(k),
// the identity table as 0.png (the fixture writes the others).
template <class F>
void makeImageFolders(const vtest::TempDir& dir, F overlay)
{
    ASSERT_FALSE(dir.path.empty());
    // Relative shader paths resolve inside the temporary directory through this link.
    ASSERT_EQ(symlink((vtest::sourceDir() + "/shaders").c_str(), dir.file("shaders").c_str()), 0);
    mkdir(dir.file("assets").c_str(), 0755);
    mkdir(dir.file("assets/overlays").c_str(), 0755);
    mkdir(dir.file("assets/color_grading").c_str(), 0755);
    for (int k = 0; k < 6; ++k)
        writePng(dir.file("assets/overlays/") + std::to_string(k + 1) + ".png", overlay(k));
    writePng(dir.file("assets/color_grading/0.png"), tableImage(identityEntry));
}

// What both tone-mapper fixtures hold, and the tracks at rest: no overlay, no fade, the first
// table.
class ToneMapperFolderTest : public vtest::GLTest {
protected:
    // The tone mapper goes first, while the window and its context still exist; the working
    // directory is restored last.
    void TearDown() override
    {
        tm.reset();
        closeWindow();
        cwd.reset();
    }
    // Overlay track -1 chooses no overlay, and LUT track 0 chooses the identity table.
    static void tracksAtRest()
    {
        g_track_overlay_idx = -1.0f;
        g_track_overlay_a = 0.0f;
        g_track_fade_mix = 0.0f;
        g_track_fade_color = 0.0f;
        g_track_fade_out = 0.0f;
        g_track_color_LUT = 0.0f;
    }

    vtest::TempDir dir{"tonemapper"};
    std::unique_ptr<vtest::ScopedCwd> cwd;
    CameraControls camera;
    std::unique_ptr<ToneMapper> tm;
};

class ToneMapperTest : public ToneMapperFolderTest {
protected:
    void SetUp() override
    {
        vtest::useThreadsafeDeathTests();
        makeImageFolders(dir, overlayImage);
        // Table 1 swaps channels, and tables 2 to 5 are uniform colours.
        writePng(dir.file("assets/color_grading/1.png"), tableImage(rotateEntry));
        for (int j = 2; j < 6; ++j)
            writePng(dir.file("assets/color_grading/") + std::to_string(j) + ".png",
                     tableImage([j](int, int, int, U8* p) {
                         for (int c = 0; c < 3; ++c)
                             p[c] = TableColour[j][c];
                     }));
        // The tone mapper opens its assets by relative path, so the working directory must be the
        // temporary one before it is built.
        cwd.reset(new vtest::ScopedCwd(dir.path));

        openWindow(Vec2i(W, H));
        openTexturePool();
        // The bloom texture is half the scene's size in each direction.
        scene = g_texturePool->acquire({GL_RGBA32F, W, H, GL_RGBA, GL_FLOAT})->glTexture;
        bloom = g_texturePool->acquire({GL_RGBA32F, W / 2, H / 2, GL_RGBA, GL_FLOAT})->glTexture;
        // A black glow leaves the scene as the only contribution.
        fill(bloom, W / 2, H / 2, [](int, int, F32* p) { p[0] = p[1] = p[2] = 0.0f; });
        // A colourful HDR ramp: every pixel different, from black to well above 1.
        fill(scene, W, H, [](int x, int y, F32* p) {
            // Red runs from 0 to 3 across and green from 0 to 2 upward, so much of the picture is
            // above 1 before tone mapping.
            p[0] = 3.0f * x / (W - 1);
            p[1] = 2.0f * y / (H - 1);
            p[2] = 0.5f * (x + y) / (W + H);
        });

        tracksAtRest();
    }

    template <class F>
    static void fill(GLuint tex, int w, int h, F f)
    {
        std::vector<F32> px((size_t)(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                F32* p = &px[(size_t)((y * w + x) * 4)];
                // Alpha is set before f runs, so f may overwrite it.
                p[3] = 1.0f;
                f(x, y, p);
            }
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void makeToneMapper()
    {
        tm.reset(new ToneMapper(gl, Vec2i(W, H)));
        tm->inImage = scene;
        tm->bloomImage = bloom;
        // Exposure 1 is the baseline that other tests scale from.
        tm->exposure = 1.0f;
    }

    // One render into the window's back buffer, read back as 8-bit RGB.
    std::vector<U8> render()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Any pixel the pass leaves untouched would keep this clear colour.
        glClearColor(0.5f, 0.3f, 0.4f, 1.0f);
        // Depth testing is left on, so the pass must draw with it enabled.
        glEnable(GL_DEPTH_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        tm->render(*window, camera);
        std::vector<U8> px((size_t)(W * H * 3));
        glReadBuffer(GL_BACK);
        // Rows are packed tightly, so (y * W + x) * 3 indexes every pixel.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return px;
    }

    // Row 0 is the bottom of the window, as glReadPixels returns it.
    static const U8* at(const std::vector<U8>& px, int x, int y) { return &px[(size_t)((y * W + x) * 3)]; }

    static int maxDifference(const std::vector<U8>& a, const std::vector<U8>& b)
    {
        int m = 0;
        for (size_t i = 0; i < a.size(); ++i)
            m = std::max(m, std::abs((int)a[i] - (int)b[i]));
        return m;
    }

    // The picture without its grade, from the same shader with grading switched off.
    std::vector<U8> renderUngraded()
    {
        // The define file is compiled ahead of the shader into a program under the same name.
        // buildPrograms then replaces it with the graded program, so later renders in the test are
        // graded again.
        std::ofstream("skip_grading.glsl") << "#define VELMORA_SKIP_GRADING\n";
        loadProgram(gl, ShaderFiles{"shaders/raymarch/quad.vertex"},
                    ShaderFiles{"skip_grading.glsl", "shaders/postprocess/tonemapper.glsl"}, "tonemapper");
        std::vector<U8> px = render();
        tm->buildPrograms(gl);
        return px;
    }

    GLuint scene = 0, bloom = 0;
};

TEST_F(ToneMapperTest, ConstructionLoadsTwelveImagesAndBuildsTheProgram)
{
    makeToneMapper();
    EXPECT_EQ(tm->name, "tonemapper");
    EXPECT_EQ(tm->size, Vec2i(W, H));
    // Every knob starts at zero.
    for (const Vec4f& k : tm->knobs)
        EXPECT_EQ(k, Vec4f(0.0f));
    ASSERT_NE(gl->getProgram("tonemapper"), nullptr);
    for (GLuint t : tm->overlayTextures)
        EXPECT_EQ(glIsTexture(t), GL_TRUE);
    // Each 32 x 1024 image becomes a 32 x 32 x 32 3D texture clamped on all of its depth.
    for (GLuint t : tm->lutTextures) {
        glBindTexture(GL_TEXTURE_3D, t);
        GLint w = 0, h = 0, d = 0, wrapR = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &d);
        glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, &wrapR);
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 32);
        EXPECT_EQ(d, 32);
        EXPECT_EQ(wrapR, GL_CLAMP_TO_EDGE);
    }
    // The last table stays bound.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ((GLuint)bound, tm->lutTextures[5]);
}

TEST_F(ToneMapperTest, TheIdentityTableLeavesTheToneMappedImageUnchanged)
{
    makeToneMapper();
    g_track_color_LUT = 0.0f;
    std::vector<U8> graded = render();
    std::vector<U8> ungraded = renderUngraded();
    // A tolerance of 2 covers the 8-bit table entries and interpolation between them.
    EXPECT_LE(maxDifference(graded, ungraded), 2);
    // And the picture is not trivially flat: the ramp spans most of the range.
    EXPECT_LT(at(ungraded, 0, 0)[0], 20);
    EXPECT_GT(at(ungraded, W - 1, H / 2)[0], 200);
}

// The picture before its grade, against the curves the shader names: the filmic fit of the
// ACES reference transforms (Stephen Hill's), then the exact sRGB curve, over the vignette of
// a quarter stop. The grain and the dither are noise about the true value, so they average
// out over the picture: the mean error must stay within a quarter of an 8-bit step, and no
// pixel may stray further than the noise reaches.
TEST_F(ToneMapperTest, TheUngradedPictureFollowsTheFilmicCurveAndTheSrgbCurve)
{
    auto aces = [](Vec3f c) {
        const F64 toAces[3][3] = {{0.59719, 0.35458, 0.04823}, {0.07600, 0.90834, 0.01566}, {0.02840, 0.13383, 0.83777}};
        const F64 fromAces[3][3] = {{1.60475, -0.53108, -0.07367}, {-0.10208, 1.10813, -0.00605}, {-0.00327, -0.07276, 1.07602}};
        F64 v[3], w[3];
        for (int r = 0; r < 3; ++r)
            v[r] = toAces[r][0] * c.x + toAces[r][1] * c.y + toAces[r][2] * c.z;
        for (int r = 0; r < 3; ++r) {
            // The rational fit is applied to each channel separately in the ACES space, between
            // the two matrices.
            F64 a = v[r] * (v[r] + 0.0245786) - 0.000090537;
            F64 b = v[r] * (0.983729 * v[r] + 0.4329510) + 0.238081;
            w[r] = a / b;
        }
        F64 out[3];
        for (int r = 0; r < 3; ++r)
            out[r] = std::min(std::max(fromAces[r][0] * w[0] + fromAces[r][1] * w[1] + fromAces[r][2] * w[2], 0.0), 1.0);
        return Vec3f((F32)out[0], (F32)out[1], (F32)out[2]);
    };
    auto srgb = [](F64 c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; };
    const Vec3f colours[] = {{0.002f, 0.002f, 0.002f}, {0.05f, 0.05f, 0.05f}, {0.18f, 0.18f, 0.18f},
                             {0.5f, 0.3f, 0.1f},       {1.0f, 0.6f, 0.2f},    {0.02f, 0.4f, 0.9f},
                             {2.0f, 2.0f, 2.0f},       {6.0f, 1.0f, 0.3f}};
    makeToneMapper();
    for (const Vec3f& colour : colours) {
        fill(scene, W, H, [&](int, int, F32* p) {
            p[0] = colour.x;
            p[1] = colour.y;
            p[2] = colour.z;
        });
        std::vector<U8> px = renderUngraded();
        F64 sum[3] = {0, 0, 0}, worst = 0.0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // u spans the width, and v is scaled by 9/16 so both are in width units. At a
                // corner, r² = 0.25 + 0.079 = 0.329, so the colour is scaled by 1 - 0.55 × 0.329 ≈
                // 0.82.
                const F64 u = (x + 0.5) / W - 0.5, v = ((y + 0.5) / H - 0.5) * 0.5625;
                const Vec3f mapped = aces(colour * (F32)(1.0 - 0.55 * (u * u + v * v)));
                const U8* got = at(px, x, y);
                for (int c = 0; c < 3; ++c) {
                    // The error is measured in 8-bit steps.
                    F64 d = got[c] - 255.0 * srgb(mapped[c]);
                    sum[c] += d;
                    worst = std::max(worst, std::fabs(d));
                }
            }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sum[c] / (W * H), 0.0, 0.25) << "colour (" << colour.x << ", " << colour.y << ", " << colour.z
                                                    << "), channel " << c;
        EXPECT_LE(worst, 3.5) << "colour (" << colour.x << ", " << colour.y << ", " << colour.z << ")";
    }
}

TEST_F(ToneMapperTest, TheTableAxesAreRedGreenBlue)
{
    makeToneMapper();
    std::vector<U8> ungraded = renderUngraded();
    // 1.3 truncates to table 1.
    g_track_color_LUT = 1.3f;   // table 1: out = (in.g, in.b, in.r)
    std::vector<U8> rotated = render();
    int worst = 0;
    for (int i = 0; i < W * H; ++i) {
        const U8* u = &ungraded[(size_t)i * 3];
        const U8* r = &rotated[(size_t)i * 3];
        // Table 1 writes the input's green into red, blue into green and red into blue, so each
        // output channel is compared with the matching ungraded channel.
        worst = std::max({worst, std::abs(r[0] - u[1]), std::abs(r[1] - u[2]), std::abs(r[2] - u[0])});
    }
    EXPECT_LE(worst, 3);
}

TEST_F(ToneMapperTest, TheTrackChoosesTheTable)
{
    makeToneMapper();
    struct Case { F32 track; int table; };
    // Table 0 must match the identity render exactly. For the others, a uniform table gives its
    // colour whatever the input, within 3 steps.
    const Case cases[] = {{2.7f, 2}, {3.0f, 3}, {4.99f, 4}, {5.0f, 5}, {40.0f, 5}, {-3.0f, 0}, {NaN, 0}};
    g_track_color_LUT = 0.0f;
    std::vector<U8> identity = render();
    for (const Case& c : cases) {
        g_track_color_LUT = c.track;
        std::vector<U8> px = render();
        if (c.table == 0) {
            EXPECT_EQ(maxDifference(px, identity), 0) << c.track;
            continue;
        }
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(at(px, W / 2, H / 2)[ch], TableColour[c.table][ch], 3) << c.track << " channel " << ch;
    }
}

TEST_F(ToneMapperTest, TheTrackChoosesTheOverlayAndItIsUprightAndOpaque)
{
    makeToneMapper();
    g_track_overlay_a = 1.0f;
    struct Case { F32 track; int overlay; };
    // -0.5 truncates to overlay 0, while -1, 6 and NaN show none and must equal the plain render
    // exactly.
    const Case cases[] = {{0.0f, 0}, {2.5f, 2}, {5.99f, 5}, {-0.5f, 0}, {-1.0f, -1}, {6.0f, -1}, {NaN, -1}};
    std::vector<U8> none;
    {
        g_track_overlay_idx = -1.0f;
        none = render();
    }
    for (const Case& c : cases) {
        g_track_overlay_idx = c.track;
        std::vector<U8> px = render();
        if (c.overlay < 0) {
            EXPECT_EQ(maxDifference(px, none), 0) << c.track;
            continue;
        }
        // Top half of the window: the overlay's colour; bottom half: the picture.
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(at(px, W / 2, H - 3)[ch], OverlayColour[c.overlay][ch], 4) << c.track << " channel " << ch;
        // Near the bottom the overlay is transparent, so the red channel matches the picture
        // within 1.
        EXPECT_LE(std::abs(at(px, W / 2, 2)[0] - at(none, W / 2, 2)[0]), 1) << c.track;
    }
    // Half opacity: half way between picture and overlay.
    g_track_overlay_idx = 0.0f;
    g_track_overlay_a = 0.5f;
    std::vector<U8> half = render();
    const U8* p = at(half, W / 4, H - 3);
    const U8* q = at(none, W / 4, H - 3);
    // Overlay 0 is pure red: at half opacity red is (picture + 255) / 2 and green is picture / 2.
    EXPECT_NEAR(p[0], (q[0] + 255) / 2.0, 4);
    EXPECT_NEAR(p[1], q[1] / 2.0, 4);
}

TEST_F(ToneMapperTest, WithoutAnOverlayItsUniformsKeepTheLastShownValues)
{
    makeToneMapper();
    g_track_overlay_idx = 3.0f;
    g_track_overlay_a = 0.625f;
    render();
    g_track_overlay_idx = -1.0f;
    g_track_overlay_a = 0.25f;
    render();
    GLuint prog = gl->getProgram("tonemapper")->getHandle();
    GLint useOverlay = -1, unit = -1;
    F32 alpha = 0.0f;
    glGetUniformiv(prog, glGetUniformLocation(prog, "useOverlay"), &useOverlay);
    glGetUniformiv(prog, glGetUniformLocation(prog, "overlay"), &unit);
    glGetUniformfv(prog, glGetUniformLocation(prog, "overlayAlpha"), &alpha);
    // With no overlay, only useOverlay changes; the sampler unit and the alpha keep the values
    // from the last frame that showed one.
    EXPECT_EQ(useOverlay, 0);
    EXPECT_EQ(unit, 2);
    EXPECT_FLOAT_EQ(alpha, 0.625f);
}

TEST_F(ToneMapperTest, TheUnitsHoldTheirTexturesAndTheTableUnitStaysActive)
{
    // Nothing is reset after the draw: the next pass chooses its own units.
    makeToneMapper();
    g_track_overlay_idx = 4.0f;
    g_track_color_LUT = 2.0f;
    render();
    GLint active = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // The units are 0 scene, 1 bloom, 2 overlay and 3 table, and unit 3 is left active.
    EXPECT_EQ(active, (GLint)GL_TEXTURE3);
    auto boundOn = [](GLenum unit, GLenum binding) {
        glActiveTexture(unit);
        GLint t = 0;
        glGetIntegerv(binding, &t);
        return (GLuint)t;
    };
    EXPECT_EQ(boundOn(GL_TEXTURE3, GL_TEXTURE_BINDING_3D), tm->lutTextures[2]);
    EXPECT_EQ(boundOn(GL_TEXTURE2, GL_TEXTURE_BINDING_2D), tm->overlayTextures[4]);
    EXPECT_EQ(boundOn(GL_TEXTURE1, GL_TEXTURE_BINDING_2D), bloom);
    EXPECT_EQ(boundOn(GL_TEXTURE0, GL_TEXTURE_BINDING_2D), scene);
    // The tracks are put back at rest for any later code in this process.
    g_track_overlay_idx = -1.0f;
    g_track_color_LUT = 0.0f;
}

TEST_F(ToneMapperTest, TimeFollowsTheFrameTimer)
{
    makeToneMapper();
    GLuint prog = gl->getProgram("tonemapper")->getHandle();
    auto timeUniform = [&] {
        F32 t = -1.0f;
        glGetUniformfv(prog, glGetUniformLocation(prog, "time"), &t);
        return t;
    };
    g_timer.reset();
    render();
    // With the timer reset, the time uniform is 0.
    EXPECT_EQ(timeUniform(), 0.0f);   // not started yet
    g_timer.start();
    usleep(30000);
    render();
    F32 t = timeUniform();
    // After at least 30 ms the uniform is at least 0.03, and no more than the elapsed time read
    // after the render.
    EXPECT_GE(t, 0.03f);
    EXPECT_LE(t, g_timer.getElapsed());
    g_timer.reset();
}

TEST_F(ToneMapperTest, FadesEndExactlyOnTheirColour)
{
    makeToneMapper();
    g_track_overlay_idx = 0.0f;
    g_track_overlay_a = 1.0f;   // the fade covers the overlay too
    struct Case { F32 mix, colour; int expected; };
    // Every byte must be exact, so the fade also covers grain, dither and the overlay. Mix 2 gives
    // the same white as mix 1, so mixes above 1 add nothing.
    const Case cases[] = {{1.0f, 0.0f, 0}, {1.0f, 1.0f, 255}, {2.0f, 1.0f, 255}};
    for (const Case& c : cases) {
        g_track_fade_mix = c.mix;
        g_track_fade_color = c.colour;
        std::vector<U8> px = render();
        for (U8 v : px)
            ASSERT_EQ(v, c.expected) << "fade " << c.mix << " to " << c.colour;
    }
    // Exposure 0 and no fade: black.
    g_track_overlay_idx = -1.0f;
    g_track_fade_mix = 0.0f;
    // Exposure 0 with no fade must give exact black, with no grain or dither left.
    tm->exposure = 0.0f;
    std::vector<U8> px = render();
    for (U8 v : px)
        ASSERT_EQ(v, 0);
}

TEST_F(ToneMapperTest, ExposureAndBloomBrightenThePicture)
{
    makeToneMapper();
    std::vector<U8> base = render();
    tm->exposure = 2.0f;
    std::vector<U8> brighter = render();
    tm->exposure = 1.0f;
    fill(bloom, W / 2, H / 2, [](int, int, F32* p) { p[0] = p[1] = p[2] = 0.2f; });
    std::vector<U8> glowing = render();
    long sumBase = 0, sumBright = 0, sumGlow = 0;
    for (size_t i = 0; i < base.size(); ++i) {
        sumBase += base[i];
        sumBright += brighter[i];
        sumGlow += glowing[i];
    }
    // On average, each byte must rise by more than 10.
    EXPECT_GT(sumBright, sumBase + (long)base.size() * 10);
    EXPECT_GT(sumGlow, sumBase + (long)base.size() * 10);
}

TEST_F(ToneMapperTest, ANaNOrInfinitePixelComesOutBlackAndTouchesNoNeighbour)
{
    // Each bad value in each channel, beside ordinary pixels of a mid grey-green: the bad
    // pixel must come out exactly as a black one would, and the picture around it unchanged.
    struct Bad { int x, y; F32 r, g, b; };
    // Bad pixels are 10 texels apart and far from each other; the reference picture has exact
    // black at the same places.
    const Bad bad[] = {
        {5, 5, NaN, 0.5f, 0.5f},   {15, 5, 0.5f, NaN, 0.5f},  {25, 5, 0.5f, 0.5f, NaN},
        {35, 5, Inf, 0.5f, 0.5f},  {45, 5, 0.5f, Inf, 0.5f},  {55, 5, 0.5f, 0.5f, Inf},
        {5, 20, -Inf, 0.5f, 0.5f}, {15, 20, 0.5f, -Inf, 0.5f}, {25, 20, NaN, NaN, NaN},
        {35, 20, Inf, Inf, Inf},   {45, 20, -NaN, 2.0f, 0.1f}, {55, 20, 3.0f, 0.2f, -Inf},
    };
    auto picture = [&](bool withBadValues) {
        fill(scene, W, H, [&](int x, int y, F32* p) {
            p[0] = 0.3f;
            p[1] = 0.5f;
            p[2] = 0.4f;
            for (const Bad& b : bad)
                if (b.x == x && b.y == y) {
                    p[0] = withBadValues ? b.r : 0.0f;
                    p[1] = withBadValues ? b.g : 0.0f;
                    p[2] = withBadValues ? b.b : 0.0f;
                }
        });
    };
    makeToneMapper();
    picture(false);
    std::vector<U8> black = render();
    picture(true);
    std::vector<U8> px = render();
    for (const Bad& b : bad) {
        const U8* p = at(px, b.x, b.y);
        // A sum of 0 means all three channels are 0.
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "(" << b.r << ", " << b.g << ", " << b.b << ")";
    }
    // Equal to the black-pixel reference everywhere, so no neighbour is affected by a bad value.
    EXPECT_EQ(maxDifference(px, black), 0);
    // A bad value in the glow is the same: the glow there is black.
    fill(bloom, W / 2, H / 2, [&](int x, int y, F32* p) {
        p[0] = p[1] = p[2] = 0.0f;
        // On row 4, every fourth texel gets a bad value in channel x % 3: NaN where x % 8 is not
        // 0, and Inf where it is, so x = 4 gets NaN in green and x = 8 gets Inf in blue.
        if (y == 4 && x % 4 == 0)
            p[x % 3] = x % 8 ? NaN : Inf;
    });
    // The scene still holds its bad values here, so this matches the reference only if those glow
    // texels act as zero.
    EXPECT_EQ(maxDifference(render(), black), 0);
    // The glow is cleared again for the rest of the test.
    fill(bloom, W / 2, H / 2, [](int, int, F32* p) { p[0] = p[1] = p[2] = 0.0f; });
}

TEST_F(ToneMapperTest, BlurOutSoftensThePicture)
{
    // A hard vertical edge: the blur must leave intermediate values next to it.
    fill(scene, W, H, [](int x, int, F32* p) { p[0] = p[1] = p[2] = x < W / 2 ? 0.0f : 1.0f; });
    makeToneMapper();
    std::vector<U8> sharp = render();
    // The sharp picture's nearest read is the tone mapper's alone: unit 0 filters again after
    // it, for whoever reads the scene there next (the bloom's bright pass, a frame later).
    GLint sampler = -1;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    EXPECT_EQ(sampler, 0);
    // Fade-out 1 switches the blur on.
    g_track_fade_out = 1.0f;
    std::vector<U8> soft = render();
    // The pixel just left of the edge goes from nearly black to clearly lit, and the pixel just
    // right gets darker.
    EXPECT_LT(at(sharp, W / 2 - 1, H / 2)[1], 5);
    EXPECT_GT(at(soft, W / 2 - 1, H / 2)[1], 30);
    EXPECT_LT(at(soft, W / 2 + 1, H / 2)[1], at(sharp, W / 2 + 1, H / 2)[1]);
}

TEST_F(ToneMapperTest, ASharpPictureKeepsEveryPixelAndABlurredOneMixesThem)
{
    // A checker of single pixels: sharp, each pixel keeps its own value; blurred, none does.
    fill(scene, W, H, [](int x, int y, F32* p) { p[0] = p[1] = p[2] = (x + y) % 2 ? 2.0f : 0.0f; });
    makeToneMapper();
    std::vector<U8> sharp = render();
    // The sharp picture's nearest read is the tone mapper's alone: unit 0 filters again after
    // it, for whoever reads the scene there next (the bloom's bright pass, a frame later).
    GLint sampler = -1;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    EXPECT_EQ(sampler, 0);
    g_track_fade_out = 1.0f;
    std::vector<U8> soft = render();
    int wrong = 0, mixed = 0;
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            const int g = at(sharp, x, y)[1];
            // Sharp: bright pixels must be at least 150 and dark ones at most 5. Blurred: every
            // pixel must be strictly between 30 and 230.
            wrong += (x + y) % 2 ? g < 150 : g > 5;
            const int s = at(soft, x, y)[1];
            mixed += s > 30 && s < 230;
        }
    EXPECT_EQ(wrong, 0);
    // The count must equal every interior pixel; the border is excluded.
    EXPECT_EQ(mixed, (W - 2) * (H - 2));
}

TEST_F(ToneMapperTest, AMissingOverlayStopsWithItsName)
{
    std::remove("assets/overlays/4.png");
    // The path is relative to the temporary working directory; the dot is escaped because the
    // pattern is a regular expression.
    EXPECT_EXIT(makeToneMapper(), ::testing::ExitedWithCode(1), "overlay image \"assets/overlays/4\\.png\"");
}

TEST_F(ToneMapperTest, AMissingTableStopsWithItsName)
{
    std::remove("assets/color_grading/5.png");
    EXPECT_EXIT(makeToneMapper(), ::testing::ExitedWithCode(1),
                "colour-grading table \"assets/color_grading/5\\.png\"");
}

TEST_F(ToneMapperTest, ATableOfTheWrongSizeStopsWithItsName)
{
    // Wrong width, wrong height, one row too many and the transposed shape are all refused.
    for (Vec2i size : {Vec2i(32, 512), Vec2i(16, 1024), Vec2i(32, 1025), Vec2i(1024, 32)}) {
        // Table 3 is overwritten before each attempt, which runs in a death-test child.
        writePng("assets/color_grading/3.png", tableImage(identityEntry, size));
        EXPECT_EXIT(makeToneMapper(), ::testing::ExitedWithCode(1),
                    "\"assets/color_grading/3\\.png\" is " + std::to_string(size.x) + " x " +
                        std::to_string(size.y) + " pixels; it must be 32 x 1024")
            << size.x << " x " << size.y;
    }
}

TEST_F(ToneMapperTest, SaveTextureWritesTheWindowSizedPictureBottomRowFirst)
{
    fill(scene, W, H, [](int x, int y, F32* p) {
        p[0] = y == 0 ? 1.0f : 0.0f;          // the bottom row red
        p[1] = y == H - 1 ? 1.0f : 0.0f;      // the top row green
        p[2] = (x % 8) / 7.0f;
        p[3] = 1.0f;
    });
    makeToneMapper();
    CommonControls controls(0);
    S32 code = ActionCode_SaveTexture;
    tm->onAction(code, *window, controls);
    // The file is named after tm->name and written into the working directory.
    std::unique_ptr<Image> img(importImage("tonemapper.png"));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getSize(), Vec2i(W, H));
    const U8* px = img->getPtr();
    for (int x = 0; x < W; ++x) {
        // The file's first row is the texture's bottom row (y = 0), and its values are the scene's
        // own: blue at x = 3 is 3/7 × 255 ≈ 109.
        const U8* first = px + x * 4;
        const U8* last = px + ((H - 1) * W + x) * 4;
        EXPECT_EQ(first[0], 255) << x;
        EXPECT_EQ(first[1], 0) << x;
        EXPECT_NEAR(first[2], std::lround((x % 8) / 7.0 * 255.0), 1) << x;
        EXPECT_EQ(last[0], 0) << x;
        EXPECT_EQ(last[1], 255) << x;
    }
}

TEST_F(ToneMapperTest, SaveTextureRefusesATextureOfAnotherSize)
{
    makeToneMapper();
    for (Vec2i size : {Vec2i(W + 1, H), Vec2i(W, H - 1), Vec2i(2 * W, 2 * H)}) {
        // Sizes that differ from the 64 x 36 texture are refused with "not written", and no file
        // appears.
        tm->size = size;
        ::testing::internal::CaptureStdout();
        tm->saveTexture();
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("not written"), std::string::npos) << out;
        EXPECT_NE(access("tonemapper.png", F_OK), 0);
    }
    // With no input texture, a different message is printed and again nothing is written.
    tm->inImage = 0;   // no texture at all
    tm->size = Vec2i(W, H);
    ::testing::internal::CaptureStdout();
    tm->saveTexture();
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("no texture is set"), std::string::npos);
    EXPECT_NE(access("tonemapper.png", F_OK), 0);
}

TEST_F(ToneMapperTest, ReloadRebuildsTheProgramAndOtherCodesDoNothing)
{
    makeToneMapper();
    CommonControls controls(0);
    GLContext::Program* before = gl->getProgram("tonemapper");
    // None of these codes rebuilds the program or writes the picture.
    for (S32 code : {0, 2, 6, 7, 8, 9, 10, 11, 12, 15, 17, 18}) {
        tm->onAction(code, *window, controls);
        EXPECT_EQ(gl->getProgram("tonemapper"), before) << code;
    }
    EXPECT_NE(access("tonemapper.png", F_OK), 0);
    S32 reload = ActionCode_ReloadShaders;
    tm->onAction(reload, *window, controls);
    // Reload replaces the registered program, and the render that follows uses it.
    EXPECT_NE(gl->getProgram("tonemapper"), before);
    render();   // the new program draws
}

TEST_F(ToneMapperTest, TheKnobPageAndTheSaveButton)
{
    makeToneMapper();
    CommonControls controls(0);
    // Index 2 is knob 3.
    g_selectedKnob = 2;
    tm->activate(*window, controls);
    EXPECT_EQ(controls.getNumControls(), 5);   // the button and four sliders
    tm->updateControls(*window, controls);
    // A second update rebuilds the page in place.
    EXPECT_EQ(controls.getNumControls(), 5);   // rebuilt, not doubled
    g_sceneAction = 0;
    EXPECT_TRUE(controls.pressButton("Save texture"));
    EXPECT_EQ(g_sceneAction, ActionCode_SaveTexture);
    // Knob 3 of the tone mapper ranges over [-1, 1]: the sliders clamp to it.
    EXPECT_TRUE(controls.setSliderValue(&tm->knobs[2].z, -0.5f));
    EXPECT_FLOAT_EQ(tm->knobs[2].z, -0.5f);
    EXPECT_TRUE(controls.setSliderValue(&tm->knobs[2].x, -7.0f));
    // -7 is clamped to the knob's lower bound of -1.
    EXPECT_FLOAT_EQ(tm->knobs[2].x, -1.0f);
    // Only the selected knob's sliders are on the page.
    EXPECT_FALSE(controls.setSliderValue(&tm->knobs[3].x, 0.5f));   // only the selected knob
    // Knob 7 ranges over [0, 10].
    g_selectedKnob = 6;
    tm->updateControls(*window, controls);
    EXPECT_TRUE(controls.setSliderValue(&tm->knobs[6].w, 25.0f));
    // 25 is clamped to 10.
    EXPECT_FLOAT_EQ(tm->knobs[6].w, 10.0f);
    tm->removeControls(*window, controls);
    EXPECT_EQ(controls.getNumControls(), 0);
    // Globals are reset so later tests start with no action and knob 0.
    g_sceneAction = 0;
    g_selectedKnob = 0;
}

// ---------------------------------------------------------------------------------------
// Overlays keep their own proportions on a screen of any shape

// A 16:9 overlay with a two-texel green frame round its edge and a red square in its middle,
// a quarter of its width across; transparent elsewhere.
const Vec2i ShapeOverlay(128, 72);
// A quarter of the 128 width.
const int SquareSide = 32;

Image framedSquare(int)
{
    Image img(ShapeOverlay, ImageFormat_R8G8B8A8);
    // The square's corner is (48, 20), which centres it.
    const Vec2i lo = (ShapeOverlay - Vec2i(SquareSide)) / 2;
    for (int y = 0; y < ShapeOverlay.y; ++y)
        for (int x = 0; x < ShapeOverlay.x; ++x) {
            U8* p = img.getMutablePtr() + (y * ShapeOverlay.x + x) * 4;
            bool edge = x < 2 || y < 2 || x >= ShapeOverlay.x - 2 || y >= ShapeOverlay.y - 2;
            bool square = x >= lo.x && x < lo.x + SquareSide && y >= lo.y && y < lo.y + SquareSide;
            p[0] = square ? 255 : 0;
            p[1] = edge ? 255 : 0;
            p[2] = 0;
            p[3] = edge || square ? 255 : 0;
        }
    return img;
}

struct Box {
    // The box starts inverted, so x1 < 0 means no pixel was added.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;   // inclusive
    void add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

class OverlayShapeTest : public ToneMapperFolderTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override
    {
        makeImageFolders(dir, framedSquare);
        for (int j = 1; j < 6; ++j)
            writePng(dir.file("assets/color_grading/") + std::to_string(j) + ".png", tableImage(identityEntry));
        cwd.reset(new vtest::ScopedCwd(dir.path));
        size = Vec2i(GetParam().first, GetParam().second);
        openWindow(size);
        openTexturePool();
        ASSERT_EQ(window->getSize(), size);
        GLuint scene = texture(size);
        // A plain mid-grey scene, so the green frame and red square stand out.
        upload(scene, size, std::vector<F32>((size_t)size.x * size.y * 4, 0.18f));
        GLuint bloom = texture(size / 2);
        upload(bloom, size / 2, std::vector<F32>((size_t)(size.x / 2) * (size.y / 2) * 4, 0.0f));
        tm.reset(new ToneMapper(gl, size));
        tm->inImage = scene;
        tm->bloomImage = bloom;
        tracksAtRest();
        g_track_overlay_idx = 0.0f;
        g_track_overlay_a = 1.0f;
    }

    Vec2i size;
};

TEST_P(OverlayShapeTest, ItIsFittedInsideTheScreenCentredAndASquareInItStaysSquare)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    tm->render(*window, camera);
    std::vector<U8> px((size_t)size.x * size.y * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    Box frame, square;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const U8* p = &px[((size_t)y * size.x + x) * 3];
            // The frame is strongly green with little red, and the square the opposite; the grey
            // background is neither.
            if (p[1] > 160 && p[0] < 100)
                frame.add(x, y);
            if (p[0] > 160 && p[1] < 100)
                square.add(x, y);
        }
    // Where the overlay goes: the screen's whole width or height, the other at 16:9.
    const bool wider = size.x * ShapeOverlay.y > ShapeOverlay.x * size.y;
    const double shownW = wider ? size.y * (double)ShapeOverlay.x / ShapeOverlay.y : size.x;
    const double shownH = wider ? size.y : size.x * (double)ShapeOverlay.y / ShapeOverlay.x;
    ASSERT_GE(frame.x1, 0) << "no overlay frame on the screen";
    EXPECT_NEAR(frame.w(), shownW, 1.5);
    EXPECT_NEAR(frame.h(), shownH, 1.5);
    // Equal margins make x0 + x1 + 1 equal the screen width.
    EXPECT_NEAR(frame.x0 + frame.x1 + 1, size.x, 1.5) << "centred across";
    EXPECT_NEAR(frame.y0 + frame.y1 + 1, size.y, 1.5) << "centred down";
    ASSERT_GE(square.x1, 0) << "no square on the screen";
    // The square's shown width is a quarter of the overlay's, for example 24 on the 96-wide
    // screen.
    EXPECT_NEAR(square.w(), shownW * SquareSide / ShapeOverlay.x, 1.5);
    // The height must equal the width, so the overlay is not stretched on any shape.
    EXPECT_NEAR(square.h(), square.w(), 1.0) << "the square is " << square.w() << " x " << square.h();
    EXPECT_NEAR(square.x0 + square.x1 + 1, size.x, 1.5);
    EXPECT_NEAR(square.y0 + square.y1 + 1, size.y, 1.5);
}

// 16:9 itself, 4:3, 21:9 and a portrait screen.
INSTANTIATE_TEST_SUITE_P(Shapes, OverlayShapeTest,
                         ::testing::Values(std::make_pair(128, 72), std::make_pair(96, 72), std::make_pair(168, 72),
                                           std::make_pair(72, 128)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& i) {
                             // Gives test names such as 96x72.
                             return std::to_string(i.param.first) + "x" + std::to_string(i.param.second);
                         });

} // namespace
