// Writes the data the unsequenced scenes read.
//
//   tool_unsequenced [--check] [DIR]
//
// DIR defaults to assets (run from the repository root). Files:
//   DIR/heightmap/terrain.png   512 x 512 height image of 16 bits (red and blue the high
//                               byte, green the low byte), tiling in both directions:
//                               ridged mountains, worn valleys and a broad basin
//   DIR/lantern/lantern.obj     a bronze lantern in three material groups: the bronze
//   DIR/lantern/lantern.mtl     frame and the dark bronze cap share bronze.png; the glass
//   DIR/lantern/bronze.png      panes have no texture
// --check writes nothing and fails when a file differs from what this tool would write.
#include "tools/common/ToolFiles.hpp"
#include "tools/common/ToolPng.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------
// Periodic value noise: lattice values from an integer hash, wrapped at `period` cells, so
// an image made of it tiles.

uint32_t hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

double lattice(int x, int y, int period, uint32_t seed)
{
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return (hash((uint32_t)x * 73856093u ^ hash((uint32_t)y * 19349663u ^ seed)) >> 8) / 16777216.0;
}

double smooth(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double valueNoise(double x, double y, int period, uint32_t seed)
{
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    double fx = smooth(x - ix), fy = smooth(y - iy);
    double a = lattice(ix, iy, period, seed), b = lattice(ix + 1, iy, period, seed);
    double c = lattice(ix, iy + 1, period, seed), d = lattice(ix + 1, iy + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Heights in [0, 1] over the unit square, tiling.
double terrainHeight(double u, double v)
{
    // A gentle warp so the ridges wander instead of following the lattice.
    double wx = valueNoise(u * 4.0, v * 4.0, 4, 11u) - 0.5;
    double wy = valueNoise(u * 4.0 + 17.0, v * 4.0, 4, 12u) - 0.5;
    double x = u + 0.06 * wx, y = v + 0.06 * wy;

    // Rolling hills: plain octaves.
    double hills = 0.0, hamp = 0.5;
    for (int o = 0, p = 2; o < 5; ++o, hamp *= 0.5, p *= 2)
        hills += hamp * valueNoise(x * p, y * p, p, 200u + o);

    double h = 0.0, amp = 0.5, weight = 1.0;
    int period = 4;
    for (int o = 0; o < 7; ++o) {
        // Ridged octaves, each weighted by the one before so the valleys stay smooth.
        double n = 1.0 - std::fabs(valueNoise(x * period, y * period, period, 100u + o) * 2.0 - 1.0);
        n = n * n * weight;
        weight = std::min(1.0, n * 2.2);
        h += n * amp;
        amp *= 0.5;
        period *= 2;
    }
    // A broad basin in one corner of the tile, where the water collects.
    double bx = std::cos(2.0 * kPi * u), by = std::cos(2.0 * kPi * v);
    double basin = 0.5 + 0.25 * (bx + by);
    h = (0.55 * hills + 0.45 * h) * (0.35 + 0.65 * basin);
    return h;
}

std::vector<uint8_t> buildHeightImage(int size)
{
    std::vector<double> h((size_t)size * size);
    double lo = 1e9, hi = -1e9;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double v = terrainHeight((x + 0.5) / size, (y + 0.5) / size);
            h[(size_t)y * size + x] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // Sixteen bits per height: red (and blue, so the picture reads as a height image)
    // carries the high byte, green the low byte. Eight bits would terrace the slopes.
    std::vector<uint8_t> px((size_t)size * size * 3);
    for (size_t i = 0; i < h.size(); ++i) {
        double t = (h[i] - lo) / (hi - lo);
        long v = std::lround(std::min(1.0, std::max(0.0, t)) * 65535.0);
        px[i * 3 + 0] = px[i * 3 + 2] = (uint8_t)(v >> 8);
        px[i * 3 + 1] = (uint8_t)(v & 255);
    }
    return px;
}

// Bronze with verdigris in the hollows and a fine hammered grain.
std::vector<uint8_t> buildBronze(int size)
{
    std::vector<uint8_t> px((size_t)size * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double u = (x + 0.5) / size, v = (y + 0.5) / size;
            double patina = 0.0, amp = 0.5;
            int period = 4;
            for (int o = 0; o < 5; ++o, amp *= 0.5, period *= 2)
                patina += amp * valueNoise(u * period, v * period, period, 300u + o);
            double grain = valueNoise(u * 32.0, v * 32.0, 32, 400u);
            double g = std::max(0.0, std::min(1.0, (patina - 0.48) * 4.0));
            double r = 0.62 * (1.0 - g) + 0.30 * g, gg = 0.42 * (1.0 - g) + 0.56 * g, b = 0.22 * (1.0 - g) + 0.47 * g;
            double shade = 0.82 + 0.3 * grain;
            uint8_t* p = &px[((size_t)y * size + x) * 3];
            p[0] = (uint8_t)std::lround(std::min(1.0, r * shade) * 255.0);
            p[1] = (uint8_t)std::lround(std::min(1.0, gg * shade) * 255.0);
            p[2] = (uint8_t)std::lround(std::min(1.0, b * shade) * 255.0);
        }
    return px;
}

// ---------------------------------------------------------------------------------------
// The lantern: surfaces of revolution about y, each a group of its own.

struct Obj {
    std::string text;
    int vertices = 0;   // positions written so far (texture coordinates and normals match)
    int triangles = 0;
};

std::string num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.5f", std::fabs(v) < 5e-6 ? 0.0 : v);
    return b;
}

// Revolves a profile of (radius, height) points with `segments` around, into one group.
void revolve(Obj& obj, const char* group, const char* material, const std::vector<double>& profile, int segments)
{
    obj.text += std::string("g ") + group + "\nusemtl " + material + "\n";
    int rings = (int)profile.size() / 2;
    int first = obj.vertices + 1;
    for (int r = 0; r < rings; ++r) {
        double rad = profile[r * 2], y = profile[r * 2 + 1];
        // Normal of the profile at this ring, from its neighbours (outward, then rotated).
        int a = r > 0 ? r - 1 : r, b = r < rings - 1 ? r + 1 : r;
        double dr = profile[b * 2] - profile[a * 2], dy = profile[b * 2 + 1] - profile[a * 2 + 1];
        double nr = dy, ny = -dr, len = std::sqrt(nr * nr + ny * ny);
        nr /= len > 0 ? len : 1;
        ny /= len > 0 ? len : 1;
        for (int s = 0; s <= segments; ++s) {
            double t = 2.0 * kPi * s / segments;
            double c = std::cos(t), si = std::sin(t);
            obj.text += "v " + num(rad * c) + " " + num(y) + " " + num(rad * si) + "\n";
            obj.text += "vt " + num((double)s / segments) + " " + num((double)r / (rings - 1)) + "\n";
            obj.text += "vn " + num(nr * c) + " " + num(ny) + " " + num(nr * si) + "\n";
            ++obj.vertices;
        }
    }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            int i0 = first + r * (segments + 1) + s, i1 = i0 + 1;
            int j0 = i0 + segments + 1, j1 = j0 + 1;
            if (profile[r * 2] > 0.0 || profile[(r + 1) * 2] > 0.0) {
                char f[256];   // room for eighteen indices of any size
                // Counter-clockwise seen from outside.
                std::snprintf(f, sizeof f, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", i0, i0, i0, j0,
                              j0, j0, i1, i1, i1, i1, i1, i1, j0, j0, j0, j1, j1, j1);
                obj.text += f;
                obj.triangles += 2;
            }
        }
}

void buildLantern(std::string& objText, std::string& mtlText, int& triangles)
{
    Obj obj;
    obj.text = "# Bronze lantern: frame and cap share bronze.png, the glass has no texture.\n"
               "mtllib lantern.mtl\n";
    // Frame: foot, base ring, four thin posts approximated by a slender waist, top ring.
    revolve(obj, "frame", "bronze",
            {0.0, 0.0, 3.6, 0.0, 3.8, 0.35, 3.4, 0.7, 2.6, 0.9, 2.5, 1.6, 3.0, 1.9, 3.1, 2.3, 2.8, 2.5}, 32);
    revolve(obj, "glass", "glass", {2.7, 2.5, 3.0, 4.5, 3.2, 6.5, 3.0, 8.5, 2.7, 9.6}, 32);
    revolve(obj, "cap", "bronze_dark",
            {2.6, 9.6, 3.4, 9.8, 3.6, 10.2, 2.8, 10.6, 1.9, 11.4, 1.0, 12.2, 0.6, 12.9, 0.9, 13.4, 0.6, 14.0, 0.0,
             14.1},
            32);
    objText = obj.text;
    triangles = obj.triangles;
    mtlText = "# Lantern materials: two bronzes on one texture, and glass.\n"
              "newmtl bronze\nKd 0.95 0.78 0.55\nKs 0.6 0.5 0.35\nNs 48\nmap_Kd bronze.png\n\n"
              "newmtl bronze_dark\nKd 0.55 0.42 0.32\nKs 0.4 0.35 0.3\nNs 32\nmap_Kd bronze.png\n\n"
              "newmtl glass\nKd 0.55 0.78 0.85\nKs 0.9 0.9 0.9\nNs 96\n";
}

} // namespace

int main(int argc, char** argv)
{
    bool check = false;
    const char* dir = "assets";
    if (!tool::parseCheckArgs(argc, argv, "[--check] [DIR]", check, &dir, 1))
        return 2;
    const std::string root = dir;
    int differing = 0;

    std::string png;
    if (!tool::encodePng("tool_unsequenced", buildHeightImage(512), 512, 512, LCT_RGB, png) ||
        !tool::writeOrCheck("tool_unsequenced", check, root + "/heightmap/terrain.png", png, differing))
        return 1;
    if (!tool::encodePng("tool_unsequenced", buildBronze(256), 256, 256, LCT_RGB, png) ||
        !tool::writeOrCheck("tool_unsequenced", check, root + "/lantern/bronze.png", png, differing))
        return 1;

    std::string obj, mtl;
    int triangles = 0;
    buildLantern(obj, mtl, triangles);
    if (!tool::writeOrCheck("tool_unsequenced", check, root + "/lantern/lantern.obj", obj, differing) ||
        !tool::writeOrCheck("tool_unsequenced", check, root + "/lantern/lantern.mtl", mtl, differing))
        return 1;
    std::printf("lantern: %d triangles\n", triangles);
    return differing ? 1 : 0;
}
