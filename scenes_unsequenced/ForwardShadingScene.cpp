/*
 * Renders each frame in three passes: the geometry seen from a fixed light into an R32F shadow
 * texture, the same geometry seen by the camera into the G-buffer's four outputs, and a
 * full-screen strip into the caller's framebuffer that reads both plus a storage buffer of
 * occlusion directions. The shadow framebuffer borrows the G-buffer's depth texture, so the two
 * geometry passes share one depth buffer and each clears it. Within a pass one program serves
 * every draw, so each draw sets its own model matrices and the next frame resets them. Programs
 * are looked up by name at each use, so a reload applies on the next frame.
 */
#include "scenes_unsequenced/ForwardShadingScene.hpp"
#include "platform/Mesh.hpp"
#include "platform/Random.hpp"
#include "runtime/Globals.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes_unsequenced/FullScreenStrip.hpp"
#include "toolkit/compute/LdSamples.hpp"
#include "toolkit/compute/MarchingTetrahedraRenderer.hpp"
#include "toolkit/compute/ParticleSystem.hpp"
#include "toolkit/render/DrawTargetScope.hpp"
#include "toolkit/render/MeshDrawing.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TessellatedObject.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <cmath>

namespace FW {

// Example: a = 0.5, b = 1, c = 0.5 gives (0, 1, 0.5), whose length is 1.118, and so the direction
// (0, 0.894, 0.447, 0).
Vec4f ssaoDirection(F32 a, F32 b, F32 c)
{
    F32 z = a, y = 2.0f * b - 1.0f, x = 2.0f * c - 1.0f;
    F32 len = std::sqrt(x * x + y * y + z * z);
    // a = 0 with b = c = 0.5 makes all three zero; the guard returns the zero vector instead of
    // dividing by a zero length.
    F32 s = len > 0.0f ? 1.0f / len : 0.0f;
    return Vec4f(x * s, y * s, z * s, 0.0f);
}

// Each call seeds a fresh generator from the clock, so two kernels differ; the GPU copy holds n *
// 16 bytes, which is 256 for the 16 directions the scene asks for.
SsaoKernel createSsaoKernel(U32 n)
{
    SsaoKernel k;
    k.directions.assign(n, Vec4f(0.0f));
    Random rnd;
    rnd.resetTime();
    for (U32 i = 0; i < n; ++i) {
        F32 a = rnd.getF32(), b = rnd.getF32(), c = rnd.getF32();
        k.directions[i] = ssaoDirection(a, b, c);
    }
    glGenBuffers(1, &k.buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, k.buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)(n * sizeof(Vec4f)), k.directions.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return k;
}

Mat4f forwardLightView()
{
    // Row 1 takes camera y from -z and row 2 takes camera z from y - 25, so the world origin lands
    // at (0, 0, -25), 25 units in front of the light along its -z.
    Mat4f v;
    v.setRow(0, Vec4f(1, 0, 0, 0));
    v.setRow(1, Vec4f(0, 0, -1, 0));
    v.setRow(2, Vec4f(0, 1, 0, -25));
    v.setRow(3, Vec4f(0, 0, 0, 1));
    return v;
}

// Both the shadow pass and the composite's toLightClip come from here, so the composite projects
// with the matrix the shadow texture was drawn with.
Mat4f forwardLightClip() { return Mat4f::perspective(90.0f, 0.01f, 200.0f, g_aspectRatio) * forwardLightView(); }

ForwardShadingScene::ForwardShadingScene(const std::string& n, GLContext* gl, S32 width, S32 height)
    : name(n), programName(n), ssaoProgramName("basic_ssao_program"), shadowProgramName("shadowmap_prog"),
      blur(gl, Vec2i(width, height)), size(width, height)
{
    showMarchedMesh = true;
    marchedPosition = Vec3f(0.0f);
    blurOut = 0.0f;
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    buildPrograms(gl);

    // The caller's framebuffer binding is saved here and put back at the end, so building the
    // scene does not change where the next draw goes.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // The G-buffer has to exist first, because its depth texture becomes the shadow framebuffer's
    // depth attachment too.
    gbuffer = new GBuffer(width, height);
    ssaoKernel = createSsaoKernel(16);

    glGenFramebuffers(1, &shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    // The same size as the G-buffer, since both framebuffers share one depth texture; the
    // per-frame clear covers whatever contents the pool hands over.
    shadowTexture = g_texturePool->acquire(TextureDesc{GL_R32F, width, height, GL_RED, GL_FLOAT})->glTexture;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, shadowTexture, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, gbuffer->depth, 0);
    // One draw buffer: fragment output 0 lands in the shadow texture, which is where the
    // shadow program writes its distance. A list with GL_NONE before attachment 3 would do
    // the same, but two GL_NONE entries in a row before a colour buffer crash the
    // GL-over-Vulkan driver at the first clear (tools/gl_driver_check shows it).
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT3;
    glDrawBuffers(1, &drawBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
}

// Only the four owned slots are deleted; the particle systems belong to the owner, and a null slot
// deletes nothing.
ForwardShadingScene::~ForwardShadingScene()
{
    delete marchingRenderer;
    delete tessellatedObject;
    delete gbuffer;
    delete mesh;
}

void ForwardShadingScene::buildPrograms(GLContext* gl)
{
    const std::string bounce = "shaders/common/bounce.glsl";
    typedef ProgramRow R;
    const auto table = programTable<ProgramRowCount>(
        R::vertexFragment(nullptr, programName,
                          {"shaders/raymarch/decl.glsl", "shaders/raymarch/hg_sdf.glsl", bounce,
                           "shaders/shading_comparison/vertex_transform.glsl"},
                          {"shaders/raymarch/decl.glsl", "shaders/shading_comparison/forward_fragment.glsl"}),
        R::vertexFragment(nullptr, ssaoProgramName, {"shaders/raymarch/quad.vertex"},
                          {"shaders/postprocess/ssao.glsl"}),
        R::vertexFragment(nullptr, shadowProgramName, {"shaders/raymarch/decl.glsl", bounce, "shaders/shading_comparison/shadowmap_vert.glsl"},
                          {"shaders/shading_comparison/shadowmap_frag.glsl"}));
    loadPrograms(gl, table);
    GLContext::checkErrors();
    // This runs on every reload too, so the low-discrepancy samples go into the relinked SSAO
    // program, which is made current first.
    GLContext::Program* ssao = gl->getProgram(ssaoProgramName.c_str());
    ssao->use();
    uploadLdSamples(ssao, 2, 2.0f, -1.0f);
}

void ForwardShadingScene::getLightMatrices(Mat4f& lightView, Mat4f& lightClip) const
{
    lightView = forwardLightView();
    lightClip = forwardLightClip();
}

void ForwardShadingScene::setKnobUniforms(Window& window, CameraControls&)
{
    // A missing program is skipped quietly here; render then stops with a message when it looks up
    // the same name.
    GLContext::Program* p = window.getGL()->getProgram(programName.c_str());
    if (!p)
        return;
    p->use();
    uploadKnobs(p, knobs);
    sendUniform1f(p, "bounceTime", bounceTime);
    sendUniform1f(p, "bouncePeriod", bouncePeriod);
    sendUniform1f(p, "bounceScale", bounceScale);
}

// The mesh draws leave its attribute arrays on, pointing into its buffer.
static void releaseMeshArrays(GLContext* gl)
{
    gl->disableAttribs();
    // Locations 0 to 3 are switched off by hand as well as through the context, so the composite's
    // strip starts with none of the mesh's arrays on.
    for (GLuint i = 0; i < 4; ++i)
        glDisableVertexAttribArray(i);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

static void bindGBufferOutputs(GLContext::Program* p)
{
    // Outputs in the G-buffer's attachment order: diffuse 0, normal 1, position 2, depth 3.
    glBindFragDataLocation(p->getHandle(), 0, "diffuse");
    glBindFragDataLocation(p->getHandle(), 1, "normal");
    glBindFragDataLocation(p->getHandle(), 2, "position");
    glBindFragDataLocation(p->getHandle(), 3, "depth");
}

void ForwardShadingScene::renderShadowMap(Window& window, CameraControls&)
{
    GLContext* gl = window.getGL();
    GLContext::Program* s = gl->getProgram(shadowProgramName.c_str());
    if (!s)
        FW::fail("ForwardShadingScene: program \"%s\" is not built", shadowProgramName.c_str());
    const Mat4f lightView = forwardLightView(), lightClip = forwardLightClip();
    s->use();
    // toScreen starts as the bare light clip matrix for the mesh, whose toWorld is the identity;
    // the marched draw overwrites it with lightClip * m, so it must come after the mesh.
    sendUniformMatrix4(s, "toScreen", lightClip);
    // The bindings below take effect only at a link, and the shader's own location 0 wins
    // over them there: the distance stays at the shadow framebuffer's one draw buffer.
    if (mesh) {
        glBindFragDataLocation(s->getHandle(), 3, "depth");
        sendUniformMatrix4(s, "toWorld", Mat4f());
        sendUniform1i(s, "bounceEffect", 1);
        sendUniform1f(s, "bounceTime", bounceTime);
        sendUniform1f(s, "bouncePeriod", bouncePeriod);
        sendUniform1f(s, "bounceScale", bounceScale);
        drawMeshGeometry(gl, mesh, s);
        releaseMeshArrays(gl);
    }
    if (showMarchedMesh && marchingRenderer) {
        glBindFragDataLocation(s->getHandle(), 3, "depth");
        Mat4f m = Mat4f::translate(marchedPosition);
        sendUniformMatrix4(s, "toWorld", m);
        sendUniformMatrix4(s, "normalToCamera", (lightView * m).inverted().transposed());
        sendUniformMatrix4(s, "toScreen", lightClip * m);
        sendUniform1i(s, "bounceEffect", 0);
        marchingRenderer->drawShadow(gl, s);
    } else if (!showMarchedMesh && marchedParticles && marchingRenderer) {
        marchedParticles->render(gl, lightClip);
    }
    if (particles)
        particles->render(gl, lightClip);
}

void ForwardShadingScene::render(Window& window, CameraControls& camera)
{
    GLContext* gl = window.getGL();
    if (particles)
        particles->update(gl);
    if (marchingRenderer && showMarchedMesh)
        marchingRenderer->march(gl);
    // The marched particles follow the marched mesh, so they need its renderer.
    if (!showMarchedMesh && marchedParticles && marchingRenderer) {
        // A negative vertex count is clamped to zero particles instead of wrapping to a huge
        // unsigned number.
        marchedParticles->numParticles = (U32)max(marchingRenderer->vertexCount, 0);
        marchedParticles->setState(0.0f, 1.0f, 0.0f, true);
        marchedParticles->update(gl);
    }
    setKnobUniforms(window, camera);

    const Mat4f v = camera.getWorldToCamera();
    const Mat4f p = Mat4f::perspective(camera.m_fov, camera.m_near, camera.m_far, camera.m_aspectRatio);
    const Mat4f pv = p * v;

    // caller records the framebuffer bound on entry; the shadow and G-buffer passes bind their
    // own, and restore brings the caller's back for the composite.
    DrawTargetScope caller;
    glEnable(GL_DEPTH_TEST);
    DrawTargetScope::bind(shadowFramebuffer, size);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Clearing depth here also clears the G-buffer's depth texture, which both framebuffers share;
    // the G-buffer clear below wipes it again after the shadow pass.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderShadowMap(window, camera);

    DrawTargetScope::bind(gbuffer->framebuffer, size);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    GLContext::Program* fwd = gl->getProgram(programName.c_str());
    if (!fwd)
        FW::fail("ForwardShadingScene: program \"%s\" is not built", programName.c_str());
    fwd->use();
    // These camera matrices serve the mesh, which is drawn in world space; the marched mesh
    // replaces all four with versions that include its model matrix, and the next frame sets them
    // back.
    sendUniformMatrix4(fwd, "toCamera", v);
    sendUniformMatrix4(fwd, "toScreen", pv);
    sendUniformMatrix4(fwd, "normalToCamera", v.inverted().transposed());
    if (mesh) {
        bindGBufferOutputs(fwd);
        sendUniform1f(fwd, "ssaoMask", 1.0f);
        sendUniformMatrix4(fwd, "toWorld", Mat4f());
        sendUniform1i(fwd, "bounceEffect", 1);
        drawMeshWithMaterials(gl, mesh, fwd);
        releaseMeshArrays(gl);
    }
    if (showMarchedMesh && marchingRenderer) {
        bindGBufferOutputs(fwd);
        Mat4f m = Mat4f::translate(marchedPosition);
        sendUniformMatrix4(fwd, "toWorld", m);
        sendUniformMatrix4(fwd, "normalToCamera", (v * m).inverted().transposed());
        sendUniformMatrix4(fwd, "toScreen", pv * m);
        sendUniformMatrix4(fwd, "toCamera", v * m);
        sendUniform1f(fwd, "ssaoMask", 1.0f);
        sendUniform1i(fwd, "bounceEffect", 0);
        marchingRenderer->draw(gl, fwd);
    } else if (!showMarchedMesh && marchedParticles && marchingRenderer) {
        marchedParticles->render(gl, pv);
    }
    if (particles)
        particles->render(gl, pv);

    // Composite where the caller draws.
    caller.restore();
    GLContext::Program* ssao = gl->getProgram(ssaoProgramName.c_str());
    if (!ssao)
        FW::fail("ForwardShadingScene: program \"%s\" is not built", ssaoProgramName.c_str());
    ssao->use();
    sendUniformMatrix4(ssao, "toCamera", v);
    sendUniformMatrix4(ssao, "normalToCamera", v.inverted().transposed());
    sendUniformMatrix4(ssao, "toScreen", pv);
    // Texture units 0 to 4 carry, in this order, normal, depth value, position, diffuse and
    // shadow; each sampler name is pointed at its unit before the texture is bound there.
    const GLuint maps[5] = {gbuffer->normal, gbuffer->depthValue, gbuffer->position, gbuffer->diffuse, shadowTexture};
    const char* names[5] = {"normalMap", "depthMap", "positionMap", "diffuseMap", "shadowMapSampler"};
    for (int i = 0; i < 5; ++i) {
        sendSampler(ssao, names[i], GL_SAMPLER_2D, i);
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, maps[i]);
    }
    sendUniform1i(ssao, "numSSAOSamples", (S32)ssaoKernel.directions.size());
    sendUniformMatrix4(ssao, "toLightClip", forwardLightClip());
    sendUniform1f(ssao, "blurOut", blurOut);
    // The kernel sits at storage binding 0 only for the strip and is detached right after it.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, ssaoKernel.buffer);
    // Depth testing is off for the strip, so no depth in the caller's framebuffer can hide the
    // composite; it goes back on afterwards, as the passes above had it.
    glDisable(GL_DEPTH_TEST);
    uni::drawStrip(gl, ssao, uni::StripTexCoords);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glEnable(GL_DEPTH_TEST);
}

void ForwardShadingScene::onAction(const S32& code, Window& window, CommonControls&)
{
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
}

void ForwardShadingScene::activate(Window& window, CommonControls& controls) { updateControls(window, controls); }

void ForwardShadingScene::updateControls(Window& window, CommonControls& controls)
{
    // Removing first means a second activation does not add the sliders twice.
    removeControls(window, controls);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_ForwardShadingScene));
}

void ForwardShadingScene::removeControls(Window&, CommonControls& controls)
{
    removeKnobControls(controls, knobs, false);
}

} // namespace FW
