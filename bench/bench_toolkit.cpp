// The toolkit's meshers and particles at this machine's llvmpipe, CPU time around glFinish:
// the GPU marching renderer (64^3 grid, scan and emit) and the distance-field generator at
// the same grid (its link included, as every call links), the CPU marcher on the same
// sphere, the renderer on its animated blob field, and one move step of 1M particles.
// Run from the repository root under an X server, e.g.
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_toolkit
#include "platform/Window.hpp"
#include "toolkit/compute/MarchingTetrahedraRenderer.hpp"
#include "toolkit/compute/ParticleSystem.hpp"
#include "toolkit/compute/SdfMeshGenerator.hpp"
#include "toolkit/geometry/MarchingTetrahedra.hpp"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

using namespace FW;

namespace {

// The same radius feeds the GLSL field files and the CPU lambda, so every sphere benchmark meshes
// one surface.
const F32 kRadius = 1.3f;
// xyz is the grid origin and w the cell size: 4 / 64 = 0.0625, so 64 cells run from -2 to 2 on
// each axis, enclosing the 1.3 sphere.
const Vec4f kGrid(-2.0f, -2.0f, -2.0f, 4.0f / 64.0f);

// One window, GL context and temporary directory shared by every benchmark in the process, built
// on first use through context().
struct Context {
    Window window;
    GLContext* gl = nullptr;
    std::string dir;
    std::string sphereMarch, sphereGen;
    Context()
    {
        window.setSize(Vec2i(640, 360));
        gl = window.getGL();
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable local
        // array, not a string literal.
        char tmpl[] = "/tmp/velmora_bench_toolkit_XXXXXX";
        dir = mkdtemp(tmpl);
        // std::to_string writes the radius with six decimals, so the shader text reads "length(p)
        // - 1.300000".
        sphereMarch = write("sphere_march.glsl", "float sdf(vec3 p) { return length(p) - " + std::to_string(kRadius) + "; }\n");
        sphereGen = write("sphere_gen.glsl", "float sdf(vec3 p) { return length(p) - " + std::to_string(kRadius) + "; }\n");
    }
    ~Context()
    {
        // The files go first because rmdir removes only an empty directory.
        std::remove(sphereMarch.c_str());
        std::remove(sphereGen.c_str());
        rmdir(dir.c_str());
    }
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return path;
    }
};

Context& context()
{
    // Built on the first call, which comes before any timed loop, and destroyed at process exit.
    static Context c;
    return c;
}

void marchBench(benchmark::State& state, const std::string& field)
{
    Context& c = context();
    MarchingTetrahedraRenderer r(c.gl, kGrid, field);
    r.march(c.gl);   // first dispatch compiles the driver's variant
    glFinish();
    for (auto _ : state) {
        r.march(c.gl);
        glFinish();
    }
    // Three vertices per triangle; the count is from the last march.
    state.counters["triangles"] = r.vertexCount / 3;
}

void BM_GpuRendererMarchSphere64(benchmark::State& state) { marchBench(state, context().sphereMarch); }
BENCHMARK(BM_GpuRendererMarchSphere64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuRendererMarchBlob64(benchmark::State& state) { marchBench(state, "shaders/tetrahedra_march/dmt_blob.glsl"); }
BENCHMARK(BM_GpuRendererMarchBlob64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GpuGeneratorSphere64(benchmark::State& state)
{
    Context& c = context();
    SdfMeshGenerator gen(c.gl);
    SdfMeshRequest req;
    req.sdfFile = c.sphereGen;
    req.origin = kGrid.getXYZ();
    req.numCubes = Vec3i(64);
    // With origin and cell size from kGrid and 64 cubes a side, the generator covers the
    // renderer's grid.
    req.cubeSize = kGrid.w;
    GeneratedMesh m;
    S32 count = 0;
    for (auto _ : state) {
        gen.generate(c.gl, req, m);
        glFinish();
        count = m.vertexCount;
        // Releasing the mesh is excluded from the timing, so each iteration times only generation
        // and its finish.
        state.PauseTiming();
        SdfMeshGenerator::release(m);
        state.ResumeTiming();
    }
    state.counters["triangles"] = count / 3;
}
BENCHMARK(BM_GpuGeneratorSphere64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuMarcherSphere64(benchmark::State& state)
{
    // hi is lo plus 63 cell widths: -2 + 63 × 0.0625 = 1.9375 on each axis.
    Vec3f lo = kGrid.getXYZ(), hi = lo + Vec3f(63.0f * kGrid.w);
    size_t tris = 0;
    for (auto _ : state) {
        MeshData m = marchTetrahedra(lo, hi, kGrid.w, [](Vec3f p) { return p.length() - kRadius; });
        tris = m.triangles.size();
        // Keeps the built mesh observable so the march is not optimised away.
        benchmark::DoNotOptimize(m.positions.data());
    }
    state.counters["triangles"] = (double)tris;
}
BENCHMARK(BM_CpuMarcherSphere64)->Unit(benchmark::kMillisecond);

void particleStep(benchmark::State& state, F32 trans, F32 scene)
{
    Context& c = context();
    const GLuint noBvh[4] = {0, 0, 0, 0};
    // 1u << 20 is 1,048,576 particles, the benchmarks' "1M".
    ParticleSystem ps(c.gl, noBvh, "shaders/shading_comparison/particle_swirl.glsl", 1u << 20, Vec3f(0, 0, 0));
    ps.setState(trans, scene, 0.0f, true);
    // One update before the loop so first-use costs fall outside the timed iterations.
    ps.update(c.gl);
    glFinish();
    for (auto _ : state) {
        ps.update(c.gl);
        glFinish();
    }
    state.counters["particles"] = ps.numParticles;
}

// Move step: trans 1 and scene 0; the scene step below swaps them.
void BM_ParticleMoveStep1M(benchmark::State& state) { particleStep(state, 1.0f, 0.0f); }
BENCHMARK(BM_ParticleMoveStep1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticleSceneStep1M(benchmark::State& state) { particleStep(state, 0.0f, 1.0f); }
BENCHMARK(BM_ParticleSceneStep1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
