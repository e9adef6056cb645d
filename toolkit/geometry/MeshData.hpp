#pragma once
// Meshes built by program code: parallel per-vertex arrays and index triangles,
// with the builders that sweep and revolve curves into grids.
//
// Vertex numbering of a swept or revolved grid: vertex (ring r, point k) is
// r * pointsPerRing + k, and each ring-to-ring strip holds 6 (pointsPerRing - 1)
// indices in the order of makeGridTriangles. Scenes draw partial index ranges
// (the rings r0 .. r1 - 1 are indices 6 (a - 1) r0 .. 6 (a - 1) r1 - 1), so that
// order is part of the interface.
#include "platform/Math.hpp"
#include "toolkit/geometry/Curve.hpp"
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace FW {

struct MeshData {
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;     // one per position
    std::vector<Vec3f> aux;         // a third per-vertex vector (from the curves' K)
    std::vector<Vec2f> texCoords;   // one per position where filled (surfRev leaves it empty)
    std::vector<Vec3i> triangles;   // 0-based index triples
};

// Strips between consecutive rings (and from the last ring back to ring 0 with wrap);
// the cross-section itself is never closed.
std::vector<Vec3i> makeGridTriangles(S32 pointsPerRing, S32 rings, bool wrap);

// Thinning such a grid where its samples lie far closer than the screen's pixels: sample i
// of a row first .. last is drawn as the kept sample at or before it, every stride-th
// counted from 0 (so kept samples stay put when first moves), and first and last are kept
// as they are. The strips between two samples drawn as one lose their area, which a
// rasteriser drops at set-up; the others span the kept samples edge to edge, so the thinned
// surface stays closed. A stride of 1 or less, or i outside first .. last, keeps i.
S32 thinnedGridSample(S32 i, S32 stride, S32 first, S32 last);

// The profile placed on every frame of the path: profile.size() points per ring, one ring
// per path sample. u runs 0 .. 1 along the path, v 0 .. 1 along the profile (0 for a
// single ring or a single profile point).
MeshData sweepSurface(const Curve& profile, const Curve& path);

// A sweep started on a worker before the curves are known where they are used: the job
// works out its own curves (`curves`, from the same files, say; false when it cannot, and
// it must not stop the program) and sweeps them with `sweep`. takeSweep gives that mesh
// when the job's curves are bit for bit the ones it is passed, else sweeps them in place:
// the result is the same either way.
typedef MeshData (*SweepFunction)(const Curve& profile, const Curve& path);
void prefetchSweep(const std::string& key, std::function<bool(Curve& profile, Curve& path)> curves,
                   SweepFunction sweep = sweepSurface);
MeshData takeSweep(const std::string& key, const Curve& profile, const Curve& path, SweepFunction sweep = sweepSurface);

// Revolution about the y axis in steps rings (the first is not repeated). A profile off
// the xy plane is a fatal caller error (message on stderr, exit code 1).
MeshData surfRev(const Curve& profile, U32 steps);

// Appends other's vertices and re-indexed triangles. An array that one side lacks is padded
// with zeros so the per-vertex arrays stay parallel (left empty when neither side has it).
void appendMesh(MeshData& target, const MeshData& other);

// Positions by m (no division by w); normals by the normal matrix of m, renormalised and
// negated. The negation happens under the identity too: a builder's outward normals come
// back pointing inward. Established behaviour that nothing here depends on; a caller that
// wants the orientation kept negates the normals back.
void transformMesh(MeshData& mesh, const Mat4f& m);

// Wavefront OBJ text: "v  ", "vn ", one "vt  0 0 0", then faces. Faces refer to normals
// only when the mesh has a normal for each of their corners.
void writeMeshObj(std::ostream& out, const MeshData& mesh);

} // namespace FW
