// The field mesh as dark liquid chrome: the sky cube reflected with a Fresnel rise towards
// the silhouette, a thin-film tint that drifts over the surface, the two scene lights as
// soft highlights and the key light of the head.
// Joined after shaders/raymarch/decl.glsl, which gives it safeNormalize.
in vec3 worldPos;
in vec3 worldNormal;
in float filmDrift;

uniform vec3 cameraPos;
uniform vec3 lightPos[2];
uniform vec3 lightColor[2];
uniform vec3 lightDirection[2];
uniform samplerCube envMapTex;

layout(location = 0) out vec4 colorOut;
layout(location = 1) out vec4 normalOut;
layout(location = 2) out vec4 positionOut;

// Whole powers as products: the driver's pow is a logarithm and an exponential per call.
float pow3(float x) { return x * x * x; }
float pow4(float x) { float x2 = x * x; return x2 * x2; }
float pow12(float x) { float x4 = pow4(x); return x4 * x4 * x4; }
float pow40(float x) { float x4 = pow4(x); float x8 = x4 * x4; float x32 = x8 * x8 * x8 * x8; return x32 * x8; }

void main()
{
    vec3 n = safeNormalize(worldNormal);
    vec3 v = safeNormalize(cameraPos - worldPos);
    if (dot(n, v) < 0.0)
        n = -n;
    vec3 r = reflect(-v, n);
    float ndv = max(dot(n, v), 0.0);
    float fresnel = 0.08 + 0.92 * pow4(1.0 - ndv);

    vec3 env = texture(envMapTex, r).rgb;
    // Thin film: hue turns with the viewing angle and along the surface.
    float film = ndv * 2.4 + filmDrift;
    vec3 tint = 0.55 + 0.45 * cos(6.2831853 * (film + vec3(0.0, 0.33, 0.67)));

    vec3 c = env * tint * (0.35 + 1.9 * fresnel) + env * env * 1.2;
    vec3 key = normalize(vec3(-0.5, 0.6, 0.65));
    c += vec3(0.8, 0.85, 1.0) * pow40(max(dot(r, key), 0.0)) * 1.6;
    for (int i = 0; i < 2; ++i) {
        vec3 l = -lightDirection[i];
        c += lightColor[i] * (pow12(max(dot(r, l), 0.0)) * 14.0 + max(dot(n, l), 0.0) * 2.5);
    }
    c += vec3(0.35, 0.2, 0.8) * pow3(1.0 - ndv) * 0.6;

    colorOut = vec4(c, 1.0);
    normalOut = vec4(n, 1.0);
    positionOut = vec4(worldPos, 1.0);
}
