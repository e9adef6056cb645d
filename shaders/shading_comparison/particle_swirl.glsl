// A scene move pass: each particle circles the vertical axis through its rest position on
// a ring set by its direction, bobbing with the normal's free float as its phase; where the
// scene has a BVH the step stops short of the first surface in its way. sceneType scales
// the swirl (0 holds every particle at rest).
// Joined after shaders/raymarch/decl.glsl (TAU), shaders/bvh/bvh.glsl (bvhHit) and
// shaders/common/gpu_particle.glsl (GpuParticle), as the particle system joins every scene
// move pass.
layout(local_size_x = 64) in;

layout(std430, binding = 0) buffer Particles { GpuParticle particles[]; };

uniform uint numParticles;
uniform float sceneType;

const float STEP = 1.0 / 60.0;

void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (i >= numParticles || i >= uint(particles.length()))
        return;
    GpuParticle p = particles[i];
    float phase = p.normal.w + STEP * (0.6 + 0.4 * p.direction.y) * sceneType;
    float radius = 0.5 + 1.5 * abs(p.direction.x);
    vec3 target = p.restPosition.xyz + sceneType * vec3(radius * cos(phase * TAU), 0.4 * sin(phase * TAU * 2.0),
                                                        radius * sin(phase * TAU)) - sceneType * vec3(radius, 0.0, 0.0);
    vec3 step = target - p.position.xyz;
    float len = length(step);
    if (len > 0.0) {
        float hit = bvhHit(p.position.xyz, step / len, len);
        if (hit >= 0.0)
            target = p.position.xyz + step / len * max(hit - 0.01, 0.0);
    }
    particles[i].position = vec4(target, 1.0);
    particles[i].normal.w = fract(phase);
}
