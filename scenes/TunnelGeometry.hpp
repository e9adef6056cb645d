#pragma once
// The pure maths of the tunnel and final scenes: the knot tube and its surface normals, and
// where the tunnel camera sits and looks. Free functions on value types, so they can be
// checked without a GL context.
#include "platform/Math.hpp"
#include "toolkit/geometry/Curve.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include <vector>

namespace FW {

// The knot tube: a closed B-spline cross-section (7 segments of 61 samples) swept along
// the (2,3) torus knot (401 samples), 427 x 401 vertices.
const U32 KnotPathSteps = 400;
const U32 KnotProfileSteps = 60;
const F32 KnotProfileScale = 12.6f;
const F32 KnotPathScale = 16.0f;

Curve knotTubeProfile();
Curve knotTubePath();

// The profile swept along the path, with the surface's own unit normals in place of the
// frame normals the sweep gives (for a flat profile those are the path tangent, which lies
// in the surface). Each normal is the cross product of the profile tangent carried by the
// ring's frame and the central difference across the neighbouring rings, turned to the
// outside of the cross-section. A path whose ends meet is treated as closed.
MeshData sweepWithSurfaceNormals(const Curve& profile, const Curve& path);
MeshData buildKnotTube();

// The mean distance between neighbouring vertices of a swept grid (`ringSize` vertices a
// ring), round the rings or, with `alongPath`, from ring to ring, in the mesh's own units;
// 0 for a mesh without two such vertices.
F32 meanGridSpacing(const MeshData& m, S32 ringSize, bool alongPath);

// How many of a grid's samples one drawn vertex stands for: as many as fit in `maxPixels`
// on screen, 1 to `maxStride`, from one sample's spacing in pixels. The 427 samples round
// the knot's section lie an eighth of a pixel apart on a 360-line screen, where each sliver
// between them still costs the rasteriser a set-up and a 4 x 4 block of fragments.
S32 tubeGridStride(F32 spacingPixels, F32 maxPixels, S32 maxStride);

// The vertex drawn in place of vertex `id` of a swept grid of `rings` rings of `ringSize`
// vertices, thinned (thinnedGridSample) to every strideRound-th sample round each ring and
// every strideAlong-th ring, the last of each kept. The final scene draws its tube from a
// copy of the vertices made by this rule (FinalScene::thinnedTube).
S32 tubeGridVertex(S32 id, S32 ringSize, S32 rings, S32 strideRound, S32 strideAlong);

// The meteor's fall line: straight down onto the plaza, from y = 60000 to 1000 at
// x = z = 1000; the tracks ribbon_start and ribbon_end pick its rings.
Curve meteorPath();

// Signed area of a curve's xy outline (closed from its last sample back to the first):
// positive when it runs counter-clockwise.
F32 outlineSignedArea(const Curve& profile);

// The tracks that place the tunnel camera.
struct TunnelCameraTracks {
    F32 camIdx = 0.0f;       // mode, truncated toward zero: 6 path, 0 sphere, 1 cylinder
    F32 camTime = 0.0f;      // parameter on the path (mode 6)
    F32 sphereR = 0.0f;
    F32 sphereA = 0.0f;      // polar angle in degrees (mode 0), height (mode 1)
    F32 sphereTheta = 0.0f;  // azimuth in degrees
};

// The camera position of the current mode; other modes put it at the origin. On the path,
// the segment c = trunc(camTime) is clamped to the path (c + 3 past the end gives the
// second-to-last point, a negative one the start); a path of fewer than four points
// repeats its last point in the missing places, and an empty path (or a value that is
// not a number) keeps the previous position.
Vec3f tunnelCameraPosition(const TunnelCameraTracks& tracks, const std::vector<Vec3f>& path,
                           const Vec3f& previous);

// normalize(lookAt - position); where that has no direction (the two points coincide, or
// the values are not finite) the previous forward stays.
Vec3f tunnelLookDirection(const Vec3f& position, const Vec3f& lookAt, const Vec3f& previousForward);

} // namespace FW
