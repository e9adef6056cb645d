/*
 * Builds the knot tube, a closed bow-tie outline swept along a scaled torus knot, and replaces the
 * sweep's normals with normals taken from the swept surface itself. It also measures how far apart
 * neighbouring grid vertices lie and maps a vertex id onto a coarser grid, so a caller can draw
 * fewer vertices. It places the tunnel camera in one of three modes chosen by a track, and finds a
 * look direction with fallbacks when that direction is undefined. Every function takes values and
 * returns values, with no shared state.
 */
#include "scenes/TunnelGeometry.hpp"
#include <algorithm>
#include <cmath>

namespace FW {

namespace {

// Degrees-to-radians factor for the sphere and cylinder camera modes.
const F32 DegToRad = 3.1415927f * (1.0f / 180.0f);

// Rejects any vector with a NaN or infinite component, such as one that came from normalizing a
// zero vector.
bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A path whose last sample returns onto its first, within rounding of its own size.
bool isClosed(const Curve& path)
{
    // Three samples are the fewest that can close a loop, so a two-sample path whose ends coincide
    // still counts as open.
    if (path.size() < 3)
        return false;
    F32 d = (path.front().V - path.back().V).length();
    // The tolerance grows with the first sample's distance from the origin; at a distance of 16 it
    // is 1e-5 * 17 = 1.7e-4.
    return d <= 1e-5f * (1.0f + path.front().V.length());
}

} // namespace

Curve knotTubeProfile()
{
    // A bow-tie with pinched sides; its last three points repeat the second to fourth, so
    // the uniform B-spline closes on itself.
    static const F32 xy[10][2] = {{0.0f, -0.25f}, {0.0f, -0.25f}, {0.55f, -0.55f}, {0.25f, 0.0f},
                                  {0.55f, 0.55f}, {-0.55f, 0.55f}, {-0.25f, 0.0f}, {0.0f, -0.25f},
                                  {0.55f, -0.55f}, {0.25f, 0.0f}};
    std::vector<Vec3f> points;
    for (const auto& p : xy)
        points.push_back(Vec3f(p[0], p[1], 0.0f) * KnotProfileScale);
    return evalBspline(points, KnotProfileSteps, false, 0.0f, 0.0f);
}

Curve knotTubePath()
{
    // The scale is the same on every axis, so the frame vectors of each sample keep their
    // directions and only the positions are scaled.
    Curve path = evalTorusKnot(KnotPathSteps);
    for (CurvePoint& p : path)
        p.V = p.V * KnotPathScale;
    return path;
}

F32 outlineSignedArea(const Curve& profile)
{
    // Shoelace formula over the x and y of each sample, with z ignored; for the square
    // (0,0),(1,0),(1,1),(0,1) the terms are 0, 1, 1, 0, which gives an area of 1. An empty curve
    // gives 0.
    F32 a = 0.0f;
    for (size_t i = 0; i < profile.size(); ++i) {
        const Vec3f& p = profile[i].V;
        const Vec3f& q = profile[(i + 1) % profile.size()].V;
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5f * a;
}

MeshData sweepWithSurfaceNormals(const Curve& profile, const Curve& path)
{
    // The sweep lays its vertices out ring after ring, with a profile samples in each ring, so
    // vertex k of ring r is at r * a + k; only the normals are replaced below.
    MeshData m = sweepSurface(profile, path);
    const size_t a = profile.size(), b = path.size();
    // An empty input returns the sweep unchanged.
    if (a == 0 || b == 0)
        return m;
    const bool closed = isClosed(path);
    // The outward side of a counter-clockwise outline is to the right of its tangent.
    const F32 side = outlineSignedArea(profile) >= 0.0f ? 1.0f : -1.0f;
    for (size_t r = 0; r < b; ++r) {
        // Neighbouring rings across the path; the seam of a closed path looks past the
        // coinciding end ring, so both copies of the seam get the same normal.
        size_t prev = r > 0 ? r - 1 : (closed ? b - 2 : 0);
        // On an open path the end rings use a one-sided difference, with ring 0 paired with itself
        // and the last ring with itself. On a closed path of 401 rings, rings 0 and 400 both use
        // rings 399 and 1.
        size_t next = r + 1 < b ? r + 1 : (closed ? 1 : b - 1);
        const CurvePoint& s = path[r];
        for (size_t k = 0; k < a; ++k) {
            const Vec3f& t2 = profile[k].T;
            Vec3f along = s.N * t2.x + s.B * t2.y;
            // This is the carried tangent turned a quarter turn clockwise in the ring's plane, so
            // (tx, ty) becomes (ty, -tx).
            Vec3f outward = (s.N * t2.y - s.B * t2.x) * side;
            Vec3f across = m.positions[next * a + k] - m.positions[prev * a + k];
            // A zero-length or non-finite normal (rings that coincide, or a difference parallel to
            // the tangent) falls back to the outward direction.
            Vec3f n = cross(along, across).normalized();
            if (n.lenSqr() == 0.0f || !finite(n))
                n = outward.normalized();
            else if (dot(n, outward) < 0.0f)
                n = -n;
            m.normals[r * a + k] = n;
        }
    }
    return m;
}

MeshData buildKnotTube()
{
    return sweepWithSurfaceNormals(knotTubeProfile(), knotTubePath());
}

F32 meanGridSpacing(const MeshData& m, S32 ringSize, bool alongPath)
{
    // At least one full ring is needed. Vertices past the last whole ring are ignored, because the
    // ring count is rounded down.
    if (ringSize < 1 || m.positions.size() < (size_t)ringSize)
        return 0.0f;
    const size_t a = (size_t)ringSize, rings = m.positions.size() / a;
    const size_t step = alongPath ? a : 1;
    // The sum is kept in double precision because a large grid adds up hundreds of thousands of
    // lengths.
    double sum = 0.0;
    size_t n = 0;
    for (size_t r = 0; r < rings; ++r)
        for (size_t k = 0; k < a; ++k) {
            // Pairs never wrap from the last vertex of a ring to the first, or from the last ring
            // back to ring 0. On a grid of 427 by 401 this gives 426 * 401 pairs round the rings
            // and 427 * 400 pairs along the path.
            if (alongPath ? r + 1 >= rings : k + 1 >= a)
                continue;
            const size_t i = r * a + k;
            sum += (m.positions[i + step] - m.positions[i]).length();
            ++n;
        }
    return n ? (F32)(sum / (double)n) : 0.0f;
}

S32 tubeGridStride(F32 spacingPixels, F32 maxPixels, S32 maxStride)
{
    // The negated comparisons also reject NaN, and every rejected input gives a stride of 1.
    if (!(spacingPixels > 0.0f) || !(maxPixels > 0.0f) || maxStride < 1)
        return 1;
    const F32 fit = std::floor(maxPixels / spacingPixels);
    // The comparison is done in float before any cast to int, so a huge fit never overflows. With
    // a spacing of 0.125 px, maxPixels of 1 and maxStride of 16, fit is 8 and the stride is 8. A
    // spacing of 2 px gives a fit of 0, which becomes 1. A spacing of 0.01 px gives 100, which is
    // capped at 16.
    return fit >= (F32)maxStride ? maxStride : std::max((S32)fit, 1);
}

S32 tubeGridVertex(S32 id, S32 ringSize, S32 rings, S32 strideRound, S32 strideAlong)
{
    // For a grid with no rings or an empty ring, the id is returned as it is.
    if (ringSize < 1 || rings < 1)
        return id;
    const S32 k = id % ringSize, r = id / ringSize;
    // The id is split into ring r and position k. Each index is thinned with its own stride and
    // range, and the two results are put back together as ring * ringSize + position.
    return thinnedGridSample(r, strideAlong, 0, rings - 1) * ringSize + thinnedGridSample(k, strideRound, 0, ringSize - 1);
}

Vec3f tunnelCameraPosition(const TunnelCameraTracks& tr, const std::vector<Vec3f>& path, const Vec3f& previous)
{
    // A NaN or infinite mode keeps the camera where it was.
    if (!std::isfinite(tr.camIdx))
        return previous;
    // Truncation toward zero sends 6.9 to mode 6 and -0.5 to mode 0.
    const S32 mode = truncToInt(tr.camIdx);
    if (mode == 6) {
        const S64 n = (S64)path.size();
        if (n == 0 || !std::isfinite(tr.camTime))
            return previous;
        // Short paths repeat their last point, so four points can always be read.
        auto at = [&](S64 i) -> const Vec3f& { return path[(size_t)min(i, n - 1)]; };
        // Treating the path as at least four points long keeps c = m - 4 at zero or above.
        const S64 m = max<S64>(n, 4);
        // Clamping keeps the truncation within integer range. On a 10-point path, 4.3 gives c = 4
        // and t = 0.3, reading points 4 to 7. A value of 7.5 gives c = 7, but since 7 + 3 reaches
        // 10, c becomes 6 and t becomes 1, which lands on point 8.
        const F32 time = clamp(tr.camTime, -2.0f, (F32)m);
        S64 c = truncToInt(time);
        F32 t = time - (F32)c;
        if (c + 3 >= m) {
            c = m - 4;
            t = 1.0f;
        }
        if (c < 0) {
            c = 0;
            t = 0.0f;
        }
        return catmullRomPoint(at(c), at(c + 1), at(c + 2), at(c + 3), t);
    }
    if (mode == 0) {
        // Spherical coordinates, with a as the angle from +z and th as the angle round z measured
        // from +x.
        F32 a = tr.sphereA * DegToRad, th = tr.sphereTheta * DegToRad, r = tr.sphereR;
        return Vec3f(r * std::sin(a) * std::cos(th), r * std::sin(a) * std::sin(th), r * std::cos(a));
    }
    if (mode == 1) {
        F32 th = tr.sphereTheta * DegToRad, r = tr.sphereR;
        // A cylinder round the y axis, with sphereA used directly as the height.
        return Vec3f(r * std::cos(th), tr.sphereA, r * std::sin(th));
    }
    return Vec3f(0.0f, 0.0f, 0.0f);
}

Vec3f tunnelLookDirection(const Vec3f& position, const Vec3f& lookAt, const Vec3f& previousForward)
{
    Vec3f d = lookAt - position;
    F32 len = d.length();
    // The length check fails for a zero length and for NaN, so either case moves on to the
    // fallbacks, ending with -z when the previous forward is unusable as well.
    if (len > 0.0f && std::isfinite(len))
        return d / len;
    F32 plen = previousForward.length();
    if (plen > 0.0f && std::isfinite(plen))
        return previousForward / plen;
    return Vec3f(0.0f, 0.0f, -1.0f);
}

Curve meteorPath()
{
    // Four points in a vertical line; the spline is evaluated with 500 steps.
    const std::vector<Vec3f> points = {Vec3f(1000, 60000, 1000), Vec3f(1000, 30000, 1000), Vec3f(1000, 15000, 1000),
                                       Vec3f(1000, 1000, 1000)};
    return evalCatmullRomspline(points, 500, false, 0.0f, 0.0f);
}

} // namespace FW
