// The city as glowing points: each particle takes the baked light of its lightmapped
// texture at its own texture coordinate (looked up once when the city is built), a touch of
// the red key light on the faces turned to it, and fog towards the sky colour with
// distance. Sprites grow as they come close; near ones turn into soft out-of-focus rings.
// Joined after shaders/raymarch/decl.glsl, which gives it safeNormalize.
layout(location = 0) in vec4 posAttrib;      // position (city mesh), u
layout(location = 1) in vec4 normalAttrib;   // normal (city mesh), v
layout(location = 2) in float submeshAttrib;
layout(location = 3) in vec4 bakedAttrib;      // the lightmap texel under the particle

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform vec3 lightPos;
uniform vec3 lightDirection;
uniform vec3 cameraPosition;
uniform vec3 lightColor;
uniform vec3 fogColor;
uniform float particleSize;   // sprite diameter in pixels at REFERENCE_DISTANCE, 640 x 360 screen
uniform float sceneScale;     // the screen's width over 640 columns (at least 1)
uniform float particleDim;    // brightness of the whole city

out vec4 spriteColor;
out float ringMix;            // 0 a sharp dot, 1 an out-of-focus ring

const float REFERENCE_DISTANCE = 2000.0;
const float FOG_DENSITY = 1.0 / 70000.0;
const float NEAR_FOCUS = 700.0;

void main()
{
    vec4 world = posToWorld * vec4(posAttrib.xyz, 1.0);
    vec3 n = safeNormalize((normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz);

    // The lightmaps hold the final colour: lit windows and light strips on dark walls. Each
    // point takes its texel as it is (no filtering), so a point is a window or a wall; the
    // walls are lifted a little so the buildings keep their shape in the dark.
    vec3 c = bakedAttrib.rgb;
    c = c * 2.2 + vec3(0.022, 0.026, 0.050);
    float key = max(dot(n, -safeNormalize(lightDirection)), 0.0);
    c += lightColor * key * 0.12;

    // Each particle keeps a brightness of its own, so the city sparkles.
    uint hv = uint(gl_VertexID) * 2654435761u;
    hv ^= hv >> 15u;
    float twinkle = 0.65 + 0.7 * float(hv & 1023u) / 1023.0;

    float dist = length(world.xyz - cameraPosition);
    float fog = 1.0 - exp(-dist * FOG_DENSITY);
    c = mix(c * twinkle * particleDim, fogColor, fog);

    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    float w = max(gl_Position.w, 1.0);
    ringMix = 1.0 - smoothstep(NEAR_FOCUS * 0.4, NEAR_FOCUS, w);
    // Sized on a 640 x 360 screen, then scaled as the projection scales the city: every
    // sprite keeps its size beside the buildings at any size and shape, the smallest and
    // the capped near rings too.
    float up = sceneScale;
    float size = particleSize * (REFERENCE_DISTANCE / w) * (1.0 + ringMix);
    gl_PointSize = clamp(size, 1.0, 24.0) * up;
    // Sprites smaller than a pixel keep their light by being more opaque, large rings
    // spread theirs thinly.
    float alpha = clamp(0.9 * (1.0 - 0.7 * ringMix), 0.0, 1.0);
    spriteColor = vec4(c, alpha);
}
