// Dual-number curves: every arithmetic rule against a central difference, the quotient where
// the divisor squared leaves the float range, the three formulas' samples and tangents
// against finite differences of their positions, closed ends, and zero steps.
#include "toolkit/geometry/DualCurve.hpp"
#include <cmath>
#include <gtest/gtest.h>

using namespace FW;

TEST(DualCurve, RulesMatchCentralDifferences)
{
    struct Case { const char* what; std::function<Dual(Dual)> f; F32 x; };
    const Case cases[] = {
        {"a + b", [](Dual a) { return a + constantDual(3) * a; }, 0.7f},
        {"a - b", [](Dual a) { return a - sin(a); }, 1.1f},
        {"a x b", [](Dual a) { return a * a * a; }, -1.3f},
        {"a / b", [](Dual a) { return sin(a) / (a * a + constantDual(1)); }, 0.9f},
        {"sin", [](Dual a) { return sin(a * constantDual(2)); }, 0.4f},
        {"cos", [](Dual a) { return cos(a); }, 2.0f},
        {"sqrt", [](Dual a) { return sqrt(a); }, 2.5f},
        {"exp", [](Dual a) { return exp(a * a); }, 0.6f},
    };
    for (const Case& c : cases) {
        // A derivative seed of 1 makes d.derivative the derivative of f at x.
        Dual d = c.f(makeDual(c.x, 1));
        const F32 h = 1e-3f;
        // A central difference with h = 1e-3 has an error of order h squared, well inside the
        // tolerance below.
        F32 fd = (c.f(constantDual(c.x + h)).value - c.f(constantDual(c.x - h)).value) / (2 * h);
        EXPECT_FLOAT_EQ(d.value, c.f(constantDual(c.x)).value) << c.what;
        // The tolerance is relative once the slope passes 1: 2e-3 times the larger of 1 and its
        // size.
        EXPECT_NEAR(d.derivative, fd, 2e-3f * std::max(1.0f, std::fabs(fd))) << c.what;
    }
    // (3+ε)² = 9 + 6ε; 1/(2+ε) has derivative -1/2² = -0.25; sqrt(4+ε) has derivative 1/(2·2) =
    // 0.25, all exact in float.
    Dual sq = makeDual(3, 1) * makeDual(3, 1);
    EXPECT_EQ(sq.value, 9.0f);
    EXPECT_EQ(sq.derivative, 6.0f);
    Dual q = makeDual(1, 0) / makeDual(2, 1);
    EXPECT_EQ(q.value, 0.5f);
    EXPECT_EQ(q.derivative, -0.25f);
    Dual r = sqrt(makeDual(4, 1));
    EXPECT_EQ(r.value, 2.0f);
    EXPECT_EQ(r.derivative, 0.25f);

    // 1 / b.v^2 would be 0 (1e30 squared overflows) or infinite (1e-30 squared underflows).
    for (F32 b : {1e30f, 1e-30f, -3e25f}) {
        // (2b + ε)/b has value 2 and derivative 1/b, which the quotient must give even at these
        // extremes.
        Dual e = makeDual(2 * b, 1) / makeDual(b, 0);
        EXPECT_FLOAT_EQ(e.value, 2.0f) << b;
        EXPECT_FLOAT_EQ(e.derivative, 1.0f / b) << b;
    }
}

TEST(DualCurve, SamplesAndTangentsMatchTheirPositions)
{
    const F32 R = 1.0f;
    // 100 steps over [0, 4π] give 101 samples, both ends included.
    Curve v = evalCurveFunction([&](F32 t) { return vivianiCurve(R, t); }, 100, 0.0f, 4 * FW_PI);
    ASSERT_EQ(v.size(), 101u);
    // With R = 1 the curve starts and ends at (2, 0, 0).
    for (const CurvePoint& p : {v.front(), v.back()}) {
        EXPECT_NEAR(p.V.x, 2.0f, 1e-5f);
        EXPECT_NEAR(p.V.y, 0.0f, 1e-5f);
        EXPECT_NEAR(p.V.z, 0.0f, 1e-5f);
    }
    // The closed curve's frames meet at its ends.
    EXPECT_NEAR(v.front().N.dot(v.back().N), 1.0f, 1e-3f);
    EXPECT_EQ(v.front().K, Vec3f(1, 1, 1));
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        // The chord between neighbours approximates the tangent; a dot product above 0.99 keeps
        // them within about 8 degrees.
        Vec3f fd = (v[i + 1].V - v[i - 1].V).normalized();
        ASSERT_GT(fd.dot(v[i].T), 0.99f) << i;
        ASSERT_NEAR(v[i].N.dot(v[i].T), 0.0f, 1e-4f) << i;
        ASSERT_NEAR(v[i].B.length(), 1.0f, 1e-4f) << i;
    }

    // 4 steps give 5 samples at t = i·π/2, alternating between (1, 0, 0) and the origin.
    Curve d = evalDualCurve(4);
    ASSERT_EQ(d.size(), 5u);
    const Vec3f expected[5] = {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR((d[i].V - expected[i]).length(), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(d[i].t, i * FW_PI / 2, 1e-5f);
    }
    Curve fine = evalDualCurve(400);
    for (size_t i = 1; i + 1 < fine.size(); ++i) {
        Vec3f fd = (fine[i + 1].V - fine[i - 1].V).normalized();
        ASSERT_GT(fd.dot(fine[i].T), 0.99f) << i;
    }

    // At t = 0 the heart sits at y = 5 with both derivatives zero, a point where the tangent
    // vanishes.
    DualParamCoord h = heartCurve(0.0f);
    EXPECT_NEAR(h.y.value, 5.0f, 1e-6f);
    EXPECT_EQ(h.x.derivative, 0.0f);
    EXPECT_NEAR(h.y.derivative, 0.0f, 1e-6f);
    Curve heart = evalCurveFunction(heartCurve, 8, 0.0f, 2 * FW_PI);
    // A vanishing derivative gives a zero tangent, and the frame must still stay finite at every
    // sample.
    EXPECT_EQ(heart[0].T, Vec3f(0, 0, 0));
    for (const CurvePoint& p : heart)
        ASSERT_TRUE(std::isfinite(p.N.x) && std::isfinite(p.B.x));
}

TEST(DualCurve, ZeroStepsGiveOneSampleAtTheStart)
{
    // Zero steps give a single sample at the start, t = 1, never reaching the end at 3.
    Curve c = evalCurveFunction([](F32 t) { return vivianiCurve(2.0f, t); }, 0, 1.0f, 3.0f);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].t, 1.0f);
    EXPECT_EQ(c[0].V, Vec3f(vivianiCurve(2.0f, 1.0f).x.value, vivianiCurve(2.0f, 1.0f).y.value,
                            vivianiCurve(2.0f, 1.0f).z.value));
    Curve d = evalDualCurve(0);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].V, Vec3f(1, 0, 0));
    // Even a single sample, with no neighbour to lean on, gets a finite normal.
    EXPECT_TRUE(std::isfinite(d[0].N.x));
}
