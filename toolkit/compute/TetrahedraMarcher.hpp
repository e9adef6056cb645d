#pragma once
// A signed distance field written as a GLSL file, meshed on the GPU into a triangle soup:
// a 64 x 64 x 64 grid of cubes, six tetrahedra each. A count pass writes every cube's vertex
// count, the prefix scan turns the counts into write offsets, an emit pass writes the
// vertices. The owner draws outputBuffer as a vertex buffer through vertexArray.
//
// The field file defines `float sdf(vec3 p)` (negative inside) and may declare its own
// uniforms; "shaders/tetrahedra_march/march.glsl" comes after it.
#include "platform/GLContext.hpp"
#include <cstddef>
#include <string>

namespace FW {

// One marched vertex as the march program writes it and a vertex fetch reads it.
struct TetrahedraVertex {
    F32 position[3];   // attribute 0
    F32 w;             // 1
    F32 extra0[4];     // shaders only
    F32 normal[3];     // attribute 1, unit, pointing out of the field (towards positive values)
    F32 pad;
    F32 extra1[4];     // shaders only
};
static_assert(sizeof(TetrahedraVertex) == 64, "TetrahedraVertex is four vec4 on the GPU");
static_assert(offsetof(TetrahedraVertex, normal) == 32, "normal at byte 32");

const S32 MarchGridSize = 64;
const S32 MarchCubeCount = MarchGridSize * MarchGridSize * MarchGridSize;   // 262,144
// Room for 174,762 triangles (32 MiB), several times what a smooth field on this grid
// emits. A buffer for the worst case (18 per cube, 288 MiB) took seconds to allocate on a
// software driver at every start; a mesh that would not fit is cut at the capacity, never
// written past it.
const S32 MarchVertexCapacity = 3 * 174762;
const GLsizeiptr MarchOutputBytes = (GLsizeiptr)MarchVertexCapacity * 64;

// The vertex count a draw may use: the scan total, never past the buffer nor negative, in
// whole triangles.
S32 clampMarchedVertexCount(S32 total, S32 capacity);

// What the count pass keeps for the emit pass (storage binding 3), so the emit pass never
// evaluates the field: per cube the mask of its corners inside (an int each, room for
// 64^3 cubes), then the field and its gradient (a vec4) at the grid's 65^3 corners.
const S32 MarchCornerCount = (MarchGridSize + 1) * (MarchGridSize + 1) * (MarchGridSize + 1);
const GLsizeiptr MarchCornerBytes = (GLsizeiptr)MarchCubeCount * 4 + (GLsizeiptr)MarchCornerCount * 16;

// The buffers every marcher owns: per-cube counts (zeroed, the scan's whole value range),
// block sums (zeroed), an output of outputBytes, the count pass's masks and corners, and a
// vertex array that reads the output as TetrahedraVertex records (position on 0, normal on 1).
void createMarchBuffers(GLsizeiptr outputBytes, GLuint& counts, GLuint& blockSums, GLuint& output, GLuint& corners,
                        GLuint& vertexArray);

class TetrahedraMarcher {
public:
    TetrahedraMarcher(GLContext* gl, const Vec4f& cubeInfo, const std::string& sdfFile);
    ~TetrahedraMarcher();

    void buildPrograms(GLContext* gl);
    // Rebuilds the mesh from the current uniforms of `program`; the vertex count.
    S32 march(GLContext* gl);
    // Triangles of the last march through vertexArray; binds and unbinds it.
    void draw() const;

    GLuint countsBuffer;
    GLuint blockSumsBuffer;
    GLuint outputBuffer;
    GLuint cornersBuffer;     // what the count pass keeps for the emit pass (MarchCornerBytes)
    Vec4f cubeInfo;           // grid minimum corner (xyz) and cube edge (w)
    GLContext::Program* program;
    S32 vertexCount;
    std::string marchFile;
    std::string sdfFile;      // also the registry name of the march program
    // Attribute 0 = position, 1 = normal of outputBuffer, so no draw leaves other vertex
    // arrays pointing into it.
    GLuint vertexArray;
};

} // namespace FW
