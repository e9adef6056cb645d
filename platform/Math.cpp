/*
 * Implements the 3x3 and 4x4 float matrix operations: products, transposes, determinants,
 * inverses, and builders for rotation, scale, translation, perspective projection and fitting a
 * rectangle to a view. get(i, j) acts as row i, column j in every product. A product therefore
 * applied to a vector applies the right-hand factor first. Both inverses return the all-zero
 * matrix for a zero or non-finite determinant. The 4x4 determinant and inverse share one
 * double-precision cofactor routine.
 */
#include "platform/Math.hpp"

namespace FW {

// Entry (i, j) is row i of this matrix dotted with column j of o, so (A * B) * v equals A * (B *
// v).
Mat3f Mat3f::operator*(const Mat3f& o) const
{
    Mat3f r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            F32 s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += get(i, k) * o.get(k, j);
            r.get(i, j) = s;
        }
    return r;
}

Vec3f Mat3f::operator*(const Vec3f& v) const
{
    return Vec3f(get(0, 0) * v.x + get(0, 1) * v.y + get(0, 2) * v.z,
                 get(1, 0) * v.x + get(1, 1) * v.y + get(1, 2) * v.z,
                 get(2, 0) * v.x + get(2, 1) * v.y + get(2, 2) * v.z);
}

// Cofactor expansion along row 0; scale(2, 4, 1) gives 8.
F32 Mat3f::det() const
{
    return get(0, 0) * (get(1, 1) * get(2, 2) - get(1, 2) * get(2, 1))
         - get(0, 1) * (get(1, 0) * get(2, 2) - get(1, 2) * get(2, 0))
         + get(0, 2) * (get(1, 0) * get(2, 1) - get(1, 1) * get(2, 0));
}

Mat3f Mat3f::transposed() const
{
    Mat3f r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.get(i, j) = get(j, i);
    return r;
}

// Adjugate over determinant. An exact zero, NaN or infinite determinant gives the zero matrix, but
// a nearly singular one still inverts, with very large entries. Example: scale(2, 4, 1) has det 8
// and inverts to the diagonal 0.5, 0.25, 1.
Mat3f Mat3f::inverted() const
{
    F32 d = det();
    Mat3f r;
    if (d == 0.0f || !std::isfinite(d)) {
        r.setZero();
        return r;
    }
    F32 inv = 1.0f / d;
    r.get(0, 0) = (get(1, 1) * get(2, 2) - get(1, 2) * get(2, 1)) * inv;
    r.get(0, 1) = (get(0, 2) * get(2, 1) - get(0, 1) * get(2, 2)) * inv;
    r.get(0, 2) = (get(0, 1) * get(1, 2) - get(0, 2) * get(1, 1)) * inv;
    r.get(1, 0) = (get(1, 2) * get(2, 0) - get(1, 0) * get(2, 2)) * inv;
    r.get(1, 1) = (get(0, 0) * get(2, 2) - get(0, 2) * get(2, 0)) * inv;
    r.get(1, 2) = (get(0, 2) * get(1, 0) - get(0, 0) * get(1, 2)) * inv;
    r.get(2, 0) = (get(1, 0) * get(2, 1) - get(1, 1) * get(2, 0)) * inv;
    r.get(2, 1) = (get(0, 1) * get(2, 0) - get(0, 0) * get(2, 1)) * inv;
    r.get(2, 2) = (get(0, 0) * get(1, 1) - get(0, 1) * get(1, 0)) * inv;
    return r;
}

Mat3f Mat3f::rotation(const Vec3f& axis, F32 radians)
{
    Mat3f r;
    F32 len = axis.length();
    // The negated test also catches a NaN length, and a zero or NaN axis returns r as constructed.
    // Otherwise the axis is normalised, so its length does not matter. About (0, 0, 1) by a
    // positive angle, (1, 0, 0) maps to (cos, sin, 0).
    if (!(len > 0.0f))
        return r;
    Vec3f a = axis / len;
    F32 c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    r.get(0, 0) = t * a.x * a.x + c;       r.get(0, 1) = t * a.x * a.y - s * a.z; r.get(0, 2) = t * a.x * a.z + s * a.y;
    r.get(1, 0) = t * a.x * a.y + s * a.z; r.get(1, 1) = t * a.y * a.y + c;       r.get(1, 2) = t * a.y * a.z - s * a.x;
    r.get(2, 0) = t * a.x * a.z - s * a.y; r.get(2, 1) = t * a.y * a.z + s * a.x; r.get(2, 2) = t * a.z * a.z + c;
    return r;
}

Mat3f Mat3f::scale(const Vec3f& s)
{
    Mat3f r;
    r.get(0, 0) = s.x; r.get(1, 1) = s.y; r.get(2, 2) = s.z;
    return r;
}

// The 3x3 fills the upper-left block over an identity, so the result has no translation and w
// passes through unchanged.
Mat4f::Mat4f(const Mat3f& a)
{
    setIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            get(i, j) = a.get(i, j);
}

// Drops row 3 and column 3, so any translation or projection row is lost.
Mat3f Mat4f::getXYZ() const
{
    Mat3f r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.get(i, j) = get(i, j);
    return r;
}

Mat4f Mat4f::operator*(const Mat4f& o) const
{
    Mat4f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            F32 s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += get(i, k) * o.get(k, j);
            r.get(i, j) = s;
        }
    return r;
}

// Component i is row i dotted with all four components, so column 3 contributes only in proportion
// to v.w.
Vec4f Mat4f::operator*(const Vec4f& v) const
{
    Vec4f r;
    for (int i = 0; i < 4; ++i)
        r[i] = get(i, 0) * v.x + get(i, 1) * v.y + get(i, 2) * v.z + get(i, 3) * v.w;
    return r;
}

Mat4f Mat4f::transposed() const
{
    Mat4f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.get(i, j) = get(j, i);
    return r;
}

// Cofactor expansion in double: normal matrices and picking need the precision.
static void invert4(const F32* a, F64* inv, F64& det)
{
    F64 m[16];
    for (int i = 0; i < 16; ++i) m[i] = a[i];
    // inv receives the adjugate in the same flat layout as a. det expands a[0..3] against the
    // matching cofactors. Because the inverse of a transpose is the transpose of the inverse, the
    // result is right in either storage order of the 16 floats.
    inv[0] = m[5]*m[10]*m[15] - m[5]*m[11]*m[14] - m[9]*m[6]*m[15] + m[9]*m[7]*m[14] + m[13]*m[6]*m[11] - m[13]*m[7]*m[10];
    inv[4] = -m[4]*m[10]*m[15] + m[4]*m[11]*m[14] + m[8]*m[6]*m[15] - m[8]*m[7]*m[14] - m[12]*m[6]*m[11] + m[12]*m[7]*m[10];
    inv[8] = m[4]*m[9]*m[15] - m[4]*m[11]*m[13] - m[8]*m[5]*m[15] + m[8]*m[7]*m[13] + m[12]*m[5]*m[11] - m[12]*m[7]*m[9];
    inv[12] = -m[4]*m[9]*m[14] + m[4]*m[10]*m[13] + m[8]*m[5]*m[14] - m[8]*m[6]*m[13] - m[12]*m[5]*m[10] + m[12]*m[6]*m[9];
    inv[1] = -m[1]*m[10]*m[15] + m[1]*m[11]*m[14] + m[9]*m[2]*m[15] - m[9]*m[3]*m[14] - m[13]*m[2]*m[11] + m[13]*m[3]*m[10];
    inv[5] = m[0]*m[10]*m[15] - m[0]*m[11]*m[14] - m[8]*m[2]*m[15] + m[8]*m[3]*m[14] + m[12]*m[2]*m[11] - m[12]*m[3]*m[10];
    inv[9] = -m[0]*m[9]*m[15] + m[0]*m[11]*m[13] + m[8]*m[1]*m[15] - m[8]*m[3]*m[13] - m[12]*m[1]*m[11] + m[12]*m[3]*m[9];
    inv[13] = m[0]*m[9]*m[14] - m[0]*m[10]*m[13] - m[8]*m[1]*m[14] + m[8]*m[2]*m[13] + m[12]*m[1]*m[10] - m[12]*m[2]*m[9];
    inv[2] = m[1]*m[6]*m[15] - m[1]*m[7]*m[14] - m[5]*m[2]*m[15] + m[5]*m[3]*m[14] + m[13]*m[2]*m[7] - m[13]*m[3]*m[6];
    inv[6] = -m[0]*m[6]*m[15] + m[0]*m[7]*m[14] + m[4]*m[2]*m[15] - m[4]*m[3]*m[14] - m[12]*m[2]*m[7] + m[12]*m[3]*m[6];
    inv[10] = m[0]*m[5]*m[15] - m[0]*m[7]*m[13] - m[4]*m[1]*m[15] + m[4]*m[3]*m[13] + m[12]*m[1]*m[7] - m[12]*m[3]*m[5];
    inv[14] = -m[0]*m[5]*m[14] + m[0]*m[6]*m[13] + m[4]*m[1]*m[14] - m[4]*m[2]*m[13] - m[12]*m[1]*m[6] + m[12]*m[2]*m[5];
    inv[3] = -m[1]*m[6]*m[11] + m[1]*m[7]*m[10] + m[5]*m[2]*m[11] - m[5]*m[3]*m[10] - m[9]*m[2]*m[7] + m[9]*m[3]*m[6];
    inv[7] = m[0]*m[6]*m[11] - m[0]*m[7]*m[10] - m[4]*m[2]*m[11] + m[4]*m[3]*m[10] + m[8]*m[2]*m[7] - m[8]*m[3]*m[6];
    inv[11] = -m[0]*m[5]*m[11] + m[0]*m[7]*m[9] + m[4]*m[1]*m[11] - m[4]*m[3]*m[9] - m[8]*m[1]*m[7] + m[8]*m[3]*m[5];
    inv[15] = m[0]*m[5]*m[10] - m[0]*m[6]*m[9] - m[4]*m[1]*m[10] + m[4]*m[2]*m[9] + m[8]*m[1]*m[6] - m[8]*m[2]*m[5];
    det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

F32 Mat4f::det() const
{
    F64 inv[16], d;
    invert4(m, inv, d);
    return (F32)d;
}

Mat4f Mat4f::inverted() const
{
    F64 inv[16], d;
    invert4(m, inv, d);
    Mat4f r;
    // Each entry is divided in double before rounding to float.
    if (d == 0.0 || !std::isfinite(d)) {
        r.setZero();
        return r;
    }
    for (int i = 0; i < 16; ++i)
        r.m[i] = (F32)(inv[i] / d);
    return r;
}

// Column 3 holds (t, 1): a point (p, 1) moves to p + t, and a direction with w = 0 is unaffected.
Mat4f Mat4f::translate(const Vec3f& t)
{
    Mat4f r;
    r.setCol(3, Vec4f(t, 1.0f));
    return r;
}

Mat4f Mat4f::scale(const Vec3f& s)
{
    Mat4f r;
    r.get(0, 0) = s.x; r.get(1, 1) = s.y; r.get(2, 2) = s.z;
    return r;
}

Mat4f Mat4f::perspective(F32 fovDegrees, F32 nearZ, F32 farZ, F32 aspect)
{
    // fovDegrees * pi / 360 is half the angle in radians, so 90 degrees gives t = 1. The angle
    // sets the x scale, and y is scaled by 1 / (t * aspect).
    F32 t = std::tan(fovDegrees * FW_PI / 360.0f);
    Mat4f r;
    r.setZero();
    r.get(0, 0) = 1.0f / t;
    r.get(1, 1) = 1.0f / (t * aspect);
    r.get(2, 2) = farZ / (nearZ - farZ);
    r.get(2, 3) = nearZ * farZ / (nearZ - farZ);
    // With w = -z the camera looks down -z. Depth maps to 0 at z = -nearZ, since -farZ * nearZ +
    // nearZ * farZ = 0, and to 1 at z = -farZ.
    r.get(3, 2) = -1.0f;
    return r;
}

Mat4f Mat4f::fitToView(const Vec2f& pos, const Vec2f& size, const Vec2f& viewSize)
{
    Mat4f r;
    // s is the largest scale at which the whole rectangle fits the view. The aspect is kept, one
    // axis spans clip space from -1 to 1, and the rectangle's centre goes to the origin. Example:
    // 100 x 50 in an 800 x 600 view gives s = 8. The x scale is then 0.02, so width spans 2, and
    // the y scale is about 0.0267, so height spans about 1.33.
    F32 s = fminf(viewSize.x / size.x, viewSize.y / size.y);
    r.get(0, 0) = 2.0f * s / viewSize.x;
    r.get(1, 1) = 2.0f * s / viewSize.y;
    r.get(0, 3) = -(pos.x + size.x * 0.5f) * r.get(0, 0);
    r.get(1, 3) = -(pos.y + size.y * 0.5f) * r.get(1, 1);
    return r;
}

} // namespace FW
