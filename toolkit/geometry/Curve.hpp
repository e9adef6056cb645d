#pragma once
// Sampled space curves with moving frames: Catmull-Rom, uniform cubic B-spline,
// piecewise cubic Bezier, the (2,3) torus knot, a circle and a two-point line.
// Everything here is pure maths on value types; nothing keeps state between calls.
#include "platform/Math.hpp"
#include <vector>

namespace FW {

// One sample of a curve. The layout is shared with code that uploads curves raw.
struct CurvePoint {
    Vec3f V;       // position
    Vec3f T;       // unit first derivative (the torus knot keeps the raw derivative)
    Vec3f N;       // normal of the moving frame
    Vec3f B;       // binormal of the moving frame
    Vec3f K;       // second-derivative vector; what it holds depends on the evaluator
    F32 t = 0.0f;  // curve parameter
};
static_assert(sizeof(CurvePoint) == 64, "CurvePoint is a 64-byte record");

typedef std::vector<CurvePoint> Curve;

// Cubic bases as 4 x 4 matrices: row = control point, column = power of t.
Mat4f bezierBasis();
Mat4f bezierDerivativeBasis();
Mat4f catmullRomBasis();
Mat4f bsplineBasis();
// Columns are the four points with w = 1.
Mat4f geometryMatrix(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3);

// Deepest level of adaptive halving; a piece this small is taken as flat.
const int kMaxBezierSubdivisionDepth = 12;

// Fewer than four points is a fatal caller error (message on stderr, exit code 1).
Curve evalCatmullRomspline(const std::vector<Vec3f>& points, U32 steps, bool adaptive, F32 tolerance, F32 tolerance2);
// Fewer than four points gives an empty curve.
Curve evalBspline(const std::vector<Vec3f>& points, U32 steps, bool adaptive, F32 tolerance, F32 tolerance2);
// Needs 3k + 1 points (k >= 1); anything else gives an empty curve.
Curve evalBezier(const std::vector<Vec3f>& points, U32 steps, bool adaptive, F32 tolerance, F32 tolerance2);
// steps + 1 samples (one sample for zero steps); T is the raw derivative.
Curve evalTorusKnot(U32 steps);
// steps + 1 samples; zero steps or a zero radius give one sample.
Curve evalCircle(F32 radius, U32 steps);
Curve evalLine(F32 value);

F32 curveLength(const Curve& curve);
// Spreads the frame twist of a closed curve over its samples so the end normals meet.
void closeCurveFrames(Curve& curve);
Vec3f catmullRomPoint(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, F32 t);

// Uniform sampling of one cubic Bezier segment: steps + 1 samples, t = u + parameterOffset.
Curve evalBezierSegment(const Vec3f& b0, const Vec3f& b1, const Vec3f& b2, const Vec3f& b3,
                        const Vec3f& previousBinormal, U32 steps, F32 parameterOffset);
Curve evalBezierAdaptive(const Vec3f& b0, const Vec3f& b1, const Vec3f& b2, const Vec3f& b3,
                         const Vec3f& previousBinormal, F32 t0, F32 t1, F32 tolerance, F32 tolerance2);
Curve subdivideBezier(const Vec3f& b0, const Vec3f& b1, const Vec3f& b2, const Vec3f& b3,
                      const Vec3f& previousBinormal, F32 t0, F32 t1, F32 tolerance, F32 tolerance2);

// normalize((b - a) x X), falling back to the y axis when that cross product is zero.
Vec3f initialReference(const Vec3f& a, const Vec3f& b);
// Distance of p from the line through a and b (from a itself when a == b).
F32 distanceToLine(const Vec3f& a, const Vec3f& b, const Vec3f& p);
// P''(t) / sqrt(squaredSpeed); zero where the curve does not move.
Vec3f bezierCurvature(const Vec3f& b0, const Vec3f& b1, const Vec3f& b2, const Vec3f& b3, F32 t, F32 squaredSpeed);

// A unit vector perpendicular to v (zero for a zero v).
Vec3f anyPerpendicular(const Vec3f& v);
// One step of the moving frame: N = normalize(prevB x T), B = normalize(T x N).
// Where that gives a zero normal the frame is not lost: a zero tangent carries the
// previous frame (prevN, prevB), and a zero or parallel reference picks a frame
// perpendicular to T (from prevN when there is one). prevN is zero when unknown.
void advanceFrame(const Vec3f& T, const Vec3f& prevB, const Vec3f& prevN, Vec3f& N, Vec3f& B);

} // namespace FW
