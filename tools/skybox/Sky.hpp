#pragma once
// The space scene's sky, all of it procedural and deterministic (own hash, no library
// random numbers), so the tool writes the same bytes on every run.
//
// Cube map: one function of the 3D view direction (faint nebula clouds, a dusty band
// along a great circle, stars placed on the sphere) is sampled at the centre of every
// texel of every face. Neighbouring faces therefore agree along their shared edges, and
// the faces carry GL's cube-map orientation: face i is GL_TEXTURE_CUBE_MAP_POSITIVE_X + i,
// the first row of a PNG is the face's t = 0 row (the images are uploaded unflipped).
//
// Background: the nebula and the star field are 16:9 images whose left and right edges
// join, because the scene scrolls them horizontally. The nebula samples 3D noise on a
// cylinder (x is the angle round it), the stars wrap their splats across the edge.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sky {

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 v3(double x, double y, double z) { return V3{x, y, z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 normalize(V3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }
inline V3 mix(V3 a, V3 b, double t) { return a + (b - a) * t; }
inline double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline double smoothstep(double a, double b, double v)
{
    double t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// ---- hashing and noise -------------------------------------------------------------

inline uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
inline uint32_t hash3(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    return hash32((uint32_t)x * 0x8da6b343U ^ hash32((uint32_t)y * 0xd8163841U ^ hash32((uint32_t)z * 0xcb1ab31fU ^ seed)));
}

// A small sequential generator for placing stars.
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed) {}
    double next() // [0, 1)
    {
        state = hash32(state + 0x9e3779b9U);
        return (state >> 8) * (1.0 / 16777216.0);
    }
};

// Gradient noise in 3D, about -1..1, quintic fade.
inline double gradNoise(V3 p, uint32_t seed)
{
    int32_t ix = (int32_t)std::floor(p.x), iy = (int32_t)std::floor(p.y), iz = (int32_t)std::floor(p.z);
    double fx = p.x - ix, fy = p.y - iy, fz = p.z - iz;
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    double ux = fade(fx), uy = fade(fy), uz = fade(fz);
    auto corner = [&](int dx, int dy, int dz) {
        uint32_t h = hash3(ix + dx, iy + dy, iz + dz, seed);
        // Twelve cube-edge gradients, as classic gradient noise uses.
        static const double g[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                                        {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
        const double* gg = g[h % 12];
        return gg[0] * (fx - dx) + gg[1] * (fy - dy) + gg[2] * (fz - dz);
    };
    double x00 = corner(0, 0, 0) + ux * (corner(1, 0, 0) - corner(0, 0, 0));
    double x10 = corner(0, 1, 0) + ux * (corner(1, 1, 0) - corner(0, 1, 0));
    double x01 = corner(0, 0, 1) + ux * (corner(1, 0, 1) - corner(0, 0, 1));
    double x11 = corner(0, 1, 1) + ux * (corner(1, 1, 1) - corner(0, 1, 1));
    double y0 = x00 + uy * (x10 - x00), y1 = x01 + uy * (x11 - x01);
    return (y0 + uz * (y1 - y0)) * 1.1;
}

inline double fbm(V3 p, int octaves, uint32_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * gradNoise(p, seed + 101u * i);
        norm += amp;
        // A rotation-ish shear between octaves keeps the lattice from lining up.
        p = v3(p.x * 1.6 + p.z * 1.2, p.y * 2.0 - p.x * 0.1, p.z * 1.6 - p.x * 1.2) + v3(5.2, 1.3, 7.7);
        amp *= 0.5;
    }
    return sum / norm;
}

// Filaments: folded noise peaks along the zero set.
inline double ridged(V3 p, int octaves, uint32_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        double n = 1.0 - std::fabs(gradNoise(p, seed + 37u * i));
        sum += amp * n * n;
        norm += amp;
        p = v3(p.x * 1.7 + p.y * 0.9, p.y * 1.7 - p.x * 0.9, p.z * 2.0) + v3(3.1, 8.4, 2.6);
        amp *= 0.5;
    }
    return sum / norm;
}

// ---- images --------------------------------------------------------------------------

struct Image {
    int w = 0, h = 0;
    std::vector<V3> px; // linear light
    Image(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_) {}
    V3& at(int x, int y) { return px[(size_t)y * w + x]; }
};

// Soft shoulder, then display gamma; 8-bit RGB.
inline std::vector<uint8_t> toRgb8(const Image& im)
{
    std::vector<uint8_t> out((size_t)im.w * im.h * 3);
    for (size_t i = 0; i < im.px.size(); ++i) {
        const double c[3] = {im.px[i].x, im.px[i].y, im.px[i].z};
        for (int k = 0; k < 3; ++k) {
            double v = c[k] < 0 ? 0 : c[k];
            v = v / (1.0 + 0.35 * v);          // keeps bright cores from clipping hard
            v = std::pow(clamp01(v * 1.35), 1.0 / 2.2);
            out[i * 3 + k] = (uint8_t)std::lround(v * 255.0);
        }
    }
    return out;
}

// Star colours from blue-white to orange, the common ones near white.
inline V3 starColour(double t)
{
    static const V3 c[5] = {{0.62, 0.74, 1.0}, {0.82, 0.88, 1.0}, {1.0, 0.98, 0.95}, {1.0, 0.88, 0.70},
                            {1.0, 0.68, 0.45}};
    double f = clamp01(t) * 4.0;
    int i = std::min(3, (int)f);
    return mix(c[i], c[i + 1], f - i);
}

// ---- cube map ------------------------------------------------------------------------

// Direction through face `face` at face coordinates sc, tc in -1..1 (GL's table of
// major axes: the inverse of what a GL sampler does to pick a texel).
inline V3 cubeDirection(int face, double sc, double tc)
{
    switch (face) {
    case 0: return v3(1, -tc, -sc);  // +X
    case 1: return v3(-1, -tc, sc);  // -X
    case 2: return v3(sc, 1, tc);    // +Y
    case 3: return v3(sc, -1, -tc);  // -Y
    case 4: return v3(sc, -tc, 1);   // +Z
    default: return v3(-sc, -tc, -1); // -Z
    }
}

// Where direction d meets face `face`; false when the face is behind it.
inline bool cubeProject(int face, V3 d, double& sc, double& tc)
{
    double ma, s, t;
    switch (face) {
    case 0: ma = d.x; s = -d.z; t = -d.y; break;
    case 1: ma = -d.x; s = d.z; t = -d.y; break;
    case 2: ma = d.y; s = d.x; t = d.z; break;
    case 3: ma = -d.y; s = d.x; t = -d.z; break;
    case 4: ma = d.z; s = d.x; t = -d.y; break;
    default: ma = -d.z; s = -d.x; t = -d.y; break;
    }
    if (ma <= 1e-6)
        return false;
    sc = s / ma;
    tc = t / ma;
    return true;
}

// The diffuse part of the sky for a unit direction: deep blue-black, clouds, a band.
inline V3 cubeClouds(V3 d)
{
    // The band: a great circle tilted against every axis so no face shows it straight.
    V3 bandNormal = normalize(v3(0.35, 0.86, -0.37));
    double lat = dot(d, bandNormal);
    double band = std::exp(-lat * lat / (2 * 0.16 * 0.16));

    V3 q = d * 2.3;
    V3 warp = v3(fbm(q + v3(1.7, 9.2, 3.1), 4, 11), fbm(q + v3(8.3, 2.8, 5.4), 4, 12), fbm(q + v3(4.1, 6.6, 0.9), 4, 13));
    double cloud = fbm(q + warp * 1.4, 6, 21) * 0.5 + 0.5;
    double fil = ridged(d * 3.1 + warp * 0.8, 5, 31);
    double dust = fbm(d * 7.0 + warp, 5, 41) * 0.5 + 0.5;

    double dens = smoothstep(0.45, 0.85, cloud) * (0.45 + 0.55 * band) + 0.5 * band * smoothstep(0.3, 0.8, dust);
    dens *= 0.55 + 0.45 * smoothstep(0.5, 0.95, fil);
    double hue = fbm(d * 1.4 + v3(2, 2, 2), 3, 51) * 0.5 + 0.5;

    V3 violet = v3(0.060, 0.018, 0.120), teal = v3(0.010, 0.055, 0.085), rose = v3(0.110, 0.020, 0.060);
    V3 tint = hue < 0.5 ? mix(teal, violet, hue * 2) : mix(violet, rose, (hue - 0.5) * 2);
    V3 base = v3(0.004, 0.005, 0.012);
    // Dark lanes cut through the band.
    double lane = smoothstep(0.55, 0.75, fbm(d * 5.0 + warp * 0.6, 5, 61) * 0.5 + 0.5) * band;
    V3 c = base + tint * (dens * 2.2) * (1.0 - 0.8 * lane);
    // Unresolved stars of the band: a fine glow.
    c = c + v3(0.030, 0.028, 0.036) * (band * (0.5 + 0.5 * dust)) * (1.0 - 0.7 * lane);
    return c;
}

inline std::vector<Image> makeCube(int n)
{
    std::vector<Image> faces(6, Image(n, n));
    for (int f = 0; f < 6; ++f)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                V3 d = normalize(cubeDirection(f, 2.0 * (x + 0.5) / n - 1.0, 2.0 * (y + 0.5) / n - 1.0));
                faces[f].at(x, y) = cubeClouds(d);
            }

    // Stars on the sphere, each splatted onto every face it reaches with the angle from
    // the star to each texel's own direction, so a star on an edge is cut nowhere.
    const double texelAngle = 2.0 / n;
    Rng rng(0x51ab5eedU);
    V3 bandNormal = normalize(v3(0.35, 0.86, -0.37));
    const int stars = 9000;
    for (int i = 0; i < stars; ++i) {
        double z = rng.next() * 2 - 1, phi = rng.next() * 6.283185307179586;
        double r = std::sqrt(std::max(0.0, 1 - z * z));
        V3 d = v3(r * std::cos(phi), z, r * std::sin(phi));
        double lat = dot(d, bandNormal);
        // More stars along the band: keep the ones far from it only sometimes.
        if (rng.next() > 0.35 + 0.65 * std::exp(-lat * lat / (2 * 0.22 * 0.22)))
            continue;
        double u = rng.next();
        double bright = 0.08 * std::pow(u, -0.9); // many faint, a few bright
        bright = std::min(bright, 9.0);
        V3 col = starColour(rng.next()) * bright;
        double sigma = texelAngle * (0.55 + 0.25 * std::min(1.0, bright / 3.0));
        double reach = sigma * 3.5 + (bright > 2 ? texelAngle * 5 : 0);
        for (int f = 0; f < 6; ++f) {
            double sc, tc;
            if (!cubeProject(f, d, sc, tc) || std::fabs(sc) > 1.1 || std::fabs(tc) > 1.1)
                continue;
            double cx = (sc + 1) * 0.5 * n - 0.5, cy = (tc + 1) * 0.5 * n - 0.5;
            int rad = (int)std::ceil(reach / texelAngle) + 1;
            for (int y = std::max(0, (int)cy - rad); y <= std::min(n - 1, (int)cy + rad); ++y)
                for (int x = std::max(0, (int)cx - rad); x <= std::min(n - 1, (int)cx + rad); ++x) {
                    V3 t = normalize(cubeDirection(f, 2.0 * (x + 0.5) / n - 1.0, 2.0 * (y + 0.5) / n - 1.0));
                    V3 dd = t - d;
                    double a2 = dot(dd, dd);
                    double g = std::exp(-a2 / (2 * sigma * sigma));
                    // The halo fades to nothing at the reach, so the splat window never shows.
                    double edge = std::max(0.0, 1.0 - a2 / (reach * reach));
                    double halo = bright > 2 ? 0.03 / (1.0 + a2 / (texelAngle * texelAngle * 2.0)) * edge * edge : 0.0;
                    faces[f].at(x, y) = faces[f].at(x, y) + col * (g + halo);
                }
        }
    }
    return faces;
}

// ---- horizontally wrapping background ------------------------------------------------

// Point on a cylinder for pixel (x, y): x goes once round, so the noise wraps exactly.
inline V3 cylinder(double x, double y, int w, double radius)
{
    double a = x / w * 6.283185307179586;
    double perPixel = 6.283185307179586 * radius / w; // same scale along y as round the cylinder
    return v3(radius * std::cos(a), y * perPixel, radius * std::sin(a));
}

inline Image makeNebula(int w, int h)
{
    Image im(w, h);
    const double R = 0.9; // about 6 noise cells round: a few big clouds across the frame
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            V3 p = cylinder(x + 0.5, y + 0.5 - h * 0.5, w, R);
            // Gentle, low-frequency warp: it bends the clouds without marbling them.
            V3 warp = v3(fbm(p + v3(3.3, 1.1, 7.2), 3, 111), fbm(p + v3(9.1, 4.7, 2.2), 3, 112),
                         fbm(p + v3(5.5, 8.8, 1.4), 3, 113));
            V3 q = p + warp * 0.7;
            double body = fbm(q, 6, 121) * 0.5 + 0.5;
            double gas = fbm(q * 2.3 + v3(1, 2, 3), 6, 131) * 0.5 + 0.5;
            double second = fbm(q * 1.3 + v3(7, 1, 5), 6, 141) * 0.5 + 0.5;
            double dust = fbm(q * 3.0 + warp * 0.3, 6, 151) * 0.5 + 0.5;
            double hue = fbm(p * 0.6 + v3(4, 4, 4), 3, 161) * 0.5 + 0.5;

            // Most of the glow near the middle of the frame, thinning out above and below.
            double yy = (y + 0.5) / h - 0.5;
            double centre = 0.35 + 0.65 * std::exp(-yy * yy / (2 * 0.24 * 0.24));

            double dens = std::pow(smoothstep(0.42, 0.85, body), 1.6) * centre;
            double glow = dens * (0.45 + 0.9 * smoothstep(0.4, 0.85, gas));
            // A second, cooler gas layer that fills some of the gaps with blue and teal.
            double cool = std::pow(smoothstep(0.5, 0.88, second), 1.8) * centre;

            V3 deep = v3(0.002, 0.002, 0.008), blue = v3(0.05, 0.10, 0.40), magenta = v3(0.46, 0.06, 0.34),
               teal = v3(0.03, 0.30, 0.36), gold = v3(1.0, 0.55, 0.20);
            V3 tint = hue < 0.5 ? mix(blue, magenta, smoothstep(0.15, 0.5, hue))
                                : mix(magenta, teal, smoothstep(0.5, 0.85, hue));
            V3 c = deep + tint * (glow * 1.3) + mix(teal, blue, smoothstep(0.3, 0.7, gas)) * (cool * 0.8);
            // Hot cores where the gas is thickest.
            c = c + gold * (std::pow(smoothstep(0.5, 0.85, body * gas * 1.3), 2.2) * 1.1 * centre);
            // Dust lanes darken in front of everything.
            double lane = smoothstep(0.56, 0.76, dust) * smoothstep(0.3, 0.6, body);
            c = c * (1.0 - 0.7 * lane);
            im.at(x, y) = c;
        }
    return im;
}

// A Gaussian splat whose x wraps round the image.
inline void splatWrapped(Image& im, double cx, double cy, double sigma, V3 col, double reachPx)
{
    int rad = (int)std::ceil(reachPx) + 1;
    for (int y = std::max(0, (int)cy - rad); y <= std::min(im.h - 1, (int)cy + rad); ++y)
        for (int dx = -rad; dx <= rad; ++dx) {
            int xi = (int)std::floor(cx) + dx;
            double ddx = xi + 0.5 - cx, ddy = y + 0.5 - cy;
            double g = std::exp(-(ddx * ddx + ddy * ddy) / (2 * sigma * sigma));
            int x = ((xi % im.w) + im.w) % im.w;
            im.at(x, y) = im.at(x, y) + col * g;
        }
}

inline Image makeStarfield(int w, int h)
{
    Image im(w, h);
    // A faint haze of unresolved stars so the black is not dead.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            V3 p = cylinder(x + 0.5, y + 0.5 - h * 0.5, w, 2.0);
            double n = fbm(p, 5, 211) * 0.5 + 0.5;
            im.at(x, y) = v3(0.006, 0.006, 0.010) * smoothstep(0.5, 0.9, n);
        }
    Rng rng(0x57a2f1e1U);
    // The same sky at every size: as many stars, in the same places, as large against the
    // frame; a larger image only draws them with more pixels.
    const double scale = w / 1280.0;
    const int stars = 6500;
    for (int i = 0; i < stars; ++i) {
        double x = rng.next() * w, y = rng.next() * h;
        double bright = std::min(6.0, 0.03 * std::pow(rng.next(), -0.9));
        V3 col = starColour(rng.next());
        double sigma = (0.5 + 0.35 * std::min(1.0, bright / 4.0)) * scale;
        // Out to 4.5 sigma, where what is cut off is below an 8-bit step even for the
        // brightest, so no square shows round a star when the image is seen pixel for pixel.
        splatWrapped(im, x, y, sigma, col * bright, sigma * 4.5);
        if (bright > 1.5) // a soft halo round the brighter stars
            splatWrapped(im, x, y, sigma * 4.0, col * (bright * 0.02), sigma * 18.0);
        if (bright > 4.0 && rng.next() < 0.4) {
            // Four-pointed diffraction spikes on a handful of the brightest.
            double len = (6.0 + 2.5 * bright) * scale;
            // A splat every pixel: at a larger scale more of them, each as much fainter.
            for (int s = 1; s < (int)len; ++s) {
                double fall = std::pow(1.0 - s / len, 2.5) * bright * 0.035 / scale;
                V3 c = col * fall;
                splatWrapped(im, x + s, y, 0.6 * scale, c, 2 * scale);
                splatWrapped(im, x - s, y, 0.6 * scale, c, 2 * scale);
                splatWrapped(im, x, y + s, 0.6 * scale, c, 2 * scale);
                splatWrapped(im, x, y - s, 0.6 * scale, c, 2 * scale);
            }
        }
    }
    return im;
}

} // namespace sky
