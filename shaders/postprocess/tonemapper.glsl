// The final image: scene colour plus glow, exposure, a filmic curve, the colour grade of
// the current part, the overlay image and the fades, with a touch of vignette and grain.
//
// Order, and why:
//   1. scene (optionally blurred by blurOut) + bloom, both linear HDR
//   2. exposure, vignette       still linear, so they act like light
//   3. filmic curve (ACES fit)  HDR to [0, 1] with a soft shoulder and rich toe
//   4. sRGB encoding            the grading tables are made in display space
//   5. colour grade             32^3 table, r along x, g along rows, b along slices
//   6. overlay                  titles keep their own colours, untouched by the grade
//   7. fade                     towards the grey level fadeColor by fadeMix, last, so a
//                               full fade is exactly that colour
//   8. grain and dither         hide banding in dark gradients and slow fades
//
// Define VELMORA_SKIP_GRADING in a file before this one to see the picture without its
// grade (used to check the tables).
uniform sampler2D inImage;          // scene colour, linear HDR
uniform sampler2D bloomImage;       // glow, half size
// The overlay's unit from the start, before the first frame that shows one sets it: the
// tone mapper leaves that unit empty while no overlay is shown, which makes its read free.
layout(binding = 2) uniform sampler2D overlay;   // overlay image; first image row at t = 0
uniform sampler3D colorGradingLUT;
uniform float exposure;
uniform float blurOut;              // 0 sharp .. 1 fully blurred
uniform float fadeMix;              // 0 picture .. 1 fade colour
uniform float fadeColor;            // grey level of the fade: 0 black, 1 white
uniform float time;                 // seconds, for the grain
uniform float grainSize;            // pixels per grain: the screen's shorter side over 360 lines
uniform int useOverlay;
uniform float overlayAlpha;
// The overlay keeps its own proportions, fitted inside the screen and centred: the screen's
// uv about the centre times this is the overlay's (1 along the axis it fills, more along the
// one it leaves bare at both ends).
uniform vec2 overlayScale;

in vec2 texCoord;

layout(location = 0) out vec4 fragColor;

const float TM_LUT_SIZE = 32.0;
const float TM_GRAIN = 0.012;       // film grain amplitude in display units, midtones

vec2 tmInside(sampler2D s, vec2 uv)
{
    // Half a texel inside: clamped wrap modes blend a black border in on some drivers.
    vec2 h = 0.5 / vec2(textureSize(s, 0));
    return clamp(uv, h, vec2(1.0) - h);
}

vec3 tmSanitize(vec3 c)
{
    // One NaN or infinite pixel from a scene must not turn into a black or white hole.
    if (any(isnan(c)) || any(isinf(c)))
        return vec3(0.0);
    return max(c, vec3(0.0));
}

vec3 tmScene(vec2 uv) { return tmSanitize(textureLod(inImage, tmInside(inImage, uv), 0.0).rgb); }

// Interleaved gradient noise: a per-pixel value in [0, 1) that dithers without visible
// structure.
float tmPixelNoise(vec2 pixel, float frame)
{
    pixel += frame * vec2(47.0, 17.0) * 0.695;
    return fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715))));
}

// The scene under uv, blurred by amount (0 sharp .. 1) towards a disc of 24 taps on a
// golden-angle spiral, turned per pixel so that the taps never form a pattern; radius up to
// 4% of the height of the 16:9 picture as wide as this one, so that the blur is as wide
// beside the scene at every shape of the screen (the projection keeps the horizontal field
// of view). The texel under uv is the loop's first turn and a sharp picture
// leaves after it: a software rasteriser runs a branch's body, masked, for every pixel and
// runs a loop until no pixel wants another turn, and a loop that tests at its end takes no
// turn beyond the ones it needs, where one that tests first takes one more, masked.
vec3 tmSceneBlurred(vec2 uv, float amount)
{
    vec2 size = vec2(textureSize(inImage, 0));
    float radius = amount * 0.04 * (size.x * 0.5625);
    float turn = tmPixelNoise(gl_FragCoord.xy, 0.0) * 6.28318530717958647692;
    // Each tap's direction is the one before turned by the golden angle (cos, sin).
    const vec2 GOLDEN = vec2(-0.73736887, 0.67549029);
    vec2 d = vec2(cos(turn), sin(turn));
    vec2 offset = vec2(0.0);
    int taps = amount > 0.0 ? 24 : 0;
    vec3 sharp = vec3(0.0);
    vec3 sum = vec3(0.0);
    int i = 0;
    do {
        vec3 c = tmScene(uv + offset / size);
        if (i == 0)
            sharp = c;
        else
            sum += c;
        offset = d * (sqrt((float(i) + 0.5) / 24.0) * radius);
        d = vec2(d.x * GOLDEN.x - d.y * GOLDEN.y, d.x * GOLDEN.y + d.y * GOLDEN.x);
        ++i;
    } while (i <= taps);
    return taps > 0 ? mix(sharp, sum / 24.0, smoothstep(0.0, 0.35, amount)) : sharp;
}

// Filmic curve: the ACES reference rendering and output transforms, fitted (input in
// linear sRGB primaries, output in [0, 1] display-linear).
vec3 tmAcesFilmic(vec3 c)
{
    const mat3 toAces = mat3(0.59719, 0.07600, 0.02840,
                             0.35458, 0.90834, 0.13383,
                             0.04823, 0.01566, 0.83777);
    const mat3 fromAces = mat3(1.60475, -0.10208, -0.00327,
                               -0.53108, 1.10813, -0.07276,
                               -0.07367, -0.00605, 1.07602);
    vec3 v = toAces * c;
    vec3 a = v * (v + 0.0245786) - 0.000090537;
    vec3 b = v * (0.983729 * v + 0.4329510) + 0.238081;
    return clamp(fromAces * (a / b), 0.0, 1.0);
}

// The sRGB curve 1.055 c^(1/2.4) - 0.055 as a sum of c^(1/4), c^(1/2), c and c^(3/2), from
// two square roots (within 0.0003 of the exact curve, a thirteenth of an 8-bit step): pow is
// an exponential and a logarithm per channel and pixel on a software rasteriser.
vec3 tmEncodeSrgb(vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    vec3 s = sqrt(c);
    vec3 q = sqrt(s);
    vec3 curve = -0.072201 + 0.264389 * q + 0.897093 * s + c * (-0.120076 + 0.030919 * s);
    return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}

vec3 tmGrade(vec3 c)
{
    // Texel centres span [0.5 / 32, 31.5 / 32]: 0 and 1 land on the first and last entry.
    vec3 coord = clamp(c, 0.0, 1.0) * ((TM_LUT_SIZE - 1.0) / TM_LUT_SIZE) + 0.5 / TM_LUT_SIZE;
    return textureLod(colorGradingLUT, coord, 0.0).rgb;
}

void main()
{
    vec2 uv = texCoord;

    vec3 hdr = tmSceneBlurred(uv, clamp(blurOut, 0.0, 1.0));

    vec3 glow = tmSanitize(textureLod(bloomImage, tmInside(bloomImage, uv), 0.0).rgb);
    vec3 c = (hdr + glow) * max(exposure, 0.0);

    // Gentle vignette: a quarter stop at the corners of a 16:9 frame.
    vec2 fromCentre = (uv - 0.5) * vec2(1.0, 0.5625);
    c *= 1.0 - 0.55 * dot(fromCentre, fromCentre);

    c = tmEncodeSrgb(tmAcesFilmic(c));

#ifndef VELMORA_SKIP_GRADING
    c = tmGrade(c);
#endif

    if (useOverlay != 0) {
        vec2 ouv = uv * overlayScale + (0.5 - 0.5 * overlayScale);
        // Read everywhere, so the mipmap's derivatives hold at the overlay's edges; nothing
        // of it shows in the bands it leaves bare.
        vec4 ov = texture(overlay, vec2(ouv.x, 1.0 - ouv.y));
        float inside = float(all(lessThanEqual(abs(ouv - 0.5), vec2(0.5))));
        c = mix(c, ov.rgb, clamp(ov.a * overlayAlpha, 0.0, 1.0) * inside);
    }

    c = mix(c, vec3(clamp(fadeColor, 0.0, 1.0)), clamp(fadeMix, 0.0, 1.0));

    // Grain strongest in the midtones, none in pure black or white (so fades end clean),
    // plus a triangular dither of one output step against banding.
    // The grain is as coarse on a large screen as on the 360-line one it was tuned on (a
    // portrait screen counts its width); the dither stays at one pixel, where the banding is.
    float frame = floor(time * 24.0);
    float n0 = tmPixelNoise(floor(gl_FragCoord.xy / max(grainSize, 1.0)), frame);
    float n1 = tmPixelNoise(gl_FragCoord.xy, frame);
    float n2 = tmPixelNoise(gl_FragCoord.xy + vec2(113.0, 71.0), frame + 7.0);
    float lum = dot(c, vec3(0.2126, 0.7152, 0.0722));
    float grainAmount = TM_GRAIN * 4.0 * lum * (1.0 - lum);
    c += (n0 - 0.5) * grainAmount;
    vec3 edge = step(vec3(0.0005), c) * step(c, vec3(0.9995));
    c += (n1 + n2 - 1.0) * (1.0 / 255.0) * edge;

    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
