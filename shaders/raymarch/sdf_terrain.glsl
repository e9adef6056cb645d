// Terrain for the height-map scene: the height image (terrainSampler, unit 0) repeating
// over every 500 x 500 world units, plus a little ridged noise for the close range. The
// image holds 16 bits per height (red the high byte, green the low byte), so it is read
// texel by texel and interpolated here: filtering the two bytes apart would tear the
// slopes at every carry. Works in fragment and compute stages alike.
//
// knob1.x is the peak height in world units (60 while it is 0); knob2.x adds the fine
// detail (0 to 1, a touch of it at 0).
uniform sampler2D terrainSampler;

const float TERRAIN_EXTENT = 500.0;
const float TERRAIN_WATER = 6.0;

float terrainPeak() { return knob1.x > 0.0 ? knob1.x : 60.0; }

float terrainTexel(ivec2 c, ivec2 size)
{
    c = ((c % size) + size) % size;
    vec3 t = texelFetch(terrainSampler, c, 0).rgb;
    return (floor(t.r * 255.0 + 0.5) * 256.0 + floor(t.g * 255.0 + 0.5)) / 65535.0;
}

// Bilinear between the four texels around xz, wrapping at the image's edges.
float terrainImageHeight(vec2 xz)
{
    ivec2 size = textureSize(terrainSampler, 0);
    vec2 p = xz / TERRAIN_EXTENT * vec2(size) - 0.5;
    ivec2 i = ivec2(floor(p));
    vec2 f = p - floor(p);
    float a = terrainTexel(i, size), b = terrainTexel(i + ivec2(1, 0), size);
    float c = terrainTexel(i + ivec2(0, 1), size), d = terrainTexel(i + ivec2(1, 1), size);
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

float terrainHeight(vec2 xz)
{
    float h = terrainImageHeight(xz);
    float detail = 1.0 - abs(gradientNoise(xz * 0.09));
    detail = detail * detail * (0.6 + 2.4 * clamp(knob2.x, 0.0, 1.0));
    return h * terrainPeak() + detail * smoothstep(0.15, 0.5, h);
}

// A height field is not a true distance: half the vertical gap keeps the march safe on
// the steep faces.
float map(vec3 p) { return 0.5 * (p.y - terrainHeight(p.xz)); }

// 0 rock, 1 grass, 2 snow, 3 wet sand at the water line.
float mapMaterial(vec3 p)
{
    float rel = p.y / terrainPeak();
    if (p.y < TERRAIN_WATER + 1.0)
        return 3.0;
    if (rel > 0.72)
        return 2.0;
    return rel < 0.42 ? 1.0 : 0.0;
}
