// Grid triangulation, sweeps, revolution, mesh tools and the OBJ text writer.
#include "toolkit/geometry/MeshData.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <sstream>

using namespace FW;

namespace {

void expectVec(const Vec3f& a, const Vec3f& b, F32 eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

bool sameTri(const Vec3i& a, const Vec3i& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A straight path along +z through four points: frame N = x, B = y, T = z.
Curve straightPath(U32 steps)
{
    return evalCatmullRomspline({Vec3f(0, 0, 0), Vec3f(0, 0, 1), Vec3f(0, 0, 2), Vec3f(0, 0, 3)}, steps, false, 0, 0);
}

// The knot tube's cross-section: ten points in the xy plane, scaled by 12.6.
std::vector<Vec3f> tubeSectionPoints()
{
    const F32 p[10][2] = {{0, -0.25f}, {0, -0.25f}, {0.55f, -0.55f}, {0.25f, 0}, {0.55f, 0.55f},
                          {-0.55f, 0.55f}, {-0.25f, 0}, {0, -0.25f}, {0.55f, -0.55f}, {0.25f, 0}};
    std::vector<Vec3f> pts;
    for (auto& q : p)
        pts.push_back(Vec3f(q[0], q[1], 0) * 12.6f);
    return pts;
}

} // namespace

TEST(MeshBuilders, GridTrianglesOfThreeByTwoInExactOrder)
{
    std::vector<Vec3i> t = makeGridTriangles(3, 2, false);
    const Vec3i expected[] = {Vec3i(3, 0, 1), Vec3i(3, 1, 4), Vec3i(4, 1, 2), Vec3i(4, 2, 5)};
    ASSERT_EQ(t.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(sameTri(t[i], expected[i])) << "triangle " << i;
}

TEST(MeshBuilders, GridTrianglesWrapJoinsTheLastRingToRingZero)
{
    std::vector<Vec3i> t = makeGridTriangles(3, 3, true);
    ASSERT_EQ(t.size(), 12u);   // 2 (a - 1) b
    const Vec3i lastStrip[] = {Vec3i(0, 6, 7), Vec3i(0, 7, 8), Vec3i(1, 7, 8), Vec3i(1, 8, 2)};
    EXPECT_TRUE(sameTri(t[8], lastStrip[0]));
    EXPECT_TRUE(sameTri(t[9], Vec3i(0, 7, 1)));
    EXPECT_TRUE(sameTri(t[10], lastStrip[2]));
    EXPECT_TRUE(sameTri(t[11], lastStrip[3]));

    struct Case { S32 a, b; bool wrap; size_t tris; };
    const Case cases[] = {{1, 5, true, 0}, {1, 5, false, 0}, {2, 1, false, 0}, {4, 0, true, 0},
                          {4, 0, false, 0}, {5, 4, false, 24}, {5, 4, true, 32}, {0, 3, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(makeGridTriangles(c.a, c.b, c.wrap).size(), c.tris) << c.a << " x " << c.b;
}

TEST(MeshBuilders, SweepCountsAndRingIndexRanges)
{
    Curve profile = evalCircle(1.0f, 4);            // 5 samples
    Curve path = straightPath(1);                   // 3 segments x 2 = 6 samples
    path.resize(4);
    MeshData m = sweepSurface(profile, path);
    EXPECT_EQ(m.positions.size(), 20u);
    EXPECT_EQ(m.normals.size(), 20u);
    EXPECT_EQ(m.aux.size(), 20u);
    EXPECT_EQ(m.texCoords.size(), 20u);
    ASSERT_EQ(m.triangles.size(), 24u);
    // Strip r (rings r and r + 1) is indices 6 (a - 1) r .. 6 (a - 1)(r + 1) - 1.
    const int a = 5;
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        int r = (int)(t * 3) / (6 * (a - 1));
        for (int c = 0; c < 3; ++c) {
            int v = m.triangles[t][c];
            EXPECT_TRUE(v / a == r || v / a == r + 1) << "triangle " << t;
        }
    }
    EXPECT_TRUE(sameTri(m.triangles[0], Vec3i(5, 0, 1)));
}

TEST(MeshBuilders, SquareSweptAlongALine)
{
    // The four-step circle is a square; its normals point to the centre.
    Curve profile = evalCircle(1.0f, 4);
    Curve path = straightPath(2);   // 9 samples along z from 0 to 3
    ASSERT_EQ(path.size(), 9u);
    expectVec(path[0].N, Vec3f(1, 0, 0));
    expectVec(path[0].B, Vec3f(0, 1, 0));
    MeshData m = sweepSurface(profile, path);
    ASSERT_EQ(m.positions.size(), 45u);
    const Vec3f corner[5] = {Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(-1, 0, 0), Vec3f(0, -1, 0), Vec3f(1, 0, 0)};
    for (size_t r = 0; r < 9; ++r) {
        for (size_t k = 0; k < 5; ++k) {
            size_t i = r * 5 + k;
            // Position = x N + y B + z T + V; the negated inward normal points outward.
            expectVec(m.positions[i], corner[k] + path[r].V);
            expectVec(m.normals[i], corner[k]);
            EXPECT_NEAR(m.normals[i].length(), 1.0f, 1e-5f);
            EXPECT_NEAR(dot(m.normals[i], path[r].T), 0.0f, 1e-5f);
            // u runs 0 .. 1 over the rings, v 0 .. 1 over the profile: the last of each is 1.
            EXPECT_NEAR(m.texCoords[i].x, (F32)r / 8.0f, 1e-6f);
            EXPECT_NEAR(m.texCoords[i].y, (F32)k / 4.0f, 1e-6f);
        }
    }
    EXPECT_EQ(m.texCoords[44].x, 1.0f);
    EXPECT_EQ(m.texCoords[44].y, 1.0f);
    // aux = (G K_profile + K_path) / 2 with a straight path: half the profile's K.
    expectVec(m.aux[0], Vec3f(-0.5f, 0, 0));
}

TEST(MeshBuilders, ProfileNormalAlongXBecomesMinusN)
{
    Curve profile(1);
    profile[0].V = Vec3f(2, 3, 0);
    profile[0].N = Vec3f(1, 0, 0);
    Curve path(1);
    path[0].V = Vec3f(10, 20, 30);
    path[0].N = Vec3f(0, 0, 1);
    path[0].B = Vec3f(1, 0, 0);
    path[0].T = Vec3f(0, 1, 0);
    MeshData m = sweepSurface(profile, path);
    ASSERT_EQ(m.positions.size(), 1u);
    expectVec(m.positions[0], Vec3f(10, 20, 30) + Vec3f(0, 0, 2) + Vec3f(3, 0, 0));
    expectVec(m.normals[0], Vec3f(0, 0, -1));
    // One ring, one profile point: texture coordinates 0, not 0/0.
    EXPECT_EQ(m.texCoords[0].x, 0.0f);
    EXPECT_EQ(m.texCoords[0].y, 0.0f);
    EXPECT_TRUE(m.triangles.empty());
}

TEST(MeshBuilders, CircleSweptAlongTheTorusKnotHasUnitNormalsAcrossThePath)
{
    Curve profile = evalCircle(0.3f, 8);
    Curve path = evalTorusKnot(80);
    MeshData m = sweepSurface(profile, path);
    ASSERT_EQ(m.positions.size(), 9u * 81u);
    ASSERT_EQ(m.triangles.size(), 2u * 8u * 80u);
    for (size_t r = 0; r < path.size(); ++r) {
        Vec3f t = path[r].T.normalized();
        for (size_t k = 0; k < 9; ++k) {
            size_t i = r * 9 + k;
            EXPECT_NEAR(m.normals[i].length(), 1.0f, 1e-4f);
            EXPECT_NEAR(dot(m.normals[i], t), 0.0f, 1e-4f);
            // The vertex sits 0.3 from the path, along its normal.
            Vec3f d = m.positions[i] - path[r].V;
            EXPECT_NEAR(d.length(), 0.3f, 1e-4f);
            expectVec(d.normalized(), m.normals[i], 1e-3f);
        }
    }
}

TEST(MeshBuilders, KnotTubeOfTheFinalScene)
{
    std::vector<Vec3f> sectionPts = tubeSectionPoints();
    Curve section = evalBspline(sectionPts, 60, false, 0, 0);
    ASSERT_EQ(section.size(), 427u);
    for (const CurvePoint& p : section) {
        EXPECT_EQ(p.V.z, 0.0f);
        expectVec(p.N, Vec3f(0, 0, -1));
    }
    Curve path = evalTorusKnot(400);
    for (CurvePoint& p : path)
        p.V = p.V * 16.0f;
    MeshData m = sweepSurface(section, path);
    ASSERT_EQ(m.positions.size(), 171227u);
    ASSERT_EQ(m.triangles.size(), 340800u);
    // A flat section with normals (0,0,-1): every vertex of ring r gets the knot's unit tangent.
    for (size_t r = 0; r < path.size(); r += 7) {
        Vec3f t = path[r].T.normalized();
        for (size_t k = 0; k < 427; k += 53)
            expectVec(m.normals[r * 427 + k], t, 1e-4f);
    }
    // The knot is closed: first and last rings coincide; u is 0 on the first and 1 on the last.
    for (size_t k = 0; k < 427; k += 61) {
        expectVec(m.positions[k], m.positions[400 * 427 + k], 2e-3f);
        EXPECT_EQ(m.texCoords[k].x, 0.0f);
        EXPECT_EQ(m.texCoords[400 * 427 + k].x, 1.0f);
    }
}

TEST(MeshBuilders, SweepAlongAPathWithAStandingStillJointKeepsItsNormals)
{
    // P_0 == P_2: zero reference at the start and a zero tangent at the joint P_1.
    Curve path = evalCatmullRomspline({Vec3f(0, 0, 0), Vec3f(0, 0, 4), Vec3f(0, 0, 0), Vec3f(3, 0, -4)}, 6, false, 0, 0);
    Curve profile = evalCircle(0.5f, 6);
    MeshData m = sweepSurface(profile, path);
    for (size_t i = 0; i < m.normals.size(); ++i)
        EXPECT_NEAR(m.normals[i].length(), 1.0f, 1e-4f) << "vertex " << i;
    // The rings keep their radius: the tube does not collapse to a line.
    for (size_t r = 0; r < path.size(); ++r)
        EXPECT_NEAR((m.positions[r * 7] - path[r].V).length(), 0.5f, 1e-4f) << "ring " << r;
}

TEST(MeshBuilders, SurfaceOfRevolutionCountsAndFirstQuarter)
{
    // A flat profile: a half circle in the xy plane, offset to x = 2.
    Curve profile = evalCircle(1.0f, 6);
    profile.resize(4);
    for (CurvePoint& p : profile)
        p.V = p.V + Vec3f(2, 0, 0);
    MeshData m = surfRev(profile, 8);
    EXPECT_EQ(m.positions.size(), 32u);
    EXPECT_EQ(m.normals.size(), 32u);
    EXPECT_EQ(m.aux.size(), 32u);
    EXPECT_TRUE(m.texCoords.empty());
    EXPECT_EQ(m.triangles.size(), 16u * 3u);
    // Ring 2 is a quarter turn about +y: (x, y, z) -> (z, y, -x).
    expectVec(m.positions[2 * 4 + 0], Vec3f(0, 0, -3));
    expectVec(m.normals[2 * 4 + 0], Vec3f(0, 0, -1));   // -(R (-1, 0, 0))
    expectVec(m.positions[0], Vec3f(3, 0, 0));
    // Wrap: the last strip joins ring 7 back to ring 0.
    const Vec3i last = m.triangles.back();
    EXPECT_TRUE(sameTri(last, Vec3i(0 + 2, 28 + 3, 0 + 3)));
}

TEST(MeshBuildersDeathTest, SurfRevOffThePlaneExitsWithCode1)
{
    Curve profile = evalCircle(1.0f, 4);
    profile[2].V.z = 0.1f;
    EXPECT_EXIT(surfRev(profile, 8), ::testing::ExitedWithCode(1), "surfRev profile curve must be flat on xy plane\\.");
    Curve tilted = evalCircle(1.0f, 4);
    tilted[1].N.z = 0.5f;
    EXPECT_EXIT(surfRev(tilted, 8), ::testing::ExitedWithCode(1), "surfRev profile curve must be flat on xy plane\\.");
}

TEST(MeshBuilders, AppendMeshReindexesAndPadsMissingArrays)
{
    MeshData a;
    a.positions.assign(4, Vec3f(1, 1, 1));
    a.normals.assign(4, Vec3f(0, 1, 0));
    a.triangles = {Vec3i(0, 1, 2), Vec3i(0, 2, 3)};
    MeshData b;
    b.positions = {Vec3f(5, 0, 0), Vec3f(6, 0, 0), Vec3f(7, 0, 0)};
    b.texCoords = {Vec2f(0.1f, 0.2f), Vec2f(0.3f, 0.4f), Vec2f(0.5f, 0.6f)};
    b.triangles = {Vec3i(0, 1, 2)};

    appendMesh(a, b);
    ASSERT_EQ(a.positions.size(), 7u);
    ASSERT_EQ(a.triangles.size(), 3u);
    EXPECT_TRUE(sameTri(a.triangles[2], Vec3i(4, 5, 6)));
    // a had no texture coordinates, b no normals: both padded, so the arrays stay parallel.
    ASSERT_EQ(a.normals.size(), 7u);
    ASSERT_EQ(a.texCoords.size(), 7u);
    expectVec(a.normals[3], Vec3f(0, 1, 0));
    expectVec(a.normals[4], Vec3f(0, 0, 0));
    EXPECT_EQ(a.texCoords[3].x, 0.0f);
    EXPECT_EQ(a.texCoords[5].x, 0.3f);
    EXPECT_EQ(a.texCoords[6].y, 0.6f);
    // Neither side had aux: it stays absent.
    EXPECT_TRUE(a.aux.empty());
    expectVec(a.positions[6], Vec3f(7, 0, 0));
}

TEST(MeshBuilders, TransformMeshMovesPositionsAndNegatesUnitNormals)
{
    MeshData m;
    m.positions = {Vec3f(1, 2, 3)};
    F32 h = 1.0f / std::sqrt(2.0f);
    m.normals = {Vec3f(h, h, 0)};
    m.aux = {Vec3f(9, 9, 9)};

    MeshData id = m;
    transformMesh(id, Mat4f());
    expectVec(id.positions[0], Vec3f(1, 2, 3));
    expectVec(id.normals[0], Vec3f(-h, -h, 0));   // negated even under the identity

    MeshData moved = m;
    transformMesh(moved, Mat4f::translate(Vec3f(10, -5, 2)) * Mat4f::scale(Vec3f(2, 1, 1)));
    expectVec(moved.positions[0], Vec3f(12, -3, 5));
    // Normal matrix diag(1/2, 1, 1): (h/2, h, 0) normalised, negated; unit despite the translation.
    Vec3f n = Vec3f(0.5f, 1.0f, 0.0f).normalized();
    expectVec(moved.normals[0], -n);
    EXPECT_NEAR(moved.normals[0].length(), 1.0f, 1e-6f);
    expectVec(moved.aux[0], Vec3f(9, 9, 9), 0.0f);
}

TEST(MeshBuilders, ObjWriterWithAndWithoutNormals)
{
    MeshData m;
    m.positions = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1.5f, 1234.5678f)};
    m.triangles = {Vec3i(0, 1, 2)};
    std::ostringstream bare;
    writeMeshObj(bare, m);
    EXPECT_EQ(bare.str(), "v  0 0 0\nv  1 0 0\nv  0 1.5 1234.57\nvt  0 0 0\nf  1/1 2/1 3/1 \n");

    m.normals = {Vec3f(0, 0, 1), Vec3f(0, 0, 1), Vec3f(0, 0, -1)};
    std::ostringstream full;
    writeMeshObj(full, m);
    EXPECT_EQ(full.str(),
              "v  0 0 0\nv  1 0 0\nv  0 1.5 1234.57\nvn 0 0 1\nvn 0 0 1\nvn 0 0 -1\nvt  0 0 0\n"
              "f  1/1/1 2/1/2 3/1/3 \n");
}

TEST(MeshBuilders, APrefetchedSweepIsUsedOnlyForTheSameCurves)
{
    const Curve profile = evalCircle(1.0f, 6);
    const Curve path = straightPath(3);
    Curve otherPath = path;
    otherPath[2].V.x += 1e-3f;
    struct Case {
        const char* name;
        bool jobHasCurves;
        const Curve* jobPath;
    } cases[] = {
        {"same_curves", true, &path},
        {"other_curves", true, &otherPath},      // the curves passed win over the job's
        {"job_without_curves", false, &path},
    };
    const MeshData inPlace = sweepSurface(profile, path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = std::string("test ") + c.name;
        const Curve* jobPath = c.jobPath;
        const bool has = c.jobHasCurves;
        prefetchSweep(key, [&profile, jobPath, has](Curve& pr, Curve& pa) {
            pr = profile;
            pa = *jobPath;
            return has;
        });
        MeshData m = takeSweep(key, profile, path);
        ASSERT_EQ(m.positions.size(), inPlace.positions.size());
        for (size_t i = 0; i < m.positions.size(); ++i) {
            ASSERT_EQ(m.positions[i], inPlace.positions[i]) << i;
            ASSERT_EQ(m.normals[i], inPlace.normals[i]) << i;
        }
        EXPECT_EQ(m.triangles.size(), inPlace.triangles.size());
    }
    // Nothing prefetched under a key: swept in place.
    EXPECT_EQ(takeSweep("test none", profile, path).positions.size(), inPlace.positions.size());
}
