// The head's particles as square sprites (a disc's area), lit once per particle here: the material's own
// colour under the scene's two violet lights, a cold key from the upper left, and a rim
// that catches the god-ray light behind the head.
// Joined after shaders/raymarch/decl.glsl (safeNormalize) and
// shaders/common/particle_records.glsl (ParticleMaterial).
layout(location = 0) in vec4 posAttrib;      // position (model space), u
layout(location = 1) in vec4 normalAttrib;   // normal (model space), v
layout(location = 2) in float submeshAttrib;

layout(std430, binding = 0) readonly buffer Materials { ParticleMaterial materials[]; };

uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform vec3 cameraPos;
uniform vec3 lightPos[2];
uniform vec3 lightColor[2];
uniform vec3 lightDirection[2];
uniform float AlphaUniform;
uniform float sceneLines;   // the lines of the 16:9 screen as wide as this one; sprite sizes
                            // are given for 360 lines, and follow the head as the projection
                            // scales it with the screen's width

out vec3 particleColor;
out vec3 worldNormal;
out vec3 worldPos;

void main()
{
    vec4 world = posToWorld * vec4(posAttrib.xyz, 1.0);
    worldPos = world.xyz;
    vec3 n = safeNormalize((normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz);
    worldNormal = n;
    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);

    int m = clamp(int(submeshAttrib + 0.5), 0, materials.length() - 1);
    vec3 albedo = materials[m].diffuse;
    vec3 spec = materials[m].specular;
    vec3 v = safeNormalize(cameraPos - world.xyz);

    // The scene lights are dim by design; they tint, the key and rim carry the form.
    vec3 c = albedo * 0.05;
    for (int i = 0; i < 2; ++i) {
        vec3 l = -lightDirection[i];
        float ndl = max(dot(n, l), 0.0);
        c += albedo * lightColor[i] * ndl * 9.0;
    }
    vec3 key = normalize(vec3(-0.5, 0.6, 0.65));
    float ndk = max(dot(n, key), 0.0);
    vec3 hk = safeNormalize(key + v);
    c += albedo * vec3(0.75, 0.8, 1.0) * ndk * 0.6;
    c += spec * vec3(0.9, 0.85, 1.0) * pow(max(dot(n, hk), 0.0), 24.0) * 0.8;
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    c += vec3(0.55, 0.35, 1.0) * rim * 0.7;
    particleColor = c;

    float w = max(gl_Position.w, 1.0);
    gl_PointSize = clamp(8500.0 / w, 1.5, 6.0) * (0.886 * sceneLines / 360.0);   // the disc's area
}
