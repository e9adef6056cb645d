// What the space scene's two particle steps (the head's and the cloud's) share: the
// uniforms the scene sets for both, the length of their attractor loop and the swirl that
// moves them. Compute stage; stands on its own. Each step declares its own blocks.
//
// Provides: numParticles, curlStep, integrationStep, dtUniform, numAttractors,
// attractorPower (uniforms); MaxAttractors; sineCurl.
#ifndef VELMORA_SPACE_PARTICLE_STEP_GLSL
#define VELMORA_SPACE_PARTICLE_STEP_GLSL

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

#endif
