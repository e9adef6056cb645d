// Brushed metal under one light straight above: albedo, specular and tangent-space normal
// maps, a soft shadow from the light's depth image (nine taps of one offset set),
// a sharp highlight and a dim studio reflection. The lit colour goes to the diffuse layer;
// the position layer carries w = 1, which tells the light-shaft march that geometry is
// there (the background keeps w = 0).
uniform vec3 cameraPosition;
uniform vec3 lightPos;
uniform vec3 lightColor;
uniform vec3 lightDirection;
uniform vec2 screenSize;          // size of the light's image in texels
uniform mat4 toLightScreen;
uniform sampler2D depthMap;
uniform sampler2D diffuseTex;
uniform sampler2D specularTex;
uniform sampler2D normalTex;
uniform vec2 ldSamples[36];

in vec3 worldPos;
in vec3 worldNormal;
in vec2 uv;

layout(location = 0) out vec4 diffuseColor;
layout(location = 1) out vec4 normal;
layout(location = 2) out vec4 position;
layout(location = 3) out vec4 outDepth;

const float SHADOW_BIAS = 220.0;
const float LIGHT_GAIN = 2.6;

// A point outside the light's image, or behind the light, is lit: the image only knows
// what the light sees, and the texture would otherwise repeat its far side here.
float shadow(vec3 p)
{
    vec4 clip = toLightScreen * vec4(p, 1.0);
    if (clip.w <= 0.0)
        return 1.0;
    vec2 st = clip.xy / clip.w * 0.5 + 0.5;
    if (any(lessThan(st, vec2(0.0))) || any(greaterThan(st, vec2(1.0))))
        return 1.0;
    vec2 texel = st * screenSize;
    ivec2 maxTexel = ivec2(screenSize) - 1;
    // One set for every pixel: switching sets between neighbours shows as a checker on the
    // smooth metal, where nothing blurs it afterwards.
    float lit = 0.0;
    for (int i = 0; i < 9; ++i) {
        ivec2 t = clamp(ivec2(texel + ldSamples[i] * 0.5), ivec2(0), maxTexel);
        float occluder = texelFetch(depthMap, t, 0).x;
        lit += (occluder <= 0.0 || occluder > clip.w - SHADOW_BIAS) ? 1.0 : 0.0;
    }
    return lit / 9.0;
}

// The cotangent frame from screen derivatives: the tube stores no tangents.
mat3 tangentFrame(vec3 n, vec3 p, vec2 t)
{
    vec3 dp1 = dFdx(p), dp2 = dFdy(p);
    vec2 dt1 = dFdx(t), dt2 = dFdy(t);
    vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    vec3 T = dp2perp * dt1.x + dp1perp * dt2.x;
    vec3 B = dp2perp * dt1.y + dp1perp * dt2.y;
    float invmax = inversesqrt(max(max(dot(T, T), dot(B, B)), 1e-20));
    return mat3(T * invmax, B * invmax, n);
}

void main()
{
    vec3 n0 = normalize(worldNormal);
    vec3 v = normalize(cameraPosition - worldPos);
    vec3 tn = texture(normalTex, uv).xyz * 2.0 - 1.0;
    vec3 n = normalize(tangentFrame(n0, worldPos, uv) * vec3(tn.xy * 0.8, tn.z));
    if (dot(n, v) < 0.0)
        n = n0;

    vec3 albedo = texture(diffuseTex, uv).rgb;
    float specMap = texture(specularTex, uv).r;

    vec3 l = normalize(lightPos - worldPos);
    float sh = shadow(worldPos);
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float ndh = max(dot(n, h), 0.0);
    // Whole powers by squaring: pow() is a log and an exponential per lane here, and the
    // 90th power is the 18th to the fifth.
    float ndh2 = ndh * ndh, ndh4 = ndh2 * ndh2, ndh8 = ndh4 * ndh4;
    float ndh18 = ndh8 * ndh8 * ndh2;
    float ndh36 = ndh18 * ndh18;
    float spec = ndh36 * ndh36 * ndh18 * 6.0 + ndh18 * 0.6;
    // The spot's edge: its image covers 140 degrees, the light fades well inside that.
    float cone = smoothstep(0.35, 0.75, dot(-l, normalize(lightDirection)));

    // Metal: little diffuse light, most of it in the highlight.
    vec3 key = lightColor * LIGHT_GAIN * cone * sh * (albedo * ndl * 0.4 + specMap * spec * vec3(1.0, 0.97, 0.92));
    // A studio around the knot: a dark floor, a soft sky above and one broad softbox up and
    // to the left of the camera, whose streaks along the tube make it read as metal.
    vec3 r = reflect(-v, n);
    vec3 env = vec3(0.006, 0.006, 0.009) + vec3(0.10, 0.095, 0.11) * smoothstep(-0.15, 0.9, r.y);
    float box = max(dot(r, normalize(vec3(-0.35, 0.55, 0.75))), 0.0);
    float box3 = box * box * box, box6 = box3 * box3, box12 = box6 * box6;
    env += vec3(1.0, 0.96, 0.9) * 0.9 * (box12 * box12);
    float rim = 1.0 - max(dot(n, v), 0.0), rim2 = rim * rim;
    float fresnel = 0.45 + 0.55 * (rim2 * rim2 * rim);
    vec3 reflection = env * (0.35 + specMap) * fresnel * lightColor * 1.6 * (0.6 + 0.4 * sh);
    vec3 ambient = albedo * vec3(0.010, 0.012, 0.018);

    diffuseColor = vec4(key + reflection + ambient, 1.0);
    normal = vec4(n, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(length(cameraPosition - worldPos), 0.0, 0.0, 1.0);
}
