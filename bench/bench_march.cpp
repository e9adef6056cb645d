// The GPU meshing alone: the space scene's field marched at two music rows (the field as it
// rises, and at its fullest), a plain sphere for comparison, and the prefix scan over the
// marchers' 262,144 cubes and over the largest length. CPU time around glFinish.
// Run from the repository root under an X server:
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_march
#include "platform/Window.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include "toolkit/compute/PrefixScan.hpp"
#include "toolkit/compute/TetrahedraMarcher.hpp"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

using namespace FW;

namespace {

struct Context {
    Window window;
    GLContext* gl = nullptr;
    Context()
    {
        window.setSize(Vec2i(64, 64));
        gl = window.getGL();
        SyncDevice* sync = createSyncDevice("rocket/sync");
        registerSyncTracks(sync, 0);
    }
};

Context& context()
{
    static Context c;
    return c;
}

TetrahedraMarcher& marcherFor(const std::string& field)
{
    static std::map<std::string, std::unique_ptr<TetrahedraMarcher>> m;
    std::unique_ptr<TetrahedraMarcher>& p = m[field];
    if (!p)
        p.reset(new TetrahedraMarcher(context().gl, Vec4f(-20.0f, -20.0f, -20.0f, 0.625f), field));
    return *p;
}

void setFieldTracks(TetrahedraMarcher& m)
{
    m.program->use();
    auto set = [&](const char* n, F32 a, F32 b, F32 c, F32 d) {
        S32 l = m.program->getUniformLoc(n);
        if (l >= 0)
            glUniform4f(l, a, b, c, d);
    };
    set("knob0", g_track_sdf_1, g_track_sdf_2, g_track_sdf_3, g_track_sdf_4);
    set("knob1", g_track_sdf_5, g_track_sdf_6, g_track_sdf_7, g_track_sdf_8);
    set("knob2", g_track_sdf_9, g_track_sdf_10, g_track_sdf_11, g_track_sdf_12);
    set("knob3", g_track_sdf_13, g_track_sdf_14, g_track_sdf_15, g_track_sdf_16);
}

double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Wall time per march, and "cpu_ms": the CPU time of all the driver's threads per march,
// which a machine shared with other work disturbs far less than the wall time.
template <class F> void timed(benchmark::State& state, F&& f)
{
    f();
    glFinish();
    double cpu = 0.0;
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        double c0 = processCpuSeconds();
        f();
        glFinish();
        cpu += processCpuSeconds() - c0;
        auto b = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    }
    state.counters["cpu_ms"] = 1e3 * cpu / (double)state.iterations();
}

void BM_MarchSceneField(benchmark::State& state)
{
    Context& c = context();
    evaluateSyncTracks((F64)state.range(0));
    TetrahedraMarcher& m = marcherFor("shaders/kalsera_scene/sdf.glsl");
    setFieldTracks(m);
    timed(state, [&] { m.march(c.gl); });
    state.counters["vertices"] = m.vertexCount;
}
// Bar 51 (the field grown) and bar 58.5 (melted, twisted, at its largest).
BENCHMARK(BM_MarchSceneField)->Arg(1774)->Arg(2035)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_MarchSphere(benchmark::State& state)
{
    Context& c = context();
    static std::string path;
    if (path.empty()) {
        path = "/tmp/velmora_bench_sphere.glsl";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("float sdf(vec3 p) { return length(p) - 12.0; }\n", f);
        std::fclose(f);
    }
    TetrahedraMarcher& m = marcherFor(path);
    timed(state, [&] { m.march(c.gl); });
    state.counters["vertices"] = m.vertexCount;
}
BENCHMARK(BM_MarchSphere)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_PrefixScan(benchmark::State& state)
{
    Context& c = context();
    initPrefixScan(c.gl, PrefixScanFile, PrefixBlockAddFile);
    static GLuint buffers[2];
    if (!buffers[0]) {
        std::vector<S32> v(PrefixScanMaxValues, 1);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
        glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)v.size() * 4, v.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
        glBufferData(GL_SHADER_STORAGE_BUFFER, PrefixScanBlockSumsCount * 4, v.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    }
    S32 n = (S32)state.range(0);
    timed(state, [&] {
        prefixScanInPlace(c.gl, buffers[0], buffers[1], n);
        benchmark::DoNotOptimize(readScanTotal(c.gl, buffers[1], n));
    });
}
BENCHMARK(BM_PrefixScan)->Arg(262144)->Arg(1048576)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
