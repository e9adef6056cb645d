// The tunnel in the scene benchmark: built as createScenes builds it, on the under-water
// scene, and its floor, the frame of TunnelScene::render with every draw kept and every
// program trivial.
#include "bench/SceneBench.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "scenes/TunnelScene.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/RenderTarget.hpp"

namespace FW {

// The swept tube and ribbon drawn with a transform-only vertex stage and constant outputs.
void floorSweptTriangles(GLuint vao, S32 first, S32 count, const Mat4f& toScreen, S32 outputs)
{
    static GLContext::Program* programs[5] = {};
    outputs = clamp(outputs, 1, 4);
    GLContext::Program*& p = programs[outputs];
    if (!p) {
        std::string fs;
        for (S32 i = 0; i < outputs; ++i)
            fs += "layout(location = " + std::to_string(i) + ") out vec4 out" + std::to_string(i) + ";\n";
        fs += "void main()\n{\n";
        for (S32 i = 0; i < outputs; ++i)
            fs += "    out" + std::to_string(i) + " = vec4(0.25);\n";
        fs += "}\n";
        p = new GLContext::Program("layout(location = 0) in vec4 posAttrib;\nuniform mat4 toScreen;\n"
                                   "void main() { gl_Position = toScreen * vec4(posAttrib.xyz, 1.0); }\n",
                                   fs.c_str());
    }
    p->use();
    glUniformMatrix4fv(p->getUniformLoc("toScreen"), 1, GL_FALSE, toScreen.getPtr());
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, (const void*)(sizeof(U32) * (size_t)first));
    glBindVertexArray(0);
}

namespace {

Scene* createTunnel(SceneBenchContext& ctx)
{
    TessellationTestScene* tess = static_cast<TessellationTestScene*>(ctx.scene("Under-water"));
    return new TunnelScene(ctx.gl, ctx.width, ctx.height, ctx.sharedTarget, ctx.camera, tess);
}

// The city's points at a row late in the scene are where 40 seconds of moves have carried
// them, and a fresh scene has them all at rest: the moves are played from the cut (bar 60)
// to the row at the play's frame rate, each at its own row's tracks, before the frame is
// measured.
Scene* createTunnelPlayedTo(SceneBenchContext& ctx)
{
    TunnelScene* tunnel = static_cast<TunnelScene*>(createTunnel(ctx));
    const F64 cutRow = 2087.0;
    const F64 stepSeconds = 1.0 / 30.0;
    for (F64 row = cutRow; row < ctx.row; row += stepSeconds * SyncRowsPerSecond) {
        evaluateSyncTracks(row);
        g_frameTime = (F32)stepSeconds;
        tunnel->updateParticles(ctx.gl);
    }
    glFinish();
    evaluateSyncTracks(ctx.row);
    return tunnel;
}

void tunnelFloor(SceneBenchContext& ctx, Scene& scene)
{
    TunnelScene& s = static_cast<TunnelScene&>(scene);
    CameraControls& cam = *ctx.camera;
    cam.m_far = 400000.0f;
    cam.m_position = s.computeCameraPosition();
    cam.m_forward = s.computeLookDirection();
    const Mat4f vp = Mat4f::perspective(cam.m_fov, cam.m_near, cam.m_far, cam.m_aspectRatio) * cam.getWorldToCamera();
    const S32 n = s.particleCount;

    floorCompute((U32)((n + 127) / 128));
    passMark("move");

    s.sceneTarget->bind();
    glViewport(0, 0, s.width, s.height);
    glClearColor(0.0005f, 0.0005f, 0.003f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    floorQuad(2);
    glEnable(GL_DEPTH_TEST);
    passMark("background");

    // Alpha-blended sprites, sized as the scene sizes them (the near ones up to 2 x).
    glEnable(GL_POINT_SPRITE);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    floorPoints(s.particleVao, n, vp * s.tess->getCityTransform(), 0.0f, g_track_particle_size * 2000.0f, 1.0f,
                24.0f, 2);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    passMark("particles");

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    RingRange range = ribbonRingRange(g_track_ribbon_start, g_track_ribbon_end, s.tess->starPointCount, s.ribbonRings);
    if (range.indexCount > 0)
        floorSweptTriangles(s.ribbonVao, range.firstIndex, range.indexCount, vp, 2);
    glDisable(GL_BLEND);
    passMark("ribbon");

    if (g_track_godray_weight > 0.0f) {
        s.godrayTarget->bind();
        glViewport(0, 0, s.width, s.height);
        glDisable(GL_DEPTH_TEST);
        floorQuad(1);
        glEnable(GL_DEPTH_TEST);
        s.godrayTarget->unbind();
        passMark("godrays");
        floorBlur(*s.blur, s.blurredGodrayTex, 2);
        passMark("blur");
    }

    s.sceneTarget->unbind();
    glDisable(GL_DEPTH_TEST);
    s.out->bind();
    glViewport(0, 0, s.width, s.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorQuad(1);
    s.out->unbind();
    glEnable(GL_DEPTH_TEST);
    glUseProgram(0);
    passMark("combine");
}

// Bar 75.75: on the orbit after the impact, the city lifting off, the shafts on.
BenchSceneRegistration s_tunnel({"Tunnel", 2635.0, createTunnel, tunnelFloor});
// Half a second after the cut (bar 60).
BenchSceneRegistration s_tunnelStart({"tunnel-start", 2097.0, createTunnel, tunnelFloor});
// 143.5 s, the city dissolving near the lens: the scene's slowest stretch in a whole play.
BenchSceneRegistration s_tunnelDissolve({"tunnel-dissolve", 2870.0, createTunnelPlayedTo, tunnelFloor});

} // namespace

} // namespace FW
