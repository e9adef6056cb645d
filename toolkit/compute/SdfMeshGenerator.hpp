#pragma once
// Meshes a distance field given as a GLSL compute-shader file into a vertex buffer ready to
// draw, on a grid of cubes the caller chooses: a count pass per cube, the prefix scan, an
// emit pass straight into a new buffer with its own vertex array. The program is linked by
// hand from separately compiled units: four library units under
// "shaders/geometry_generation/" compiled once at construction, and the field's unit
// compiled at every request (so edits to it show at the next call). The field's unit
// defines `float sdf(vec3 p)` and declares the library functions it calls.
//
// A unit's defines stay in it, so the march unit cannot see a field's
// `#define MARCH_GRADIENT_BOUND g` (the bound on its growth that lets the march skip cubes
// far from the surface, as in the other marchers). The generator reads it from the field's
// text and sends it as the march unit's uniform "marchGradientBound"; 0 without one.
#include "platform/GLContext.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include <string>
#include <vector>

namespace FW {

// The grid's per-cube counts must lie in what the scan total covers: 256 blocks of 1,024.
const S64 kSdfMaxCubes = 262144;
const S32 kSdfScanLength = 1000000;

// The g of a line `#define MARCH_GRADIENT_BOUND g` in a field's source; 0 when there is
// none or g is not a positive number.
F32 declaredGradientBound(const char* source);

struct SdfMeshRequest {
    Vec4f payload[8];        // caller data, copied unread into the result
    std::string sdfFile;
    Vec3f origin;            // grid minimum corner
    Vec3i numCubes;          // cubes per axis
    F32 cubeSize = 0.0f;
};

// 32-byte vertices: position at byte 0 (attribute 0), normal at byte 16 (attribute 1).
struct GeneratedMesh {
    Vec4f payload[8];
    GLuint vao = 0;
    GLuint vbo = 0;
    S32 vertexCount = 0;     // consecutive triples are triangles
};

class SdfMeshGenerator {
public:
    explicit SdfMeshGenerator(GLContext* gl);
    ~SdfMeshGenerator();     // frees its buffers and library units (not the meshes it made)
    SdfMeshGenerator(const SdfMeshGenerator&) = delete;
    SdfMeshGenerator& operator=(const SdfMeshGenerator&) = delete;

    void compileLibraryShaders();
    // A new program of the library units and the field's unit; prints "linked\n". A unit
    // that does not compile or a link that fails ends the program through the fatal path.
    GLuint linkProgram(const std::string& sdfFile);
    void clearCounts();
    // Fills out (its payload always). False, with a message and out left without GL
    // objects, for a grid that is empty, beyond kSdfMaxCubes or has a cube size that is not
    // a positive number, and for a field with no surface in the grid: the caller decides
    // what that means. The program linked for the call is deleted before it returns.
    bool generate(GLContext* gl, const SdfMeshRequest& request, GeneratedMesh& out);
    // Frees a mesh's vertex array and buffer.
    static void release(GeneratedMesh& mesh);

    GLuint countsBuffer = 0;
    GLuint blockSumsBuffer = 0;
    GLuint marchShader = 0;
    GLuint declShader = 0;
    GLuint noiseShader = 0;
    GLuint hgSdfShader = 0;
    // The library units' texts, kept only while the program source log is on.
    std::vector<StageSources> libraryTexts;
};

} // namespace FW
