// The records of the particles emitted on a mesh's surface, as the emission uploads them
// (toolkit/compute/MeshParticles.hpp), for every stage. Types only: each program declares
// the blocks that hold them itself, at the bindings its owner uses. No inputs, outputs or
// uniforms; stands on its own anywhere in a file list.
//
// Provides: MeshParticle (48 bytes a particle), ParticleMaterial (32 bytes a submesh),
// Attractor (16 bytes).
#ifndef VELMORA_PARTICLE_RECORDS_GLSL
#define VELMORA_PARTICLE_RECORDS_GLSL

struct MeshParticle {
    vec4 positionU;     // xyz position (the mesh's coordinates), w texture u
    vec4 normalV;       // xyz normal, w texture v
    vec4 submeshRest;   // x submesh (a float), yzw the position at emission
};

struct ParticleMaterial {
    vec3 diffuse;
    int textureIndex;   // into the owner's texture handles, -1 for none
    vec3 specular;
    int reserved;
};

struct Attractor {
    vec3 position;
    float strength;
};

#endif
