#pragma once
// Marching tetrahedra on the CPU: a regular grid of cubes over a box, each cube split into
// six tetrahedra around its 0-6 diagonal, edges cut by bisection where the field changes
// sign, one or two triangles per cut tetrahedron, normals from the field's gradient. The
// GPU marchers split cubes the same way, so their triangle counts agree with this one.
#include "toolkit/geometry/MeshData.hpp"
#include <functional>

namespace FW {

// Negative inside, positive outside.
typedef std::function<float(Vec3f)> SdfFunction;

// Largest grid the mesher walks; a finer one would take hours and is refused.
const S64 kMaxMarchCubes = S64(1) << 26;

// Cells per axis of a regular grid over the box lo..hi (lo <= hi): floor((hi - lo) x
// (1 / step)) + 1, so the grid reaches up to one step past hi. Zero for a step that is not
// a positive finite number, or when the grid would hold more than maxCells in all.
Vec3i regularGridSize(const Vec3f& lo, const Vec3f& hi, F32 step, S64 maxCells);
inline Vec3i marchGridSize(const Vec3f& lo, const Vec3f& hi, F32 cellSize)
{
    return regularGridSize(lo, hi, cellSize, kMaxMarchCubes);
}

// Meshes the box spanned by the two corners (either order). A refused cell size prints a
// message and gives an empty mesh. Vertices are not shared; texCoords are (0, 0).
MeshData marchTetrahedra(const Vec3f& cornerA, const Vec3f& cornerB, F32 cellSize, const SdfFunction& sdf);

// Corner positions of the six tetrahedra of the cube at corner with edge size.
void cubeTetrahedra(const Vec3f& corner, F32 size, Vec3f tetrahedra[6][4]);

// The sign change along a-b: true when one end is negative and the other zero or positive;
// root is then the last bisection probe found inside (32 halvings).
bool findEdgeRoot(const Vec3f& a, const Vec3f& b, Vec3f& root, const SdfFunction& sdf);

// Unit central-difference gradient (step 0.001), zero where the differences are all zero.
Vec3f sdfNormal(const Vec3f& p, const SdfFunction& sdf);

} // namespace FW
