#pragma once
// Turning a distance field into a closed triangle mesh whose triangles all have about the
// same area (the particle emitter gives every triangle the same number of particles):
//   1. marching tetrahedra on a regular grid: watertight, consistently oriented, but full
//      of slivers and tiny triangles;
//   2. isotropic remeshing: split long edges, collapse short ones, flip edges towards
//      valence 6, move vertices in the tangent plane and project them back onto the field;
//   3. a last relaxation that pushes every triangle's area towards the mean.
// Triangles are index triples, counter-clockwise seen from outside.
//
// A mirror-symmetric surface is meshed as its half x >= 0 with the cut left open: the
// border vertices slide only along the cut curve, no edge joins two of them across the
// half, and `mirror` then closes the mesh with the reflected half.
#include "tools/head/HeadField.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace head {

using Tri = std::array<int, 3>;

// A closed mesh, or one half of a mirror-symmetric one: then the open border lies in the
// plane x = 0 and `seam` marks its vertices, which stay in that plane.
struct Mesh {
    std::vector<V3> v;
    std::vector<Tri> t;
    std::vector<char> seam; // empty for a closed mesh
    bool onSeam(int i) const { return !seam.empty() && seam[i]; }
};

using Field = std::function<double(V3)>;
using Projector = std::function<V3(V3)>;

inline V3 triNormal(const Mesh& m, const Tri& t)
{
    return cross(m.v[t[1]] - m.v[t[0]], m.v[t[2]] - m.v[t[0]]); // length = 2 x area
}
inline double triArea(const Mesh& m, const Tri& t) { return 0.5 * length(triNormal(m, t)); }

inline uint64_t edgeKey(int a, int b) { return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b; }

// ---- 1. marching tetrahedra --------------------------------------------------------------

// With `halfAtX0` the grid starts at x = 0 and the surface is left open there: its
// border vertices lie exactly in that plane and are marked as the seam.
inline Mesh marchTetrahedra(const Field& f, V3 lo, V3 hi, double h, bool halfAtX0 = false)
{
    if (halfAtX0)
        lo.x = 0;
    const int nx = (int)std::ceil((hi.x - lo.x) / h) + 1, ny = (int)std::ceil((hi.y - lo.y) / h) + 1,
              nz = (int)std::ceil((hi.z - lo.z) / h) + 1;
    auto node = [&](int i, int j, int k) { return ((int64_t)k * ny + j) * nx + i; };
    auto pos = [&](int64_t n) {
        int i = (int)(n % nx), j = (int)((n / nx) % ny), k = (int)(n / ((int64_t)nx * ny));
        return v3(lo.x + i * h, lo.y + j * h, lo.z + k * h);
    };
    std::vector<double> val((size_t)nx * ny * nz);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                double d = f(pos(node(i, j, k)));
                // No value exactly on the surface: every crossing then lies inside an edge.
                val[node(i, j, k)] = std::fabs(d) < 1e-9 ? 1e-9 : d;
            }

    Mesh m;
    std::unordered_map<uint64_t, int> edgeVertex;
    auto crossing = [&](int64_t a, int64_t b) {
        if (a > b)
            std::swap(a, b);
        uint64_t key = (uint64_t)a * 0x100000000ull + (uint64_t)b;
        auto it = edgeVertex.find(key);
        if (it != edgeVertex.end())
            return it->second;
        double fa = val[a], fb = val[b];
        double t = fa / (fa - fb);
        m.v.push_back(pos(a) + (pos(b) - pos(a)) * t);
        edgeVertex.emplace(key, (int)m.v.size() - 1);
        return (int)m.v.size() - 1;
    };
    // Emits a triangle turned so that it faces away from the inside corners.
    auto emit = [&](int a, int b, int c, V3 outward) {
        if (a == b || b == c || a == c)
            return;
        V3 n = cross(m.v[b] - m.v[a], m.v[c] - m.v[a]);
        if (dot(n, outward) < 0)
            std::swap(b, c);
        m.t.push_back({a, b, c});
    };
    // Six tetrahedra round the cube's main diagonal 0-6; neighbouring cubes then cut
    // their shared faces along the same diagonal.
    static const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    static const int tets[6][4] = {{0, 5, 1, 6}, {0, 1, 2, 6}, {0, 2, 3, 6},
                                   {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}};
    for (int k = 0; k + 1 < nz; ++k)
        for (int j = 0; j + 1 < ny; ++j)
            for (int i = 0; i + 1 < nx; ++i) {
                int64_t c[8];
                int inside = 0;
                for (int q = 0; q < 8; ++q) {
                    c[q] = node(i + corner[q][0], j + corner[q][1], k + corner[q][2]);
                    inside += val[c[q]] < 0;
                }
                if (inside == 0 || inside == 8)
                    continue;
                for (const auto& tet : tets) {
                    int64_t in[4], out[4];
                    int ni = 0, no = 0;
                    for (int q = 0; q < 4; ++q)
                        (val[c[tet[q]]] < 0 ? in[ni++] : out[no++]) = c[tet[q]];
                    if (ni == 0 || no == 0)
                        continue;
                    V3 cin, cout;
                    for (int q = 0; q < ni; ++q)
                        cin = cin + pos(in[q]) * (1.0 / ni);
                    for (int q = 0; q < no; ++q)
                        cout = cout + pos(out[q]) * (1.0 / no);
                    V3 outward = cout - cin;
                    if (ni == 1)
                        emit(crossing(in[0], out[0]), crossing(in[0], out[1]), crossing(in[0], out[2]), outward);
                    else if (ni == 3)
                        emit(crossing(out[0], in[0]), crossing(out[0], in[1]), crossing(out[0], in[2]), outward);
                    else {
                        int ac = crossing(in[0], out[0]), ad = crossing(in[0], out[1]);
                        int bd = crossing(in[1], out[1]), bc = crossing(in[1], out[0]);
                        emit(ac, ad, bd, outward);
                        emit(ac, bd, bc, outward);
                    }
                }
            }
    if (halfAtX0) {
        m.seam.assign(m.v.size(), 0);
        for (size_t i = 0; i < m.v.size(); ++i)
            m.seam[i] = m.v[i].x == 0.0;
    }
    return m;
}

// ---- bookkeeping ---------------------------------------------------------------------------

// Drops dead triangles (marked by a negative first index) and unused vertices.
inline void compact(Mesh& m)
{
    std::vector<int> remap(m.v.size(), -1);
    std::vector<Tri> tris;
    tris.reserve(m.t.size());
    for (const Tri& t : m.t)
        if (t[0] >= 0)
            tris.push_back(t);
    std::vector<V3> verts;
    std::vector<char> seam;
    for (Tri& t : tris)
        for (int& i : t) {
            if (remap[i] < 0) {
                remap[i] = (int)verts.size();
                verts.push_back(m.v[i]);
                if (!m.seam.empty())
                    seam.push_back(m.seam[i]);
            }
            i = remap[i];
        }
    m.v.swap(verts);
    m.t.swap(tris);
    m.seam.swap(seam);
}

struct Adjacency {
    std::vector<std::vector<int>> vertexTris;
    std::unordered_map<uint64_t, int> directed; // edge a->b -> the triangle that has it
};

inline Adjacency adjacency(const Mesh& m)
{
    Adjacency a;
    a.vertexTris.assign(m.v.size(), {});
    a.directed.reserve(m.t.size() * 3);
    for (int i = 0; i < (int)m.t.size(); ++i) {
        const Tri& t = m.t[i];
        if (t[0] < 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            a.vertexTris[t[k]].push_back(i);
            a.directed[edgeKey(t[k], t[(k + 1) % 3])] = i;
        }
    }
    return a;
}

inline int opposite(const Tri& t, int a, int b)
{
    for (int k = 0; k < 3; ++k)
        if (t[k] != a && t[k] != b)
            return t[k];
    return -1;
}

inline void neighbours(const Mesh& m, const Adjacency& adj, int v, std::vector<int>& out)
{
    out.clear();
    for (int ti : adj.vertexTris[v])
        for (int k = 0; k < 3; ++k)
            if (m.t[ti][k] != v && std::find(out.begin(), out.end(), m.t[ti][k]) == out.end())
                out.push_back(m.t[ti][k]);
}

// ---- 2. isotropic remeshing ----------------------------------------------------------------

inline V3 onSeamPlane(V3 p) { return v3(0, p.y, p.z); }

inline int splitLongEdges(Mesh& m, double longest, const Projector& project)
{
    Adjacency adj = adjacency(m);
    struct Cand {
        double len;
        int a, b;
    };
    std::vector<Cand> cands;
    for (const Tri& t : m.t)
        for (int k = 0; k < 3; ++k) {
            int a = t[k], b = t[(k + 1) % 3];
            double l = length(m.v[a] - m.v[b]);
            if ((a < b || !adj.directed.count(edgeKey(b, a))) && l > longest) // each edge once
                cands.push_back({l, a, b});
        }
    std::sort(cands.begin(), cands.end(), [](const Cand& x, const Cand& y) { return x.len > y.len; });
    std::vector<char> touched(m.t.size(), 0);
    int splits = 0;
    for (const Cand& c : cands) {
        auto i1 = adj.directed.find(edgeKey(c.a, c.b)), i2 = adj.directed.find(edgeKey(c.b, c.a));
        if (i1 == adj.directed.end() && i2 == adj.directed.end())
            continue;
        if (i1 == adj.directed.end() || i2 == adj.directed.end()) {
            // A border edge: the new vertex joins the seam.
            int t1 = (i1 != adj.directed.end() ? i1 : i2)->second;
            if (touched[t1])
                continue;
            int a = i1 != adj.directed.end() ? c.a : c.b, b = a == c.a ? c.b : c.a; // t1 has a -> b
            int oc = opposite(m.t[t1], a, b);
            m.v.push_back(project(onSeamPlane((m.v[a] + m.v[b]) * 0.5)));
            m.seam.push_back(1);
            int mid = (int)m.v.size() - 1;
            m.t[t1] = {a, mid, oc};
            m.t.push_back({mid, b, oc});
            touched[t1] = 1;
            touched.push_back(1);
            ++splits;
            continue;
        }
        int t1 = i1->second, t2 = i2->second;
        if (touched[t1] || touched[t2])
            continue;
        int oc = opposite(m.t[t1], c.a, c.b), od = opposite(m.t[t2], c.a, c.b);
        m.v.push_back(project((m.v[c.a] + m.v[c.b]) * 0.5));
        if (!m.seam.empty())
            m.seam.push_back(0);
        int mid = (int)m.v.size() - 1;
        // t1 = (a, b, c) in some rotation; t2 = (b, a, d).
        m.t[t1] = {c.a, mid, oc};
        m.t[t2] = {c.b, mid, od};
        m.t.push_back({mid, c.b, oc});
        m.t.push_back({mid, c.a, od});
        touched[t1] = touched[t2] = 1;
        touched.push_back(1);
        touched.push_back(1);
        ++splits;
    }
    return splits;
}

inline int collapseShortEdges(Mesh& m, double shortest, double longest)
{
    Adjacency adj = adjacency(m);
    struct Cand {
        double len;
        int a, b;
    };
    std::vector<Cand> cands;
    for (const Tri& t : m.t)
        for (int k = 0; k < 3; ++k) {
            int a = t[k], b = t[(k + 1) % 3];
            double l = length(m.v[a] - m.v[b]);
            if ((a < b || !adj.directed.count(edgeKey(b, a))) && l < shortest) // each edge once
                cands.push_back({l, a, b});
        }
    std::sort(cands.begin(), cands.end(), [](const Cand& x, const Cand& y) { return x.len < y.len; });
    std::vector<char> touched(m.t.size(), 0);
    std::vector<int> na, nb, nc;
    int collapses = 0;
    for (const Cand& c : cands) {
        bool busy = false;
        for (int ti : adj.vertexTris[c.a])
            busy = busy || touched[ti];
        for (int ti : adj.vertexTris[c.b])
            busy = busy || touched[ti];
        if (busy)
            continue;
        auto i1 = adj.directed.find(edgeKey(c.a, c.b)), i2 = adj.directed.find(edgeKey(c.b, c.a));
        bool has1 = i1 != adj.directed.end(), has2 = i2 != adj.directed.end();
        if (!has1 && !has2)
            continue;
        const bool border = !(has1 && has2);
        const bool seamA = m.onSeam(c.a), seamB = m.onSeam(c.b);
        // Border edges shrink along the seam; an inner edge between two seam vertices
        // would pinch the half; an inner edge with one seam end folds onto that end.
        if (border != (seamA && seamB))
            continue;
        const int a = seamB && !seamA ? c.b : c.a, b = a == c.a ? c.b : c.a; // b goes into a
        int corners[2], ncorners = 0;
        if (has1)
            corners[ncorners++] = opposite(m.t[i1->second], c.a, c.b);
        if (has2)
            corners[ncorners++] = opposite(m.t[i2->second], c.a, c.b);
        // Link condition: a and b share exactly the opposite corners, else the collapse
        // would pinch the surface.
        neighbours(m, adj, a, na);
        neighbours(m, adj, b, nb);
        int shared = 0;
        for (int x : na)
            shared += std::find(nb.begin(), nb.end(), x) != nb.end();
        if (shared != ncorners)
            continue;
        bool ok = true;
        for (int k = 0; k < ncorners && ok; ++k) {
            neighbours(m, adj, corners[k], nc);
            ok = nc.size() > 3;
        }
        // Folding an inner vertex onto the seam must not join two seam vertices inside.
        if (!border && m.onSeam(a))
            for (int x : nb)
                ok = ok && (x == a || !m.onSeam(x));
        if (!ok)
            continue;
        V3 target = border ? onSeamPlane((m.v[a] + m.v[b]) * 0.5) : m.onSeam(a) ? m.v[a] : (m.v[a] + m.v[b]) * 0.5;
        for (int x : na)
            ok = ok && (x == b || length(m.v[x] - target) < longest);
        for (int x : nb)
            ok = ok && (x == a || length(m.v[x] - target) < longest);
        // No triangle may turn over or become a needle.
        for (int pass = 0; pass < 2 && ok; ++pass)
            for (int ti : adj.vertexTris[pass ? b : a]) {
                Tri t = m.t[ti];
                bool hasA = false, hasB = false;
                for (int k = 0; k < 3; ++k) {
                    hasA = hasA || t[k] == a;
                    hasB = hasB || t[k] == b;
                }
                if (hasA && hasB)
                    continue;
                V3 before = triNormal(m, t);
                V3 p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = (t[k] == a || t[k] == b) ? target : m.v[t[k]];
                V3 after = cross(p[1] - p[0], p[2] - p[0]);
                double la = length(after), lb = length(before);
                if (la < 1e-14 || (lb > 1e-14 && dot(after, before) < 0.3 * la * lb)) {
                    ok = false;
                    break;
                }
            }
        if (!ok)
            continue;
        for (int ti : adj.vertexTris[a])
            touched[ti] = 1;
        for (int ti : adj.vertexTris[b]) {
            touched[ti] = 1;
            Tri& t = m.t[ti];
            bool hasA = t[0] == a || t[1] == a || t[2] == a;
            if (hasA)
                t[0] = -1; // a triangle of the edge
            else
                for (int& k : t)
                    if (k == b)
                        k = a;
        }
        m.v[a] = target;
        ++collapses;
    }
    compact(m);
    return collapses;
}

inline int flipTowardsValence6(Mesh& m)
{
    Adjacency adj = adjacency(m);
    std::vector<int> valence(m.v.size(), 0);
    for (int i = 0; i < (int)m.v.size(); ++i)
        valence[i] = (int)adj.vertexTris[i].size();
    std::vector<char> touched(m.t.size(), 0);
    int flips = 0;
    for (int t1 = 0; t1 < (int)m.t.size(); ++t1)
        for (int k = 0; k < 3; ++k) {
            if (touched[t1])
                break;
            int a = m.t[t1][k], b = m.t[t1][(k + 1) % 3];
            auto i2 = adj.directed.find(edgeKey(b, a));
            if (i2 == adj.directed.end() || touched[i2->second])
                continue;
            int t2 = i2->second;
            int c = opposite(m.t[t1], a, b), d = opposite(m.t[t2], a, b);
            if (adj.directed.count(edgeKey(c, d)) || adj.directed.count(edgeKey(d, c)))
                continue;
            if (valence[a] <= (m.onSeam(a) ? 1 : 3) || valence[b] <= (m.onSeam(b) ? 1 : 3))
                continue;
            if (m.onSeam(c) && m.onSeam(d))
                continue; // would join two seam vertices inside the half
            // Valence counts triangles; a seam vertex has as many again in the mirror.
            auto dev = [&](int v, int change) { return std::abs((valence[v] + change) * (m.onSeam(v) ? 2 : 1) - 6); };
            int before = dev(a, 0) + dev(b, 0) + dev(c, 0) + dev(d, 0);
            int after = dev(a, -1) + dev(b, -1) + dev(c, 1) + dev(d, 1);
            if (after >= before)
                continue;
            // The two new triangles must face the way the old ones did.
            Tri n1 = {a, d, c}, n2 = {d, b, c};
            V3 o = triNormal(m, m.t[t1]) + triNormal(m, m.t[t2]);
            V3 f1 = triNormal(m, n1), f2 = triNormal(m, n2);
            if (dot(f1, o) <= 0.2 * length(f1) * length(o) || dot(f2, o) <= 0.2 * length(f2) * length(o))
                continue;
            m.t[t1] = n1;
            m.t[t2] = n2;
            touched[t1] = touched[t2] = 1;
            --valence[a];
            --valence[b];
            ++valence[c];
            ++valence[d];
            ++flips;
        }
    return flips;
}

inline std::vector<V3> vertexNormals(const Mesh& m)
{
    std::vector<V3> n(m.v.size());
    for (const Tri& t : m.t) {
        V3 f = triNormal(m, t);
        for (int k : t)
            n[k] = n[k] + f;
    }
    for (V3& x : n)
        x = normalize(x);
    return n;
}

// Moves every vertex in its tangent plane: `smooth` towards the area-weighted centroid of
// its triangles, `equalise` along the gradient that evens out the areas of its triangles
// (a small triangle grows when its corner moves away from the opposite edge).
inline void relax(Mesh& m, double smooth, double equalise, double maxStep, const Projector& project,
                  double minSeamGap = 0.0)
{
    std::vector<V3> n = vertexNormals(m);
    double mean = 0;
    for (const Tri& t : m.t)
        mean += triArea(m, t);
    mean /= std::max<size_t>(1, m.t.size());
    std::vector<V3> centroid(m.v.size()), push(m.v.size());
    std::vector<double> weight(m.v.size(), 0.0);
    for (const Tri& t : m.t) {
        V3 f = triNormal(m, t);
        // Signed against the surface's own normal: a triangle that has turned over counts
        // as negative area and is pushed back open instead of further over.
        V3 fn = normalize(n[t[0]] + n[t[1]] + n[t[2]]);
        double area = 0.5 * dot(f, fn);
        V3 c = (m.v[t[0]] + m.v[t[1]] + m.v[t[2]]) * (1.0 / 3.0);
        double deficit = std::clamp((mean - area) / mean, -1.0, 1.0);
        area = std::max(area, 0.0);
        for (int k = 0; k < 3; ++k) {
            int p = t[k], q = t[(k + 1) % 3], r = t[(k + 2) % 3];
            centroid[p] = centroid[p] + c * area;
            weight[p] += area;
            // dA/dp = 0.5 n x (r - q), pointing from the opposite edge towards p.
            push[p] = push[p] + cross(fn, m.v[r] - m.v[q]) * (0.5 * deficit);
        }
    }
    std::vector<V3> next(m.v.size());
    for (size_t i = 0; i < m.v.size(); ++i) {
        V3 d = v3(0, 0, 0);
        if (weight[i] > 0)
            d = (centroid[i] * (1.0 / weight[i]) - m.v[i]) * smooth;
        if (m.onSeam((int)i)) {
            // The mirrored triangles add the same push along the seam and cancel across it.
            d = d + push[i] * (2.0 * equalise);
            d = d - n[i] * dot(d, n[i]);
            next[i] = project(onSeamPlane(m.v[i] + d));
            next[i].x = 0;
            continue;
        }
        d = d + push[i] * equalise;
        d = d - n[i] * dot(d, n[i]);
        // Small steps only: the moves of neighbours are made at the same time.
        double l = length(d);
        if (l > maxStep)
            d = d * (maxStep / l);
        next[i] = project(m.v[i] + d);
        // Inner vertices of a half stay on their side of the mirror.
        if (!m.seam.empty())
            next[i].x = std::max(next[i].x, minSeamGap);
    }
    m.v.swap(next);
}

inline void remesh(Mesh& m, double target, int iterations, const Projector& project)
{
    for (int it = 0; it < iterations; ++it) {
        while (splitLongEdges(m, target * 4.0 / 3.0, project) > 0) {
        }
        for (int k = 0; k < 4 && collapseShortEdges(m, target * 4.0 / 5.0, target * 4.0 / 3.0) > 0; ++k) {
        }
        for (int k = 0; k < 3 && flipTowardsValence6(m) > 0; ++k) {
        }
        for (int k = 0; k < 3; ++k)
            relax(m, 0.5, 0.0, target * 0.25, project, target * 0.15);
    }
}

// A triangle whose three edge neighbours all carry another label takes theirs. Between the
// large regions (labels below `followers`) two neighbours of one label are enough: their
// border then follows the mesh in steps of whole edges instead of a saw-tooth of single
// triangles. Small regions would be eaten away by that rule, so they only lose strays.
inline void smoothRegions(const Mesh& m, std::vector<int>& label, int passes, int followers)
{
    Adjacency adj = adjacency(m);
    for (int pass = 0; pass < passes; ++pass) {
        // In place, so that two neighbours never swap labels back and forth.
        std::vector<int>& next = label;
        int changed = 0;
        for (size_t i = 0; i < m.t.size(); ++i) {
            int other[3], n = 0;
            for (int k = 0; k < 3; ++k) {
                auto it = adj.directed.find(edgeKey(m.t[i][(k + 1) % 3], m.t[i][k]));
                if (it != adj.directed.end())
                    other[n++] = label[it->second];
            }
            int was = label[i];
            if (n == 3 && other[0] != label[i] && other[0] == other[1] && other[1] == other[2])
                next[i] = other[0];
            else if (n == 3 && label[i] < followers)
                for (int k = 0; k < 3; ++k)
                    if (other[k] != label[i] && other[k] < followers && other[k] == other[(k + 1) % 3])
                        next[i] = other[k];
            changed += next[i] != was;
        }
        if (!changed)
            break;
    }
}

// Closes a half mesh with its reflection in x = 0; the seam vertices are shared. The
// reflected triangles come after the originals, each the mirror of triangle i - count.
inline Mesh mirror(const Mesh& half)
{
    Mesh m;
    m.v = half.v;
    std::vector<int> twin(half.v.size());
    for (size_t i = 0; i < half.v.size(); ++i) {
        if (half.onSeam((int)i)) {
            twin[i] = (int)i;
        } else {
            twin[i] = (int)m.v.size();
            m.v.push_back(v3(-half.v[i].x, half.v[i].y, half.v[i].z));
        }
    }
    m.t = half.t;
    for (const Tri& t : half.t)
        m.t.push_back({twin[t[0]], twin[t[2]], twin[t[1]]}); // reflection turns the winding
    return m;
}

// ---- checks ----------------------------------------------------------------------------------

struct Stats {
    int triangles = 0, vertices = 0;
    double meanArea = 0, minRatio = 0, maxRatio = 0, p05 = 0, p95 = 0, stdRatio = 0;
    int boundaryEdges = 0, nonManifoldEdges = 0; // edges without a twin / used twice one way
    int euler = 0;
    double surfaceArea = 0;
};

inline Stats statsOf(const Mesh& m)
{
    Stats s;
    s.triangles = (int)m.t.size();
    s.vertices = (int)m.v.size();
    std::vector<double> areas;
    for (const Tri& t : m.t)
        areas.push_back(triArea(m, t));
    for (double a : areas)
        s.surfaceArea += a;
    s.meanArea = s.surfaceArea / std::max<size_t>(1, areas.size());
    std::vector<double> sorted = areas;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty()) {
        s.minRatio = sorted.front() / s.meanArea;
        s.maxRatio = sorted.back() / s.meanArea;
        s.p05 = sorted[sorted.size() / 20] / s.meanArea;
        s.p95 = sorted[sorted.size() * 19 / 20] / s.meanArea;
    }
    double var = 0;
    for (double a : areas)
        var += (a / s.meanArea - 1) * (a / s.meanArea - 1);
    s.stdRatio = std::sqrt(var / std::max<size_t>(1, areas.size()));
    std::unordered_map<uint64_t, int> directed;
    for (const Tri& t : m.t)
        for (int k = 0; k < 3; ++k)
            ++directed[edgeKey(t[k], t[(k + 1) % 3])];
    int edges2 = 0;
    for (const auto& e : directed) {
        if (e.second > 1)
            ++s.nonManifoldEdges;
        if (!directed.count(edgeKey((int)(uint32_t)e.first, (int)(e.first >> 32))))
            ++s.boundaryEdges;
        edges2 += e.second;
    }
    s.euler = s.vertices - edges2 / 2 + s.triangles;
    return s;
}

} // namespace head
