// The particle system's record (GpuParticle of toolkit/compute/ParticleSystem.hpp), 64
// bytes a particle, for every stage. A type only: each move pass declares the block that
// holds the particles itself. No inputs, outputs or uniforms; stands on its own anywhere
// in a file list.
//
// Provides: GpuParticle.
#ifndef VELMORA_GPU_PARTICLE_GLSL
#define VELMORA_GPU_PARTICLE_GLSL

struct GpuParticle {
    vec4 position;       // w 1
    vec4 direction;      // unit or zero, w 0
    vec4 normal;         // w free for the move passes (drawn as attribute 2)
    vec4 restPosition;   // w 1
};

#endif
