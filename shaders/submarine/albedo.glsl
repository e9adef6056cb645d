// The submarine particles' colours, once after they are made: each one's material colour
// times its texture at the particle's place on the hull. A texture is chosen with constant
// indices because a per-particle index into a sampler array is not reliable everywhere.
// Joined after shaders/common/particle_records.glsl (MeshParticle, ParticleMaterial).
layout(local_size_x = 128) in;

layout(std430, binding = 0) readonly buffer Materials {
    ParticleMaterial materials[];
};

layout(std430, binding = 1) readonly buffer Records {
    MeshParticle records[];
};

layout(std430, binding = 2) writeonly buffer Albedos {
    vec4 albedos[];
};

const int MAX_TEXTURES = 4;
// The driver's own bindless textures take handles only in samplers declared for them.
#ifdef NATIVE_BINDLESS
layout(bindless_sampler) uniform sampler2D diffuseSamplers[MAX_TEXTURES];
#else
uniform sampler2D diffuseSamplers[MAX_TEXTURES];
#endif
uniform int numParticles;

void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(numParticles))
        return;
    vec2 uv = vec2(records[i].positionU.w, records[i].normalV.w);
    int m = clamp(int(records[i].submeshRest.x + 0.5), 0, max(materials.length() - 1, 0));
    vec3 c = materials[m].diffuse;
    int t = materials[m].textureIndex;
    for (int k = 0; k < MAX_TEXTURES; ++k)
        if (k == t)
            c *= textureLod(diffuseSamplers[k], uv, 0.0).rgb;
    albedos[i] = vec4(c, 1.0);
}
