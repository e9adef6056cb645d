// The head particles' step: each particle is drawn back to its place on the head, swirled
// by a curl field and pulled towards seven attractors. integrationStep scales the whole
// step (0 stops it); with curlStep and attractorPower at 0 the head re-forms.
// Joined after shaders/common/particle_records.glsl (MeshParticle, Attractor) and
// shaders/common/space_particle_step.glsl (its uniforms, MaxAttractors, sineCurl).
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Particles { MeshParticle particles[]; };
layout(std430, binding = 1) readonly buffer Attractors { Attractor attractors[]; };

// A value of its own for every particle, from its rest position.
float particleHash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }

void main()
{
    int i = int(gl_GlobalInvocationID.x);
    if (i >= numParticles)
        return;
    vec3 p = particles[i].positionU.xyz;
    vec3 rest = vec3(particles[i].submeshRest.y, particles[i].submeshRest.z, particles[i].submeshRest.w);
    float h = particleHash(rest);

    vec3 home = (rest - p) * 3.0;
    vec3 swirl = sineCurl(p * 1.7 + rest * 0.6) * curlStep;
    vec3 pull = vec3(0.0);
    int used = min(numAttractors, attractors.length());
    for (int k = 0; k < MaxAttractors; ++k) {
        vec4 at = (k < used) ? vec4(attractors[k].position, attractors[k].strength) : vec4(0.0);
        vec3 a = at.xyz - p;
        float d2 = dot(a, a) + 0.25;
        // Each particle favours a few of the attractors, so the streams separate.
        float favour = fract(h * 7.0 + float(k) * 0.618);
        pull += a * inversesqrt(d2) * at.w * favour / (1.0 + d2);
    }
    pull *= attractorPower * 0.02;

    float dt = clamp(dtUniform, 0.0, 0.1) * integrationStep;
    vec3 v = home + swirl + pull;
    // One step never carries a particle further than a third of the head.
    float len = length(v * dt);
    if (len > 0.33)
        v *= 0.33 / len;
    p += v * dt;
    if (any(isnan(p)) || any(isinf(p)))
        p = rest;
    particles[i].positionU.xyz = p;
}
