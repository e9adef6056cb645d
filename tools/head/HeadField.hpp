#pragma once
// The head of the space scene as a signed distance field: a bust (skull, face, neck and
// the top of the shoulders) built from ellipsoids, capsules and cones blended with smooth
// minimum and carved with smooth maximum. Negative inside. Model units are about a
// decimetre: the crown is at y = 1.17, the flat base at y = -1.95, the nose tip near
// z = 1.1. The face looks along +z, y is up, and the field is mirror-symmetric in x.
//
// The features are a little larger than life on purpose: the scene shows the head as
// about 90,000 lit particles on some 3,000 triangles, so anything narrower than an edge
// (about 0.1 units) would simply not be there.
#include <algorithm>
#include <cmath>

namespace head {

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 v3(double x, double y, double z) { return V3{x, y, z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a)
{
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : V3{};
}

// ---- primitives ------------------------------------------------------------------------

// A bound, not the exact distance, but close to it near the surface, which is all the
// mesher and the projection need.
inline double ellipsoid(V3 p, V3 r)
{
    V3 a = v3(p.x / r.x, p.y / r.y, p.z / r.z);
    V3 b = v3(p.x / (r.x * r.x), p.y / (r.y * r.y), p.z / (r.z * r.z));
    double k0 = length(a), k1 = length(b);
    return k1 > 0 ? k0 * (k0 - 1.0) / k1 : -std::min(r.x, std::min(r.y, r.z));
}

inline double segmentParam(V3 p, V3 a, V3 b)
{
    V3 ba = b - a;
    return std::clamp(dot(p - a, ba) / dot(ba, ba), 0.0, 1.0);
}

inline double capsule(V3 p, V3 a, V3 b, double r)
{
    double h = segmentParam(p, a, b);
    return length(p - (a + (b - a) * h)) - r;
}

// A capsule whose radius goes from ra at a to rb at b.
inline double cone(V3 p, V3 a, V3 b, double ra, double rb)
{
    double h = segmentParam(p, a, b);
    return length(p - (a + (b - a) * h)) - (ra + (rb - ra) * h);
}

inline double smin(double a, double b, double k)
{
    double h = std::max(k - std::fabs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k * 0.25;
}
inline double smax(double a, double b, double k) { return -smin(-a, -b, k); }

// Rotation about the x axis (positive turns +y towards +z).
inline V3 rotX(V3 p, double a)
{
    double c = std::cos(a), s = std::sin(a);
    return v3(p.x, c * p.y - s * p.z, s * p.y + c * p.z);
}
inline V3 rotY(V3 p, double a)
{
    double c = std::cos(a), s = std::sin(a);
    return v3(c * p.x + s * p.z, p.y, -s * p.x + c * p.z);
}

// ---- the bust ----------------------------------------------------------------------------

const double kBaseY = -1.95; // the flat cut under the shoulders

// Pieces kept apart so that the material regions can ask which one is nearest.
struct Parts {
    double skull, eyes, lips, rest;
};

inline Parts parts(V3 p)
{
    V3 q = v3(std::fabs(p.x), p.y, p.z); // mirrored features are written for x > 0

    // Skull and face mass.
    double d = ellipsoid(p - v3(0, 0.25, -0.12), v3(0.74, 0.92, 0.93));
    d = smin(d, ellipsoid(p - v3(0, -0.33, 0.2), v3(0.57, 0.78, 0.62)), 0.3);
    // Forehead: fuller at the front.
    d = smin(d, ellipsoid(p - v3(0, 0.45, 0.35), v3(0.55, 0.45, 0.45)), 0.2);
    // Cheekbones, temples flattened a little.
    d = smin(d, ellipsoid(q - v3(0.40, -0.14, 0.44), v3(0.24, 0.19, 0.26)), 0.18);
    // Fuller cheeks under the bones.
    d = smin(d, ellipsoid(q - v3(0.30, -0.42, 0.50), v3(0.22, 0.22, 0.25)), 0.2);
    d = smax(d, -ellipsoid(q - v3(0.86, 0.32, 0.22), v3(0.16, 0.25, 0.25)), 0.18);
    // Jaw line from under the ear to the chin, and the chin itself.
    d = smin(d, capsule(q, v3(0.50, -0.40, -0.08), v3(0.17, -0.98, 0.52), 0.13), 0.2);
    d = smin(d, ellipsoid(p - v3(0, -1.02, 0.60), v3(0.21, 0.16, 0.17)), 0.12);
    // Hollow of the cheek below the bone.
    d = smax(d, -ellipsoid(q - v3(0.58, -0.55, 0.52), v3(0.1, 0.14, 0.1)), 0.12);
    // Brow ridge.
    d = smin(d, capsule(q, v3(0.06, 0.20, 0.80), v3(0.44, 0.21, 0.63), 0.1), 0.12);
    // Eye sockets.
    d = smax(d, -ellipsoid(q - v3(0.28, 0.0, 0.84), v3(0.19, 0.13, 0.19)), 0.08);
    // Nose: bridge to tip, with wings at the base.
    d = smin(d, cone(p, v3(0, 0.14, 0.80), v3(0, -0.33, 1.06), 0.065, 0.105), 0.08);
    // The body of the nose fills the space between the ridge and the face.
    d = smin(d, ellipsoid(p - v3(0, -0.2, 0.86), v3(0.1, 0.22, 0.16)), 0.08);
    d = smin(d, ellipsoid(q - v3(0.10, -0.36, 0.86), v3(0.085, 0.075, 0.13)), 0.08);
    // Under the nose: the groove down to the lip.
    d = smax(d, -ellipsoid(p - v3(0, -0.44, 0.97), v3(0.04, 0.05, 0.05)), 0.03);
    // Ears: tilted shells with a bowl pressed in.
    V3 e = rotX(rotY(q - v3(0.72, -0.05, -0.12), -0.25), 0.18);
    double ear = ellipsoid(e, v3(0.10, 0.30, 0.19));
    ear = smax(ear, -ellipsoid(e - v3(0.08, 0.02, 0.02), v3(0.06, 0.19, 0.11)), 0.03);
    d = smin(d, ear, 0.06);
    // Hair gathered in a bun high at the back.
    d = smin(d, ellipsoid(p - v3(0, 0.62, -0.98), v3(0.34, 0.3, 0.28)), 0.18);
    // Neck, leaning forward a touch, and the top of the shoulders under it.
    d = smin(d, cone(p, v3(0, -0.6, -0.22), v3(0, -1.55, -0.16), 0.41, 0.47), 0.2);
    d = smin(d, ellipsoid(p - v3(0, -1.86, -0.18), v3(1.25, 0.36, 0.6)), 0.38);
    // The base: cut flat, the rim rounded.
    d = smax(d, kBaseY - p.y, 0.08);

    double eyes = length(q - v3(0.28, 0.0, 0.67)) - 0.135;
    double upper = ellipsoid(p - v3(0, -0.53, 0.745), v3(0.22, 0.075, 0.14));
    double lower = ellipsoid(p - v3(0, -0.665, 0.725), v3(0.19, 0.08, 0.14));
    // A plain minimum leaves a crease between the lips: the mouth line.
    double lips = std::min(upper, lower);

    return Parts{d, eyes, lips, 0};
}

inline double field(V3 p)
{
    Parts s = parts(p);
    double d = smin(s.skull, s.eyes, 0.03);
    return smin(d, s.lips, 0.07);
}

inline V3 gradient(V3 p)
{
    const double h = 1e-4;
    return v3(field(p + v3(h, 0, 0)) - field(p - v3(h, 0, 0)), field(p + v3(0, h, 0)) - field(p - v3(0, h, 0)),
              field(p + v3(0, 0, h)) - field(p - v3(0, 0, h))) *
           (0.5 / h);
}

// Newton steps along the gradient onto the zero set.
inline V3 project(V3 p)
{
    for (int i = 0; i < 6; ++i) {
        double f = field(p);
        V3 g = gradient(p);
        double gg = dot(g, g);
        if (gg < 1e-12)
            break;
        p = p - g * (f / gg);
        if (std::fabs(f) < 1e-7)
            break;
    }
    return p;
}

// ---- colour regions ----------------------------------------------------------------------

enum Material { Skin = 0, Hair, Lips, Eyes, MaterialCount };

inline const char* materialName(int m)
{
    static const char* names[MaterialCount] = {"kalsera_skin", "kalsera_hair", "kalsera_lips", "kalsera_eyes"};
    return names[m];
}

// Which material a surface point belongs to. Eyes and lips are outlines seen from the
// front (symmetric even where the triangles are not); the hair line runs from high on the
// forehead down behind the ears.
inline int materialAt(V3 p)
{
    double ax = std::fabs(p.x);
    if (p.z > 0.55) {
        double ex = (ax - 0.28) / 0.13, ey = p.y / 0.095;
        if (ex * ex + ey * ey < 1.0)
            return Eyes;
        // Lips: wide at the mouth line, narrowing to the corners.
        double lx = p.x / 0.23, ly = (p.y + 0.6) / 0.14;
        if (lx * lx + ly * ly * (1.0 + 0.8 * lx * lx) < 1.0)
            return Lips;
    }
    double front = std::clamp((p.z + 0.2) / 0.9, 0.0, 1.0); // 0 at the back, 1 at the front
    double line = -0.42 + 1.12 * front * front;              // hair line height
    // Around the ears the line rises so that the ears stay skin.
    double earClear = 0.55 * std::exp(-((p.z + 0.12) * (p.z + 0.12)) / (2 * 0.25 * 0.25)) *
                      std::clamp((ax - 0.42) / 0.15, 0.0, 1.0);
    if (p.y > line + earClear && p.y > -0.75)
        return Hair;
    return Skin;
}

} // namespace head
