#include "scenes/FinalScene.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelGeometry.hpp"
#include "scenes/TunnelScene.hpp"
#include "toolkit/compute/LdSamples.hpp"
#include "toolkit/render/BufferTexture.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/ScreenScale.hpp"

#include <cmath>

namespace FW {

namespace {

const Vec3f CameraPosition(0.0f, 4200.0f, 30000.002f);
const Vec3f CameraAim(0.0f, 2500.0f, -25000.0f);
const F32 FarPlane = 60000.0f;
const Vec3f LightPosition(0.0f, 50000.0f, 0.0f);
const Vec3f LightDirection(0.0f, -1.0f, 0.0f);
const S32 GodrayBlurPasses = 6;
const Vec3f KnotCentre(0.0f, 3500.0f, 0.0f);
const F32 KnotScale = 200.0f;
// Drawn samples at most this far apart on screen, and at most this many in one: on a
// 640 x 360 screen that is every 16th sample round the section and every second ring, whose
// chords lie within about a tenth of a pixel of the tube's surface.
const F32 TubeMaxPixels = 4.0f;
const Vec2i TubeMaxStride(16, 4);

// Four sets of 3 x 3 shadow-filter offsets, spread over [-6, 6] texels.
const U32 LdSampleGrid = 3;
const F32 LdSampleScale = 12.0f;
const F32 LdSampleOffset = -6.0f;

// The tube is closed and wound counter-clockwise seen from outside, so its far half always
// lies behind its near half: culling it halves the triangles the rasteriser sets up, the
// costly part of both tube passes, and changes nothing that shows, except that far faces
// no longer win the depth test along the silhouettes, where the two sides come within the
// depth buffer's precision. The light's view swaps y and z, a mirror image, in which the
// outside winds clockwise.
void drawTube(const TunnelScene* tunnel, GLuint& texture, GLuint vertices, GLenum outsideWinding)
{
    bindBufferTexture(texture, BufferTextureUnitA, vertices);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(outsideWinding);
    glBindVertexArray(tunnel->tubeVao);
    glDrawElements(GL_TRIANGLES, tunnel->tubeIndexCount, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    unbindBufferTexture(BufferTextureUnitA);
}

} // namespace

Mat4f finalKnotTransform(F32 knotRotate)
{
    Mat3f r = Mat3f::rotation(Vec3f(1, 0, 0), 0.0f) * Mat3f::rotation(Vec3f(0, 1, 0), knotRotate) *
              Mat3f::rotation(Vec3f(0, 0, 1), 0.0f);
    Mat4f R;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R.get(i, j) = r.get(i, j);
    return Mat4f::translate(KnotCentre) * R * Mat4f::scale(Vec3f(KnotScale));
}

// From the samples' spacing where the knot stands, seen through the camera that draws it;
// the light's view draws the same vertices, so the shadow test compares like with like.
Vec2i FinalScene::tubeStrides() const
{
    const F32 fov = camera ? camera->m_fov : 70.0f;
    const F32 t = std::tan(0.5f * fov * 3.14159265f / 180.0f);
    const F32 distance = (KnotCentre - CameraPosition).length();
    if (!(t > 0.0f) || !(distance > 0.0f))
        return Vec2i(1, 1);
    // Counted as the budget counts pixels, which follow the screen's width (the projection
    // keeps the horizontal field of view).
    const F32 pixelsPerUnit = budgetPixelsAtUnit(width, fov) / distance * KnotScale;
    return Vec2i(tubeGridStride(tunnel->tubeSpacing.x * pixelsPerUnit, TubeMaxPixels, TubeMaxStride.x),
                 tubeGridStride(tunnel->tubeSpacing.y * pixelsPerUnit, TubeMaxPixels, TubeMaxStride.y));
}

// The vertex stage reads vertex i of this buffer for index i: thinning the grid there
// instead, for every vertex of both passes in every frame, cost up to a millisecond a pass
// at 360 lines (measured with every triangle clipped away).
GLuint FinalScene::thinnedTube(const Vec2i& strides)
{
    for (const ThinnedTube& t : thinnedTubes)
        if (t.strides == strides)
            return t.buffer;
    const S32 ringSize = tunnel->tubeRingSize, rings = tunnel->tubeRingCount;
    if (tubeRecords.empty()) {
        // Two vec4 a vertex (position and u, normal and v), as the tunnel uploaded them.
        glBindBuffer(GL_COPY_READ_BUFFER, tunnel->tubeVertexBuffer);
        GLint bytes = 0;
        glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &bytes);
        tubeRecords.assign((size_t)std::max(bytes, 0) / (2 * sizeof(Vec4f)) * 2, Vec4f(0.0f));
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)(tubeRecords.size() * sizeof(Vec4f)),
                           tubeRecords.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
    }
    const size_t count = tubeRecords.size() / 2;
    std::vector<Vec4f> thinned(tubeRecords.size());
    for (size_t i = 0; i < count; ++i) {
        size_t kept = (size_t)tubeGridVertex((S32)i, ringSize, rings, strides.x, strides.y);
        kept = kept < count ? kept : i;
        thinned[2 * i] = tubeRecords[2 * kept];
        thinned[2 * i + 1] = tubeRecords[2 * kept + 1];
    }
    // The outro's field of view moves through a few pairs and back; a handful of copies
    // (5.5 MB each at the tube's size) keeps the memory bounded whatever the tracks do.
    if (thinnedTubes.size() >= MaxThinnedTubes) {
        glDeleteBuffers(1, &thinnedTubes.front().buffer);
        thinnedTubes.erase(thinnedTubes.begin());
    }
    ThinnedTube t{strides, 0};
    glGenBuffers(1, &t.buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, t.buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)(thinned.size() * sizeof(Vec4f)), thinned.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    thinnedTubes.push_back(t);
    return t.buffer;
}

FinalScene::~FinalScene()
{
    for (ThinnedTube& t : thinnedTubes)
        glDeleteBuffers(1, &t.buffer);
    releaseBufferTexture(tubeTexture);
}

FinalScene::FinalScene(GLContext* gl, S32 w, S32 h, RenderTarget* outTarget, CameraControls* cam,
                       TunnelScene* tunnelScene, TessellationTestScene* tessScene, ParticleLogoSDF* logo)
    : width(w), height(h), out(outTarget), camera(cam), displayProgram(nullptr), godrayProgram(nullptr),
      meshProgram(nullptr), meshLightProgram(nullptr), combineProgram(nullptr), tunnel(tunnelScene), tess(tessScene)
{
    (void)logo;
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);
    buildPrograms(gl);
    knobs[0] = Vec4f(0.658f, 0.581f, 0.644f, 0.0f);
}

void FinalScene::buildPrograms(GLContext* gl)
{
    const std::string display = "shaders/common/display_vertex.glsl";
    const std::string tubeVertex = "shaders/common/tube_vertex.glsl";
    typedef ProgramRow R;
    loadPrograms(gl, programTable<ProgramRowCount>(
        R::vertexFragment(displayProgram, "final_display", {display}, {"shaders/common/display_fragment.glsl"}),
        R::vertexFragment(godrayProgram, "godray_raymarch_final", {display},
                          {"shaders/final/godray_raymarch_fragment.glsl"}),
        R::vertexFragment(meshProgram, "final_mesh_curve", {tubeVertex, "shaders/final/mesh_curve_vert.glsl"},
                          {"shaders/final/mesh_curve_frag.glsl"}),
        R::vertexFragment(meshLightProgram, "final_mesh_curve_light",
                          {tubeVertex, "shaders/final/mesh_curve_light_vert.glsl"},
                          {"shaders/final/mesh_curve_light_frag.glsl"}),
        R::vertexFragment(combineProgram, "combine_program_final", {display},
                          {"shaders/final/combine_fragment.glsl"})));
    // A fresh filter table with every build.
    meshProgram->use();
    uploadLdSamples(meshProgram, LdSampleGrid, LdSampleScale, LdSampleOffset);
    glUseProgram(0);
}

void FinalScene::getLightTransform(Mat4f& view, Mat4f& viewProjection)
{
    static const Mat4f projection = Mat4f::perspective(140.0f, 1000.0f, 82000.0f, 1.0f);
    view = Mat4f();
    view.setRow(0, Vec4f(1, 0, 0, 0));
    view.setRow(1, Vec4f(0, 0, 1, 0));
    view.setRow(2, Vec4f(0, 1, 0, -50000.0f));
    view.setRow(3, Vec4f(0, 0, 0, 1));
    viewProjection = projection * view;
}

void FinalScene::renderLightPass(GLContext* gl)
{
    (void)gl;
    tess->lightTarget->bind();
    glViewport(0, 0, width, height);
    Mat4f view, lightViewProjection;
    getLightTransform(view, lightViewProjection);
    const Mat4f M = finalKnotTransform(g_track_knot_rotate);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    meshLightProgram->use();
    sendUniformMatrix4(meshLightProgram, "toScreen", lightViewProjection * M);
    sendUniformMatrix4(meshLightProgram, "toWorld", M);
    drawTube(tunnel, tubeTexture, thinnedTube(tubeStrides()), GL_CW);
    tess->lightTarget->unbind();
}

void FinalScene::render(Window& window, CameraControls& cam)
{
    GLContext* gl = window.getGL();
    cam.m_far = FarPlane;
    renderLightPass(gl);
    passMark("light view");

    cam.m_position = CameraPosition;
    cam.m_forward = CameraAim.normalized();

    Mat4f lightView, LP;
    getLightTransform(lightView, LP);
    const Mat4f M = finalKnotTransform(g_track_knot_rotate);
    const Mat4f PV = Mat4f::perspective(cam.m_fov, cam.m_near, cam.m_far, cam.m_aspectRatio) * cam.getWorldToCamera();
    const Mat4f MVP = PV * M;
    const Vec3f camPos = cam.m_position;
    const Vec3f lightColor = knobs[0].getXYZ();

    // G-buffer. The position layer starts at w = 0 everywhere and the knot writes w = 1, so
    // the light-shaft march can tell the background from geometry at the origin.
    GBuffer* gbuffer = tess->gbuffer;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gbuffer->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 2, background);
    meshProgram->use();
    const GLuint h = meshProgram->getHandle();
    glBindFragDataLocation(h, 0, "diffuseColor");
    glBindFragDataLocation(h, 1, "normal");
    glBindFragDataLocation(h, 2, "position");
    glBindFragDataLocation(h, 3, "outDepth");
    sendUniformMatrix4(meshProgram, "toScreen", MVP);
    sendUniformMatrix4(meshProgram, "posToWorld", M);
    sendUniformMatrix4(meshProgram, "normalToWorld", M.inverted().transposed());
    sendUniform3f(meshProgram, "cameraPosition", camPos);
    sendUniform3f(meshProgram, "lightPos", LightPosition);
    sendUniform3f(meshProgram, "lightColor", lightColor);
    sendUniform3f(meshProgram, "lightDirection", LightDirection);
    sendUniform2f(meshProgram, "screenSize", (F32)width, (F32)height);
    sendUniformMatrix4(meshProgram, "toLightScreen", LP);
    sendSampler(meshProgram, "depthMap", GL_SAMPLER_2D, 3);
    sendSampler(meshProgram, "diffuseTex", GL_SAMPLER_2D, 0);
    sendSampler(meshProgram, "specularTex", GL_SAMPLER_2D, 1);
    sendSampler(meshProgram, "normalTex", GL_SAMPLER_2D, 2);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, tess->lightTarget->getTexture(0));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tunnel->tubeDiffuseTex);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tunnel->tubeSpecularTex);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, tunnel->tubeNormalTex);
    // The shafts and the combine after it read the colour and position layers only.
    writeGBufferNormalAndDepthValue(false);
    drawTube(tunnel, tubeTexture, thinnedTube(tubeStrides()), GL_CCW);
    writeGBufferNormalAndDepthValue(true);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    passMark("gbuffer");

    // Light shafts, against the G-buffer's depth.
    tess->godrayTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    godrayProgram->use();
    glBindFragDataLocation(godrayProgram->getHandle(), 0, "outColor");
    sendUniform3f(godrayProgram, "camPos", camPos);
    sendUniform3f(godrayProgram, "lightPos", LightPosition);
    sendUniform3f(godrayProgram, "lightDir", LightDirection);
    sendUniformMatrix4(godrayProgram, "toLightClip", LP);
    sendUniform3f(godrayProgram, "lightColor", lightColor);
    sendUniformMatrix4(godrayProgram, "toInvClip", PV.inverted());
    sendSampler(godrayProgram, "positionMap", GL_SAMPLER_2D, 0);
    sendSampler(godrayProgram, "depthMap", GL_SAMPLER_2D, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gbuffer->position);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tess->lightTarget->getTexture(0));
    drawFullScreenQuad(tess->quadVao);
    tess->godrayTarget->unbind();
    passMark("godrays");

    tess->blur->apply(gl, tess->godrayTarget->getTexture(0), tess->blurredGodrayTex, GodrayBlurPasses);
    passMark("blur");

    out->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    combineProgram->use();
    sendSampler(combineProgram, "meshTex", GL_SAMPLER_2D, 0);
    sendSampler(combineProgram, "godrayBlurTex", GL_SAMPLER_2D, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gbuffer->diffuse);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tess->blurredGodrayTex);
    drawFullScreenQuad(tess->quadVao);
    out->unbind();

    // Leave no texture of this scene bound on the units it used.
    for (int unit = 3; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
    passMark("combine");
}

void FinalScene::onAction(const S32& code, Window& window, CommonControls& controls)
{
    (void)controls;
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
}

void FinalScene::activate(Window& window, CommonControls& controls)
{
    updateControls(window, controls);
}

void FinalScene::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_FinalScene));
}

void FinalScene::removeControls(Window& window, CommonControls& controls)
{
    (void)window;
    removeKnobControls(controls, knobs, false);
}

} // namespace FW
