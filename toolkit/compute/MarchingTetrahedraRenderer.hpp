#pragma once
// A distance field written as a GLSL file, meshed on the GPU every march and drawn as plain
// triangles with a fixed material: the tetrahedra marcher's count, scan and emit passes
// (the same march shader) over a 64 x 64 x 64 grid dispatched in groups of 4 x 4 x 4, into
// a 96 MiB output of TetrahedraVertex records, grown when a march needs more.
#include "platform/GLContext.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include <string>

namespace FW {

const GLsizeiptr DmtOutputBytes = 100663296;                                   // 96 MiB
const S32 DmtVertexCapacity = (S32)(DmtOutputBytes / sizeof(TetrahedraVertex)); // 1,572,864 at first
const S32 DmtScanLength = 1000000;

class MarchingTetrahedraRenderer {
public:
    MarchingTetrahedraRenderer(GLContext* gl, const Vec4f& cubeInfo, const std::string& sdfFile);
    ~MarchingTetrahedraRenderer();   // frees the buffers and the vertex array
    MarchingTetrahedraRenderer(const MarchingTetrahedraRenderer&) = delete;
    MarchingTetrahedraRenderer& operator=(const MarchingTetrahedraRenderer&) = delete;

    void buildPrograms(GLContext* gl);
    // Rebuilds the mesh; the vertex count, every vertex the count pass counted.
    S32 march(GLContext* gl);
    // The mesh with `program` and the fixed material; drawShadow without the material.
    void draw(GLContext* gl, GLContext::Program* program);
    void drawShadow(GLContext* gl, GLContext::Program* program);

    GLuint countsBuffer = 0;
    GLuint blockSumsBuffer = 0;
    GLuint outputBuffer = 0;
    S32 outputCapacity = DmtVertexCapacity;     // records outputBuffer holds
    GLuint cornersBuffer = 0;                   // what the count pass keeps for the emit pass, binding 3
    Vec4f cubeInfo;
    std::string marchFile = "shaders/tetrahedra_march/march.glsl";
    std::string sdfFile;                        // also the march program's registry name
    std::string renderProgramName = "dmt_render";
    Vec4f sync1, sync2, sync3, sync4;           // sent as "sync1" .. "sync4"
    S32 vertexCount = 0;
    // Attribute 0 = position, 1 = normal of outputBuffer: the draws bind it instead of
    // pointing the default vertex array into the output.
    GLuint vertexArray = 0;

private:
    void drawMesh(GLContext::Program* program, bool material);
};

} // namespace FW
