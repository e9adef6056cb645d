#pragma once
// RGB images and the few noise functions the textures are painted with. The noise is
// periodic on an integer lattice, so a texture painted with a period that divides its
// size tiles without a seam.
#include "tools/water/CityPlan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace raster {

struct Rgb {
    double r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> px;   // RGB, rows top to bottom
    Image() = default;
    Image(int w, int h) : width(w), height(h), px((size_t)w * h * 3, 0) {}
    void set(int x, int y, Rgb c)
    {
        uint8_t* p = &px[((size_t)y * width + x) * 3];
        p[0] = (uint8_t)std::lround(std::clamp(c.r, 0.0, 1.0) * 255.0);
        p[1] = (uint8_t)std::lround(std::clamp(c.g, 0.0, 1.0) * 255.0);
        p[2] = (uint8_t)std::lround(std::clamp(c.b, 0.0, 1.0) * 255.0);
    }
    Rgb get(int x, int y) const
    {
        const uint8_t* p = &px[((size_t)y * width + x) * 3];
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
    }
};

inline double smoothstep(double e0, double e1, double x)
{
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

inline double lattice(int x, int y, int px, int py, uint32_t seed)
{
    x = ((x % px) + px) % px;
    y = ((y % py) + py) % py;
    return (city::hash32((uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ seed * 83492791u) & 0xffffff) /
           16777215.0;
}

// Value noise in [0, 1] with periods px and py lattice cells along x and y.
inline double noise(double x, double y, int px, int py, uint32_t seed)
{
    int xi = (int)std::floor(x), yi = (int)std::floor(y);
    double fx = x - xi, fy = y - yi;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = lattice(xi, yi, px, py, seed), b = lattice(xi + 1, yi, px, py, seed);
    double c = lattice(xi, yi + 1, px, py, seed), d = lattice(xi + 1, yi + 1, px, py, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Octaves of noise over the unit square (u, v in [0, 1)), tiling with base period p.
inline double fbm(double u, double v, int p, int octaves, uint32_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        int period = p << o;
        sum += amp * noise(u * period, v * period, period, period, seed + o);
        norm += amp;
        amp *= 0.5;
    }
    return sum / norm;
}

} // namespace raster
