#pragma once
// A signed-distance field sphere-traced in one full-screen pass with the free camera. The
// field is the GLSL file whose path is the scene's name; the same file feeds the two
// compute programs of the volume march, which turns a box of the field into triangles
// ("March " writes them to out.obj). Up to ten procedural textures are drawn before each
// frame and sampled by the pass; the owner sets them and the two fixed textures.
#include "runtime/Scene.hpp"
#include "toolkit/geometry/MarchedObj.hpp"
#include <string>
#include <vector>

namespace FW {

class ProceduralTextureScene;

class RayMarchScene : public Scene {
public:
    RayMarchScene(const std::string& name, GLContext* gl);
    ~RayMarchScene() override {}

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: one for each of the names below
    // (raymarchProgramName, marchProgramName and normalProgramName).
    static const S32 ProgramRowCount = 3;
    void buildPrograms(GLContext* gl);
    void setUniforms(Window& window, CameraControls& camera);
    void clearTextureSlots();
    // The volume march, slab by slab (VolumeMarch.cpp). On a refused or failed slab it
    // prints why, sets lastMarchFailed and returns nothing.
    std::vector<MarchedVertex> marchVolume(GLContext* gl);
    // "March ": the march, then out.obj (at objPath) unless the march failed; true when
    // the file was written.
    bool exportVolume(GLContext* gl);

    std::string name;
    std::string raymarchProgramName;   // name + "_raymarch"
    std::string marchProgramName;      // name + "_tetrahedra_cs"
    std::string normalProgramName;     // name + "_tetrahedra_normal_cs"
    GLuint vertexBuffer = 0;
    GLuint countBuffer = 0;
    GLuint hullTexture = 0;
    GLuint brokenGlassTexture = 0;
    ProceduralTextureScene* procTex[10];   // not owned
    Vec4f knobs[10];
    bool showVolumeSliders = false;
    Vec3f volumeStart;
    F32 cubeLength;
    Vec3i volumeSize;
    bool lastMarchFailed = false;
    std::string objPath = "out.obj";
};

} // namespace FW
