#pragma once
// The six text overlays of the tone mapper: title, credits, three scene cards and the
// end card, set in DejaVu (fonts-dejavu-core) with stb_truetype.
//
// Format and orientation, decided once for every overlay:
//   - 1920 x 1080 (the frame's 16:9), 8-bit RGBA with straight (not premultiplied)
//     alpha, transparent everywhere but the lettering. The tone mapper blends with
//         colour = mix(colour, overlay.rgb, overlay.a * overlayAlpha)
//     Fully transparent texels carry the colour of the dark halo around the letters, so
//     neither bilinear filtering nor the mipmaps bleed a bright or black fringe in.
//   - Rows are stored top-down, as an image viewer shows them: the first row of the
//     PNG is the top row of the screen. The upload does not flip, so that row lands at
//     t = 0, and the tone mapper samples the overlay at (s, 1 - t) of the full-screen
//     strip (whose t = 0 is the bottom of the screen), which puts it back on top.
//   - Each card has a soft dark halo so it reads over bright scenes and a faint glow in
//     its accent colour so it sits in the bloom of dark ones.
#include "tools/common/ToolFiles.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace overlays {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCount = 6;

struct Rgb {
    float r, g, b;
};

struct Font {
    std::string data;
    stbtt_fontinfo info{};
    bool load(const std::string& path)
    {
        return tool::readFile(path, data) && stbtt_InitFont(&info, (const unsigned char*)data.data(), 0) != 0;
    }
};

// The faces, all from fonts-dejavu-core.
struct Fonts {
    Font sans, sansBold, serif, serifBold;
    bool load(const std::string& dir)
    {
        return sans.load(dir + "/DejaVuSans.ttf") && sansBold.load(dir + "/DejaVuSans-Bold.ttf") &&
               serif.load(dir + "/DejaVuSerif.ttf") && serifBold.load(dir + "/DejaVuSerif-Bold.ttf");
    }
};

inline std::vector<int> utf8(const std::string& s)
{
    std::vector<int> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        int cp, n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3f);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// A run of text in one face, size and colour.
struct Span {
    const Font* font;
    std::string text;
    float size;        // pixel height of the em
    float tracking;    // extra advance after each letter, in em
    Rgb colour;
};

inline float spanWidth(const Span& s)
{
    float scale = stbtt_ScaleForMappingEmToPixels(&s.font->info, s.size);
    std::vector<int> cps = utf8(s.text);
    float w = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&s.font->info, cps[i], &adv, &lsb);
        w += adv * scale;
        if (i + 1 < cps.size())
            w += stbtt_GetCodepointKernAdvance(&s.font->info, cps[i], cps[i + 1]) * scale + s.tracking * s.size;
    }
    return w;
}

inline float capHeight(const Font& f, float size)
{
    int x0, y0, x1, y1;
    stbtt_GetCodepointBox(&f.info, 'H', &x0, &y0, &x1, &y1);
    return y1 * stbtt_ScaleForMappingEmToPixels(&f.info, size);
}

// A coverage layer of one colour, y down like the rows of the file.
struct Layer {
    Rgb colour;
    std::vector<float> cov = std::vector<float>((size_t)kWidth * kHeight, 0.0f);
    void add(int x, int y, float c)
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return;
        float& v = cov[(size_t)y * kWidth + x];
        v = std::min(1.0f, v + c);
    }
};

struct Card {
    std::vector<Layer> layers;
    Rgb glow{0.5f, 0.7f, 1.0f};
    float glowSigma = 4.0f, glowStrength = 0.3f;
    Rgb shadow{0.0f, 0.01f, 0.03f};
    float shadowSigma = 12.0f, shadowStrength = 0.6f;
    float shadowGain = 2.4f;   // > 1 makes the halo dense close to the letters, soft outside
    // A dark plate in the shadow colour behind the whole card, platePad pixels beyond its
    // lettering with soft edges: the halo alone leaves grey letters on a bright or busy
    // picture, the plate keeps them at a readable contrast over anything.
    float plateStrength = 0.72f, platePad = 44.0f, plateSoftness = 16.0f;

    Layer& layer(Rgb c)
    {
        for (Layer& l : layers)
            if (l.colour.r == c.r && l.colour.g == c.g && l.colour.b == c.b)
                return l;
        layers.push_back(Layer{c});
        return layers.back();
    }

    // Sets a span with its baseline at y, starting at x (sub-pixel positions kept).
    // Returns the pen position after the span, including the tracking after its last
    // letter so that spans can follow one another.
    float text(const Span& s, float x, float y)
    {
        Layer& l = layer(s.colour);
        const stbtt_fontinfo* f = &s.font->info;
        float scale = stbtt_ScaleForMappingEmToPixels(f, s.size);
        std::vector<int> cps = utf8(s.text);
        std::vector<unsigned char> bmp;
        for (size_t i = 0; i < cps.size(); ++i) {
            float ix = std::floor(x), iy = std::floor(y);
            float fx = x - ix, fy = y - iy;
            int x0, y0, x1, y1;
            stbtt_GetCodepointBitmapBoxSubpixel(f, cps[i], scale, scale, fx, fy, &x0, &y0, &x1, &y1);
            int w = x1 - x0, h = y1 - y0;
            if (w > 0 && h > 0) {
                bmp.assign((size_t)w * h, 0);
                stbtt_MakeCodepointBitmapSubpixel(f, bmp.data(), w, h, w, scale, scale, fx, fy, cps[i]);
                for (int yy = 0; yy < h; ++yy)
                    for (int xx = 0; xx < w; ++xx)
                        if (unsigned char c = bmp[(size_t)yy * w + xx])
                            l.add((int)ix + x0 + xx, (int)iy + y0 + yy, c / 255.0f);
            }
            int adv, lsb;
            stbtt_GetCodepointHMetrics(f, cps[i], &adv, &lsb);
            x += adv * scale + s.tracking * s.size;
            if (i + 1 < cps.size())
                x += stbtt_GetCodepointKernAdvance(f, cps[i], cps[i + 1]) * scale;
        }
        return x;
    }

    // A horizontal hairline from x0 to x1 centred on y, `thickness` pixels, fading out
    // over `fade` pixels at both ends.
    void hairline(Rgb c, float x0, float x1, float y, float thickness, float fade)
    {
        Layer& l = layer(c);
        for (int py = (int)std::floor(y - thickness); py <= (int)std::ceil(y + thickness); ++py) {
            // Exact coverage of the pixel row by the band [y - t/2, y + t/2].
            float top = std::max((float)py, y - thickness * 0.5f);
            float bottom = std::min((float)py + 1.0f, y + thickness * 0.5f);
            float vy = std::max(0.0f, bottom - top);
            if (vy <= 0)
                continue;
            for (int px = (int)std::floor(x0); px <= (int)std::ceil(x1); ++px) {
                float cx = px + 0.5f;
                float e = std::min(cx - x0, x1 - cx);
                if (e <= 0)
                    continue;
                float t = std::min(1.0f, e / fade);
                l.add(px, py, vy * t * t * (3.0f - 2.0f * t));
            }
        }
    }

    // A small diamond (a square on its corner) of half-diagonal r, centred at (cx, cy).
    void diamond(Rgb c, float cx, float cy, float r)
    {
        Layer& l = layer(c);
        for (int py = (int)std::floor(cy - r - 1); py <= (int)std::ceil(cy + r + 1); ++py)
            for (int px = (int)std::floor(cx - r - 1); px <= (int)std::ceil(cx + r + 1); ++px) {
                // 4 x 4 supersampling is plenty for a shape this small.
                int in = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        float x = px + (sx + 0.5f) / 4.0f, y = py + (sy + 0.5f) / 4.0f;
                        in += std::fabs(x - cx) + std::fabs(y - cy) <= r;
                    }
                if (in)
                    l.add(px, py, in / 16.0f);
            }
    }
};

// The box of the texels with any coverage, inclusive; x1 = y1 = -1 when there is none.
inline void inkBox(const std::vector<float>& cov, int& x0, int& y0, int& x1, int& y1)
{
    x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (cov[(size_t)y * kWidth + x] > 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
}

// Separable Gaussian blur of a full-frame layer, limited to the box that can change.
inline std::vector<float> blur(const std::vector<float>& src, float sigma)
{
    int r = (int)std::ceil(3.0f * sigma);
    std::vector<float> k(2 * r + 1);
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[i + r] = std::exp(-0.5f * i * i / (sigma * sigma));
    for (float& v : k)
        v /= sum;
    int x0, y0, x1, y1;
    inkBox(src, x0, y0, x1, y1);
    std::vector<float> out((size_t)kWidth * kHeight, 0.0f);
    if (x1 < 0)
        return out;
    x0 = std::max(0, x0 - r);
    y0 = std::max(0, y0 - r);
    x1 = std::min(kWidth - 1, x1 + r);
    y1 = std::min(kHeight - 1, y1 + r);
    std::vector<float> tmp((size_t)kWidth * kHeight, 0.0f);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float a = 0;
            for (int i = -r; i <= r; ++i) {
                int xx = x + i;
                if (xx >= 0 && xx < kWidth)
                    a += k[i + r] * src[(size_t)y * kWidth + xx];
            }
            tmp[(size_t)y * kWidth + x] = a;
        }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float a = 0;
            for (int i = -r; i <= r; ++i) {
                int yy = y + i;
                if (yy >= 0 && yy < kHeight)
                    a += k[i + r] * tmp[(size_t)yy * kWidth + x];
            }
            out[(size_t)y * kWidth + x] = a;
        }
    return out;
}

// 1 over the box of the lettering grown by pad pixels on every side, 0 elsewhere.
inline std::vector<float> plateMask(const std::vector<float>& cov, float pad)
{
    int x0, y0, x1, y1;
    inkBox(cov, x0, y0, x1, y1);
    std::vector<float> m(cov.size(), 0.0f);
    if (x1 < 0)
        return m;
    int p = (int)std::lround(pad);
    for (int y = std::max(0, y0 - p); y <= std::min(kHeight - 1, y1 + p); ++y)
        for (int x = std::max(0, x0 - p); x <= std::min(kWidth - 1, x1 + p); ++x)
            m[(size_t)y * kWidth + x] = 1.0f;
    return m;
}

inline uint8_t toByte(float v) { return (uint8_t)std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f); }

// Composites halo, glow and lettering and returns straight-alpha RGBA rows, the top row
// of the screen first.
inline std::vector<uint8_t> render(const Card& card)
{
    size_t n = (size_t)kWidth * kHeight;
    std::vector<float> all(n, 0.0f);
    for (const Layer& l : card.layers)
        for (size_t i = 0; i < n; ++i)
            all[i] = std::min(1.0f, all[i] + l.cov[i]);
    std::vector<float> shadow = blur(all, card.shadowSigma);
    std::vector<float> glow = blur(all, card.glowSigma);
    std::vector<float> plate = blur(plateMask(all, card.platePad), card.plateSoftness);

    std::vector<uint8_t> px(n * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            size_t i = (size_t)y * kWidth + x;
            // Premultiplied "over", bottom to top: halo, glow, then each layer.
            float r = 0, g = 0, b = 0, a = 0;
            auto over = [&](Rgb c, float alpha) {
                alpha = std::min(1.0f, std::max(0.0f, alpha));
                r = c.r * alpha + r * (1 - alpha);
                g = c.g * alpha + g * (1 - alpha);
                b = c.b * alpha + b * (1 - alpha);
                a = alpha + a * (1 - alpha);
            };
            over(card.shadow, card.plateStrength * plate[i]);
            over(card.shadow, card.shadowStrength * std::min(1.0f, card.shadowGain * shadow[i]));
            over(card.glow, card.glowStrength * glow[i]);
            for (const Layer& l : card.layers)
                over(l.colour, l.cov[i]);
            uint8_t* p = &px[i * 4];
            uint8_t a8 = toByte(a);
            if (a8 == 0) {
                p[0] = toByte(card.shadow.r);
                p[1] = toByte(card.shadow.g);
                p[2] = toByte(card.shadow.b);
                p[3] = 0;
            } else {
                p[0] = toByte(r / a);
                p[1] = toByte(g / a);
                p[2] = toByte(b / a);
                p[3] = a8;
            }
        }
    return px;
}

// ---------------------------------------------------------------------------------
// The cards. Positions are in pixels of the 1920 x 1080 frame, y down from the top.

constexpr Rgb kWhite{0.96f, 0.98f, 1.0f};

inline Card titleCard(const Fonts& f)
{
    // "Velmora by Quistrel", one line of widely spaced serif capitals and lower case,
    // the "by" quieter; a hairline with a small diamond underneath. Set just above the
    // middle of the frame, clear of the particle logo below it.
    Card c;
    c.glow = {0.45f, 0.68f, 1.0f};
    c.glowSigma = 6.0f;
    c.glowStrength = 0.35f;
    c.shadowSigma = 14.0f;
    c.shadowStrength = 0.6f;
    c.platePad = 26.0f;   // the line is wide: a close plate keeps most of the frame clear
    c.plateSoftness = 12.0f;
    const float size = 104.0f, track = 0.09f;
    Rgb soft{0.62f, 0.74f, 0.92f};
    Span a{&f.serif, "Velmora ", size, track, kWhite};
    Span b{&f.serif, "by ", size, track, soft};
    Span q{&f.serif, "Quistrel", size, track, kWhite};
    float w = spanWidth(a) + track * size + spanWidth(b) + track * size + spanWidth(q);
    float x = (kWidth - w) * 0.5f;
    float base = 0.32f * kHeight + capHeight(f.serif, size) * 0.5f;
    x = c.text(a, x, base);
    x = c.text(b, x, base);
    c.text(q, x, base);
    float ly = base + 0.42f * size;
    Rgb line{0.76f, 0.86f, 1.0f};
    c.hairline(line, kWidth * 0.5f - 360.0f, kWidth * 0.5f - 20.0f, ly, 2.0f, 170.0f);
    c.hairline(line, kWidth * 0.5f + 20.0f, kWidth * 0.5f + 360.0f, ly, 2.0f, 170.0f);
    c.diamond(line, kWidth * 0.5f, ly, 7.0f);
    return c;
}

inline Card creditsCard(const Fonts& f)
{
    // Three lines, role and name either side of a centred middle dot, the dots in a
    // column: "code · Vesk" and so on.
    Card c;
    c.glow = {0.45f, 0.7f, 1.0f};
    c.glowSigma = 4.0f;
    c.glowStrength = 0.3f;
    c.shadowSigma = 8.0f;
    c.shadowStrength = 0.72f;
    c.shadowGain = 2.6f;
    const float size = 44.0f;
    Rgb role{0.66f, 0.78f, 0.95f}, dot{0.5f, 0.78f, 1.0f};
    const char* lines[3][2] = {{"code", "Vesk"}, {"music", "Lumarch"}, {"graphics", "Oriel"}};
    float lead = 1.75f * size;
    float first = 0.5f * kHeight - lead + capHeight(f.sans, size) * 0.5f;
    for (int i = 0; i < 3; ++i) {
        float base = first + i * lead;
        Span r{&f.sans, lines[i][0], size, 0.12f, role};
        Span d{&f.sans, "\xc2\xb7", size, 0.0f, dot};
        Span n{&f.sansBold, lines[i][1], size, 0.05f, kWhite};
        float dw = spanWidth(d);
        float gap = 0.45f * size;
        c.text(r, kWidth * 0.5f - dw * 0.5f - gap - spanWidth(r), base);
        c.text(d, kWidth * 0.5f - dw * 0.5f, base);
        c.text(n, kWidth * 0.5f + dw * 0.5f + gap, base);
    }
    return c;
}

inline Card sceneCard(const Fonts& f, const char* numeral, const char* title, Rgb accent)
{
    // Lower third, left: a spaced roman numeral in the scene's accent colour with a
    // hairline running on from it, the title in serif beneath.
    Card c;
    c.glow = accent;
    c.glowSigma = 5.0f;
    c.glowStrength = 0.3f;
    c.shadowSigma = 10.0f;
    c.shadowStrength = 0.68f;
    const float left = 0.085f * kWidth;
    const float titleSize = 78.0f, numSize = 38.0f;
    float titleBase = 0.84f * kHeight;
    float numBase = titleBase - capHeight(f.serif, titleSize) - 0.55f * titleSize;
    Span num{&f.serifBold, numeral, numSize, 0.14f, accent};
    float x = c.text(num, left + 2.0f, numBase);
    float mid = numBase - capHeight(f.serifBold, numSize) * 0.5f;
    c.hairline(accent, x + 0.5f * numSize, x + 0.5f * numSize + 240.0f, mid, 2.0f, 110.0f);
    Span t{&f.serif, title, titleSize, 0.035f, kWhite};
    c.text(t, left, titleBase);
    return c;
}

inline Card endCard(const Fonts& f)
{
    // "thank you for watching" centred in serif; the production and year spaced small
    // beneath a short hairline.
    Card c;
    c.glow = {1.0f, 0.82f, 0.55f};   // the final grade is golden; the glow follows it
    c.glowSigma = 6.0f;
    c.glowStrength = 0.3f;
    c.shadowSigma = 11.0f;
    c.shadowStrength = 0.66f;
    const float size = 72.0f, small = 30.0f;
    Span t{&f.serif, "thank you for watching", size, 0.06f, kWhite};
    float base = 0.47f * kHeight;
    c.text(t, (kWidth - spanWidth(t)) * 0.5f, base);
    Rgb soft{0.92f, 0.86f, 0.74f};
    float ly = base + 0.62f * size;
    c.hairline(soft, kWidth * 0.5f - 180.0f, kWidth * 0.5f + 180.0f, ly, 2.0f, 120.0f);
    Span s{&f.sans, "Velmora \xe2\x80\x94 Quistrel 2026", small, 0.22f, soft};
    c.text(s, (kWidth - spanWidth(s)) * 0.5f, ly + 0.62f * size + capHeight(f.sans, small) * 0.5f);
    return c;
}

// Overlay i (1 to 6) as the tone mapper numbers its files.
inline Card card(const Fonts& f, int i)
{
    switch (i) {
    case 1:
        return titleCard(f);
    case 2:
        return creditsCard(f);
    case 3:
        return sceneCard(f, "I", "the drowned city", {0.52f, 0.9f, 0.86f});
    case 4:
        return sceneCard(f, "II", "a sea of quiet stars", {0.76f, 0.68f, 1.0f});
    case 5:
        return sceneCard(f, "III", "the burning corridor", {1.0f, 0.7f, 0.4f});
    default:
        return endCard(f);
    }
}

} // namespace overlays
