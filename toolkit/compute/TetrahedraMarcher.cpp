/*
 * Runs the tetrahedra march and provides the helpers it shares with other marchers.
 * createMarchBuffers builds the counts, block-sum, output and corner buffers plus the vertex
 * array. Each march call runs the count pass, the prefix scan and emitMarch in that order, using
 * the program registered under the field's file name. The output grows through grownMarchCapacity
 * and reserveMarchOutput only when a scan total does not fit, and clampMarchedVertexCount turns
 * the total into the count that draw uses.
 */
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/compute/PrefixScan.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <algorithm>
#include <vector>

namespace FW {

// Clamps to [0, capacity], then rounds down to whole triangles: a total of 100 with capacity 90
// gives 90; with capacity 200 it gives 99.
S32 clampMarchedVertexCount(S32 total, S32 capacity)
{
    if (total < 0)
        total = 0;
    if (total > capacity)
        total = capacity;
    return total - total % 3;
}

S32 grownMarchCapacity(S32 capacity, S32 needed)
{
    // needed is clamped first, so no request grows the output past the worst case.
    if (needed > MarchMaxVertices)
        needed = MarchMaxVertices;
    if (needed <= capacity)
        return capacity;
    // At least 1.5 times the old size, computed in S64, then rounded up to a multiple of 3:
    // capacity 10 and needed 20 give max(20, 15) = 20, rounded to 21; needed 11 gives 15.
    S64 grown = std::max<S64>(needed, (S64)capacity + capacity / 2);
    grown = std::min<S64>(grown + (3 - grown % 3) % 3, MarchMaxVertices);
    return (S32)grown;
}

void reserveMarchOutput(GLuint output, S32& capacity, S32 needed)
{
    S32 grown = grownMarchCapacity(capacity, needed);
    if (grown == capacity)
        return;
    // glBufferData keeps the buffer's name, so the vertex array pointing at it stays valid; only
    // the stored records are dropped.
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)grown * (GLsizeiptr)sizeof(TetrahedraVertex), nullptr,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    capacity = grown;
}

S32 emitMarch(GLContext* gl, GLuint blockSums, GLuint output, S32& capacity, GLuint gx, GLuint gy, GLuint gz)
{
    auto emit = [&]() {
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, output);
        glDispatchCompute(gx, gy, gz);
        // The records are read next as vertex attributes, which storage barriers do not cover.
        glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
    };
    emit();
    // Read after the emit so its wait overlaps the pass already issued; the total comes from the
    // scanned counts, not from what the emit managed to write.
    const S32 total = readScanTotal(gl, blockSums, MarchCubeCount);
    // The same test reserveMarchOutput makes; after growing, the capacity covers the total up to
    // MarchMaxVertices, so one repeat is enough.
    if (grownMarchCapacity(capacity, total) != capacity) {
        reserveMarchOutput(output, capacity, total);
        emit();
    }
    return total;
}

void createMarchBuffers(GLsizeiptr outputBytes, GLuint& counts, GLuint& blockSums, GLuint& output, GLuint& corners,
                        GLuint& vertexArray)
{
    GLuint buffers[4];
    glGenBuffers(4, buffers);
    counts = buffers[0];
    blockSums = buffers[1];
    output = buffers[2];
    corners = buffers[3];
    // One zero vector fills the counts and the first 1,025 entries for the block sums.
    std::vector<S32> zeros(PrefixScanMaxValues, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, counts);
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)zeros.size() * 4, zeros.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, blockSums);
    glBufferData(GL_SHADER_STORAGE_BUFFER, PrefixScanBlockSumsCount * 4, zeros.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
    // Output contents start undefined; draw only reads the first vertexCount records, which the
    // emit pass wrote.
    glBufferData(GL_SHADER_STORAGE_BUFFER, outputBytes, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, corners);
    glBufferData(GL_SHADER_STORAGE_BUFFER, MarchCornerBytes, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, output);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TetrahedraVertex), (const void*)0);
    glEnableVertexAttribArray(1);
    // The normal is read from byte 32 of each 64-byte record, the offset the static_assert pins.
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(TetrahedraVertex), (const void*)32);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

TetrahedraMarcher::TetrahedraMarcher(GLContext* gl, const Vec4f& info, const std::string& field)
    : countsBuffer(0), blockSumsBuffer(0), outputBuffer(0), outputCapacity(MarchVertexCapacity), cornersBuffer(0),
      cubeInfo(info), program(nullptr), vertexCount(0), marchFile("shaders/tetrahedra_march/march.glsl"),
      sdfFile(field), vertexArray(0)
{
    // Programs first, then buffers, then the scan programs; all of them exist before the first
    // march.
    buildPrograms(gl);

    createMarchBuffers(MarchOutputBytes, countsBuffer, blockSumsBuffer, outputBuffer, cornersBuffer, vertexArray);

    initPrefixScan(gl, PrefixScanFile, PrefixBlockAddFile);
}

TetrahedraMarcher::~TetrahedraMarcher() {}

void TetrahedraMarcher::buildPrograms(GLContext* gl)
{
    program = loadComputeProgram(gl,
                                 ShaderFiles{"shaders/raymarch/decl.glsl", "shaders/raymarch/hg_sdf.glsl",
                                             "shaders/raymarch/noise.glsl", sdfFile, marchFile},
                                 sdfFile);
    GLContext::checkErrors();
}

S32 TetrahedraMarcher::march(GLContext* gl)
{
    // Looks the program up by the field's file name on every call; when none is registered, the
    // last mesh and its count stay as they were.
    GLContext::Program* prog = gl->getProgram(sdfFile.c_str());
    if (!prog)
        return vertexCount;
    program = prog;
    prog->use();
    sendUniform4f(prog, "cubeInfo", cubeInfo);
    sendUniform1i(prog, "isPrefixSumPass", 1);
    sendUniform3i(prog, "numCubes", Vec3i(MarchGridSize));
    sendUniform1i(prog, "maxTetrahedras", 6);

    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, countsBuffer);
    // Binding 3 carries the corner masks and field samples from the count pass to the emit pass.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, cornersBuffer);
    glDispatchCompute(MarchGroupsPerAxis, MarchGroupsPerAxis, MarchGroupsPerAxis);
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    passMark("march count");

    prefixScanInPlace(gl, countsBuffer, blockSumsBuffer, MarchCubeCount);
    passMark("march scan");

    // Made current again because the scan leaves its block-add program current.
    prog->use();
    sendUniform1i(prog, "isPrefixSumPass", 0);
    const S32 total = emitMarch(gl, blockSumsBuffer, outputBuffer, outputCapacity, MarchGroupsPerAxis, MarchGroupsPerAxis,
                                  MarchGroupsPerAxis);
    passMark("march emit");
    // Clamped against the capacity emitMarch may have just grown.
    vertexCount = clampMarchedVertexCount(total, outputCapacity);
    return vertexCount;
}

void TetrahedraMarcher::draw(bool outsideOnly) const
{
    if (vertexCount <= 0)
        return;
    // Back faces are culled, with counter-clockwise fronts, for this draw only; culling is
    // disabled again afterwards.
    if (outsideOnly) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
    }
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    glBindVertexArray(0);
    if (outsideOnly)
        glDisable(GL_CULL_FACE);
}

} // namespace FW
