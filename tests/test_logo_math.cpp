// The particle logo's small pure functions: the light's view of the scene, the screen
// position the light shafts stream from, and the bounded change of the curl step.
#include "scenes/ParticleLogoSDF.hpp"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace FW;

namespace {

const Vec3f LogoLight(0.0f, 50.0f, 0.0f);

bool insideClipVolume(const Vec4f& c)
{
    return c.w > 0.0f && std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && std::fabs(c.z) <= c.w;
}

// The rotation part of the light matrix, without its projection.
Mat4f lightView(const Vec3f& lightPos)
{
    return Mat4f::perspective(90.0f, 1.0f, 150.0f, 1.0f).inverted() * computeLightMatrix(lightPos);
}

} // namespace

TEST(LogoLightMatrix, TheSceneLiesInsideTheLightsView)
{
    Mat4f l = computeLightMatrix(LogoLight);
    // The origin, and the corners of the logo's box as the model scale 5 places them.
    EXPECT_TRUE(insideClipVolume(l * Vec4f(0, 0, 0, 1)));
    for (int i = 0; i < 8; ++i) {
        Vec4f p((i & 1) ? 25.0f : -25.0f, (i & 2) ? 5.5f : -5.5f, (i & 4) ? 1.5f : -1.5f, 1.0f);
        EXPECT_TRUE(insideClipVolume(l * p)) << "corner " << i;
    }
    // Nearer points get smaller depths: the top of the logo is in front of its bottom.
    Vec4f top = l * Vec4f(0, 5.5f, 0, 1), bottom = l * Vec4f(0, -5.5f, 0, 1);
    EXPECT_LT(top.z / top.w, bottom.z / bottom.w);
}

TEST(LogoLightMatrix, PointsBehindTheLightOrBeyondItsRangeAreOutside)
{
    Mat4f l = computeLightMatrix(LogoLight);
    struct Case { Vec3f p; const char* what; };
    const Case cases[] = {
        {Vec3f(0, 60, 0), "above the light"},
        {Vec3f(0, 49.5f, 0), "nearer than the near plane"},
        {Vec3f(0, -120, 0), "beyond the far plane"},
        {Vec3f(80, 0, 0), "outside the 90 degree cone"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(insideClipVolume(l * Vec4f(c.p, 1.0f))) << c.what;
}

TEST(LogoLightMatrix, TheViewIsAProperRotationLookingDownMinusZ)
{
    struct Case { Vec3f light; };
    const Case cases[] = {{LogoLight}, {Vec3f(10, 20, 30)}, {Vec3f(-40, 0, 0)}, {Vec3f(0, 0, 0)}, {Vec3f(0, -7, 0)}};
    for (const Case& c : cases) {
        Mat4f v = lightView(c.light);
        Mat3f r = v.getXYZ();
        EXPECT_NEAR(r.det(), 1.0f, 1e-4f) << "light " << c.light.x << "," << c.light.y << "," << c.light.z;
        Mat3f rrt = r * r.transposed();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(rrt(i, j), i == j ? 1.0f : 0.0f, 1e-4f);
        // The light position maps to the eye; the origin (when it is not the light) lies
        // straight ahead, on the view's -z axis.
        Vec4f eye = v * Vec4f(c.light, 1.0f);
        EXPECT_NEAR(Vec3f(eye.x, eye.y, eye.z).length(), 0.0f, 1e-4f);
        if (c.light.length() > 0.0f) {
            Vec4f o = v * Vec4f(0, 0, 0, 1);
            EXPECT_NEAR(o.x, 0.0f, 1e-4f);
            EXPECT_NEAR(o.y, 0.0f, 1e-4f);
            EXPECT_NEAR(o.z, -c.light.length(), 1e-3f);
        }
    }
}

TEST(LogoLightMatrix, ALightAboveSeesWorldZAsItsUp)
{
    Mat4f v = lightView(LogoLight);
    Vec4f y = v.getRow(1), z = v.getRow(2);
    EXPECT_NEAR(y.z, 1.0f, 1e-5f);   // the second row is (0, 0, 1): image up is world +z
    EXPECT_NEAR(z.y, 1.0f, 1e-5f);   // the third row is -f = (0, 1, 0)
}

TEST(LogoLightScreen, ProjectsToTextureCoordinates)
{
    Mat4f identity;
    Vec2f s;
    ASSERT_TRUE(lightScreenPosition(identity, Vec3f(0, 0, 0), s));
    EXPECT_FLOAT_EQ(s.x, 0.5f);
    EXPECT_FLOAT_EQ(s.y, 0.5f);
    ASSERT_TRUE(lightScreenPosition(identity, Vec3f(-1, 1, 0), s));
    EXPECT_FLOAT_EQ(s.x, 0.0f);
    EXPECT_FLOAT_EQ(s.y, 1.0f);

    // The scene's own case: the camera at (-4, 5, 50) looking down -z sees the sprite at
    // (0, 0, -100) a little right of and below the centre.
    Mat4f view = Mat4f::translate(Vec3f(4, -5, -50));
    Mat4f mvp = Mat4f::perspective(70.0f, 0.5f, 14950.0f, 9.0f / 16.0f) * view * Mat4f::scale(Vec3f(5.0f));
    ASSERT_TRUE(lightScreenPosition(mvp, Vec3f(0, 0, -20), s));
    EXPECT_GT(s.x, 0.5f);
    EXPECT_LT(s.x, 0.6f);
    EXPECT_LT(s.y, 0.5f);
    EXPECT_GT(s.y, 0.4f);
}

TEST(LogoLightScreen, NoPositionOnOrBehindTheCameraPlane)
{
    Mat4f proj = Mat4f::perspective(70.0f, 0.5f, 100.0f, 9.0f / 16.0f);
    struct Case { Vec3f p; bool visible; const char* what; };
    const Case cases[] = {
        {Vec3f(0, 0, -10), true, "in front"},
        {Vec3f(0, 0, 10), false, "behind"},
        {Vec3f(3, 2, 0), false, "on the camera plane (w = 0)"},
        {Vec3f(0, 0, std::numeric_limits<F32>::quiet_NaN()), false, "NaN"},
    };
    for (const Case& c : cases) {
        Vec2f s(-7.0f, -7.0f);
        EXPECT_EQ(lightScreenPosition(proj, c.p, s), c.visible) << c.what;
        if (!c.visible) {
            EXPECT_EQ(s, Vec2f(-7.0f, -7.0f)) << c.what << ": the output is left alone";
        } else {
            EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y)) << c.what;
        }
    }
    // A camera turned round: the sprite that was ahead is now behind.
    Mat4f turned = proj * Mat4f(Mat3f::rotation(Vec3f(0, 1, 0), FW_PI));
    Vec2f s;
    EXPECT_FALSE(lightScreenPosition(turned, Vec3f(0, 0, -10), s));
}

TEST(LogoCurlRatio, RelativeChangeWithGuardAndBound)
{
    const F32 nan = std::numeric_limits<F32>::quiet_NaN();
    const F32 inf = std::numeric_limits<F32>::infinity();
    struct Case { F32 current, previous, expected; const char* what; };
    const Case cases[] = {
        {0.5f, 0.5f, 1.0f, "unchanged"},
        {1.0f, 0.5f, 2.0f, "doubled"},
        {0.25f, 1.0f, 0.25f, "quartered"},
        {0.0f, 0.3f, 0.0f, "back to rest"},
        {-0.5f, 0.5f, -1.0f, "sign change"},
        {1.0f, 0.0f, 1.0f, "previous zero"},
        {1.0f, 9e-8f, 1.0f, "previous below the guard"},
        {1.0f, -9e-8f, 1.0f, "negative previous below the guard"},
        {1.0f, 1e-7f, MaxCurlRatio, "just above the guard: bounded"},
        {-1.0f, 1e-7f, -MaxCurlRatio, "just above the guard, negative: bounded"},
        {3.0f, 0.5f, MaxCurlRatio, "six times: bounded"},
        {nan, 0.5f, 1.0f, "NaN step"},
        {1.0f, nan, 1.0f, "NaN previous"},
        {inf, 0.5f, 1.0f, "infinite step"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(curlRatio(c.current, c.previous), c.expected) << c.what;
}
