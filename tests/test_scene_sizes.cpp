// Every sequenced scene shows on a tall screen what it shows on the 360-line one it was
// tuned on, only sharper: one frame of each, drawn by the application itself on an X
// server of 640x360 and on one of 1280x720 (tools/stills, the clock pinned), the large one
// reduced to the small size by averaging 2 x 2 blocks, must match it in mean luminance and
// pixel by pixel. Sprites, blur spacing, rings and grain that stayed at their 360-line
// pixel sizes made the tunnel's city a few dim specks at 1080 lines.
#include "tests/support/Stills.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vtest::Picture;
using vtest::SceneCount;
using vtest::SceneNames;

const int SmallW = 640, SmallH = 360;
const int Factor = 2;
// Frames of 1/30 s that lead up to each still; the first of a scene compiles its variants.
const int WarmUpFrames = 2;

TEST(SceneSizes, EveryScenesFrameAtTwiceTheHeightReducesToItsFrameAt360Lines)
{
    double times[SceneCount];
    ASSERT_TRUE(vtest::sceneTimes(vtest::sourceDir(), times)) << "rocket/sync_scene_index.track names fewer than five scenes";

    vtest::TempDir dir("scene_sizes");
    ASSERT_FALSE(dir.path.empty());
    vtest::XServer small(SmallW, SmallH), large(SmallW * Factor, SmallH * Factor);
    ASSERT_TRUE(small.ok() && large.ok());
    std::vector<std::string> args = {VELMORA_STILLS_BINARY, "", "--warm-up=" + std::to_string(WarmUpFrames)};
    for (int k = 0; k < SceneCount; ++k) {
        char a[64];
        std::snprintf(a, sizeof(a), "%d=%.2f", k, times[k]);
        args.push_back(a);
    }
    std::vector<std::string> smallArgs = args, largeArgs = args;
    smallArgs[1] = dir.file("small");
    largeArgs[1] = dir.file("large");
    ASSERT_EQ(vtest::runShell("mkdir -p " + smallArgs[1] + " " + largeArgs[1]), 0);
    // Side by side: each on its own server, each its own process and driver.
    vtest::Process a(smallArgs, vtest::sourceDir(), {"DISPLAY=" + small.name(), "VELMORA_TEST=1"});
    vtest::Process b(largeArgs, vtest::sourceDir(), {"DISPLAY=" + large.name(), "VELMORA_TEST=1"});
    a.wait(240.0);
    b.wait(240.0);
    ASSERT_EQ(a.exitCode, 0) << a.output();
    ASSERT_EQ(b.exitCode, 0) << b.output();

    for (int k = 0; k < SceneCount; ++k) {
        SCOPED_TRACE(std::string(SceneNames[k]) + " at " + std::to_string(times[k]) + " s");
        Picture s, l;
        ASSERT_TRUE(vtest::readPicture(smallArgs[1] + "/" + std::to_string(k) + ".png", s));
        ASSERT_TRUE(vtest::readPicture(largeArgs[1] + "/" + std::to_string(k) + ".png", l));
        ASSERT_EQ(s.w, (unsigned)SmallW);
        ASSERT_EQ(s.h, (unsigned)SmallH);
        ASSERT_EQ(l.w, (unsigned)(SmallW * Factor));
        ASSERT_EQ(l.h, (unsigned)(SmallH * Factor));
        Picture r = vtest::boxReduce(l, Factor);
        double ls = vtest::meanLuminance(s), lr = vtest::meanLuminance(r);
        // A frame that is nearly black says nothing about its sprites.
        ASSERT_GT(ls, 0.02);
        EXPECT_NEAR(lr / ls, 1.0, 0.10) << "mean luminance " << ls << " at 360 lines, " << lr << " at 720";
        EXPECT_LT(vtest::meanAbsDifference(s, r), 0.03);
        std::printf("%s at %.2f s: luminance %.4f at 360 lines, %.4f at 720 (ratio %.3f), mean difference %.4f\n",
                    SceneNames[k], times[k], ls, lr, lr / ls, vtest::meanAbsDifference(s, r));
    }
}

} // namespace
