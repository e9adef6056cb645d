// The under-water scene's maths without GL: the bokeh field, the ring ranges the tracks
// select (clamped to the tube) and their thinning along the path and round the section, the
// missile's transform and nose-first order, the submarine's model matrix by camera path,
// camera placement at and beyond the ends of its paths, picking, which passes a frame runs
// and the frame's light and city matrices.
#include "platform/Random.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace FW;

namespace {

const F32 NaN = std::numeric_limits<F32>::quiet_NaN();

void expectNear(const Vec3f& a, const Vec3f& b, F32 tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

} // namespace

TEST(WaterBokeh, FieldIsReproducibleAndInsideItsBox)
{
    std::vector<Vec4f> a = makeBokehField(240000, BokehSeed);
    std::vector<Vec4f> b = makeBokehField(240000, BokehSeed);
    ASSERT_EQ(a.size(), 240000u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(a[i].x == b[i].x && a[i].y == b[i].y && a[i].z == b[i].z) << i;
        ASSERT_GE(a[i].x, -8000.0f);
        ASSERT_LE(a[i].x, 8000.0f);
        ASSERT_GE(a[i].z, -8000.0f);
        ASSERT_LE(a[i].z, 8000.0f);
        ASSERT_GE(a[i].y, 20.0f);
        ASSERT_LE(a[i].y, 13000.0f);
        ASSERT_EQ(a[i].w, 200.0f);
    }
    // Record 0 from the generator's first three draws, x then y then z.
    FW::Random r(BokehSeed);
    F32 x = (F32)r.getU32(), y = (F32)r.getU32(), z = (F32)r.getU32();
    EXPECT_EQ(a[0].x, x * (16000.0f / 4294967296.0f) - 8000.0f);
    EXPECT_EQ(a[0].y, y * (12980.0f / 4294967296.0f) + 20.0f);
    EXPECT_EQ(a[0].z, z * (16000.0f / 4294967296.0f) - 8000.0f);
    // A different seed is a different field.
    EXPECT_NE(makeBokehField(1, BokehSeed + 1)[0].x, a[0].x);
}

TEST(WaterRibbons, RingRangesAreClampedToTheTube)
{
    // s = 168 points per ring, 481 samples (480 rings): 6 (s - 1) = 1002 indices per ring.
    struct Case {
        F32 start, end;
        S32 firstRing, endRing;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0},        // nothing drawn
        {3.7f, 3.2f, 3, 3},        // same ring: empty
        {10.0f, 40.9f, 10, 40},    // fractions truncate
        {-5.0f, 12.0f, 0, 12},     // negative start clamps to 0
        {20.0f, 5.0f, 20, 20},     // backwards: empty, never a negative count
        {100.0f, 1e6f, 100, 480},  // past the end: up to the last ring
        {900.0f, 1000.0f, 480, 480},
        {NaN, NaN, 0, 0},
        {-1e30f, 1e30f, 0, 480},
    };
    for (const Case& c : cases) {
        RingRange r = ribbonRingRange(c.start, c.end, 168, 481);
        EXPECT_EQ(r.firstRing, c.firstRing) << c.start << " " << c.end;
        EXPECT_EQ(r.endRing, c.endRing) << c.start << " " << c.end;
        EXPECT_EQ(r.firstIndex, 1002 * c.firstRing);
        EXPECT_EQ(r.indexCount, 1002 * (c.endRing - c.firstRing));
        EXPECT_EQ(r.lastIndex, 168.0f * c.endRing);
        EXPECT_LE(r.firstIndex + r.indexCount, 1002 * 480) << "inside the index buffer";
    }
}

// A tube of `rings` rings of s points round a circle of radius 2, its centres on an arc of
// the given radius (a straight line for radius 0), two units apart.
std::vector<Vec3f> testTube(S32 rings, S32 s, F32 bend)
{
    std::vector<Vec3f> p;
    for (S32 r = 0; r < rings; ++r)
        for (S32 j = 0; j < s; ++j) {
            const F32 a = 6.2831853f * (F32)j / (F32)(s - 1);
            const Vec3f offset(2.0f * std::cos(a), 2.0f * std::sin(a), 0.0f);
            if (bend == 0.0f) {
                p.push_back(offset + Vec3f(0.0f, 0.0f, 2.0f * (F32)r));
                continue;
            }
            const F32 t = 2.0f * (F32)r / bend;
            p.push_back(Vec3f(bend * (1.0f - std::cos(t)) + offset.x, offset.y, bend * std::sin(t)));
        }
    return p;
}

TEST(WaterRibbons, ThinnedStretchDrawsTheKeptRingsEdgeToEdgeFromItsFirstRingToItsHead)
{
    // Every triangle of the stretch as the tube's index buffer holds it: a strip of ring r
    // joins rings r and r + 1. With the stride, a strip keeps its area only where it ends
    // on a kept ring (a multiple of the stride, or the head), and then it starts on the kept
    // ring before: the drawn strips chain from the first ring to the head without a gap.
    const S32 s = 7, rings = 60;
    const std::vector<Vec3i> tris = makeGridTriangles(s, rings, false);
    struct Case {
        S32 stride, firstRing, endRing;
    };
    const Case cases[] = {{1, 3, 40}, {4, 0, 40}, {4, 3, 41}, {8, 13, 59}, {16, 5, 12}, {16, 16, 32}, {2, 9, 10}};
    for (const Case& c : cases) {
        const RingRange range = ribbonRingRange((F32)c.firstRing, (F32)c.endRing, s, rings);
        ASSERT_EQ(range.endRing, c.endRing);
        std::vector<S32> spans;   // start ring of each drawn strip, then its end ring
        for (S32 t = range.firstIndex / 3; t < (range.firstIndex + range.indexCount) / 3; ++t) {
            const Vec3i& tri = tris[(size_t)t];
            S32 m[3];
            S32 lo = rings, hi = -1;
            for (int v = 0; v < 3; ++v) {
                m[v] = ribbonRingVertex(tri[v], s, c.stride, c.firstRing, c.endRing);
                EXPECT_EQ(m[v] % s, tri[v] % s) << "a vertex keeps its place round the ring";
                lo = std::min(lo, m[v] / s);
                hi = std::max(hi, m[v] / s);
            }
            EXPECT_GE(lo, c.firstRing);
            EXPECT_LE(hi, c.endRing);
            const bool flat = m[0] == m[1] || m[1] == m[2] || m[0] == m[2];
            const S32 strip = t / (2 * (s - 1));
            const bool endsOnKept = (strip + 1) % c.stride == 0 || strip + 1 == c.endRing;
            EXPECT_EQ(!flat, endsOnKept) << "stride " << c.stride << " strip " << strip;
            if (!flat && t % (2 * (s - 1)) == 0) {
                spans.push_back(lo);
                spans.push_back(hi);
            }
        }
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(spans.front(), c.firstRing) << "the first ring stays where it was";
        EXPECT_EQ(spans.back(), c.endRing) << "so does the head";
        for (size_t i = 2; i < spans.size(); i += 2)
            EXPECT_EQ(spans[i], spans[i - 1]) << "edge to edge, stride " << c.stride;
        for (size_t i = 1; i + 1 < spans.size(); i += 2)
            EXPECT_EQ(spans[i] % c.stride, 0) << "interior kept rings do not move with the stretch";
        // The head's ring is drawn as it is, so the glow measured from it is unchanged.
        EXPECT_EQ(ribbonRingVertex((S32)range.lastIndex + 3, s, c.stride, c.firstRing, c.endRing),
                  (S32)range.lastIndex + 3);
    }
}

TEST(WaterRibbons, SectionThinningDrawsEachKeptRingsOwnOutlineFromBothSides)
{
    // Rings of 21 samples (the last closes the ring on the first); along the path every
    // fourth ring is kept, and each kept ring has a section stride of its own. A vertex moves
    // onto its kept ring and back round it to that ring's kept sample; a strip between two
    // kept rings then draws exactly one triangle for each outline segment of either ring, so
    // the strips before and after a ring meet at its one outline, without holes or overlaps.
    const S32 s = 21, rings = 30, stride = 4, first = 2, end = 25;
    const std::vector<Vec3i> tris = makeGridTriangles(s, rings, false);
    const S32 pattern[] = {1, 2, 4, 5, 10};
    std::vector<S32> sections;
    for (S32 i = 0; i <= end - first; ++i)
        sections.push_back(pattern[i % 5]);
    auto sectionOf = [&](S32 keptRing) { return sections[(size_t)(keptRing - first)]; };
    auto segments = [&](S32 keptRing) { return (s - 1 + sectionOf(keptRing) - 1) / sectionOf(keptRing); };
    const RingRange range = ribbonRingRange((F32)first, (F32)end, s, rings);
    std::map<S32, S32> drawn;   // non-flat triangles by strip
    for (S32 t = range.firstIndex / 3; t < (range.firstIndex + range.indexCount) / 3; ++t) {
        S32 m[3];
        for (int v = 0; v < 3; ++v) {
            const S32 id = tris[(size_t)t][v], ring = id / s, column = id % s;
            m[v] = ribbonRingVertex(id, s, stride, first, end, sections);
            const S32 kept = m[v] / s, keptColumn = m[v] % s;
            ASSERT_EQ(kept, thinnedGridSample(ring, stride, first, end)) << id;
            EXPECT_LE(keptColumn, column) << id;
            EXPECT_TRUE(keptColumn % sectionOf(kept) == 0 || keptColumn == s - 1) << id;
            if (column == 0 || column == s - 1) {
                EXPECT_EQ(keptColumn, column) << "the seam stays put, vertex " << id;
            }
            EXPECT_EQ(m[v], ribbonRingVertex(kept * s + keptColumn, s, stride, first, end, sections))
                << "a kept vertex stands for itself";
        }
        if (m[0] != m[1] && m[1] != m[2] && m[0] != m[2])
            ++drawn[t / (2 * (s - 1))];
    }
    S32 previous = first;
    for (S32 r = first + 1; r <= end; ++r) {
        if (thinnedGridSample(r, stride, first, end) != r)
            continue;
        EXPECT_EQ(drawn[r - 1], segments(previous) + segments(r)) << "strip from ring " << previous << " to " << r;
        previous = r;
    }
    // Without section strides, or past their list, every sample round the ring is drawn.
    EXPECT_EQ(ribbonRingVertex(8 * s + 7, s, stride, first, end), 8 * s + 7);
    EXPECT_EQ(ribbonRingVertex(8 * s + 7, s, 1, 0, rings - 1, std::vector<S32>(3, 4)), 8 * s + 7);
}

TEST(WaterRibbons, SectionStridesFollowEachRingsDistanceWithinThePixelBudget)
{
    // A circle of radius 2 loses to its chords what a square with five samples an edge keeps
    // at strides that land on its corners.
    Curve circle, square;
    for (S32 j = 0; j <= 40; ++j) {
        const F32 a = 6.2831853f * (F32)j / 40.0f;
        circle.push_back(CurvePoint());
        circle.back().V = Vec3f(2.0f * std::cos(a), 2.0f * std::sin(a), 0.0f);
    }
    const Vec3f corners[] = {Vec3f(-1, -1, 0), Vec3f(1, -1, 0), Vec3f(1, 1, 0), Vec3f(-1, 1, 0)};
    for (S32 j = 0; j <= 40; ++j) {
        square.push_back(CurvePoint());
        const Vec3f& a = corners[(j / 10) % 4];
        const Vec3f& b = corners[(j / 10 + 1) % 4];
        square.back().V = a + (b - a) * ((F32)(j % 10) / 10.0f);
    }
    const std::vector<std::vector<F32>> round = ribbonSectionDeviations(circle), flat = ribbonSectionDeviations(square);
    ASSERT_EQ(round.size(), (size_t)RibbonSectionStrideCount);
    for (S32 i = 0; i < RibbonSectionStrideCount; ++i) {
        ASSERT_EQ(round[(size_t)i].size(), 1u);
        const F32 angle = 6.2831853f * (F32)RibbonSectionStrides[i] / 40.0f;
        EXPECT_NEAR(round[(size_t)i][0], 2.0f * (1.0f - std::cos(0.5f * angle)), 0.02f) << RibbonSectionStrides[i];
        if (10 % RibbonSectionStrides[i] == 0) {
            EXPECT_NEAR(flat[(size_t)i][0], 0.0f, 1e-5f) << RibbonSectionStrides[i];
        } else {
            EXPECT_GT(flat[(size_t)i][0], 0.1f) << "stride " << RibbonSectionStrides[i] << " cuts the corners";
        }
    }
    // Rings further and further apart, the first 3 units from the camera.
    Curve centres(400);
    auto away = [](size_t r) { return 3.0f + 0.25f * (F32)(r * r); };
    for (size_t r = 0; r < centres.size(); ++r)
        centres[r].V = Vec3f(0.0f, 0.0f, away(r));
    const F32 pixelsAtUnit = 180.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f);
    const std::vector<S32> k = ribbonSectionStrides(round, centres, 2.0f, 0, 399, Vec3f(0.0f), pixelsAtUnit, 0.25f);
    ASSERT_EQ(k.size(), (size_t)RibbonSectionRings) << "the list ends where the shader's does";
    EXPECT_EQ(k.front(), 1) << "a ring next to the camera keeps every sample";
    EXPECT_EQ(k.back(), RibbonSectionStrides[RibbonSectionStrideCount - 1]);
    for (size_t r = 0; r < k.size(); ++r) {
        if (r > 0) {
            EXPECT_GE(k[r], k[r - 1]) << "further is never thinned less";
        }
        for (S32 i = 0; i < RibbonSectionStrideCount; ++i)
            if (RibbonSectionStrides[i] == k[r]) {
                EXPECT_LE(round[(size_t)i][0] * pixelsAtUnit, 0.25f * (away(r) - 2.0f)) << r;
            }
    }
    EXPECT_EQ(ribbonSectionStrides(round, centres, 2.0f, 10, 19, Vec3f(0.0f), pixelsAtUnit, 0.25f).size(), 10u);
    EXPECT_TRUE(ribbonSectionStrides(round, centres, 2.0f, 10, 9, Vec3f(0.0f), pixelsAtUnit, 0.25f).empty());
}

TEST(WaterRibbons, StrideDeviationMeasuresHowFarTheChordsCutTheBend)
{
    const S32 s = 9, rings = 50;
    for (S32 stride : {2, 8, 16})
        for (F32 d : ribbonStrideDeviation(testTube(rings, s, 0.0f), s, stride))
            EXPECT_NEAR(d, 0.0f, 1e-4f) << "a straight tube thins without error";

    // On an arc of radius R (every vertex rides a copy of the centre's arc) the ring halfway
    // along a chord over angle a lies R (1 - cos(a / 2)) inside it.
    const F32 R = 100.0f;
    const std::vector<Vec3f> arc = testTube(rings, s, R);
    F32 previousWorst = 0.0f;
    for (S32 stride : {2, 4, 8, 16}) {
        const std::vector<F32> dev = ribbonStrideDeviation(arc, s, stride);
        ASSERT_EQ(dev.size(), (size_t)rings);
        F32 worst = 0.0f;
        for (S32 r = 0; r < rings; ++r) {
            if (r % stride == 0 || r == rings - 1) {
                EXPECT_EQ(dev[(size_t)r], 0.0f) << "kept ring " << r;
            }
            worst = std::max(worst, dev[(size_t)r]);
        }
        const F32 angle = 2.0f * (F32)stride / R;
        const F32 sagitta = R * (1.0f - std::cos(0.5f * angle));
        EXPECT_NEAR(dev[(size_t)stride / 2], sagitta, 0.01f * sagitta)
            << "stride " << stride;
        EXPECT_GT(worst, previousWorst);
        previousWorst = worst;
    }
    EXPECT_TRUE(ribbonStrideDeviation(arc, s, 1) == std::vector<F32>(rings, 0.0f));
    EXPECT_TRUE(ribbonStrideDeviation(arc, 0, 4).empty());
}

TEST(WaterRibbons, StrideIsTheLargestThatStaysWithinThePixelBudget)
{
    // A bent tube seen from further and further away: at 360 lines and a 60 degree fov.
    const S32 s = 9, rings = 200;
    const std::vector<Vec3f> arc = testTube(rings, s, 300.0f);
    std::vector<std::vector<F32>> dev;
    for (S32 i = 0; i < RibbonStrideCount; ++i)
        dev.push_back(ribbonStrideDeviation(arc, s, RibbonStrides[i]));
    Curve centres((size_t)rings);
    for (S32 r = 0; r < rings; ++r) {
        const F32 t = 2.0f * (F32)r / 300.0f;
        centres[(size_t)r].V = Vec3f(300.0f * (1.0f - std::cos(t)), 0.0f, 300.0f * std::sin(t));
    }
    const F32 pixelsAtUnit = 180.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f);
    S32 previous = 1;
    for (F32 away : {5.0f, 50.0f, 500.0f, 5000.0f, 50000.0f, 5e6f}) {
        const Vec3f cam(-away, 0.0f, 0.0f);
        const S32 k = pickRibbonStride(dev, centres, 2.0f, 0, rings - 1, cam, pixelsAtUnit, 0.25f);
        EXPECT_GE(k, previous) << "further is never thinned less";
        previous = k;
        // The chosen stride keeps every ring of the stretch within the budget.
        if (k > 1) {
            const std::vector<F32>& d = dev[(size_t)(std::log2((F32)k) - 1.0f)];
            for (S32 r = 0; r < rings; ++r)
                EXPECT_LE(d[(size_t)r] * pixelsAtUnit / ((centres[(size_t)r].V - cam).length() - 2.0f), 0.25f);
        }
    }
    EXPECT_EQ(previous, 16) << "far away the largest stride";
    EXPECT_EQ(pickRibbonStride(dev, centres, 2.0f, 0, rings - 1, Vec3f(-5.0f, 0.0f, 0.0f), pixelsAtUnit, 0.25f), 1);
    EXPECT_EQ(pickRibbonStride(dev, centres, 2.0f, 0, rings - 1, centres[50].V, 1e-3f, 0.25f), 1)
        << "a camera inside the tube sees every ring";
    // Only the visible stretch counts, and a stretch past the tube's rings is clamped.
    EXPECT_GT(pickRibbonStride(dev, centres, 2.0f, 150, 5000, centres[20].V, pixelsAtUnit, 0.25f), 1);
    EXPECT_EQ(pickRibbonStride({}, centres, 2.0f, 0, rings - 1, Vec3f(-5e6f, 0.0f, 0.0f), pixelsAtUnit, 0.25f), 1);
    EXPECT_EQ(pickRibbonStride(dev, centres, 2.0f, 0, rings - 1, Vec3f(-5e6f, 0.0f, 0.0f), NaN, 0.25f), 1);
}

TEST(WaterMissile, SampleIndexAndVertexCountStayInsideTheData)
{
    struct Case {
        F32 v;
        S32 sample, count;
    };
    // 241 samples, 300 vertices.
    const Case cases[] = {{0.0f, 0, 0},     {7.9f, 7, 7},       {240.5f, 240, 240}, {1000.0f, 240, 300},
                          {-3.0f, 0, 0},    {NaN, 0, 0},        {1e20f, 240, 300},  {-1e20f, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(missileSampleIndex(c.v, 241), c.sample) << c.v;
        EXPECT_EQ(missileDrawCount(c.v, 300), c.count) << c.v;
    }
    EXPECT_EQ(missileSampleIndex(5.0f, 0), 0);
    EXPECT_EQ(missileDrawCount(5.0f, 0), 0);
}

TEST(WaterMissile, MeshTransformPutsTheNoseFirstAlongPlusZ)
{
    // A missile 26 long along x, nose at x = -20, tail at x = 6 (centre -7).
    Mat4f m = missileMeshTransform(Vec3f(-20.0f, -1.0f, -1.0f), Vec3f(6.0f, 1.0f, 1.0f));
    expectNear(m.transformPoint(Vec3f(-20.0f, 0.0f, 0.0f)), Vec3f(0.0f, 0.0f, 0.0f), 1e-4f, "nose at the origin");
    expectNear(m.transformPoint(Vec3f(6.0f, 0.0f, 0.0f)), Vec3f(0.0f, 0.0f, -26.0f), 1e-4f, "tail behind it");
    expectNear(m.transformPoint(Vec3f(-7.0f, 1.0f, 0.0f)), Vec3f(0.0f, 1.0f, -13.0f), 1e-4f, "y kept");

    // Triangles sorted by summed z, largest first: the nose comes first.
    std::vector<Vec3f> pos = {Vec3f(0, 0, -20), Vec3f(0, 1, -20), Vec3f(1, 0, -20), Vec3f(0, 0, -1),
                              Vec3f(0, 1, -1),  Vec3f(1, 0, -1),  Vec3f(0, 0, -10), Vec3f(0, 1, -10),
                              Vec3f(1, 0, -10)};
    std::vector<Vec3i> tris = {Vec3i(0, 1, 2), Vec3i(3, 4, 5), Vec3i(6, 7, 8)};
    sortTrianglesByHeight(tris, pos);
    EXPECT_EQ(tris[0], Vec3i(3, 4, 5));
    EXPECT_EQ(tris[1], Vec3i(6, 7, 8));
    EXPECT_EQ(tris[2], Vec3i(0, 1, 2));
}

TEST(WaterMissile, ModelMatrixRidesTheCurveFrame)
{
    Curve c(3);
    for (int i = 0; i < 3; ++i) {
        c[i].V = Vec3f(100.0f * i, 5.0f, 0.0f);
        c[i].T = Vec3f(1, 0, 0);
        c[i].N = Vec3f(0, 1, 0);
        c[i].B = Vec3f(0, 0, -1);
    }
    // Model +z (the nose direction) goes along the tangent, scaled by 29; x along B by 20.
    Mat4f m = missileModelMatrix(c, 1.6f);
    expectNear(m.transformPoint(Vec3f(0, 0, 0)), Vec3f(100, 5, 0), 1e-4f, "on sample 1");
    expectNear(m.transformPoint(Vec3f(0, 0, 1)), Vec3f(129, 5, 0), 1e-4f, "nose along T");
    expectNear(m.transformPoint(Vec3f(1, 0, 0)), Vec3f(100, 5, -20), 1e-4f, "x along B");
    expectNear(missileModelMatrix(c, 50.0f).transformPoint(Vec3f(0)), Vec3f(200, 5, 0), 1e-4f, "held at the end");
    expectNear(missileModelMatrix(c, -2.0f).transformPoint(Vec3f(0)), Vec3f(0, 5, 0), 1e-4f, "held at the start");
}

TEST(WaterSubmarine, TransformByCameraPath)
{
    const Vec4f k1(10.0f, 20.0f, 30.0f, 0.0f), k2(0.6f, 0.0f, 0.0f, 0.0f);
    struct Case {
        F32 camIdx, camTime;
        Vec3f origin;     // where the model origin lands
        Vec3f unitX;      // where model (1, 0, 0) lands, relative to the origin
    };
    const F32 s = 2.5f;
    const Vec3f turned46(s * std::cos(4.6f), 0.0f, -s * std::sin(4.6f));
    const Vec3f turned06(s * std::cos(0.6f), 0.0f, -s * std::sin(0.6f));
    const Case cases[] = {
        {0.0f, 1.0f, Vec3f(-2400, 6600, 8100), turned46},
        {1.9f, 9.0f, Vec3f(-2400, 6600, 8100), turned46},
        {-0.5f, 0.0f, Vec3f(-2400, 6600, 8100), turned46},          // (-1, 0) truncates to 0
        {2.0f, 3.0f, Vec3f(317, 7027, 2742), turned06},              // 3 still uses the knobs
        {2.5f, 3.01f, Vec3f(4621.34f, 8622.39f, 752.158f), Vec3f(s, 0, 0)},
        {3.0f, 0.0f, Vec3f(0, 0, 0), Vec3f(1, 0, 0)},
        {-1.0f, 0.0f, Vec3f(0, 0, 0), Vec3f(1, 0, 0)},
        {NaN, 0.0f, Vec3f(-2400, 6600, 8100), turned46},
    };
    for (const Case& c : cases) {
        Mat4f m = submarineTransform(c.camIdx, c.camTime, 100.0f, k1, k2);
        Vec3f o = m.transformPoint(Vec3f(0.0f));
        expectNear(o, c.origin, 2e-3f, "origin");
        expectNear(m.transformPoint(Vec3f(1, 0, 0)) - o, c.unitX, 1e-3f, "x axis");
    }
}

TEST(WaterCamera, PositionOnThePathsAndPastTheirEnds)
{
    std::vector<std::vector<Vec3f>> paths(3);
    for (int i = 0; i < 10; ++i)
        paths[0].push_back(Vec3f((F32)i * 10.0f, 0.0f, 0.0f));
    paths[1] = {Vec3f(0, 0, 0), Vec3f(0, 10, 0), Vec3f(0, 20, 0), Vec3f(0, 30, 0)};
    paths[2] = {Vec3f(1, 1, 1), Vec3f(2, 2, 2)};   // too short for a curve
    const Vec3f keep(-7, -7, -7);
    struct Case {
        F32 idx, time;
        Vec3f want;
    };
    const Case cases[] = {
        {0.0f, 0.0f, Vec3f(10, 0, 0)},      // on the second control point
        {0.0f, 2.5f, Vec3f(35, 0, 0)},      // halfway p[3] .. p[4] (evenly spaced points)
        {0.0f, 6.5f, Vec3f(75, 0, 0)},      // the last segment, p[m - 3] .. p[m - 2]
        {0.0f, 6.999f, Vec3f(79.99f, 0, 0)},  // a hair short of its end
        {0.0f, 7.0f, Vec3f(80, 0, 0)},      // from m - 3 on: p[m - 2]
        {0.0f, 7.5f, Vec3f(80, 0, 0)},      // held there inside the step past the end
        {0.0f, 8.999f, Vec3f(80, 0, 0)},
        {0.0f, 1e9f, Vec3f(80, 0, 0)},
        {0.0f, -3.0f, Vec3f(10, 0, 0)},     // a negative time holds the start
        {0.0f, NaN, Vec3f(10, 0, 0)},
        {1.0f, 1.0f, Vec3f(0, 20, 0)},      // four points: from 1 on, the third point
        {1.0f, 0.5f, Vec3f(0, 15, 0)},
        {-4.0f, 0.0f, Vec3f(10, 0, 0)},     // index clamped to the first path
        {2.0f, 0.0f, keep},                 // nothing to read: keep
        {9.0f, 0.0f, keep},                 // clamped to the last path, which is too short
    };
    for (const Case& c : cases)
        expectNear(cameraPathPosition(paths, c.idx, c.time, keep), c.want, 1e-3f, "position");
    expectNear(cameraPathPosition({}, 0.0f, 0.0f, keep), keep, 0.0f, "no paths");
}

TEST(WaterCamera, LookAtPointBetweenTheSamplesAroundTheRibbonsHead)
{
    Curve r(7);
    for (int i = 0; i < 7; ++i)
        r[i].V = Vec3f((F32)i, 0.0f, 0.0f);
    std::vector<Curve> curves = {r};
    auto mix = [&](int a, F32 wa, int b, F32 wb) { return r[a].V * wa + r[b].V * wb; };
    struct Case {
        F32 ribbonEnd;
        Vec3f want;
    } cases[] = {
        {3.25f, mix(2, 0.75f, 3, 0.25f)},
        {1.0f, r[0].V},
        {6.0f, r[5].V},
        {9.25f, mix(5, 0.75f, 6, 0.25f)},    // past the last sample: the last two, at the fraction
        {0.6f, mix(0, 0.4f, 1, 0.6f)},       // below 1: the first two, f = ribbon_end
        {0.0f, r[0].V},
    };
    Vec3f l;
    for (const Case& c : cases) {
        ASSERT_TRUE(lookAtPoint(curves, 0.0f, c.ribbonEnd, l));
        expectNear(l, c.want, 1e-4f, "look-at");
    }
    ASSERT_TRUE(lookAtPoint(curves, 5.0f, 9.25f, l));
    expectNear(l, mix(5, 0.75f, 6, 0.25f), 1e-4f, "index clamped to the last curve");
    EXPECT_FALSE(lookAtPoint({}, 0.0f, 1.0f, l));
    EXPECT_FALSE(lookAtPoint({Curve(1)}, 0.0f, 1.0f, l));

    const Vec3f keep(0, 0, -1);
    Vec3f d = cameraLookDirection(curves, 0.0f, 3.0f, Vec3f(2, 0, 0), keep);
    expectNear(d, Vec3f(0.0f), 0.0f, "the camera on the point: zero");
    d = cameraLookDirection(curves, 0.0f, 3.0f, Vec3f(2, 5, 0), keep);
    expectNear(d, Vec3f(0, -1, 0), 1e-6f, "unit towards the point");
    expectNear(cameraLookDirection({}, 0.0f, 3.0f, Vec3f(0), keep), keep, 0.0f, "nothing to look at");
}

TEST(WaterPicking, FirstSphereAlongTheRayWins)
{
    std::vector<std::vector<Vec3f>> paths = {{Vec3f(0, 0, -1000), Vec3f(0, 0, -500)}, {Vec3f(0, 0, -500)}};
    const Vec3f o(0, 0, 0), d(0, 0, -2000);
    S32 path, point;
    // The nearer sphere is entered first; two points at one place: the later one.
    ASSERT_TRUE(pickControlPoint(paths, o, d, path, point));
    EXPECT_EQ(path, 1);
    EXPECT_EQ(point, 0);
    // A miss leaves nothing picked.
    EXPECT_FALSE(pickControlPoint(paths, o, Vec3f(2000, 0, 0), path, point));
    EXPECT_EQ(path, -1);
    EXPECT_EQ(point, -1);
    // A camera inside a sphere picks it by its exit.
    std::vector<std::vector<Vec3f>> inside = {{Vec3f(0, 0, -50)}};
    ASSERT_TRUE(pickControlPoint(inside, o, d, path, point));
    EXPECT_EQ(path, 0);
    // Beyond the far end of the segment: no hit.
    std::vector<std::vector<Vec3f>> far = {{Vec3f(0, 0, -3000)}};
    EXPECT_FALSE(pickControlPoint(far, o, d, path, point));
}

TEST(WaterFrame, PassPlanByMissileAlphaAndShaftDecay)
{
    struct Case {
        F32 rr, decay;
        bool onScreen;
        bool missile, shafts;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true, true, false},   {0.99f, 0.5f, true, true, true}, {1.0f, 0.5f, true, false, true},
        {2.0f, -0.1f, true, false, false}, {0.0f, 0.9f, false, true, false}, {NaN, NaN, true, false, false},
    };
    for (const Case& c : cases) {
        UnderwaterFramePlan p = planUnderwaterFrame(c.rr, c.decay, c.onScreen);
        EXPECT_EQ(p.missile, c.missile) << c.rr;
        EXPECT_EQ(p.submarineShafts, c.shafts) << c.decay << " " << c.onScreen;
        EXPECT_EQ(p.useSubmarineGodray, c.shafts ? 1 : 0);
    }
    // Behind the camera there is no screen position to stream from.
    Vec2f s;
    Mat4f proj = Mat4f::perspective(60.0f, 1.0f, 100.0f, 1.0f);
    EXPECT_TRUE(submarineScreenPosition(proj, Mat4f::translate(Vec3f(0, 0, -10)), s));
    EXPECT_NEAR(s.x, 0.5f, 1e-6f);
    EXPECT_FALSE(submarineScreenPosition(proj, Mat4f::translate(Vec3f(0, 0, 10)), s));
}

TEST(WaterFrame, LightAndCityMatrices)
{
    Mat4f v = underwaterLightView();
    expectNear(v.transformPoint(Vec3f(1, 2, 3)), Vec3f(1 - 2100, 3 - 1900, 2 - 14000), 1e-3f, "light view");
    expectNear(v.inverted().transformPoint(Vec3f(0)), UnderwaterLightPos, 1e-2f, "light position");
    expectNear(underwaterCityTransform().transformPoint(Vec3f(0)), Vec3f(2500, 1000, 3300), 1e-3f, "city origin");
}
