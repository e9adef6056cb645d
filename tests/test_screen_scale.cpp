// The scales of pixel sizes tuned on a 640 x 360 screen, at the screens people have: 16:9 at
// every size, 16:10 laptops, 21:9 monitors, old 4:3 panels and portrait screens, and the
// small screens of the tests. At 16:9 the scene's scale is the screen's, exactly, so every
// 16:9 picture stays what it was.
#include "toolkit/render/ScreenScale.hpp"
#include <cmath>
#include <gtest/gtest.h>

using namespace FW;

namespace {

TEST(ScreenScale, TheScenesSizesFollowTheWidthTheScreensTheLines)
{
    struct Case {
        S32 w, h;
        F32 screen, scene, frame, squareLens;
    };
    const Case cases[] = {
        {640, 360, 1.0f, 1.0f, 1.0f, 1.0f},          // the reference
        {1280, 720, 2.0f, 2.0f, 1.0f, 2.0f},
        {1920, 1080, 3.0f, 3.0f, 1.0f, 3.0f},
        {3840, 2160, 6.0f, 6.0f, 1.0f, 6.0f},
        {320, 180, 1.0f, 1.0f, 1.0f, 1.0f},          // below the reference: the tuned sizes
        {1920, 1200, 10.0f / 3.0f, 3.0f, 10.0f / 9.0f, 3.0f},
        {2560, 1600, 40.0f / 9.0f, 4.0f, 10.0f / 9.0f, 4.0f},
        {2560, 1080, 3.0f, 4.0f, 0.75f, 4.0f},       // 21:9: the scene larger than the lines say
        {3440, 1440, 4.0f, 5.375f, 1440.0f / 1935.0f, 5.375f},
        {1024, 768, 768.0f / 360.0f, 1.6f, 4.0f / 3.0f, 1.6f},
        {1080, 1920, 16.0f / 3.0f, 1.6875f, 1920.0f / 607.5f, 3.0f},   // portrait: 3.16 times smaller
        {640, 480, 4.0f / 3.0f, 1.0f, 4.0f / 3.0f, 1.0f},
        {360, 640, 16.0f / 9.0f, 1.0f, 640.0f / 202.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_FLOAT_EQ(screenScale(c.h), c.screen);
        EXPECT_FLOAT_EQ(sceneScale(c.w), c.scene);
        EXPECT_FLOAT_EQ(frameHeight(c.w, c.h), c.frame);
        EXPECT_FLOAT_EQ(squareLensScale(c.w, c.h), c.squareLens);
        EXPECT_FLOAT_EQ(projectedLines(c.w), c.w * 9.0f / 16.0f);
    }
}

TEST(ScreenScale, AtSixteenByNineEverySceneScaleIsTheScreensExactly)
{
    for (S32 k = 1; k <= 300; ++k) {
        const S32 w = 16 * k, h = 9 * k;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_EQ(projectedLines(w), (F32)h);
        EXPECT_EQ(sceneScale(w), screenScale(h));
        EXPECT_EQ(squareLensScale(w, h), screenScale(h));
        EXPECT_EQ(frameHeight(w, h), 1.0f);
        EXPECT_EQ(budgetPixelsAtUnit(w, 70.0f), 0.5f * (F32)h / std::tan(0.5f * 70.0f * 3.14159265f / 180.0f));
    }
}

TEST(ScreenScale, TheBudgetCountsHalfTheProjectedLinesOverTheLens)
{
    // 90 degrees: tan 45 = 1.
    EXPECT_FLOAT_EQ(budgetPixelsAtUnit(1280, 90.0f), 360.0f);
    EXPECT_FLOAT_EQ(budgetPixelsAtUnit(2560, 90.0f), 720.0f);
    EXPECT_FLOAT_EQ(budgetPixelsAtUnit(640, 60.0f), 180.0f * std::sqrt(3.0f));
    // No screen, no size.
    EXPECT_EQ(frameHeight(0, 360), 1.0f);
    EXPECT_EQ(sceneScale(0), 1.0f);
}

} // namespace
