// Mesh particles as lit point sprites: the material's diffuse colour, times its texture
// where it has one, lit by a point light at the camera (lightPos, world space).
// Joined after shaders/common/particle_records.glsl (ParticleMaterial).
layout(location = 0) in vec4 posAttrib;      // position, u
layout(location = 1) in vec4 normalAttrib;   // normal, v
layout(location = 2) in float submeshAttrib;

layout(std430, binding = 0) readonly buffer Materials { ParticleMaterial materials[]; };

const int MAX_TEXTURES = 8;
// The driver's own bindless textures take handles only in samplers declared for them.
#ifdef NATIVE_BINDLESS
layout(bindless_sampler) uniform sampler2D diffuseSamplers[MAX_TEXTURES];
#else
uniform sampler2D diffuseSamplers[MAX_TEXTURES];
#endif
uniform mat4 toScreen;
uniform mat4 posToWorld;
uniform mat4 normalToWorld;
uniform vec3 lightPos;

out vec3 particleColor;

void main()
{
    ParticleMaterial m = materials[int(submeshAttrib + 0.5)];
    vec3 albedo = m.diffuse;
    // Constant indices only: a per-particle index into a sampler array is not reliable.
    vec2 uv = vec2(posAttrib.w, normalAttrib.w);
    for (int k = 0; k < MAX_TEXTURES; ++k)
        if (k == m.textureIndex)
            albedo *= textureLod(diffuseSamplers[k], uv, 0.0).rgb;

    vec3 world = (posToWorld * vec4(posAttrib.xyz, 1.0)).xyz;
    vec3 n = (normalToWorld * vec4(normalAttrib.xyz, 0.0)).xyz;
    float nl = length(n);
    n = nl > 0.0 ? n / nl : vec3(0.0, 1.0, 0.0);
    vec3 l = lightPos - world;
    float dist = length(l);
    l = dist > 0.0 ? l / dist : vec3(0.0, 1.0, 0.0);
    float diffuse = abs(dot(n, l));   // both sides of thin parts are seen
    // The light sits at the eye, so the half vector is the light direction itself.
    float spec = pow(max(dot(n, l), 0.0), 24.0) * 0.4;
    particleColor = albedo * (0.3 + 1.2 * diffuse) + m.specular * spec;

    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);
    gl_PointSize = clamp(10.0 / max(gl_Position.w, 0.1), 2.0, 8.0);
}
