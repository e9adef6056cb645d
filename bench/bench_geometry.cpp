// Curve sampling and tube sweeping at the sizes the scenes build at start-up.
#include "toolkit/geometry/Curve.hpp"
#include "toolkit/geometry/MeshData.hpp"
#include <benchmark/benchmark.h>

using namespace FW;

namespace {

// One ribbon segment: 240 steps give 241 rings; the star section: 20 steps, 21 samples.
const U32 kRibbonSteps = 240;
const U32 kSectionSteps = 20;

// The same four points are the Bezier's control points here and the spline's points in
// BM_CatmullRomFourPoints240Steps.
const Vec3f kPath[4] = {Vec3f(0, 0, 0), Vec3f(300, 120, -40), Vec3f(650, 80, 200), Vec3f(900, 300, 260)};
const Vec3f kStar[4] = {Vec3f(0, -2, 0), Vec3f(4.4f, -4.4f, 0), Vec3f(2, 0, 0), Vec3f(4.4f, 4.4f, 0)};

Curve ribbonPath()
{
    Vec3f b1 = kPath[1], b2 = kPath[2];
    // The starting reference is taken from kPath[0] and kPath[2], so every call samples the same
    // curve from the constants alone.
    return evalBezierSegment(kPath[0], b1, b2, kPath[3], initialReference(kPath[0], kPath[2]), kRibbonSteps, 0.0f);
}

Curve starSection()
{
    // The section starts from the fixed reference (0, 1, 0) rather than one derived from its
    // points.
    return evalBezierSegment(kStar[0], kStar[1], kStar[2], kStar[3], Vec3f(0, 1, 0), kSectionSteps, 0.0f);
}

void BM_SampleRibbonPath241(benchmark::State& state)
{
    for (auto _ : state) {
        Curve c = ribbonPath();
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_SampleRibbonPath241)->Unit(benchmark::kMicrosecond);

void BM_CatmullRomFourPoints240Steps(benchmark::State& state)
{
    std::vector<Vec3f> pts(kPath, kPath + 4);
    for (auto _ : state) {
        Curve c = evalCatmullRomspline(pts, kRibbonSteps, false, 0, 0);   // 3 x 241 samples
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_CatmullRomFourPoints240Steps)->Unit(benchmark::kMicrosecond);

void BM_SweepTube241x21(benchmark::State& state)
{
    // Both curves are sampled once, outside the loop, so only sweepSurface is timed;
    // BM_SampleAndSweepTube241x21 times the two together.
    Curve path = ribbonPath(), section = starSection();
    for (auto _ : state) {
        MeshData m = sweepSurface(section, path);
        benchmark::DoNotOptimize(m.positions.data());
    }
    // The product of the two sample counts: 241 x 21 = 5061 with the constants above.
    state.counters["vertices"] = (double)(path.size() * section.size());
}
BENCHMARK(BM_SweepTube241x21)->Unit(benchmark::kMicrosecond);

void BM_SampleAndSweepTube241x21(benchmark::State& state)
{
    for (auto _ : state) {
        Curve path = ribbonPath(), section = starSection();
        MeshData m = sweepSurface(section, path);
        benchmark::DoNotOptimize(m.triangles.data());
    }
}
BENCHMARK(BM_SampleAndSweepTube241x21)->Unit(benchmark::kMicrosecond);

// The final scene's knot tube: 427 x 401 vertices, 340800 triangles.
void BM_KnotTube427x401(benchmark::State& state)
{
    // The last three points repeat the first, third and fourth, and the first two are equal; each
    // is scaled by 12.6 below.
    const F32 p[10][2] = {{0, -0.25f}, {0, -0.25f}, {0.55f, -0.55f}, {0.25f, 0}, {0.55f, 0.55f},
                          {-0.55f, 0.55f}, {-0.25f, 0}, {0, -0.25f}, {0.55f, -0.55f}, {0.25f, 0}};
    std::vector<Vec3f> pts;
    for (auto& q : p)
        pts.push_back(Vec3f(q[0], q[1], 0) * 12.6f);
    for (auto _ : state) {
        // The knot is rebuilt and scaled by 16 in every iteration, so its sampling and scaling are
        // part of the time.
        Curve path = evalTorusKnot(400);
        for (CurvePoint& s : path)
            s.V = s.V * 16.0f;
        // The B-spline of the scaled points at 60 steps is the tube's section.
        Curve section = evalBspline(pts, 60, false, 0, 0);
        MeshData m = sweepSurface(section, path);
        benchmark::DoNotOptimize(m.triangles.data());
    }
}
BENCHMARK(BM_KnotTube427x401)->Unit(benchmark::kMicrosecond);

} // namespace
