// The final scene in the scene benchmark: built on the tunnel (and its under-water scene)
// as createScenes builds it, and its floor, the frame of FinalScene::render with every
// draw kept and every program trivial.
#include "bench/SceneBench.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/FinalScene.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelScene.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/RenderTarget.hpp"

namespace FW {

void floorSweptTriangles(GLuint vao, S32 first, S32 count, const Mat4f& toScreen, S32 outputs);

namespace {

// The tube as the scene draws it, with its far half culled (outside counter-clockwise, but
// clockwise in the light's mirrored view).
void floorTube(const FinalScene& s, const Mat4f& toScreen, S32 outputs, GLenum outsideWinding)
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(outsideWinding);
    floorSweptTriangles(s.tunnel->tubeVao, 0, s.tunnel->tubeIndexCount, toScreen, outputs);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
}

Scene* createFinal(SceneBenchContext& ctx)
{
    TunnelScene* tunnel = static_cast<TunnelScene*>(ctx.scene("Tunnel"));
    ParticleLogoSDF* logo = static_cast<ParticleLogoSDF*>(ctx.scene("logo"));
    return new FinalScene(ctx.gl, ctx.width, ctx.height, ctx.sharedTarget, ctx.camera, tunnel, tunnel->tess, logo);
}

void finalFloor(SceneBenchContext& ctx, Scene& scene)
{
    FinalScene& s = static_cast<FinalScene&>(scene);
    TessellationTestScene& tess = *s.tess;
    CameraControls& cam = *ctx.camera;
    cam.m_far = 60000.0f;
    cam.m_position = Vec3f(0.0f, 4200.0f, 30000.002f);
    cam.m_forward = Vec3f(0.0f, 2500.0f, -25000.0f).normalized();
    const Mat4f M = finalKnotTransform(g_track_knot_rotate);
    Mat4f lightView, lightVP;
    s.getLightTransform(lightView, lightVP);
    const Mat4f pv = Mat4f::perspective(cam.m_fov, cam.m_near, cam.m_far, cam.m_aspectRatio) * cam.getWorldToCamera();

    tess.lightTarget->bind();
    glViewport(0, 0, s.width, s.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorTube(s, lightVP * M, 1, GL_CW);
    tess.lightTarget->unbind();
    passMark("light view");

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tess.gbuffer->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    writeGBufferNormalAndDepthValue(false);
    floorTube(s, pv * M, 4, GL_CCW);
    writeGBufferNormalAndDepthValue(true);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    passMark("gbuffer");

    tess.godrayTarget->bind();
    glViewport(0, 0, s.width, s.height);
    glClear(GL_COLOR_BUFFER_BIT);
    floorQuad(1);
    tess.godrayTarget->unbind();
    passMark("godrays");

    floorBlur(*tess.blur, tess.blurredGodrayTex, 6);
    passMark("blur");

    s.out->bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorQuad(1);
    s.out->unbind();
    glUseProgram(0);
    passMark("combine");
}

// Bar 92: the knot turning, in the middle of the last stretch.
BenchSceneRegistration s_final({"Final", 3200.0, createFinal, finalFloor});
// Just after the cut (bar 84).
BenchSceneRegistration s_finalStart({"final-start", 2926.0, createFinal, finalFloor});

} // namespace

} // namespace FW
