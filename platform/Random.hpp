#pragma once
// Deterministic generator (xoshiro128**): the same seed gives the same sequence.
#include "platform/Math.hpp"

namespace FW {

class Random {
public:
    Random() { resetTime(); }
    explicit Random(U32 seed) { reset(seed); }

    void reset(U32 seed);
    // Seeds from a nanosecond clock mixed with a call counter, so generators made
    // back to back still differ.
    void resetTime();

    U32 getU32();
    U32 getU32(U32 lo, U32 hi);          // [lo, hi)
    F32 getF32() { return (F32)getU32() * (1.0f / 4294967296.0f); }   // [0, 1]
    F32 getF32(F32 lo, F32 hi) { return lo + getF32() * (hi - lo); }
    Vec3f getVec3f(F32 lo, F32 hi) { F32 a = getF32(lo, hi), b = getF32(lo, hi); return Vec3f(a, b, getF32(lo, hi)); }

private:
    U32 m_s[4];
};

} // namespace FW
