// Moves the mesh particles, one invocation per particle in groups of 128. Two pulls act
// on each: the attractor (binding 1) at its strength times (1 + knob1.x), falling off with
// distance, and a spring back to the particle's place on the surface. So at the starting
// knobs the model streams towards the attractor and settles stretched out to it; larger
// knob1.x tears it further, -1 and below switch the pull off and the model springs back.
// The records carry no velocity: each step moves a particle along the sum of the pulls for
// the mean of this and the previous time step, which keeps the motion even when the step
// knob (knob1.y) is changed between frames.
// Joined after shaders/common/particle_records.glsl (MeshParticle, Attractor).
layout(local_size_x = 128, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Particles { MeshParticle particles[]; };
layout(std430, binding = 1) readonly buffer Attractors { Attractor attractor; };

uniform int numParticles;
uniform vec4 knob1;
uniform float dtUniform;
uniform float dtPrevUniform;

const float SPRING = 0.5;
const float MAX_MOVE = 4.0;

void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(max(numParticles, 0)))
        return;
    vec3 p = particles[i].positionU.xyz;
    vec3 rest = particles[i].submeshRest.yzw;

    vec3 toAttractor = attractor.position - p;
    float d = length(toAttractor);
    float gain = max(1.0 + knob1.x, 0.0);
    vec3 pull = d > 0.0 ? toAttractor / d * (attractor.strength * 0.01 * gain) * (d / (d + 5.0)) : vec3(0.0);
    vec3 spring = (rest - p) * SPRING;

    float dt = clamp(0.5 * (dtUniform + dtPrevUniform), 0.0, 0.5);
    vec3 move = (pull + spring) * dt;
    float len = length(move);
    if (len > MAX_MOVE)
        move *= MAX_MOVE / len;
    vec3 next = p + move;
    if (any(isnan(next)) || any(isinf(next)))
        next = rest;
    particles[i].positionU.xyz = next;
}
