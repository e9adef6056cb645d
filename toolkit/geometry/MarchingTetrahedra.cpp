/*
 * Turns a signed distance field into an unshared triangle mesh by walking a regular grid of cubes
 * over a box and splitting each cube into six tetrahedra. marchTetrahedra sizes the grid with
 * marchGridSize and builds each cube's tetrahedra with cubeTetrahedra. It cuts each tetrahedron
 * edge with findEdgeRoot and emits triangles whose vertices get normals from sdfNormal. The only
 * shared state is the MeshData being filled, whose position, normal and texCoord arrays stay
 * parallel.
 */
#include "toolkit/geometry/MarchingTetrahedra.hpp"
#include "platform/Types.hpp"
#include <cmath>

namespace FW {

namespace {

// Corner offsets in units of the edge, and the six tetrahedra sharing the 0-6 diagonal.
const int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
const int kTetra[6][4] = {{0, 1, 5, 6}, {0, 5, 6, 4}, {0, 1, 6, 2}, {0, 4, 6, 7}, {0, 3, 7, 6}, {0, 3, 2, 6}};
// Edges of one tetrahedron as pairs of its four corner slots; marchTetrahedra relies on this order
// when it picks quad corners.
const int kEdge[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

int signOf(float v) { return v < 0.0f ? -1 : (v > 0.0f ? 1 : 0); }

void addVertex(MeshData& m, const Vec3f& p, const SdfFunction& sdf)
{
    m.positions.push_back(p);
    m.normals.push_back(sdfNormal(p, sdf));
}

} // namespace

Vec3i regularGridSize(const Vec3f& lo, const Vec3f& hi, F32 cellSize, S64 maxCells)
{
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        return Vec3i(0);
    F32 inv = 1.0f / cellSize;
    S64 total = 1;
    Vec3i n;
    for (int a = 0; a < 3; ++a) {
        // Example: lo 0, hi 1, cell 0.25 gives floor(4) + 1 = 5 cells on that axis.
        F64 c = std::floor((F64)((hi[a] - lo[a]) * inv)) + 1.0;   // NaN and inf fail below
        // Bounding each factor by maxCells before the cast, and the running total after each
        // multiply, keeps the product from overflowing.
        if (!(c >= 1.0) || c > (F64)maxCells)
            return Vec3i(0);
        total *= (S64)c;
        if (total > maxCells)
            return Vec3i(0);
        n[a] = (S32)c;
    }
    return n;
}

void cubeTetrahedra(const Vec3f& corner, F32 size, Vec3f tetrahedra[6][4])
{
    for (int t = 0; t < 6; ++t)
        for (int k = 0; k < 4; ++k) {
            const int* c = kCorner[kTetra[t][k]];
            tetrahedra[t][k] = corner + Vec3f((F32)c[0], (F32)c[1], (F32)c[2]) * size;
        }
}

bool findEdgeRoot(const Vec3f& a, const Vec3f& b, Vec3f& root, const SdfFunction& sdf)
{
    int sa = signOf(sdf(a)), sb = signOf(sdf(b));
    Vec3f lo = a, hi = b;
    int slo = sa, shi = sb;
    // Orders the ends so lo carries the smaller sign, which lets one test cover both directions of
    // the crossing.
    if (sb < sa) {
        lo = b;
        hi = a;
        slo = sb;
        shi = sa;
    }
    // Only -1 counts as inside; a field value of exactly 0 is treated like outside.
    if (slo != -1 || shi == -1)
        return false;
    root = lo;
    Vec3f d = hi - lo;
    // The first probe is hi itself, and each later one lies half the previous offset beyond root.
    // So root only moves toward hi while it stays on an inside point.
    for (int i = 0; i < 32; ++i) {
        Vec3f p = root + d;
        float f = sdf(p);
        if (!(f > 0.0f))    // a NaN probe counts as inside
            root = p;
        d = d / 2.0f;
    }
    return true;
}

Vec3f sdfNormal(const Vec3f& p, const SdfFunction& sdf)
{
    const F32 e = 0.001f;
    float zp = sdf(p + Vec3f(0, 0, e)), zm = sdf(p - Vec3f(0, 0, e));
    float yp = sdf(p + Vec3f(0, e, 0)), ym = sdf(p - Vec3f(0, e, 0));
    float xp = sdf(p + Vec3f(e, 0, 0)), xm = sdf(p - Vec3f(e, 0, 0));
    return Vec3f(xp - xm, yp - ym, zp - zm).normalized();
}

MeshData marchTetrahedra(const Vec3f& cornerA, const Vec3f& cornerB, F32 cellSize, const SdfFunction& sdf)
{
    MeshData m;
    Vec3f lo = min(cornerA, cornerB), hi = max(cornerA, cornerB);
    Vec3i n = marchGridSize(lo, hi, cellSize);
    // A refused grid is all zeros, so testing x alone is enough.
    if (n.x == 0) {
        printf("marchTetrahedra: cell size %g over the box is refused (not a positive number, or more than %lld cubes)\n",
               (double)cellSize, (long long)kMaxMarchCubes);
        return m;
    }
    Vec3f tet[6][4];
    for (S32 i = 0; i < n.x; ++i)
        for (S32 j = 0; j < n.y; ++j)
            for (S32 k = 0; k < n.z; ++k) {
                // Derived from the index rather than summed cell by cell, so rounding does not
                // build up along a row.
                Vec3f corner = lo + Vec3f((F32)i, (F32)j, (F32)k) * cellSize;
                cubeTetrahedra(corner, cellSize, tet);
                for (int t = 0; t < 6; ++t) {
                    Vec3f c[6];
                    int cuts = 0;
                    for (int e = 0; e < 6; ++e)
                        if (findEdgeRoot(tet[t][kEdge[e][0]], tet[t][kEdge[e][1]], c[cuts], sdf))
                            ++cuts;
                    S32 base = (S32)m.positions.size();
                    // With inside decided by sign -1 alone, a tetrahedron with k inside corners
                    // cuts k(4 - k) edges, so only 0, 3 or 4 occur.
                    if (cuts == 3) {
                        addVertex(m, c[0], sdf);
                        addVertex(m, c[1], sdf);
                        addVertex(m, c[2], sdf);
                        m.triangles.push_back(Vec3i(base, base + 1, base + 2));
                    } else if (cuts == 4) {
                        // With four cuts, c0, c2, c3, c1 walk the quad's boundary in this edge
                        // order. For corners 0 and 1 inside, that is edges 02, 12, 13, 03.
                        addVertex(m, c[0], sdf);
                        addVertex(m, c[2], sdf);
                        addVertex(m, c[3], sdf);
                        m.triangles.push_back(Vec3i(base, base + 1, base + 2));
                        addVertex(m, c[0], sdf);
                        addVertex(m, c[3], sdf);
                        addVertex(m, c[1], sdf);
                        m.triangles.push_back(Vec3i(base + 3, base + 4, base + 5));
                    }
                }
            }
    // Fills texCoords with default values so it stays parallel to positions for appendMesh and
    // other users.
    m.texCoords.resize(m.positions.size());
    return m;
}

} // namespace FW
