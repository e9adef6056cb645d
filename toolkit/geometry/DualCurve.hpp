#pragma once
// Forward-mode differentiation for parametric curves: a Dual carries a value and its
// derivative with respect to the curve parameter, so a curve written once as a formula
// gives its points and exact tangents. The sampler turns such a formula into a Curve with
// moving frames.
#include "toolkit/geometry/Curve.hpp"
#include <functional>

namespace FW {

struct Dual {
    F32 value = 0.0f;
    F32 derivative = 0.0f;

    Dual operator+(const Dual& b) const { return {value + b.value, derivative + b.derivative}; }
    Dual operator-(const Dual& b) const { return {value - b.value, derivative - b.derivative}; }
    Dual operator*(const Dual& b) const { return {value * b.value, value * b.derivative + b.value * derivative}; }
    // Divides by b's value directly, so a quotient that is representable comes out even
    // where b's value squared would overflow or underflow. Division by a zero value gives
    // the usual infinities or NaN.
    Dual operator/(const Dual& b) const
    {
        F32 q = value / b.value;
        return {q, (derivative - q * b.derivative) / b.value};
    }
};

inline Dual makeDual(F32 v, F32 d) { return {v, d}; }
inline Dual constantDual(F32 c) { return {c, 0.0f}; }
Dual sin(const Dual& a);
Dual cos(const Dual& a);
Dual sqrt(const Dual& a);   // at 0 the derivative is infinite (or NaN for a zero derivative)
Dual exp(const Dual& a);

struct DualParamCoord {
    Dual x, y, z;
};

typedef std::function<DualParamCoord(F32)> DualCurveFunction;

// steps + 1 samples at t = j (t1 - t0) / steps + t0; tangents from the derivatives, frames
// carried from the binormal (0, 1, 0), K = (1, 1, 1), closed curves' frames made to meet.
// Zero steps give the one sample at t0.
Curve evalCurveFunction(const DualCurveFunction& f, U32 steps, F32 t0, F32 t1);
// A closed figure-eight lemniscate in 3D, sampled over s in [0, 2 pi] (one sample for zero
// steps): (cos^4 s, cos s sin 2s, sin 2s / sqrt 2) / (1 + sin^2 s)^(2, 2, 1).
Curve evalDualCurve(U32 steps);
// (R (1 + cos t), R sin t, 2 R sin(t / 2)): Viviani's curve, closed over [0, 4 pi].
DualParamCoord vivianiCurve(F32 R, F32 t);
// (16 sin^3 t, 13 cos t - 5 cos 2t - 2 cos 3t - cos 4t, 0), closed over [0, 2 pi].
DualParamCoord heartCurve(F32 t);

} // namespace FW
