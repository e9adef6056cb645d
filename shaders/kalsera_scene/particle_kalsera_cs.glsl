// The head particles' step: each particle is drawn back to its place on the head, swirled
// by a curl field and pulled towards seven attractors. integrationStep scales the whole
// step (0 stops it); with curlStep and attractorPower at 0 the head re-forms.
// Joined after shaders/common/particle_records.glsl (MeshParticle, Attractor).
layout(local_size_x = 128) in;

layout(std430, binding = 0) buffer Particles { MeshParticle particles[]; };
layout(std430, binding = 1) readonly buffer Attractors { Attractor attractors[]; };

uniform int numParticles;
uniform float curlStep;
uniform float integrationStep;
uniform float dtUniform;
uniform int numAttractors;
uniform float attractorPower;
// The scene's seven attractors (fewer by numAttractors), in a loop of constant length: it
// is unrolled, and a read at a constant index is one load for all the invocations run
// together, where a loop to the uniform count reads every attractor lane by lane.
const int MaxAttractors = 7;

// A value of its own for every particle, from its rest position.
float particleHash(vec3 p) { return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453); }

// A divergence-free swirl: the curl of a vector potential of crossed sine waves, two
// octaves, cheap enough for every particle in every frame.
vec3 sineCurl(vec3 p)
{
    vec3 c = vec3(0.0);
    float amp = 1.0;
    for (int o = 0; o < 2; ++o) {
        float ax = cos(p.y * 1.3 + p.z * 0.7), ay = cos(p.z * 1.1 + p.x * 0.9), az = cos(p.x * 1.7 + p.y * 0.5);
        c += amp * vec3(0.5 * az - 1.1 * ay, 0.7 * ax - 1.7 * az, 0.9 * ay - 1.3 * ax);
        p = vec3(p.z * 1.9 + 3.1, p.x * 1.9 - 1.7, p.y * 1.9 + 0.6);
        amp *= 0.5;
    }
    return c * 0.5;
}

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
