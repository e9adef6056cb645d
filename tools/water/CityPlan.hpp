#pragma once
// The plan of the under-water downtown, shared by both city meshes and by every path
// that flies through it.
//
// The city is laid out on a square grid of cells. A cell is sqrt(39) mesh units on a side,
// so a cell face split into two triangles gives triangles of area 19.5: the lightmapped
// city emits floor(area) = 19 particles per triangle, exactly the 19 per triangle the
// tunnel asks for, and one pass over the mesh reaches every triangle.
//
// Frames: the city matrix puts a mesh point p at 50 (p + (50, 20, 66)) in the world. The
// plan works in cells (i, k across, j up); `world` and `local` convert a cell-space point.
// The ground is world y = 0 (mesh y = -20); the grid is centred so that the middle of the
// central plaza lies at world (1000, 0, 1000), under the meteor of the tunnel scene.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace city {

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalized(V3 a)
{
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : V3{};
}

const double kCell = 6.244997998398398;   // sqrt(39) mesh units
const double kScale = 50.0;               // city matrix scale
const V3 kOffset{50, 20, 66};             // city matrix translation (before the scale)
const int kCells = 30;                    // cells across, in x and in z
const int kMaxHeight = 18;                // cells
const double kWorldCell = kCell * kScale; // 312.25 world units
// World position of the grid corner (0, 0): the plaza centre, cell 15, at 1000.
const double kWorldX0 = 1000.0 - 15 * kWorldCell;
const double kWorldZ0 = 1000.0 - 15 * kWorldCell;

// Cell space (i, j, k) to world and to mesh coordinates.
inline V3 world(V3 c) { return {kWorldX0 + c.x * kWorldCell, c.y * kWorldCell, kWorldZ0 + c.z * kWorldCell}; }
inline V3 localFromWorld(V3 w) { return w * (1.0 / kScale) - kOffset; }
inline V3 local(V3 c) { return localFromWorld(world(c)); }

// Blocks are 4 x 4 cells with 2-cell streets between them and a 1-cell margin at the
// edge: block b covers cells 1 + 6 b .. 4 + 6 b, street s (0..3) cells 5 + 6 s, 6 + 6 s.
inline double streetCentreCell(int s) { return 6.0 + 6.0 * s; }
inline double streetWorld(int s) { return kWorldX0 + streetCentreCell(s) * kWorldCell; }

// One building volume, in cells: [i0, i1) x [j0, j1) x [k0, k1).
struct Box {
    int i0, k0, i1, k1, j0, j1;
    int style;   // facade style of the under-water city (0..3)
};

enum Landmark { None = 0, Spire = 1, Cylinder = 2, Pyramid = 3, Dome = 4, Antenna = 5 };

struct Building {
    std::vector<Box> boxes;   // bottom to top
    Landmark crown = None;    // detail the under-water city adds on the top box
};

struct Plan {
    std::vector<Building> buildings;
    int height[kCells][kCells] = {};   // cells, per column
};

// Block contents, hand-laid for a skyline that rises toward the plaza: a letter per block
// (rows are z blocks 0..4, columns x blocks 0..4).
//   P plaza, T tower on a podium, S two slabs, L four low blocks, C cylinder landmark,
//   Y stepped pyramid tower
inline const char* blockLayout()
{
    return "LSLTL"
           "SYTLS"
           "LTPCL"
           "STLYS"
           "LSTLL";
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
inline int pick(uint32_t seed, int lo, int hi) { return lo + (int)(hash32(seed) % (uint32_t)(hi - lo + 1)); }

inline Plan makePlan()
{
    Plan p;
    const char* layout = blockLayout();
    for (int bk = 0; bk < 5; ++bk)
        for (int bi = 0; bi < 5; ++bi) {
            char c = layout[bk * 5 + bi];
            int i = 1 + 6 * bi, k = 1 + 6 * bk;
            uint32_t seed = (uint32_t)(bk * 5 + bi) * 7919u + 17u;
            // Taller toward the centre of the city.
            int ring = std::max(std::abs(bi - 2), std::abs(bk - 2));
            int style = (int)(hash32(seed + 3) % 4);
            switch (c) {
            case 'T': {
                int h = ring == 1 ? pick(seed, 13, kMaxHeight) : pick(seed, 9, 12);
                int qi = (int)(hash32(seed + 1) % 2) * 2, qk = (int)(hash32(seed + 2) % 2) * 2;
                Building b;
                b.boxes.push_back({i, k, i + 4, k + 4, 0, 1, style});
                b.boxes.push_back({i + qi, k + qk, i + qi + 2, k + qk + 2, 1, h, style});
                b.crown = (hash32(seed + 5) % 2) ? Spire : Antenna;
                p.buildings.push_back(b);
                break;
            }
            case 'Y': {
                int h = pick(seed, 12, 15);
                Building b;
                b.boxes.push_back({i, k, i + 4, k + 4, 0, h / 3, style});
                b.boxes.push_back({i + 1, k, i + 4, k + 3, h / 3, 2 * h / 3, style});
                b.boxes.push_back({i + 1, k + 1, i + 3, k + 3, 2 * h / 3, h, style});
                b.crown = Pyramid;
                p.buildings.push_back(b);
                break;
            }
            case 'C': {
                Building b;
                b.boxes.push_back({i, k, i + 4, k + 4, 0, 2, style});
                b.boxes.push_back({i + 1, k + 1, i + 3, k + 3, 2, 16, style});
                b.crown = Cylinder;
                p.buildings.push_back(b);
                break;
            }
            case 'S': {
                bool alongX = hash32(seed + 1) % 2;
                for (int h2 = 0; h2 < 2; ++h2) {
                    int h = ring == 2 ? pick(seed + 10 + h2, 3, 5) : pick(seed + 10 + h2, 4, 7);
                    Building b;
                    if (alongX)
                        b.boxes.push_back({i, k + 2 * h2, i + 4, k + 2 * h2 + 2, 0, h, style});
                    else
                        b.boxes.push_back({i + 2 * h2, k, i + 2 * h2 + 2, k + 4, 0, h, style});
                    p.buildings.push_back(b);
                }
                break;
            }
            case 'L': {
                for (int q = 0; q < 4; ++q) {
                    if (hash32(seed + 20 + q) % 4 == 0)
                        continue;   // an empty lot
                    int h = ring == 2 ? pick(seed + 30 + q, 2, 4) : pick(seed + 30 + q, 2, 5);
                    Building b;
                    int qi = (q % 2) * 2, qk = (q / 2) * 2;
                    b.boxes.push_back({i + qi, k + qk, i + qi + 2, k + qk + 2, 0, h, (style + q) % 4});
                    p.buildings.push_back(b);
                }
                break;
            }
            case 'P': {
                // The plaza keeps its middle open for the meteor; a ring of low pavilions
                // sits in its corners.
                Building b;
                b.crown = Dome;
                p.buildings.push_back(b);
                break;
            }
            }
        }
    for (const Building& b : p.buildings)
        for (const Box& x : b.boxes)
            for (int i = x.i0; i < x.i1; ++i)
                for (int k = x.k0; k < x.k1; ++k)
                    p.height[i][k] = std::max(p.height[i][k], x.j1);
    return p;
}

// Volumes the under-water city adds on top of a building (in cells, fractional): a
// spire or antenna mast over the middle of the top box, a pyramid or a cone over all of
// it, the plaza's dome. Paths keep clear of these as well as of the boxes.
struct Extra {
    double i0, k0, i1, k1, j0, j1;
};

inline double crownHeight(Landmark c)
{
    switch (c) {
    case Spire: return 4.5;
    case Antenna: return 2.5;
    case Pyramid: return 2.5;
    case Cylinder: return 2.5;
    default: return 0;
    }
}

inline std::vector<Extra> extras(const Plan& p)
{
    std::vector<Extra> e;
    for (const Building& b : p.buildings) {
        if (b.crown == Dome) {
            e.push_back({13.5, 13.5, 16.5, 16.5, 0, 1.5});
            continue;
        }
        if (b.boxes.empty() || b.crown == None)
            continue;
        const Box& t = b.boxes.back();
        double h = crownHeight(b.crown);
        if (b.crown == Spire || b.crown == Antenna) {
            double ci = 0.5 * (t.i0 + t.i1), ck = 0.5 * (t.k0 + t.k1);
            e.push_back({ci - 0.3, ck - 0.3, ci + 0.3, ck + 0.3, (double)t.j1, t.j1 + h});
        } else
            e.push_back({(double)t.i0, (double)t.k0, (double)t.i1, (double)t.k1, (double)t.j1, t.j1 + h});
    }
    return e;
}

// Distance (world units) from a world point to the nearest building volume (0 inside).
inline double clearance(const Plan& p, V3 w)
{
    double best = 1e30;
    for (const Building& b : p.buildings)
        for (const Box& x : b.boxes) {
            V3 lo = world({(double)x.i0, (double)x.j0, (double)x.k0});
            V3 hi = world({(double)x.i1, (double)x.j1, (double)x.k1});
            double dx = std::max({lo.x - w.x, 0.0, w.x - hi.x});
            double dy = std::max({lo.y - w.y, 0.0, w.y - hi.y});
            double dz = std::max({lo.z - w.z, 0.0, w.z - hi.z});
            best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    for (const Extra& x : extras(p)) {
        V3 lo = world({x.i0, x.j0, x.k0}), hi = world({x.i1, x.j1, x.k1});
        double dx = std::max({lo.x - w.x, 0.0, w.x - hi.x});
        double dy = std::max({lo.y - w.y, 0.0, w.y - hi.y});
        double dz = std::max({lo.z - w.z, 0.0, w.z - hi.z});
        best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return best;
}

} // namespace city
