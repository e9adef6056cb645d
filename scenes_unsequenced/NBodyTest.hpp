#pragma once
// 120 x 120 bodies on the GPU: the state lives in two RGBA32F textures (xyz position,
// w mass) that a compute step reads and writes through image units and that swap after
// each step. Every body is drawn as an instanced cube into a G-buffer, blended into a
// second G-buffer that keeps a motion-blur trail, and the trail is shown in the caller's
// framebuffer.
#include "runtime/Scene.hpp"
#include <string>

namespace FW {

class GBuffer;

class NBodyTest : public Scene {
public:
    // The step's image stores are read next by the cube pass's texture fetches and by the
    // next step's image loads.
    static const GLbitfield StepBarrierBits = GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT |
                                              GL_TEXTURE_UPDATE_BARRIER_BIT;

    NBodyTest(GLContext* gl, S32 width, S32 height);
    ~NBodyTest() override;

    void render(Window& window, CameraControls& camera) override;
    void onAction(const S32& code, Window& window, CommonControls& controls) override;
    void activate(Window& window, CommonControls& controls) override;
    void updateControls(Window& window, CommonControls& controls) override;
    void removeControls(Window& window, CommonControls& controls) override;

    // Rows of the program table buildPrograms builds: one for each of the names below.
    static const S32 ProgramRowCount = 4;
    void buildPrograms(GLContext* gl);
    void initBodies();
    // One step: bodyTextures[0] in, bodyTextures[1] out, then the two swap, so [0] is
    // always the newest state.
    void stepSimulation(GLContext* gl);

    GBuffer* gbuffer = nullptr;
    GBuffer* accumulationBuffer = nullptr;
    std::string computeProgramName;      // "nbodyComputeSimple"
    std::string renderProgramName;       // "nbodyRenderSimple"
    std::string motionBlurProgramName;   // "nbodyMotionBlur"
    std::string displayProgramName;      // "nbodyDisplay"
    GLuint bodyTextures[2] = {0, 0};
    GLuint indexVao = 0, indexBuffer = 0;
    GLuint quadVao = 0, quadBuffer = 0;
    GLuint cubeVao = 0, cubeIndexBuffer = 0, cubeVertexBuffer = 0;
    Vec4f knobs[10];
    S32 bodiesX = 120, bodiesY = 120;
};

} // namespace FW
