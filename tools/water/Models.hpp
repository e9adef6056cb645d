#pragma once
// The missile that rides the first ribbon and the submarine drawn as surface particles.
//
// Missile (assets/AVMT300): 26 units long on the x axis with its nose at x = -13, body
// radius 1.8 (the scene scales it by 20 across, so it stands out of the ribbon's head),
// four tail fins in an X and four small canards. The scene sorts its
// triangles by height along the flight direction and draws a growing prefix, so the body
// is cut into evenly spaced rings: the missile then appears nose first at a steady pace.
// One material group, one diffuse texture.
//
// Submarine (assets/Submarine): 122 units long on the x axis with its nose toward +x,
// centred on its bounding box, hull radius 7, a sail with fairwater planes, cruciform tail
// fins. Every triangle gets the same number of particles, so the hull is cut into bands of
// equal area and every other part is cut to the same triangle area. Two materials (hull; sail and fins), two
// diffuse textures.
#include "tools/common/ToolObj.hpp"
#include "tools/water/CityPlan.hpp"
#include "tools/water/Raster.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace models {

using city::V3;
using raster::Rgb;
const double kPi = 3.14159265358979323846;

inline tool::ObjCorner corner(V3 p, double u, double v, V3 n)
{
    return {{p.x, p.y, p.z}, {u, v}, {n.x, n.y, n.z}};
}

// A surface of revolution about the x axis: ring i at x[i] with radius r[i], `segs` around;
// rings of radius 0 close the surface as fans. Angle 0 is +y, increasing toward +z.
struct Lathe {
    std::vector<double> x, r, slope;   // slope = dr/dx at the ring
    int segs;
};

inline V3 ringPoint(double x, double r, double a) { return {x, r * std::cos(a), r * std::sin(a)}; }

inline void emitLathe(tool::ObjWriter& obj, const Lathe& L, double u0, double u1)
{
    auto normal = [&](size_t i, double a) {
        if (L.r[i] <= 0)   // a closed end points along the axis, away from the body
            return V3{i == 0 ? -1.0 : 1.0, 0, 0};
        return city::normalized({-L.slope[i], std::cos(a), std::sin(a)});
    };
    double xmin = L.x.front(), xmax = L.x.back();
    auto uOf = [&](double x) { return u0 + (u1 - u0) * (x - xmin) / (xmax - xmin); };
    for (size_t i = 0; i + 1 < L.x.size(); ++i)
        for (int s = 0; s < L.segs; ++s) {
            double a0 = 2 * kPi * s / L.segs, a1 = 2 * kPi * (s + 1) / L.segs;
            double v0 = (double)s / L.segs, v1 = (double)(s + 1) / L.segs;
            auto C = [&](size_t ring, double a, double v) {
                return corner(ringPoint(L.x[ring], L.r[ring], a), uOf(L.x[ring]), v, normal(ring, a));
            };
            // Outward winding: with angle increasing toward +z and x increasing, (ring i,
            // a0), (i, a1), (i + 1, a1) turns counter-clockwise seen from outside.
            if (L.r[i] <= 0) {
                double am = 0.5 * (a0 + a1);
                obj.triangle(C(i, am, 0.5 * (v0 + v1)), C(i + 1, a1, v1), C(i + 1, a0, v0));
            } else if (L.r[i + 1] <= 0) {
                double am = 0.5 * (a0 + a1);
                obj.triangle(C(i, a0, v0), C(i, a1, v1), C(i + 1, am, 0.5 * (v0 + v1)));
            } else {
                obj.triangle(C(i, a0, v0), C(i, a1, v1), C(i + 1, a1, v1));
                obj.triangle(C(i, a0, v0), C(i + 1, a1, v1), C(i + 1, a0, v0));
            }
        }
}

// A flat quadrilateral panel a b c d (counter-clockwise seen from the side `n` points to)
// cut into nu x nv cells, written on both sides `thickness` apart.
inline void emitPanel(tool::ObjWriter& obj, V3 a, V3 b, V3 c, V3 d, int nu, int nv, double thickness, double u,
                      double v)
{
    V3 n = city::normalized(city::cross(b - a, d - a));
    for (int side = 0; side < 2; ++side) {
        V3 off = n * (side ? -thickness * 0.5 : thickness * 0.5);
        V3 nn = side ? n * -1.0 : n;
        auto P = [&](int i, int j) {
            double s = (double)i / nu, t = (double)j / nv;
            V3 ab = a + (b - a) * s, dc = d + (c - d) * s;
            return ab + (dc - ab) * t + off;
        };
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                tool::ObjCorner p00 = corner(P(i, j), u, v, nn), p10 = corner(P(i + 1, j), u, v, nn),
                                p11 = corner(P(i + 1, j + 1), u, v, nn), p01 = corner(P(i, j + 1), u, v, nn);
                if (side == 0) {
                    obj.triangle(p00, p10, p11);
                    obj.triangle(p00, p11, p01);
                } else {
                    obj.triangle(p00, p11, p10);
                    obj.triangle(p00, p01, p11);
                }
            }
    }
}

// ---------------------------------------------------------------------------- missile

const double kMissileR = 1.8;

inline double missileRadius(double s)   // s = distance from the nose tip
{
    const double R = kMissileR;
    if (s <= 0)
        return 0;
    if (s < 5.5)
        return R * std::pow(1 - std::pow(1 - s / 5.5, 2.0), 0.55);
    if (s < 23.2)
        return R;
    if (s < 25.2)
        return R * (1 - 0.22 * raster::smoothstep(23.2, 25.2, s));
    if (s < 26)
        return R * (0.78 - 0.06 * (s - 25.2) / 0.8);
    return 0;
}

inline std::string missileObj(int& triangles)
{
    tool::ObjWriter obj(5);
    obj.group("AVMT300_body");
    Lathe L;
    L.segs = 14;
    const int rings = 72;
    for (int i = 0; i <= rings; ++i) {
        double s = 26.0 * i / rings;
        double h = 1e-3;
        L.x.push_back(s - 13);
        L.r.push_back(i == rings ? 0.0 : missileRadius(s));
        L.slope.push_back((missileRadius(std::min(25.99, s + h)) - missileRadius(std::max(1e-4, s - h))) / (2 * h));
    }
    emitLathe(obj, L, 0.0, 1.0);
    // Fins carry the texture's fin strip (v near 0.97).
    for (int f = 0; f < 4; ++f) {
        double a = kPi * 0.25 + f * kPi * 0.5;
        V3 d{0, std::cos(a), std::sin(a)};
        auto at = [&](double s, double span) { return V3{s - 13, 0, 0} + d * span; };
        emitPanel(obj, at(21.0, 1.7), at(25.3, 1.45), at(25.6, 3.1), at(24.0, 3.1), 3, 2, 0.09, 0.9, 0.97);
        double b = f * kPi * 0.5;
        V3 e{0, std::cos(b), std::sin(b)};
        auto at2 = [&](double s, double span) { return V3{s - 13, 0, 0} + e * span; };
        emitPanel(obj, at2(6.5, 1.75), at2(8.5, 1.75), at2(8.6, 2.4), at2(7.6, 2.4), 1, 1, 0.07, 0.3, 0.97);
    }
    triangles = obj.triangles();
    return obj.text("AVMT-300 cruise missile: nose toward -x, 26 units long, radius 1.8.\n"
                    "Evenly spaced rings so a prefix of its triangles sorted along the flight reveals it nose first.",
                    "AVMT300sub.mtl", "AVMT300");
}

inline std::string missileMtl()
{
    return "# AVMT-300 missile: one material, its diffuse map and a polished specular.\n"
           "newmtl AVMT300_body\n"
           "Ka 0.000000 0.000000 0.000000\n"
           "Kd 1.000000 1.000000 1.000000\n"
           "Ks 0.700000 0.720000 0.750000\n"
           "Ns 80.000000\n"
           "d 1.000000\n"
           "illum 2\n"
           "map_Kd AVMT300_diffuse.png\n";
}

// u along the missile (nose at u = 0), v around it; the top rows (v > 0.94) are the fins.
inline raster::Image missileTexture()
{
    raster::Image img(512, 128);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            double u = (x + 0.5) / img.width, v = 1.0 - (y + 0.5) / img.height;
            double s = u * 26;
            Rgb white{0.86, 0.87, 0.89}, graphite{0.12, 0.13, 0.15}, steel{0.34, 0.35, 0.38};
            Rgb c = white;
            if (s < 4.2)
                c = graphite;
            else if (s > 21.2)
                c = steel;
            if (s > 4.6 && s < 5.1)
                c = Rgb{0.78, 0.08, 0.06};
            if (s > 9.0 && s < 9.5)
                c = (std::fmod(v * 28 + s * 2, 2.0) < 1.0) ? Rgb{0.95, 0.75, 0.08} : graphite;
            if (s > 25.4)
                c = Rgb{0.05, 0.05, 0.05};
            // Roll stripes and panel seams.
            double va = std::fmod(v * 4, 1.0);
            if (s > 5.1 && s < 21.2 && va > 0.47 && va < 0.53)
                c = c * 0.25;
            double seam = std::fmod(s, 2.6);
            if (s > 4.2 && (seam < 0.05 || std::fabs(va - 0.0) < 0.01))
                c = c * 0.6;
            c = c * (0.94 + 0.06 * raster::fbm(u, v, 8, 3, 11));
            if (v > 0.94)
                c = Rgb{0.22, 0.23, 0.26};
            img.set(x, y, c);
        }
    return img;
}

// -------------------------------------------------------------------------- submarine

const double kSubR = 7.0;
// Hull area per triangle: the scene emits a fixed number of particles on every triangle,
// all drawn as smooth points, so this sets the submarine's cost; 16 gives 413 triangles.
const double kSubTriangleArea = 16.0;

inline double subRadius(double x)
{
    if (x >= 60)
        return 0;
    if (x > 44)
        return kSubR * std::sqrt(std::max(0.0, 1 - std::pow((x - 44) / 16, 2.0)));
    if (x >= -28)
        return kSubR;
    if (x > -60)
        return kSubR * (1 - 0.85 * std::pow((-28 - x) / 32, 2.0));
    return 0;
}

inline void buildSubmarine(tool::ObjWriter& obj, double area);

// Centred on its bounding box (the break-up pushes particles away from the origin).
inline std::string submarineObj(double area, int& triangles)
{
    tool::ObjWriter probe(4);
    buildSubmarine(probe, area);
    tool::ObjWriter obj(4);
    obj.setOffset(-0.5 * (probe.lo()[0] + probe.hi()[0]), -0.5 * (probe.lo()[1] + probe.hi()[1]),
                  -0.5 * (probe.lo()[2] + probe.hi()[2]));
    buildSubmarine(obj, area);
    triangles = obj.triangles();
    return obj.text("Submarine: nose toward +x, 122 units long, hull radius 7, sail on top (+y), centred on its box.\n"
                    "Triangles of near-equal area: the scene emits the same number of particles on each.",
                    "submarine.mtl", "submarine");
}

inline void buildSubmarine(tool::ObjWriter& obj, double area)
{
    obj.group("sub_hull");
    // Equal-area bands: the two end fans hold one triangle per segment, the bands two.
    const int segs = 12;
    std::vector<double> xs, cum;
    const int steps = 24000;
    double total = 0;
    for (int i = 0; i <= steps; ++i) {
        double x = -60 + 120.0 * i / steps;
        if (i > 0) {
            double xp = -60 + 120.0 * (i - 1) / steps;
            double dr = subRadius(x) - subRadius(xp), dx = x - xp;
            total += kPi * (subRadius(x) + subRadius(xp)) * std::sqrt(dr * dr + dx * dx);
        }
        xs.push_back(x);
        cum.push_back(total);
    }
    // The tail is closed by a flat cap (below), the nose by a fan.
    int units = (int)std::lround(total / area);
    int bands = std::max(2, (units - segs) / (2 * segs));
    double unit = total / (segs + 2.0 * segs * bands);
    std::vector<double> cuts = {-60};
    for (int b = 1; b <= bands; ++b) {
        double target = unit * 2 * segs * b;
        size_t k = std::lower_bound(cum.begin(), cum.end(), target) - cum.begin();
        cuts.push_back(xs[std::min(k, xs.size() - 1)]);
    }
    cuts.push_back(60);
    Lathe L;
    L.segs = segs;
    for (double x : cuts) {
        L.x.push_back(x);
        L.r.push_back(x >= 60 ? 0.0 : subRadius(std::max(x, -60 + 1e-9)));
        double h = 1e-3;
        L.slope.push_back((subRadius(std::min(59.999, x + h)) - subRadius(std::max(-60.0, x - h))) / (2 * h));
    }
    emitLathe(obj, L, 0.0, 1.0);
    // Five-blade screw behind the tail (the hull stays open there: a particle cloud
    // shows no hole of this size, and a cap would be a ring of tiny triangles).
    for (int k = 0; k < 5; ++k) {
        double a = 2 * kPi * k / 5 + 0.3;
        V3 d{0, std::cos(a), std::sin(a)}, t{0, -std::sin(a), std::cos(a)};
        V3 hub{-61.5, 0, 0};
        emitPanel(obj, hub + t * 0.9 + V3{0.6, 0, 0}, hub + t * -0.9 + V3{-0.6, 0, 0}, hub + d * 6.5 + t * -1.2,
                  hub + d * 6.5 + t * 1.6, 1, 1, 0.2, 0.004, 0.5);
    }

    obj.group("sub_sail");
    // Sail: an extruded teardrop from inside the hull to 10 units above it.
    std::vector<std::pair<double, double>> poly;   // (x, z), counter-clockwise seen from +y
    for (int i = 0; i <= 4; ++i) {
        double a = -kPi * 0.5 + i * kPi * 0.25;
        poly.push_back({29.8 + 2.2 * std::cos(a), -2.2 * std::sin(a)});
    }
    // Counter-clockwise seen from +y turns from +x toward -z: round the bow from +z to
    // -z, back along the -z side, forward along the +z side.
    poly.push_back({22, -2.2});
    poly.push_back({16.5, -1.7});
    poly.push_back({14, -0.7});
    poly.push_back({14, 0.7});
    poly.push_back({16.5, 1.7});
    poly.push_back({22, 2.2});
    const double y0 = kSubR - 0.8, y1 = kSubR + 10;
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        auto [ax, az] = poly[i];
        auto [bx, bz] = poly[(i + 1) % n];
        double len = std::hypot(bx - ax, bz - az);
        int rows = std::max(1, (int)std::lround(len * (y1 - y0) / (2 * area)));
        V3 nrm = city::normalized({-(bz - az), 0, bx - ax});
        for (int r = 0; r < rows; ++r) {
            double ya = y0 + (y1 - y0) * r / rows, yb = y0 + (y1 - y0) * (r + 1) / rows;
            double va = (ya - y0) / (y1 - y0), vb = (yb - y0) / (y1 - y0);
            double ua = (ax - 14) / 18, ub = (bx - 14) / 18;
            obj.triangle(corner({ax, ya, az}, ua, va, nrm), corner({bx, ya, bz}, ub, va, nrm),
                         corner({bx, yb, bz}, ub, vb, nrm));
            obj.triangle(corner({ax, ya, az}, ua, va, nrm), corner({bx, yb, bz}, ub, vb, nrm),
                         corner({ax, yb, az}, ua, vb, nrm));
        }
    }
    {
        double cx = 0, cz = 0;
        for (auto [x, z] : poly) {
            cx += x;
            cz += z;
        }
        cx /= n;
        cz /= n;
        V3 up{0, 1, 0};
        for (size_t i = 0; i < n; ++i) {
            auto [ax, az] = poly[i];
            auto [bx, bz] = poly[(i + 1) % n];
            obj.triangle(corner({cx, y1, cz}, 0.5, 0.98, up), corner({ax, y1, az}, 0.5, 0.98, up),
                         corner({bx, y1, bz}, 0.5, 0.98, up));
        }
    }
    // Fairwater planes on the sail, and the cruciform tail.
    for (int side = -1; side <= 1; side += 2) {
        double y = kSubR + 6.5;
        V3 a{24, y, side * 2.0}, b{28.5, y, side * 2.0}, c{27.5, y, side * 7.5}, d{25, y, side * 7.5};
        if (side > 0)
            emitPanel(obj, a, b, c, d, 1, 1, 0.3, 0.6, 0.6);
        else
            emitPanel(obj, a, d, c, b, 1, 1, 0.3, 0.6, 0.6);
    }
    for (int f = 0; f < 4; ++f) {
        double a = f * kPi * 0.5;
        V3 dir{0, std::cos(a), std::sin(a)};
        auto at = [&](double x, double span) { return V3{x, 0, 0} + dir * span; };
        emitPanel(obj, at(-57, subRadius(-57) - 0.3), at(-44, subRadius(-44) - 0.3), at(-51, 12.5), at(-57.5, 12.5),
                  2, 2, 0.35, 0.2, 0.3);
    }
}

inline std::string submarineMtl()
{
    return "# Submarine: hull and sail; the particles take their colour from the diffuse maps.\n"
           "newmtl sub_hull\n"
           "Ka 0.000000 0.000000 0.000000\n"
           "Kd 1.000000 1.000000 1.000000\n"
           "Ks 0.400000 0.450000 0.500000\n"
           "Ns 40.000000\n"
           "d 1.000000\n"
           "illum 2\n"
           "map_Kd sub_hull.png\n"
           "\n"
           "newmtl sub_sail\n"
           "Ka 0.000000 0.000000 0.000000\n"
           "Kd 1.000000 1.000000 1.000000\n"
           "Ks 0.400000 0.450000 0.500000\n"
           "Ns 40.000000\n"
           "d 1.000000\n"
           "illum 2\n"
           "map_Kd sub_sail.png\n";
}

// Hull: u along the hull (tail at 0), v around it from the top (v = 0) toward +z.
inline raster::Image hullTexture()
{
    raster::Image img(512, 256);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            double u = (x + 0.5) / img.width, v = 1.0 - (y + 0.5) / img.height;
            double hx = u * 120 - 60, a = v * 2 * kPi;
            double up = std::cos(a);   // 1 on top, -1 below
            Rgb top{0.20, 0.24, 0.30}, keel{0.42, 0.12, 0.08};
            Rgb c = mix(keel, top, raster::smoothstep(-0.55, -0.35, up));
            // Hull plates.
            double px = std::fmod(hx + 60, 7.5), pa = std::fmod(v * 16, 1.0);
            if (px < 0.25 || pa < 0.03)
                c = c * 0.7;
            c = c * (0.85 + 0.3 * raster::fbm(u, v, 16, 4, 5));
            // Rows of lit ports along both flanks and a glowing band round the bow.
            double flank = std::fabs(up - 0.25);
            if (flank < 0.06 && hx > -24 && hx < 42 && std::fmod(hx + 60, 3.0) < 1.2)
                c = Rgb{0.35, 0.95, 1.0};
            if (hx > 46 && hx < 47.2)
                c = Rgb{0.2, 0.8, 1.0};
            if (hx < -58)
                c = Rgb{0.7, 0.55, 0.25};   // bronze screw hub
            img.set(x, y, c);
        }
    return img;
}

// Sail and fins: u along the sail, v up it.
inline raster::Image sailTexture()
{
    raster::Image img(256, 256);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            double u = (x + 0.5) / img.width, v = 1.0 - (y + 0.5) / img.height;
            Rgb c{0.18, 0.21, 0.27};
            c = c * (0.85 + 0.3 * raster::fbm(u, v, 8, 4, 9));
            if (std::fmod(v * 8, 1.0) < 0.04)
                c = c * 0.7;
            if (v > 0.82 && v < 0.9 && u > 0.55 && std::fmod(u * 20, 1.0) < 0.6)
                c = Rgb{0.4, 0.95, 1.0};   // bridge windows
            if (v > 0.35 && v < 0.62 && u > 0.3 && u < 0.5 && std::fmod(u * 30, 1.0) < 0.55)
                c = Rgb{0.92, 0.92, 0.88};   // hull number
            img.set(x, y, c);
        }
    return img;
}

} // namespace models
