#pragma once
// Constrained Delaunay triangulation of polygons with holes, plus a relaxation that
// evens out triangle areas. Small and brute force: a glyph has a few hundred points.
//
// Use: put the boundary points first (they never move), then any interior points,
// add the boundary loops as constraints, and call run().
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace logo {

struct V2 {
    double x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
inline double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
inline double length(V2 a) { return std::sqrt(dot(a, a)); }
inline V2 normalized(V2 a)
{
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : V2{0, 0};
}
// Twice the signed area of abc: positive when counter-clockwise.
inline double orient(V2 a, V2 b, V2 c) { return cross(b - a, c - a); }
// Positive when d lies inside the circumcircle of the counter-clockwise triangle abc.
inline double incircle(V2 a, V2 b, V2 c, V2 d)
{
    double adx = a.x - d.x, ady = a.y - d.y;
    double bdx = b.x - d.x, bdy = b.y - d.y;
    double cdx = c.x - d.x, cdy = c.y - d.y;
    return (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
           (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
           (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
}
// True when segments ab and cd cross at a point inside both (touching does not count).
inline bool properlyCross(V2 a, V2 b, V2 c, V2 d)
{
    double o1 = orient(a, b, c), o2 = orient(a, b, d);
    double o3 = orient(c, d, a), o4 = orient(c, d, b);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// Even-odd rule over closed loops of points.
inline bool insideLoops(const std::vector<std::vector<V2>>& loops, V2 q)
{
    bool in = false;
    for (const auto& loop : loops) {
        size_t n = loop.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            V2 a = loop[i], b = loop[j];
            if ((a.y > q.y) != (b.y > q.y)) {
                double x = a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x);
                if (q.x < x)
                    in = !in;
            }
        }
    }
    return in;
}

class Triangulation {
public:
    struct Tri {
        int v[3];   // counter-clockwise
        int n[3];   // n[k]: the triangle across the edge opposite v[k], or -1
        bool alive;
    };

    std::vector<V2> points;
    int fixedCount = 0;                     // points [0, fixedCount) never move
    std::vector<std::pair<int, int>> constraints;
    std::vector<Tri> tris;

    // Triangulates the region bounded by the constraint loops (inside by the even-odd
    // rule over `loops`, which are the same loops as point lists), then relaxes the
    // interior points `relaxIterations` times. False if a boundary edge could not be
    // recovered (the output would then cross the outline).
    bool run(const std::vector<std::vector<V2>>& loops, int relaxIterations)
    {
        delaunay();
        for (const auto& c : constraints)
            fixed.insert(key(c.first, c.second));
        for (const auto& c : constraints)
            if (!recover(c.first, c.second))
                return false;
        carve(loops);
        legalize();
        for (int i = 0; i < relaxIterations; ++i) {
            relax();
            legalize();
        }
        return true;
    }

    std::vector<std::array<int, 3>> triangles() const
    {
        std::vector<std::array<int, 3>> out;
        for (const Tri& t : tris)
            if (t.alive)
                out.push_back({t.v[0], t.v[1], t.v[2]});
        return out;
    }

private:
    std::unordered_set<uint64_t> fixed;

    static uint64_t key(int a, int b)
    {
        if (a > b)
            std::swap(a, b);
        return (uint64_t)(uint32_t)a << 32 | (uint32_t)b;
    }

    // Bowyer-Watson inside a super-triangle whose corners are appended to the points;
    // carve() removes every triangle that touches them.
    void delaunay()
    {
        int n = (int)points.size();
        V2 lo = points[0], hi = points[0];
        for (const V2& p : points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        double size = std::max(hi.x - lo.x, hi.y - lo.y) + 1.0;
        V2 c = (lo + hi) * 0.5;
        points.push_back({c.x - 20 * size, c.y - 10 * size});
        points.push_back({c.x + 20 * size, c.y - 10 * size});
        points.push_back({c.x, c.y + 20 * size});

        std::vector<std::array<int, 3>> cur = {{n, n + 1, n + 2}};
        std::vector<std::pair<int, int>> edges, rim;
        for (int i = 0; i < n; ++i) {
            V2 q = points[i];
            edges.clear();
            std::vector<std::array<int, 3>> keep;
            keep.reserve(cur.size() + 4);
            for (const auto& t : cur) {
                if (incircle(points[t[0]], points[t[1]], points[t[2]], q) > 0) {
                    edges.push_back({t[0], t[1]});
                    edges.push_back({t[1], t[2]});
                    edges.push_back({t[2], t[0]});
                } else
                    keep.push_back(t);
            }
            rim.clear();
            for (const auto& e : edges) {
                bool shared = false;
                for (const auto& f : edges)
                    if (f.first == e.second && f.second == e.first) {
                        shared = true;
                        break;
                    }
                if (!shared)
                    rim.push_back(e);
            }
            for (const auto& e : rim)
                keep.push_back({e.first, e.second, i});
            cur.swap(keep);
        }

        tris.clear();
        std::unordered_map<uint64_t, std::pair<int, int>> directed;
        for (const auto& t : cur) {
            Tri tri;
            for (int k = 0; k < 3; ++k) {
                tri.v[k] = t[k];
                tri.n[k] = -1;
            }
            tri.alive = true;
            tris.push_back(tri);
        }
        auto dkey = [](int a, int b) { return (uint64_t)(uint32_t)a << 32 | (uint32_t)b; };
        for (int i = 0; i < (int)tris.size(); ++i)
            for (int k = 0; k < 3; ++k)
                directed[dkey(tris[i].v[(k + 1) % 3], tris[i].v[(k + 2) % 3])] = {i, k};
        for (int i = 0; i < (int)tris.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                auto it = directed.find(dkey(tris[i].v[(k + 2) % 3], tris[i].v[(k + 1) % 3]));
                if (it != directed.end())
                    tris[i].n[k] = it->second.first;
            }
    }

    int opposite(int t, int u) const
    {
        for (int k = 0; k < 3; ++k)
            if (tris[u].n[k] == t)
                return k;
        return -1;
    }

    // Replaces the edge opposite v[k] of triangle t by the other diagonal of the quad
    // that t forms with its neighbour there.
    void flip(int t, int k)
    {
        int u = tris[t].n[k];
        int j = opposite(t, u);
        int a = tris[t].v[k], b = tris[t].v[(k + 1) % 3], c = tris[t].v[(k + 2) % 3];
        int d = tris[u].v[j];
        int tCA = tris[t].n[(k + 1) % 3], tAB = tris[t].n[(k + 2) % 3];
        int uBD = tris[u].n[(j + 1) % 3], uDC = tris[u].n[(j + 2) % 3];
        tris[t].v[0] = a; tris[t].v[1] = b; tris[t].v[2] = d;
        tris[t].n[0] = uBD; tris[t].n[1] = u; tris[t].n[2] = tAB;
        tris[u].v[0] = a; tris[u].v[1] = d; tris[u].v[2] = c;
        tris[u].n[0] = uDC; tris[u].n[1] = tCA; tris[u].n[2] = t;
        if (uBD >= 0)
            tris[uBD].n[opposite(u, uBD)] = t;
        if (tCA >= 0)
            tris[tCA].n[opposite(t, tCA)] = u;
    }

    bool findEdge(int a, int b, int& t, int& k) const
    {
        for (int i = 0; i < (int)tris.size(); ++i) {
            if (!tris[i].alive)
                continue;
            for (int m = 0; m < 3; ++m) {
                int p = tris[i].v[(m + 1) % 3], q = tris[i].v[(m + 2) % 3];
                if ((p == a && q == b) || (p == b && q == a)) {
                    t = i;
                    k = m;
                    return true;
                }
            }
        }
        return false;
    }

    bool convexQuad(int t, int k) const
    {
        int u = tris[t].n[k];
        if (u < 0)
            return false;
        int j = opposite(t, u);
        V2 a = points[tris[t].v[k]], b = points[tris[t].v[(k + 1) % 3]];
        V2 c = points[tris[t].v[(k + 2) % 3]], d = points[tris[u].v[j]];
        return properlyCross(a, d, b, c);
    }

    // Flips the edges that cross segment ab until ab is an edge (Sloan's method).
    bool recover(int a, int b)
    {
        int t, k;
        if (findEdge(a, b, t, k))
            return true;
        std::vector<std::pair<int, int>> queue;
        std::unordered_set<uint64_t> seen;
        for (const Tri& tri : tris)
            for (int m = 0; m < 3; ++m) {
                int p = tri.v[(m + 1) % 3], q = tri.v[(m + 2) % 3];
                if (p == a || p == b || q == a || q == b)
                    continue;
                if (properlyCross(points[a], points[b], points[p], points[q]) && seen.insert(key(p, q)).second)
                    queue.push_back({p, q});
            }
        size_t guard = 0;
        while (!queue.empty()) {
            if (++guard > 100000)
                return false;
            auto e = queue.front();
            queue.erase(queue.begin());
            if (!findEdge(e.first, e.second, t, k))
                continue;
            if (!convexQuad(t, k)) {
                queue.push_back(e);
                continue;
            }
            flip(t, k);
            // After the flip, t = (a', b, d): the new edge is the one between v[0] and v[2].
            int p = tris[t].v[0], q = tris[t].v[2];
            if (p != a && p != b && q != a && q != b &&
                properlyCross(points[a], points[b], points[p], points[q]))
                queue.push_back({p, q});
        }
        return findEdge(a, b, t, k);
    }

    void carve(const std::vector<std::vector<V2>>& loops)
    {
        int real = (int)points.size() - 3;
        for (Tri& t : tris) {
            if (t.v[0] >= real || t.v[1] >= real || t.v[2] >= real) {
                t.alive = false;
                continue;
            }
            V2 c = (points[t.v[0]] + points[t.v[1]] + points[t.v[2]]) * (1.0 / 3.0);
            t.alive = insideLoops(loops, c);
        }
        for (Tri& t : tris)
            for (int k = 0; k < 3; ++k)
                if (t.n[k] >= 0 && !tris[t.n[k]].alive)
                    t.n[k] = -1;
        // The three super-triangle corners are no longer referenced.
        points.resize(real);
    }

    // Lawson flips toward the constrained Delaunay triangulation.
    void legalize()
    {
        for (int pass = 0; pass < 200; ++pass) {
            bool changed = false;
            for (int t = 0; t < (int)tris.size(); ++t) {
                if (!tris[t].alive)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    int u = tris[t].n[k];
                    if (u < 0)
                        continue;
                    if (fixed.count(key(tris[t].v[(k + 1) % 3], tris[t].v[(k + 2) % 3])))
                        continue;
                    int d = tris[u].v[opposite(t, u)];
                    V2 a = points[tris[t].v[0]], b = points[tris[t].v[1]], c = points[tris[t].v[2]];
                    double scale = dot(b - a, b - a) * dot(c - a, c - a);
                    if (incircle(a, b, c, points[d]) > 1e-9 * scale && convexQuad(t, k)) {
                        flip(t, k);
                        changed = true;
                        break;
                    }
                }
            }
            if (!changed)
                break;
        }
    }

    // Moves each interior point to where its surrounding triangles come closest to equal
    // area, pulled a little toward the middle of its neighbours so that no triangle turns
    // into a sliver. The area of a triangle is linear in the moving corner, so the best
    // position is a 2 x 2 least-squares solve.
    void relax()
    {
        std::vector<std::vector<std::pair<int, int>>> ring(points.size());
        for (int t = 0; t < (int)tris.size(); ++t)
            if (tris[t].alive)
                for (int k = 0; k < 3; ++k)
                    ring[tris[t].v[k]].push_back({t, k});
        for (int v = fixedCount; v < (int)points.size(); ++v) {
            const auto& r = ring[v];
            if (r.size() < 3)
                continue;
            V2 p = points[v];
            double total = 0;
            V2 centre{0, 0};
            double m00 = 0, m01 = 0, m11 = 0;
            std::vector<std::array<double, 3>> lin;   // area = 0.5 * (K + g . p)
            for (const auto& e : r) {
                V2 b = points[tris[e.first].v[(e.second + 1) % 3]];
                V2 c = points[tris[e.first].v[(e.second + 2) % 3]];
                double K = cross(b, c);
                V2 g{b.y - c.y, c.x - b.x};
                lin.push_back({K, g.x, g.y});
                total += 0.5 * (K + dot(g, p));
                centre = centre + b;
                m00 += 0.25 * g.x * g.x;
                m01 += 0.25 * g.x * g.y;
                m11 += 0.25 * g.y * g.y;
            }
            double mean = total / (double)r.size();
            centre = centre * (1.0 / (double)r.size());
            double lambda = 0.3 * 0.5 * (m00 + m11);
            double rx = lambda * centre.x, ry = lambda * centre.y;
            for (const auto& l : lin) {
                double w = 0.5 * (mean - 0.5 * l[0]);
                rx += w * l[1];
                ry += w * l[2];
            }
            double a00 = m00 + lambda, a11 = m11 + lambda, det = a00 * a11 - m01 * m01;
            if (std::fabs(det) < 1e-30)
                continue;
            V2 target{(a11 * rx - m01 * ry) / det, (a00 * ry - m01 * rx) / det};
            for (int attempt = 0; attempt < 5; ++attempt) {
                bool ok = true;
                for (const auto& l : lin)
                    if (0.5 * (l[0] + l[1] * target.x + l[2] * target.y) < 0.2 * mean) {
                        ok = false;
                        break;
                    }
                if (ok) {
                    points[v] = target;
                    break;
                }
                target = (p + target) * 0.5;
            }
        }
    }
};

} // namespace logo
