// Bright pass: the parts of the picture brighter than THRESHOLD, scaled by LUMINANCE,
// filtered down to the output's size. Reads only its own uniforms and texCoord, which
// both full-screen vertex shaders provide, and declares nothing the shared includes
// declare, so it can follow them or stand alone.
//
// inImage: scene colour (may be larger than the output); LUMINANCE: strength of the glow;
// THRESHOLD: brightness (largest channel) where the glow begins, with a soft knee below
// it; OFFSET: footprint of the filter in input texels, the spread of the glow.
uniform sampler2D inImage;
uniform float LUMINANCE;
uniform float THRESHOLD;
uniform float OFFSET;

in vec2 texCoord;

layout(location = 0) out vec4 brightColor;

// Single pixels far brighter than this (a sun, a numerical spike) would flood the glow.
const float BRIGHT_PASS_CEILING = 64.0;

vec3 brightPassTap(vec2 uv, vec2 texel)
{
    // Inside the image by half a texel (clamped wrap modes blend in a black border), at
    // level 0 so the filter is bilinear.
    uv = clamp(uv, 0.5 * texel, vec2(1.0) - 0.5 * texel);
    vec3 c = textureLod(inImage, uv, 0.0).rgb;
    if (any(isnan(c)) || any(isinf(c)))
        return vec3(0.0);
    return clamp(c, vec3(0.0), vec3(BRIGHT_PASS_CEILING));
}

void main()
{
#ifdef VELMORA_KNOBS_GLSL
    float threshold = knob1.x;
    float strength = 1.0 + knob5.x;
    float offset = knob1.z;
#else
    float threshold = THRESHOLD;
    float strength = LUMINANCE;
    float offset = OFFSET;
#endif
    vec2 texel = 1.0 / vec2(textureSize(inImage, 0));
    // Five bilinear taps, a tent over about (2 OFFSET + 2) input texels: enough to
    // average a 2:1 reduction without shimmering on small highlights.
    vec2 r = texel * max(offset, 0.25);
    vec3 c = 0.5 * brightPassTap(texCoord, texel);
    c += 0.125 * brightPassTap(texCoord + vec2(r.x, r.y), texel);
    c += 0.125 * brightPassTap(texCoord + vec2(-r.x, r.y), texel);
    c += 0.125 * brightPassTap(texCoord + vec2(r.x, -r.y), texel);
    c += 0.125 * brightPassTap(texCoord + vec2(-r.x, -r.y), texel);

    // Soft threshold: a quadratic knee of width THRESHOLD around it, so highlights fade
    // into the glow instead of switching on.
    float brightness = max(c.r, max(c.g, c.b));
    float knee = max(threshold * 0.5, 1.0e-4);
    float soft = clamp(brightness - threshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee);
    float keep = max(soft, brightness - threshold) / max(brightness, 1.0e-4);

    brightColor = vec4(c * keep * max(strength, 0.0), 1.0);
}
