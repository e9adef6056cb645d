#pragma once
// Point sprites of the under-water and tunnel scenes. Point-sprite texture coordinates
// start at the top or the bottom of the point depending on GL_POINT_SPRITE_COORD_ORIGIN,
// so every sprite is symmetric top to bottom (and left to right) and reads the same
// either way. RGBA, white light: colour and alpha both carry the intensity, so the
// sprites work with additive, alpha and opaque-times-colour shaders alike.
//
//   bokeh.png   128 x 128  an out-of-focus highlight: a soft disc, brighter toward its rim
//   sparkle.png 128 x 128  a lens sparkle: a hot core, four long rays, four faint ones
//   bokeh2.png  512 x 128  a strip of four 128 x 128 frames side by side: disc, hexagon,
//                          ring and soft glow (frame f at u in [f / 4, (f + 1) / 4)) in
//                          red, blue and alpha; green holds the disc in every frame, so
//                          the tunnel's points read both of their shapes in one fetch
//                          (the strip repeats the disc as bokeh.png repeats under a
//                          repeating wrap, and its mipmaps average it alike)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sprites {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline double smoothstep(double e0, double e1, double x)
{
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Frame shapes over (x, y) in [-1, 1], intensity in [0, 1].
inline double disc(double x, double y)
{
    double r = std::sqrt(x * x + y * y);
    double inside = 1.0 - smoothstep(0.78, 0.92, r);
    return inside * (0.62 + 0.38 * smoothstep(0.2, 0.86, r));
}

inline double hexagon(double x, double y)
{
    // Distance to a regular hexagon with a flat top and bottom (symmetric in both axes).
    double ax = std::fabs(x), ay = std::fabs(y);
    double d = std::max(ay, ax * 0.8660254 + ay * 0.5);
    double inside = 1.0 - smoothstep(0.74, 0.86, d);
    return inside * (0.55 + 0.45 * smoothstep(0.25, 0.82, d));
}

inline double ring(double x, double y)
{
    double r = std::sqrt(x * x + y * y);
    double band = std::exp(-std::pow((r - 0.7) / 0.09, 2.0));
    return std::min(1.0, band + 0.18 * (1.0 - smoothstep(0.6, 0.8, r)));
}

inline double glow(double x, double y)
{
    double r2 = x * x + y * y;
    return std::exp(-r2 * 5.0) * (1.0 - smoothstep(0.8, 1.0, std::sqrt(r2)));
}

inline double sparkle(double x, double y)
{
    double r = std::sqrt(x * x + y * y);
    double fade = 1.0 - smoothstep(0.75, 1.0, r);
    double core = std::exp(-r * r * 60.0) + 0.35 * std::exp(-r * r * 10.0);
    double rays = std::exp(-std::fabs(y) * 60.0) * std::exp(-std::fabs(x) * 1.5) +
                  std::exp(-std::fabs(x) * 60.0) * std::exp(-std::fabs(y) * 1.5);
    double u = (x + y) * 0.70710678, v = (x - y) * 0.70710678;
    double diag = std::exp(-std::fabs(u) * 90.0) * std::exp(-std::fabs(v) * 4.5) +
                  std::exp(-std::fabs(v) * 90.0) * std::exp(-std::fabs(u) * 4.5);
    return std::min(1.0, (core + 0.8 * rays + 0.35 * diag) * fade);
}

// Channel c of the frame at x0, or all four for c < 0.
template <class F> void paint(Image& img, int x0, int size, F shape, int channel = -1)
{
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            // Pixel centres, mirrored exactly about the middle of the frame.
            double x = (px + 0.5) / size * 2.0 - 1.0, y = (py + 0.5) / size * 2.0 - 1.0;
            double v = std::clamp(shape(x, y), 0.0, 1.0);
            uint8_t b = (uint8_t)std::lround(v * 255.0);
            uint8_t* p = &img.rgba[((size_t)py * img.width + x0 + px) * 4];
            for (int c = 0; c < 4; ++c)
                if (channel < 0 || c == channel)
                    p[c] = b;
        }
}

inline Image make(int width, int height)
{
    Image img;
    img.width = width;
    img.height = height;
    img.rgba.assign((size_t)width * height * 4, 0);
    return img;
}

inline Image bokeh()
{
    Image img = make(128, 128);
    paint(img, 0, 128, disc);
    return img;
}

inline Image sparkleSprite()
{
    Image img = make(128, 128);
    paint(img, 0, 128, sparkle);
    return img;
}

inline Image bokehStrip()
{
    Image img = make(512, 128);
    paint(img, 0, 128, disc);
    paint(img, 128, 128, hexagon);
    paint(img, 256, 128, ring);
    paint(img, 384, 128, glow);
    for (int f = 0; f < 4; ++f)
        paint(img, f * 128, 128, disc, 1);
    return img;
}

} // namespace sprites
