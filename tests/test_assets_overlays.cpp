// The committed text overlays: frame size and RGBA, straight alpha with a clean
// transparent background, where each card's lettering sits on the screen (which also
// pins the row order), and that tool_overlays would write the same pixels.
#define STB_TRUETYPE_IMPLEMENTATION
#include "tools/overlays/Overlays.hpp"

#include "platform/Image.hpp"
#include "platform/Types.hpp"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <memory>
#include <string>
#include <vector>

using namespace FW;

namespace {

const int W = overlays::kWidth, H = overlays::kHeight;

std::string overlayPath(int i) { return "assets/overlays/" + std::to_string(i) + ".png"; }

std::vector<unsigned char> loadOverlay(int i)
{
    std::vector<unsigned char> px;
    unsigned w = 0, h = 0;
    unsigned err = lodepng::decode(px, w, h, overlayPath(i), LCT_RGBA, 8);
    EXPECT_EQ(err, 0u) << overlayPath(i) << ": " << lodepng_error_text(err);
    EXPECT_EQ(w, (unsigned)W);
    EXPECT_EQ(h, (unsigned)H);
    return px;
}

// Where the solid lettering is, in screen terms: x from the left, y from the top, both
// as fractions of the frame. The file's first row is the top of the screen.
struct Ink {
    double cx = 0, cy = 0, x0 = 1, x1 = 0, y0 = 1, y1 = 0;
    double coverage = 0;   // fraction of texels with any alpha
    long solid = 0;
};

Ink inkOf(const std::vector<unsigned char>& px)
{
    Ink ink;
    long any = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            unsigned char a = px[((size_t)y * W + x) * 4 + 3];
            any += a > 0;
            if (a == 255) {
                double fx = (x + 0.5) / W, fy = (y + 0.5) / H;
                ink.cx += fx;
                ink.cy += fy;
                ink.x0 = std::min(ink.x0, fx);
                ink.x1 = std::max(ink.x1, fx);
                ink.y0 = std::min(ink.y0, fy);
                ink.y1 = std::max(ink.y1, fy);
                ++ink.solid;
            }
        }
    if (ink.solid) {
        ink.cx /= ink.solid;
        ink.cy /= ink.solid;
    }
    ink.coverage = (double)any / ((double)W * H);
    return ink;
}

} // namespace

TEST(AssetsOverlays, EveryOverlayIsAFrameSizedRgbaImage)
{
    for (int i = 1; i <= 6; ++i) {
        std::unique_ptr<Image> img(importImage(overlayPath(i).c_str()));
        ASSERT_TRUE(img) << overlayPath(i) << ": " << (getError() ? getError() : "");
        EXPECT_EQ(img->getSize(), Vec2i(1920, 1080)) << overlayPath(i);
        EXPECT_EQ(img->getFormat(), ImageFormat_R8G8B8A8) << overlayPath(i);
    }
}

TEST(AssetsOverlays, MostlyTransparentWithSolidLetteringAndNoBrightFringe)
{
    for (int i = 1; i <= 6; ++i) {
        std::vector<unsigned char> px = loadOverlay(i);
        Ink ink = inkOf(px);
        EXPECT_GT(ink.solid, 2000) << overlayPath(i) << ": no solid lettering";
        EXPECT_LT(ink.coverage, 0.2) << overlayPath(i);
        // Straight alpha: the corners are fully transparent, and every fully transparent
        // texel is dark, so filtering toward the background cannot brighten an edge.
        EXPECT_EQ(px[3], 0) << overlayPath(i);
        for (size_t k = 0; k < px.size(); k += 4) {
            if (px[k + 3] == 0) {
                ASSERT_LT(px[k] + px[k + 1] + px[k + 2], 30) << overlayPath(i) << " texel " << k / 4;
            }
        }
        // Solid lettering is light: the cards are light text on a dark halo.
        double light = 0;
        long n = 0;
        for (size_t k = 0; k < px.size(); k += 4)
            if (px[k + 3] == 255) {
                light += (px[k] + px[k + 1] + px[k + 2]) / 765.0;
                ++n;
            }
        EXPECT_GT(light / n, 0.6) << overlayPath(i);
    }
}

TEST(AssetsOverlays, TitleCreditsAndEndCardAreCentredTheSceneCardsSitLowerLeft)
{
    for (int i = 1; i <= 6; ++i) {
        Ink ink = inkOf(loadOverlay(i));
        if (i == 1 || i == 2 || i == 6) {
            EXPECT_NEAR(ink.cx, 0.5, 0.03) << overlayPath(i);
            EXPECT_NEAR(0.5 * (ink.x0 + ink.x1), 0.5, 0.02) << overlayPath(i);
            EXPECT_GT(ink.y0, 0.25) << overlayPath(i);
            EXPECT_LT(ink.y1, 0.7) << overlayPath(i);
        } else {
            // Lower third, from the left margin: screen y measured from the top.
            EXPECT_GT(ink.y0, 0.6) << overlayPath(i);
            EXPECT_LT(ink.y1, 0.95) << overlayPath(i);
            EXPECT_LT(ink.x0, 0.12) << overlayPath(i);
            EXPECT_LT(ink.x1, 0.6) << overlayPath(i);
        }
    }
    // The title is the widest line: big and spread across the middle of the frame.
    Ink title = inkOf(loadOverlay(1));
    EXPECT_GT(title.x1 - title.x0, 0.5);
    EXPECT_LT(title.cy, 0.5);
}

TEST(AssetsOverlays, TheCommittedOverlaysAreWhatTheToolWrites)
{
    overlays::Fonts fonts;
    if (!fonts.load("/usr/share/fonts/truetype/dejavu"))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    for (int i = 1; i <= 6; ++i) {
        std::vector<unsigned char> px = loadOverlay(i);
        std::vector<uint8_t> fresh = overlays::render(overlays::card(fonts, i));
        ASSERT_EQ(px.size(), fresh.size());
        size_t differing = 0;
        for (size_t k = 0; k < px.size(); ++k)
            differing += px[k] != fresh[k];
        EXPECT_EQ(differing, 0u) << overlayPath(i) << " is stale: run build/tools/overlays/tool_overlays";
    }
}
