#pragma once
// Particles lying on a mesh surface: the GPU records, the two emission rules every
// owner shares, the material list with deduplicated texture handles, and the
// bind-around-draw of those handles.
#include "platform/GLContext.hpp"
#include "platform/Mesh.hpp"
#include "platform/Random.hpp"
#include <cstddef>
#include <functional>
#include <vector>

namespace FW {

struct MeshParticle {
    Vec3f position;      // point on the surface, mesh coordinates
    F32 u;
    Vec3f normal;        // interpolated, unit; zero when the normals cancel
    F32 v;
    F32 submesh;         // submesh index as a float
    Vec3f restPosition;  // position at emission
};
static_assert(sizeof(MeshParticle) == 48, "MeshParticle is three vec4 on the GPU");
static_assert(offsetof(MeshParticle, u) == 12 && offsetof(MeshParticle, normal) == 16 &&
              offsetof(MeshParticle, v) == 28 && offsetof(MeshParticle, submesh) == 32 &&
              offsetof(MeshParticle, restPosition) == 36, "MeshParticle layout");

struct ParticleMaterial {
    Vec3f diffuse;
    S32 textureIndex;    // into the owner's texture handles; -1 without a diffuse texture
    Vec3f specular;
    S32 reserved;        // always -1
};
static_assert(sizeof(ParticleMaterial) == 32, "ParticleMaterial is two vec4 on the GPU");
static_assert(offsetof(ParticleMaterial, textureIndex) == 12 && offsetof(ParticleMaterial, specular) == 16 &&
              offsetof(ParticleMaterial, reserved) == 28, "ParticleMaterial layout");

struct Attractor {
    Vec3f position;
    F32 strength;
};
static_assert(sizeof(Attractor) == 16 && offsetof(Attractor, strength) == 12, "Attractor is one vec4");

// (1 - a - b) p0 + a p1 + b p2
Vec3f barycentricPoint(F32 a, F32 b, const Vec3f& p0, const Vec3f& p1, const Vec3f& p2);

// Material records in submesh order. textureKey gives a diffuse texture's identity (the
// GL texture name in the program); equal keys share one index into `textures`, which
// receives each distinct key once, in order of first use.
std::vector<ParticleMaterial> buildParticleMaterials(const MeshBase& mesh,
                                                     const std::function<U64(const Texture&)>& textureKey,
                                                     std::vector<U64>& textures);

// Largest particle count a single buffer of records may hold.
const S64 MaxMeshParticles = 0x7FFFFFFF / (S64)sizeof(MeshParticle);

// k particles per triangle, submesh then triangle order. Null count (and a message)
// when k * triangles exceeds MaxMeshParticles.
std::vector<MeshParticle> emitPerTriangle(const MeshBase& mesh, S32 k, Random& rnd);
// floor(area) particles per triangle, passes over the mesh until n are written. A pass
// that adds nothing would repeat for ever: stop with a message and return what exists.
std::vector<MeshParticle> emitByArea(const MeshBase& mesh, S64 n, Random& rnd);

// The GPU side an owner keeps.
struct MeshParticleSet {
    S32 particleCount = 0;
    GLuint particleVao = 0;
    GLuint particleBuffer = 0;
    GLuint materialBuffer = 0;
    std::vector<GLuint64> textureHandles;
};

// A set made of the parts an owner keeps as members of its own (under its own names).
MeshParticleSet meshParticleSet(S32 particleCount, GLuint particleVao, GLuint particleBuffer, GLuint materialBuffer,
                                const std::vector<GLuint64>& textureHandles);

enum EmissionRule { Emission_PerTriangle, Emission_ByArea };

// Builds the material list and handles, emits with a generator seeded from the clock,
// and uploads records, materials and the vertex array. `amount` is k for the
// per-triangle rule and N for the area rule.
void emitMeshParticles(MeshParticleSet& set, const MeshBase& mesh, EmissionRule rule, S64 amount);
// Uploads given records (the area rule's owner reorders them first).
void uploadMeshParticles(MeshParticleSet& set, const std::vector<MeshParticle>& particles,
                         const std::vector<ParticleMaterial>& materials);

// Makes the handles resident, points the program's "diffuseSamplers[i]" at them (the
// program in use) and puts the materials on storage binding 0; the release undoes both.
void bindParticleMaterials(const MeshParticleSet& set, const GLContext::Program* program);
void releaseParticleMaterials(const MeshParticleSet& set);

// Draws the points between the two.
void drawParticlesWithMaterials(const MeshParticleSet& set, const GLContext::Program* program);

} // namespace FW
