/*
 * Builds, moves and draws point particles held in one GL buffer. A constructor records the scene
 * program name and BVH buffers and builds the three programs, then, unless it adopts a buffer,
 * fills that buffer on the CPU: spread evenly over a mesh's triangles, or all at one position with
 * random directions. setState picks a move mode; update runs the matching compute pass with the
 * buffer bound as storage, and render binds the same buffer as vertex attributes and draws points.
 * drawableCount limits both passes to the records the buffer really holds.
 */
#include "toolkit/compute/ParticleSystem.hpp"
#include "platform/Random.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include <cmath>
#include <cstdlib>
#include <vector>

namespace FW {

template <class T> T* aligned_allocator<T>::allocate(size_t n)
{
    if (n == 0)
        return nullptr;
    // Rejecting counts this close to the limit keeps n * sizeof(T) + 15 from wrapping before it is
    // rounded.
    if (n > (SIZE_MAX / sizeof(T)) - 16)
        fail("aligned_allocator<T>::allocate() - Integer overflow.");
    // aligned_alloc wants a size that is a multiple of the alignment.
    size_t bytes = (n * sizeof(T) + 15) & ~(size_t)15;
    void* p = std::aligned_alloc(16, bytes);
    if (!p)
        fail("out of memory");
    return (T*)p;
}
// allocate is defined here rather than in the header, so only this instantiation links; another
// record type needs its own line.
template struct aligned_allocator<GpuParticle>;

void ParticleSystem::init(GLContext* gl, const GLuint buffers[4], const std::string& program)
{
    computeProgram = program;
    // A null array leaves every BVH binding at 0; the scene pass then binds buffer 0 at those
    // points.
    for (int i = 0; i < 4; ++i)
        bvhBuffers[i] = buffers ? buffers[i] : 0;
    buildPrograms(gl);
}

// Every system draws with one program under one real name: the three constructors list
// the same files, so sharing it loses nothing, while two systems under an empty name
// would replace each other's program without saying so.
ParticleSystem::ParticleSystem(GLContext* gl, const GLuint buffers[4], const std::string& program, U32 count,
                               const Vec3f& position)
    : emitterPosition(position), numParticles(count)
{
    init(gl, buffers, program);
    initParticles(gl);
}

ParticleSystem::ParticleSystem(GLContext* gl, const GLuint buffers[4], const std::string& program, U32 count,
                               MeshBase* mesh)
    : emitterMesh(mesh), numParticles(count)
{
    init(gl, buffers, program);
    initParticles(gl);
}

// The adopted buffer is neither filled nor resized, and numParticles stays 0 until the owner sets
// it, so nothing moves or draws before then.
ParticleSystem::ParticleSystem(GLContext* gl, const GLuint buffers[4], const std::string& program, GLuint buffer)
    : particleBuffer(buffer)
{
    init(gl, buffers, program);
}

void ParticleSystem::buildPrograms(GLContext* gl)
{
    const std::string record = "shaders/common/gpu_particle.glsl";
    const std::string decl = "shaders/raymarch/decl.glsl";
    typedef ProgramRow R;
    // Each file list is joined in the order given, so the record layout comes before the shader
    // that uses it; computeProgram serves as both the registry name and the last file.
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::compute(nullptr, computeProgram, {decl, "shaders/bvh/bvh.glsl", record, computeProgram}),
        R::compute(nullptr, moveProgram, {record, "shaders/shading_comparison/transform_particles.glsl"}),
        R::vertexFragment(nullptr, renderProgram, {decl, "shaders/shading_comparison/particle_vertex.glsl"},
                          {decl, "shaders/raymarch/noise.glsl", "shaders/shading_comparison/particle_fragment.glsl"})));
    GLContext::checkErrors();
}

void ParticleSystem::initParticles(GLContext* /*gl*/)
{
    // An existing buffer (adopted or from an earlier call) is reused, and glBufferData below
    // replaces its contents and size.
    if (particleBuffer == 0)
        glGenBuffers(1, &particleBuffer);

    U64 triangles = 0;
    if (emitterMesh) {
        for (int s = 0; s < emitterMesh->numSubmeshes(); ++s)
            triangles += emitterMesh->indices(s).size();
        if (triangles == 0) {
            printf("ParticleSystem: the emitter mesh has no triangles, so it emits no particles\n");
            numParticles = 0;
        } else {
            // The count is raised to at least one per triangle and then up to a multiple of the
            // triangle count, so every triangle gets the same number: 25 on 10 triangles gives 30,
            // and 3 on 10 gives 10.
            U64 n = numParticles < triangles ? triangles : numParticles;
            n = (n + triangles - 1) / triangles * triangles;
            if (n > 0xFFFFFFFFull)
                fail("ParticleSystem: %llu particles on %llu triangles do not fit a 32-bit count",
                     (unsigned long long)n, (unsigned long long)triangles);
            numParticles = (U32)n;
        }
    }

    Random rnd;
    rnd.resetTime();
    auto u = [&]() { return rnd.getF32(); };
    // Maps a uniform sample to a signed one for each axis of a random direction.
    auto s = [&]() { return 2.0f * rnd.getF32() - 1.0f; };
    auto randomDirection = [&]() {
        F32 s1 = s(), s2 = s(), s3 = s();
        return Vec3f(s3, s2, s1).normalized();
    };

    std::vector<GpuParticle, aligned_allocator<GpuParticle>> records(numParticles);
    if (emitterMesh && triangles > 0) {
        // Exact because numParticles was rounded to a multiple of triangles, so the loops write
        // exactly numParticles records.
        U32 perTriangle = (U32)(numParticles / triangles);
        size_t out = 0;
        for (int sm = 0; sm < emitterMesh->numSubmeshes(); ++sm)
            for (const Vec3i& t : emitterMesh->indices(sm)) {
                Vec3f p0 = emitterMesh->getPosition(t.x), p1 = emitterMesh->getPosition(t.y),
                      p2 = emitterMesh->getPosition(t.z);
                Vec3f n0 = emitterMesh->getNormal(t.x), n1 = emitterMesh->getNormal(t.y),
                      n2 = emitterMesh->getNormal(t.z);
                for (U32 k = 0; k < perTriangle; ++k) {
                    F32 u1 = u(), u2 = u();
                    // Taking the square root keeps points uniform over the triangle's area: u1 =
                    // 0.25 and u2 = 0.5 give r = 0.5 and weights w0 = 0.25, w1 = 0.5, w2 = 0.25,
                    // which sum to 1.
                    F32 r = std::sqrt(u1);
                    F32 w1 = 1.0f - r, w2 = r * u2, w0 = 1.0f - w1 - w2;
                    Vec3f pos = p0 * w0 + p1 * w1 + p2 * w2;
                    Vec3f dir = randomDirection();
                    Vec3f nrm = (n0 * w0 + n1 * w1 + n2 * w2).normalized();
                    // The rest position starts equal to the position; direction and normal carry w
                    // = 0.
                    records[out++] = {Vec4f(pos, 1), Vec4f(dir, 0), Vec4f(nrm, 0), Vec4f(pos, 1)};
                }
            }
    } else if (!emitterMesh) {
        // Every point particle starts at the emitter with the same upward normal and its own
        // direction.
        for (U32 i = 0; i < numParticles; ++i) {
            Vec3f dir = randomDirection();
            records[i] = {Vec4f(emitterPosition, 1), Vec4f(dir, 0), Vec4f(0, 1, 0, 0), Vec4f(emitterPosition, 1)};
        }
    }

    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)((size_t)numParticles * sizeof(GpuParticle)), records.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleSystem::setEmitterMesh(GLContext* gl, MeshBase* mesh)
{
    emitterMesh = mesh;
    // Re-emits using the current numParticles, which is rounded again to the new mesh's triangles;
    // after a mesh with no triangles it restarts at one per triangle.
    initParticles(gl);
}

void ParticleSystem::setState(F32 trans, F32 scene, F32 newAge, bool on)
{
    transFactor = trans;
    sceneFactor = scene;
    age = newAge;
    enabled = on;
    // A NaN compares unequal to everything, so test "non-zero" as "less or greater".
    mode = (trans < 0.0f || trans > 0.0f) ? 1 : ((scene < 0.0f || scene > 0.0f) ? 2 : 0);
}

U32 ParticleSystem::drawableCount() const
{
    // Nothing is drawn or moved when the name does not refer to a live buffer.
    if (particleBuffer == 0 || !glIsBuffer(particleBuffer))
        return 0;
    GLint64 bytes = 0;
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
    glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // A 6,400-byte buffer holds 100 records, so a numParticles of 150 is limited to 100. The query
    // leaves GL_ARRAY_BUFFER unbound.
    U64 held = (U64)bytes / sizeof(GpuParticle);
    return (U64)numParticles < held ? numParticles : (U32)held;
}

void ParticleSystem::update(GLContext* gl)
{
    if (!enabled || mode == 0)
        return;
    U32 count = drawableCount();
    if (count == 0)
        return;
    // One group per 64 particles, rounded up: 100 particles give 2 groups, whose last 28
    // invocations lie past count.
    GLuint groups = (count + 63) / 64;
    if (mode == 1) {
        GLContext::Program* p = gl->getProgram(moveProgram);
        if (!p)
            return;
        p->use();
        sendUniform1ui(p, "numParticles", count);
        // Only the x axis carries the translation: transFactor 0.5 sends (-5.5, 0, 0).
        sendUniform3f(p, "transDirection", Vec3f(-11.0f * transFactor, 0.0f * transFactor, 0.0f * transFactor));
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, particleBuffer);
        glDispatchCompute(groups, 1, 1);
        glMemoryBarrier(MoveBarrierBits);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    } else {
        GLContext::Program* p = gl->getProgram(computeProgram);
        if (!p)
            return;
        p->use();
        sendUniform1ui(p, "numParticles", count);
        sendUniform1f(p, "sceneType", sceneType);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, particleBuffer);
        // The BVH buffers go to bindings 10, 11 and 12 in the order 1, 2, 0; bvhBuffers[3] is not
        // bound by this pass.
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 10, bvhBuffers[1]);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 11, bvhBuffers[2]);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 12, bvhBuffers[0]);
        glDispatchCompute(groups, 1, 1);
        glMemoryBarrier(MoveBarrierBits);
        // Clears every binding the pass set, so later passes do not see these buffers by accident.
        for (GLuint b : {0u, 10u, 11u, 12u})
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, b, 0);
    }
}

void ParticleSystem::render(GLContext* gl, const Mat4f& posToClip)
{
    if (!enabled)
        return;
    GLContext::Program* p = gl->getProgram(renderProgram);
    if (!p)
        return;
    GLuint h = p->getHandle();
    // Names the fragment outputs for colour attachments 0 to 3 of the G-buffer.
    glBindFragDataLocation(h, 0, "diffuse");
    glBindFragDataLocation(h, 1, "normal");
    glBindFragDataLocation(h, 2, "position");
    glBindFragDataLocation(h, 3, "depth");
    p->use();
    sendUniformMatrix4(p, "posToClip", posToClip);
    sendUniform1f(p, "ageUniform", age);
    sendUniform1f(p, "ssaoMask", 0.0f);
    glEnable(GL_POINT_SMOOTH);
    glPointSize(pointSize);

    U32 count = drawableCount();
    // The attribute pointers below are set on the default vertex array, reading straight from
    // particleBuffer.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // Stride 64 is one GpuParticle: attribute 0 is position.xyz at byte 0, attribute 1 is
    // normal.xyz at 32, attribute 2 is normal.w at 44.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 64, (const void*)0);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 64, (const void*)32);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 64, (const void*)44);
    glEnable(GL_BLEND);
    // Additive blending: each point adds its colour scaled by its alpha, so overlapping points
    // brighten.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (count > 0)
        glDrawArrays(GL_POINTS, 0, (GLsizei)count);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    // Client-array draws elsewhere expect the default vertex array's arrays off.
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
}

} // namespace FW
