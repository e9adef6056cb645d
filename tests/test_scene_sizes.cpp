// Every sequenced scene shows on a tall screen what it shows on the 360-line one it was
// tuned on, only sharper: one frame of each, drawn by the application itself on an X
// server of 640x360 and on one of 1280x720 (tools/stills, the clock pinned), the large one
// reduced to the small size by averaging 2 x 2 blocks, must match it in mean luminance and
// pixel by pixel. Sprites, blur spacing, rings and grain that stayed at their 360-line
// pixel sizes made the tunnel's city a few dim specks at 1080 lines.
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestSupport.hpp"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <string>
#include <vector>

namespace {

const int SmallW = 640, SmallH = 360;
const int Factor = 2;
const int SceneCount = 5;
const char* const SceneNames[SceneCount] = {"logo", "under-water", "space", "tunnel", "final"};
// Frames of 1/30 s that lead up to each still; the first of a scene compiles its variants.
const int WarmUpFrames = 2;

struct Picture {
    unsigned w = 0, h = 0;
    std::vector<float> rgb;   // 0..1, top row first
};

bool readPicture(const std::string& path, Picture& out)
{
    unsigned char* data = nullptr;
    if (lodepng_decode24_file(&data, &out.w, &out.h, path.c_str()) != 0)
        return false;
    out.rgb.resize((size_t)out.w * out.h * 3);
    for (size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] = data[i] / 255.0f;
    free(data);
    return true;
}

Picture boxReduce(const Picture& p, int f)
{
    Picture r;
    r.w = p.w / f;
    r.h = p.h / f;
    r.rgb.assign((size_t)r.w * r.h * 3, 0.0f);
    for (unsigned y = 0; y < r.h * f; ++y)
        for (unsigned x = 0; x < r.w * f; ++x)
            for (int c = 0; c < 3; ++c)
                r.rgb[((size_t)(y / f) * r.w + x / f) * 3 + c] += p.rgb[((size_t)y * p.w + x) * 3 + c] / (float)(f * f);
    return r;
}

double meanLuminance(const Picture& p)
{
    double sum = 0.0;
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        sum += 0.2126 * p.rgb[i] + 0.7152 * p.rgb[i + 1] + 0.0722 * p.rgb[i + 2];
    return sum / (double)(p.w * p.h);
}

double meanAbsDifference(const Picture& a, const Picture& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::fabs(a.rgb[i] - b.rgb[i]);
    return sum / (double)a.rgb.size();
}

// A time in the middle of each scene's span of scene_index, from the committed tracks, so
// the test follows the timeline when its scenes are re-timed.
bool sceneTimes(double out[SceneCount])
{
    FW::SyncDevice* dev = FW::createSyncDevice((vtest::sourceDir() + "/rocket/sync").c_str());
    if (!dev)
        return false;
    const FW::SyncTrack* track = FW::getSyncTrack(dev, "scene_index");
    double first[SceneCount], last[SceneCount];
    for (int k = 0; k < SceneCount; ++k)
        first[k] = last[k] = -1.0;
    for (double row = 0.0; row < 400.0 * FW::SyncRowsPerSecond; row += 5.0) {
        float s = FW::getTrackValue(track, row);
        int k = (int)std::floor(s);
        if (s < 0.0f || k >= SceneCount)
            continue;
        if (first[k] < 0.0)
            first[k] = row;
        last[k] = row;
    }
    FW::destroySyncDevice(dev);
    for (int k = 0; k < SceneCount; ++k) {
        if (first[k] < 0.0)
            return false;
        out[k] = 0.5 * (first[k] + last[k]) / FW::SyncRowsPerSecond;
    }
    return true;
}

TEST(SceneSizes, EveryScenesFrameAtTwiceTheHeightReducesToItsFrameAt360Lines)
{
    double times[SceneCount];
    ASSERT_TRUE(sceneTimes(times)) << "rocket/sync_scene_index.track names fewer than five scenes";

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
        ASSERT_TRUE(readPicture(smallArgs[1] + "/" + std::to_string(k) + ".png", s));
        ASSERT_TRUE(readPicture(largeArgs[1] + "/" + std::to_string(k) + ".png", l));
        ASSERT_EQ(s.w, (unsigned)SmallW);
        ASSERT_EQ(s.h, (unsigned)SmallH);
        ASSERT_EQ(l.w, (unsigned)(SmallW * Factor));
        ASSERT_EQ(l.h, (unsigned)(SmallH * Factor));
        Picture r = boxReduce(l, Factor);
        double ls = meanLuminance(s), lr = meanLuminance(r);
        // A frame that is nearly black says nothing about its sprites.
        ASSERT_GT(ls, 0.02);
        EXPECT_NEAR(lr / ls, 1.0, 0.10) << "mean luminance " << ls << " at 360 lines, " << lr << " at 720";
        EXPECT_LT(meanAbsDifference(s, r), 0.03);
        std::printf("%s at %.2f s: luminance %.4f at 360 lines, %.4f at 720 (ratio %.3f), mean difference %.4f\n",
                    SceneNames[k], times[k], ls, lr, lr / ls, meanAbsDifference(s, r));
    }
}

} // namespace
