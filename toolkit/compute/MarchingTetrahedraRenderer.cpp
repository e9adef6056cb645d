/*
 * Meshes a GLSL distance field on the GPU in three passes. The march compute program, built from
 * the shared raymarch headers plus sdfFile and marchFile, first counts vertices into countsBuffer.
 * Next, prefixScanInPlace turns those counts into offsets. Then the same program, with
 * isPrefixSumPass set to 0, emits vertices into outputBuffer. The resulting count is kept in
 * vertexCount, and draw and drawShadow render that many vertices as triangles through vertexArray.
 * The buffers are created in the constructor and deleted in the destructor, so both need the GL
 * context current.
 */
#include "toolkit/compute/MarchingTetrahedraRenderer.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/compute/PrefixScan.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <vector>

namespace FW {

MarchingTetrahedraRenderer::MarchingTetrahedraRenderer(GLContext* gl, const Vec4f& info, const std::string& field)
    : cubeInfo(info), sdfFile(field)
{
    // The programs are built before the buffers and the scan programs exist.
    buildPrograms(gl);

    createMarchBuffers(DmtOutputBytes, countsBuffer, blockSumsBuffer, outputBuffer, cornersBuffer, vertexArray);

    // Loads the scan programs once here, so that each march can call prefixScanInPlace.
    initPrefixScan(gl, PrefixScanFile, PrefixBlockAddFile);
}

MarchingTetrahedraRenderer::~MarchingTetrahedraRenderer()
{
    GLuint buffers[4] = {countsBuffer, blockSumsBuffer, outputBuffer, cornersBuffer};
    glDeleteBuffers(4, buffers);
    glDeleteVertexArrays(1, &vertexArray);
}

void MarchingTetrahedraRenderer::buildPrograms(GLContext* gl)
{
    const std::string decl = "shaders/raymarch/decl.glsl", hg = "shaders/raymarch/hg_sdf.glsl",
                      noise = "shaders/raymarch/noise.glsl";
    // The march program is registered under sdfFile, and march looks it up by that name.
    loadComputeProgram(gl, ShaderFiles{decl, hg, noise, sdfFile, marchFile}, sdfFile);
    loadProgram(gl, ShaderFiles{decl, hg, noise, "shaders/tetrahedra_march/dynamic_vertex_transform.glsl"},
                ShaderFiles{decl, hg, noise, "shaders/shading_comparison/forward_fragment.glsl"}, renderProgramName);
    GLContext::checkErrors();
}

S32 MarchingTetrahedraRenderer::march(GLContext* gl)
{
    GLContext::Program* prog = gl->getProgram(sdfFile);
    // Without the program, nothing is dispatched and the previous mesh and count are kept.
    if (!prog)
        return vertexCount;
    prog->use();
    sendUniform4f(prog, "cubeInfo", cubeInfo);
    sendUniform1i(prog, "isPrefixSumPass", 1);
    sendUniform3i(prog, "numCubes", Vec3i(MarchGridSize));
    const Vec4f* syncs[4] = {&sync1, &sync2, &sync3, &sync4};
    const char* syncNames[4] = {"sync1", "sync2", "sync3", "sync4"};
    for (int i = 0; i < 4; ++i)
        sendUniform4f(prog, syncNames[i], *syncs[i]);
    sendUniform1i(prog, "maxTetrahedras", 6);

    // One group per block of the march shader, whatever its local size.
    const GLuint gx = (GLuint)MarchGroupsPerAxis, gy = gx, gz = gx;
    // Binding 2 receives the per-cell counts, and binding 3 the corners the count pass keeps for
    // the emit pass.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, countsBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, cornersBuffer);
    glDispatchCompute(gx, gy, gz);
    // Makes the count pass's storage writes visible to the scan that reads them.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    prefixScanInPlace(gl, countsBuffer, blockSumsBuffer, DmtScanLength);

    // The scan runs its own programs, so the march program is made current again before its
    // uniform changes.
    prog->use();
    sendUniform1i(prog, "isPrefixSumPass", 0);
    // The total is that of the grid's entries, whatever the scan left past them.
    const S32 total = emitMarch(gl, blockSumsBuffer, outputBuffer, outputCapacity, gx, gy, gz);
    // Draws use the stored vertexCount, which clampMarchedVertexCount derives from the emitted
    // total and outputCapacity.
    vertexCount = clampMarchedVertexCount(total, outputCapacity);
    return vertexCount;
}

void MarchingTetrahedraRenderer::drawMesh(GLContext::Program* program, bool material)
{
    if (!program)
        return;
    program->use();
    S32 l;
    // Sets constant generic values of zero for normal and texcoord, for programs that declare
    // them, at any location no enabled array feeds.
    if ((l = program->getAttribLoc("normalAttrib")) >= 0)
        glVertexAttrib3f((GLuint)l, 0.0f, 0.0f, 0.0f);
    if ((l = program->getAttribLoc("texCoordAttrib")) >= 0)
        glVertexAttrib2f((GLuint)l, 0.0f, 0.0f);
    // drawShadow passes false here, so a shadow pass sets no material uniforms.
    if (material) {
        sendUniform4f(program, "diffuseUniform", Vec4f(0.6f, 0.6f, 0.7f, 0.9f));
        sendUniform3f(program, "specularUniform", Vec3f(0.5f, 0.3f, 0.6f));
        sendUniform1f(program, "glossiness", 10.0f);
        for (const char* name : {"useDiffuseTexture", "useNormalMap", "useSpecularMap"})
            sendUniform1i(program, name, 0);
        sendUniform1f(program, "ssaoMask", 0.0f);
    }
    // Program state and uniforms are still set for an empty mesh; only the draw is skipped.
    if (vertexCount <= 0)
        return;
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    glBindVertexArray(0);
}

void MarchingTetrahedraRenderer::draw(GLContext*, GLContext::Program* program) { drawMesh(program, true); }
void MarchingTetrahedraRenderer::drawShadow(GLContext*, GLContext::Program* program) { drawMesh(program, false); }

} // namespace FW
