// The Gaussian blur alone at 640 x 360 (RGBA32F, as every scene's), for each pass count the
// scenes use: CPU time around glFinish per apply, for the kernels a 360-line screen gets
// (/0) and for seven taps in every pass (/1, the kernel of one pass repeated, which is what
// every pass read before the later passes went to every second texel; a spread a hair over
// 1 selects it and moves no tap). Interleave the two to compare on a busy machine:
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_blur --benchmark_repetitions=5
//         --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one line).
#include "platform/GLContext.hpp"
#include "platform/Window.hpp"
#include "runtime/Globals.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/TexturePool.hpp"
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

using namespace FW;

namespace {

const Vec2i Size(640, 360);

struct Bench {
    std::unique_ptr<Window> window;
    GLContext* gl = nullptr;
    GaussianBlur* blur = nullptr;
    GLuint in = 0, out = 0;

    static Bench& get()
    {
        static Bench b;
        if (!b.window) {
            b.window.reset(new Window());
            b.window->setSize(Size);
            b.gl = b.window->getGL();
            g_texturePool = new TexturePool();
            b.blur = new GaussianBlur(b.gl, Size);
            TextureDesc d{GL_RGBA32F, Size.x, Size.y, GL_RGBA, GL_FLOAT};
            b.in = g_texturePool->acquire(d)->glTexture;
            b.out = g_texturePool->acquire(d)->glTexture;
            // Noise, so no pass can be cheaper for what it reads.
            std::vector<F32> px((size_t)Size.x * Size.y * 4);
            U32 s = 12345u;
            for (F32& v : px) {
                s = s * 1664525u + 1013904223u;
                v = (F32)(s >> 8) * (1.0f / 16777216.0f);
            }
            glBindTexture(GL_TEXTURE_2D, b.in);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Size.x, Size.y, GL_RGBA, GL_FLOAT, px.data());
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        return b;
    }
};

void BM_Blur(benchmark::State& state)
{
    Bench& b = Bench::get();
    const S32 passes = (S32)state.range(0);
    const bool seven = state.range(1) != 0;
    b.blur->spread = seven ? 1.0001f : 1.0f;
    b.blur->apply(b.gl, b.in, b.out, passes);   // the driver builds its code at first use
    glFinish();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        b.blur->apply(b.gl, b.in, b.out, passes);
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetLabel(seven ? "seven taps a pass" : "ours");
}

void passCounts(benchmark::internal::Benchmark* bm)
{
    for (int passes : {1, 2, 3, 5, 6})
        for (int c = 0; c < 2; ++c)
            bm->Args({passes, c});
}

} // namespace

BENCHMARK(BM_Blur)->Apply(passCounts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
