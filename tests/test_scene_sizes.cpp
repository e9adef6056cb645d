// Every sequenced scene shows on a large screen what it shows on the 640 x 360 one it was
// tuned on, only sharper, and on a screen of another shape the same scene at the same
// scale, with more or less of it above and below: one frame of each scene, drawn by the
// application itself on X servers of the sizes compared (tools/stills, the clock pinned).
//  - 1280x720 reduced to 640x360 by averaging 2 x 2 blocks must match the 640x360 frame.
//    Sprites, blur spacing, rings and grain that stayed at their 360-line pixel sizes made
//    the tunnel's city a few dim specks at 1080 lines.
//  - The projection keeps the horizontal field of view: a screen as wide but taller shows
//    the 16:9 frame in its middle rows, one as wide but shorter shows the 16:9 frame's
//    middle rows. Sprites, glows and blurs sized by the screen's height came out a third
//    larger on 4:3, three times larger on a portrait screen, a quarter smaller on 21:9.
#include "tests/support/Stills.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using vtest::Picture;
using vtest::SceneCount;
using vtest::SceneNames;

const int SmallW = 640, SmallH = 360;
const int Factor = 2;
// Frames of 1/30 s that lead up to each still; the first of a scene compiles its variants.
const int WarmUpFrames = 2;

// The middle `rows` rows of a picture.
Picture middleRows(const Picture& p, unsigned rows)
{
    Picture r;
    r.w = p.w;
    r.h = rows;
    size_t first = (size_t)(p.h - rows) / 2 * p.w * 3;
    r.rgb.assign(p.rgb.begin() + (std::ptrdiff_t)first, p.rgb.begin() + (std::ptrdiff_t)(first + (size_t)rows * p.w * 3));
    return r;
}

// One frame of every scene at its time on each screen size, each size on its own X server
// and in its own process, side by side; out[i][k] is scene k on size i.
void drawEveryScene(const std::vector<std::pair<int, int>>& sizes, std::vector<std::vector<Picture>>& out)
{
    double times[SceneCount];
    ASSERT_TRUE(vtest::sceneTimes(vtest::sourceDir(), times)) << "rocket/sync_scene_index.track names fewer than five scenes";
    vtest::TempDir dir("scene_sizes");
    ASSERT_FALSE(dir.path.empty());
    std::vector<std::unique_ptr<vtest::XServer>> servers;
    std::vector<std::unique_ptr<vtest::Process>> stills;
    std::vector<std::string> dirs;
    for (size_t i = 0; i < sizes.size(); ++i) {
        servers.emplace_back(new vtest::XServer(sizes[i].first, sizes[i].second));
        ASSERT_TRUE(servers.back()->ok());
        dirs.push_back(dir.file(std::to_string(i)));
        ASSERT_EQ(vtest::runShell("mkdir -p " + dirs.back()), 0);
        std::vector<std::string> args = {VELMORA_STILLS_BINARY, dirs.back(), "--warm-up=" + std::to_string(WarmUpFrames)};
        for (int k = 0; k < SceneCount; ++k) {
            char a[64];
            std::snprintf(a, sizeof(a), "%d=%.2f", k, times[k]);
            args.push_back(a);
        }
        stills.emplace_back(new vtest::Process(args, vtest::sourceDir(),
                                               {"DISPLAY=" + servers.back()->name(), "VELMORA_TEST=1"}));
    }
    out.assign(sizes.size(), std::vector<Picture>(SceneCount));
    for (size_t i = 0; i < sizes.size(); ++i) {
        stills[i]->wait(240.0);
        ASSERT_EQ(stills[i]->exitCode, 0) << stills[i]->output();
        for (int k = 0; k < SceneCount; ++k) {
            Picture& p = out[i][k];
            ASSERT_TRUE(vtest::readPicture(dirs[i] + "/" + std::to_string(k) + ".png", p)) << SceneNames[k];
            ASSERT_EQ(p.w, (unsigned)sizes[i].first);
            ASSERT_EQ(p.h, (unsigned)sizes[i].second);
        }
    }
}

struct Likeness {
    double luminanceRatio, meanDifference;
};

Likeness compare(const Picture& reference, const Picture& other)
{
    return {vtest::meanLuminance(other) / vtest::meanLuminance(reference), vtest::meanAbsDifference(reference, other)};
}

// A frame of another shape against the 16:9 frame's rows it shares. What belongs to the
// screen rather than the scene differs a little: the vignettes and the gradients from the
// bottom edge are the screen's, so the shared rows of a taller screen lie further from its
// edges (up to 7 % brighter at 9:16, and 0.02 to 0.04 apart with the particles' own scatter);
// the space scene's background covers the screen at its own proportions, so a taller
// screen draws it larger and crops its sides (0.075 apart). Sprites and glows sized by the
// screen's height were 13 to 89 % brighter on the taller screens, 14 to 21 % darker on the
// wider, and 0.03 to 0.31 apart.
void expectAlike(const Likeness& l, int scene)
{
    const bool space = std::string(SceneNames[scene]) == "space";
    EXPECT_NEAR(l.luminanceRatio, 1.0, 0.08);
    EXPECT_LT(l.meanDifference, space ? 0.09 : 0.04);
}

TEST(SceneSizes, EveryScenesFrameAtTwiceTheHeightReducesToItsFrameAt360Lines)
{
    std::vector<std::vector<Picture>> frames;
    drawEveryScene({{SmallW, SmallH}, {SmallW * Factor, SmallH * Factor}}, frames);
    if (HasFatalFailure())
        return;
    for (int k = 0; k < SceneCount; ++k) {
        SCOPED_TRACE(SceneNames[k]);
        const Picture& s = frames[0][k];
        Picture r = vtest::boxReduce(frames[1][k], Factor);
        // A frame that is nearly black says nothing about its sprites.
        ASSERT_GT(vtest::meanLuminance(s), 0.02);
        Likeness l = compare(s, r);
        EXPECT_NEAR(l.luminanceRatio, 1.0, 0.10) << "mean luminance " << vtest::meanLuminance(s) << " at 360 lines, "
                                                 << vtest::meanLuminance(r) << " at 720";
        EXPECT_LT(l.meanDifference, 0.03);
        std::printf("%s: luminance %.4f at 360 lines, %.4f at 720 (ratio %.3f), mean difference %.4f\n", SceneNames[k],
                    vtest::meanLuminance(s), vtest::meanLuminance(r), l.luminanceRatio, l.meanDifference);
    }
}

// 4:3 and 9:16 screens 640 wide: their middle 360 rows are the 640x360 frame.
TEST(SceneSizes, ATallerScreenAsWideShowsTheWidescreenFrameInItsMiddleRows)
{
    const std::vector<std::pair<int, int>> sizes = {{SmallW, SmallH}, {SmallW, SmallW * 3 / 4}, {SmallW, SmallW * 16 / 9}};
    std::vector<std::vector<Picture>> frames;
    drawEveryScene(sizes, frames);
    if (HasFatalFailure())
        return;
    for (size_t i = 1; i < sizes.size(); ++i)
        for (int k = 0; k < SceneCount; ++k) {
            SCOPED_TRACE(std::string(SceneNames[k]) + " at " + std::to_string(sizes[i].first) + "x" +
                         std::to_string(sizes[i].second));
            const Picture& s = frames[0][k];
            ASSERT_GT(vtest::meanLuminance(s), 0.02);
            Likeness l = compare(s, middleRows(frames[i][k], SmallH));
            std::printf("%s at %dx%d: middle rows' luminance ratio %.3f, mean difference %.4f\n", SceneNames[k],
                        sizes[i].first, sizes[i].second, l.luminanceRatio, l.meanDifference);
            expectAlike(l, k);
        }
}

// A 21:9 screen 1280 wide: it shows the middle rows of the 1280x720 frame. (640 wide, it
// would have fewer than 360 lines, where every size stays at its tuned one either way.)
TEST(SceneSizes, AWiderScreenAsWideShowsTheWidescreenFramesMiddleRows)
{
    const int W = SmallW * Factor, H = SmallH * Factor, WideH = W * 9 / 21;
    std::vector<std::vector<Picture>> frames;
    drawEveryScene({{W, H}, {W, WideH}}, frames);
    if (HasFatalFailure())
        return;
    for (int k = 0; k < SceneCount; ++k) {
        SCOPED_TRACE(SceneNames[k]);
        Picture s = vtest::boxReduce(middleRows(frames[0][k], (unsigned)WideH), Factor);
        Picture w = vtest::boxReduce(frames[1][k], Factor);
        ASSERT_GT(vtest::meanLuminance(s), 0.02);
        Likeness l = compare(s, w);
        std::printf("%s at %dx%d: luminance ratio %.3f to the middle rows, mean difference %.4f\n", SceneNames[k], W,
                    WideH, l.luminanceRatio, l.meanDifference);
        expectAlike(l, k);
    }
}

} // namespace
