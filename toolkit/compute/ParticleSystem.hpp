#pragma once
// Point particles in one GL buffer that is both the storage buffer the move passes write
// and the vertex buffer the G-buffer pass draws from. Particles start on a mesh surface
// (the same count on every triangle), at one emitter position with random directions, or
// in a buffer adopted from elsewhere (a marched mesh: its records keep position and
// normal at the same places).
#include "platform/GLContext.hpp"
#include "platform/Mesh.hpp"
#include <cstddef>
#include <cstdlib>
#include <string>

namespace FW {

// 64 bytes, four vec4 (std430).
struct GpuParticle {
    Vec4f position;       // w = 1
    Vec4f direction;      // unit or zero, w = 0
    Vec4f normal;         // w: free for the shaders (drawn as attribute 2)
    Vec4f restPosition;   // w = 1
};
static_assert(sizeof(GpuParticle) == 64, "GpuParticle is four vec4 on the GPU");
static_assert(offsetof(GpuParticle, normal) == 32 && offsetof(GpuParticle, restPosition) == 48,
              "GpuParticle layout");

// 16-byte aligned storage for the records built on the CPU. A count whose byte size
// overflows, or memory that cannot be had, ends the program through the fatal path.
template <class T> struct aligned_allocator {
    typedef T value_type;
    aligned_allocator() = default;
    template <class U> aligned_allocator(const aligned_allocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t) { std::free(p); }
    bool operator==(const aligned_allocator&) const { return true; }
    bool operator!=(const aligned_allocator&) const { return false; }
};

class ParticleSystem {
public:
    // A move pass's writes are read next by the storage reads of the passes after it and as
    // vertex attributes by the draw, on a GPU only after a barrier for each use.
    static const GLbitfield MoveBarrierBits = GL_SHADER_STORAGE_BARRIER_BIT | GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT;

    // At one position with random directions; drawn with "render_particles_txt".
    ParticleSystem(GLContext* gl, const GLuint bvhBuffers[4], const std::string& computeProgram, U32 numParticles,
                   const Vec3f& emitterPosition);
    // On the surface of a mesh (not owned), the count raised to a multiple of its triangles.
    ParticleSystem(GLContext* gl, const GLuint bvhBuffers[4], const std::string& computeProgram, U32 numParticles,
                   MeshBase* emitterMesh);
    // Adopts a buffer of particle-shaped records; the owner sets numParticles.
    ParticleSystem(GLContext* gl, const GLuint bvhBuffers[4], const std::string& computeProgram,
                   GLuint particleBuffer);

    // Rows of the program table buildPrograms builds: one for each of the names below
    // (computeProgram, moveProgram and renderProgram).
    static const S32 ProgramRowCount = 3;
    void buildPrograms(GLContext* gl);
    void initParticles(GLContext* gl);
    void setEmitterMesh(GLContext* gl, MeshBase* mesh);
    // mode 1 when transFactor is not zero, else 2 when sceneFactor is not zero, else 0.
    void setState(F32 transFactor, F32 sceneFactor, F32 age, bool enabled);
    void update(GLContext* gl);
    void render(GLContext* gl, const Mat4f& posToClip);

    // numParticles limited to what the buffer holds (an adopted buffer may be smaller
    // than the count its owner writes).
    U32 drawableCount() const;

    // File path and registry name of the scene move pass, joined after decl.glsl, bvh.glsl and
    // shaders/common/gpu_particle.glsl (the record).
    std::string computeProgram;
    std::string moveProgram = "particles_move_trans_cs";
    std::string renderProgram = "render_particles_txt";
    Vec3f emitterPosition;
    MeshBase* emitterMesh = nullptr;
    U32 numParticles = 0;
    GLuint particleBuffer = 0;
    GLuint bvhBuffers[4] = {0, 0, 0, 0};
    S32 mode = 0;
    F32 transFactor = 0.0f;
    F32 sceneFactor = 0.0f;
    F32 age = 0.0f;
    bool enabled = false;
    F32 pointSize = 6.5f;
    F32 sceneType = 1.0f;

private:
    void init(GLContext* gl, const GLuint buffers[4], const std::string& program);
};

} // namespace FW
