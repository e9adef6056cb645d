#pragma once
// Per-triangle records of a mesh for locating points on its triangles (each carries its
// corners, material and a world-to-barycentric transform), and a flat-shaded MeshData from
// a list of triangle corners.
#include "platform/Mesh.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include <cstddef>
#include <utility>
#include <vector>

namespace FW {

// The standard mesh vertex with colour: 44 bytes.
struct TriangleVertex {
    Vec3f position;
    Vec3f normal;
    Vec2f texCoord;
    Vec3f color;
};
static_assert(sizeof(TriangleVertex) == 44, "TriangleVertex is the 44-byte mesh vertex");

struct TriangleRecord {
    TriangleVertex vertices[3];
    const MeshBase::Material* material = nullptr;   // not owned
    Vec3i indices;
    // toBarycentric * x + offset = (u, v, h) with x = p0 + u e1 + v e2 + h n.
    Mat3f toBarycentric;
    Vec3f offset;

    // normalize((p1 - p0) x (p2 - p0)); zero for a degenerate triangle.
    Vec3f faceNormal() const;
};

// One record per triangle, submesh by submesh; materials[s] = submesh s's material. The
// corners are read through the mesh's own layout, so any layout works (a missing
// attribute reads as zero, a missing colour as white); an index outside the vertices reads
// as a zero vertex.
void buildTriangleRecords(const MeshBase& mesh, std::vector<TriangleRecord>& records,
                          std::vector<const MeshBase::Material*>& materials);

// Corners, normal and transform; material and indices are the caller's.
TriangleRecord makeTriangleRecord(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c);

// The inverse of the matrix with columns (p1 - p0, p2 - p0, n), zero when singular, and
// the offset -(inverse x p0).
std::pair<Mat3f, Vec3f> inverseEdgeBasis(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& n);

// Triangle t = corners 3t .. 3t + 2 with the flat normal normalize((p2 - p0) x (p1 - p0))
// (zero when degenerate), texCoords (0, 0). Corners after the last whole triangle are
// ignored.
MeshData meshFromTriangleSoup(const std::vector<Vec3f>& corners);

} // namespace FW
