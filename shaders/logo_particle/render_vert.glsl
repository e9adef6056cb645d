// Particle pass: one point sprite per particle. Lighting and the shadow lookup are done
// here, once per particle; the fragment stage only shapes the sprite. Particles are a few
// pixels wide, so nothing is lost, and the vertex stage runs once where the fragment
// stage would run a dozen times.
// Joined after shaders/raymarch/decl.glsl (safeNormalize) and
// shaders/common/particle_records.glsl (ParticleMaterial).
layout(location = 0) in vec4 posAttrib;      // position (model space), u
layout(location = 1) in vec4 normalAttrib;   // normal (model space), v
layout(location = 2) in float submeshAttrib;

layout(std430, binding = 0) readonly buffer Materials {
    ParticleMaterial materials[];
};

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform mat4 toLightClip;    // model to the light's clip space
uniform vec3 lightPos;
uniform vec3 lightColor;
uniform vec3 cameraDir;
uniform sampler2D shadowMapTex;
uniform vec2 shadowMapSize;  // texels; the same as the screen's (the G-buffer's viewport)
uniform float particleSize;  // sprite diameter in pixels of a 640 x 360 screen
uniform float sceneLines;    // the lines of the 16:9 screen as wide as this one
uniform vec2 ldSamples[36];  // four sets of 3 x 3 filter offsets in texels

// Flat: a sprite is a few pixels of one particle, so nothing varies across it, and flat
// inputs spare the fragment stage an interpolation per component and pixel.
flat out vec3 particleColor;
flat out vec3 worldNormal;
flat out vec3 worldPos;
flat out float viewDepth;
// The sprite's centre in window pixels (xy) and 2 / its diameter (z): the fragment stage
// shapes the disc from gl_FragCoord, which is there anyway, where gl_PointCoord would be one
// more input set up for every point and interpolated in every pixel.
flat out vec3 spriteShape;

// The light is dim and blue; this brings its contribution up beside the ambient term.
const float LIGHT_GAIN = 3.2;
// Distances in the shadow map are compared with this slack (world units) so that a
// particle does not shadow its neighbours on the same surface.
const float SHADOW_BIAS = 0.6;
const float LOGO_DISTANCE = 50.0;

// Fraction of the light's image around the particle's place that sees the light: two 2 x 2
// texel gathers, at the first and last cell of one of the four 3 x 3 offset sets. Each
// particle takes its own set, so neighbours sample different points and the penumbra comes
// out smooth rather than banded. The vertex stage runs on one thread, so every read here
// adds to the frame: a gather brings four texels' distances for little more than one texel
// read, so eight texels cost less than five single reads did, for the same penumbra.
float shadowFactor(float distanceToLight)
{
    vec4 clip = toLightClip * vec4(posAttrib.xyz, 1.0);
    if (clip.w <= 0.0)
        return 1.0;
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        return 1.0;
    vec2 texel = uv * shadowMapSize;
    int set = (gl_VertexID & 3) * 9;
    float lit = 0.0;
    for (int i = 0; i < 9; i += 8) {
        vec4 occluder = textureGather(shadowMapTex, (texel + ldSamples[set + i]) / shadowMapSize, 0);
        // Lit where nothing was drawn (0) or where the nearest thing is not in front.
        vec4 open = max(vec4(lessThanEqual(occluder, vec4(0.0))),
                        vec4(greaterThan(occluder, vec4(distanceToLight - SHADOW_BIAS))));
        lit += dot(open, vec4(0.125));
    }
    return lit;
}

void main()
{
    vec4 world = posToWorld * vec4(posAttrib.xyz, 1.0);
    worldPos = world.xyz;
    vec3 n = safeNormalize((normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz);
    worldNormal = n;

    int m = clamp(int(submeshAttrib + 0.5), 0, max(materials.length() - 1, 0));
    vec3 albedo = materials[m].diffuse;
    vec3 specular = materials[m].specular;

    vec3 toLight = lightPos - world.xyz;
    float dist = length(toLight);
    vec3 l = toLight / max(dist, 1e-4);
    vec3 v = -safeNormalize(cameraDir);
    float shadow = shadowFactor(dist);

    // Wrapped diffuse keeps the faces turned slightly away from the light from going flat.
    float wrapped = max((dot(n, l) + 0.35) / 1.35, 0.0);
    vec3 h = safeNormalize(l + v);
    // Powers by products: pow is an exponential and a logarithm, and this stage runs on one
    // thread for every particle.
    float c1 = max(dot(n, h), 0.0);
    float c2 = c1 * c1;
    float c4 = c2 * c2;
    float c8 = c4 * c4;
    float spec = c8 * c8 * c8;   // the 24th power
    float facing = max(dot(n, v), 0.0);

    vec3 ambient = albedo * (0.10 + 0.24 * facing);
    vec3 key = lightColor * LIGHT_GAIN * (albedo * wrapped + specular * spec) * shadow;
    float away = 1.0 - facing;
    vec3 rim = lightColor * 0.8 * (away * away * away);
    // Each particle keeps its own brightness, so the surface glitters instead of looking
    // evenly painted.
    uint hv = uint(gl_VertexID) * 2654435761u;
    hv ^= hv >> 15u;
    float twinkle = 0.7 + 0.6 * float(hv & 1023u) / 1023.0;
    particleColor = clamp((ambient + key + rim) * twinkle, 0.0, 1.0);

    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    viewDepth = gl_Position.w;
    // The sprite keeps its size beside the logo across sizes and shapes of the screen (the
    // projection scales the logo with the screen's width) and grows as it comes closer.
    float w = max(gl_Position.w, 1e-3);
    // The clamps too were set on a 640 x 360 screen and grow with wider ones.
    float up = max(sceneLines / 360.0, 1.0);
    gl_PointSize = clamp(particleSize * (sceneLines / 360.0) * (LOGO_DISTANCE / w), up, 48.0 * up);
    spriteShape = vec3((gl_Position.xy / w * 0.5 + 0.5) * shadowMapSize, 2.0 / gl_PointSize);
}
