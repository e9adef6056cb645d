// Curves and moving frames: sample counts, joints, references, frames, K, closing.
#include "toolkit/geometry/Curve.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstddef>
#include <limits>

using namespace FW;

namespace {

const F32 kEps = 1e-5f;

void expectVec(const Vec3f& a, const Vec3f& b, F32 eps = kEps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Unit N and B, both perpendicular to T and to each other.
void expectOrthonormalFrame(const CurvePoint& p, F32 eps = 1e-4f)
{
    EXPECT_NEAR(p.N.length(), 1.0f, eps);
    EXPECT_NEAR(p.B.length(), 1.0f, eps);
    EXPECT_NEAR(dot(p.N, p.B), 0.0f, eps);
    Vec3f t = p.T.normalized();
    EXPECT_NEAR(dot(p.N, t), 0.0f, eps);
    EXPECT_NEAR(dot(p.B, t), 0.0f, eps);
}

std::vector<Vec3f> fourPoints()
{
    return {Vec3f(0, 0, 0), Vec3f(1, 2, 0), Vec3f(3, 3, 1), Vec3f(4, 0, 2)};
}

} // namespace

TEST(Curve, CurvePointIsA64ByteRecordInFieldOrder)
{
    EXPECT_EQ(sizeof(CurvePoint), 64u);
    EXPECT_EQ(offsetof(CurvePoint, V), 0u);
    EXPECT_EQ(offsetof(CurvePoint, T), 12u);
    EXPECT_EQ(offsetof(CurvePoint, N), 24u);
    EXPECT_EQ(offsetof(CurvePoint, B), 36u);
    EXPECT_EQ(offsetof(CurvePoint, K), 48u);
    EXPECT_EQ(offsetof(CurvePoint, t), 60u);
}

TEST(Curve, CatmullRomSampleCountsFollowSegmentsTimesStepsPlusOne)
{
    struct Case { size_t n; U32 steps; size_t samples; };
    const Case cases[] = {{4, 10, 33}, {5, 20, 84}, {6, 1, 10}, {4, 240, 723}, {4, 500, 1503}, {4, 0, 3}};
    for (const Case& c : cases) {
        std::vector<Vec3f> pts;
        for (size_t i = 0; i < c.n; ++i)
            pts.push_back(Vec3f((F32)i, (F32)(i * i), 0.5f * (F32)i));
        Curve curve = evalCatmullRomspline(pts, c.steps, false, 0, 0);
        EXPECT_EQ(curve.size(), c.samples) << "n " << c.n << " steps " << c.steps;
    }
}

TEST(Curve, CatmullRomJointsAndEndsLieOnControlPoints)
{
    std::vector<Vec3f> P = fourPoints();
    Curve c = evalCatmullRomspline(P, 10, false, 0, 0);
    ASSERT_EQ(c.size(), 33u);
    struct Joint { size_t index; size_t point; F32 t; };
    const Joint joints[] = {{0, 0, 0.0f}, {10, 1, 1.0f}, {11, 1, 1.0f}, {21, 2, 2.0f}, {22, 2, 2.0f}, {32, 3, 3.0f}};
    for (const Joint& j : joints) {
        expectVec(c[j.index].V, P[j.point]);
        EXPECT_NEAR(c[j.index].t, j.t, 1e-5f) << "sample " << j.index;
    }
    // The mirrored end point makes the start head straight for P_1.
    expectVec(c[0].T, (P[1] - P[0]).normalized());
    // Duplicated joints carry the same frame.
    expectVec(c[10].N, c[11].N);
    expectVec(c[10].B, c[11].B);
}

TEST(Curve, CatmullRomMiddleSegmentMatchesCatmullRomPoint)
{
    std::vector<Vec3f> P = fourPoints();
    Curve c = evalCatmullRomspline(P, 10, false, 0, 0);
    // Segment 1 runs from P_1 to P_2 over samples 11 .. 21; sample 16 is u = 0.5.
    for (int i = 0; i <= 10; ++i)
        expectVec(c[11 + i].V, catmullRomPoint(P[0], P[1], P[2], P[3], 0.1f * (F32)i), 1e-4f);
}

TEST(Curve, CatmullRomBezierPointsEqualTheMatrixForm)
{
    Vec3f E[4] = {Vec3f(-1, 0, 2), Vec3f(0, 1, 0), Vec3f(2, 3, -1), Vec3f(5, 1, 1)};
    Mat4f m = geometryMatrix(E[0], E[1], E[2], E[3]) * catmullRomBasis() * bezierBasis().inverted();
    Vec3f b[4] = {E[1], E[1] + (E[2] - E[0]) / 6.0f, E[2] - (E[3] - E[1]) / 6.0f, E[2]};
    for (int i = 0; i < 4; ++i) {
        expectVec(m.getCol(i).getXYZ(), b[i]);
        EXPECT_NEAR(m.getCol(i).w, 1.0f, kEps);
    }
    Mat4f s = geometryMatrix(E[0], E[1], E[2], E[3]) * bsplineBasis() * bezierBasis().inverted();
    Vec3f c[4] = {(E[0] + E[1] * 4.0f + E[2]) / 6.0f, (E[1] * 2.0f + E[2]) / 3.0f, (E[1] + E[2] * 2.0f) / 3.0f,
                  (E[1] + E[2] * 4.0f + E[3]) / 6.0f};
    for (int i = 0; i < 4; ++i)
        expectVec(s.getCol(i).getXYZ(), c[i]);
}

TEST(Curve, InitialReferenceTableAndFallbacks)
{
    struct Case { Vec3f a, b, expected; };
    const Case cases[] = {
        {Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, -1)},   // (0,1,0) x X
        {Vec3f(0, 0, 0), Vec3f(0, 0, 2), Vec3f(0, 1, 0)},    // (0,0,2) x X = (0,2,0)
        {Vec3f(0, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 0, -1)},
        {Vec3f(1, 5, 5), Vec3f(4, 5, 5), Vec3f(0, 0, 1)},    // along x: the y-axis fallback
        {Vec3f(2, 2, 2), Vec3f(2, 2, 2), Vec3f(0, 0, 0)},    // no direction at all
    };
    for (const Case& c : cases)
        expectVec(initialReference(c.a, c.b), c.expected);
}

TEST(Curve, CatmullRomAlongTheXAxisTakesTheYAxisFallback)
{
    std::vector<Vec3f> P = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 0, 0), Vec3f(3, 0, 0)};
    Curve c = evalCatmullRomspline(P, 4, false, 0, 0);
    // Reference (0,0,1): N = (0,0,1) x (1,0,0) = (0,1,0), B = T x N = (0,0,1).
    for (const CurvePoint& p : c) {
        expectVec(p.T, Vec3f(1, 0, 0));
        expectVec(p.N, Vec3f(0, 1, 0));
        expectVec(p.B, Vec3f(0, 0, 1));
        expectVec(p.K, Vec3f(0, 0, 0));
    }
}

TEST(Curve, ZeroReferencePicksAFramePerpendicularToTheFirstTangent)
{
    // P_0 == P_2: the reference is zero. The frame must still be a frame.
    std::vector<Vec3f> P = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 0), Vec3f(0, 1, 1), Vec3f(2, 1, 0)};
    Curve c = evalCatmullRomspline(P, 8, false, 0, 0);
    ASSERT_EQ(c.size(), 36u);
    // First tangent (1,0,0); the least-aligned axis is y, reference (1,0,0) x (0,1,0) = (0,0,1).
    expectVec(c[0].T, Vec3f(1, 0, 0));
    expectVec(c[0].N, Vec3f(0, 1, 0));
    expectVec(c[0].B, Vec3f(0, 0, 1));
    for (const CurvePoint& p : c)
        expectOrthonormalFrame(p);
}

TEST(Curve, ZeroTangentCarriesThePreviousFrame)
{
    // P_0 == P_2 makes the tangent at the joint P_1 vanish: (P_2 - P_0) / 2 = 0.
    std::vector<Vec3f> P = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 0), Vec3f(0, 2, 0)};
    Curve c = evalCatmullRomspline(P, 6, false, 0, 0);
    ASSERT_EQ(c.size(), 21u);
    // Samples 6 and 7 are the joint at P_1.
    expectVec(c[6].T, Vec3f(0, 0, 0));
    expectVec(c[7].T, Vec3f(0, 0, 0));
    expectVec(c[6].N, c[5].N);
    expectVec(c[6].B, c[5].B);
    for (const CurvePoint& p : c) {
        EXPECT_NEAR(p.N.length(), 1.0f, 1e-4f);
        EXPECT_NEAR(p.B.length(), 1.0f, 1e-4f);
    }
    // Past the joint the frame is a proper frame again.
    for (size_t i = 8; i < c.size(); ++i)
        expectOrthonormalFrame(c[i]);
}

TEST(Curve, StandingStillSegmentKeepsAUnitFrame)
{
    Vec3f p(1, 2, 3);
    Curve c = evalBezierSegment(p, p, p, p, Vec3f(0, 0, 1), 4, 0.0f);
    ASSERT_EQ(c.size(), 5u);
    for (const CurvePoint& s : c) {
        expectVec(s.V, p);
        expectVec(s.K, Vec3f(0, 0, 0));
        EXPECT_NEAR(s.N.length(), 1.0f, kEps);
        expectVec(s.B, Vec3f(0, 0, 1));
        EXPECT_NEAR(dot(s.N, s.B), 0.0f, kEps);
    }
}

TEST(Curve, BsplineWindowsCountsAndEnds)
{
    struct Case { size_t n; U32 steps; size_t samples; };
    const Case cases[] = {{10, 60, 427}, {4, 10, 11}, {5, 10, 22}, {3, 10, 0}, {1, 10, 0}, {0, 10, 0}, {6, 0, 3}};
    for (const Case& c : cases) {
        std::vector<Vec3f> pts;
        for (size_t i = 0; i < c.n; ++i)
            pts.push_back(Vec3f((F32)i, std::sin((F32)i), 0.25f * (F32)(i % 3)));
        Curve curve = evalBspline(pts, c.steps, false, 0, 0);
        ASSERT_EQ(curve.size(), c.samples) << "n " << c.n;
        if (curve.empty())
            continue;
        // The curve starts and ends at the B-spline averages, not on the control points.
        size_t n = c.n;
        expectVec(curve.front().V, (pts[0] + pts[1] * 4.0f + pts[2]) / 6.0f);
        EXPECT_NEAR(curve.front().t, 0.0f, kEps);
        if (c.steps > 0) {
            expectVec(curve.back().V, (pts[n - 3] + pts[n - 2] * 4.0f + pts[n - 1]) / 6.0f);
            EXPECT_NEAR(curve.back().t, 1.0f, 1e-5f);
        }
    }
}

TEST(Curve, BsplineCoincidentFirstPointsUseTheYAxisReference)
{
    std::vector<Vec3f> P = {Vec3f(0, 0, 0), Vec3f(0, 0, 0), Vec3f(1, 0, 1), Vec3f(2, 0, 0), Vec3f(3, 1, 0)};
    Curve c = evalBspline(P, 10, false, 0, 0);
    ASSERT_EQ(c.size(), 22u);
    // T = (P_2 - P_0) / 6 normalised = (1,0,1)/sqrt2; N = (0,1,0) x T = (1,0,-1)/sqrt2.
    F32 h = 1.0f / std::sqrt(2.0f);
    expectVec(c[0].T, Vec3f(h, 0, h));
    expectVec(c[0].N, Vec3f(h, 0, -h));
    expectVec(c[0].B, cross(c[0].T, c[0].N));
    for (const CurvePoint& p : c)
        expectOrthonormalFrame(p);
}

TEST(Curve, BezierPointCountsAndParameters)
{
    std::vector<Vec3f> five(5), seven, four;
    for (int i = 0; i < 7; ++i)
        seven.push_back(Vec3f((F32)i, (F32)(i % 2), 0));
    four.assign(seven.begin(), seven.begin() + 4);
    EXPECT_TRUE(evalBezier(five, 100, false, 0, 0).empty());
    EXPECT_TRUE(evalBezier({}, 100, false, 0, 0).empty());
    EXPECT_TRUE(evalBezier({Vec3f()}, 100, false, 0, 0).empty());

    Curve c = evalBezier(seven, 100, false, 0, 0);
    ASSERT_EQ(c.size(), 202u);
    EXPECT_NEAR(c[0].t, 0.0f, kEps);
    EXPECT_NEAR(c[100].t, 1.0f, 1e-5f);
    EXPECT_NEAR(c[101].t, 0.0f, kEps);
    EXPECT_NEAR(c[201].t, 1.0f, 1e-5f);
    expectVec(c[0].V, seven[0]);
    expectVec(c[100].V, seven[3], 1e-4f);
    expectVec(c[201].V, seven[6], 1e-4f);

    Curve d = evalBezier(four, 4, false, 0, 0);
    ASSERT_EQ(d.size(), 5u);
    // Bernstein at 1/2: (b0 + 3 b1 + 3 b2 + b3) / 8.
    expectVec(d[2].V, (four[0] + four[1] * 3.0f + four[2] * 3.0f + four[3]) / 8.0f);
}

TEST(Curve, TorusKnotSampleZeroAndQuarter)
{
    Curve c = evalTorusKnot(400);
    ASSERT_EQ(c.size(), 401u);
    const CurvePoint& p = c[0];
    expectVec(p.V, Vec3f(3, 0, 0));
    expectVec(p.T, Vec3f(0, 6, 3));   // the raw derivative
    expectVec(p.N, Vec3f(1, 0, 0));
    F32 r5 = std::sqrt(5.0f);
    expectVec(p.B, Vec3f(0, 1.0f / r5, -2.0f / r5));
    // P''(0) = (-21, 0, 0): |P''| N = (21, 0, 0).
    expectVec(p.K, Vec3f(21, 0, 0), 1e-4f);
    EXPECT_EQ(p.t, 0.0f);
    EXPECT_GT(p.T.length(), 6.0f);

    // s = pi/2: V = (-2, 0, -1), T = (-3, -4, 0).
    expectVec(c[100].V, Vec3f(-2, 0, -1), 1e-5f);
    expectVec(c[100].T, Vec3f(-3, -4, 0), 1e-4f);
    EXPECT_NEAR(c[100].t, 6.2831855f / 4.0f, 1e-5f);

    // Closed: both ends at (3,0,0), and the correction makes the end normals meet.
    expectVec(c[400].V, Vec3f(3, 0, 0), 1e-4f);
    expectVec(c[400].N, c[0].N, 1e-4f);
    expectVec(c[400].B, c[0].B, 1e-4f);
    for (const CurvePoint& s : c)
        expectOrthonormalFrame(s);
}

TEST(Curve, TorusKnotZeroStepsIsOneSample)
{
    Curve c = evalTorusKnot(0);
    ASSERT_EQ(c.size(), 1u);
    expectVec(c[0].V, Vec3f(3, 0, 0));
    EXPECT_EQ(c[0].t, 0.0f);
}

TEST(Curve, CircleSamples)
{
    Curve c = evalCircle(2.0f, 4);
    ASSERT_EQ(c.size(), 5u);
    const Vec3f V[5] = {Vec3f(2, 0, 0), Vec3f(0, 2, 0), Vec3f(-2, 0, 0), Vec3f(0, -2, 0), Vec3f(2, 0, 0)};
    const Vec3f T[5] = {Vec3f(0, 1, 0), Vec3f(-1, 0, 0), Vec3f(0, -1, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
    for (int i = 0; i < 5; ++i) {
        expectVec(c[i].V, V[i]);
        expectVec(c[i].T, T[i]);
        expectVec(c[i].N, -V[i] / 2.0f);
        expectVec(c[i].B, Vec3f(0, 0, 1));
        EXPECT_NEAR(c[i].K.length(), 0.5f, kEps);
        expectVec(c[i].K, c[i].N / 2.0f);
        EXPECT_NEAR(c[i].t, (F32)i * 6.2831855f / 4.0f, 1e-5f);
    }
}

TEST(Curve, CircleAnglesAreTurnTimesIndexThenTimesReciprocalSteps)
{
    // theta = (i * 6.2831855) * (1 / steps) in single precision. Grouping the turn with the
    // reciprocal first lands one ulp off for these samples.
    struct Case { U32 steps, i; F32 theta; };
    const Case cases[] = {{6, 5, 5.23598814f}, {10, 7, 4.39823008f}, {10, 9, 5.6548667f},
                          {12, 5, 2.61799407f}, {12, 10, 5.23598814f}};
    for (const Case& c : cases) {
        Curve circle = evalCircle(1.0f, c.steps);
        ASSERT_EQ(circle.size(), (size_t)c.steps + 1);
        EXPECT_EQ(circle[c.i].t, c.theta) << c.steps << " steps, sample " << c.i;
        EXPECT_EQ(circle[c.i].V.x, std::cos(c.theta));
        EXPECT_EQ(circle[c.i].V.y, std::sin(c.theta));
    }
}

TEST(Curve, CircleDegenerateInputsGiveOneSample)
{
    Curve z = evalCircle(2.0f, 0);
    ASSERT_EQ(z.size(), 1u);
    expectVec(z[0].V, Vec3f(2, 0, 0));
    expectVec(z[0].K, Vec3f(-0.5f, 0, 0));

    Curve r = evalCircle(0.0f, 8);
    ASSERT_EQ(r.size(), 1u);
    expectVec(r[0].V, Vec3f(0, 0, 0));
    expectVec(r[0].K, Vec3f(0, 0, 0));
    EXPECT_FALSE(std::isnan(r[0].K.x));
}

TEST(Curve, LineAndLength)
{
    Curve l = evalLine(1.5f);
    ASSERT_EQ(l.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        expectVec(l[i].V, Vec3f(1.5f, 1.5f, 1.5f));
        expectVec(l[i].T, Vec3f());
        expectVec(l[i].N, Vec3f());
        expectVec(l[i].B, Vec3f());
        expectVec(l[i].K, Vec3f());
        EXPECT_EQ(l[i].t, (F32)i);
    }
    EXPECT_EQ(curveLength(l), 0.0f);
    EXPECT_EQ(curveLength(Curve()), 0.0f);
    EXPECT_EQ(curveLength(Curve(1)), 0.0f);
    // The four-step circle of radius 1 is a square of side sqrt 2.
    EXPECT_NEAR(curveLength(evalCircle(1.0f, 4)), 4.0f * std::sqrt(2.0f), 1e-5f);
}

TEST(Curve, CatmullRomPointEndsAndMiddle)
{
    Vec3f p0(0, 0, 0), p1(1, 10, -1), p2(3, 20, 2), p3(4, 30, 7);
    expectVec(catmullRomPoint(p0, p1, p2, p3, 0.0f), p1);
    expectVec(catmullRomPoint(p0, p1, p2, p3, 1.0f), p2);
    // x: 0.5 (2 + 3/2 + 3/4 - 1/4) = 2; y is linear: 15; z: 0.5 (-2 + 1 + 6/4 + (-3-6+7)/8) = 0.125.
    expectVec(catmullRomPoint(p0, p1, p2, p3, 0.5f), Vec3f(2.0f, 15.0f, 0.125f));
}

TEST(Curve, CloseCurveFramesOpenAndClosed)
{
    const F32 angles[] = {0.4f, -0.7f, 2.5f};
    for (F32 angle : angles) {
        // Closed polygon in the xy plane, all tangents along z, normals twisting by angle.
        const int m = 5;
        Curve c(m);
        for (int i = 0; i < m; ++i) {
            F32 a = angle * (F32)i / (F32)(m - 1);
            c[i].V = (i == 0 || i == m - 1) ? Vec3f(0, 0, 0) : Vec3f((F32)i, 1, 0);
            c[i].T = Vec3f(0, 0, 2);   // need not be unit
            c[i].N = Vec3f(std::cos(a), std::sin(a), 0);
            c[i].B = Vec3f(-std::sin(a), std::cos(a), 0);
            c[i].K = c[i].N * 3.0f;
        }
        Curve open = c;
        open.back().V = Vec3f(1e-3f, 0, 0);
        Curve openCopy = open;
        closeCurveFrames(open);
        for (int i = 0; i < m; ++i)
            expectVec(open[i].N, openCopy[i].N, 0.0f);

        closeCurveFrames(c);
        for (int i = 0; i < m; ++i) {
            expectVec(c[i].N, Vec3f(1, 0, 0), 1e-5f);
            expectVec(c[i].B, Vec3f(0, 1, 0), 1e-5f);
            expectVec(c[i].K, Vec3f(3, 0, 0), 1e-5f);
        }
    }
}

TEST(Curve, CloseCurveFramesThresholdsAndTinyCurves)
{
    Curve c(3);
    for (CurvePoint& p : c) {
        p.T = Vec3f(0, 0, 1);
        p.N = Vec3f(1, 0, 0);
        p.B = Vec3f(0, 1, 0);
    }
    c[1].V = Vec3f(1, 0, 0);
    c[2].N = Vec3f(0, 1, 0);   // a quarter turn
    Curve apart = c;
    apart[2].V = Vec3f(2e-4f, 0, 0);
    closeCurveFrames(apart);
    expectVec(apart[2].N, Vec3f(0, 1, 0), 0.0f);

    Curve same = c;
    same[2].N = Vec3f(1, 0, 0);
    closeCurveFrames(same);
    expectVec(same[1].N, Vec3f(1, 0, 0), 0.0f);

    Curve empty;
    closeCurveFrames(empty);
    EXPECT_TRUE(empty.empty());
    Curve one(1);
    one[0].N = Vec3f(1, 0, 0);
    closeCurveFrames(one);
    expectVec(one[0].N, Vec3f(1, 0, 0), 0.0f);
}

TEST(Curve, CloseCurveFramesTurnsEvenWithAZeroEndNormal)
{
    // A zero normal at either end: c = 0, angle = acos 0 = pi/2, and the sign test sees a
    // zero cross product, so angle = -pi/2. Sample i turns by +i (pi/2) / 2 about z.
    const F32 h = std::sqrt(0.5f);
    for (int zeroEnd = 0; zeroEnd < 2; ++zeroEnd) {
        Curve c(3);
        for (CurvePoint& p : c) {
            p.T = Vec3f(0, 0, 1);
            p.N = Vec3f(1, 0, 0);
            p.B = Vec3f(0, 1, 0);
            p.K = Vec3f(2, 0, 0);
        }
        c[1].V = Vec3f(1, 0, 0);
        c[zeroEnd == 0 ? 0 : 2].N = Vec3f();
        Curve before = c;
        closeCurveFrames(c);
        // Sample 0 unchanged.
        expectVec(c[0].N, before[0].N, 0.0f);
        expectVec(c[0].B, before[0].B, 0.0f);
        // Sample 1: a quarter of a half turn (pi/4).
        expectVec(c[1].N, Vec3f(h, h, 0));
        expectVec(c[1].B, Vec3f(-h, h, 0));
        expectVec(c[1].K, Vec3f(2 * h, 2 * h, 0));
        // Sample 2: pi/2 (a zero normal stays zero).
        expectVec(c[2].N, zeroEnd == 0 ? Vec3f(0, 1, 0) : Vec3f());
        expectVec(c[2].B, Vec3f(-1, 0, 0));
        expectVec(c[2].K, Vec3f(0, 2, 0));
    }
}

TEST(Curve, BezierCurvatureAndDistanceToLine)
{
    Vec3f z(0, 0, 0), x(1, 0, 0);
    // P''(t) = 6 t b3 for b0 = b1 = b2 = 0: at 1/2 with speed^2 4, (3,0,0) / 2.
    expectVec(bezierCurvature(z, z, z, x, 0.5f, 4.0f), Vec3f(1.5f, 0, 0));
    // A uniformly parameterised line has no second derivative.
    expectVec(bezierCurvature(z, x, x * 2.0f, x * 3.0f, 0.3f, 9.0f), Vec3f(0, 0, 0));
    // Zero speed: no curvature rather than a division by zero.
    Vec3f k = bezierCurvature(z, z, z, x, 0.5f, 0.0f);
    expectVec(k, Vec3f(0, 0, 0), 0.0f);

    EXPECT_NEAR(distanceToLine(Vec3f(0, 0, 0), Vec3f(2, 0, 0), Vec3f(1, 3, 0)), 3.0f, kEps);
    EXPECT_NEAR(distanceToLine(Vec3f(0, 0, 0), Vec3f(0, 0, 0), Vec3f(3, 4, 0)), 5.0f, kEps);
    // Points on the line: never NaN from rounding below zero.
    for (int i = 1; i < 50; ++i) {
        Vec3f a(0.1f * (F32)i, 0.37f, -1.3f * (F32)i);
        Vec3f d(0.713f, -0.291f * (F32)i, 0.5f);
        F32 dist = distanceToLine(a, a + d * 7.0f, a + d * 3.1f);
        EXPECT_FALSE(std::isnan(dist));
        EXPECT_NEAR(dist, 0.0f, 1e-3f * (F32)i);
    }
}

TEST(Curve, AdaptiveSubdivisionTerminatesOnDegenerateTolerances)
{
    Vec3f b0(0, 0, 0), b1(1, 2, 0), b2(3, 2, 0), b3(4, 0, 0);
    const F32 nan = std::numeric_limits<F32>::quiet_NaN();
    // 0, negative and NaN tolerances can never be undercut: the segment is taken as flat.
    const F32 tolerances[] = {0.0f, -1.0f, nan};
    for (F32 tol : tolerances) {
        Curve c = evalBezierAdaptive(b0, b1, b2, b3, Vec3f(0, 0, 1), 0.0f, 1.0f, tol, 0.0f);
        ASSERT_EQ(c.size(), 3u);
        expectVec(c[1].V, (b0 + b1 * 3.0f + b2 * 3.0f + b3) / 8.0f);
        EXPECT_NEAR(c[1].t, 0.5f, kEps);
    }
    // A NaN control point: nothing can be measured, and nothing loops.
    Curve n = subdivideBezier(b0, Vec3f(nan, 0, 0), b2, b3, Vec3f(0, 0, 1), 0.0f, 1.0f, 0.1f, 0.0f);
    EXPECT_EQ(n.size(), 1u);
    // A tolerance far below float resolution stops at the depth bound.
    // (Pieces whose control points round onto their chord count as flat before that.)
    Curve d = subdivideBezier(b0, b1, b2, b3, Vec3f(0, 0, 1), 0.0f, 1.0f, 1e-30f, 0.0f);
    EXPECT_LE(d.size(), (size_t)1 << kMaxBezierSubdivisionDepth);
    EXPECT_GT(d.size(), (size_t)1 << (kMaxBezierSubdivisionDepth / 2));
}

TEST(Curve, AdaptiveSamplesAreOrderedAndRefineWithTolerance)
{
    Vec3f b0(0, 0, 0), b1(1, 2, 0), b2(3, 2, 0), b3(4, 0, 0);
    // Straight segment: flat at once, first + middle + last.
    Curve line = evalBezierAdaptive(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 0, 0), Vec3f(3, 0, 0),
                                    Vec3f(0, 0, 1), 0.0f, 1.0f, 0.1f, 0.0f);
    ASSERT_EQ(line.size(), 3u);
    expectVec(line[1].V, Vec3f(1.5f, 0, 0));

    Curve coarse = evalBezierAdaptive(b0, b1, b2, b3, Vec3f(0, 0, 1), 0.0f, 1.0f, 0.5f, 0.0f);
    Curve fine = evalBezierAdaptive(b0, b1, b2, b3, Vec3f(0, 0, 1), 0.0f, 1.0f, 0.01f, 0.0f);
    EXPECT_GT(fine.size(), coarse.size());
    for (const Curve* c : {&coarse, &fine}) {
        expectVec(c->front().V, b0);
        expectVec(c->back().V, b3);
        for (size_t i = 1; i < c->size(); ++i)
            EXPECT_GT((*c)[i].t, (*c)[i - 1].t);
    }
    // Catmull-Rom in adaptive mode: per-segment parameters in [0, 1].
    Curve cr = evalCatmullRomspline(fourPoints(), 0, true, 0.05f, 0.0f);
    ASSERT_GE(cr.size(), 9u);
    for (const CurvePoint& p : cr) {
        EXPECT_GE(p.t, 0.0f);
        EXPECT_LE(p.t, 1.0f);
    }
}

TEST(CurveDeathTest, CatmullRomWithFewerThanFourPointsExitsWithCode1)
{
    std::vector<Vec3f> three = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 0, 0)};
    EXPECT_EXIT(evalCatmullRomspline(three, 10, false, 0, 0), ::testing::ExitedWithCode(1),
                "evalCatmullRomspline must be called with 4 or more control points\\.");
    EXPECT_EXIT(evalCatmullRomspline({}, 10, false, 0, 0), ::testing::ExitedWithCode(1),
                "evalCatmullRomspline must be called with 4 or more control points\\.");
}
