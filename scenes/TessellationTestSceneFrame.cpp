// The under-water scene's frame: the camera on its path, the fixed light, the pass order,
// the light view, the water, the light shafts and the combine.
#include "scenes/TessellationTestScene.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "scenes/TessellationTestSceneInternal.hpp"
#include "toolkit/render/PointBatches.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/MeshDrawing.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include <algorithm>
#include <cmath>

namespace FW {

namespace {

// The shafts' blur runs six passes and the bokeh's three; both counts go straight to blur->apply,
// and the combine reads only the blurred results.
const S32 GodrayBlurPasses = 6;
const S32 ParticleBlurPasses = 3;

// The city's own textures take units 0 to 2 for every submesh: its shadow map sits above them.
const S32 CityShadowUnit = 3;

// Both are set once for the whole frame. render copies them into locals and hands the same pair to
// the G-buffer, the bokeh and the shafts. The sea colour also clears the G-buffer, so pixels no
// geometry covers already read as open water.
const Vec3f LightColor(0.125f, 0.104f, 0.184f);
const Vec3f SeaColor(0.001242f, 0.0f, 0.007453f);

} // namespace

// ---- Pure maths ----

Mat4f underwaterLightView()
{
    // The matrix is built by columns, so column j is where view space puts world axis j. World x
    // stays x, world y becomes view z and world z becomes view y, and the fourth column adds the
    // fixed offset. The result never changes, so the light pass and the G-buffer's shadow lookups
    // share one view.
    Mat4f v;
    v.setCol(0, Vec4f(1.0f, 0.0f, 0.0f, 0.0f));
    v.setCol(1, Vec4f(0.0f, 0.0f, 1.0f, 0.0f));
    v.setCol(2, Vec4f(0.0f, 1.0f, 0.0f, 0.0f));
    v.setCol(3, Vec4f(-2100.0f, -1900.0f, -14000.0f, 1.0f));
    return v;
}

// The path is chosen by the integer part of camIdx, clamped to the paths that exist, and camTime
// is read as segment index plus fraction. For a path of m = 6 points, camTime 2.5 gives c = 2 and
// t = 0.5, so points 2 to 5 feed catmullRomPoint. With no paths, or fewer than four points, the
// caller's position is kept.
Vec3f cameraPathPosition(const std::vector<std::vector<Vec3f>>& paths, F32 camIdx, F32 camTime, const Vec3f& keep)
{
    if (paths.empty())
        return keep;
    S32 k = std::min(std::max(truncToInt(camIdx), 0), (S32)paths.size() - 1);
    const std::vector<Vec3f>& p = paths[k];
    const S32 m = (S32)p.size();
    if (m < 4)
        return keep;
    // A negative time holds the start; NaN too.
    F32 time = camTime > 0.0f ? camTime : 0.0f;
    S32 c = truncToInt(time);
    F32 t = fractionOf(time);
    // Each segment needs four points, so the last one that can start is m - 4. With m = 6 and
    // camTime 3.2, c + 3 = 6 >= m, so c drops to 2 and t jumps to 1, holding the end of the last
    // segment instead of indexing past the path.
    if (c + 3 >= m) {
        c = m - 4;
        t = 1.0f;
    }
    return catmullRomPoint(p[c], p[c + 1], p[c + 2], p[c + 3], t);
}

// The look-at point is interpolated along the chosen ribbon between samples i - 1 and i by the
// fraction of ribbonEnd. With n = 10 and ribbonEnd 3.25, i = 3 and the point is a quarter of the
// way from sample 2 to sample 3, one sample behind the index itself. The function reports false,
// leaving out untouched, when there are no curves or the ribbon has under two samples.
bool lookAtPoint(const std::vector<Curve>& curves, F32 camIdx, F32 ribbonEnd, Vec3f& out)
{
    if (curves.empty())
        return false;
    S32 k = std::min(std::max(truncToInt(camIdx), 0), (S32)curves.size() - 1);
    const Curve& r = curves[k];
    const S32 n = (S32)r.size();
    if (n < 2)
        return false;
    S32 e = truncToInt(ribbonEnd);
    F32 f = fractionOf(ribbonEnd);
    // Outside [1, n) the index is clamped but the fraction kept: below 1 the point lies
    // between the first two samples, past the end between the last two.
    S32 i = std::min(std::max(e, 1), n - 1);
    out = r[i - 1].V * (1.0f - f) + r[i].V * f;
    return true;
}

// There are three outcomes: the caller's direction when no look-at point exists, a zero vector
// when the camera sits exactly on that point, and otherwise the unit vector towards it. render
// treats the zero vector as keeping the old forward, so a zero length must never reach normalized.
Vec3f cameraLookDirection(const std::vector<Curve>& curves, F32 camIdx, F32 ribbonEnd, const Vec3f& camPos,
                          const Vec3f& keep)
{
    Vec3f l;
    if (!lookAtPoint(curves, camIdx, ribbonEnd, l))
        return keep;
    Vec3f d = l - camPos;
    if (d.lenSqr() == 0.0f)
        return Vec3f(0.0f);
    return d.normalized();
}

// The result is false when the origin has no place on the screen; render then leaves subScreen at
// its default and the plan drops the submarine's shafts.
bool submarineScreenPosition(const Mat4f& viewProj, const Mat4f& model, Vec2f& out)
{
    // The submarine's origin, projected the way the logo finds its light on screen.
    return lightScreenPosition(viewProj * model, Vec3f(0.0f), out);
}

// The frame's tracks become this frame's decisions. The missile is drawn while rr_alpha is below
// 1. The submarine's shafts are drawn only while lg_decay is positive and the submarine projects
// onto the screen. useSubmarineGodray is the same flag as an integer, for the combine's uniform.
UnderwaterFramePlan planUnderwaterFrame(F32 rrAlpha, F32 lgDecay, bool submarineOnScreen)
{
    UnderwaterFramePlan p;
    p.missile = rrAlpha < 1.0f;
    p.submarineShafts = lgDecay > 0.0f && submarineOnScreen;
    p.useSubmarineGodray = p.submarineShafts ? 1 : 0;
    return p;
}

// ---- The frame ----

void TessellationTestScene::getLightTransform(Mat4f& lightView, Mat4f& lightMatrix)
{
    // The light's projection is built on the first call and cached behind lightProjSet: a
    // 90-degree lens, near plane 100, far plane 82000 and a square aspect, in the argument order
    // render uses for the camera.
    if (!lightProjSet) {
        lightProj = Mat4f::perspective(90.0f, 100.0f, 82000.0f, 1.0f);
        lightProjSet = true;
    }
    // render and renderLightPass both call this each frame. As the view is fixed and the
    // projection cached, the depth map is written with the same matrix the G-buffer and the shafts
    // read it back with.
    lightView = underwaterLightView();
    lightMatrix = lightProj * lightView;
}

Vec3f TessellationTestScene::computeCameraPosition() const
{
    // The sync tracks drive the path; the current position is the fallback, so a missing or
    // too-short path leaves the camera where it is.
    return cameraPathPosition(cameraPaths, g_track_cam_idx, g_track_cam_time, camera->m_position);
}

Vec3f TessellationTestScene::computeCameraDirection() const
{
    // The current forward is the fallback, used when the ribbon gives no look-at point.
    return cameraLookDirection(ribbonCurves, g_track_cam_idx, g_track_ribbon_end, camera->m_position,
                               camera->m_forward);
}

void TessellationTestScene::render(Window& window, CameraControls& controls)
{
    (void)controls;
    GLContext* gl = window.getGL();
    viewSize = window.getSize();
    // The clip planes are reset every frame before any matrix is built, since both P here and
    // setWaterUniforms read them.
    camera->m_near = 0.5f;
    camera->m_far = 14950.0f;
    // Position comes first because computeCameraDirection measures from camera->m_position;
    // swapping these lines would aim from last frame's place.
    camera->m_position = computeCameraPosition();
    Vec3f dir = computeCameraDirection();
    // A zero direction would leave the view matrix undefined: keep looking where we looked.
    if (dir.lenSqr() > 0.0f)
        camera->m_forward = dir;

    const Vec3f lightColor = LightColor;
    const Vec3f seaColor = SeaColor;
    // setWaterUniforms rebuilds this same projection and view for the water program, so the camera
    // must not change between here and there.
    const Mat4f P = Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio);
    const Mat4f V = camera->getWorldToCamera();
    const Mat4f VP = P * V;
    const Vec3f camPos = camera->m_position;
    Mat4f lightView, lightMatrix;
    getLightTransform(lightView, lightMatrix);
    // This is the light's eye in world space: the inverse of the fixed view applied to the
    // view-space origin.
    const Vec3f lightPos = lightView.inverted().transformPoint(Vec3f(0.0f));
    Vec3f toTarget = Vec3f(-2100.0f, -1900.0f, -14000.0f) - lightPos;
    // lightDir is the unit vector from that eye towards the point given by the view's translation
    // numbers, or zero if the two coincide, so nothing divides by a zero length.
    const Vec3f lightDir = toTarget.lenSqr() > 0.0f ? toTarget.normalized() : Vec3f(0.0f);

    const Mat4f S = getSubmarineTransform();
    // The screen centre is only a default: when the projection fails the plan skips the shafts, so
    // this value is not read.
    Vec2f subScreen(0.5f);
    bool subOnScreen = submarineScreenPosition(VP, S, subScreen);
    const UnderwaterFramePlan plan = planUnderwaterFrame(g_track_rr_alpha, g_track_lg_decay, subOnScreen);

    // Particles are stepped before any draw. The light pass writes lightTarget, which the G-buffer
    // and the shafts read. The G-buffer writes the colour and position the shafts, the submarine's
    // shafts and the combine read. The bokeh and shaft layers are blurred before the combine reads
    // the blurred copies. Moving a pass ahead of the pass that fills its input makes it read last
    // frame's or cleared data.
    moveParticles(gl);
    passMark("bokeh move");
    // The previous frame's shaft and combine passes switch depth testing off, so it is turned back
    // on before the light pass draws.
    glEnable(GL_DEPTH_TEST);
    renderLightPass(window, controls);
    passMark("light view ribbons");
    // Only the water program's camera-side uniforms are set here; renderGBuffer adds the lighting
    // ones to the same program, where both sets persist.
    setWaterUniforms(window, controls);
    renderGBuffer(gl, VP, lightPos, lightDir, lightColor, seaColor, camPos, lightMatrix, plan);
    renderBokehLayer(gl, VP, seaColor);
    renderGodrays(gl, VP, lightColor, seaColor, lightPos, lightMatrix, lightDir, camPos);
    // The bokeh layer renderBokehLayer has just written is blurred into blurredParticleTex, which
    // the combine samples on unit 1.
    blur->apply(gl, particleTarget->getTexture(0), blurredParticleTex, ParticleBlurPasses);
    passMark("bokeh blur");

    // The shafts stream from the submarine's place on the screen; with the submarine on or
    // behind the camera plane there is no such place, and the pass is left out.
    if (plan.submarineShafts)
        renderSubmarineShafts(subScreen);
    renderCombine(plan);

    // The debug view draws over the combined picture, into the target the combine left bound.
    if (debugCurves)
        drawRibbonPaths(gl);

    // The output the combine left bound is released only after the debug draw, and depth testing
    // is restored since the shaft and combine passes turn it off.
    out->unbind();
    glEnable(GL_DEPTH_TEST);
}

void TessellationTestScene::renderGBuffer(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos, const Vec3f& lightDir,
                                          const Vec3f& lightColor, const Vec3f& seaColor, const Vec3f& camPos,
                                          const Mat4f& lightMatrix, const UnderwaterFramePlan& plan)
{
    // The G-buffer uses the window's size, not the scene's width and height that the light and
    // shaft targets use.
    const S32 cw = viewSize.x, ch = viewSize.y;
    glViewport(0, 0, cw, ch);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gbuffer->framebuffer);
    glClearColor(seaColor.x, seaColor.y, seaColor.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The passes after this one (the shafts, the submarine's shafts, the combine) read the
    // G-buffer's colour and position only.
    writeGBufferNormalAndDepthValue(false);

    // The water program gets the lighting and light-view shadow inputs here, on top of the camera
    // matrices setWaterUniforms gave it.
    GLContext::Program* tess = programs[Program_TessTest].program;
    tess->use();
    bindGBufferOutputs(tess);
    sendUniform1i(tess, "numInstancesX", numInstancesX);
    sendUniform1f(tess, "sideHalfLength", sideHalfLength);
    sendUniform3f(tess, "seaColor", seaColor);
    sendUniform3f(tess, "lightColorUniform", lightColor);
    sendUniform3f(tess, "lightDirectionUniform", lightDir);
    sendUniform3f(tess, "lightPosUniform", lightPos);
    sendUniformMatrix4(tess, "toLightScreen", lightMatrix);
    sendUniform2f(tess, "screenSize", Vec2f((F32)cw, (F32)ch));
    sendSampler(tess, "depthMap", GL_SAMPLER_2D, 0);
    bindTexture(0, lightTarget->getTexture(0));

    // Inside the G-buffer the draw order is the missile when planned, then the city, the submarine
    // and the ribbons, all depth-tested against each other.
    if (plan.missile)
        renderMissile(gl, VP, lightColor, seaColor, lightPos, lightDir, camPos);

    renderCity(gl, VP, lightPos, lightDir, lightColor, seaColor, camPos, lightMatrix);
    passMark("g-buffer city");

    renderSubmarine(gl, VP, lightPos, lightDir, lightColor, seaColor, camPos);
    passMark("g-buffer submarine");
    renderRibbons(gl, VP, lightPos, lightDir, lightColor, seaColor, camPos);
    // Normal and depth writes are restored once the ribbons are drawn, before any other pass
    // touches the G-buffer.
    writeGBufferNormalAndDepthValue(true);
    passMark("g-buffer ribbons");
}

void TessellationTestScene::renderCity(GLContext* gl, const Mat4f& VP, const Vec3f& lightPos, const Vec3f& lightDir,
                                       const Vec3f& lightColor, const Vec3f& seaColor, const Vec3f& camPos,
                                       const Mat4f& lightMatrix)
{
    const S32 cw = viewSize.x, ch = viewSize.y;
    const Mat4f C = getCityTransform();
    GLContext::Program* city = programs[Program_City].program;
    city->use();
    bindGBufferOutputs(city);
    sendUniformMatrix4(city, "toScreen", VP * C);
    sendUniformMatrix4(city, "toWorld", C);
    // C doubles as the normal matrix. While the city transform is a uniform scale and a
    // translation, its 3x3 part is a positive multiple of its inverse transpose, so normals keep
    // their directions. A transform with a rotation and a non-uniform scale would need the inverse
    // transpose, as renderSubmarine sends.
    sendUniformMatrix4(city, "normalToWorld", C);
    sendUniform3f(city, "cameraPos", camPos);
    sendUniform1f(city, "sineT", g_track_city_sine_t);
    sendUniform3f(city, "seaColor", seaColor);
    sendUniform3f(city, "lightColor", lightColor);
    sendUniform3f(city, "lightDirection", lightDir);
    sendUniform3f(city, "lightPosition", lightPos);
    sendUniform3f(city, "cameraPosition", camPos);
    sendUniformMatrix4(city, "toLightScreen", lightMatrix);
    sendUniform2f(city, "screenSize", Vec2f((F32)cw, (F32)ch));
    sendSampler(city, "depthMap", GL_SAMPLER_2D, CityShadowUnit);
    bindTexture(CityShadowUnit, lightTarget->getTexture(0));
    // drawMeshWithMaterials works on vertex array 0, so it must be bound. releaseMeshAttributes
    // then clears what that draw left there, before the shadow unit is unbound.
    glBindVertexArray(0);
    drawMeshWithMaterials(gl, cityMesh, city);
    releaseMeshAttributes(city);
    bindTexture(CityShadowUnit, 0);
}

void TessellationTestScene::renderBokehLayer(GLContext* gl, const Mat4f& VP, const Vec3f& seaColor)
{
    const S32 cw = viewSize.x, ch = viewSize.y;
    // The G-buffer is detached as the draw target before the particle target takes over.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    particleTarget->bind();
    glViewport(0, 0, cw, ch);
    // The target is cleared to black each frame, so the blur reads only this frame's particles.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderBokehParticles(gl, VP, seaColor);
    particleTarget->unbind();
    passMark("bokeh");
}

void TessellationTestScene::renderSubmarineShafts(const Vec2f& subScreen)
{
    // This is a full-screen pass tracing shafts from the submarine's screen position through the
    // G-buffer's colour, so depth testing is off for it and turned back on afterwards.
    glDisable(GL_DEPTH_TEST);
    submarineGodrayTarget->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    GLContext::Program* sg = programs[Program_SubmarineGodray].program;
    sg->use();
    bindTexture(0, gbuffer->diffuse);
    sendSampler(sg, "bwSampler", GL_SAMPLER_2D, 0);
    sendUniform2f(sg, "lightPos", subScreen);
    // lg_decay is positive here, since the plan drops this pass otherwise.
    sendUniform1f(sg, "DECAY", g_track_lg_decay);
    sendUniform1f(sg, "frameHeight", frameHeight(width, height));
    drawFullScreenQuad(quadVao);
    submarineGodrayTarget->unbind();
    glEnable(GL_DEPTH_TEST);
    passMark("submarine shafts");
}

// Leaves the scene's output bound, for the debug view to draw over.
void TessellationTestScene::renderCombine(const UnderwaterFramePlan& plan)
{
    // Everything is combined into the scene's output at window size: the G-buffer colour on unit
    // 0, the blurred bokeh on 1 and the blurred shafts on 2. The submarine's shafts go on unit 3
    // only when the plan has them.
    const S32 cw = viewSize.x, ch = viewSize.y;
    glViewport(0, 0, cw, ch);
    glDisable(GL_DEPTH_TEST);
    out->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLContext::Program* comb = programs[Program_Combine].program;
    comb->use();
    bindOutput(comb, 0, "color");
    sendUniform1f(comb, "gradUniform", g_track_grad_mix);
    sendUniform3f(comb, "gradBottom", Vec3f(g_track_grad_r, g_track_grad_g, g_track_grad_b));
    sendSampler(comb, "terrainColorTex", GL_SAMPLER_2D, 0);
    bindTexture(0, gbuffer->diffuse);
    sendSampler(comb, "particleColorTex", GL_SAMPLER_2D, 1);
    bindTexture(1, blurredParticleTex);
    sendSampler(comb, "godrayBlurTex", GL_SAMPLER_2D, 2);
    bindTexture(2, blurredGodrayTex);
    // The shader is told whether unit 3 holds the submarine's shafts; when it does not, nothing is
    // bound there.
    sendUniform1i(comb, "useSubmarineGodray", plan.useSubmarineGodray);
    if (plan.useSubmarineGodray) {
        sendSampler(comb, "submarineGodray", GL_SAMPLER_2D, 3);
        bindTexture(3, submarineGodrayTarget->getTexture(0));
    }
    drawFullScreenQuad(quadVao);
    // The loop unbinds from unit 3 down to 0, leaving unit 0 active; later code that binds with
    // plain glBindTexture acts on unit 0.
    for (S32 u = 3; u >= 0; --u)
        bindTexture(u, 0);
    glUseProgram(0);
    passMark("combine");
}

void TessellationTestScene::renderLightPass(Window& window, CameraControls& controls)
{
    (void)window;
    (void)controls;
    GLContext* gl = window.getGL();
    // The light's view is written into lightTarget at the scene's width and height; its texture 0
    // is the depth map the G-buffer and the shafts sample.
    lightTarget->bind();
    glViewport(0, 0, width, height);
    Mat4f lightView, lightMatrix;
    getLightTransform(lightView, lightMatrix);

    GLContext::Program* tl = programs[Program_TessLight].program;
    tl->use();
    uploadKnobs(tl, knobs);
    sendUniformMatrix4(tl, "toScreen", lightMatrix);
    sendUniform1i(tl, "numInstancesX", numInstancesX);
    sendUniform1f(tl, "sideHalfLength", sideHalfLength);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    bindOutput(tl, 0, "position");
    programs[Program_StaticMeshLight].program->use();
    bindOutput(programs[Program_StaticMeshLight].program, 0, "position");

    // This runs only while rr_alpha is below 1, the same test planUnderwaterFrame makes for the
    // G-buffer draw, so the two tests must change together. The missile thus casts a shadow only
    // while it is drawn.
    if (g_track_rr_alpha < 1.0f)
        renderMissileLight(gl, lightMatrix);

    const Mat4f C = getCityTransform();
    GLContext::Program* cl = programs[Program_CityLight].program;
    cl->use();
    sendUniformMatrix4(cl, "toScreen", lightMatrix * C);
    sendUniformMatrix4(cl, "toWorld", C);
    glBindVertexArray(0);
    // Only the city's geometry is drawn, without materials.
    drawMeshGeometry(gl, cityMesh, cl);
    releaseMeshAttributes(cl);
    passMark("light view city");

    const Mat4f S = getSubmarineTransform();
    GLContext::Program* sl = programs[Program_SubmarineLight].program;
    sl->use();
    sendUniformMatrix4(sl, "toScreen", lightMatrix * S);
    sendUniformMatrix4(sl, "toWorld", S);
    // The submarine casts its shadow as its particles: points from particleVao, at the shader's
    // size, with program point size on for this draw only.
    glBindVertexArray(particleVao);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    drawPointBatches(0, particleCount);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glBindVertexArray(0);
    passMark("light view submarine");

    // The ribbons go last, thinned for the light's eye in renderRibbonsLight.
    renderRibbonsLight(gl, lightMatrix);
    lightTarget->unbind();
}

void TessellationTestScene::setWaterUniforms(Window& window, CameraControls& controls)
{
    (void)window;
    (void)controls;
    GLContext::Program* p = programs[Program_TessTest].program;
    p->use();
    const Mat4f P = Mat4f::perspective(camera->m_fov, camera->m_near, camera->m_far, camera->m_aspectRatio);
    const Mat4f V = camera->getWorldToCamera();
    sendUniformMatrix4(p, "toCamera", V);
    sendUniformMatrix4(p, "toScreen", P * V);
    // normalToCamera is the inverse transpose of the view, and time is the timer's elapsed value
    // cast to float.
    sendUniformMatrix4(p, "normalToCamera", V.inverted().transposed());
    uploadKnobs(p, knobs);
    sendUniform1f(p, "time", (F32)g_timer.getElapsed());
}

void TessellationTestScene::renderGodrays(GLContext* gl, const Mat4f& VP, const Vec3f& lightColor,
                                          const Vec3f& seaColor, const Vec3f& lightPos, const Mat4f& lightMatrix,
                                          const Vec3f& lightDir, const Vec3f& camPos)
{
    (void)seaColor;
    // The light shafts are ray-marched at the scene's width and height into godrayTarget, reading
    // the G-buffer's position on unit 0 and the light's depth on unit 1. toInvClip, the inverse of
    // VP, lets the shader map screen positions back to world space.
    godrayTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLContext::Program* p = programs[Program_GodrayRaymarch].program;
    p->use();
    bindOutput(p, 0, "outColor");
    sendUniform3f(p, "camPos", camPos);
    sendUniform3f(p, "lightPos", lightPos);
    sendUniform3f(p, "lightDir", lightDir);
    sendUniformMatrix4(p, "toLightClip", lightMatrix);
    sendSampler(p, "positionMap", GL_SAMPLER_2D, 0);
    sendUniform3f(p, "lightColor", lightColor);
    sendUniformMatrix4(p, "toInvClip", VP.inverted());
    sendSampler(p, "depthMap", GL_SAMPLER_2D, 1);
    bindTexture(0, gbuffer->position);
    bindTexture(1, lightTarget->getTexture(0));
    drawFullScreenQuad(quadVao);
    bindTexture(1, 0);
    bindTexture(0, 0);
    godrayTarget->unbind();
    passMark("light shafts");
    // The blur reads godrayColorTex and writes blurredGodrayTex, which the combine reads on unit
    // 2.
    blur->apply(gl, godrayColorTex, blurredGodrayTex, GodrayBlurPasses);
    passMark("shaft blur");
}

} // namespace FW
