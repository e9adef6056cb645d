#pragma once
// The six colour-grading tables of the tone mapper, as small colour maths.
//
// Layout and orientation, decided once for every table:
//   - A table is a 32 x 32 x 32 RGB cube stored as a PNG 32 pixels wide and 1024 tall:
//     32 slices of 32 x 32, one below the other. Texel (x, y, z) is pixel (x, 32 z + y),
//     x the red index, y the green index, z the blue index; index i stands for i / 31.
//   - Row 0 is the first row of the PNG (the top row in an image viewer) and holds
//     green 0, blue 0. The tone mapper uploads the decoded pixels as they lie in memory
//     with glTexImage3D (x fastest, then y, then z) and never flips them, so in the
//     shader texture(colorGradingLUT, rgb) addresses s = red, t = green, r = blue. To hit
//     texel centres the shader should sample at rgb * (31.0 / 32.0) + 0.5 / 32.0.
//   - 8-bit RGB, no alpha: three bytes a texel, 96 bytes a row, which keeps GL's default
//     unpack alignment of 4.
// Table 0 is the exact identity; 1 to 5 suit the five scenes in playing order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lut {

constexpr int kSize = 32;
constexpr int kWidth = kSize;
constexpr int kHeight = kSize * kSize;
constexpr int kTableCount = 6;

struct Rgb {
    double r, g, b;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

inline double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
inline double smoothstep(double e0, double e1, double v)
{
    double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}
// Rec. 709 luma of display-referred values: what the eye reads as brightness here.
inline double luma(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// One grade, applied in this order: lift / gamma / gain per channel, split toning,
// saturation and the pull toward the orange-teal axis, the contrast S-curve, and a soft shoulder that rolls highlights off
// instead of clipping them. Every step maps [0, 1] into [0, 1].
struct Grade {
    Rgb lift{0, 0, 0};          // raises (or, negative, crushes) the blacks per channel
    Rgb gamma{1, 1, 1};         // > 1 brightens the mid-tones of that channel
    Rgb gain{1, 1, 1};          // scales the whites
    Rgb shadowTint{0, 0, 0};    // added where the image is dark
    Rgb highlightTint{0, 0, 0}; // added where the image is bright
    double saturation = 1.0;    // 1 keeps the chroma, 0 is grey
    double axisPull = 0.0;      // 0..1: fades the chroma that lies off the orange-teal axis
    double contrast = 1.0;      // exponent of the S-curve around the pivot; 1 is flat
    double pivot = 0.5;         // the value the S-curve leaves in place
    double shoulder = 1.0;      // values above this are rolled off softly toward 1
};

inline double liftGammaGain(double v, double lift, double gamma, double gain)
{
    v = gain * (v + lift * (1.0 - v));
    return std::pow(clamp01(v), 1.0 / gamma);
}

// A monotonic S-curve: a power curve mirrored about the pivot.
inline double sCurve(double v, double k, double p)
{
    v = clamp01(v);
    if (k == 1.0)
        return v;
    if (v < p)
        return p * std::pow(v / p, k);
    return 1.0 - (1.0 - p) * std::pow((1.0 - v) / (1.0 - p), k);
}

// Values above k approach 1 along a tanh instead of meeting it at a corner.
inline double shoulder(double v, double k)
{
    if (k >= 1.0 || v <= k)
        return v;
    double w = 1.0 - k;
    return k + w * std::tanh((v - k) / w);
}

inline Rgb apply(const Grade& g, Rgb c)
{
    c.r = liftGammaGain(c.r, g.lift.r, g.gamma.r, g.gain.r);
    c.g = liftGammaGain(c.g, g.lift.g, g.gamma.g, g.gain.g);
    c.b = liftGammaGain(c.b, g.lift.b, g.gamma.b, g.gain.b);

    double l = luma(c);
    double ws = 1.0 - smoothstep(0.0, 0.55, l);
    double wh = smoothstep(0.4, 1.0, l);
    c = c + g.shadowTint * ws + g.highlightTint * wh;

    l = luma(c);
    Rgb chroma = Rgb{c.r - l, c.g - l, c.b - l} * g.saturation;
    if (g.axisPull > 0.0) {
        // The orange direction, with its luma taken out so the pull keeps brightness;
        // teal is its negative. Chroma across the axis fades, chroma along it stays.
        Rgb o{1.0, 0.5, -0.25};
        double ol = luma(o);
        o = Rgb{o.r - ol, o.g - ol, o.b - ol};
        double oo = o.r * o.r + o.g * o.g + o.b * o.b;
        double along = (chroma.r * o.r + chroma.g * o.g + chroma.b * o.b) / oo;
        Rgb onAxis = o * along;
        Rgb across{chroma.r - onAxis.r, chroma.g - onAxis.g, chroma.b - onAxis.b};
        chroma = onAxis + across * (1.0 - g.axisPull);
    }
    c = Rgb{l, l, l} + chroma;

    c.r = shoulder(sCurve(c.r, g.contrast, g.pivot), g.shoulder);
    c.g = shoulder(sCurve(c.g, g.contrast, g.pivot), g.shoulder);
    c.b = shoulder(sCurve(c.b, g.contrast, g.pivot), g.shoulder);
    return {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
}

// The grades, one per scene.
inline Grade grade(int index)
{
    Grade g;
    switch (index) {
    case 1:
        // Particle logo: ink-deep shadows, highlights that glint blue-cyan like ice.
        g.lift = {-0.035, -0.03, -0.015};
        g.gamma = {0.96, 1.0, 1.05};
        g.gain = {0.95, 1.02, 1.08};
        g.shadowTint = {-0.01, 0.0, 0.02};
        g.highlightTint = {-0.035, 0.015, 0.045};
        g.saturation = 1.05;
        g.contrast = 1.18;
        g.pivot = 0.42;
        g.shoulder = 0.85;
        break;
    case 2:
        // Under-water city: milky teal blacks, reds absorbed, green-teal light from above.
        g.lift = {0.015, 0.06, 0.065};
        g.gamma = {0.9, 1.04, 1.02};
        g.gain = {0.84, 0.99, 0.95};
        g.shadowTint = {-0.01, 0.02, 0.025};
        g.highlightTint = {-0.01, 0.03, 0.005};
        g.saturation = 0.86;
        g.contrast = 0.94;
        g.pivot = 0.45;
        g.shoulder = 0.8;
        break;
    case 3:
        // Space: indigo-violet shadows against warm, star-like highlights, a firmer curve.
        g.lift = {-0.01, -0.025, 0.0};
        g.gamma = {1.0, 0.97, 1.03};
        g.gain = {1.03, 0.99, 0.97};
        g.shadowTint = {0.02, -0.01, 0.055};
        g.highlightTint = {0.045, 0.018, -0.035};
        g.saturation = 1.08;
        g.contrast = 1.22;
        g.pivot = 0.45;
        g.shoulder = 0.85;
        break;
    case 4:
        // Tunnel: the blockbuster look, teal shadows and orange highlights, hard contrast.
        g.lift = {-0.02, -0.01, 0.0};
        g.gamma = {1.02, 1.0, 0.98};
        g.gain = {1.04, 1.0, 0.94};
        g.shadowTint = {-0.055, 0.02, 0.06};
        g.highlightTint = {0.075, 0.025, -0.065};
        g.saturation = 1.2;
        g.axisPull = 0.35;
        g.contrast = 1.32;
        g.pivot = 0.46;
        g.shoulder = 0.82;
        break;
    case 5:
        // Final: golden and soft, a little faded like film stock, blacks never quite black.
        g.lift = {0.035, 0.028, 0.015};
        g.gamma = {1.04, 1.0, 0.95};
        g.gain = {1.02, 0.97, 0.85};
        g.shadowTint = {0.01, 0.0, -0.01};
        g.highlightTint = {0.05, 0.028, -0.04};
        g.saturation = 0.82;
        g.contrast = 1.08;
        g.pivot = 0.4;
        g.shoulder = 0.72;
        break;
    default:
        break;   // 0: identity
    }
    return g;
}

inline uint8_t toByte(double v) { return (uint8_t)std::lround(clamp01(v) * 255.0); }

// The table as 8-bit RGB rows, first row first (32 x 1024 x 3 bytes).
inline std::vector<uint8_t> buildTable(int index)
{
    std::vector<uint8_t> px((size_t)kWidth * kHeight * 3);
    Grade g = grade(index);
    for (int z = 0; z < kSize; ++z)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                Rgb in{x / 31.0, y / 31.0, z / 31.0};
                // The identity is written from the indices themselves so that no
                // rounding of the colour maths can move it off the grid.
                Rgb out = index == 0 ? in : apply(g, in);
                uint8_t* p = &px[(((size_t)z * kSize + y) * kWidth + x) * 3];
                p[0] = toByte(out.r);
                p[1] = toByte(out.g);
                p[2] = toByte(out.b);
            }
    return px;
}

} // namespace lut
