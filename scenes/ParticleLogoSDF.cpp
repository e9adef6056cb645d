#include "scenes/ParticleLogoSDF.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "runtime/Uniforms.hpp"
#include "toolkit/compute/LdSamples.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/PassTimer.hpp"
#include "toolkit/render/PointBatches.hpp"
#include "toolkit/render/ProgramTable.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/RequiredAssets.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <cmath>
#include <cstdlib>

namespace FW {

namespace {

const char* const LogoMeshPath = "assets/logo/logo8.obj";

// The move step runs one invocation per particle in groups of this size.
const S32 MoveGroupSize = 128;

// The logo's model matrix scales the mesh by this much.
const F32 LogoScale = 5.0f;

// The light sprite, in model coordinates: the model scale puts it at (0, 0, -100) in the
// world, well behind the logo as seen from the camera.
const Vec3f SpritePoint(0.0f, 0.0f, -20.0f);
const F32 SpriteSize = 220.0f;

const Vec3f CameraPosition(-4.0f, 5.0f, 50.0f);

// Occluders are near-black so the rays show only where the logo does not hide the sprite.
const Vec3f OccluderColor(0.008f, 0.008f, 0.008f);

const S32 GodrayBlurPasses = 5;

// Four sets of 3 x 3 shadow-filter offsets, spread over [-6, 6] texels.
const U32 LdSampleGrid = 3;
const F32 LdSampleScale = 12.0f;
const F32 LdSampleOffset = -6.0f;

// Point smoothing, sprites and program point size stay on in GL until someone turns them
// off; the passes after this scene (bloom, tone mapper, the next scenes) expect them off.
void resetPointState()
{
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SPRITE);
    glPointSize(1.0f);
}

} // namespace

Mat4f computeLightMatrix(const Vec3f& lightPos)
{
    Vec3f f = (Vec3f(0.0f) - lightPos).normalized();
    if (f.lenSqr() == 0.0f)
        f = Vec3f(0.0f, 0.0f, -1.0f);
    // The up direction is taken across the x axis, which suits a light above the scene;
    // a light on the x axis itself takes it across z instead.
    Vec3f up = f.cross(Vec3f(1.0f, 0.0f, 0.0f)).normalized();
    if (up.lenSqr() == 0.0f)
        up = f.cross(Vec3f(0.0f, 0.0f, 1.0f)).normalized();
    // A right-handed view: x = f x up, y = x x f, and the light looks down its -z. With z
    // along +f the scene would lie behind the light and its view would stay empty.
    Vec3f x = f.cross(up).normalized();
    Vec3f y = x.cross(f);
    Mat4f r;
    r.setRow(0, Vec4f(x, 0.0f));
    r.setRow(1, Vec4f(y, 0.0f));
    r.setRow(2, Vec4f(-f, 0.0f));
    r.setRow(3, Vec4f(0.0f, 0.0f, 0.0f, 1.0f));
    return Mat4f::perspective(90.0f, 1.0f, 150.0f, 1.0f) * r * Mat4f::translate(-lightPos);
}

bool lightScreenPosition(const Mat4f& mvp, const Vec3f& p, Vec2f& out)
{
    Vec4f s = mvp * Vec4f(p, 1.0f);
    // Written so that a NaN w fails too.
    if (!(s.w > 1e-6f))
        return false;
    Vec2f r((s.x / s.w + 1.0f) * 0.5f, (s.y / s.w + 1.0f) * 0.5f);
    if (!std::isfinite(r.x) || !std::isfinite(r.y))
        return false;
    out = r;
    return true;
}

F32 curlRatio(F32 current, F32 previous)
{
    if (!(std::fabs(previous) >= 1e-7f))
        return 1.0f;
    F32 r = current / previous;
    if (!std::isfinite(r))
        return 1.0f;
    return clamp(r, -MaxCurlRatio, MaxCurlRatio);
}

void ParticleLogoSDF::prefetchAssets()
{
    prefetchMesh(LogoMeshPath);
}

ParticleLogoSDF::ParticleLogoSDF(GLContext* gl, S32 particlesPerTriangle, RenderTarget* outTarget, S32 w, S32 h,
                                 CameraControls* cam)
    : mesh(nullptr),
      particleCount(0),
      particleVao(0),
      particleBuffer(0),
      materialBuffer(0),
      gbuffer(nullptr),
      out(outTarget),
      quadVao(0),
      quadVbo(0),
      lightPos(0.0f, 50.0f, 0.0f),
      lightColor(0.104f, 0.33f, 0.51f),
      blur(nullptr),
      shadowTarget(nullptr),
      godrayTarget(nullptr),
      godrayBlurTarget(nullptr),
      width(w),
      height(h),
      godrayBlurTex(0),
      camera(cam)
{
    for (Vec4f& k : knobs)
        k = Vec4f(0.0f);

    gbuffer = new GBuffer(width, height);

    // The light view and the radial blur share one depth texture: neither reads it after
    // its own pass. The occluders use the G-buffer's.
    GLuint depth = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, width, height, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    shadowTarget = new RenderTarget(depth);
    godrayTarget = new RenderTarget(gbuffer->depth);
    godrayBlurTarget = new RenderTarget(depth);

    const TextureDesc colorDesc = {GL_RGBA32F, width, height, GL_RGBA, GL_FLOAT};
    GLuint shadowTex = g_texturePool->acquire(colorDesc)->glTexture;
    GLuint godrayTex = g_texturePool->acquire(colorDesc)->glTexture;
    godrayBlurTex = g_texturePool->acquire(colorDesc)->glTexture;
    for (GLuint t : {shadowTex, godrayBlurTex}) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    shadowTarget->addColorAttachment(0, shadowTex);
    godrayTarget->addColorAttachment(0, godrayTex);
    godrayBlurTarget->addColorAttachment(0, godrayBlurTex);

    blur = new GaussianBlur(gl, Vec2i(width, height));
    blur->spread = sceneScale(width);

    // Nothing can be drawn without the logo: stop before anything reaches for it.
    mesh = loadMeshOrExit(LogoMeshPath, "logo mesh");

    buildPrograms(gl);
    emitParticlesOnMesh(particlesPerTriangle);
    createQuad();
}

ParticleLogoSDF::~ParticleLogoSDF()
{
    delete shadowTarget;
    delete godrayTarget;
    delete godrayBlurTarget;
    delete blur;
    delete gbuffer;
    delete mesh;
}

void ParticleLogoSDF::buildPrograms(GLContext* gl)
{
    const std::string dir = "shaders/logo_particle/";
    const std::string decl = "shaders/raymarch/decl.glsl", records = "shaders/common/particle_records.glsl";
    typedef ProgramRow R;
    const auto table = programTable<Program_Count>(
        R::vertexFragment(programs[Program_RenderParticles], "particle_logo_render_particles",
                          {decl, records, dir + "render_vert.glsl"}, {dir + "render_frag.glsl"}),
        R::vertexFragment(programs[Program_RenderShadowmapParticles], "particle_logo_render_shadowmap_particles",
                          {dir + "render_vert_shadowmap.glsl"}, {dir + "render_frag_shadowmap.glsl"}),
        R::vertexFragment(programs[Program_CombineResult], "particle_logo_combine_result",
                          {dir + "combine_vertex.glsl"}, {dir + "combine_fragment.glsl"}),
        R::compute(programs[Program_MoveParticles], "particle_logoy_move_particles", {records, dir + "sdf_cs.glsl"}),
        R::vertexFragment(programs[Program_DisplayResult], "particle_logo_display_result",
                          {"shaders/common/display_vertex.glsl"}, {"shaders/common/display_fragment.glsl"}),
        R::vertexFragment(programs[Program_Background], "particle_logo_background", {dir + "combine_vertex.glsl"},
                          {dir + "background_fragment.glsl"}),
        R::vertexFragment(programs[Program_Godray], "particle_ss_godray_logo", {dir + "ss_godray_vert.glsl"},
                          {dir + "ss_godray_frag.glsl"}),
        R::vertexFragment(programs[Program_GodrayBlur], "ss_godray_blur", {dir + "combine_vertex.glsl"},
                          {dir + "godray_blur_frag.glsl"}));

    loadPrograms(gl, table);
    // A fresh filter table with every build, so each reload draws new scrambles.
    GLContext::Program* render = programs[Program_RenderParticles].program;
    render->use();
    uploadLdSamples(render, LdSampleGrid, LdSampleScale, LdSampleOffset);
    glUseProgram(0);
}

void ParticleLogoSDF::refreshPrograms(GLContext* gl) { FW::refreshPrograms(gl, programs, Program_Count); }

void ParticleLogoSDF::emitParticlesOnMesh(S32 particlesPerTriangle)
{
    MeshParticleSet set;
    emitMeshParticles(set, *mesh, Emission_PerTriangle, particlesPerTriangle);
    // The handles exist for the record; this renderer reads only the material buffer.
    particleCount = set.particleCount;
    particleVao = set.particleVao;
    particleBuffer = set.particleBuffer;
    materialBuffer = set.materialBuffer;
    textureHandles = set.textureHandles;
}

void ParticleLogoSDF::createQuad()
{
    createFullScreenQuad(quadVao, quadVbo);
}

void ParticleLogoSDF::render(Window& window, CameraControls& cam)
{
    // The camera may turn, but it stays where the logo is framed.
    cam.m_position = CameraPosition;

    GLContext* gl = window.getGL();
    refreshPrograms(gl);
    moveParticles(gl);
    passMark("move");

    Mat4f model = Mat4f::scale(Vec3f(LogoScale));
    Mat4f proj = Mat4f::perspective(cam.m_fov, cam.m_near, cam.m_far, cam.m_aspectRatio);
    Mat4f view = cam.getWorldToCamera();
    Mat4f mvp = proj * view * model;
    Vec3f cameraDir = cam.m_forward;
    Mat4f lightModel = computeLightMatrix() * model;

    // Light view.
    renderShadowMap(gl, lightModel, model);
    passMark("light view");

    // G-buffer: background, then the particles over it. Every texture the later passes
    // read is width x height, so the viewport is too, whatever the window's size is now.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, gbuffer->framebuffer);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    renderBackground();
    passMark("background");
    glEnable(GL_DEPTH_TEST);
    renderParticles(mvp, model, lightModel, cameraDir);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    passMark("particles");

    renderGodrays(gl, mvp);
    combineResult();
    passMark("combine");
}

ParticleLogoSDF::CurlHistory ParticleLogoSDF::s_curlHistory;

void ParticleLogoSDF::moveParticles(GLContext* gl)
{
    (void)gl;
    // The ratio is the change of the track between frames; a warm-up frame is none of them.
    CurlHistory& h = s_curlHistory;
    if (!h.started && !g_warmingUp) {
        h.previous = g_track_curlStep;
        h.started = true;
    }
    F32 ratio = h.started ? curlRatio(g_track_curlStep, h.previous) : 1.0f;

    GLContext::Program* prog = programs[Program_MoveParticles].program;
    prog->use();
    sendUniform1i(prog, "numParticles", particlesToMove(particleCount));
    sendUniform1f(prog, "dtCurlUniform", g_track_curlStep);
    sendUniform1f(prog, "dtCurlRatioUniform", ratio);
    sendUniform1f(prog, "dtGlobalUniform", g_frameTime);

    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, particleBuffer);
    glDispatchCompute((GLuint)((particleCount + MoveGroupSize - 1) / MoveGroupSize), 1, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);

    if (!g_warmingUp)
        h.previous = g_track_curlStep;
}

void ParticleLogoSDF::renderShadowMap(GLContext* gl, const Mat4f& lightModel, const Mat4f& model)
{
    (void)gl;
    shadowTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderShadowParticles(lightModel, model);
    shadowTarget->unbind();
}

void ParticleLogoSDF::renderShadowParticles(const Mat4f& lightModel, const Mat4f& model)
{
    GLContext::Program* prog = programs[Program_RenderShadowmapParticles].program;
    prog->use();
    sendUniformMatrix4(prog, "toScreen", lightModel);
    sendUniformMatrix4(prog, "posToWorld", model);
    sendUniform3f(prog, "lightPos", lightPos);
    sendUniform1f(prog, "lightImageScale", squareLensScale(width, height));
    glBindVertexArray(particleVao);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    drawPointBatches(0, particleCount);
    glBindVertexArray(0);
    resetPointState();
}

void ParticleLogoSDF::renderBackground()
{
    GLContext::Program* prog = programs[Program_Background].program;
    prog->use();
    uploadKnobs(prog, knobs, 1, 2);
    sendUniform1f(prog, "frameHeight", frameHeight(width, height));
    drawFullScreenQuad(quadVao);
}

void ParticleLogoSDF::renderParticles(const Mat4f& mvp, const Mat4f& model, const Mat4f& lightModel,
                                      const Vec3f& cameraDir)
{
    GLContext::Program* prog = programs[Program_RenderParticles].program;
    prog->use();
    const GLuint h = prog->getHandle();
    glBindFragDataLocation(h, 0, "diffuseColorOUT");
    glBindFragDataLocation(h, 1, "normalOUT");
    glBindFragDataLocation(h, 2, "positionOUT");
    glBindFragDataLocation(h, 3, "depthOUT");
    sendUniformMatrix4(prog, "toScreen", mvp);
    sendUniformMatrix4(prog, "posToWorld", model);
    sendUniformMatrix4(prog, "normalToWorld", model.inverted().transposed());
    sendUniform3f(prog, "lightPos", lightPos);
    sendUniform3f(prog, "lightColor", lightColor);
    sendUniform3f(prog, "cameraDir", cameraDir);
    sendUniformMatrix4(prog, "toLightClip", lightModel);
    sendSampler(prog, "shadowMapTex", GL_SAMPLER_2D, 0);
    sendUniform2f(prog, "shadowMapSize", Vec2f((F32)width, (F32)height));
    sendUniform1f(prog, "particleSize", g_track_wa_p_size);
    sendUniform1f(prog, "sceneLines", projectedLines(width));

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTarget->getTexture(0));

    // Screen blending: overlapping sprites brighten towards white without ever passing it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);

    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, materialBuffer);
    glBindVertexArray(particleVao);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    // Sprites give the shader gl_PointCoord (undefined without them in this profile) to
    // shape each disc itself; they replace the smoothing's hard-edged discs.
    glEnable(GL_POINT_SPRITE);
    drawPointBatches(0, particleCount);
    glBindVertexArray(0);
    resetPointState();

    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ParticleLogoSDF::renderGodrays(GLContext* gl, const Mat4f& mvp)
{
    // Occluders: the particles, dark, in front of the light sprite.
    godrayTarget->bind();
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.01f, 0.02f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLContext::Program* prog = programs[Program_Godray].program;
    prog->use();
    sendUniformMatrix4(prog, "toScreen", mvp);
    sendUniform3f(prog, "colorUniform", OccluderColor);
    sendUniform1f(prog, "sceneScale", sceneScale(width));
    glBindVertexArray(particleVao);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    drawPointBatches(0, particleCount);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SPRITE);
    glBindVertexArray(0);

    // The light sprite, with the fixed-function pipeline; the matrix stacks are put back
    // for the fixed-function drawing that follows (the tab bar draws in clip space). A disc
    // as wide as a SpriteSize point on a 640 x 360 screen, scaled as the projection scales
    // the logo: on larger ones it would pass the largest point the driver draws (255
    // pixels), so it is a fan given in clip space, at the point's depth, round like the
    // smoothed point it stands for.
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    Vec4f c = mvp * Vec4f(SpritePoint, 1.0f);
    if (c.w > 0.0f) {
        const S32 segments = 48;
        F32 r = 0.5f * SpriteSize * sceneScale(width);
        F32 rx = 2.0f * r / (F32)width * c.w, ry = 2.0f * r / (F32)height * c.w;
        glBegin(GL_TRIANGLE_FAN);
        glColor3f(g_track_lgc_r, g_track_lgc_g, g_track_lgc_b);
        glVertex4f(c.x, c.y, c.z, c.w);
        for (S32 i = 0; i <= segments; ++i) {
            F32 a = 6.28318531f * (F32)i / (F32)segments;
            glVertex4f(c.x + rx * std::cos(a), c.y + ry * std::sin(a), c.z, c.w);
        }
        glEnd();
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    resetPointState();
    godrayTarget->unbind();
    passMark("occluders");

    // Radial blur towards the sprite's place on the screen. With the sprite on or behind
    // the camera plane there is no such place: the rays are left out for that frame.
    godrayBlurTarget->bind();
    Vec2f lightScreen;
    if (lightScreenPosition(mvp, SpritePoint, lightScreen)) {
        GLContext::Program* blurProg = programs[Program_GodrayBlur].program;
        blurProg->use();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, godrayTarget->getTexture(0));
        sendSampler(blurProg, "bwSmapler", GL_SAMPLER_2D, 0);
        sendUniform2f(blurProg, "lightPos", lightScreen);
        sendUniform1f(blurProg, "DECAY", g_track_lg_decay);
        sendUniform1f(blurProg, "frameHeight", frameHeight(width, height));
        glDisable(GL_DEPTH_TEST);
        drawFullScreenQuad(quadVao);
        glEnable(GL_DEPTH_TEST);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    godrayBlurTarget->unbind();
    passMark("radial blur");

    blur->apply(gl, godrayBlurTex, godrayTarget->getTexture(0), GodrayBlurPasses);
    passMark("gaussian");
}

void ParticleLogoSDF::combineResult()
{
    out->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLContext::Program* prog = programs[Program_CombineResult].program;
    prog->use();
    glBindFragDataLocation(prog->getHandle(), 0, "color");
    sendUniform1f(prog, "gradUniform", g_track_grad_mix);
    sendUniform3f(prog, "gradBottom", Vec3f(g_track_grad_r, g_track_grad_g, g_track_grad_b));
    sendSampler(prog, "meshColorTex", GL_SAMPLER_2D, 0);
    sendSampler(prog, "godrayColorTex", GL_SAMPLER_2D, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gbuffer->diffuse);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, godrayTarget->getTexture(0));
    drawFullScreenQuad(quadVao);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    out->unbind();
}

void ParticleLogoSDF::onAction(const S32& code, Window& window, CommonControls& controls)
{
    (void)controls;
    if (code == ActionCode_ReloadShaders)
        buildPrograms(window.getGL());
}

void ParticleLogoSDF::activate(Window& window, CommonControls& controls)
{
    updateControls(window, controls);
}

void ParticleLogoSDF::updateControls(Window& window, CommonControls& controls)
{
    removeControls(window, controls);
    addKnobSliders(controls, knobs, knobRanges(KnobClass_ParticleLogoSDF));
}

void ParticleLogoSDF::removeControls(Window& window, CommonControls& controls)
{
    (void)window;
    removeKnobControls(controls, knobs, true);
}

} // namespace FW
