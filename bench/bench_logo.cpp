// The particle logo: one whole frame of the scene (all its passes, timed on the CPU around
// glFinish, since timer queries under-report llvmpipe's fragment work) at 640 x 360 and
// 1280 x 720, the same frame pass by pass, and the emission on the real logo mesh.
// Run from the repository root under an X server, e.g.
//     xvfb-run -a -s "-screen 0 1280x720x24" build/bench_logo
#include "platform/Mesh.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include "scenes/ParticleLogoSDF.hpp"
#include "toolkit/compute/MeshParticles.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

using namespace FW;

namespace {

// Bar 8.6 of the music: the swirl after the first kick, with the light shafts long.
const F64 BenchRow = 300.0;

struct Context {
    Window window;
    GLContext* gl = nullptr;
    SyncDevice* sync = nullptr;
    CameraControls camera;
    Context()
    {
        window.setSize(Vec2i(1280, 720));
        gl = window.getGL();
        g_texturePool = new TexturePool();
        sync = createSyncDevice("rocket/sync");
        registerSyncTracks(sync, 0);
        camera.m_near = 0.5f;
        camera.m_far = 14950.0f;
    }
};

Context& context()
{
    static Context c;
    return c;
}

struct SizedScene {
    std::unique_ptr<RenderTarget> out;
    std::unique_ptr<ParticleLogoSDF> scene;
};

// One scene per size, built once: each holds a dozen pool textures.
ParticleLogoSDF& sceneAt(int w, int h)
{
    static std::map<std::pair<int, int>, SizedScene> scenes;
    SizedScene& s = scenes[{w, h}];
    if (!s.scene) {
        Context& c = context();
        GLuint depth = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, w, h, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
        GLuint color = g_texturePool->acquire({GL_RGBA32F, w, h, GL_RGBA, GL_FLOAT})->glTexture;
        s.out.reset(new RenderTarget(depth));
        s.out->addColorAttachment(0, color);
        s.scene.reset(new ParticleLogoSDF(c.gl, 20, s.out.get(), w, h, &c.camera));
    }
    Context& c = context();
    c.camera.m_aspectRatio = (F32)h / (F32)w;
    evaluateSyncTracks(BenchRow);
    c.camera.m_fov = g_track_fov;
    g_frameTime = 1.0f / 30.0f;
    return *s.scene;
}

void BM_LogoFrame(benchmark::State& state)
{
    Context& c = context();
    ParticleLogoSDF& scene = sceneAt((int)state.range(0), (int)state.range(1));
    for (int i = 0; i < 3; ++i)
        scene.render(c.window, c.camera);
    glFinish();
    for (auto _ : state) {
        scene.render(c.window, c.camera);
        glFinish();
    }
    state.counters["particles"] = scene.particleCount;
}
BENCHMARK(BM_LogoFrame)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

double msSince(std::chrono::steady_clock::time_point& t)
{
    glFinish();
    auto now = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(now - t).count();
    t = now;
    return ms;
}

// The frame's passes, each finished before the next starts; the counters are milliseconds
// per frame.
void BM_LogoPasses(benchmark::State& state)
{
    Context& c = context();
    int w = (int)state.range(0), h = (int)state.range(1);
    ParticleLogoSDF& s = sceneAt(w, h);
    s.render(c.window, c.camera);
    double move = 0, shadow = 0, background = 0, particles = 0, godrays = 0, gauss = 0, combine = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        c.camera.m_position = Vec3f(-4, 5, 50);
        s.refreshPrograms(c.gl);
        s.moveParticles(c.gl);
        move += msSince(t);
        Mat4f model = Mat4f::scale(Vec3f(5.0f));
        Mat4f mvp = c.camera.getCameraToClip() * c.camera.getWorldToCamera() * model;
        Mat4f lightModel = s.computeLightMatrix() * model;
        s.renderShadowMap(c.gl, lightModel, model);
        shadow += msSince(t);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.gbuffer->framebuffer);
        glViewport(0, 0, w, h);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        s.renderBackground();
        glEnable(GL_DEPTH_TEST);
        background += msSince(t);
        s.renderParticles(mvp, model, lightModel, c.camera.m_forward);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        particles += msSince(t);
        s.renderGodrays(c.gl, mvp);
        godrays += msSince(t);
        s.combineResult();
        combine += msSince(t);
    }
    // The Gaussian blur runs inside renderGodrays; timed alone here to split it out, after
    // one untimed run, as the mean of ten (a few runs alone vary by 10 to 20 per cent).
    const int gaussRuns = 10;
    s.blur->apply(c.gl, s.godrayBlurTex, s.godrayTarget->getTexture(0), 5);
    glFinish();
    for (int i = 0; i < gaussRuns; ++i) {
        auto t = std::chrono::steady_clock::now();
        s.blur->apply(c.gl, s.godrayBlurTex, s.godrayTarget->getTexture(0), 5);
        gauss += msSince(t) / gaussRuns;
    }
    double n = (double)state.iterations();
    state.counters["move"] = move / n;
    state.counters["shadow"] = shadow / n;
    state.counters["backgr"] = background / n;
    state.counters["particles"] = particles / n;
    state.counters["godrays"] = godrays / n - gauss;
    state.counters["gauss5"] = gauss;
    state.counters["combine"] = combine / n;
}
BENCHMARK(BM_LogoPasses)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(16);

// The scene's five-pass Gaussian blur of its light shafts alone, on the frame's own shafts:
// a steadier figure than the per-pass split above.
void BM_LogoGauss5(benchmark::State& state)
{
    Context& c = context();
    ParticleLogoSDF& s = sceneAt((int)state.range(0), (int)state.range(1));
    s.render(c.window, c.camera);
    s.blur->apply(c.gl, s.godrayBlurTex, s.godrayTarget->getTexture(0), 5);
    glFinish();
    for (auto _ : state) {
        s.blur->apply(c.gl, s.godrayBlurTex, s.godrayTarget->getTexture(0), 5);
        glFinish();
    }
}
BENCHMARK(BM_LogoGauss5)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmitLogoParticles(benchmark::State& state)
{
    std::unique_ptr<MeshBase> mesh(importMesh("assets/logo/logo8.obj"));
    if (!mesh) {
        state.SkipWithError("assets/logo/logo8.obj did not load (run from the repository root)");
        return;
    }
    Random rnd(1);
    size_t n = 0;
    for (auto _ : state) {
        std::vector<MeshParticle> ps = emitPerTriangle(*mesh, 20, rnd);
        n = ps.size();
        benchmark::DoNotOptimize(ps.data());
    }
    state.counters["particles"] = (double)n;
}
BENCHMARK(BM_EmitLogoParticles)->Unit(benchmark::kMillisecond);

// The scene's whole emission: materials, particles, and the upload into the same buffers.
void BM_EmitAndUploadLogoParticles(benchmark::State& state)
{
    context();
    std::unique_ptr<MeshBase> mesh(importMesh("assets/logo/logo8.obj"));
    if (!mesh) {
        state.SkipWithError("assets/logo/logo8.obj did not load (run from the repository root)");
        return;
    }
    MeshParticleSet set;
    for (auto _ : state) {
        emitMeshParticles(set, *mesh, Emission_PerTriangle, 20);
        glFinish();
    }
    state.counters["particles"] = set.particleCount;
}
BENCHMARK(BM_EmitAndUploadLogoParticles)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
