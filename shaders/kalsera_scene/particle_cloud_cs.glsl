// The particle cloud's step: the ring of particles swirled by a curl field and pulled
// towards the attractors, held to its rest position loosely.
// Joined after shaders/common/particle_records.glsl (MeshParticle, Attractor) and
// shaders/common/space_particle_step.glsl (its uniforms, MaxAttractors, sineCurl).
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Particles { MeshParticle particles[]; };
layout(std430, binding = 1) readonly buffer Attractors { Attractor attractors[]; };

void main()
{
    int i = int(gl_GlobalInvocationID.x);
    if (i >= numParticles)
        return;
    vec3 p = particles[i].positionU.xyz;
    vec3 rest = particles[i].submeshRest.yzw;
    vec3 v = (rest - p) * 0.5 + sineCurl(p * 0.2) * curlStep;
    int used = min(numAttractors, attractors.length());
    for (int k = 0; k < MaxAttractors; ++k) {
        vec4 at = (k < used) ? vec4(attractors[k].position, attractors[k].strength) : vec4(0.0);
        vec3 a = at.xyz - p;
        float d2 = dot(a, a) + 1.0;
        v += a * inversesqrt(d2) * at.w * attractorPower * 0.001 / d2;
    }
    p += v * clamp(dtUniform, 0.0, 0.1) * integrationStep;
    if (any(isnan(p)) || any(isinf(p)))
        p = rest;
    particles[i].positionU.xyz = p;
}
