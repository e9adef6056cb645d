/*
 * Forward-mode derivatives for curve formulas: the Dual sin, cos, sqrt and exp apply the chain
 * rule to a value and its derivative, and the samplers evaluate a formula of Duals at evenly
 * spaced parameters to get positions and exact tangents. Each sample's frame comes from
 * advanceFrame, fed with the previous sample's binormal and normal, so samples must be built in
 * order. closeCurveFrames then spreads out any twist between the end frames of a closed result.
 */
#include "toolkit/geometry/DualCurve.hpp"
#include <cmath>

namespace FW {

// Chain rule: the new derivative is the outer function's derivative at the value times the
// incoming derivative.
Dual sin(const Dual& a) { return {std::sin(a.value), std::cos(a.value) * a.derivative}; }
Dual cos(const Dual& a) { return {std::cos(a.value), -std::sin(a.value) * a.derivative}; }
Dual sqrt(const Dual& a)
{
    F32 r = std::sqrt(a.value);
    return {r, a.derivative * 0.5f / r};
}
Dual exp(const Dual& a)
{
    F32 e = std::exp(a.value);
    return {e, e * a.derivative};
}

namespace {

// One sample from dual coordinates; the frame is carried from the previous sample.
CurvePoint sampleOf(const DualParamCoord& c, F32 t, const CurvePoint* previous)
{
    CurvePoint p;
    p.V = Vec3f(c.x.value, c.y.value, c.z.value);
    p.T = Vec3f(c.x.derivative, c.y.derivative, c.z.derivative).normalized();
    // The first sample has no predecessor, so advanceFrame gets the binormal (0, 1, 0) and a zero
    // (unknown) normal.
    Vec3f prevB = previous ? previous->B : Vec3f(0, 1, 0);
    Vec3f prevN = previous ? previous->N : Vec3f();
    advanceFrame(p.T, prevB, prevN, p.N, p.B);
    p.K = Vec3f(1, 1, 1);
    p.t = t;
    return p;
}

} // namespace

Curve evalCurveFunction(const DualCurveFunction& f, U32 steps, F32 t0, F32 t1)
{
    Curve out;
    if (steps == 0) {
        // Zero steps would make dt divide by zero, so only the sample at t0 is built.
        out.push_back(sampleOf(f(t0), t0, nullptr));
        return out;
    }
    out.reserve(steps + 1);
    F32 dt = (t1 - t0) / (F32)steps;
    for (U32 j = 0; j <= steps; ++j) {
        // For example, steps 4 with t0 = 0 and t1 = 2 gives dt = 0.5 and t = 0, 0.5, 1, 1.5, 2.
        F32 t = (F32)j * dt + t0;
        out.push_back(sampleOf(f(t), t, out.empty() ? nullptr : &out.back()));
    }
    closeCurveFrames(out);
    return out;
}

Curve evalDualCurve(U32 steps)
{
    auto lemniscate = [](F32 s) {
        // The second argument of makeDual is d(argument)/ds, so 2s carries 2 and every Dual
        // differentiates with respect to s.
        Dual c = cos(makeDual(s, 1)), n = sin(makeDual(s, 1)), w = sin(makeDual(2 * s, 2));
        Dual q = constantDual(1) + n * n;
        DualParamCoord r;
        r.x = (c * c) * (c * c) / (q * q);
        r.y = (c * w) / (q * q);
        r.z = w / (q * constantDual(1.4142135f));
        return r;
    };
    Curve out;
    if (steps == 0) {
        out.push_back(sampleOf(lemniscate(0.0f), 0.0f, nullptr));
        return out;
    }
    out.reserve(steps + 1);
    F32 ds = 6.2831855f / (F32)steps;
    for (U32 j = 0; j <= steps; ++j) {
        F32 s = (F32)j * ds;
        out.push_back(sampleOf(lemniscate(s), s, out.empty() ? nullptr : &out.back()));
    }
    closeCurveFrames(out);
    return out;
}

DualParamCoord vivianiCurve(F32 R, F32 t)
{
    // h = sin(t / 2), seeded with derivative 0.5, the chain factor of t / 2.
    Dual c = cos(makeDual(t, 1)), n = sin(makeDual(t, 1)), h = sin(makeDual(t / 2, 0.5f)), r = constantDual(R);
    return {r * (constantDual(1) + c), r * n, (constantDual(2) * r) * h};
}

DualParamCoord heartCurve(F32 t)
{
    Dual n = sin(makeDual(t, 1));
    Dual c1 = cos(makeDual(t, 1)), c2 = cos(makeDual(2 * t, 2)), c3 = cos(makeDual(3 * t, 3)),
         c4 = cos(makeDual(4 * t, 4));
    DualParamCoord r;
    r.x = ((n * n) * n) * constantDual(16);
    r.y = ((c1 * constantDual(13) - c2 * constantDual(5)) - c3 * constantDual(2)) - c4;
    // A zero value and zero derivative keep every point and tangent in the z = 0 plane.
    r.z = makeDual(0, 0);
    return r;
}

} // namespace FW
