#pragma once
// The under-water downtown, "assets/city/Scifi downtown city.obj", built from the plan of
// CityPlan.hpp in the city's mesh frame (see there). Every building box gets walls with
// one of four facade textures, a roof, a cornice, corner ribs and some rooftop plant;
// the landmarks get their crowns (spires, masts, pyramids, a cylindrical tower with a
// cone, the plaza's dome). The ground is one textured slab for the city's streets and a
// sea floor round it out to 16000 world units from the plaza.
//
// Texture coordinates: facades and roofs repeat every two cells (the texture is 512
// pixels for two cells), the street map covers the whole grid once, the sea floor
// repeats every four cells.
#include "tools/common/ToolObj.hpp"
#include "tools/water/CityPlan.hpp"
#include "tools/water/Raster.hpp"

#include <string>
#include <vector>

namespace citymesh {

using city::V3;
using raster::Rgb;
const double kPi = 3.14159265358979323846;

inline tool::ObjCorner cornerAt(V3 cell, double u, double v, V3 n)
{
    V3 p = city::local(cell);
    return {{p.x, p.y, p.z}, {u, v}, {n.x, n.y, n.z}};
}

// A quad given in cell space, counter-clockwise seen from outside, texture coordinates
// per corner.
inline void quad(tool::ObjWriter& o, V3 a, V3 b, V3 c, V3 d, const double uv[4][2], V3 n)
{
    tool::ObjCorner A = cornerAt(a, uv[0][0], uv[0][1], n), B = cornerAt(b, uv[1][0], uv[1][1], n),
                    C = cornerAt(c, uv[2][0], uv[2][1], n), D = cornerAt(d, uv[3][0], uv[3][1], n);
    o.triangle(A, B, C);
    o.triangle(A, C, D);
}

// The walls of a box (cell space, fractional), textured in cells / 2; the roof when asked.
inline void boxWalls(tool::ObjWriter& o, double i0, double k0, double i1, double k1, double j0, double j1,
                     const std::string& wallMtl, const std::string& roofMtl)
{
    o.group(wallMtl);
    struct Side {
        V3 a, b;   // bottom edge, left to right seen from outside
        V3 n;
    };
    Side sides[4] = {{{i0, 0, k1}, {i1, 0, k1}, {0, 0, 1}},
                     {{i1, 0, k1}, {i1, 0, k0}, {1, 0, 0}},
                     {{i1, 0, k0}, {i0, 0, k0}, {0, 0, -1}},
                     {{i0, 0, k0}, {i0, 0, k1}, {-1, 0, 0}}};
    for (const Side& s : sides) {
        double len = city::length(s.b - s.a);
        // Start each wall's texture at its own offset so neighbours do not line up.
        double u0 = std::fmod(s.a.x * 0.37 + s.a.z * 0.61, 1.0);
        double uv[4][2] = {{u0, j0 * 0.5}, {u0 + len * 0.5, j0 * 0.5}, {u0 + len * 0.5, j1 * 0.5}, {u0, j1 * 0.5}};
        V3 a{s.a.x, j0, s.a.z}, b{s.b.x, j0, s.b.z}, c{s.b.x, j1, s.b.z}, d{s.a.x, j1, s.a.z};
        quad(o, a, b, c, d, uv, s.n);
    }
    if (!roofMtl.empty()) {
        o.group(roofMtl);
        double uv[4][2] = {{i0 * 0.5, k1 * 0.5}, {i1 * 0.5, k1 * 0.5}, {i1 * 0.5, k0 * 0.5}, {i0 * 0.5, k0 * 0.5}};
        quad(o, {i0, j1, k1}, {i1, j1, k1}, {i1, j1, k0}, {i0, j1, k0}, uv, {0, 1, 0});
    }
}

inline void solidBox(tool::ObjWriter& o, double i0, double k0, double i1, double k1, double j0, double j1,
                     const std::string& mtl)
{
    boxWalls(o, i0, k0, i1, k1, j0, j1, mtl, mtl);
}

// A vertical prism of `n` sides round (ci, ck), radius r (cells), from j0 to j1, with
// smooth normals, then optionally a cone to apex height.
inline void cylinder(tool::ObjWriter& o, double ci, double ck, double r, double j0, double j1, int n,
                     const std::string& mtl, double apex, bool cap)
{
    o.group(mtl);
    for (int s = 0; s < n; ++s) {
        // Counter-clockwise seen from above runs from +x toward -z.
        double a0 = 2 * kPi * s / n, a1 = 2 * kPi * (s + 1) / n;
        V3 n0{std::cos(a0), 0, -std::sin(a0)}, n1{std::cos(a1), 0, -std::sin(a1)};
        V3 p0{ci + r * n0.x, 0, ck + r * n0.z}, p1{ci + r * n1.x, 0, ck + r * n1.z};
        double u0 = (double)s / n * 4, u1 = (double)(s + 1) / n * 4;
        // Outside, a0 -> a1 runs right to left: wind from p1 to p0.
        tool::ObjCorner A = cornerAt({p1.x, j0, p1.z}, u1, j0 * 0.5, n1), B = cornerAt({p0.x, j0, p0.z}, u0, j0 * 0.5, n0),
                        C = cornerAt({p0.x, j1, p0.z}, u0, j1 * 0.5, n0), D = cornerAt({p1.x, j1, p1.z}, u1, j1 * 0.5, n1);
        o.triangle(A, B, C);
        o.triangle(A, C, D);
        if (apex > j1) {
            double slope = r / (apex - j1);
            V3 m0 = city::normalized({n0.x, slope, n0.z}), m1 = city::normalized({n1.x, slope, n1.z});
            V3 mm = city::normalized(m0 + m1);
            o.triangle(cornerAt({p1.x, j1, p1.z}, u1, j1 * 0.5, m1), cornerAt({p0.x, j1, p0.z}, u0, j1 * 0.5, m0),
                       cornerAt({ci, apex, ck}, 0.5 * (u0 + u1), apex * 0.5, mm));
        } else if (cap) {
            V3 up{0, 1, 0};
            o.triangle(cornerAt({ci, j1, ck}, 0.5, 0.5, up), cornerAt({p1.x, j1, p1.z}, 0.5, 0.5, up),
                       cornerAt({p0.x, j1, p0.z}, 0.5, 0.5, up));
        }
    }
}

// A square pyramid over [i0, i1] x [k0, k1] from j0 to apex.
inline void pyramid(tool::ObjWriter& o, double i0, double k0, double i1, double k1, double j0, double apex,
                    const std::string& mtl)
{
    o.group(mtl);
    double ci = 0.5 * (i0 + i1), ck = 0.5 * (k0 + k1);
    V3 top{ci, apex, ck};
    V3 c[4] = {{i0, j0, k1}, {i1, j0, k1}, {i1, j0, k0}, {i0, j0, k0}};
    for (int s = 0; s < 4; ++s) {
        V3 a = c[s], b = c[(s + 1) % 4];
        V3 n = city::normalized(city::cross(city::world(b) - city::world(a), city::world(top) - city::world(a)));
        double len = city::length(b - a);
        o.triangle(cornerAt(a, 0, j0 * 0.5, n), cornerAt(b, len * 0.5, j0 * 0.5, n),
                   cornerAt(top, len * 0.25, apex * 0.5, n));
    }
}

// A dome of radius r cells round (ci, 0, ck): `rings` bands of `segs` quads, smooth.
inline void dome(tool::ObjWriter& o, double ci, double ck, double r, int rings, int segs, const std::string& mtl)
{
    o.group(mtl);
    auto P = [&](int ring, int s, V3& n) {
        double el = kPi * 0.5 * ring / rings, az = 2 * kPi * s / segs;
        n = {std::cos(el) * std::cos(az), std::sin(el), -std::cos(el) * std::sin(az)};
        return V3{ci + r * n.x, r * n.y, ck + r * n.z};
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int s = 0; s < segs; ++s) {
            V3 na, nb, nc, nd;
            V3 a = P(ring, s + 1, na), b = P(ring, s, nb), c = P(ring + 1, s, nc), d = P(ring + 1, s + 1, nd);
            double ua = (s + 1.0) / segs * 4, ub = (double)s / segs * 4, va = ring * 0.25, vb = (ring + 1) * 0.25;
            if (ring + 1 == rings) {
                o.triangle(cornerAt(a, ua, va, na), cornerAt(b, ub, va, nb), cornerAt(c, 0.5 * (ua + ub), vb, nc));
                continue;
            }
            o.triangle(cornerAt(a, ua, va, na), cornerAt(b, ub, va, nb), cornerAt(c, ub, vb, nc));
            o.triangle(cornerAt(a, ua, va, na), cornerAt(c, ub, vb, nc), cornerAt(d, ua, vb, nd));
        }
}

inline const char* facadeName(int style)
{
    static const char* names[4] = {"facade_glass", "facade_bands", "facade_panels", "facade_grid"};
    return names[style & 3];
}

inline std::string cityObj(const city::Plan& plan, int& triangles)
{
    tool::ObjWriter o(4);
    const double N = city::kCells;
    // Ground: the street map over the grid, the sea floor round it (four slabs).
    {
        o.group("streets");
        double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        quad(o, {0, 0, 0}, {0, 0, N}, {N, 0, N}, {N, 0, 0}, uv, {0, 1, 0});
        // The sea floor sits a hair lower so it never fights the streets.
        o.group("seafloor");
        double r = 16000.0 / city::kWorldCell, c = 15, lo = c - r, hi = c + r, y = -0.002;
        auto slab = [&](double i0, double k0, double i1, double k1) {
            double uv2[4][2] = {{i0 / 4, k0 / 4}, {i0 / 4, k1 / 4}, {i1 / 4, k1 / 4}, {i1 / 4, k0 / 4}};
            quad(o, {i0, y, k0}, {i0, y, k1}, {i1, y, k1}, {i1, y, k0}, uv2, {0, 1, 0});
        };
        slab(lo, lo, 0, hi);
        slab(N, lo, hi, hi);
        slab(0, lo, N, 0);
        slab(0, N, N, hi);
    }
    // Street lights down both kerbs of every street, every two cells, skipping the
    // crossings: a slim pole and a glowing head.
    o.group("landmark");
    for (int st = 0; st < 4; ++st) {
        double c = city::streetCentreCell(st);
        for (int side = -1; side <= 1; side += 2)
            for (double along = 1.0; along < N - 0.5; along += 2.0) {
                bool crossing = false;
                for (int other = 0; other < 4; ++other)
                    crossing = crossing || std::fabs(along - city::streetCentreCell(other)) < 1.3;
                if (crossing)
                    continue;
                double off = c + side * 0.82;
                for (int dir = 0; dir < 2; ++dir) {
                    double pi = dir ? off : along, pk = dir ? along : off;
                    double w = 0.025;
                    solidBox(o, pi - w, pk - w, pi + w, pk + w, 0, 0.5, "roof");
                    // Head: texture coordinates inside the landmark map's light band.
                    o.group("landmark");
                    double h = 0.06;
                    V3 lo{pi - h, 0.5, pk - h}, hi{pi + h, 0.58, pk + h};
                    double uv[4][2] = {{0.1, 0.01}, {0.9, 0.01}, {0.9, 0.015}, {0.1, 0.015}};
                    quad(o, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, uv, {0, 0, 1});
                    quad(o, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, uv, {1, 0, 0});
                    quad(o, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, uv, {0, 0, -1});
                    quad(o, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, uv, {-1, 0, 0});
                    quad(o, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, uv, {0, 1, 0});
                    quad(o, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, uv, {0, -1, 0});
                }
            }
    }
    int n = 0;
    for (const city::Building& b : plan.buildings) {
        ++n;
        uint32_t seed = city::hash32((uint32_t)n * 2654435761u);
        for (size_t bi = 0; bi < b.boxes.size(); ++bi) {
            const city::Box& x = b.boxes[bi];
            bool top = bi + 1 == b.boxes.size();
            if (b.crown == city::Cylinder && top) {
                double ci = 0.5 * (x.i0 + x.i1), ck = 0.5 * (x.k0 + x.k1);
                cylinder(o, ci, ck, 1.0, x.j0, x.j1, 20, facadeName(0), x.j1 + 2.5, false);
                // Glowing rings round the shaft every four cells.
                for (int j = x.j0 + 3; j < x.j1; j += 4)
                    cylinder(o, ci, ck, 1.08, j, j + 0.18, 20, "landmark", 0, true);
                continue;
            }
            boxWalls(o, x.i0, x.k0, x.i1, x.k1, x.j0, x.j1, facadeName(x.style), "roof");
            // Cornice: a thin band proud of the walls at the top of each box.
            double e = 0.07;
            boxWalls(o, x.i0 - e, x.k0 - e, x.i1 + e, x.k1 + e, x.j1 - 0.12, x.j1 + 0.04, "landmark", "");
            // Glowing bands round tall shafts every four cells.
            if (x.j1 - x.j0 >= 8)
                for (int j = x.j0 + 4; j + 1 < x.j1; j += 4)
                    boxWalls(o, x.i0 - 0.04, x.k0 - 0.04, x.i1 + 0.04, x.k1 + 0.04, j, j + 0.06, "landmark", "");
            // Corner ribs on anything taller than it is wide.
            if (x.j1 - x.j0 >= 5) {
                double w = 0.14;
                double ci[2] = {(double)x.i0, (double)x.i1}, ck[2] = {(double)x.k0, (double)x.k1};
                for (int a = 0; a < 2; ++a)
                    for (int c = 0; c < 2; ++c)
                        solidBox(o, ci[a] - w * 0.5, ck[c] - w * 0.5, ci[a] + w * 0.5, ck[c] + w * 0.5, x.j0,
                                 x.j1 + 0.25, "landmark");
            }
            // Rooftop plant on top boxes without a crown.
            if (top && b.crown == city::None) {
                int units = 1 + (int)(city::hash32(seed + 7) % 3);
                for (int u = 0; u < units; ++u) {
                    double fi = (city::hash32(seed + 11 + u) % 1000) / 1000.0, fk = (city::hash32(seed + 31 + u) % 1000) / 1000.0;
                    double w = 0.25 + 0.25 * ((city::hash32(seed + 51 + u) % 100) / 100.0);
                    double ci = x.i0 + 0.2 + fi * (x.i1 - x.i0 - 0.4 - w), ck = x.k0 + 0.2 + fk * (x.k1 - x.k0 - 0.4 - w);
                    solidBox(o, ci, ck, ci + w, ck + w * 0.7, x.j1, x.j1 + 0.2 + 0.2 * fi, "roof");
                }
            }
        }
        if (b.boxes.empty()) {
            if (b.crown == city::Dome) {
                dome(o, 15, 15, 1.5, 6, 24, "landmark");
                // A ring of low pavilions round the plaza.
                for (int q = 0; q < 4; ++q) {
                    double ci = q % 2 ? 15.9 : 13.5, ck = q / 2 ? 15.9 : 13.5;
                    solidBox(o, ci, ck, ci + 0.6, ck + 0.6, 0, 0.45, facadeName(2));
                }
            }
            continue;
        }
        const city::Box& t = b.boxes.back();
        double ci = 0.5 * (t.i0 + t.i1), ck = 0.5 * (t.k0 + t.k1);
        double h = city::crownHeight(b.crown);
        switch (b.crown) {
        case city::Spire:
            solidBox(o, t.i0 + 0.3, t.k0 + 0.3, t.i1 - 0.3, t.k1 - 0.3, t.j1, t.j1 + 0.6, facadeName(t.style));
            pyramid(o, t.i0 + 0.4, t.k0 + 0.4, t.i1 - 0.4, t.k1 - 0.4, t.j1 + 0.6, t.j1 + 1.4, "landmark");
            cylinder(o, ci, ck, 0.09, t.j1 + 1.2, t.j1 + h, 6, "landmark", t.j1 + h + 0.01, false);
            break;
        case city::Antenna:
            for (int m = 0; m < 3; ++m) {
                double di = (m - 1) * 0.45, mh = h * (m == 1 ? 1.0 : 0.55);
                solidBox(o, ci + di - 0.05, ck - 0.05, ci + di + 0.05, ck + 0.05, t.j1, t.j1 + mh, "landmark");
            }
            break;
        case city::Pyramid:
            pyramid(o, t.i0, t.k0, t.i1, t.k1, t.j1, t.j1 + h, "landmark");
            break;
        default:
            break;
        }
    }
    triangles = o.triangles();
    return o.text("Velmora under-water downtown: 30 x 30 cells of 312.25 world units, ground at y = -20.\n"
                  "The city matrix 50 (p + (50, 20, 66)) puts the plaza's centre at world (1000, 0, 1000).",
                  "Scifi_downtown_city.mtl", "scifi_downtown");
}

inline std::string cityMtl()
{
    auto m = [](const char* name, const char* tex, double ks, double ns) {
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "newmtl %s\nKa 0.000000 0.000000 0.000000\nKd 1.000000 1.000000 1.000000\n"
                      "Ks %.6f %.6f %.6f\nNs %.6f\nd 1.000000\nillum 2\nmap_Kd %s\n\n",
                      name, ks, ks, ks, ns, tex);
        return std::string(buf);
    };
    // The mesh is drawn a material at a time in this order, with the depth test on: the
    // walls first and the ground last, so that the streets and sea floor behind the towers
    // fail the depth test instead of being lit and then painted over, in the street-level
    // flight where the ground lies behind most of the picture.
    return "# Velmora under-water downtown: one diffuse map per material; bright texels are lit windows.\n" +
           m("facade_glass", "facade_glass.png", 0.8, 96) + m("facade_bands", "facade_bands.png", 0.4, 32) +
           m("facade_panels", "facade_panels.png", 0.6, 64) + m("facade_grid", "facade_grid.png", 0.4, 32) +
           m("roof", "city_roof.png", 0.15, 8) + m("landmark", "city_landmark.png", 0.9, 128) +
           m("streets", "city_streets.png", 0.2, 16) + m("seafloor", "city_seafloor.png", 0.05, 8);
}

// ------------------------------------------------------------------------ textures

// Window lighting: a few lit, most dark, some in the scene's cyan and magenta.
inline Rgb windowLight(uint32_t h)
{
    double r = (h & 0xffff) / 65535.0;
    if (r < 0.74)
        return {0, 0, 0};
    int kind = (h >> 16) % 8;
    static const Rgb colours[8] = {{1.0, 0.8, 0.5},  {0.95, 0.85, 0.65}, {0.9, 0.88, 0.8}, {1.0, 0.75, 0.45},
                                   {0.5, 0.9, 1.0},  {0.95, 0.8, 0.55},  {0.85, 0.85, 0.9}, {1.0, 0.5, 0.85}};
    return colours[kind] * (0.6 + 0.4 * (r - 0.74) / 0.26);
}

// 512 x 512 pixels for 2 x 2 cells; six floors a cell.
inline raster::Image facade(int style)
{
    raster::Image img(512, 512);
    const int floors = 12, cols = style == 1 ? 6 : (style == 2 ? 8 : 10);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            double u = (x + 0.5) / 512, v = (y + 0.5) / 512;
            double fy = v * floors, fx = u * cols;
            int row = (int)fy, col = (int)fx;
            double ry = fy - row, rx = fx - col;
            uint32_t h = city::hash32((uint32_t)(row * 131 + col * 7 + style * 1009));
            double grain = 0.9 + 0.2 * raster::fbm(u, v, 8, 3, 77 + style);
            Rgb c;
            switch (style) {
            case 0: {   // glass curtain wall
                Rgb glass{0.06, 0.09, 0.16};
                bool mullion = rx < 0.06 || ry < 0.08;
                c = mullion ? Rgb{0.22, 0.25, 0.3} : glass + windowLight(h) * 0.9 + Rgb{0.02, 0.03, 0.05} * (1 - ry);
                break;
            }
            case 1: {   // concrete with strip windows
                Rgb concrete{0.42, 0.41, 0.4};
                bool strip = ry > 0.35 && ry < 0.8;
                c = strip ? Rgb{0.05, 0.06, 0.08} + windowLight(h) : concrete * grain;
                if (strip && rx < 0.04)
                    c = concrete * 0.7;
                break;
            }
            case 2: {   // dark panels with vertical light strips
                Rgb metal{0.16, 0.17, 0.2};
                c = metal * grain;
                if (std::fabs(rx - 0.5) < 0.05)
                    c = (col % 2) ? Rgb{0.35, 0.9, 1.0} : Rgb{0.85, 0.3, 0.9};
                else if (ry > 0.4 && ry < 0.7 && rx > 0.15 && rx < 0.35)
                    c = Rgb{0.03, 0.04, 0.06} + windowLight(h) * 0.8;
                if (ry < 0.03)
                    c = c * 0.5;
                break;
            }
            default: {  // white frame grid with deep windows
                Rgb frame{0.7, 0.72, 0.75};
                bool win = rx > 0.14 && rx < 0.86 && ry > 0.18 && ry < 0.88;
                c = win ? Rgb{0.04, 0.05, 0.07} + windowLight(h) * (0.6 + 0.4 * ry) : frame * grain;
                break;
            }
            }
            img.set(x, y, c);
        }
    return img;
}

inline raster::Image roofTexture()
{
    raster::Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double u = (x + 0.5) / 256, v = (y + 0.5) / 256;
            Rgb c = Rgb{0.2, 0.2, 0.22} * (0.8 + 0.4 * raster::fbm(u, v, 8, 4, 3));
            double gu = std::fmod(u * 8, 1.0), gv = std::fmod(v * 8, 1.0);
            if (gu < 0.05 || gv < 0.05)
                c = c * 0.7;
            // Sparse beacon dots.
            double du = std::fmod(u * 4, 1.0) - 0.5, dv = std::fmod(v * 4, 1.0) - 0.5;
            if (du * du + dv * dv < 0.004 && city::hash32((uint32_t)(int(u * 4) * 5 + int(v * 4))) % 3 == 0)
                c = Rgb{0.5, 0.9, 1.0};
            img.set(x, y, c);
        }
    return img;
}

// The street map over the whole 30 x 30 grid, 32 pixels a cell plus a margin.
inline raster::Image streetTexture(const city::Plan& plan)
{
    const int S = 1024;
    raster::Image img(S, S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            double ci = (x + 0.5) / S * city::kCells, ck = (1.0 - (y + 0.5) / S) * city::kCells;
            // Street coordinate: distance in cells to the nearest street centre line.
            auto streetDist = [](double c) {
                double best = 1e9;
                for (int s = 0; s < 4; ++s)
                    best = std::min(best, std::fabs(c - city::streetCentreCell(s)));
                return best;
            };
            double di = streetDist(ci), dk = streetDist(ck);
            bool inI = di < 1.0, inK = dk < 1.0;   // x = const streets, z = const streets
            bool edge = ci < 1 || ck < 1 || ci > city::kCells - 1 || ck > city::kCells - 1;
            double n = raster::fbm(ci / city::kCells, ck / city::kCells, 32, 3, 21);
            Rgb asphalt = Rgb{0.07, 0.075, 0.09} * (0.8 + 0.4 * n);
            Rgb paving = Rgb{0.28, 0.28, 0.3} * (0.85 + 0.3 * n);
            Rgb c = paving;
            if (inI || inK || edge) {
                c = asphalt;
                // Sidewalk kerbs and glowing lane lines.
                double d = inI && inK ? 0 : (inI ? di : (inK ? dk : 0));
                if ((inI != inK) && d > 0.78)
                    c = paving * 0.8;
                if (inI && !inK && std::fabs(di) < 0.03 && std::fmod(ck * 3, 1.0) < 0.55)
                    c = Rgb{0.3, 0.85, 1.0};
                if (inK && !inI && std::fabs(dk) < 0.03 && std::fmod(ci * 3, 1.0) < 0.55)
                    c = Rgb{0.3, 0.85, 1.0};
                if ((inI != inK) && std::fabs(d - 0.5) < 0.02)
                    c = Rgb{0.7, 0.7, 0.65} * 0.6;
                // Zebra crossings at the corners of each crossing.
                if (inI && inK && (di > 0.75 || dk > 0.75) && std::fmod((di > dk ? ck : ci) * 6, 1.0) < 0.5)
                    c = Rgb{0.6, 0.6, 0.58};
            } else if (plan.height[(int)ci][(int)ck] == 0) {
                // Open lots and the plaza: paving with a pattern of rings round the plaza.
                double r = std::hypot(ci - 15, ck - 15);
                if (r < 2.0 && std::fmod(r * 2.5, 1.0) < 0.07)
                    c = Rgb{0.4, 0.9, 1.0};
                else if (r < 2.0 && std::fmod(std::atan2(ck - 15, ci - 15) / (2 * kPi) * 24 + 24, 1.0) < 0.05)
                    c = Rgb{0.35, 0.6, 0.8};
                else if (std::fmod(ci * 4, 1.0) < 0.04 || std::fmod(ck * 4, 1.0) < 0.04)
                    c = paving * 0.75;
            }
            img.set(x, y, c);
        }
    return img;
}

inline raster::Image seafloorTexture()
{
    raster::Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double u = (x + 0.5) / 256, v = (y + 0.5) / 256;
            double n = raster::fbm(u, v, 4, 5, 41);
            double ripple = 0.5 + 0.5 * std::sin((u * 6 + n * 1.5) * 2 * kPi);
            Rgb sand{0.26, 0.25, 0.22}, dark{0.09, 0.1, 0.12};
            img.set(x, y, mix(dark, sand, 0.35 + 0.4 * n + 0.15 * ripple));
        }
    return img;
}

inline raster::Image landmarkTexture()
{
    raster::Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double u = (x + 0.5) / 256, v = (y + 0.5) / 256;
            Rgb c = Rgb{0.32, 0.34, 0.4} * (0.85 + 0.3 * raster::fbm(u * 4, v * 0.25, 4, 3, 61));
            double band = std::fmod(v * 4, 1.0);
            if (band < 0.08)
                c = Rgb{0.4, 0.95, 1.0};
            img.set(x, y, c);
        }
    return img;
}

} // namespace citymesh
