// Combines the blurred copies of the bright pass into one glow. Each level is wider than
// the one before; the wider levels are also spread by a ring of taps and weigh more, so
// the glow has a bright core and a long soft falloff, like light scattered in a lens.
//
// blurLevels[i]: level i (texture unit i); numLevels: how many are bound (0 gives none).
uniform sampler2D blurLevels[5];
uniform int numLevels;

in vec2 texCoord;

layout(location = 0) out vec4 bloomColor;

vec3 bloomLevelTap(sampler2D level, vec2 uv, vec2 texel)
{
    uv = clamp(uv, 0.5 * texel, vec2(1.0) - 0.5 * texel);
    return textureLod(level, uv, 0.0).rgb;
}

// The level, further spread by a ring of eight taps of the given radius (in texels). The
// radius stays near the level's own width (its sigma is 3 sqrt(i + 1) texels), so the
// ring widens the falloff without leaving a pattern or a rim.
vec3 bloomLevel(sampler2D level, float radius)
{
    vec2 texel = 1.0 / vec2(textureSize(level, 0));
    vec3 c = bloomLevelTap(level, texCoord, texel);
    if (radius <= 0.0)
        return c;
    vec3 ring = vec3(0.0);
    for (int k = 0; k < 8; ++k) {
        float a = float(k) * 0.78539816339744830962 + 0.39269908169872415481;
        ring += bloomLevelTap(level, texCoord + vec2(cos(a), sin(a)) * radius * texel, texel);
    }
    return 0.5 * c + 0.5 * (ring / 8.0);
}

void main()
{
    // Constant indices only: a sampler array indexed by anything else is not reliable.
    vec3 sum = vec3(0.0);
    float total = 0.0;
    if (numLevels > 0) { sum += 0.8 * bloomLevel(blurLevels[0], 0.0); total += 0.8; }
    if (numLevels > 1) { sum += 0.9 * bloomLevel(blurLevels[1], 3.0); total += 0.9; }
    if (numLevels > 2) { sum += 1.0 * bloomLevel(blurLevels[2], 5.0); total += 1.0; }
    if (numLevels > 3) { sum += 1.1 * bloomLevel(blurLevels[3], 7.0); total += 1.1; }
    if (numLevels > 4) { sum += 1.2 * bloomLevel(blurLevels[4], 8.0); total += 1.2; }
    bloomColor = vec4(total > 0.0 ? sum / total : vec3(0.0), 1.0);
}
