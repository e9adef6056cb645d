// The unsequenced scenes' heavy work, timed on the CPU around glFinish (timer queries
// under-report llvmpipe's fragment work): the ray-march scene's volume march on a small
// and on the default volume (the reliquary field), one N-body step of 14,400 bodies, and
// the forward-shading frame at 640 x 360 with the lantern in its mesh slot, with its
// shadow pass alone and the frame's floor (its clears and one trivial full-screen pass).
// Run from the repository root under an X server, e.g.
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_unsequenced
#include "platform/Mesh.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "scenes_unsequenced/ForwardShadingScene.hpp"
#include "scenes_unsequenced/NBodyTest.hpp"
#include "scenes_unsequenced/RayMarchScene.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <benchmark/benchmark.h>
#include <memory>

using namespace FW;

namespace {

const int W = 640, H = 360;

struct Context {
    Window window;
    GLContext* gl = nullptr;
    CameraControls camera;
    GLuint target = 0, targetTexture = 0;
    Context()
    {
        window.setSize(Vec2i(W, H));
        gl = window.getGL();
        g_texturePool = new TexturePool();
        g_aspectRatio = (F32)H / (F32)W;
        camera.m_position = Vec3f(0.0f, 9.0f, 26.0f);
        camera.m_forward = Vec3f(0.0f, -0.3f, -1.0f).normalized();
        camera.m_near = 0.5f;
        camera.m_far = 500.0f;
        camera.m_aspectRatio = g_aspectRatio;
        // The owner's own RGBA8 target, as in the tests.
        glGenTextures(1, &targetTexture);
        glBindTexture(GL_TEXTURE_2D, targetTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &target);
        bindTarget();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture, 0);
    }
    void bindTarget() const
    {
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(0, 0, W, H);
    }
};

Context& context()
{
    static Context c;
    return c;
}

RayMarchScene& rayMarch()
{
    static std::unique_ptr<RayMarchScene> s;
    if (!s)
        s.reset(new RayMarchScene("shaders/raymarch/sdf_reliquary.glsl", context().gl));
    return *s;
}

// Small: 32 x 32 x 32 cells over the column; default: the scene's own 191 x 241 x 145.
void BM_VolumeMarch(benchmark::State& state)
{
    RayMarchScene& s = rayMarch();
    if (state.range(0) == 0) {
        s.volumeStart = Vec3f(-4.7f, -6.0f, -3.1f);
        s.cubeLength = 0.175f;
        s.volumeSize = Vec3i(32, 32, 32);
    } else {
        s.volumeStart = Vec3f(-10.2f, -6.849f, -6.62f);
        s.cubeLength = 0.087f;
        s.volumeSize = Vec3i(191, 241, 145);
    }
    size_t vertices = s.marchVolume(context().gl).size();   // shader variants compiled
    glFinish();
    for (auto _ : state) {
        vertices = s.marchVolume(context().gl).size();
        glFinish();
    }
    state.counters["cells"] = (double)s.volumeSize.x * s.volumeSize.y * s.volumeSize.z;
    state.counters["vertices"] = (double)vertices;
}
BENCHMARK(BM_VolumeMarch)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VolumeMarch)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NBodyStep(benchmark::State& state)
{
    Context& c = context();
    static std::unique_ptr<NBodyTest> scene;
    if (!scene)
        scene.reset(new NBodyTest(c.gl, W, H));
    c.bindTarget();
    scene->stepSimulation(c.gl);
    glFinish();
    for (auto _ : state) {
        scene->stepSimulation(c.gl);
        glFinish();
    }
    state.counters["bodies"] = scene->bodiesX * scene->bodiesY;
}
BENCHMARK(BM_NBodyStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NBodyFrame(benchmark::State& state)
{
    Context& c = context();
    static std::unique_ptr<NBodyTest> scene;
    if (!scene)
        scene.reset(new NBodyTest(c.gl, W, H));
    c.bindTarget();
    c.camera.m_position = Vec3f(0.0f, 0.0f, 14.0f);
    c.camera.m_forward = Vec3f(0.0f, 0.0f, -1.0f);
    scene->render(c.window, c.camera);
    glFinish();
    for (auto _ : state) {
        scene->render(c.window, c.camera);
        glFinish();
    }
    state.counters["cubes"] = scene->bodiesX * scene->bodiesY;
}
BENCHMARK(BM_NBodyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

ForwardShadingScene& forward()
{
    static std::unique_ptr<ForwardShadingScene> s;
    if (!s) {
        Context& c = context();
        s.reset(new ForwardShadingScene("forward_shading", c.gl, W, H));
        s->mesh = importMesh("assets/lantern/lantern.obj");
        if (!s->mesh)
            FW::fail("bench: cannot load assets/lantern/lantern.obj");
    }
    Context& c = context();
    c.camera.m_position = Vec3f(0.0f, 9.0f, 26.0f);
    c.camera.m_forward = Vec3f(0.0f, -0.3f, -1.0f).normalized();
    c.bindTarget();
    return *s;
}

void BM_ForwardFrame(benchmark::State& state)
{
    Context& c = context();
    ForwardShadingScene& s = forward();
    for (int i = 0; i < 2; ++i)
        s.render(c.window, c.camera);
    glFinish();
    for (auto _ : state) {
        s.render(c.window, c.camera);
        glFinish();
    }
    state.counters["triangles"] = s.mesh->numTriangles();
}
BENCHMARK(BM_ForwardFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shadow pass alone: its clear and the mesh from the light.
void BM_ForwardShadowPass(benchmark::State& state)
{
    Context& c = context();
    ForwardShadingScene& s = forward();
    s.render(c.window, c.camera);
    glFinish();
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFramebuffer);
        glViewport(0, 0, W, H);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.renderShadowMap(c.window, c.camera);
        glFinish();
    }
    c.bindTarget();
}
BENCHMARK(BM_ForwardShadowPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the frame's two clears and one trivial full-screen strip into the owner.
void BM_ForwardFloor(benchmark::State& state)
{
    Context& c = context();
    ForwardShadingScene& s = forward();
    GLContext::Program* flat = c.gl->getProgram("bench_flat");
    if (!flat) {
        loadProgram(c.gl, "shaders/raymarch/quad.vertex", "shaders/postprocess/display.glsl", "bench_flat");
        flat = c.gl->getProgram("bench_flat");
    }
    static const F32 pos[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    static const F32 tex[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFramebuffer);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, s.gbuffer->framebuffer);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        c.bindTarget();
        flat->use();
        c.gl->setAttrib(flat->getAttribLoc("posAttrib"), 4, GL_FLOAT, 0, pos);
        c.gl->setAttrib(flat->getAttribLoc("texAttrib"), 2, GL_FLOAT, 0, tex);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        c.gl->disableAttribs();
        glFinish();
    }
}
BENCHMARK(BM_ForwardFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
