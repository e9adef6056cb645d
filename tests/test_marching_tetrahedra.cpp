// CPU marching tetrahedra: the edge root rules, the cube split, a sphere's vertices and
// normals, empty fields, corner order, and refused cell sizes.
#include "toolkit/geometry/MarchingTetrahedra.hpp"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace FW;

namespace {

float sphere(Vec3f p) { return p.length() - 1.0f; }

} // namespace

TEST(MarchingTetrahedra, EdgeRootRules)
{
    // f(x) = x along the x axis.
    int calls = 0;
    SdfFunction line = [&](Vec3f p) { ++calls; return p.x; };
    Vec3f root;
    EXPECT_FALSE(findEdgeRoot(Vec3f(0, 0, 0), Vec3f(1, 0, 0), root, line)) << "0 to positive is not cut";
    EXPECT_FALSE(findEdgeRoot(Vec3f(-1, 0, 0), Vec3f(-2, 0, 0), root, line)) << "both inside";
    EXPECT_FALSE(findEdgeRoot(Vec3f(1, 0, 0), Vec3f(2, 0, 0), root, line)) << "both outside";

    // Negative to exactly zero: cut, and the first probe (the zero end) is kept.
    EXPECT_TRUE(findEdgeRoot(Vec3f(-1, 0, 0), Vec3f(0, 0, 0), root, line));
    EXPECT_EQ(root.x, 0.0f);

    // Either order gives the root on the inside, within 2^-31 of the crossing.
    for (bool swap : {false, true}) {
        Vec3f a(-0.3f, 0, 0), b(0.7f, 0, 0);
        calls = 0;
        ASSERT_TRUE(findEdgeRoot(swap ? b : a, swap ? a : b, root, line));
        EXPECT_LE(root.x, 0.0f);
        EXPECT_GT(root.x, -1e-6f);
        EXPECT_EQ(calls, 2 + 32);
    }
}

TEST(MarchingTetrahedra, CubeSplitSharesTheDiagonalAndFillsTheCube)
{
    Vec3f t[6][4];
    cubeTetrahedra(Vec3f(1, 2, 3), 2.0f, t);
    F32 volume = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t[i][0], Vec3f(1, 2, 3));
        bool hasFar = false;
        for (int k = 0; k < 4; ++k)
            hasFar |= t[i][k] == Vec3f(3, 4, 5);
        EXPECT_TRUE(hasFar) << i;
        volume += std::fabs((t[i][1] - t[i][0]).cross(t[i][2] - t[i][0]).dot(t[i][3] - t[i][0])) / 6.0f;
    }
    EXPECT_FLOAT_EQ(volume, 8.0f);
}

TEST(MarchingTetrahedra, TetrahedraGiveOneOrTwoTriangles)
{
    // One cell, a plane that leaves one corner (0) or two corners (0 and 1) inside.
    MeshData one = marchTetrahedra(Vec3f(0), Vec3f(0.5f), 1.0f, [](Vec3f p) { return p.x + p.y + p.z - 0.5f; });
    // Corner 0 is in all six tetrahedra: one triangle each.
    EXPECT_EQ(one.triangles.size(), 6u);
    MeshData two = marchTetrahedra(Vec3f(0), Vec3f(0.5f), 1.0f, [](Vec3f p) { return p.y + p.z - 0.5f; });
    // Corners 0 and 1 inside: tetrahedra 0 and 2 hold both (two triangles), the rest one or none.
    size_t tris = two.triangles.size();
    EXPECT_GE(tris, 4u);
    EXPECT_EQ(two.positions.size(), 3 * tris);
    EXPECT_EQ(two.texCoords.size(), two.positions.size());
}

TEST(MarchingTetrahedra, SphereVerticesLieInsideOnTheSurfaceWithOutwardNormals)
{
    MeshData m = marchTetrahedra(Vec3f(1.5f), Vec3f(-1.5f), 0.25f, sphere);
    ASSERT_GT(m.triangles.size(), 100u);
    EXPECT_EQ(m.positions.size(), 3 * m.triangles.size());
    EXPECT_EQ(m.normals.size(), m.positions.size());
    EXPECT_EQ(m.texCoords.size(), m.positions.size());
    for (size_t i = 0; i < m.positions.size(); ++i) {
        F32 r = m.positions[i].length();
        ASSERT_LE(r, 1.0f + 1e-6f) << i;
        ASSERT_GT(r, 1.0f - 1e-4f) << i;
        ASSERT_GT(m.normals[i].dot(m.positions[i] / r), 0.99f) << i;
    }
    // The corners in either order give the same mesh.
    MeshData swapped = marchTetrahedra(Vec3f(-1.5f), Vec3f(1.5f), 0.25f, sphere);
    ASSERT_EQ(swapped.positions.size(), m.positions.size());
    EXPECT_TRUE(swapped.positions == m.positions);
}

TEST(MarchingTetrahedra, EmptyFieldsAndRefusedCellSizes)
{
    for (float sign : {1.0f, -1.0f}) {
        MeshData m = marchTetrahedra(Vec3f(-1), Vec3f(1), 0.5f, [=](Vec3f) { return sign; });
        EXPECT_TRUE(m.positions.empty());
        EXPECT_TRUE(m.texCoords.empty());
    }
    const F32 bad[] = {0.0f, -0.5f, std::numeric_limits<F32>::quiet_NaN(), std::numeric_limits<F32>::infinity(),
                       1e-30f, 1e-4f};
    for (F32 s : bad) {
        int calls = 0;
        testing::internal::CaptureStdout();
        MeshData m = marchTetrahedra(Vec3f(-1), Vec3f(1), s, [&](Vec3f p) { ++calls; return sphere(p); });
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(m.positions.empty()) << s;
        EXPECT_EQ(calls, 0) << s;
        EXPECT_NE(said.find("refused"), std::string::npos) << s;
    }
    EXPECT_EQ(marchGridSize(Vec3f(0), Vec3f(1, 0.2f, 0), 0.5f), Vec3i(3, 1, 1));
}
