// The space scene's frame: the particles' step under the attractors, the field marched
// when they rest, the silhouette's god rays, the nebula, the head's points, the field's
// mesh and the combine; and the fixed camera and lights it is drawn with.
#include "scenes/SpaceScene.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/SpaceSceneInternal.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/PointBatches.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/ScreenScale.hpp"

namespace FW {

namespace {

// Work-group width of the particle step's dispatch; moveUnderAttractors divides the particle count
// by it, rounding up.
const S32 MoveGroupSize = 128;
// Uniform scale from the field's marched coordinates to world units, used both for its lit draw
// and for its godray occluders.
const F32 MeshScale = 90.0f;
// Blur passes run over the rays before the combine reads them.
const S32 GodrayBlurPasses = 2;

// render pins the camera here every frame, looking at the origin.
const Vec3f CameraPosition(0.0f, 0.0f, 4000.0f);
// render writes these into the camera each frame, before toScreenMatrix reads them back to build
// the projection.
const F32 CameraNear = 30.0f;
const F32 CameraFar = 42000.0f;

// Two lights; each light's direction is derived from its position and aimed back at the origin.
const Vec3f LightPositions[2] = {Vec3f(-30.0f, 10.0f, 12.0f), Vec3f(30.0f, -10.0f, -40.0f)};
const Vec3f LightColors[2] = {Vec3f(0.0669f, 0.01255f, 0.15f), Vec3f(0.0334f, 0.0167f, 0.0794f)};

} // namespace

// Sends both lights' position, colour and direction as array elements; p must already be the
// current program, as useLitProgram makes it.
void space::setLights(const GLContext::Program* p)
{
    sendUniform3f(p, "lightPos[0]", SpaceScene::getLightPosition(0));
    sendUniform3f(p, "lightColor[0]", SpaceScene::getLightColor(0));
    sendUniform3f(p, "lightDirection[0]", SpaceScene::getLightDirection(0));
    sendUniform3f(p, "lightPos[1]", SpaceScene::getLightPosition(1));
    sendUniform3f(p, "lightColor[1]", SpaceScene::getLightColor(1));
    sendUniform3f(p, "lightDirection[1]", SpaceScene::getLightDirection(1));
}

// Makes p current, then sends the transforms, the camera and the lights, so callers only add their
// pass's own uniforms after it.
void space::useLitProgram(GLContext::Program* p, const Mat4f& toScreen, const Mat4f& posToWorld,
                          const Mat4f& normalToWorld, const Vec3f& cameraPos)
{
    p->use();
    sendUniformMatrix4(p, "toScreen", toScreen);
    sendUniformMatrix4(p, "posToWorld", posToWorld);
    sendUniformMatrix4(p, "normalToWorld", normalToWorld);
    sendUniform3f(p, "cameraPos", cameraPos);
    setLights(p);
}

Mat4f uniformScaleNormalMatrix(F32 s)
{
    if (s > 0.0f)
        return Mat4f();
    if (s < 0.0f)
        return Mat4f::scale(Vec3f(-1.0f));
    return Mat4f();
}

// Indices other than 0 and 1 yield a zero vector rather than reading past the two-entry arrays.
Vec3f SpaceScene::getLightPosition(S32 i) { return (i == 0 || i == 1) ? LightPositions[i] : Vec3f(0.0f); }
Vec3f SpaceScene::getLightColor(S32 i) { return (i == 0 || i == 1) ? LightColors[i] : Vec3f(0.0f); }
// Points from the light toward the origin. For the first light at (-30, 10, 12), the length is
// about 33.8, giving roughly (0.89, -0.30, -0.35).
Vec3f SpaceScene::getLightDirection(S32 i)
{
    return (i == 0 || i == 1) ? -LightPositions[i].normalized() : Vec3f(0.0f);
}
Vec3f SpaceScene::getCameraPosition() { return CameraPosition; }
// Matches the forward that render sets, from (0, 0, 4000) toward the origin.
Vec3f SpaceScene::getCameraForward() { return Vec3f(0.0f, 0.0f, -1.0f); }
Mat4f SpaceScene::getIdentity() { return Mat4f(); }

// Projection times world-to-camera maps world points to clip space; callers multiply a model
// matrix on the right.
Mat4f SpaceScene::toScreenMatrix() const
{
    return Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio) *
           camera->getWorldToCamera();
}

// The step track picks the mode. A positive step moves the particles. A step of exactly zero
// marches and draws the field mesh. A negative step does neither. The godrays, head points and
// combine run every frame.
void SpaceScene::render(Window& window, CameraControls&)
{
    // Set before toScreenMatrix, which reads near and far from the camera.
    camera->m_near = CameraNear;
    camera->m_far = CameraFar;
    GLContext* gl = window.getGL();
    const F32 step = g_track_kal_p_step;

    if (step > 0.0f) {
        moveParticles(gl);
        passMark("particle step");
    }
    // Position and forward are overwritten after the step, so any change to the camera is undone
    // before the matrices are built.
    camera->m_position = CameraPosition;
    camera->m_forward = (Vec3f(0.0f) - CameraPosition).normalized();

    // The field's mesh lasts from frame to frame. A warm-up frame leaves the one there: it
    // marches only when there is none (the march's code was built when that one was made),
    // so that its draws are built too, and drops what it marched after the frame.
    const S32 keptMesh = marcher->vertexCount;
    // The SDF program gets sixteen track values as four vec4 knobs, in track order, before the
    // march evaluates the field.
    if (step == 0.0f && !(g_warmingUp && keptMesh > 0)) {
        GLContext::Program* mp = gl->getProgram(SdfPath);
        mp->use();
        sendUniform4f(mp, "knob0", Vec4f(g_track_sdf_1, g_track_sdf_2, g_track_sdf_3, g_track_sdf_4));
        sendUniform4f(mp, "knob1", Vec4f(g_track_sdf_5, g_track_sdf_6, g_track_sdf_7, g_track_sdf_8));
        sendUniform4f(mp, "knob2", Vec4f(g_track_sdf_9, g_track_sdf_10, g_track_sdf_11, g_track_sdf_12));
        sendUniform4f(mp, "knob3", Vec4f(g_track_sdf_13, g_track_sdf_14, g_track_sdf_15, g_track_sdf_16));
        marcher->march(gl);
        passMark("march total");
    }

    // Head and mesh get separate model matrices: the head scales by its track, the mesh by
    // MeshScale, and each MVP is the shared view-projection times its model.
    Mat4f toScreen = toScreenMatrix();
    Mat4f headModel = Mat4f::scale(Vec3f(g_track_morvu_scale));
    Mat4f headMvp = toScreen * headModel;
    Mat4f headNormal = uniformScaleNormalMatrix(g_track_morvu_scale);
    Mat4f meshModel = Mat4f::scale(Vec3f(MeshScale));
    Mat4f meshMvp = toScreen * meshModel;
    Mat4f meshNormal = uniformScaleNormalMatrix(MeshScale);
    Vec3f cameraPos = camera->m_position;

    glViewport(0, 0, width, height);
    // The godrays use their own targets, so they go first. The background then clears the
    // G-buffer, so it must precede the head points and the mesh, which draw into it.
    renderGodrays(gl, headMvp, meshMvp);
    renderBackground(gl);
    passMark("background");
    renderMeshParticles(gl, headMvp, headModel, headNormal, cameraPos);
    passMark("head points");
    // The mesh enters the G-buffer only in the resting mode, the same condition under which it was
    // marched.
    if (step == 0.0f) {
        renderSdfMesh(gl, meshMvp, meshModel, meshNormal, cameraPos);
        passMark("mesh draw");
    }

    // The combine samples the G-buffer's first colour texture on unit 0 and the blurred rays on
    // unit 2, and writes the final image into out.
    out->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLContext::Program* combine = programs[Program_Combine].program;
    combine->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gbufferTarget->getTexture(0));
    sendSampler(combine, "meshColorTex", GL_SAMPLER_2D, 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, blurredGodrayTex);
    sendSampler(combine, "godrayColorTex", GL_SAMPLER_2D, 2);
    // The combine covers every pixel; depth is of no use to it.
    glDisable(GL_DEPTH_TEST);
    drawFullScreenQuad(quadVao);
    glEnable(GL_DEPTH_TEST);
    // Unit 2 is still active, so it is unbound first; unit 0 follows and is left active for later
    // passes.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    out->unbind();
    glUseProgram(0);
    passMark("combine");
    // keptMesh was read before any march, so this restores the count of the mesh that was already
    // there.
    if (g_warmingUp)
        marcher->vertexCount = keptMesh;
}

void SpaceScene::moveParticles(GLContext*)
{
    // The head's particles move with the curl and integration step tracks; the integration step is
    // the same track that chose the moving mode.
    moveUnderAttractors(programs[Program_MoveHead].program, particleBuffer, particleCount, g_track_kal_curl_step,
                        g_track_kal_p_step);
}

// One dispatch with particles on storage binding 0 and attractors on binding 1; both bindings are
// cleared afterwards.
void SpaceScene::moveUnderAttractors(GLContext::Program* p, GLuint particles, S32 count, F32 curlStep,
                                     F32 integrationStep)
{
    p->use();
    sendUniform1i(p, "numParticles", particlesToMove(count));
    sendUniform1f(p, "curlStep", curlStep);
    sendUniform1f(p, "integrationStep", integrationStep);
    sendUniform1f(p, "dtUniform", g_frameTime);
    sendUniform1i(p, "numAttractors", attractorCount);
    sendUniform1f(p, "attractorPower", g_track_attractorPower);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, particles);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, attractorBuffer);
    // Groups round up: 1000 particles give (1000 + 127) / 128 = 8 groups, or 1024 invocations, 24
    // of them past the count.
    glDispatchCompute((GLuint)((count + MoveGroupSize - 1) / MoveGroupSize), 1, 1);
    // The barrier makes the moved positions visible to the point draws that read the same buffer
    // later in the frame.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
}

// Draws the head points and the kept mesh in white as occluders, radially blurs them from the mesh
// origin's screen position into godrayTarget, then Gaussian-blurs that into blurredGodrayTex for
// the combine.
void SpaceScene::renderGodrays(GLContext* gl, const Mat4f& particleMvp, const Mat4f& meshMvp)
{
    godrayOcclusionTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.001f, 0.001f, 0.001f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    godrayParticleProgram->use();
    sendUniformMatrix4(godrayParticleProgram, "toScreen", particleMvp);
    sendUniform3f(godrayParticleProgram, "color", Vec3f(1.0f));
    sendUniform1f(godrayParticleProgram, "sceneLines", projectedLines(width));
    {
        // Program-set point size, no smoothing and no sprites for the occluders; the state found
        // before is put back when the block ends.
        PointPassState points(true, false, false);
        glBindVertexArray(particleVao);
        drawPointBatches(0, particleCount);
        glBindVertexArray(0);
    }
    passMark("head occluders");

    godrayGeometryProgram->use();
    sendUniformMatrix4(godrayGeometryProgram, "toScreen", meshMvp);
    sendUniform3f(godrayGeometryProgram, "color", Vec3f(1.0f));
    marcher->draw(true);
    godrayOcclusionTarget->unbind();
    passMark("mesh occluders");

    godrayTarget->bind();
    glViewport(0, 0, width, height);
    godrayBlurProgram->use();
    // The rays' source is the mesh origin on screen. Dividing clip x and y by w and mapping -1..1
    // to 0..1 puts an origin straight ahead at (0.5, 0.5). When w is zero, tiny or negative, the
    // point is not in front of the camera and the centre is kept.
    Vec4f c = meshMvp * Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
    Vec2f lightPos(0.5f, 0.5f);
    if (c.w > 1e-6f)
        lightPos = Vec2f((c.x / c.w + 1.0f) * 0.5f, (c.y / c.w + 1.0f) * 0.5f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, godrayOcclusionTarget->getTexture(0));
    sendSampler(godrayBlurProgram, "bwSmapler", GL_SAMPLER_2D, 0);
    sendUniform2f(godrayBlurProgram, "lightPos", lightPos);
    sendUniform1f(godrayBlurProgram, "WEIGHT", g_track_godray_weight);
    sendUniform1f(godrayBlurProgram, "frameHeight", frameHeight(width, height));
    glDisable(GL_DEPTH_TEST);
    drawFullScreenQuad(quadVao);
    glEnable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    godrayTarget->unbind();
    passMark("rays");

    // Two blur passes from the ray texture into blurredGodrayTex; the viewport is set again
    // afterwards for the passes that follow.
    blur->apply(gl, godrayTarget->getTexture(0), blurredGodrayTex, GodrayBlurPasses);
    glViewport(0, 0, width, height);
    passMark("blur");
}

// Fills the cleared G-buffer with the nebula and the starfield. Depth testing is off, so the
// full-screen quad never fails it, and later draws start from this colour and a cleared depth.
void SpaceScene::renderBackground(GLContext*)
{
    glDisable(GL_DEPTH_TEST);
    gbufferTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLContext::Program* p = programs[Program_Background].program;
    p->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, nebulaTex);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, starfieldTex);
    sendSampler(p, "inTex", GL_SAMPLER_2D, 0);
    sendSampler(p, "inStarTex", GL_SAMPLER_2D, 1);
    sendUniform1f(p, "inScrollX", g_track_overlay_a);
    sendUniform1f(p, "inBackgroundFade", g_track_rr_alpha);
    sendUniform1f(p, "inAspect", 0.5625f);
    // Height over width, for example 1080 / 1920 = 0.5625 for a 1920 x 1080 target.
    sendUniform1f(p, "screenAspect", (F32)height / (F32)width);
    drawFullScreenQuad(quadVao);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    gbufferTarget->unbind();
    glEnable(GL_DEPTH_TEST);
}

// Draws the head's particles lit into the G-buffer, with their materials on storage binding 0.
void SpaceScene::renderMeshParticles(GLContext*, const Mat4f& mvp, const Mat4f& posToWorld,
                                     const Mat4f& normalToWorld, const Vec3f& cameraPos)
{
    gbufferTarget->bind();
    glViewport(0, 0, width, height);
    GLContext::Program* p = programs[Program_RenderHead].program;
    useLitProgram(p, mvp, posToWorld, normalToWorld, cameraPos);
    sendUniform1f(p, "AlphaUniform", g_track_kalsera_alpha);
    sendUniform1f(p, "sceneLines", projectedLines(width));
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, materialBuffer);
    glBindVertexArray(particleVao);
    {
        // Square sprites of a disc's area, no smoothing: smoothed points cost this rasteriser
        // dozens of times more per point, and a discard would stop the early depth test.
        PointPassState points(true, false, true);
        // Blending is on only while the alpha track is positive; at zero or below the points are
        // drawn opaque. The blend function is set either way but matters only when blending is
        // enabled.
        bool blend = g_track_kalsera_alpha > 0.0f;
        if (blend)
            glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        drawPointBatches(0, particleCount);
        if (blend)
            glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    gbufferTarget->unbind();
}

// Draws the marched mesh lit into the G-buffer, with the skybox cube map on unit 0 as its
// environment.
void SpaceScene::renderSdfMesh(GLContext*, const Mat4f& mvp, const Mat4f& posToWorld, const Mat4f& normalToWorld,
                               const Vec3f& cameraPos)
{
    gbufferTarget->bind();
    glViewport(0, 0, width, height);
    GLContext::Program* p = programs[Program_ObjectMesh].program;
    useLitProgram(p, mvp, posToWorld, normalToWorld, cameraPos);
    sendSampler(p, "envMapTex", GL_SAMPLER_CUBE, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, skyboxTex);
    marcher->draw(true);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    gbufferTarget->unbind();
}

} // namespace FW
