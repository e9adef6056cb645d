// The city under water: its textures lit by the light far above through the light's
// distance map, the bright texels of the facades glowing as lit windows, a pulse of light
// that climbs the towers with sineT and lights the windows it passes, and the water's haze
// over distance.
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

const float HAZE = 1.0 / 6500.0;

// Four taps of one of the four offset sets, the set chosen per pixel.
// The light is 12000 units away and its texels are 40 to 80 units wide on the ground: the
// slack grows where the surface turns away from it.
float shadow(float ndl)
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
        lit += (occ <= 0.0 || d < occ + 60.0 + 160.0 * (1.0 - ndl)) ? 1.0 : 0.0;
    }
    return lit * 0.25;
}

void main()
{
    vec3 n = normalize(worldNormal);
    // The nearest level of the mipmap chain: blending two levels reads twice the texels, the
    // dearest part of this shader on a software rasteriser, for a difference the facades'
    // haze does not show.
    vec3 albedo = diffuseUniform.rgb;
    if (useDiffuseTexture != 0)
        albedo *= textureLod(diffuseSampler, uv, floor(textureQueryLod(diffuseSampler, uv).y + 0.5)).rgb;
    vec3 v = normalize(cameraPosition - worldPos);
    vec3 l = -lightDirection;
    float ndl = max(dot(n, l), 0.0);
    float lit = shadow(ndl);
    vec3 h = normalize(l + v);
    float spec = pow(max(dot(n, h), 0.0), max(glossiness, 2.0));

    // Light falls from far above: the higher floors catch more of it.
    float height = clamp((worldPos.y - 1000.0) / 5000.0, 0.0, 1.0);
    vec3 ambient = seaColor * 9.0 + lightColor * (0.12 + 0.4 * height) * (0.45 + 0.55 * n.y);
    vec3 c = albedo * (ambient + lightColor * 7.0 * ndl * lit) + specularUniform * lightColor * 6.0 * spec * lit;

    // Bright texels are windows: they glow by themselves, more where the pulse passes.
    float pulse = 0.5 + 0.5 * sin(worldPos.y * 0.0032 - sineT * 6.2831853);
    pulse *= pulse;
    pulse *= pulse;
    pulse *= pulse;
    float window = smoothstep(0.45, 0.8, max(max(albedo.r, albedo.g), albedo.b)) * step(abs(n.y), 0.5);
    c += albedo * albedo * window * (0.12 + 0.9 * pulse);

    float dist = length(cameraPos - worldPos);
    vec3 haze = seaColor * 8.0 + lightColor * 0.05;
    c = mix(c, haze, 1.0 - exp(-dist * HAZE));
    diffuseColor = vec4(c, 1.0);
    normal = vec4(n, 1.0);
    position = vec4(worldPos, 1.0);
    outDepth = vec4(dist, 0.0, 0.0, 1.0);
}
