// The city under water: its textures lit by the light far above through the light's
// distance map, lit windows on the walls, a pulse of light that climbs the towers with
// sineT, and the water's haze over distance.
uniform sampler2D diffuseSampler;
uniform int useDiffuseTexture;
uniform vec4 diffuseUniform;
uniform vec3 specularUniform;
uniform float glossiness;
uniform sampler2D depthMap;
uniform vec2 ldSamples[36];
uniform vec2 screenSize;
uniform vec3 seaColor;
uniform vec3 lightColor;
uniform vec3 lightDirection;
uniform vec3 lightPosition;
uniform vec3 cameraPosition;
uniform vec3 cameraPos;
uniform float sineT;

in vec3 worldPos;
in vec3 worldNormal;
in vec2 uv;
in vec4 lightClip;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

const float BIAS = 25.0;
const float HAZE = 1.0 / 6500.0;

uint hashCell(ivec3 c)
{
    uvec3 q = uvec3(c + 65536);
    uint h = q.x * 1597334677u ^ q.y * 3812015801u ^ q.z * 2798796415u;
    return (h ^ (h >> 15u)) * 2246822519u;
}

// Four taps of one of the four offset sets, the set chosen per pixel.
float shadow()
{
    if (lightClip.w <= 0.0)
        return 1.0;
    vec2 luv = lightClip.xy / lightClip.w * 0.5 + 0.5;
    vec2 texel = 1.0 / vec2(textureSize(depthMap, 0));
    float d = distance(worldPos, lightPosition);
    int set = ((int(gl_FragCoord.x) & 1) + 2 * (int(gl_FragCoord.y) & 1)) * 9;
    float lit = 0.0;
    for (int i = 0; i < 4; ++i) {
        float occ = texture(depthMap, luv + ldSamples[set + i * 2] * texel * 0.5).x;
        lit += (occ <= 0.0 || d < occ + BIAS) ? 1.0 : 0.0;
    }
    return lit * 0.25;
}

// Lit windows on the walls: a grid of cells, about a third of them lit, warm or cold.
vec3 windows(vec3 n)
{
    if (abs(n.y) > 0.4)
        return vec3(0.0);
    vec2 w = abs(n.x) > abs(n.z) ? worldPos.zy : worldPos.xy;
    vec2 cell = w / vec2(55.0, 48.0);
    vec2 f = fract(cell);
    float frame = step(0.18, f.x) * step(f.x, 0.82) * step(0.22, f.y) * step(f.y, 0.78);
    uint h = hashCell(ivec3(floor(cell), int(floor(dot(worldPos.xz, n.xz) / 40.0))));
    float on = float((h & 7u) < 3u);
    vec3 tint = (h & 8u) != 0u ? vec3(1.0, 0.62, 0.3) : vec3(0.35, 0.8, 1.0);
    return tint * frame * on * (0.5 + 0.5 * float((h >> 4u) & 255u) / 255.0);
}

void main()
{
    vec3 n = normalize(worldNormal);
    vec3 albedo = useDiffuseTexture != 0 ? texture(diffuseSampler, uv).rgb * diffuseUniform.rgb : diffuseUniform.rgb;
    vec3 v = normalize(cameraPosition - worldPos);
    vec3 l = -lightDirection;
    float lit = shadow();
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float spec = pow(max(dot(n, h), 0.0), max(glossiness, 2.0));

    // Light falls from far above: the higher floors catch more of it.
    float height = clamp((worldPos.y - 1000.0) / 5000.0, 0.0, 1.0);
    vec3 ambient = seaColor * 22.0 + lightColor * (0.25 + 0.5 * height) * (0.5 + 0.5 * n.y);
    vec3 c = albedo * (ambient + lightColor * 5.5 * ndl * lit) + specularUniform * lightColor * 5.0 * spec * lit;

    // A pulse of light climbs the towers with sineT and lights the windows it passes.
    float pulse = pow(0.5 + 0.5 * sin(worldPos.y * 0.0035 - sineT * 6.2831853), 6.0);
    c += windows(n) * (0.06 + 0.5 * pulse);

    float dist = length(cameraPos - worldPos);
    vec3 haze = seaColor * 10.0 + lightColor * 0.12;
    c = mix(c, haze, 1.0 - exp(-dist * HAZE));
    diffuseColor = vec4(c, 1.0);
    normal = vec4(n, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(dist, 0.0, 0.0, 1.0);
}
