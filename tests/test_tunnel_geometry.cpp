// The knot tube (sizes, closed seam, surface normals), the meteor's visible ring range and
// the tunnel camera's placement over its modes.
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelGeometry.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <tuple>

using namespace FW;

namespace {

void expectVec(const Vec3f& a, const Vec3f& b, F32 eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Winding number of the closed polygon through the profile's xy samples around q.
int winding(const Curve& profile, F32 qx, F32 qy)
{
    int w = 0;
    const size_t n = profile.size();
    for (size_t i = 0; i < n; ++i) {
        F32 ax = profile[i].V.x - qx, ay = profile[i].V.y - qy;
        F32 bx = profile[(i + 1) % n].V.x - qx, by = profile[(i + 1) % n].V.y - qy;
        F32 c = ax * by - bx * ay;
        if (ay <= 0.0f && by > 0.0f && c > 0.0f)
            ++w;
        else if (ay > 0.0f && by <= 0.0f && c < 0.0f)
            --w;
    }
    return w;
}

// Every normal of a swept mesh: unit, at right angles to the surface (the central
// differences to the neighbouring vertices along the profile and across the rings), and
// leaving the cross-section: a small step along it lowers the winding number by one.
void expectSurfaceNormals(const MeshData& m, const Curve& profile, const Curve& path, size_t ringStride,
                          F32 perpendicularTolerance)
{
    const size_t a = profile.size(), b = path.size();
    ASSERT_EQ(m.normals.size(), a * b);
    const F32 step = 1e-3f * std::sqrt(std::fabs(outlineSignedArea(profile)));
    F32 worstDot = 0.0f;
    int wrongSide = 0;
    for (size_t r = 0; r < b; ++r) {
        for (size_t k = 0; k < a; ++k) {
            const Vec3f& n = m.normals[r * a + k];
            ASSERT_NEAR(n.length(), 1.0f, 1e-4f) << "ring " << r << " sample " << k;
            if (k > 0 && k + 1 < a) {
                // Segment joins repeat a sample: look past the copy on either side.
                size_t kp = k - 1, kn = k + 1;
                if (kp > 0 && (profile[kp].V - profile[k].V).length() < 1e-4f)
                    --kp;
                if (kn + 1 < a && (profile[kn].V - profile[k].V).length() < 1e-4f)
                    ++kn;
                Vec3f d = (m.positions[r * a + kn] - m.positions[r * a + kp]).normalized();
                worstDot = max(worstDot, std::fabs(dot(n, d)));
            }
            if (r > 0 && r + 1 < b) {
                Vec3f d = (m.positions[(r + 1) * a + k] - m.positions[(r - 1) * a + k]).normalized();
                worstDot = max(worstDot, std::fabs(dot(n, d)));
            }
            // The polygon's closing edge is no part of the surface: a step that crosses it
            // would count twice.
            if (r % ringStride == 0 && distanceToLine(profile.back().V, profile.front().V, profile[k].V) > 4.0f * step) {
                F32 nx = dot(n, path[r].N), ny = dot(n, path[r].B);
                const Vec3f& p = profile[k].V;
                if (std::abs(winding(profile, p.x + step * nx, p.y + step * ny)) >=
                    std::abs(winding(profile, p.x - step * nx, p.y - step * ny))) {
                    ++wrongSide;
                }
            }
        }
    }
    EXPECT_LT(worstDot, perpendicularTolerance);
    EXPECT_EQ(wrongSide, 0);
}

// A straight path along +z: frame N = x, B = y, T = z.
Curve straightPath()
{
    return evalCatmullRomspline({Vec3f(0, 0, 0), Vec3f(0, 0, 10), Vec3f(0, 0, 20), Vec3f(0, 0, 30)}, 8, false, 0, 0);
}

} // namespace

TEST(KnotTube, SizesAndClosedSeam)
{
    Curve profile = knotTubeProfile();
    Curve path = knotTubePath();
    EXPECT_EQ(profile.size(), 427u);   // 7 segments of 61 samples
    EXPECT_EQ(path.size(), 401u);
    for (const CurvePoint& p : profile)
        ASSERT_EQ(p.V.z, 0.0f);

    MeshData m = buildKnotTube();
    ASSERT_EQ(m.positions.size(), 171227u);
    ASSERT_EQ(m.normals.size(), 171227u);
    ASSERT_EQ(m.texCoords.size(), 171227u);
    ASSERT_EQ(m.triangles.size(), 340800u);   // 1022400 indices
    for (const Vec3i& t : m.triangles)
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(t[c] >= 0 && t[c] < 171227);

    // The knot is closed: the last ring lies on the first and shares its normals, so the
    // lighting shows no seam.
    const size_t a = 427, last = 400 * a;
    for (size_t k = 0; k < a; k += 7) {
        expectVec(m.positions[last + k], m.positions[k], 1e-2f);
        expectVec(m.normals[last + k], m.normals[k], 1e-3f);
    }
    expectVec(path.front().V, Vec3f(48, 0, 0), 1e-3f);
}

TEST(KnotTube, NormalsAreTheSurfaceNormalsPointingOutward)
{
    Curve profile = knotTubeProfile();
    Curve path = knotTubePath();
    expectSurfaceNormals(buildKnotTube(), profile, path, 40, 0.02f);
}

// The final scene culls the tube's far side, which needs every triangle wound
// counter-clockwise seen from outside: its face normal on the side of its corners' outward
// normals. Only the slivers between the repeated samples at the section's segment joins,
// which cover no pixel, have no side to speak of.
TEST(KnotTube, TrianglesWindCounterClockwiseSeenFromOutside)
{
    MeshData m = buildKnotTube();
    size_t slivers = 0, inward = 0;
    for (const Vec3i& t : m.triangles) {
        const Vec3f& a = m.positions[t.x];
        Vec3f face = cross(m.positions[t.y] - a, m.positions[t.z] - a);
        if (face.length() < 1e-3f) {   // a triangle of the tube spans about 0.1
            ++slivers;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            if (dot(face, m.normals[t[c]]) <= 0.0f) {
                ++inward;
                break;
            }
    }
    EXPECT_EQ(inward, 0u);
    EXPECT_LE(slivers, m.triangles.size() / 50);
}

TEST(KnotTube, SurfaceNormalsOfACircleSweptStraightAreRadialEitherWayRound)
{
    Curve ccw = evalCircle(2.0f, 32);
    Curve cw(ccw.rbegin(), ccw.rend());
    for (CurvePoint& p : cw)
        p.T = -p.T;
    Curve path = straightPath();
    for (const Curve* profile : {&ccw, &cw}) {
        MeshData m = sweepWithSurfaceNormals(*profile, path);
        for (size_t i = 0; i < m.positions.size(); ++i) {
            Vec3f p = m.positions[i];
            expectVec(m.normals[i], Vec3f(p.x, p.y, 0.0f).normalized(), 1e-4f);
        }
        expectSurfaceNormals(m, *profile, path, 1, 1e-4f);
    }
}

TEST(MeteorRibbon, RingRangeTable)
{
    // The meteor: s = 210 samples a ring (the star section), 1503 path samples, so a strip is
    // 1254 indices and the element buffer holds 1502 strips.
    const S32 s = 210, samples = 1503, strip = 6 * (s - 1);
    struct Case {
        F32 start, end;
        S32 firstRing, endRing;
    };
    const Case cases[] = {
        {10.7f, 20.2f, 10, 20},        // rings 10 to 20, head at ring 20
        {20.0f, 20.9f, 20, 20},        // same ring after truncation: nothing
        {30.0f, 10.0f, 30, 30},        // backwards: nothing
        {-50.0f, 3.0f, 0, 3},          // start clamped to ring 0
        {1392.0f, 99999.0f, 1392, 1502},
        {1e30f, 1e30f, 1502, 1502},
        {-1e30f, -5.0f, 0, 0},
        {NAN, 5.0f, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " .. " << c.end);
        RingRange r = ribbonRingRange(c.start, c.end, s, samples);
        EXPECT_EQ(r.firstIndex, strip * c.firstRing);
        EXPECT_EQ(r.indexCount, strip * (c.endRing - c.firstRing));
        EXPECT_EQ(r.lastIndex, (F32)(s * c.endRing));
        EXPECT_GE(r.indexCount, 0);
        EXPECT_LE(r.firstIndex + r.indexCount, strip * (samples - 1));   // inside the element buffer
    }
}

TEST(TunnelCamera, PlacementTable)
{
    const std::vector<Vec3f> path = {Vec3f(0, 100, 0), Vec3f(10, 90, 0), Vec3f(20, 80, 0), Vec3f(30, 70, 0),
                                     Vec3f(40, 60, 0), Vec3f(50, 50, 0)};
    const std::vector<Vec3f> three = {Vec3f(1, 2, 3), Vec3f(4, 5, 6), Vec3f(7, 8, 9)};
    const std::vector<Vec3f> one = {Vec3f(5, 5, 5)};
    const std::vector<Vec3f> none;
    const Vec3f previous(-7, -8, -9);
    struct Case {
        const char* what;
        TunnelCameraTracks tracks;
        const std::vector<Vec3f>* path;
        Vec3f expected;
    };
    const Case cases[] = {
        {"path, start of segment 0", {6.0f, 0.0f, 0, 0, 0}, &path, Vec3f(10, 90, 0)},
        {"path, half way along segment 1", {6.9f, 1.5f, 0, 0, 0}, &path, Vec3f(25, 75, 0)},
        {"path, the last segment half way", {6.0f, 2.5f, 0, 0, 0}, &path, Vec3f(35, 65, 0)},
        {"path, a hair short of the last segment's end", {6.0f, 2.999f, 0, 0, 0}, &path, Vec3f(39.99f, 60.01f, 0)},
        {"path, c + 3 = n gives the second-to-last point", {6.0f, 3.0f, 0, 0, 0}, &path, Vec3f(40, 60, 0)},
        {"path, held there inside the step past the end", {6.0f, 3.5f, 0, 0, 0}, &path, Vec3f(40, 60, 0)},
        {"path, at the clamp of the time", {6.0f, 6.0f, 0, 0, 0}, &path, Vec3f(40, 60, 0)},
        {"path, far past the end", {6.0f, 1e9f, 0, 0, 0}, &path, Vec3f(40, 60, 0)},
        {"path, time below -1 clamps to the start", {6.0f, -5.0f, 0, 0, 0}, &path, Vec3f(10, 90, 0)},
        {"path, hugely negative time", {6.0f, -1e30f, 0, 0, 0}, &path, Vec3f(10, 90, 0)},
        {"three points: the start", {6.0f, 0.0f, 0, 0, 0}, &three, Vec3f(4, 5, 6)},
        {"three points: the last one repeats", {6.0f, 1.0f, 0, 0, 0}, &three, Vec3f(7, 8, 9)},
        {"one point", {6.0f, 2.5f, 0, 0, 0}, &one, Vec3f(5, 5, 5)},
        {"empty path keeps the previous place", {6.0f, 1.0f, 0, 0, 0}, &none, previous},
        {"time not a number keeps the previous place", {6.0f, NAN, 0, 0, 0}, &path, previous},
        {"sphere at a = 90, theta = 0", {0.0f, 0, 500.0f, 90.0f, 0.0f}, &path, Vec3f(500, 0, 0)},
        {"-0.5 truncates to the sphere", {-0.5f, 0, 500.0f, 90.0f, 90.0f}, &path, Vec3f(0, 500, 0)},
        {"sphere pole", {0.0f, 0, 300.0f, 0.0f, 45.0f}, &path, Vec3f(0, 0, 300)},
        {"cylinder at theta = 90", {1.0f, 0, 800.0f, 1200.0f, 90.0f}, &path, Vec3f(0, 1200, 800)},
        {"cylinder at theta = 0", {1.99f, 0, 800.0f, -30.0f, 0.0f}, &path, Vec3f(800, -30, 0)},
        {"mode 2 is the origin", {2.0f, 0, 800.0f, 10.0f, 10.0f}, &path, Vec3f(0, 0, 0)},
        {"mode 7 is the origin", {7.2f, 0, 800.0f, 10.0f, 10.0f}, &path, Vec3f(0, 0, 0)},
        {"mode not a number keeps the previous place", {NAN, 0, 800.0f, 10.0f, 10.0f}, &path, previous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectVec(tunnelCameraPosition(c.tracks, *c.path, previous), c.expected, 1e-3f * (1.0f + c.expected.length()));
    }
}

TEST(TunnelCamera, LookDirectionKeepsTheLastValidForwardWhenThereIsNone)
{
    const Vec3f prev(0, 0, -1);
    expectVec(tunnelLookDirection(Vec3f(0, 0, 0), Vec3f(0, 0, 10), prev), Vec3f(0, 0, 1), 1e-6f);
    expectVec(tunnelLookDirection(Vec3f(1, 2, 3), Vec3f(1, 2, 3), Vec3f(0, 2, 0)), Vec3f(0, 1, 0), 1e-6f);
    expectVec(tunnelLookDirection(Vec3f(1, 2, 3), Vec3f(NAN, 2, 3), prev), prev, 1e-6f);
    expectVec(tunnelLookDirection(Vec3f(1e38f, 0, 0), Vec3f(-1e38f, 0, 0), prev), prev, 1e-6f);   // overflow
    expectVec(tunnelLookDirection(Vec3f(5, 5, 5), Vec3f(5, 5, 5), Vec3f(0, 0, 0)), Vec3f(0, 0, -1), 1e-6f);
}

// The tube thinned to every strideRound-th sample round its rings and every strideAlong-th
// ring (the last of each kept): the triangles that keep an area are exactly the grid over
// the kept samples, each once and wound as before, so the thinned tube stays closed and
// faces the same way.
TEST(KnotTube, ThinnedTubeIsTheGridOverTheKeptSamples)
{
    struct Case {
        S32 ringSize, rings, strideRound, strideAlong;
        std::vector<S32> keptRound, keptAlong;
    } cases[] = {
        {10, 3, 1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2}},
        {10, 3, 4, 1, {0, 4, 8, 9}, {0, 1, 2}},
        {9, 4, 4, 1, {0, 4, 8}, {0, 1, 2, 3}},   // the last sample falls on the stride
        {5, 2, 16, 1, {0, 4}, {0, 1}},           // a stride past the ring keeps its ends
        {6, 10, 2, 4, {0, 2, 4, 5}, {0, 4, 8, 9}},
        {427, 401, 16, 4,
         {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 256, 272, 288, 304, 320, 336, 352,
          368, 384, 400, 416, 426},
         {}},
    };
    for (int r = 0; r < 400; r += 4)
        cases[5].keptAlong.push_back(r);
    cases[5].keptAlong.push_back(400);
    typedef std::tuple<S32, S32, S32> Tri;
    auto rotated = [](S32 a, S32 b, S32 c) { // the same triangle, whichever corner comes first
        if (b < a && b < c)
            return Tri(b, c, a);
        if (c < a && c < b)
            return Tri(c, a, b);
        return Tri(a, b, c);
    };
    for (const Case& c : cases) {
        std::multiset<Tri> thinned, expected;
        auto drawn = [&](S32 id) { return tubeGridVertex(id, c.ringSize, c.rings, c.strideRound, c.strideAlong); };
        for (const Vec3i& t : makeGridTriangles(c.ringSize, c.rings, false)) {
            const S32 a = drawn(t.x), b = drawn(t.y), d = drawn(t.z);
            if (a != b && b != d && a != d)
                thinned.insert(rotated(a, b, d));
        }
        const S32 n = (S32)c.keptRound.size();
        for (const Vec3i& t : makeGridTriangles(n, (S32)c.keptAlong.size(), false)) {
            auto full = [&](S32 i) { return c.keptAlong[(size_t)(i / n)] * c.ringSize + c.keptRound[(size_t)(i % n)]; };
            expected.insert(rotated(full(t.x), full(t.y), full(t.z)));
        }
        EXPECT_EQ(thinned, expected) << c.ringSize << " x " << c.rings << ", strides " << c.strideRound << ", "
                                     << c.strideAlong;
    }
}

TEST(KnotTube, ThinnedGridSampleTable)
{
    struct Case {
        S32 i, stride, first, last, kept;
    } cases[] = {
        {5, 4, 0, 9, 4},  {9, 4, 0, 9, 9},  {8, 4, 0, 9, 8}, {3, 4, 0, 9, 0}, {5, 1, 0, 9, 5}, {5, 0, 0, 9, 5},
        {5, 4, 3, 9, 4},  {4, 8, 3, 9, 3},  // a stretch starting between kept samples keeps its start
        {2, 4, 3, 9, 2},  {12, 4, 3, 9, 12}, // outside the row: as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(thinnedGridSample(c.i, c.stride, c.first, c.last), c.kept)
            << c.i << " by " << c.stride << " in " << c.first << " .. " << c.last;
}

TEST(KnotTube, GridStrideFitsTheSpacingOnScreen)
{
    struct Case {
        F32 spacingPixels, maxPixels;
        S32 maxStride, stride;
    } cases[] = {
        {0.25f, 4.0f, 16, 16}, {0.3f, 4.0f, 16, 13}, {0.75f, 4.0f, 16, 5}, {2.0f, 4.0f, 16, 2},
        {5.0f, 4.0f, 16, 1},   {0.01f, 4.0f, 16, 16}, {0.0f, 4.0f, 16, 1}, {-1.0f, 4.0f, 16, 1},
        {std::nanf(""), 4.0f, 16, 1}, {0.25f, 0.0f, 16, 1}, {0.25f, 4.0f, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tubeGridStride(c.spacingPixels, c.maxPixels, c.maxStride), c.stride)
            << c.spacingPixels << " px, " << c.maxPixels << " px at most";
}

TEST(KnotTube, MeanGridSpacing)
{
    MeshData m;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            m.positions.push_back(Vec3f((F32)(k * k), (F32)(r * r) * 2.0f, 0.0f)); // 1, 3, 5 round; 2, 6 along
    EXPECT_FLOAT_EQ(meanGridSpacing(m, 4, false), 3.0f);
    EXPECT_FLOAT_EQ(meanGridSpacing(m, 4, true), 4.0f);
    EXPECT_EQ(meanGridSpacing(m, 1, false), 0.0f);
    EXPECT_EQ(meanGridSpacing(m, 12, true), 0.0f);
    EXPECT_EQ(meanGridSpacing(m, 13, false), 0.0f);
    // The knot: 427 samples round an outline some 40 units long, 401 rings along a knot
    // some 500 long.
    MeshData knot = buildKnotTube();
    const S32 a = (S32)knotTubeProfile().size();
    EXPECT_NEAR(meanGridSpacing(knot, a, false), 0.095f, 0.01f);
    EXPECT_NEAR(meanGridSpacing(knot, a, true), 1.28f, 0.1f);
}
