// Carries every particle along transDirection (per second at 60 steps a second), each at
// its own speed around the common one so the cloud streaks instead of moving as a block.
// A particle that has drifted more than WRAP_DISTANCE from its rest position starts over
// from there, so a stream keeps flowing and never leaves the scene.
// Joined after shaders/common/gpu_particle.glsl (GpuParticle).
layout(local_size_x = 64) in;

layout(std430, binding = 0) buffer Particles { GpuParticle particles[]; };

uniform uint numParticles;
uniform vec3 transDirection;

const float STEP = 1.0 / 60.0;
const float WRAP_DISTANCE = 40.0;

void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (i >= numParticles || i >= uint(particles.length()))
        return;
    GpuParticle p = particles[i];
    float speed = 1.0 + 0.35 * p.direction.x;
    vec3 pos = p.position.xyz + (transDirection * speed + p.direction.xyz * length(transDirection) * 0.15) * STEP;
    if (distance(pos, p.restPosition.xyz) > WRAP_DISTANCE)
        pos = p.restPosition.xyz;
    particles[i].position = vec4(pos, 1.0);
}
