// The under-water city in the scene benchmark: built as createScenes builds it, and its
// floor, the frame of TessellationTestScene::render with every draw kept (the same points,
// the same triangles and index ranges, the same full-screen strips and blurs, into the same
// targets) and every program trivial.
#include "bench/SceneBench.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/TessellationTestScene.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/MeshDrawing.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include <cmath>
#include <cstdint>
#include <string>

namespace FW {

namespace {

// The break-up moves its particles a frame's step at a time from the row where sub_expl
// turns on: a row during it shows the cloud only after that many steps. Play them, at the
// benchmark's steady frame interval, so the frames measured start from the cloud the
// production shows at this row (they then carry it on by a frame interval each).
void playBreakUpTo(TessellationTestScene& s, F64 row)
{
    F64 start = row;
    for (; start >= 1.0; start -= 1.0) {
        evaluateSyncTracks(start - 1.0);
        if (!(g_track_sub_expl > 0.0f))
            break;
    }
    evaluateSyncTracks(row);
    if (!(g_track_sub_expl > 0.0f))
        return;
    const F32 interval = g_frameTime > 0.0f ? g_frameTime : 1.0f / 30.0f;
    const S32 steps = (S32)std::lround((row - start) / 20.0 / (F64)interval);
    const F32 saved = g_frameTime;
    g_frameTime = interval;
    for (S32 i = 0; i < steps; ++i)
        s.moveSubmarineParticles();
    g_frameTime = saved;
}

Scene* createWater(SceneBenchContext& ctx)
{
    TessellationTestScene* s =
        new TessellationTestScene(ctx.camera, "tess_test", ctx.gl, ctx.width, ctx.height, ctx.sharedTarget);
    playBreakUpTo(*s, ctx.row);
    return s;
}

std::string outputs(S32 n)
{
    std::string decl, body;
    for (S32 i = 0; i < n; ++i) {
        decl += "layout(location = " + std::to_string(i) + ") out vec4 out" + std::to_string(i) + ";\n";
        body += "    out" + std::to_string(i) + " = vec4(0.25);\n";
    }
    return decl + "void main()\n{\n" + body + "}\n";
}

// Triangles: attribute 0 of the scene's own vertex arrays, or the mesh helper's
// "positionAttrib", transformed by toScreen and nothing else.
GLContext::Program* triangleProgram(bool mesh, S32 outs)
{
    static GLContext::Program* programs[2][5] = {};
    GLContext::Program*& p = programs[mesh ? 1 : 0][outs];
    if (!p) {
        std::string vs = mesh ? "in vec3 positionAttrib;\nuniform mat4 toScreen;\n"
                                "void main() { gl_Position = toScreen * vec4(positionAttrib, 1.0); }\n"
                              : "layout(location = 0) in vec4 posAttrib;\nuniform mat4 toScreen;\n"
                                "void main() { gl_Position = toScreen * vec4(posAttrib.xyz, 1.0); }\n";
        p = new GLContext::Program(vs.c_str(), outputs(outs).c_str());
    }
    p->use();
    return p;
}

void setMatrix(GLContext::Program* p, const Mat4f& m)
{
    S32 l = p->getUniformLoc("toScreen");
    if (l != -1)
        glUniformMatrix4fv(l, 1, GL_FALSE, m.getPtr());
}

void drawTubes(TessellationTestScene& s, const Mat4f& toScreen, S32 outs)
{
    GLContext::Program* p = triangleProgram(false, outs);
    setMatrix(p, toScreen);
    glEnable(GL_CULL_FACE);
    for (size_t k = 0; k < s.ribbonVaos.size(); ++k) {
        RingRange r = ribbonRingRange(g_track_ribbon_start, g_track_ribbon_end, s.starPointCount, s.ribbonSamples[k]);
        glBindVertexArray(s.ribbonVaos[k]);
        glFrontFace(s.ribbonFrontFaces[k]);
        glDrawElements(GL_TRIANGLES, r.indexCount, GL_UNSIGNED_INT, (const void*)(uintptr_t)(4 * (size_t)r.firstIndex));
    }
    glBindVertexArray(0);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
}

void drawMissile(TessellationTestScene& s, const Mat4f& toScreen, S32 outs)
{
    GLContext::Program* p = triangleProgram(false, outs);
    Mat4f m = missileModelMatrix(s.ribbonCurves.empty() ? Curve() : s.ribbonCurves[0], g_track_ribbon_end);
    setMatrix(p, toScreen * m);
    glBindVertexArray(s.missileVao);
    glDrawArrays(GL_TRIANGLES, 0, missileDrawCount(g_track_rocket_triangles, s.missileVertexCount));
    glBindVertexArray(0);
}

void drawCity(SceneBenchContext& ctx, TessellationTestScene& s, const Mat4f& toScreen, S32 outs)
{
    GLContext::Program* p = triangleProgram(true, outs);
    setMatrix(p, toScreen * s.getCityTransform());
    glBindVertexArray(0);
    drawMeshGeometry(ctx.gl, s.cityMesh, p);
    S32 l = p->getAttribLoc("positionAttrib");
    if (l >= 0)
        glDisableVertexAttribArray((GLuint)l);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void waterFloor(SceneBenchContext& ctx, Scene& scene)
{
    TessellationTestScene& s = static_cast<TessellationTestScene&>(scene);
    CameraControls& cam = *ctx.camera;
    cam.m_near = 0.5f;
    cam.m_far = 14950.0f;
    cam.m_position = s.computeCameraPosition();
    Vec3f dir = s.computeCameraDirection();
    if (dir.lenSqr() > 0.0f)
        cam.m_forward = dir;
    const Mat4f VP = Mat4f::perspective(cam.m_fov, cam.m_near, cam.m_far, cam.m_aspectRatio) * cam.getWorldToCamera();
    Mat4f lightView, lightMatrix;
    s.getLightTransform(lightView, lightMatrix);
    const Mat4f S = s.getSubmarineTransform();
    Vec2f subScreen;
    const UnderwaterFramePlan plan =
        planUnderwaterFrame(g_track_rr_alpha, g_track_lg_decay, submarineScreenPosition(VP, S, subScreen));
    const Vec2i size = ctx.window->getSize();

    floorCompute((U32)((s.bokehCount + 127) / 128));
    passMark("bokeh move");

    glEnable(GL_DEPTH_TEST);
    s.lightTarget->bind();
    glViewport(0, 0, s.width, s.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (plan.missile)
        drawMissile(s, lightMatrix, 1);
    drawCity(ctx, s, lightMatrix, 1);
    passMark("light view city");
    floorPoints(s.particleVao, s.particleCount, lightMatrix * S, 1.0f, 0.0f, 1.0f, 1.0f);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    passMark("light view submarine");
    drawTubes(s, lightMatrix, 1);
    s.lightTarget->unbind();
    passMark("light view ribbons");

    glViewport(0, 0, size.x, size.y);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.gbuffer->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    writeGBufferNormalAndDepthValue(false);
    if (plan.missile)
        drawMissile(s, VP, 4);
    drawCity(ctx, s, VP, 4);
    passMark("g-buffer city");
    if (g_track_sub_expl > 0.0f)
        floorCompute((U32)((s.particleCount + 127) / 128));
    // The scene sends the submarine particles that cannot show (the hull's far side, all but
    // a few per pixel where they crowd, the ones that have died out) outside the clip
    // volume in the vertex stage; the floor draws every one.
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_POINT_SPRITE);
    floorPoints(s.particleVao, s.particleCount, VP * S, 0.0f, 1500.0f * ((F32)size.y / 360.0f), 1.0f, 2.5f, 4);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    passMark("g-buffer submarine");
    drawTubes(s, VP, 4);
    writeGBufferNormalAndDepthValue(true);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    passMark("g-buffer ribbons");

    // Bokeh: the scene culls motes beyond its near field in the vertex stage; the floor
    // draws every mote at the smallest size the scene gives.
    s.particleTarget->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_POINT_SPRITE);
    floorPoints(s.bokehVao, s.bokehCount, VP, 1.5f, 0.0f, 1.5f, 1.5f);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    s.particleTarget->unbind();
    passMark("bokeh");

    s.godrayTarget->bind();
    glViewport(0, 0, s.width, s.height);
    glClear(GL_COLOR_BUFFER_BIT);
    floorQuad(1);
    s.godrayTarget->unbind();
    passMark("light shafts");
    floorBlur(*s.blur, s.blurredGodrayTex, 6);
    passMark("shaft blur");
    floorBlur(*s.blur, s.blurredParticleTex, 3);
    passMark("bokeh blur");

    if (plan.submarineShafts) {
        glDisable(GL_DEPTH_TEST);
        s.submarineGodrayTarget->bind();
        glClear(GL_COLOR_BUFFER_BIT);
        floorQuad(1);
        s.submarineGodrayTarget->unbind();
        glEnable(GL_DEPTH_TEST);
        passMark("submarine shafts");
    }

    glViewport(0, 0, size.x, size.y);
    glDisable(GL_DEPTH_TEST);
    s.out->bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorQuad(1);
    glUseProgram(0);
    s.out->unbind();
    glEnable(GL_DEPTH_TEST);
    passMark("combine");
}

// Bar 22.5: path 2 along the second ribbon, the missile riding the first, a long stretch of
// every tube drawn.
BenchSceneRegistration s_water({"Under-water", 783.0, createWater, waterFloor});
// The first seconds under water, bar 16.7: the slowest stretch of the scene in a whole play.
BenchSceneRegistration s_waterStart({"water-start", 580.0, createWater, waterFloor});
// The break-up: the submarine scattering into points, its shafts on.
BenchSceneRegistration s_waterBreakup({"water-breakup", 1148.0, createWater, waterFloor});

} // namespace

} // namespace FW
