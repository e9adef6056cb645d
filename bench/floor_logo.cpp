// The particle logo in the scene benchmark: built as createScenes builds it, and its floor,
// the frame of ParticleLogoSDF::render with every draw kept and every program trivial.
#include "bench/SceneBench.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/RenderTarget.hpp"

namespace FW {

namespace {

Scene* createLogo(SceneBenchContext& ctx)
{
    return new ParticleLogoSDF(ctx.gl, 20, ctx.sharedTarget, ctx.width, ctx.height, ctx.camera);
}

void logoFloor(SceneBenchContext& ctx, Scene& scene)
{
    ParticleLogoSDF& s = static_cast<ParticleLogoSDF&>(scene);
    CameraControls& cam = *ctx.camera;
    cam.m_position = Vec3f(-4.0f, 5.0f, 50.0f);
    Mat4f model = Mat4f::scale(Vec3f(5.0f));
    Mat4f mvp = Mat4f::perspective(cam.m_fov, cam.m_near, cam.m_far, cam.m_aspectRatio) * cam.getWorldToCamera() * model;
    Mat4f lightModel = s.computeLightMatrix() * model;
    const S32 n = s.particleCount;

    floorCompute((U32)((n + 127) / 128));
    passMark("move");

    // Light view: fixed 3-pixel splats, depth tested.
    s.shadowTarget->bind();
    glViewport(0, 0, s.width, s.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorPoints(s.particleVao, n, lightModel, 3.0f, 0.0f, 3.0f, 3.0f);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    s.shadowTarget->unbind();
    passMark("light view");

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.gbuffer->framebuffer);
    glViewport(0, 0, s.width, s.height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    floorQuad(4);
    passMark("background");

    // Screen-blended smooth sprites into the four layers, sized as the scene sizes them.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    glDepthMask(GL_FALSE);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_POINT_SPRITE);
    floorPoints(s.particleVao, n, mvp, 0.0f, g_track_wa_p_size * ((F32)s.height / 360.0f) * 50.0f, 1.0f, 48.0f, 4);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    passMark("particles");

    // Occluders, then the light sprite, which is fixed-function in the scene too.
    s.godrayTarget->bind();
    glViewport(0, 0, s.width, s.height);
    glClearColor(0.0f, 0.01f, 0.02f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_POINT_SPRITE);
    // Squares of the discs' area, as the occluder program sizes them.
    const F32 square = 0.88622693f;
    floorPoints(s.particleVao, n, mvp, 0.0f, 4.0f * 50.0f * square, 1.5f * square, 24.0f * square);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SPRITE);
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(mvp.getPtr());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPointSize(220.0f);
    glBegin(GL_POINTS);
    glColor3f(g_track_lgc_r, g_track_lgc_g, g_track_lgc_b);
    glVertex3f(0.0f, 0.0f, -20.0f);
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_POINT_SMOOTH);
    glPointSize(1.0f);
    s.godrayTarget->unbind();
    passMark("occluders");

    s.godrayBlurTarget->bind();
    glDisable(GL_DEPTH_TEST);
    floorQuad(1);
    glEnable(GL_DEPTH_TEST);
    s.godrayBlurTarget->unbind();
    passMark("radial blur");

    floorBlur(*s.blur, s.godrayTarget->getTexture(0), 5);
    passMark("gaussian");

    s.out->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorQuad(1);
    glUseProgram(0);
    s.out->unbind();
    passMark("combine");
}

BenchSceneRegistration s_logo({"logo", 300.0, createLogo, logoFloor});

} // namespace

} // namespace FW
