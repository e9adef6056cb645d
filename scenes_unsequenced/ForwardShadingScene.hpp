#pragma once
// Three passes: a shadow map from a fixed overhead light, a forward pass into a G-buffer,
// and a full-screen composite with screen-space ambient occlusion and the shadow into the
// caller's framebuffer. The geometry comes from optional slots the owner fills: a mesh, a
// marching-tetrahedra renderer and two particle systems (a tessellated object slot is
// kept and deleted but drawn by no pass).
#include "runtime/Scene.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include <string>
#include <vector>

namespace FW {

class GBuffer;
class MeshBase;
class MarchingTetrahedraRenderer;
class ParticleSystem;
class TessellatedObject;

// Ambient-occlusion sample directions: unit vectors with z >= 0 (w = 0) on the CPU and in a
// storage buffer of 16-byte records.
struct SsaoKernel {
    std::vector<Vec4f> directions;
    GLuint buffer = 0;
};

// n directions from the clock-seeded generator, uploaded; a zero draw stays zero.
SsaoKernel createSsaoKernel(U32 n);
// The same directions from three given values in [0, 1] (z = a, y = 2b - 1, x = 2c - 1).
Vec4f ssaoDirection(F32 a, F32 b, F32 c);

// The fixed light: at (0, 25, 0) looking down -y with up along -z; 90 degree perspective,
// near 0.01, far 200, aspect g_aspectRatio.
Mat4f forwardLightView();
Mat4f forwardLightClip();

class ForwardShadingScene : public Scene {
public:
    ForwardShadingScene(const std::string& name, GLContext* gl, S32 width, S32 height);
    ~ForwardShadingScene() override;

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: one for each of the names below
    // (programName, ssaoProgramName and shadowProgramName).
    static const S32 ProgramRowCount = 3;
    void buildPrograms(GLContext* gl);
    void setKnobUniforms(Window& window, CameraControls& camera);
    void renderShadowMap(Window& window, CameraControls& camera);
    void getLightMatrices(Mat4f& lightView, Mat4f& lightClip) const;

    std::string name;
    std::string programName;              // the same name: the forward program
    std::string ssaoProgramName;          // "basic_ssao_program"
    std::string shadowProgramName;        // "shadowmap_prog"
    MeshBase* mesh = nullptr;             // owned
    GBuffer* gbuffer = nullptr;           // owned
    GLuint shadowFramebuffer = 0;
    GLuint shadowTexture = 0;             // R32F: distance from the light, 0 where nothing is
    TessellatedObject* tessellatedObject = nullptr;   // owned, not drawn
    MarchingTetrahedraRenderer* marchingRenderer = nullptr;   // owned
    bool showMarchedMesh = true;
    ParticleSystem* particles = nullptr;          // not owned
    ParticleSystem* marchedParticles = nullptr;   // not owned
    Vec3f marchedPosition;
    // Sent every frame; nothing sets them, so they start at no bounce.
    F32 bounceScale = 0.0f, bounceTime = 0.0f, bouncePeriod = 0.0f;
    F32 blurOut = 0.0f;
    Vec4f knobs[10];
    SsaoKernel ssaoKernel;
    GaussianBlur blur;
    Vec2i size;
};

} // namespace FW
