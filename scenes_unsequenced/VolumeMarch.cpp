/*
 * Marches a scene's volume on the GPU one slab at a time and returns every slab's vertices
 * appended in one vector. For each slab the march program first counts each cell's vertices into a
 * cleared count buffer. The CPU then maps that buffer and turns the counts into offsets. The same
 * program then writes each cell's vertices at its offset, the normals program fills in normals,
 * and the vertex buffer is mapped and copied out. Any failing step goes through marchFailed, which
 * logs, sets lastMarchFailed, unbinds storage bindings 1 and 2 and returns an empty vector.
 */
#include "scenes_unsequenced/VolumeMarch.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes_unsequenced/RayMarchScene.hpp"
#include <cstdio>
#include <cstring>

namespace FW {

// Rounds each axis up to whole groups of four cells; for size (10, 9, 5) this gives groupsX 3,
// groupsZ 2, entries 3 * 2 * 64 = 384 and slabs 3.
bool volumeMarchLayout(const Vec3i& size, VolumeMarchLayout& layout)
{
    // Reset first, so a false return leaves slabs at 0 and a caller's slab loop does not run.
    layout = VolumeMarchLayout();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        return false;
    layout.groupsX = (size.x + 3) / 4;
    layout.groupsZ = (size.z + 3) / 4;
    // Widened to S64 before multiplying, so large group counts cannot overflow S32.
    layout.entries = (S64)layout.groupsX * layout.groupsZ * 64;
    layout.slabs = (size.y + 3) / 4;
    return true;
}

bool countsToOffsets(S32* counts, size_t n, U64& total, size_t& badIndex)
{
    // Every count is validated before any entry is written, so on failure the buffer still holds
    // the offending count at badIndex, which the caller reads back.
    for (size_t i = 0; i < n; ++i)
        if (counts[i] < 0 || counts[i] > MaxMarchVerticesPerCell) {
            badIndex = i;
            total = 0;
            return false;
        }
    U64 sum = 0;
    for (size_t i = 0; i < n; ++i) {
        S32 c = counts[i];
        // Exclusive sum: counts {3, 0, 6} become offsets {0, 3, 3} and total is 9.
        counts[i] = (S32)sum;
        sum += (U64)c;
    }
    total = sum;
    return true;
}

U32 normalsDispatchSize(U64 vertices)
{
    // For 100 vertices, groups is 2 and the loop stops at g = 2, since 1^3 < 2 <= 2^3; the
    // dispatch then runs 8 groups, and the shader is bounded by numVertices. Zero vertices gives
    // 0.
    U64 groups = (vertices + 63) / 64;
    U64 g = 0;
    while (g * g * g < groups)
        ++g;
    return (U32)g;
}

// Stops the march: the reason, and no result.
static std::vector<MarchedVertex> marchFailed(RayMarchScene& scene, const char* why, S32 slab)
{
    FW::printf("March of \"%s\" stopped at slab %d: %s\n", scene.name.c_str(), (int)slab, why);
    scene.lastMarchFailed = true;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, 0);
    return std::vector<MarchedVertex>();
}

std::vector<MarchedVertex> RayMarchScene::marchVolume(GLContext* gl)
{
    // Cleared on every call, so the flag describes only this march.
    lastMarchFailed = false;
    std::vector<MarchedVertex> result;
    GLContext::Program* march = gl->getProgram(marchProgramName.c_str());
    GLContext::Program* normals = gl->getProgram(normalProgramName.c_str());
    if (!march || !normals)
        return marchFailed(*this, "its compute programs are not built", 0);

    VolumeMarchLayout layout;
    // An axis with no cells skips the loop and returns an empty result without setting
    // lastMarchFailed.
    if (volumeMarchLayout(volumeSize, layout)) {
        GLint64 maxBlock = 0;
        glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &maxBlock);
        // One slab's counts go in a single storage block, so they must fit within the driver's
        // block size.
        const S64 countBytes = layout.entries * (S64)sizeof(S32);
        if (countBytes > (S64)maxBlock)
            return marchFailed(*this, "a slab has more cells than one storage block can address", 0);

        // The field reads the knobs; the mesh must be the shape the screen shows.
        march->use();
        // Each program is made current before its upload; both get the knobs once, before the
        // slabs, because no slab changes them.
        uploadKnobs(march, knobs);
        normals->use();
        uploadKnobs(normals, knobs);

        F32 y0 = volumeStart.y;
        // Each slab is four cells high, so y0 steps by four cube lengths; with start -1 and cube
        // length 0.5, slabs begin at -1, 1 and 3.
        for (S32 slab = 0; slab < layout.slabs; ++slab, y0 += 4.0f * cubeLength) {
            // Count pass, into a cleared buffer: a cell the shader skipped must read 0.
            march->use();
            sendUniform4f(march, "cubeInfo", Vec4f(volumeStart.x, y0, volumeStart.z, cubeLength));
            sendUniform1i(march, "isPrefixSumPass", 1);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, countBuffer);
            // The buffer is reallocated for every slab with no data, so the clear that follows
            // zeroes this slab's counts.
            glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)countBytes, nullptr, GL_DYNAMIC_COPY);
            glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32I, GL_RED_INTEGER, GL_INT, nullptr);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, countBuffer);
            // One group in y, because a dispatch covers only this slab.
            glDispatchCompute(layout.groupsX, 1, layout.groupsZ);
            glMemoryBarrier(MarchBarrierBits);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, 0);

            // Counts to offsets on the mapped buffer.
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, countBuffer);
            // Mapped for both reading and writing, because the offsets replace the counts in place
            // and the emit pass reads them from this buffer.
            S32* counts = (S32*)glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)countBytes,
                                                 GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
            if (!counts)
                return marchFailed(*this, "the count buffer could not be mapped", slab);
            U64 total = 0;
            size_t bad = 0;
            bool ok = countsToOffsets(counts, (size_t)layout.entries, total, bad);
            // The bad count is read while the buffer is still mapped; the pointer is no longer
            // valid after the unmap.
            S32 badValue = ok ? 0 : counts[bad];
            // The unmap comes before any check can return, so no failure leaves the buffer mapped.
            bool intact = glUnmapBuffer(GL_SHADER_STORAGE_BUFFER) == GL_TRUE;
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
            if (!ok) {
                char why[96];
                std::snprintf(why, sizeof why, "cell %zu counts %d vertices (0 to %d expected)", bad, (int)badValue,
                              (int)MaxMarchVerticesPerCell);
                return marchFailed(*this, why, slab);
            }
            if (!intact)
                return marchFailed(*this, "the count buffer was lost while mapped", slab);
            // An empty slab skips the emit, normals and copy-out steps and adds nothing to the
            // result.
            if (total == 0)
                continue;

            const S64 vertexBytes = (S64)total * (S64)sizeof(MarchedVertex);
            if (vertexBytes > (S64)maxBlock)
                return marchFailed(*this, "the slab's vertices exceed what one storage block can address; "
                                          "use a larger cube length or a smaller volume",
                                   slab);

            // Emit pass: the same program writes each cell's vertices at its offset.
            sendUniform1i(march, "isPrefixSumPass", 0);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, vertexBuffer);
            // Sized for exactly this slab's total vertex count.
            glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)vertexBytes, nullptr, GL_DYNAMIC_COPY);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, vertexBuffer);
            // Binding 2 now holds the offsets, which tell each cell where its vertices go.
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, countBuffer);
            glDispatchCompute(layout.groupsX, 1, layout.groupsZ);
            glMemoryBarrier(MarchBarrierBits);

            // Normals from the field's gradient at each vertex.
            normals->use();
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, vertexBuffer);
            // Because the cube-shaped dispatch can overshoot, the shader needs the record count to
            // stop at the last vertex.
            sendUniform1ui(normals, "numVertices", (U32)total);
            U32 g = normalsDispatchSize(total);
            glDispatchCompute(g, g, g);
            glMemoryBarrier(MarchBarrierBits);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);

            glBindBuffer(GL_SHADER_STORAGE_BUFFER, vertexBuffer);
            const MarchedVertex* v =
                (const MarchedVertex*)glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)vertexBytes, GL_MAP_READ_BIT);
            if (!v)
                return marchFailed(*this, "the vertex buffer could not be mapped", slab);
            size_t first = result.size();
            // Each slab's vertices are appended after the earlier slabs', in slab order.
            result.resize(first + (size_t)total);
            std::memcpy(result.data() + first, v, (size_t)vertexBytes);
            intact = glUnmapBuffer(GL_SHADER_STORAGE_BUFFER) == GL_TRUE;
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
            if (!intact)
                return marchFailed(*this, "the vertex buffer was lost while mapped", slab);
        }
    }

    FW::printf("done %llu\n", (unsigned long long)result.size());
    return result;
}

} // namespace FW
