#pragma once
// The logo mesh of the particle logo scene: the word "VELMORA" set in DejaVu Sans Bold,
// framed by a thin bar above and below, extruded into a solid and written as a Wavefront
// OBJ with its material file.
//
// The scene emits the same number of particles on every triangle, so the particles are
// only evenly spread when the triangles have equal area. Everything here serves that:
//   - each outline is cut into panels at its corners and each panel is resampled at a
//     spacing of its own, chosen from the stroke width behind it, so that a strip of
//     triangles across the stroke comes out at the target area;
//   - the faces are constrained Delaunay triangulations of those samples, with interior
//     points where a stroke is wide enough, relaxed toward equal areas;
//   - the side walls reuse the outline samples as columns and are cut into as many rows
//     as make their triangles the target area.
// The target area itself is tuned until the whole mesh has about `targetTriangles`.
//
// Geometry: x to the right, y up, the front face at z = +depth / 2 facing +z, centred at
// the origin. Groups in file order: "logo_front" (+z), "logo_side" (outward normals,
// smooth along curves, split at corners), "logo_back" (-z). Texture coordinates are a
// planar projection of x and y onto 0..1 over the bounding box.
#include "tools/logo/Triangulate.hpp"

#include <stb/stb_truetype.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace logo {

struct Params {
    const char* text = "VELMORA";
    double width = 10.0;          // ink width of the word, model units
    double depth = 0.6;           // extrusion depth
    double tracking = 0.035;      // extra space between letters, in em
    double barGap = 0.30;         // from the cap height (or the baseline) to a bar
    double barThickness = 0.16;
    int targetTriangles = 2000;
    int relaxIterations = 40;
};

struct V3 {
    double x = 0, y = 0, z = 0;
};

struct Vertex {
    V3 p, n;
};

struct Mesh {
    // Three triangles per entry of `faces` groups; each vertex carries its own normal.
    std::vector<Vertex> groups[3];   // front, side, back: 3 vertices per triangle
    V3 lo, hi;                       // bounding box
};

struct Stats {
    int triangles[3] = {0, 0, 0};
    double minArea = 0, maxArea = 0, meanArea = 0;
    double p05 = 0, p95 = 0;         // 5th and 95th percentile of the area
};

inline const char* groupName(int g)
{
    static const char* names[3] = {"logo_front", "logo_side", "logo_back"};
    return names[g];
}

// One closed outline, finely flattened, counter-clockwise for an outer edge and
// clockwise for a hole, so the filled side is always on the left.
using Loop = std::vector<V2>;

inline double signedArea(const Loop& l)
{
    double a = 0;
    for (size_t i = 0, j = l.size() - 1; i < l.size(); j = i++)
        a += cross(l[j], l[i]);
    return 0.5 * a;
}

// The glyph's contours in model units, with quadratic curves cut into pieces of about
// `step` so the corners stand out clearly from the gentle turns of a curve.
inline std::vector<Loop> glyphLoops(const stbtt_fontinfo& font, int codepoint, double scale,
                                    V2 origin, double step)
{
    stbtt_vertex* v = nullptr;
    int n = stbtt_GetCodepointShape(&font, codepoint, &v);
    std::vector<Loop> loops;
    Loop cur;
    V2 last{0, 0};
    auto P = [&](double x, double y) { return V2{origin.x + x * scale, origin.y + y * scale}; };
    for (int i = 0; i < n; ++i) {
        V2 to = P(v[i].x, v[i].y);
        if (v[i].type == STBTT_vmove) {
            if (cur.size() > 2)
                loops.push_back(cur);
            cur = {to};
        } else if (v[i].type == STBTT_vline) {
            cur.push_back(to);
        } else {
            // Quadratic (TrueType has no cubics; treat one as a quadratic through its
            // first control point should a font carry it).
            V2 c = P(v[i].cx, v[i].cy);
            double len = length(c - last) + length(to - c);
            int pieces = std::max(4, (int)std::ceil(len / step));
            for (int k = 1; k <= pieces; ++k) {
                double t = (double)k / pieces, s = 1.0 - t;
                cur.push_back(last * (s * s) + c * (2 * s * t) + to * (t * t));
            }
        }
        last = to;
    }
    if (cur.size() > 2)
        loops.push_back(cur);
    stbtt_FreeShape(&font, v);

    for (Loop& l : loops) {
        Loop clean;
        for (const V2& p : l)
            if (clean.empty() || length(p - clean.back()) > 1e-9)
                clean.push_back(p);
        while (clean.size() > 1 && length(clean.front() - clean.back()) <= 1e-9)
            clean.pop_back();
        l.swap(clean);
    }
    return loops;
}

inline Loop rectangle(V2 lo, V2 hi)
{
    return {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
}

// An outer loop and the holes directly inside it.
struct Region {
    std::vector<Loop> loops;   // [0] outer, counter-clockwise; then holes, clockwise
};

inline std::vector<Region> regionsOf(std::vector<Loop> loops)
{
    auto containedBy = [&](size_t i, size_t j) {
        return insideLoops({loops[j]}, loops[i][0]);
    };
    std::vector<int> depth(loops.size(), 0);
    for (size_t i = 0; i < loops.size(); ++i)
        for (size_t j = 0; j < loops.size(); ++j)
            if (i != j && containedBy(i, j))
                ++depth[i];
    std::vector<Region> regions;
    std::vector<int> regionOf(loops.size(), -1);
    for (size_t i = 0; i < loops.size(); ++i)
        if (depth[i] % 2 == 0) {
            if (signedArea(loops[i]) < 0)
                std::reverse(loops[i].begin(), loops[i].end());
            regionOf[i] = (int)regions.size();
            regions.push_back({{loops[i]}});
        }
    for (size_t i = 0; i < loops.size(); ++i)
        if (depth[i] % 2 == 1) {
            if (signedArea(loops[i]) > 0)
                std::reverse(loops[i].begin(), loops[i].end());
            // The hole belongs to the containing outer loop one level up.
            for (size_t j = 0; j < loops.size(); ++j)
                if (depth[j] == depth[i] - 1 && containedBy(i, j)) {
                    regions[regionOf[j]].loops.push_back(loops[i]);
                    break;
                }
        }
    return regions;
}

// A run of an outline between two corners (or a whole smooth loop).
struct Panel {
    std::vector<V2> pts;   // fine points, first corner to next corner inclusive
    bool closed = false;   // a loop without corners: pts does not repeat its start
    double length = 0;
};

inline std::vector<Panel> panelsOf(const Loop& l, double cornerDegrees)
{
    size_t n = l.size();
    double cosLimit = std::cos(cornerDegrees * 3.14159265358979323846 / 180.0);
    std::vector<size_t> corners;
    for (size_t i = 0; i < n; ++i) {
        V2 a = normalized(l[i] - l[(i + n - 1) % n]);
        V2 b = normalized(l[(i + 1) % n] - l[i]);
        if (dot(a, b) < cosLimit)
            corners.push_back(i);
    }
    std::vector<Panel> panels;
    if (corners.empty()) {
        Panel p;
        p.pts = l;
        p.closed = true;
        for (size_t i = 0; i < n; ++i)
            p.length += length(l[(i + 1) % n] - l[i]);
        panels.push_back(p);
        return panels;
    }
    for (size_t c = 0; c < corners.size(); ++c) {
        size_t from = corners[c], to = corners[(c + 1) % corners.size()];
        Panel p;
        size_t i = from;
        p.pts.push_back(l[i]);
        do {
            i = (i + 1) % n;
            p.pts.push_back(l[i]);
            p.length += length(p.pts.back() - p.pts[p.pts.size() - 2]);
        } while (i != to);
        panels.push_back(p);
    }
    return panels;
}

// Point and tangent at arc length s along a panel.
inline void panelAt(const Panel& p, double s, V2& point, V2& tangent)
{
    size_t segs = p.closed ? p.pts.size() : p.pts.size() - 1;
    for (size_t i = 0; i < segs; ++i) {
        V2 a = p.pts[i], b = p.pts[(i + 1) % p.pts.size()];
        double l = length(b - a);
        if (s <= l || i + 1 == segs) {
            double t = l > 0 ? std::min(1.0, std::max(0.0, s / l)) : 0.0;
            point = a + (b - a) * t;
            tangent = normalized(b - a);
            return;
        }
        s -= l;
    }
    point = p.pts[0];
    tangent = {1, 0};
}

// Distance from q along direction d to the nearest outline of the region.
inline double rayToOutline(const Region& r, V2 q, V2 d)
{
    double best = 1e30;
    for (const Loop& l : r.loops)
        for (size_t i = 0, j = l.size() - 1; i < l.size(); j = i++) {
            V2 a = l[j], e = l[i] - l[j];
            double den = cross(d, e);
            if (std::fabs(den) < 1e-15)
                continue;
            double t = cross(a - q, e) / den;   // along the ray
            double u = cross(a - q, d) / den;   // along the edge
            if (t > 1e-4 && u >= 0 && u <= 1)
                best = std::min(best, t);
        }
    return best;
}

// Outline samples of one loop with what the walls need to know about them.
struct Sample {
    V2 p;
    bool corner;   // the outline turns sharply here: the walls split their normals
};

// Resamples a loop panel by panel, evenly within a panel. Along a stroke of width w a
// strip of triangles with spacing s holds triangles of area w s / 2, so the spacing
// follows the stroke width: 2 area / w where the stroke is narrow, the equilateral
// spacing where it is wide enough for interior points (or where the inward ray runs along
// a stroke, at its end). The walls cut a chord c into rows of triangles of area
// c x depth / (2 rows), so the count of pieces is chosen to suit both.
inline std::vector<Sample> sampleLoop(const Region& region, const Loop& loop, double area,
                                      double depth, double spacingLo, double spacingHi)
{
    double equilateral = std::sqrt(4.0 * area / std::sqrt(3.0));
    std::vector<Sample> out;
    for (const Panel& panel : panelsOf(loop, 25.0)) {
        size_t segs = panel.closed ? panel.pts.size() : panel.pts.size() - 1;
        std::vector<double> len(segs), mid(segs), width(segs);
        double at = 0;
        for (size_t i = 0; i < segs; ++i) {
            V2 a = panel.pts[i], b = panel.pts[(i + 1) % panel.pts.size()];
            V2 t = normalized(b - a);
            len[i] = length(b - a);
            mid[i] = at + 0.5 * len[i];
            at += len[i];
            width[i] = rayToOutline(region, (a + b) * 0.5, V2{-t.y, t.x});
        }
        // Where strokes meet, the rays run on into the other stroke; the narrowest width
        // nearby is the one the strip of triangles sees. The panel takes the mean.
        double sum = 0;
        for (size_t i = 0; i < segs; ++i) {
            double w = width[i];
            for (size_t j = 0; j < segs; ++j) {
                double d = std::fabs(mid[j] - mid[i]);
                if (panel.closed)
                    d = std::min(d, panel.length - d);
                if (d <= equilateral)
                    w = std::min(w, width[j]);
            }
            sum += w * len[i];
        }
        double w = sum / panel.length;
        double sp = w < 1.5 * equilateral ? 2.0 * area / w : equilateral;
        sp = std::min(spacingHi, std::max(spacingLo, sp));

        int ideal = std::max(1, (int)std::lround(panel.length / sp));
        int pieces = ideal;
        double bestCost = 1e30;
        for (int n = std::max(1, ideal - 2); n <= ideal + 2; ++n)
            for (int m = 1; m <= 12; ++m) {
                double chord = panel.length / n;
                double cost = std::fabs(std::log(chord * depth / (2.0 * area * m))) +
                              0.5 * std::fabs(std::log(chord / sp));
                if (cost < bestCost) {
                    bestCost = cost;
                    pieces = n;
                }
            }
        for (int k = 0; k < pieces; ++k) {
            V2 q, t;
            panelAt(panel, panel.length * k / pieces, q, t);
            out.push_back({q, k == 0 && !panel.closed});
        }
    }
    return out;
}

inline uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Lattice points inside the region keeping clear of its outline, spacing h.
inline std::vector<V2> latticePoints(const Region& r, double h)
{
    V2 lo = r.loops[0][0], hi = lo;
    for (const V2& p : r.loops[0]) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    double dy = h * std::sqrt(3.0) / 2.0, clear = 0.55 * h;
    std::vector<V2> out;
    int row = 0;
    for (double y = lo.y + dy * 0.5; y < hi.y; y += dy, ++row)
        for (double x = lo.x + (row % 2 ? h * 0.5 : h * 0.25); x < hi.x; x += h) {
            V2 q{x, y};
            if (!insideLoops(r.loops, q))
                continue;
            bool near = false;
            for (const Loop& l : r.loops) {
                for (size_t i = 0, j = l.size() - 1; i < l.size() && !near; j = i++) {
                    V2 a = l[j], e = l[i] - l[j];
                    double t = std::min(1.0, std::max(0.0, dot(q - a, e) / dot(e, e)));
                    near = length(q - (a + e * t)) < clear;
                }
                if (near)
                    break;
            }
            if (!near)
                out.push_back(q);
        }
    return out;
}

struct FaceResult {
    std::vector<V2> points;
    std::vector<std::array<int, 3>> tris;
    std::vector<std::vector<Sample>> loops;   // outline samples per loop, for the walls
};

inline bool triangulateRegion(const Region& r, double area, const Params& prm, double spacingLo,
                              double spacingHi, FaceResult& out)
{
    Triangulation tr;
    std::vector<std::vector<V2>> sampleLoops;
    for (const Loop& l : r.loops) {
        std::vector<Sample> s = sampleLoop(r, l, area, prm.depth, spacingLo, spacingHi);
        int base = (int)tr.points.size();
        std::vector<V2> pts;
        for (size_t i = 0; i < s.size(); ++i) {
            tr.points.push_back(s[i].p);
            pts.push_back(s[i].p);
            tr.constraints.push_back({base + (int)i, base + (int)((i + 1) % s.size())});
        }
        sampleLoops.push_back(pts);
        out.loops.push_back(s);
    }
    tr.fixedCount = (int)tr.points.size();

    // Interior points: as many as make the face's triangle count match its area
    // (a triangulated polygon with h holes has 2 I + B - 2 + 2 h triangles).
    double faceArea = 0;
    for (const auto& l : sampleLoops)
        faceArea += signedArea(l);
    int holes = (int)r.loops.size() - 1;
    int wantInterior = (int)std::lround((faceArea / area - tr.fixedCount + 2 - 2 * holes) / 2.0);
    if (wantInterior > 0) {
        double lo = 0.2 * std::sqrt(area), hi = 20.0 * std::sqrt(area);
        std::vector<V2> best;
        int bestErr = 1 << 30;
        for (int it = 0; it < 40; ++it) {
            double h = 0.5 * (lo + hi);
            std::vector<V2> pts = latticePoints(r, h);
            int err = std::abs((int)pts.size() - wantInterior);
            if (err < bestErr) {
                bestErr = err;
                best = pts;
            }
            if ((int)pts.size() > wantInterior)
                lo = h;
            else
                hi = h;
        }
        tr.points.insert(tr.points.end(), best.begin(), best.end());
    }

    // A deterministic nudge far below the output precision keeps lattice and outline
    // points off exactly co-circular positions, which Delaunay tests cannot break.
    std::vector<V2> exact = tr.points;
    for (size_t i = 0; i < tr.points.size(); ++i) {
        uint32_t hx = hash32((uint32_t)i * 2 + 1), hy = hash32((uint32_t)i * 2 + 2);
        tr.points[i].x += 1e-9 * ((hx & 0xffff) / 65535.0 - 0.5);
        tr.points[i].y += 1e-9 * ((hy & 0xffff) / 65535.0 - 0.5);
    }
    if (!tr.run(sampleLoops, prm.relaxIterations))
        return false;
    out.points = tr.points;
    // Outline points go out where they were sampled, exactly on the outline.
    for (int i = 0; i < tr.fixedCount; ++i)
        out.points[i] = exact[i];
    out.tris = tr.triangles();
    return true;
}

struct Layout {
    std::vector<Region> regions;
    double frontArea = 0, perimeter = 0;
};

inline Layout layoutWord(const stbtt_fontinfo& font, const Params& prm)
{
    const char* text = prm.text;
    int count = (int)std::strlen(text);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    double em = 1.0 / stbtt_ScaleForMappingEmToPixels(&font, 1.0f);   // font units per em

    // Pen positions in font units, then the ink extent of the word.
    std::vector<double> pen(count);
    double x = 0, inkLo = 1e30, inkHi = -1e30, capTop = 0;
    for (int i = 0; i < count; ++i) {
        pen[i] = x;
        int adv, lsb, x0, y0, x1, y1;
        stbtt_GetCodepointHMetrics(&font, text[i], &adv, &lsb);
        stbtt_GetCodepointBox(&font, text[i], &x0, &y0, &x1, &y1);
        inkLo = std::min(inkLo, x + x0);
        inkHi = std::max(inkHi, x + x1);
        x += adv + prm.tracking * em;
        if (i + 1 < count)
            x += stbtt_GetCodepointKernAdvance(&font, text[i], text[i + 1]);
    }
    // The cap height is the height of a flat-topped capital.
    {
        int x0, y0, x1, y1;
        stbtt_GetCodepointBox(&font, 'E', &x0, &y0, &x1, &y1);
        capTop = y1;
    }
    double scale = prm.width / (inkHi - inkLo);
    double cap = capTop * scale;
    V2 shift{-(inkLo + inkHi) * 0.5 * scale, -cap * 0.5};

    Layout L;
    double step = 0.004 * prm.width;   // curve flattening, a few hundredths of a unit
    for (int i = 0; i < count; ++i) {
        std::vector<Loop> loops = glyphLoops(font, text[i], scale, V2{pen[i] * scale + shift.x, shift.y}, step);
        for (Region& r : regionsOf(loops))
            L.regions.push_back(r);
    }
    double half = prm.width * 0.5;
    double top = cap * 0.5 + prm.barGap;
    L.regions.push_back({{rectangle({-half, top}, {half, top + prm.barThickness})}});
    L.regions.push_back({{rectangle({-half, -top - prm.barThickness}, {half, -top})}});
    for (const Region& r : L.regions)
        for (const Loop& l : r.loops) {
            L.frontArea += signedArea(l);
            for (size_t i = 0, j = l.size() - 1; i < l.size(); j = i++)
                L.perimeter += length(l[i] - l[j]);
        }
    return L;
}

inline void addTri(std::vector<Vertex>& g, V3 a, V3 b, V3 c, V3 na, V3 nb, V3 nc)
{
    g.push_back({a, na});
    g.push_back({b, nb});
    g.push_back({c, nc});
}

inline bool buildMesh(const Layout& L, double area, const Params& prm, Mesh& mesh)
{
    double zf = prm.depth * 0.5, zb = -prm.depth * 0.5;
    double equilateral = std::sqrt(4.0 * area / std::sqrt(3.0));
    for (auto& g : mesh.groups)
        g.clear();
    for (const Region& r : L.regions) {
        FaceResult f;
        if (!triangulateRegion(r, area, prm, 0.6 * equilateral, 1.8 * equilateral, f))
            return false;
        for (const auto& t : f.tris) {
            V2 a = f.points[t[0]], b = f.points[t[1]], c = f.points[t[2]];
            addTri(mesh.groups[0], {a.x, a.y, zf}, {b.x, b.y, zf}, {c.x, c.y, zf}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1});
            addTri(mesh.groups[2], {a.x, a.y, zb}, {c.x, c.y, zb}, {b.x, b.y, zb}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1});
        }
        for (const std::vector<Sample>& s : f.loops) {
            size_t n = s.size();
            // Outward normal of segment i (filled side on the left) and its length.
            std::vector<V2> segN(n);
            std::vector<double> chord(n);
            for (size_t i = 0; i < n; ++i) {
                V2 e = s[(i + 1) % n].p - s[i].p;
                V2 t = normalized(e);
                segN[i] = {t.y, -t.x};
                chord[i] = length(e);
            }
            auto smooth = [&](size_t i) { return normalized(segN[(i + n - 1) % n] + segN[i]); };
            // The vertical edge at sample i is cut into rows: a triangle with its base on
            // that edge and its tip across a column of width c has the area
            // c x depth / (2 rows). Along a smooth run both columns share the cuts, so
            // the wall has no T-junctions; at a corner, where the normals split anyway,
            // each wall cuts the edge to suit its own column.
            auto rowsFor = [&](double c) { return std::max(1, (int)std::lround(c * prm.depth / (2.0 * area))); };
            std::vector<int> rowsIn(n), rowsOut(n);   // for the column ending / starting here
            for (size_t i = 0; i < n; ++i) {
                double before = chord[(i + n - 1) % n], after = chord[i];
                if (s[i].corner) {
                    rowsIn[i] = rowsFor(before);
                    rowsOut[i] = rowsFor(after);
                } else
                    rowsIn[i] = rowsOut[i] = rowsFor(0.5 * (before + after));
            }
            for (size_t i = 0; i < n; ++i) {
                size_t j = (i + 1) % n;
                V2 a = s[i].p, b = s[j].p;
                V2 na = s[i].corner ? segN[i] : smooth(i);
                V2 nb = s[j].corner ? segN[i] : smooth(j);
                V3 NA{na.x, na.y, 0}, NB{nb.x, nb.y, 0};
                int ma = rowsOut[i], mb = rowsIn[j];
                auto za = [&](int k) { return zf - prm.depth * k / ma; };
                auto zb = [&](int k) { return zf - prm.depth * k / mb; };
                // Zip the two cut edges together from the front to the back, always
                // stepping down on the side whose next cut is higher.
                int ka = 0, kb = 0;
                while (ka < ma || kb < mb) {
                    bool stepA = kb == mb || (ka < ma && za(ka + 1) >= zb(kb + 1) - 1e-12);
                    if (stepA) {
                        addTri(mesh.groups[1], {a.x, a.y, za(ka)}, {a.x, a.y, za(ka + 1)}, {b.x, b.y, zb(kb)}, NA, NA, NB);
                        ++ka;
                    } else {
                        addTri(mesh.groups[1], {b.x, b.y, zb(kb)}, {a.x, a.y, za(ka)}, {b.x, b.y, zb(kb + 1)}, NB, NA, NB);
                        ++kb;
                    }
                }
            }
        }
    }
    mesh.lo = {1e30, 1e30, 1e30};
    mesh.hi = {-1e30, -1e30, -1e30};
    for (const auto& g : mesh.groups)
        for (const Vertex& v : g) {
            mesh.lo = {std::min(mesh.lo.x, v.p.x), std::min(mesh.lo.y, v.p.y), std::min(mesh.lo.z, v.p.z)};
            mesh.hi = {std::max(mesh.hi.x, v.p.x), std::max(mesh.hi.y, v.p.y), std::max(mesh.hi.z, v.p.z)};
        }
    return true;
}

inline double triangleArea(V3 a, V3 b, V3 c)
{
    V3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    V3 w{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return 0.5 * std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
}

inline Stats statsOf(const Mesh& m)
{
    Stats s;
    std::vector<double> areas;
    for (int g = 0; g < 3; ++g) {
        s.triangles[g] = (int)m.groups[g].size() / 3;
        for (size_t i = 0; i < m.groups[g].size(); i += 3)
            areas.push_back(triangleArea(m.groups[g][i].p, m.groups[g][i + 1].p, m.groups[g][i + 2].p));
    }
    if (areas.empty())
        return s;
    std::sort(areas.begin(), areas.end());
    double sum = 0;
    for (double a : areas)
        sum += a;
    s.minArea = areas.front();
    s.maxArea = areas.back();
    s.meanArea = sum / areas.size();
    s.p05 = areas[areas.size() * 5 / 100];
    s.p95 = areas[areas.size() * 95 / 100];
    return s;
}

// Meshes a layout, tuning the target triangle area until the count is within
// targetTriangles / toleranceDivisor of the goal (at most six tries; the closest is kept).
inline bool buildMeshNearCount(const Layout& L, const Params& prm, int toleranceDivisor, Mesh& mesh)
{
    double area = (2.0 * L.frontArea + prm.depth * L.perimeter) / prm.targetTriangles;
    Mesh best;
    int bestErr = 1 << 30;
    for (int it = 0; it < 6; ++it) {
        Mesh m;
        if (!buildMesh(L, area, prm, m))
            return false;
        int n = (int)(m.groups[0].size() + m.groups[1].size() + m.groups[2].size()) / 3;
        if (std::abs(n - prm.targetTriangles) < bestErr) {
            bestErr = std::abs(n - prm.targetTriangles);
            best = m;
        }
        if (bestErr <= prm.targetTriangles / toleranceDivisor)
            break;
        area *= (double)n / prm.targetTriangles;
    }
    mesh = best;
    return true;
}

// Builds the word's mesh within 1 % of the goal count.
inline bool buildLogo(const stbtt_fontinfo& font, const Params& prm, Mesh& mesh)
{
    return buildMeshNearCount(layoutWord(font, prm), prm, 100, mesh);
}

// Fixed-precision text with negative zero written as zero, so the file is the same on
// every run and every machine with the same floating-point results.
inline std::string fmt(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    if (std::strcmp(buf, "-0.000000") == 0)
        return "0.000000";
    return buf;
}

inline void writeObj(const Mesh& m, const std::string& mtlName, std::string& obj)
{
    std::map<std::string, int> posIndex, uvIndex, nIndex;
    std::vector<std::string> pos, uvs, normals;
    auto indexOf = [](std::map<std::string, int>& idx, std::vector<std::string>& list, const std::string& s) {
        auto it = idx.find(s);
        if (it != idx.end())
            return it->second;
        list.push_back(s);
        return idx[s] = (int)list.size();
    };
    double w = m.hi.x - m.lo.x, h = m.hi.y - m.lo.y;
    std::string faces;
    for (int g = 0; g < 3; ++g) {
        faces += "usemtl " + std::string(groupName(g)) + "\n";
        for (size_t i = 0; i < m.groups[g].size(); i += 3) {
            faces += "f";
            for (int k = 0; k < 3; ++k) {
                const Vertex& v = m.groups[g][i + k];
                int pi = indexOf(posIndex, pos, fmt(v.p.x) + " " + fmt(v.p.y) + " " + fmt(v.p.z));
                int ti = indexOf(uvIndex, uvs, fmt((v.p.x - m.lo.x) / w) + " " + fmt((v.p.y - m.lo.y) / h));
                int ni = indexOf(nIndex, normals, fmt(v.n.x) + " " + fmt(v.n.y) + " " + fmt(v.n.z));
                faces += " " + std::to_string(pi) + "/" + std::to_string(ti) + "/" + std::to_string(ni);
            }
            faces += "\n";
        }
    }
    obj = "# Velmora logo: \"VELMORA\" in DejaVu Sans Bold between two bars, extruded.\n";
    obj += "# Triangles of near-equal area; groups front (+z), side, back (-z).\n";
    obj += "mtllib " + mtlName + "\n";
    obj += "o velmora_logo\n";
    for (const auto& s : pos)
        obj += "v " + s + "\n";
    for (const auto& s : uvs)
        obj += "vt " + s + "\n";
    for (const auto& s : normals)
        obj += "vn " + s + "\n";
    obj += "s off\n";
    obj += faces;
}

inline std::string mtlText()
{
    // Ice white on the face the camera sees, a deep blue on the walls that frame the
    // letters, a darker violet on the back so the depth reads as particles swirl off.
    return "# Velmora logo materials: the particles take their colour from Kd.\n"
           "newmtl logo_front\n"
           "Ka 0.000000 0.000000 0.000000\n"
           "Kd 0.860000 0.930000 1.000000\n"
           "Ks 0.900000 0.950000 1.000000\n"
           "Ns 64.000000\n"
           "d 1.000000\n"
           "illum 2\n"
           "\n"
           "newmtl logo_side\n"
           "Ka 0.000000 0.000000 0.000000\n"
           "Kd 0.260000 0.340000 0.900000\n"
           "Ks 0.500000 0.550000 0.800000\n"
           "Ns 32.000000\n"
           "d 1.000000\n"
           "illum 2\n"
           "\n"
           "newmtl logo_back\n"
           "Ka 0.000000 0.000000 0.000000\n"
           "Kd 0.300000 0.160000 0.620000\n"
           "Ks 0.300000 0.250000 0.500000\n"
           "Ns 16.000000\n"
           "d 1.000000\n"
           "illum 2\n";
}

} // namespace logo
