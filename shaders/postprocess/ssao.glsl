// Forward-shading composite (behind shaders/raymarch/quad.vertex): lights the G-buffer
// with the overhead light and its shadow map, darkens creases by screen-space ambient
// occlusion over the kernel directions (storage binding 0, numSSAOSamples of them, turned
// per pixel by one of the 16 ldSamples), and puts a floor at y = 0 under everything, lit
// and shadowed the same way, where the G-buffer holds nothing.
//
// Layers (as the forward fragment file writes them): normalMap camera-space normal, w the
// occlusion mask; depthMap the depth in front of the camera (0 where nothing was drawn);
// positionMap camera position; diffuseMap albedo, w the specular strength;
// shadowMapSampler the distance from the light (0 where nothing was drawn). blurOut fades
// the picture out.
uniform sampler2D normalMap;
uniform sampler2D depthMap;
uniform sampler2D positionMap;
uniform sampler2D diffuseMap;
uniform sampler2D shadowMapSampler;
uniform mat4 toCamera;
uniform mat4 normalToCamera;
uniform mat4 toScreen;
uniform mat4 toLightClip;
uniform int numSSAOSamples;
uniform float blurOut;
uniform vec2 ldSamples[16];

layout(std430, binding = 0) readonly buffer SsaoKernel { vec4 kernelDirections[]; };

in vec2 texCoord;

layout(location = 0) out vec4 color;

const vec3 LIGHT_POS = vec3(0.0, 25.0, 0.0);
const vec3 LIGHT_COLOR = vec3(1.35, 1.2, 1.0);
const float SSAO_RADIUS = 0.9;

vec3 safeNormal(vec3 v)
{
    float len = length(v);
    return len > 0.0 ? v / len : vec3(0.0, 0.0, 1.0);
}

float shadowAt(vec3 world)
{
    vec4 clip = toLightClip * vec4(world, 1.0);
    if (clip.w <= 0.0)
        return 1.0;
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        return 1.0;
    float dist = length(world - LIGHT_POS);
    vec2 texel = 1.0 / vec2(textureSize(shadowMapSampler, 0));
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            float stored = texture(shadowMapSampler, uv + vec2(x, y) * texel * 1.5).r;
            lit += (stored <= 0.0 || stored > dist - 0.08 * dist / 25.0 - 0.05) ? 1.0 : 0.0;
        }
    return lit / 9.0;
}

float ambientOcclusion(vec3 p, vec3 n, mat4 projection)
{
    int count = clamp(numSSAOSamples, 0, 64);
    if (count == 0)
        return 1.0;
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec2 turn = ldSamples[(pixel.x & 3) + 4 * (pixel.y & 3)];
    vec3 seed = normalize(vec3(turn, 0.35));
    vec3 t = seed - n * dot(seed, n);
    t = dot(t, t) > 1e-6 ? normalize(t) : normalize(cross(n, vec3(0.0, 1.0, 0.3)));
    mat3 tbn = mat3(t, cross(n, t), n);
    float occlusion = 0.0;
    for (int i = 0; i < count; ++i) {
        float scale = mix(0.2, 1.0, float(i + 1) / float(count));
        vec3 s = p + tbn * kernelDirections[i].xyz * (SSAO_RADIUS * scale * scale);
        vec4 clip = projection * vec4(s, 1.0);
        if (clip.w <= 0.0)
            continue;
        vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
        if (texture(depthMap, uv).r <= 0.0)
            continue;
        vec4 there = texture(positionMap, uv);
        float range = smoothstep(0.0, 1.0, SSAO_RADIUS / max(abs(p.z - there.z), 1e-4));
        occlusion += (there.z >= s.z + 0.02 ? 1.0 : 0.0) * range;
    }
    return 1.0 - occlusion / float(count);
}

void main()
{
    mat4 cameraToWorld = inverse(toCamera);
    mat4 projection = toScreen * cameraToWorld;
    vec4 position = texture(positionMap, texCoord);
    vec3 l;
    vec3 col;
    if (texture(depthMap, texCoord).r > 0.0) {
        vec3 pc = position.xyz;
        vec4 normalMask = texture(normalMap, texCoord);
        vec3 nc = safeNormal(normalMask.xyz);
        vec4 albedo = texture(diffuseMap, texCoord);
        vec3 world = (cameraToWorld * vec4(pc, 1.0)).xyz;
        vec3 nw = normalize(mat3(cameraToWorld) * nc);
        l = normalize(LIGHT_POS - world);
        float ao = mix(1.0, ambientOcclusion(pc, nc, projection), normalMask.w);
        float shadow = shadowAt(world + nw * 0.05);
        float diffuse = max(dot(nw, l), 0.0);
        vec3 v = normalize((cameraToWorld * vec4(0.0, 0.0, 0.0, 1.0)).xyz - world);
        float spec = pow(max(dot(nw, normalize(l + v)), 0.0), 40.0) * albedo.w;
        col = albedo.rgb * (LIGHT_COLOR * diffuse * shadow + vec3(0.30, 0.29, 0.33) * ao) +
              LIGHT_COLOR * spec * shadow;
    } else {
        // The floor: the camera ray through this pixel meets y = 0.
        vec2 ndc = texCoord * 2.0 - 1.0;
        mat4 inverseProjection = inverse(projection);
        vec4 nearP = inverseProjection * vec4(ndc, 0.0, 1.0);
        vec4 farP = inverseProjection * vec4(ndc, 1.0, 1.0);
        vec3 a = (cameraToWorld * vec4(nearP.xyz / nearP.w, 1.0)).xyz;
        vec3 b = (cameraToWorld * vec4(farP.xyz / farP.w, 1.0)).xyz;
        vec3 rd = normalize(b - a);
        vec3 backdrop = mix(vec3(0.05, 0.05, 0.07), vec3(0.13, 0.12, 0.15), texCoord.y);
        col = backdrop;
        if (rd.y < -1e-4) {
            float t = -a.y / rd.y;
            vec3 world = a + rd * t;
            l = normalize(LIGHT_POS - world);
            float checker = mod(floor(world.x * 0.5) + floor(world.z * 0.5), 2.0);
            vec3 floorColor = mix(vec3(0.30, 0.29, 0.27), vec3(0.36, 0.34, 0.31), checker);
            float pool = exp(-dot(world.xz, world.xz) * 0.004);   // the light's pool on the floor
            col = floorColor * (LIGHT_COLOR * max(l.y, 0.0) * shadowAt(world) * pool + vec3(0.08, 0.085, 0.1));
            col = mix(col, backdrop, smoothstep(40.0, 140.0, t));
        }
    }
    color = vec4(col * (1.0 - clamp(blurOut, 0.0, 1.0)), 1.0);
}
