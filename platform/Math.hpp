/*
 * Supplies the small float and integer vectors and the 3x3 and 4x4 float matrices that mesh and
 * camera code compute with. Two macros expanded inside each vector struct generate its shared
 * arithmetic: component-wise operators, dot, min, max and sum for every vector, plus length and
 * normalisation for the float ones only. Those operators reach components by indexing from &x, so
 * each struct declares its components first and in order. Free functions at the end add
 * scalar-first products and named dot, cross, min and max. Mat4f turns points into homogeneous
 * coordinates with w = 1 and maps the result back through Vec4f::toCartesian.
 */
#pragma once
// Vector and matrix value types. Matrices are stored column by column (m[col*N+row]
// through get(row, col)) so getPtr() can go to glUniformMatrix*fv untransposed.
#include "platform/Types.hpp"
#include <cmath>

namespace FW {

const F32 FW_PI = 3.14159265358979323846f;

// If v < lo it returns lo, otherwise anything above hi returns hi: clamp(5, 0, 3) gives 3.
template <class T> inline T clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }
// t is not clamped, so values outside 0..1 extrapolate: lerp(1.0f, 3.0f, 2.0f) gives 5.
template <class T> inline T lerp(T a, T b, F32 t) { return a + (b - a) * t; }
// Ties and unordered comparisons (a NaN on either side) return b.
template <class T> inline T min(T a, T b) { return a < b ? a : b; }
template <class T> inline T max(T a, T b) { return a > b ? a : b; }
inline F32 sqr(F32 v) { return v * v; }

// Track values as integers: truncation toward zero that saturates where the plain conversion
// would be undefined (a float beyond the S32 range), and NaN as 0.
inline S32 truncToInt(F32 v)
{
    // NaN is the only value that compares unequal to itself.
    if (!(v == v))
        return 0;
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so every larger float would overflow
    // the cast; they all saturate to it, so 3e9f gives 2147483520.
    if (v >= 2147483520.0f)
        return 0x7FFFFF80;
    // The negative side mirrors the positive one, so -2^31 also gives -2147483520 although the
    // cast alone could hold it.
    if (v <= -2147483520.0f)
        return -0x7FFFFF80;
    // Truncates toward zero: -2.7f gives -2.
    return (S32)v;
}

// What truncToInt leaves: the part after the point, with the value's sign; 0 for infinities
// and NaN.
inline F32 fractionOf(F32 v)
{
    // Checked first because trunc of an infinity is that infinity, and inf - inf would give NaN.
    if (!std::isfinite(v))
        return 0.0f;
    // Keeps the sign of v: -2.75f gives -0.75f, and truncToInt(v) + fractionOf(v) restores v
    // inside the S32 range.
    return v - std::trunc(v);
}

// Every binary operator works per component, so a * b between two vectors multiplies matching
// components and is not the dot product. min and max start from x and scan the remaining
// components.
#define FW_VEC_OPS(V, T, N)                                                                     \
    T* getPtr() { return &x; }                                                                  \
    const T* getPtr() const { return &x; }                                                      \
    T& operator[](int i) { return (&x)[i]; }                                                    \
    const T& operator[](int i) const { return (&x)[i]; }                                        \
    V operator+(const V& o) const { V r; for (int i = 0; i < N; ++i) r[i] = (*this)[i] + o[i]; return r; } \
    V operator-(const V& o) const { V r; for (int i = 0; i < N; ++i) r[i] = (*this)[i] - o[i]; return r; } \
    V operator*(const V& o) const { V r; for (int i = 0; i < N; ++i) r[i] = (*this)[i] * o[i]; return r; } \
    V operator/(const V& o) const { V r; for (int i = 0; i < N; ++i) r[i] = (*this)[i] / o[i]; return r; } \
    V operator*(T s) const { V r; for (int i = 0; i < N; ++i) r[i] = (*this)[i] * s; return r; } \
    V operator/(T s) const { V r; for (int i = 0; i < N; ++i) r[i] = (*this)[i] / s; return r; } \
    V operator-() const { V r; for (int i = 0; i < N; ++i) r[i] = -(*this)[i]; return r; }    \
    V& operator+=(const V& o) { return *this = *this + o; }                                     \
    V& operator-=(const V& o) { return *this = *this - o; }                                     \
    V& operator*=(const V& o) { return *this = *this * o; }                                     \
    V& operator*=(T s) { return *this = *this * s; }                                            \
    V& operator/=(T s) { return *this = *this / s; }                                            \
    bool operator==(const V& o) const { for (int i = 0; i < N; ++i) if ((*this)[i] != o[i]) return false; return true; } \
    bool operator!=(const V& o) const { return !(*this == o); }                                 \
    T dot(const V& o) const { T s = 0; for (int i = 0; i < N; ++i) s += (*this)[i] * o[i]; return s; } \
    T lenSqr() const { return dot(*this); }                                                     \
    T min() const { T m = x; for (int i = 1; i < N; ++i) m = (*this)[i] < m ? (*this)[i] : m; return m; } \
    T max() const { T m = x; for (int i = 1; i < N; ++i) m = (*this)[i] > m ? (*this)[i] : m; return m; } \
    T sum() const { T s = 0; for (int i = 0; i < N; ++i) s += (*this)[i]; return s; }

// Expanded only into the float vectors, since sqrt and fabs make no sense on the S32 types.
#define FW_VECF_OPS(V, N)                                                                       \
    F32 length() const { return std::sqrt(lenSqr()); }                                          \
    /* A zero vector normalises to zero: curve and mesh code rely on it. */                     \
    V normalized() const { F32 l = length(); return l > 0.0f ? *this / l : V(); }               \
    V& normalize() { return *this = normalized(); }                                             \
    V abs() const { V r; for (int i = 0; i < N; ++i) r[i] = std::fabs((*this)[i]); return r; }

struct Vec2i;
struct Vec3i;

struct Vec2f {
    F32 x = 0, y = 0;
    Vec2f() = default;
    Vec2f(F32 a, F32 b) : x(a), y(b) {}
    // Explicit so that a bare scalar never converts silently, which would let v + 2.0f compile as
    // v + Vec2f(2.0f).
    explicit Vec2f(F32 s) : x(s), y(s) {}
    FW_VEC_OPS(Vec2f, F32, 2)
    FW_VECF_OPS(Vec2f, 2)
};

struct Vec3f {
    F32 x = 0, y = 0, z = 0;
    Vec3f() = default;
    Vec3f(F32 a, F32 b, F32 c) : x(a), y(b), z(c) {}
    explicit Vec3f(F32 s) : x(s), y(s), z(s) {}
    Vec3f(const Vec2f& v, F32 c) : x(v.x), y(v.y), z(c) {}
    Vec2f getXY() const { return Vec2f(x, y); }
    // Right-handed: (1,0,0) crossed with (0,1,0) gives (0*0 - 0*1, 0*0 - 1*0, 1*1 - 0*0) =
    // (0,0,1).
    Vec3f cross(const Vec3f& o) const { return Vec3f(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    FW_VEC_OPS(Vec3f, F32, 3)
    FW_VECF_OPS(Vec3f, 3)
};

struct Vec4f {
    F32 x = 0, y = 0, z = 0, w = 0;
    Vec4f() = default;
    Vec4f(F32 a, F32 b, F32 c, F32 d) : x(a), y(b), z(c), w(d) {}
    explicit Vec4f(F32 s) : x(s), y(s), z(s), w(s) {}
    Vec4f(const Vec3f& v, F32 d) : x(v.x), y(v.y), z(v.z), w(d) {}
    Vec3f getXYZ() const { return Vec3f(x, y, z); }
    Vec2f getXY() const { return Vec2f(x, y); }
    // Divides by w; a zero w gives the raw xyz so callers must check w where it matters.
    Vec3f toCartesian() const { return w != 0.0f ? Vec3f(x / w, y / w, z / w) : Vec3f(x, y, z); }
    FW_VEC_OPS(Vec4f, F32, 4)
    FW_VECF_OPS(Vec4f, 4)
};

struct Vec2i {
    S32 x = 0, y = 0;
    Vec2i() = default;
    Vec2i(S32 a, S32 b) : x(a), y(b) {}
    explicit Vec2i(S32 s) : x(s), y(s) {}
    // Each S32 is converted on its own, exact up to a magnitude of 2^24.
    Vec2f toFloat() const { return Vec2f((F32)x, (F32)y); }
    FW_VEC_OPS(Vec2i, S32, 2)
};

struct Vec3i {
    S32 x = 0, y = 0, z = 0;
    Vec3i() = default;
    Vec3i(S32 a, S32 b, S32 c) : x(a), y(b), z(c) {}
    explicit Vec3i(S32 s) : x(s), y(s), z(s) {}
    Vec3f toFloat() const { return Vec3f((F32)x, (F32)y, (F32)z); }
    FW_VEC_OPS(Vec3i, S32, 3)
};

#undef FW_VEC_OPS
#undef FW_VECF_OPS

// Lets a scalar stand on the left of a product, as in 0.5f * v, by forwarding to the member
// operator.
inline Vec2f operator*(F32 s, const Vec2f& v) { return v * s; }
inline Vec3f operator*(F32 s, const Vec3f& v) { return v * s; }
inline Vec4f operator*(F32 s, const Vec4f& v) { return v * s; }
inline F32 dot(const Vec3f& a, const Vec3f& b) { return a.dot(b); }
inline F32 dot(const Vec4f& a, const Vec4f& b) { return a.dot(b); }
inline F32 dot(const Vec2f& a, const Vec2f& b) { return a.dot(b); }
inline Vec3f cross(const Vec3f& a, const Vec3f& b) { return a.cross(b); }
inline Vec3f normalize(const Vec3f& v) { return v.normalized(); }
// Per component through fminf and fmaxf, which return the other operand when one is NaN:
// min((1,5,2), (3,0,2)) gives (1,0,2).
inline Vec3f min(const Vec3f& a, const Vec3f& b) { return Vec3f(fminf(a.x, b.x), fminf(a.y, b.y), fminf(a.z, b.z)); }
inline Vec3f max(const Vec3f& a, const Vec3f& b) { return Vec3f(fmaxf(a.x, b.x), fmaxf(a.y, b.y), fmaxf(a.z, b.z)); }

struct Mat3f {
    F32 m[9];                            // column-major
    Mat3f() { setIdentity(); }
    // With three rows per column, indices 0, 4 and 8 are the diagonal c*3 + r with r == c, and
    // only those are multiples of 4.
    void setIdentity() { for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f; }
    void setZero() { for (F32& v : m) v = 0.0f; }
    // Column-major: get(1, 2) reads m[2*3 + 1] = m[7].
    F32& get(int r, int c) { return m[c * 3 + r]; }
    F32 get(int r, int c) const { return m[c * 3 + r]; }
    F32& operator()(int r, int c) { return get(r, c); }
    F32 operator()(int r, int c) const { return get(r, c); }
    F32* getPtr() { return m; }
    const F32* getPtr() const { return m; }
    Vec3f getCol(int c) const { return Vec3f(get(0, c), get(1, c), get(2, c)); }
    Vec3f getRow(int r) const { return Vec3f(get(r, 0), get(r, 1), get(r, 2)); }
    void setCol(int c, const Vec3f& v) { for (int r = 0; r < 3; ++r) get(r, c) = v[r]; }
    void setRow(int r, const Vec3f& v) { for (int c = 0; c < 3; ++c) get(r, c) = v[c]; }
    Mat3f operator*(const Mat3f& o) const;
    Vec3f operator*(const Vec3f& v) const;
    Mat3f operator*(F32 s) const { Mat3f r; for (int i = 0; i < 9; ++i) r.m[i] = m[i] * s; return r; }
    bool operator==(const Mat3f& o) const { for (int i = 0; i < 9; ++i) if (m[i] != o.m[i]) return false; return true; }
    F32 det() const;
    Mat3f transposed() const;
    Mat3f inverted() const;              // a singular matrix gives the zero matrix
    static Mat3f rotation(const Vec3f& axis, F32 radians);   // right-handed; zero axis: identity
    static Mat3f scale(const Vec3f& s);
};

struct Mat4f {
    F32 m[16];                           // column-major
    Mat4f() { setIdentity(); }
    explicit Mat4f(const Mat3f& a);      // upper-left block, rest identity
    // With four rows per column the diagonal lands on 0, 5, 10 and 15, the multiples of 5 below
    // 16.
    void setIdentity() { for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f; }
    void setZero() { for (F32& v : m) v = 0.0f; }
    // get(2, 3), the z translation that translate presumably fills, is m[14].
    F32& get(int r, int c) { return m[c * 4 + r]; }
    F32 get(int r, int c) const { return m[c * 4 + r]; }
    F32& operator()(int r, int c) { return get(r, c); }
    F32 operator()(int r, int c) const { return get(r, c); }
    F32* getPtr() { return m; }
    const F32* getPtr() const { return m; }
    Vec4f getCol(int c) const { return Vec4f(get(0, c), get(1, c), get(2, c), get(3, c)); }
    Vec4f getRow(int r) const { return Vec4f(get(r, 0), get(r, 1), get(r, 2), get(r, 3)); }
    void setCol(int c, const Vec4f& v) { for (int r = 0; r < 4; ++r) get(r, c) = v[r]; }
    void setRow(int r, const Vec4f& v) { for (int c = 0; c < 4; ++c) get(r, c) = v[c]; }
    Mat3f getXYZ() const;                // upper-left 3x3
    Mat4f operator*(const Mat4f& o) const;
    Vec4f operator*(const Vec4f& v) const;
    bool operator==(const Mat4f& o) const { for (int i = 0; i < 16; ++i) if (m[i] != o.m[i]) return false; return true; }
    // Transforms a point (w = 1) and divides by the resulting w.
    Vec3f transformPoint(const Vec3f& p) const { return (*this * Vec4f(p, 1.0f)).toCartesian(); }
    // With w = 0 the fourth column (translation) drops out and no division by w follows, so only
    // the upper 3x3 acts on v.
    Vec3f transformVector(const Vec3f& v) const { return (*this * Vec4f(v, 0.0f)).getXYZ(); }
    F32 det() const;
    Mat4f transposed() const;
    Mat4f inverted() const;              // a singular matrix gives the zero matrix
    static Mat4f translate(const Vec3f& t);
    static Mat4f scale(const Vec3f& s);
    // t = tan(fov * pi / 360): depth 0 at near, 1 at far; aspect is height / width.
    static Mat4f perspective(F32 fovDegrees, F32 nearZ, F32 farZ, F32 aspect);
    static Mat4f fitToView(const Vec2f& pos, const Vec2f& size, const Vec2f& viewSize);
};

// Scalar-first form of the member Mat3f * F32, scaling all nine entries.
inline Mat3f operator*(F32 s, const Mat3f& a) { return a * s; }

} // namespace FW
