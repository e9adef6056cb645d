#pragma once
// Terrain from a height image and a distance-field file: ray-marched in one full-screen
// pass into the bound framebuffer, and on "Triangulate " turned into a grid of triangles
// on the GPU and written as terrain.obj.
#include "runtime/Scene.hpp"
#include <string>
#include <vector>

namespace FW {

// What the triangulation writes per vertex (std430, stride 32).
struct TerrainVertex {
    Vec3f position;
    F32 pad0;
    Vec3f normal;
    F32 pad1;
};
static_assert(sizeof(TerrainVertex) == 32, "TerrainVertex is two vec4 on the GPU");

class HeightMapScene : public Scene {
public:
    // A height image that cannot be read ends the program with a message naming it.
    HeightMapScene(const std::string& sdfPath, const std::string& heightImagePath, GLContext* gl);
    ~HeightMapScene() override {}

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: one for each of the names below
    // (programName and triangulateProgramName).
    static const S32 ProgramRowCount = 2;
    void buildPrograms(GLContext* gl);
    void setUniforms(Window& window, CameraControls& camera);
    // The uniforms the triangulation reads; set by every frame and by triangulate itself.
    void setTriangulateUniforms(GLContext* gl);
    // gridSize.x * gridSize.y * 6 vertices, two triangles per cell, row by row.
    std::vector<TerrainVertex> triangulate(GLContext* gl);
    // "v", "vn" and "f a//a b//b c//c" lines; false (with a message) when the file cannot
    // be written.
    static bool writeTerrainObj(const std::vector<TerrainVertex>& vertices, const std::string& path);

    std::string name;                    // the SDF file, also the ray-march program's name
    std::string programName;
    std::string triangulateProgramName;  // name + "_triangulate_cs"
    GLuint heightTexture = 0;
    GLuint vertexBuffer = 0;
    Vec4f knobs[10];
    Vec2f extent;                        // (500, 500) world units
    Vec2i gridSize;                      // (400, 400) cells
    std::string objPath = "terrain.obj";
};

} // namespace FW
