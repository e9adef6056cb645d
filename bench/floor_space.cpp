// The space scene in the scene benchmark: built as createScenes builds it, and its floor,
// the frame of SpaceScene::render with every draw kept and every program trivial. Its
// default row is bar 54, a march frame (the dearer kind); bar 42 (row 1461) times a frame
// of moving particles.
#include "bench/SceneBench.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/SpaceScene.hpp"
#include "toolkit/compute/PrefixScan.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/RenderTarget.hpp"

namespace FW {

namespace {

Scene* createSpace(SceneBenchContext& ctx)
{
    return new SpaceScene(ctx.gl, ctx.width, ctx.height, ctx.sharedTarget, ctx.camera);
}

// Triangles of the marched mesh with a transform-only vertex stage.
GLContext::Program* meshProgram(S32 outputs)
{
    static GLContext::Program* p[4] = {};
    if (!p[outputs]) {
        std::string fs;
        for (S32 i = 0; i < outputs; ++i)
            fs += "layout(location = " + std::to_string(i) + ") out vec4 o" + std::to_string(i) + ";\n";
        fs += "void main() {\n";
        for (S32 i = 0; i < outputs; ++i)
            fs += "    o" + std::to_string(i) + " = vec4(0.25);\n";
        fs += "}\n";
        p[outputs] = new GLContext::Program("layout(location = 0) in vec3 posAttrib;\nuniform mat4 toScreen;\n"
                                            "void main() { gl_Position = toScreen * vec4(posAttrib, 1.0); }\n",
                                            fs.c_str());
    }
    return p[outputs];
}

void floorMesh(const TetrahedraMarcher& m, const Mat4f& mvp, S32 outputs)
{
    GLContext::Program* p = meshProgram(outputs);
    p->use();
    glUniformMatrix4fv(p->getUniformLoc("toScreen"), 1, GL_FALSE, mvp.getPtr());
    m.draw();
}

void spaceFloor(SceneBenchContext& ctx, Scene& scene)
{
    SpaceScene& s = static_cast<SpaceScene&>(scene);
    CameraControls& cam = *ctx.camera;
    cam.m_near = 30.0f;
    cam.m_far = 42000.0f;
    cam.m_position = Vec3f(0.0f, 0.0f, 4000.0f);
    cam.m_forward = Vec3f(0.0f, 0.0f, -1.0f);
    const S32 n = s.particleCount;
    const F32 px = (F32)s.height / 360.0f;
    Mat4f toScreen = s.toScreenMatrix();
    Mat4f headMvp = toScreen * Mat4f::scale(Vec3f(g_track_morvu_scale));
    Mat4f meshMvp = toScreen * Mat4f::scale(Vec3f(90.0f));
    const bool march = g_track_kal_p_step == 0.0f;

    if (g_track_kal_p_step > 0.0f) {
        floorCompute((U32)((n + 127) / 128));
        passMark("particle step");
    }
    if (march) {
        // The march's dispatches: count and emit over the 64^3 cubes in groups of 8^3, the
        // scan's three (its blocks of 1,024 values, their totals, the block add), and the
        // read of the vertex count, which waits for them.
        floorComputeGrid(8, 8, 8, 8, 8, 8);
        passMark("march count");
        floorComputeGrid((U32)prefixScanBlocks(MarchCubeCount), 1, 1, 8, 1, 1);
        floorComputeGrid(1, 1, 1, 8, 1, 1);
        floorComputeGrid(1, 1, 1, 8, 1, 1);
        passMark("march scan");
        floorComputeGrid(8, 8, 8, 8, 8, 8);
        passMark("march emit");
        U32 total = 0;
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, s.marcher->blockSumsBuffer);
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof(total), &total);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        passMark("march total");
    }

    s.godrayOcclusionTarget->bind();
    glViewport(0, 0, s.width, s.height);
    glClearColor(0.001f, 0.001f, 0.001f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorPoints(s.particleVao, n, headMvp, 0.0f, 9500.0f * px, 1.5f * px, 6.0f * px);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    passMark("head occluders");
    floorMesh(*s.marcher, meshMvp, 1);
    s.godrayOcclusionTarget->unbind();
    passMark("mesh occluders");

    s.godrayTarget->bind();
    glDisable(GL_DEPTH_TEST);
    floorQuad(1);
    glEnable(GL_DEPTH_TEST);
    s.godrayTarget->unbind();
    passMark("rays");
    floorBlur(*s.blur, s.blurredGodrayTex, 2);
    glViewport(0, 0, s.width, s.height);
    passMark("blur");

    glDisable(GL_DEPTH_TEST);
    s.gbufferTarget->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    floorQuad(3);
    glEnable(GL_DEPTH_TEST);
    passMark("background");

    bool blend = g_track_kalsera_alpha > 0.0f;
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_POINT_SPRITE);
    floorPoints(s.particleVao, n, headMvp, 0.0f, 0.886f * 8500.0f * px, 0.886f * 1.5f * px, 0.886f * 6.0f * px, 3);
    glDisable(GL_POINT_SPRITE);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    if (blend)
        glDisable(GL_BLEND);
    passMark("head points");
    if (march) {
        floorMesh(*s.marcher, meshMvp, 3);
        passMark("mesh draw");
    }
    s.gbufferTarget->unbind();

    s.out->bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    floorQuad(1);
    glEnable(GL_DEPTH_TEST);
    glUseProgram(0);
    s.out->unbind();
    passMark("combine");
}

BenchSceneRegistration s_space({"space", 1878.0, createSpace, spaceFloor});
// Bar 42: the head's particles moving, no meshing.
BenchSceneRegistration s_spaceParticles({"space-particles", 1461.0, createSpace, spaceFloor});

} // namespace

} // namespace FW
