/*
 * Simulates a grid of bodies on the GPU, kept as position and mass in two RGBA32F textures that a
 * compute program ping-pongs between. Each frame, render steps the simulation first, draws every
 * body as an instanced cube into a G-buffer, blends that frame into an accumulation buffer to
 * leave trails, and copies the accumulation to the caller's framebuffer. The constructor clears
 * the accumulation, sets the knobs, builds the programs and then calls initBodies, which creates
 * the textures and the vertex arrays render draws with.
 */
#include "scenes_unsequenced/NBodyTest.hpp"
#include "platform/Random.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/render/DrawTargetScope.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include <cmath>
#include <vector>

namespace FW {

NBodyTest::NBodyTest(GLContext* gl, S32 width, S32 height)
    : computeProgramName("nbodyComputeSimple"), renderProgramName("nbodyRenderSimple"),
      motionBlurProgramName("nbodyMotionBlur"), displayProgramName("nbodyDisplay")
{
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    // 120 x 120 gives 14400 bodies, each one texel and one cube instance.
    bodiesX = 120;
    bodiesY = 120;
    gbuffer = new GBuffer(width, height);
    accumulationBuffer = new GBuffer(width, height);

    // The trail blends every frame over what the accumulation already holds; pool
    // textures come back with whatever an earlier owner left in them, so start it black.
    {
        // Attachment 0, the trail's colour, starts opaque black; attachments 1 to 3 start at zero
        // and depth starts at the far value 1.
        DrawTargetScope caller;
        glBindFramebuffer(GL_FRAMEBUFFER, accumulationBuffer->framebuffer);
        GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, black);
        for (int i = 1; i < 4; ++i)
            glClearBufferfv(GL_COLOR, i, zero);
        GLfloat far = 1.0f;
        glClearBufferfv(GL_DEPTH, 0, &far);
    }

    // The knobs get their starting values after the zero fill above; render sends knobs[1] to the
    // cube program as knob2.
    knobs[0] = Vec4f(1.0f);
    knobs[1] = Vec4f(0.5f);
    knobs[2] = Vec4f(0.0f, -1.0f, 0.0f, 0.0f);
    knobs[3] = Vec4f(0.5f);
    knobs[4] = Vec4f(0.2f);
    buildPrograms(gl);
    initBodies();
    // The bodies draw as cubes, not points: no point state is switched on here, so none is
    // left on for whoever draws next.
}

NBodyTest::~NBodyTest()
{
    delete accumulationBuffer;
    delete gbuffer;
}

void NBodyTest::buildPrograms(GLContext* gl)
{
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(nullptr, renderProgramName, {"shaders/nbody/nbody_vertex.glsl"},
                          {"shaders/nbody/nbody_fragment.glsl"}),
        R::compute(nullptr, computeProgramName, {"shaders/nbody/nbody_compute_shared.glsl"}),
        R::vertexFragment(nullptr, motionBlurProgramName, {"shaders/postprocess/motionBlurAcc_vertex.glsl"},
                          {"shaders/postprocess/motionBlurAcc_fragment.glsl"}),
        R::vertexFragment(nullptr, displayProgramName, {"shaders/common/display_vertex.glsl"},
                          {"shaders/common/display_fragment.glsl"})));
}

void NBodyTest::initBodies()
{
    const S32 n = bodiesX * bodiesY;
    std::vector<Vec4f> bodies((size_t)n);
    Random rnd;
    rnd.resetTime();
    std::vector<S32> pairs;
    pairs.reserve((size_t)n * 2);
    for (S32 i = 0; i < bodiesX; ++i)
        for (S32 j = 0; j < bodiesY; ++j) {
            // Each body starts on a sphere of radius 6: theta = pi/2 with phi = 0 puts it at (6,
            // 0, 0).
            F32 theta = rnd.getF32() * FW_PI;
            F32 phi = rnd.getF32() * 2.0f * FW_PI;
            // Body (0, 0) is a heavy centre of mass 10000 against 0.01 for every other body,
            // stored in w.
            F32 mass = (i == 0 && j == 0) ? 10000.0f : 0.01f;
            bodies[(size_t)(i * bodiesY + j)] = Vec4f(6.0f * std::sin(theta) * std::cos(phi),
                                                      6.0f * std::sin(theta) * std::sin(phi), 6.0f * std::cos(theta), mass);
            pairs.push_back(i);
            pairs.push_back(j);
        }

    glGenVertexArrays(1, &indexVao);
    glBindVertexArray(indexVao);
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(pairs.size() * sizeof(S32)), pairs.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_INT, GL_FALSE, 0, nullptr);

    // Both textures start with the same bodies, so either holds a valid state before the first
    // step; stepSimulation reads [0] and writes [1].
    glGenTextures(2, bodyTextures);
    for (GLuint t : bodyTextures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Not GL_CLAMP: the cubes read the bodies with texelFetch, which the GL-over-Vulkan
        // driver sends to texel 0 under GL_CLAMP; every read is a whole texel inside.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A single level: the texture is complete without mipmaps, and it is bound as an image at
        // level 0.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, bodiesX, bodiesY, 0, GL_RGBA, GL_FLOAT, bodies.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // A four-vertex strip over the screen with x, y, z, w per vertex, drawn by the trail and
    // display passes.
    static const F32 quad[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    glGenVertexArrays(1, &quadVao);
    glBindVertexArray(quadVao);
    glGenBuffers(1, &quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);

    // Eight cube corners at plus or minus 1 with w = 0, and 36 indices: two triangles for each of
    // the six faces.
    static const F32 corners[32] = {-1, -1, -1, 0, 1, -1, -1, 0, 1, 1, -1, 0, -1, 1, -1, 0,
                                    -1, -1, 1,  0, 1, -1, 1,  0, 1, 1, 1,  0, -1, 1, 1,  0};
    static const U16 indices[36] = {0, 1, 2, 0, 2, 3, 1, 5, 6, 1, 6, 2, 4, 0, 3, 4, 3, 7,
                                    5, 4, 7, 5, 7, 6, 0, 1, 5, 0, 5, 4, 3, 2, 6, 3, 6, 7};
    glGenVertexArrays(1, &cubeVao);
    glBindVertexArray(cubeVao);
    glGenBuffers(1, &cubeVertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, cubeVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &cubeIndexBuffer);
    // This is bound while cubeVao is bound, so that array records the index buffer and the draw
    // needs only the array bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cubeIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void NBodyTest::stepSimulation(GLContext* gl)
{
    GLContext::Program* c = gl->getProgram(computeProgramName.c_str());
    if (!c)
        FW::fail("NBodyTest: program \"%s\" is not built", computeProgramName.c_str());
    c->use();
    sendUniform2i(c, "imageSize", Vec2i(bodiesX, bodiesY));
    // Image unit 0 reads the current state and unit 1 takes the next; the swap below makes the new
    // state current for the cubes and for the next step.
    glBindImageTexture(0, bodyTextures[0], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA32F);
    glBindImageTexture(1, bodyTextures[1], 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA32F);
    // One group per 20 bodies along each axis, rounded up: 120 bodies give (120 + 19) / 20 = 6
    // groups.
    glDispatchCompute((GLuint)((bodiesX + 19) / 20), (GLuint)((bodiesY + 19) / 20), 1);
    glMemoryBarrier(StepBarrierBits);
    GLuint t = bodyTextures[0];
    bodyTextures[0] = bodyTextures[1];
    bodyTextures[1] = t;
}

void NBodyTest::render(Window& window, CameraControls& camera)
{
    GLContext* gl = window.getGL();
    stepSimulation(gl);
    GLContext::Program* cubes = gl->getProgram(renderProgramName.c_str());
    GLContext::Program* blur = gl->getProgram(motionBlurProgramName.c_str());
    GLContext::Program* display = gl->getProgram(displayProgramName.c_str());
    if (!cubes || !blur || !display)
        FW::fail("NBodyTest: its programs are not built");

    DrawTargetScope caller;
    const Vec2i size(gbuffer->width, gbuffer->height);

    // Cubes: the state the step has just written (bodyTextures[0] after the swap).
    DrawTargetScope::bind(gbuffer->framebuffer, size);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cubes->use();
    // Diffuse goes to attachment 0, position to 2 and depth to 3; these bindings apply when the
    // program is next linked.
    glBindFragDataLocation(cubes->getHandle(), 0, "diffuseOut");
    glBindFragDataLocation(cubes->getHandle(), 2, "positionOut");
    glBindFragDataLocation(cubes->getHandle(), 3, "depthOut");
    Mat4f toClip = Mat4f::perspective(camera.m_fov, camera.m_near, camera.m_far, camera.m_aspectRatio) *
                   camera.getWorldToCamera();
    sendUniformMatrix4(cubes, "toClip", toClip);
    sendUniform4f(cubes, "knob2", knobs[1]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, bodyTextures[0]);
    sendSampler(cubes, "bodies", GL_SAMPLER_2D, 0);
    glEnable(GL_BLEND);
    // The result is source * (1 - destination) + destination: a 0.5 cube over 0.5 gives 0.75, so
    // overlaps brighten but stay at or below 1 for inputs in [0, 1].
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    glBindVertexArray(cubeVao);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, bodiesX * bodiesY);
    glBindVertexArray(0);

    // Trail: this frame over the earlier ones.
    DrawTargetScope::bind(accumulationBuffer->framebuffer, size);
    // Only depth is cleared: the colour kept from earlier frames is what the trail blends over.
    glClear(GL_DEPTH_BUFFER_BIT);
    blur->use();
    glBindFragDataLocation(blur->getHandle(), 0, "color");
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gbuffer->diffuse);
    sendSampler(blur, "colorMap", GL_SAMPLER_2D, 0);
    // Alpha blending: a shader alpha of 0.2 keeps 0.8 of the old colour and adds 0.2 of this
    // frame's.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(quadVao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Shown where the caller draws.
    caller.restore();
    // Blending is off so the display copies the trail instead of mixing it with what the caller's
    // framebuffer held.
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    display->use();
    // Unit 0 is still the active unit and quadVao is still bound from the trail pass, so the
    // display draws the same strip.
    glBindTexture(GL_TEXTURE_2D, accumulationBuffer->diffuse);
    // The display file names its sampler displayTex; both names mean unit 0.
    sendSampler(display, "inTex", GL_SAMPLER_2D, 0);
    sendSampler(display, "displayTex", GL_SAMPLER_2D, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

void NBodyTest::onAction(const S32& code, Window& window, CommonControls&)
{
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
}

void NBodyTest::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void NBodyTest::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_NBodyTest));
}

void NBodyTest::removeControls(Window&, CommonControls& controls) { removeKnobControls(controls, knobs, true); }

} // namespace FW
