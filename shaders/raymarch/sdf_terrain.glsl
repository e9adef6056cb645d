// Terrain for the height-map scene: the height image (terrainSampler, unit 0, repeating)
// spread over 500 x 500 world units from the origin, plus a little ridged noise for the
// close range. Works in fragment and compute stages alike (explicit level of detail).
//
// knob1.x is the peak height in world units (60 while it is 0); knob2.x adds the fine
// detail (0 to 1, a touch of it at 0).
uniform sampler2D terrainSampler;

const float TERRAIN_EXTENT = 500.0;
const float TERRAIN_WATER = 6.0;

float terrainPeak() { return knob1.x > 0.0 ? knob1.x : 60.0; }

float terrainHeight(vec2 xz)
{
    float h = textureLod(terrainSampler, xz / TERRAIN_EXTENT, 0.0).r;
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
