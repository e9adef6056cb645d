// The frame comparison between two GL drivers: particles that sit elsewhere pass, a frame
// that lost a light (all over, or in one place) fails, and so do frames of other sizes.
#include "tools/frame_compare/FrameCompare.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const int W = 640, H = 360;

// A dark gradient with a bright glow at (gx, gy) and bright specks scattered from a seed.
std::vector<uint8_t> frame(unsigned seed, double glow = 1.0, int gx = 320, int gy = 120)
{
    std::vector<uint8_t> px((size_t)W * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double d2 = (double)((x - gx) * (x - gx) + (y - gy) * (y - gy));
            const double v = 0.15 + 0.1 * y / H + glow * 0.6 * std::exp(-d2 / (2.0 * 40.0 * 40.0));
            uint8_t* p = &px[((size_t)y * W + x) * 4];
            p[0] = p[1] = p[2] = (uint8_t)std::min(255.0, v * 255.0);
            p[3] = 255;
        }
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const size_t at = (size_t)((seed >> 8) % (unsigned)(W * H)) * 4;
        px[at] = px[at + 1] = px[at + 2] = 250;
    }
    return px;
}

TEST(FrameCompare, ParticlesElsewherePassALostLightFails)
{
    const tool::FrameTolerance tol;
    const std::vector<uint8_t> ref = frame(1);
    const tool::FrameDifference same = tool::compareFrames(ref, ref, W, H);
    EXPECT_EQ(same.ratio, 1.0);
    EXPECT_EQ(same.cell, 0.0);

    const tool::FrameDifference moved = tool::compareFrames(ref, frame(2), W, H);
    EXPECT_TRUE(tool::framesAlike(moved, tol)) << moved.ratio << " " << moved.cell;

    // The glow gone: the frame darker all over by a little, its cell by a lot.
    const tool::FrameDifference lost = tool::compareFrames(ref, frame(2, 0.0), W, H);
    EXPECT_LT(lost.ratio, 0.95);
    EXPECT_GT(lost.cell, tol.cell);
    EXPECT_EQ(lost.cellX, 5);   // x 320 of 640 in ten columns
    EXPECT_EQ(lost.cellY, 2);   // y 120 of 360 in six rows
    EXPECT_FALSE(tool::framesAlike(lost, tol));

    // A glow at 60 % of its light leaves the frame's mean nearly alone; its cell tells.
    const tool::FrameDifference dimmer = tool::compareFrames(ref, frame(1, 0.6), W, H);
    EXPECT_GT(dimmer.ratio, 0.95);
    EXPECT_FALSE(tool::framesAlike(dimmer, tol));
}

TEST(FrameCompare, BlackFramesAndOtherSizes)
{
    const tool::FrameTolerance tol;
    std::vector<uint8_t> black((size_t)W * H * 4, 0), lit = frame(1);
    for (size_t i = 3; i < black.size(); i += 4)
        black[i] = 255;
    EXPECT_TRUE(tool::framesAlike(tool::compareFrames(black, black, W, H), tol));
    EXPECT_FALSE(tool::framesAlike(tool::compareFrames(black, lit, W, H), tol));
    EXPECT_FALSE(tool::framesAlike(tool::compareFrames(lit, black, W, H), tol));
    const std::vector<uint8_t> half(lit.begin(), lit.begin() + lit.size() / 2);
    EXPECT_FALSE(tool::compareFrames(lit, half, W, H).sameSize);
    EXPECT_FALSE(tool::framesAlike(tool::compareFrames(lit, half, W, H), tol));
}

} // namespace
