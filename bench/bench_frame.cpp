// The frame pipeline's cost per frame: the bloom and the tone mapper alone, and the whole
// empty frame (clear, bloom, tone map, present), at 640 x 360 and 1280 x 720.
//
// Run from the repository root (the tone mapper reads assets/ and shaders/) on a display
// at least 1280 x 720, for example:
//     xvfb-run -a -s "-screen 0 1280x720x24" build/bench_frame
// Times are CPU time around glFinish (GPU timer queries under-report on software GL).
#include "platform/CameraControls.hpp"
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTracks.hpp"
#include "toolkit/render/MultiLevelBloom.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/TexturePool.hpp"
#include "toolkit/render/ToneMapper.hpp"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace FW;

namespace {

// One pipeline of the frame's size, as the application builds it.
struct Pipeline {
    Vec2i size;
    GLuint sceneColor = 0;
    GLuint bloomTexture = 0;
    RenderTarget* target = nullptr;
    ToneMapper* toneMapper = nullptr;
    MultiLevelBloom* bloom = nullptr;
};

struct Bench {
    std::unique_ptr<Window> window;
    GLContext* gl = nullptr;
    CameraControls camera;
    std::map<int, Pipeline> pipelines;   // by width

    static Bench& get()
    {
        static Bench b;
        if (!b.window) {
            b.window.reset(new Window());
            b.window->setSize(Vec2i(640, 360));
            b.gl = b.window->getGL();
            g_texturePool = new TexturePool();
        }
        return b;
    }

    // The window at the frame's size and a pipeline built for it.
    Pipeline& at(Vec2i size)
    {
        if (window->getSize() != size) {
            window->setSize(size);
            for (int i = 0; i < 5; ++i)
                Window::pollOnce();
        }
        auto it = pipelines.find(size.x);
        if (it != pipelines.end())
            return it->second;
        Pipeline p;
        p.size = size;
        GLuint depth =
            g_texturePool->acquire({GL_DEPTH_COMPONENT32F, size.x, size.y, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
        p.sceneColor = g_texturePool->acquire({GL_RGBA32F, size.x, size.y, GL_RGBA, GL_FLOAT})->glTexture;
        p.target = new RenderTarget(depth);
        p.target->addColorAttachment(0, p.sceneColor);
        p.toneMapper = new ToneMapper(gl, size);
        p.toneMapper->inImage = p.sceneColor;
        S32 bw = (S32)((F64)size.x * 0.5), bh = (S32)((F64)size.y * 0.5);
        p.bloomTexture = g_texturePool->acquire({GL_RGBA32F, bw, bh, GL_RGBA, GL_FLOAT})->glTexture;
        p.bloom = new MultiLevelBloom(gl, p.bloomTexture, bw, bh);
        p.toneMapper->bloomImage = p.bloomTexture;

        // A scene with something to bloom: a dim gradient and a grid of bright dots.
        std::vector<F32> px((size_t)size.x * size.y * 4);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                F32* c = &px[((size_t)y * size.x + x) * 4];
                bool dot = (x % 64) < 3 && (y % 48) < 3;
                c[0] = 0.1f + 0.3f * x / size.x + (dot ? 12.0f : 0.0f);
                c[1] = 0.05f + 0.2f * y / size.y + (dot ? 8.0f : 0.0f);
                c[2] = 0.2f + (dot ? 4.0f : 0.0f);
                c[3] = 1.0f;
            }
        glBindTexture(GL_TEXTURE_2D, p.sceneColor);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, GL_RGBA, GL_FLOAT, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        GLContext::checkErrors();
        return pipelines[size.x] = p;
    }
};

void setTracks()
{
    g_track_bloom_lumi = 0.8f;
    g_track_bloom_thre = 0.8f;
    g_track_bloom_offset = 1.5f;
    g_track_exposure = 1.8f;
    g_track_overlay_idx = 0.0f;
    g_track_overlay_a = 1.0f;
    g_track_color_LUT = 2.0f;
    g_track_fade_mix = 0.1f;
}

void clearWindow()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.5f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

template <class F>
void timeFrames(benchmark::State& state, F work)
{
    work();   // warm-up: first use compiles shader variants in the driver
    glFinish();
    double total = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        work();
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["ms_per_frame"] = benchmark::Counter(total * 1e3 / (double)state.iterations());
    GLContext::checkErrors();
}

Vec2i sizeOf(const benchmark::State& state) { return Vec2i((S32)state.range(0), (S32)state.range(1)); }

void BM_Bloom(benchmark::State& state)
{
    Bench& b = Bench::get();
    Pipeline& p = b.at(sizeOf(state));
    setTracks();
    timeFrames(state, [&] {
        p.bloom->apply(b.gl, p.sceneColor, 4, g_track_bloom_lumi, g_track_bloom_thre, g_track_bloom_offset);
    });
}

void BM_ToneMapper(benchmark::State& state)
{
    Bench& b = Bench::get();
    Pipeline& p = b.at(sizeOf(state));
    setTracks();
    p.bloom->apply(b.gl, p.sceneColor, 4, g_track_bloom_lumi, g_track_bloom_thre, g_track_bloom_offset);
    timeFrames(state, [&] {
        clearWindow();
        p.toneMapper->exposure = g_track_exposure;
        p.toneMapper->render(*b.window, b.camera);
    });
}

// The application's frame with an empty scene: clear, bloom, tone map, present.
struct FramePainter : Window::Listener {
    Bench* b = nullptr;
    Pipeline* p = nullptr;
    bool handleEvent(const Window::Event& ev) override
    {
        if (ev.type != Window::EventType_Paint)
            return false;
        clearWindow();
        p->bloom->apply(b->gl, p->sceneColor, 4, g_track_bloom_lumi, g_track_bloom_thre, g_track_bloom_offset);
        p->toneMapper->exposure = g_track_exposure;
        p->toneMapper->render(*b->window, b->camera);
        GLContext::checkErrors();
        return false;
    }
};

void BM_EmptyFrame(benchmark::State& state)
{
    Bench& b = Bench::get();
    Pipeline& p = b.at(sizeOf(state));
    setTracks();
    FramePainter painter;
    painter.b = &b;
    painter.p = &p;
    b.window->addListener(&painter);
    timeFrames(state, [&] {
        b.window->repaint();
        Window::pollOnce();   // one paint event, then the swap
    });
    b.window->removeListener(&painter);
}

BENCHMARK(BM_Bloom)->Args({640, 360})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneMapper)->Args({640, 360})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyFrame)->Args({640, 360})->Args({1280, 720})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
