/*
 * Turns a mesh into GPU point particles. Materials are gathered per submesh, with diffuse textures
 * deduplicated into a key list that becomes bindless handles. Particles are sampled uniformly by
 * area on triangles, either k per triangle or driven by triangle area. uploadMeshParticles writes
 * the particles to a vertex buffer with attributes 0 to 2, and the materials to a storage buffer.
 * At draw time the handles are made resident and sent as diffuseSamplers[i], the materials are
 * bound at storage binding 0, the points are drawn in batches, and then the handles are made
 * non-resident again.
 */
#include "toolkit/compute/MeshParticles.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/PointBatches.hpp"
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace FW {

// Only copies the given names and handles. Zero names are created later, by uploadMeshParticles.
MeshParticleSet meshParticleSet(S32 particleCount, GLuint particleVao, GLuint particleBuffer, GLuint materialBuffer,
                                const std::vector<GLuint64>& textureHandles)
{
    MeshParticleSet set;
    set.particleCount = particleCount;
    set.particleVao = particleVao;
    set.particleBuffer = particleBuffer;
    set.materialBuffer = materialBuffer;
    set.textureHandles = textureHandles;
    return set;
}

Vec3f barycentricPoint(F32 a, F32 b, const Vec3f& p0, const Vec3f& p1, const Vec3f& p2)
{
    // Weights are c for p0, a for p1 and b for p2. For example, a = b = 0.25 gives 0.5 p0 + 0.25
    // p1 + 0.25 p2.
    F32 c = 1.0f - a - b;
    return Vec3f(c * p0.x + a * p1.x + b * p2.x, c * p0.y + a * p1.y + b * p2.y, c * p0.z + a * p1.z + b * p2.z);
}

std::vector<ParticleMaterial> buildParticleMaterials(const MeshBase& mesh,
                                                     const std::function<U64(const Texture&)>& textureKey,
                                                     std::vector<U64>& textures)
{
    std::vector<ParticleMaterial> materials;
    std::unordered_map<U64, S32> index;
    // One material per submesh, in submesh order, so a particle's submesh value indexes this list.
    for (int s = 0; s < mesh.numSubmeshes(); ++s) {
        const MeshBase::Material& m = mesh.material(s);
        ParticleMaterial pm;
        pm.diffuse = m.diffuse.getXYZ();
        pm.specular = m.specular;
        pm.reserved = -1;
        pm.textureIndex = -1;
        const Texture& tex = m.textures[MeshBase::TextureType_Diffuse];
        if (tex.exists()) {
            // Submeshes whose textures give the same key share one textureIndex, and textures
            // receives each key once, in first-use order.
            U64 key = textureKey(tex);
            auto it = index.find(key);
            if (it != index.end()) {
                pm.textureIndex = it->second;
            } else {
                pm.textureIndex = (S32)textures.size();
                index[key] = pm.textureIndex;
                textures.push_back(key);
            }
        }
        materials.push_back(pm);
    }
    return materials;
}

// One particle uniformly by area on triangle (i0, i1, i2) of submesh s.
static MeshParticle emitOne(const MeshBase& mesh, const Vec3i& tri, int s, Random& rnd)
{
    // Each draw is scaled by 2^-32 into the unit interval.
    F32 r1 = (F32)rnd.getU32() * (1.0f / 4294967296.0f);
    F32 r2 = (F32)rnd.getU32() * (1.0f / 4294967296.0f);
    // The square root on r1 spreads points evenly by area instead of crowding one corner. a = 1 -
    // sqrt(r1) and b = sqrt(r1) * r2 keep a, b and c non-negative, summing to 1.
    F32 a = 1.0f - std::sqrt(r1);
    F32 b = std::sqrt(r1) * r2;
    F32 c = 1.0f - a - b;
    MeshParticle p;
    Vec3f p0 = mesh.getPosition(tri.x), p1 = mesh.getPosition(tri.y), p2 = mesh.getPosition(tri.z);
    p.position = p0 * c + p1 * a + p2 * b;
    Vec3f n = barycentricPoint(a, b, mesh.getNormal(tri.x), mesh.getNormal(tri.y), mesh.getNormal(tri.z));
    F32 len = n.length();
    // Interpolated normals can cancel out; a zero-length result is stored as a zero normal rather
    // than divided by zero.
    p.normal = len > 0.0f ? n / len : Vec3f(0, 0, 0);
    Vec2f t = mesh.getTexCoord(tri.x) * c + mesh.getTexCoord(tri.y) * a + mesh.getTexCoord(tri.z) * b;
    p.u = t.x;
    p.v = t.y;
    p.submesh = (F32)s;
    p.restPosition = p.position;
    return p;
}

std::vector<MeshParticle> emitPerTriangle(const MeshBase& mesh, S32 k, Random& rnd)
{
    std::vector<MeshParticle> out;
    // Uses 64 bits so that k times the triangle count cannot overflow before the limit check. A
    // negative k counts as 0.
    S64 n = (S64)(k > 0 ? k : 0) * (S64)mesh.numTriangles();
    if (n > MaxMeshParticles) {
        std::fprintf(stderr, "Too many mesh particles: %lld (at most %lld)\n", (long long)n, (long long)MaxMeshParticles);
        return out;
    }
    out.reserve((size_t)n);
    // Particles follow submesh order, then triangle order, with k particles per triangle.
    for (int s = 0; s < mesh.numSubmeshes(); ++s)
        for (const Vec3i& tri : mesh.indices(s))
            for (S32 i = 0; i < k; ++i)
                out.push_back(emitOne(mesh, tri, s, rnd));
    return out;
}

std::vector<MeshParticle> emitByArea(const MeshBase& mesh, S64 n, Random& rnd)
{
    std::vector<MeshParticle> out;
    if (n > MaxMeshParticles) {
        std::fprintf(stderr, "Too many mesh particles: %lld (at most %lld)\n", (long long)n, (long long)MaxMeshParticles);
        return out;
    }
    if (n <= 0)
        return out;
    out.reserve((size_t)n);
    // Repeats passes over every triangle, each emitting floor(area) particles per pass, until n is
    // reached. For example, one triangle of area 2.7 with n = 5 emits 2, then 2, then 1.
    for (;;) {
        size_t before = out.size();
        for (int s = 0; s < mesh.numSubmeshes(); ++s)
            for (const Vec3i& tri : mesh.indices(s)) {
                Vec3f p0 = mesh.getPosition(tri.x);
                F32 area = (mesh.getPosition(tri.y) - p0).cross(mesh.getPosition(tri.z) - p0).length() * 0.5f;
                // Triangles with an area under 1, or a non-finite area, never emit.
                S64 count = std::isfinite(area) ? (S64)std::floor(area) : 0;
                for (S64 i = 0; i < count; ++i) {
                    out.push_back(emitOne(mesh, tri, s, rnd));
                    if ((S64)out.size() == n)
                        return out;
                }
            }
        // A pass that added nothing would repeat forever, so the loop returns the partial list.
        if (out.size() == before) {
            std::fprintf(stderr, "No triangle of area 1 or more: emitted %zu of %lld particles\n",
                         out.size(), (long long)n);
            return out;
        }
    }
}

void uploadMeshParticles(MeshParticleSet& set, const std::vector<MeshParticle>& particles,
                         const std::vector<ParticleMaterial>& materials)
{
    set.particleCount = (S32)particles.size();

    // Buffers and the vertex array are created on the first upload; later uploads reuse them and
    // replace their data.
    if (!set.materialBuffer)
        glGenBuffers(1, &set.materialBuffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, set.materialBuffer);
    // An empty buffer object cannot be bound as storage; keep one record's worth.
    glBufferData(GL_SHADER_STORAGE_BUFFER, materials.empty() ? sizeof(ParticleMaterial) : materials.size() * sizeof(ParticleMaterial),
                 materials.empty() ? nullptr : materials.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

    if (!set.particleVao)
        glGenVertexArrays(1, &set.particleVao);
    glBindVertexArray(set.particleVao);
    if (!set.particleBuffer)
        glGenBuffers(1, &set.particleBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, set.particleBuffer);
    // An empty particle list also gets one record's worth of storage; particleCount is 0 in that
    // case.
    glBufferData(GL_ARRAY_BUFFER, particles.empty() ? sizeof(MeshParticle) : particles.size() * sizeof(MeshParticle),
                 particles.empty() ? nullptr : particles.data(), GL_STATIC_DRAW);
    const GLsizei stride = (GLsizei)sizeof(MeshParticle);
    glEnableVertexAttribArray(0);
    // Attributes 0 and 1 read four floats at position and normal; attribute 2 reads one float, the
    // submesh index.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(MeshParticle, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(MeshParticle, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(MeshParticle, submesh));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void emitMeshParticles(MeshParticleSet& set, const MeshBase& mesh, EmissionRule rule, S64 amount)
{
    std::vector<U64> textures;
    std::vector<ParticleMaterial> materials = buildParticleMaterials(
        mesh, [](const Texture& t) { return (U64)t.getGLTexture(ImageFormat_Own, true); }, textures);
    set.textureHandles.clear();
    for (U64 name : textures)
        set.textureHandles.push_back(glGetTextureHandleARB((GLuint)name));

    Random rnd;
    rnd.resetTime();
    std::vector<MeshParticle> particles;
    // Clamps the per-triangle amount to 0..2^31-1 so that it fits an S32.
    if (rule == Emission_PerTriangle)
        particles = emitPerTriangle(mesh, (S32)clamp<S64>(amount, 0, 0x7FFFFFFF), rnd);
    else
        particles = emitByArea(mesh, amount, rnd);
    uploadMeshParticles(set, particles, materials);
}

void bindParticleMaterials(const MeshParticleSet& set, const GLContext::Program* program)
{
    for (size_t i = 0; i < set.textureHandles.size(); ++i) {
        GLuint64 h = set.textureHandles[i];
        // A handle must be resident before a shader samples it; the check skips handles that are
        // already resident.
        if (!glIsTextureHandleResidentARB(h))
            glMakeTextureHandleResidentARB(h);
        char name[32];
        std::snprintf(name, sizeof(name), "diffuseSamplers[%d]", (int)i);
        // Slot i matches the textureIndex that buildParticleMaterials assigned to that texture.
        sendSamplerHandle(program, name, GL_SAMPLER_2D, h);
    }
    // The shader reads the ParticleMaterial records from storage binding 0.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, set.materialBuffer);
}

void releaseParticleMaterials(const MeshParticleSet& set)
{
    // Reverses bindParticleMaterials: clears binding 0 and drops residency for the handles that
    // still have it.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    for (GLuint64 h : set.textureHandles)
        if (glIsTextureHandleResidentARB(h))
            glMakeTextureHandleNonResidentARB(h);
}

void drawParticlesWithMaterials(const MeshParticleSet& set, const GLContext::Program* program)
{
    bindParticleMaterials(set, program);
    glBindVertexArray(set.particleVao);
    // Uses the vertex array's attributes 0 to 2 for each point, drawing particleCount points in
    // batches.
    drawPointBatches(0, set.particleCount);
    glBindVertexArray(0);
    releaseParticleMaterials(set);
}

} // namespace FW
