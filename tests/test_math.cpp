/*
 * Checks the platform math and random helpers against values worked out by hand. It covers the
 * perspective matrix's entries and depth range, rotation direction, the zero result for a singular
 * inverse, normalizing a zero vector, and repeatable seeded sequences.
 */
#include "platform/Math.hpp"
#include "platform/Random.hpp"
#include <gtest/gtest.h>

using namespace FW;

TEST(Math, PerspectiveMatchesHandComputedEntries)
{
    // fov 90 degrees: t = tan(pi/4) = 1.
    Mat4f p = Mat4f::perspective(90.0f, 1.0f, 100.0f, 0.5f);
    EXPECT_NEAR(p.get(0, 0), 1.0f, 1e-6f);
    // With these arguments, (1,1) comes out twice (0,0): 2 against 1.
    EXPECT_NEAR(p.get(1, 1), 2.0f, 1e-6f);
    // With near 1 and far 100 mapped to depth 0..1, entries (2,2) and (2,3) are both far / (near -
    // far) = 100 / -99.
    EXPECT_NEAR(p.get(2, 2), 100.0f / (1.0f - 100.0f), 1e-6f);
    EXPECT_NEAR(p.get(2, 3), 100.0f / (1.0f - 100.0f), 1e-6f);
    EXPECT_EQ(p.get(3, 2), -1.0f);
    EXPECT_EQ(p.get(3, 3), 0.0f);
    // Column-major storage: m23 lives at index 3 * 4 + 2.
    EXPECT_EQ(p.m[14], p.get(2, 3));
    // Depth 0 at the near plane, 1 at the far plane.
    EXPECT_NEAR(p.transformPoint(Vec3f(0, 0, -1)).z, 0.0f, 1e-6f);
    EXPECT_NEAR(p.transformPoint(Vec3f(0, 0, -100)).z, 1.0f, 1e-5f);
}

TEST(Math, RotationIsRightHandedAndZeroAxisIsIdentity)
{
    // A quarter turn about +z takes +x to +y, which is the right-handed direction.
    Mat3f r = Mat3f::rotation(Vec3f(0, 0, 1), FW_PI / 2);
    Vec3f v = r * Vec3f(1, 0, 0);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    Vec3f w = Mat3f::rotation(Vec3f(1, 0, 0), FW_PI / 2) * Vec3f(0, 1, 0);
    EXPECT_NEAR(w.z, 1.0f, 1e-6f);
    // A zero axis gives Mat3f(), with no division by the axis length.
    EXPECT_TRUE(Mat3f::rotation(Vec3f(0, 0, 0), 1.0f) == Mat3f());
}

TEST(Math, InverseOfSingularIsZeroAndRegularRoundTrips)
{
    // The zero y scale makes the matrix singular, so inverted() must return all zeros.
    Mat4f s = Mat4f::scale(Vec3f(1, 0, 1));
    Mat4f z;
    z.setZero();
    EXPECT_TRUE(s.inverted() == z);
    Mat3f s3 = Mat3f::scale(Vec3f(0, 1, 1));
    Mat3f z3;
    z3.setZero();
    EXPECT_TRUE(s3.inverted() == z3);

    // The product with its inverse must be within 1e-5 of the identity.
    Mat4f a = Mat4f::translate(Vec3f(1, 2, 3)) * Mat4f(Mat3f::rotation(Vec3f(1, 1, 0), 0.7f));
    Mat4f i = a * a.inverted();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(i.get(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
}

TEST(Math, NormalizingZeroGivesZero)
{
    EXPECT_TRUE(Vec3f(0, 0, 0).normalized() == Vec3f(0, 0, 0));
    EXPECT_NEAR(Vec3f(3, 4, 0).normalized().length(), 1.0f, 1e-6f);
}

TEST(Random, SameSeedSameSequenceAndUnitRange)
{
    Random a(1234), b(1234);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.getU32(), b.getU32());
    Random c;
    for (int i = 0; i < 10000; ++i) {
        F32 f = c.getF32();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    // Seeded back to back from the clock, two generators still differ.
    Random d, e;
    EXPECT_NE(d.getU32(), e.getU32());
}
