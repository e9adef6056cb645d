#pragma once
// The lightmapped city of the tunnel scene, assets/city/city_lightmapped.obj: the same
// plan and the same frame as the under-water city (CityPlan.hpp), built as the exposed
// faces of the plan's cells, each face one cell square cut into two triangles of area
// 19.5 mesh units. The tunnel emits floor(area) = 19 particles per triangle in one pass
// over the mesh, so every face of the city gets the same share.
//
// Each face has a 16 x 16 texel tile in one of three atlases (walls, roofs, ground) in
// which the lighting is baked: ambient occlusion and a soft sky, the moonlight from
// above the city with its shadows, and the city's own light (lit windows, roof rims,
// lane lines, the plaza's rings) added on top. Tile texel x sits at x / 15 across the
// face, so the corners of a face sample the centres of its tile's edge texels.
#include "tools/common/ToolObj.hpp"
#include "tools/water/CityPlan.hpp"
#include "tools/water/Raster.hpp"

#include <string>
#include <vector>

namespace litcity {

using city::V3;
using raster::Rgb;

const int kTile = 16;
const int kHeightCells = city::kMaxHeight + 2;

struct Voxels {
    std::vector<uint8_t> solid;   // [i][j][k]
    bool at(int i, int j, int k) const
    {
        if (i < 0 || k < 0 || i >= city::kCells || k >= city::kCells || j < 0 || j >= kHeightCells)
            return false;
        return solid[((size_t)i * kHeightCells + j) * city::kCells + k] != 0;
    }
};

inline Voxels voxels(const city::Plan& plan)
{
    Voxels v;
    v.solid.assign((size_t)city::kCells * kHeightCells * city::kCells, 0);
    for (const city::Building& b : plan.buildings)
        for (const city::Box& x : b.boxes)
            for (int i = x.i0; i < x.i1; ++i)
                for (int j = x.j0; j < x.j1; ++j)
                    for (int k = x.k0; k < x.k1; ++k)
                        v.solid[((size_t)i * kHeightCells + j) * city::kCells + k] = 1;
    return v;
}

enum Atlas { Walls = 0, Roofs = 1, Ground = 2 };

struct Face {
    V3 origin, a, b, n;   // cell space; a x b = n, corners origin + {0, a, a + b, b}
    int atlas, tile;
    int style;            // facade look of a wall
};

inline const char* atlasName(int a)
{
    static const char* names[3] = {"lm_walls", "lm_roofs", "lm_ground"};
    return names[a];
}
inline int atlasWidth(int a) { return a == Walls ? 1024 : 512; }
inline int atlasHeight(int) { return 512; }

inline std::vector<Face> faces(const city::Plan& plan, const Voxels& v)
{
    std::vector<Face> out;
    int wallTiles = 0;
    for (int i = 0; i < city::kCells; ++i)
        for (int k = 0; k < city::kCells; ++k) {
            // Roofs and ground are laid out in the atlas by their column.
            int column = i * 32 + k;
            if (!v.at(i, 0, k))
                out.push_back({{(double)i, 0, k + 1.0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, Ground, column, 0});
            int style = (int)(city::hash32((uint32_t)(i / 2 * 97 + k / 2 * 13 + plan.height[i][k])) % 4);
            for (int j = 0; j < kHeightCells; ++j) {
                if (!v.at(i, j, k))
                    continue;
                double I = i, J = j, K = k;
                if (!v.at(i, j + 1, k))
                    out.push_back({{I, J + 1, K + 1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, Roofs, column, style});
                if (!v.at(i + 1, j, k))
                    out.push_back({{I + 1, J, K + 1}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, Walls, wallTiles++, style});
                if (!v.at(i - 1, j, k))
                    out.push_back({{I, J, K}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, Walls, wallTiles++, style});
                if (!v.at(i, j, k + 1))
                    out.push_back({{I, J, K + 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Walls, wallTiles++, style});
                if (!v.at(i, j, k - 1))
                    out.push_back({{I + 1, J, K}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, Walls, wallTiles++, style});
            }
        }
    return out;
}

// Pixel of tile texel (x, y) in its atlas.
inline void tilePixel(const Face& f, int x, int y, int& px, int& py)
{
    int perRow = atlasWidth(f.atlas) / kTile;
    px = (f.tile % perRow) * kTile + x;
    py = (f.tile / perRow) * kTile + y;
}

// Texture coordinate (OBJ convention: v up from the image's bottom) of face corner (s, t).
inline void cornerUv(const Face& f, double s, double t, double& u, double& v)
{
    int px, py;
    tilePixel(f, 0, 0, px, py);
    double x = px + 0.5 + s * (kTile - 1), y = py + 0.5 + t * (kTile - 1);
    u = x / atlasWidth(f.atlas);
    v = 1.0 - y / atlasHeight(f.atlas);
}

inline std::string obj(const std::vector<Face>& fs, int& triangles)
{
    tool::ObjWriter o(4);
    for (int atlas = 0; atlas < 3; ++atlas) {
        o.group(atlasName(atlas));
        for (const Face& f : fs) {
            if (f.atlas != atlas)
                continue;
            auto C = [&](double s, double t) {
                V3 p = city::local(f.origin + f.a * s + f.b * t);
                double u, v;
                cornerUv(f, s, t, u, v);
                return tool::ObjCorner{{p.x, p.y, p.z}, {u, v}, {f.n.x, f.n.y, f.n.z}};
            };
            o.triangle(C(0, 0), C(1, 0), C(1, 1));
            o.triangle(C(0, 0), C(1, 1), C(0, 1));
        }
    }
    triangles = o.triangles();
    return o.text("Velmora lightmapped city: the under-water city's plan as cell faces, lighting baked in.\n"
                  "Every triangle has area 19.5 (mesh units), so floor(area) = 19 particles each.",
                  "city_lightmapped.mtl", "city_lightmapped");
}

inline std::string mtl()
{
    std::string s = "# Velmora lightmapped city: lighting baked into one atlas per material.\n";
    for (int a = 0; a < 3; ++a)
        s += "newmtl " + std::string(atlasName(a)) +
             "\nKa 0.000000 0.000000 0.000000\nKd 1.000000 1.000000 1.000000\n"
             "Ks 0.200000 0.200000 0.200000\nNs 16.000000\nd 1.000000\nillum 2\nmap_Kd " + atlasName(a) + ".png\n\n";
    return s;
}

// ----------------------------------------------------------------------------- bake

// True when the segment from p along d (cell space) meets a solid cell within `reach`.
inline bool occluded(const Voxels& v, V3 p, V3 d, double reach)
{
    const double step = 0.2;
    for (double t = 0.15; t < reach; t += step) {
        V3 q = p + d * t;
        if (q.y >= kHeightCells || q.y < 0)
            return false;
        if (v.at((int)std::floor(q.x), (int)std::floor(q.y), (int)std::floor(q.z)))
            return true;
    }
    return false;
}

// Fraction of the sky seen from p with normal n (cosine-weighted, fixed directions).
inline double skyVisibility(const Voxels& v, V3 p, V3 n, uint32_t seed)
{
    const int rays = 14;
    V3 t = std::fabs(n.y) > 0.5 ? V3{1, 0, 0} : V3{0, 1, 0};
    V3 bx = city::normalized(city::cross(n, t)), by = city::cross(n, bx);
    double rot = (city::hash32(seed) % 1000) / 1000.0 * 6.2831853;
    int open = 0;
    for (int r = 0; r < rays; ++r) {
        double u1 = (r + 0.5) / rays, a = r * 2.39996323 + rot;
        double rad = std::sqrt(u1), h = std::sqrt(1 - u1);
        V3 d = bx * (rad * std::cos(a)) + by * (rad * std::sin(a)) + n * h;
        if (!occluded(v, p, d, 10.0))
            ++open;
    }
    return (double)open / rays;
}

// The face's own light and colour at face coordinates (s, t) in [0, 1].
inline void surface(const city::Plan& plan, const Voxels& vox, const Face& f, double s, double t, Rgb& albedo,
                    Rgb& glow)
{
    V3 p = f.origin + f.a * s + f.b * t;
    glow = {0, 0, 0};
    if (f.atlas == Walls) {
        // Three floors and three bays a cell, lit at random, brighter colours on towers.
        double fy = p.y * 3, fx = (std::fabs(f.n.x) > 0.5 ? p.z : p.x) * 3;
        int row = (int)std::floor(fy), col = (int)std::floor(fx);
        double ry = fy - row, rx = fx - col;
        albedo = Rgb{0.22, 0.23, 0.27};
        bool window = ry > 0.3 && ry < 0.85 && rx > 0.15 && rx < 0.85;
        if (window) {
            albedo = {0.05, 0.06, 0.08};
            uint32_t h = city::hash32((uint32_t)(row * 7919 + col * 104729 + (int)(f.n.x * 3 + f.n.z * 5) * 31));
            if (h % 100 < 44) {
                static const Rgb lit[4] = {{1.0, 0.75, 0.42}, {0.95, 0.85, 0.65}, {0.45, 0.88, 1.0}, {1.0, 0.45, 0.85}};
                glow = lit[(h >> 8) % 4] * (0.5 + 0.5 * ((h >> 12) % 100) / 100.0);
            }
        }
        // Light strips up the corners of the taller buildings.
        V3 c = f.origin + f.a * 0.5 + f.b * 0.5 - f.n * 0.5;   // the cell behind the face
        int ci = (int)std::floor(c.x), cj = (int)std::floor(c.y), ck = (int)std::floor(c.z);
        auto cornerAt = [&](double dir) {   // the wall turns a corner on that side
            int ni = (int)std::floor(c.x + f.a.x * dir), nk = (int)std::floor(c.z + f.a.z * dir);
            return !vox.at(ni, cj, nk) || vox.at(ni + (int)f.n.x, cj, nk + (int)f.n.z);
        };
        bool corner = (s < 0.06 && cornerAt(-1)) || (s > 0.94 && cornerAt(1));
        if (plan.height[std::clamp(ci, 0, city::kCells - 1)][std::clamp(ck, 0, city::kCells - 1)] >= 9 && corner &&
            f.style % 2 == 0)
            glow = glow + (f.style == 0 ? Rgb{0.3, 0.85, 1.0} : Rgb{0.9, 0.35, 0.95}) * 0.8;
    } else if (f.atlas == Roofs) {
        albedo = Rgb{0.14, 0.14, 0.16} * (0.85 + 0.3 * raster::fbm(p.x / 30, p.z / 30, 16, 2, 5));
        // A glowing rim where the roof meets a drop.
        int i = (int)std::floor(p.x), k = (int)std::floor(p.z), j = (int)std::lround(p.y);
        auto lower = [&](int di, int dk) {
            int ni = i + di, nk = k + dk;
            if (ni < 0 || nk < 0 || ni >= city::kCells || nk >= city::kCells)
                return true;
            return plan.height[ni][nk] < j;
        };
        double fx = p.x - i, fz = p.z - k, rim = 0.07;
        if ((fx < rim && lower(-1, 0)) || (fx > 1 - rim && lower(1, 0)) || (fz < rim && lower(0, -1)) ||
            (fz > 1 - rim && lower(0, 1)))
            glow = Rgb{0.3, 0.8, 1.0} * 0.9;
    } else {
        auto streetDist = [](double c) {
            double best = 1e9;
            for (int st = 0; st < 4; ++st)
                best = std::min(best, std::fabs(c - city::streetCentreCell(st)));
            return best;
        };
        double di = streetDist(p.x), dk = streetDist(p.z);
        bool inI = di < 1.0, inK = dk < 1.0;
        albedo = (inI || inK) ? Rgb{0.06, 0.065, 0.08} : Rgb{0.2, 0.2, 0.22};
        if (inI != inK) {
            double d = inI ? di : dk, along = inI ? p.z : p.x;
            if (d < 0.04 && std::fmod(along * 3, 1.0) < 0.55)
                glow = Rgb{0.3, 0.85, 1.0};
            else if (d > 0.8)
                albedo = Rgb{0.22, 0.22, 0.24};
        }
        double r = std::hypot(p.x - 15, p.z - 15);
        if (r < 2.0 && std::fmod(r * 2.5, 1.0) < 0.1)
            glow = Rgb{0.4, 0.9, 1.0};
    }
}

inline std::vector<raster::Image> bake(const city::Plan& plan, const Voxels& v, const std::vector<Face>& fs)
{
    std::vector<raster::Image> img;
    for (int a = 0; a < 3; ++a)
        img.emplace_back(atlasWidth(a), atlasHeight(a));
    // Moonlight from above the city (the light the under-water scene hangs over it).
    V3 light{(2100 - city::kWorldX0) / city::kWorldCell, 14000 / city::kWorldCell,
             (1900 - city::kWorldZ0) / city::kWorldCell};
    const Rgb moon{0.85, 0.88, 1.0}, sky{0.34, 0.38, 0.52};
    uint32_t seed = 1;
    for (const Face& f : fs)
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                double s = (double)x / (kTile - 1), t = (double)y / (kTile - 1);
                // Sample a hair inside the face so edge texels stay off the neighbours.
                double ss = 0.02 + 0.96 * s, tt = 0.02 + 0.96 * t;
                V3 p = f.origin + f.a * ss + f.b * tt + f.n * 0.01;
                V3 l = city::normalized(light - p);
                double lambert = std::max(0.0, city::dot(l, f.n));
                double shadow = lambert > 0 && occluded(v, p, l, 40.0) ? 0.0 : 1.0;
                double ao = skyVisibility(v, p, f.n, seed++);
                Rgb albedo, glow;
                surface(plan, v, f, ss, tt, albedo, glow);
                Rgb light = sky * (0.25 + 0.75 * ao) + moon * (lambert * shadow * 0.8);
                // Glow from the street below reaches the lowest storeys.
                if (f.atlas == Walls)
                    light = light + Rgb{0.1, 0.25, 0.35} * std::exp(-p.y * 1.5);
                Rgb c = albedo * light + glow;
                int px, py;
                tilePixel(f, x, y, px, py);
                img[f.atlas].set(px, py, c);
            }
    return img;
}

} // namespace litcity
