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
    F32 extra0[4];     // not written
    F32 normal[3];     // attribute 1, unit, pointing out of the field (towards positive values)
    F32 pad;           // not written
    F32 extra1[4];     // not written
};
static_assert(sizeof(TetrahedraVertex) == 64, "TetrahedraVertex is four vec4 on the GPU");
static_assert(offsetof(TetrahedraVertex, normal) == 32, "normal at byte 32");

const S32 MarchGridSize = 64;
// Cubes per axis of one work group of the march shader (its invocations take a column of
// cubes each, so this is not its local size).
const S32 MarchBlockSize = 8;
const S32 MarchGroupsPerAxis = MarchGridSize / MarchBlockSize;
const S32 MarchCubeCount = MarchGridSize * MarchGridSize * MarchGridSize;   // 262,144
// The output starts with room for 174,762 triangles (32 MiB), several times what a smooth
// field on this grid emits; a buffer for the worst case (36 records a cube, 576 MiB) would
// cost start-up time and memory for meshes no scene makes. A march whose count pass asks
// for more grows the output and emits again (emitMarch), so no triangle is ever cut.
const S32 MarchVertexCapacity = 3 * 174762;
const GLsizeiptr MarchOutputBytes = (GLsizeiptr)MarchVertexCapacity * 64;
// The most a cube emits: six tetrahedra of two triangles.
const S32 MarchMaxVertices = 36 * MarchCubeCount;

// The vertex count a draw may use: the scan total, never past the buffer nor negative, in
// whole triangles.
S32 clampMarchedVertexCount(S32 total, S32 capacity);

// The capacity, in records, an output of `capacity` records grows to before an emit pass of
// `needed` records: itself when they fit, else at least half as much again (so a mesh that
// grows a little each frame does not reallocate each frame), whole triangles, at most
// MarchMaxVertices.
S32 grownMarchCapacity(S32 capacity, S32 needed);
// Re-specifies `output` (a storage buffer of TetrahedraVertex records) for
// grownMarchCapacity records when `needed` does not fit, and updates `capacity`. Its
// records are lost, which an emit pass that rewrites them all does not mind.
void reserveMarchOutput(GLuint output, S32& capacity, S32 needed);

// The emit pass with the march program current and the count pass's buffers bound: into
// `output` on binding 1, then the scan total read back; when the output could not hold it
// (the shader drops what does not fit), the output grows and the pass runs once more. So a
// march that fits pays for no extra wait, and one that does not loses nothing. The total.
S32 emitMarch(GLContext* gl, GLuint blockSums, GLuint output, S32& capacity, GLuint gx, GLuint gy, GLuint gz);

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
    // Triangles of the last march through vertexArray; binds and unbinds it. With
    // `outsideOnly`, the faces seen from inside the surface are culled: the march winds every
    // triangle counter-clockwise seen from outside, so where the surface closes inside the
    // grid and the transform does not mirror, its inner faces only ever lie behind outer ones.
    // Culled, they cost neither set-up nor shading (up to half of a mesh pass).
    void draw(bool outsideOnly = false) const;

    GLuint countsBuffer;
    GLuint blockSumsBuffer;
    GLuint outputBuffer;
    S32 outputCapacity;       // records outputBuffer holds; grows before a march that needs more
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
