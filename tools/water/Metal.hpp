#pragma once
// The brushed steel of the final scene's knot, assets/tunnel/synthetic_metal_04_*.png:
// albedo, tangent-space normal map and specular map, 512 x 512, all three from one
// height field so that their streaks, scratches and dents line up. The brushing runs
// along u (along the tube). Every feature is periodic over the image, so it tiles.
//
// Normal map: RGB = (n + 1) / 2 with n in the texture's tangent frame (x along u, y
// along v toward the top of the image, z out of the surface); a flat texel is
// (128, 128, 255).
#include "tools/water/Raster.hpp"

#include <cmath>
#include <vector>

namespace metal {

using raster::Rgb;
const int kSize = 512;

struct Maps {
    raster::Image diffuse, normal, specular;
};

inline Maps make()
{
    const int N = kSize;
    std::vector<double> h((size_t)N * N), grime((size_t)N * N), sheen((size_t)N * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            double u = (double)x / N, v = (double)y / N;
            // Brushing: fine noise stretched 64 to 1 along u, in two scales.
            double brush = 0.6 * raster::noise(u * 8, v * 512, 8, 512, 3) + 0.4 * raster::noise(u * 16, v * 256, 16, 256, 4);
            // Hammered dents: soft low-frequency bumps.
            double dents = raster::fbm(u, v, 6, 3, 9);
            // A few long scratches across the brushing.
            double scratch = 0;
            for (int s = 0; s < 7; ++s) {
                double off = raster::lattice(s, 0, 64, 1, 21), slope = (raster::lattice(s, 1, 64, 2, 22) - 0.5) * 2;
                // Line v = off + slope u, wrapped (slope an integer multiple keeps it periodic).
                double k = std::round(slope * 2);
                double d = std::fabs(std::fmod(v - off - k * u + 10.0, 1.0) - 0.5);
                double band = 0.5 - d;   // distance to the line
                scratch = std::max(scratch, std::exp(-std::pow(band * N / 0.8, 2.0)) * (0.4 + 0.6 * raster::noise(u * 16, 0.5, 16, 1, 30 + s)));
            }
            size_t i = (size_t)y * N + x;
            h[i] = 0.07 * brush + 1.2 * dents - 0.25 * scratch;
            grime[i] = raster::fbm(u, v, 4, 4, 13);
            sheen[i] = brush;
        }
    Maps m{raster::Image(N, N), raster::Image(N, N), raster::Image(N, N)};
    auto H = [&](int x, int y) { return h[(size_t)((y + N) % N) * N + (x + N) % N]; };
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            size_t i = (size_t)y * N + x;
            // Image rows run down, v runs up: the y slope flips.
            double dx = (H(x + 1, y) - H(x - 1, y)) * 0.5 * 24.0;
            double dy = -(H(x, y + 1) - H(x, y - 1)) * 0.5 * 24.0;
            double len = std::sqrt(dx * dx + dy * dy + 1);
            m.normal.set(x, y, {(-dx / len + 1) * 0.5, (-dy / len + 1) * 0.5, (1 / len + 1) * 0.5});
            double g = raster::smoothstep(0.45, 0.8, grime[i]);
            Rgb steel{0.58, 0.59, 0.62};
            Rgb c = steel * (0.9 + 0.16 * (sheen[i] - 0.5)) * (1 - 0.18 * g) + Rgb{0.03, 0.02, 0.0} * g;
            m.diffuse.set(x, y, c);
            double sp = std::clamp(0.55 + 0.35 * (sheen[i] - 0.5) - 0.35 * g + 0.2 * (H(x, y) < -0.2 ? 1 : 0), 0.0, 1.0);
            m.specular.set(x, y, {sp, sp, sp});
        }
    return m;
}

} // namespace metal
