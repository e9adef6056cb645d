// Scene benchmark: one scene at one music row and one size, measured four ways in one run,
// in rounds, so that a busy machine slows them alike:
//   frame  the whole application frame: clear, the scene, bloom, tone map, present
//   floor  the same frame with trivial programs: every point, triangle and full-screen
//          draw of the scene (its floor, from bench/floor_<scene>.cpp) and of the bloom and
//          tone mapper, into the same targets, then present. What the frame would cost
//          if its shaders did nothing: frame / floor is the price of the shading.
//   empty  the pipeline without a scene: clear, bloom, tone map, present
//   passes the frame and the floor again, waiting for the GPU after every pass (passMark),
//          for the breakdown; the waits add a little, so the whole-frame figures above are
//          the costs and the breakdown gives the shares.
// Times are CPU time around glFinish (timer queries under-report llvmpipe's fragment work);
// the summary gives the median and the fastest milliseconds per frame.
//
// Run from the repository root (shaders/, assets/ and rocket/ are read from there) on an
// X screen at least as large as --size:
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_scene --scene=logo --row=300
//     xvfb-run -a -s "-screen 0 1280x720x24" build/bench_scene --scene=logo --size=1280x720
// Each scene is registered at its typical row and at the rows of its slowest stretches
// (--list): the space scene's moving particles and its meshing, the tunnel's first
// seconds and the dissolving city (its moves played from the cut), the under-water
// scene's break-up, the final scene's first frames.
// Options: --scene=NAME (--list names them), --row=R (music row, 20 rows a second; default
// the scene's own), --size=WxH (640x360), --frames=N per round (12), --rounds=N (3),
// --png=FILE (writes the whole frame after the warm-up frames, to compare pictures),
// --compare=TREE (each round also runs the frame with the shaders under TREE/shaders, for
// before-and-after figures of a shader change from one process: check out or copy the
// old shaders/ somewhere, e.g. `git worktree add /tmp/old HEAD~1`), --point-batch=N (points
// per batch of the large point draws, toolkit/render/PointBatches.hpp; 0 draws each in one
// call, as they were drawn before the batches).
// Google Benchmark's own --benchmark_* options pass through.
//
// REGISTERING A SCENE: add bench/floor_<scene>.cpp (CMake adds every bench/floor_*.cpp to
// this benchmark) holding, as bench/floor_logo.cpp does:
//   - a factory that builds the scene as createScenes does, from SceneBenchContext (scenes
//     built on another scene's resources get it from ctx.scene("Under-water"));
//   - the floor: the scene's frame with every draw kept and every program trivial, from
//     the helpers in bench/SceneBench.hpp (floorQuad, floorPoints, floorBlur,
//     floorCompute), each pass ended with passMark("name");
//   - one line: static BenchSceneRegistration reg({"Name", row, create, floor});
// and put passMark("name") after each pass of the scene's own render (toolkit/render/
// PassTimer.hpp: a test of one global unless a benchmark turns timing on).
#include "bench/SceneBench.hpp"
#include "platform/Image.hpp"
#include "runtime/Globals.hpp"
#include "runtime/SyncTrack.hpp"
#include "runtime/SyncTracks.hpp"
#include "toolkit/render/FullScreenQuad.hpp"
#include "toolkit/render/GaussianBlur.hpp"
#include "toolkit/render/MultiLevelBloom.hpp"
#include "toolkit/render/PointBatches.hpp"
#include "toolkit/render/ProgramLoader.hpp"
#include "toolkit/render/RenderTarget.hpp"
#include "toolkit/render/ScreenScale.hpp"
#include "toolkit/render/TexturePool.hpp"
#include "toolkit/render/ToneMapper.hpp"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace FW {

namespace {

std::vector<BenchScene>& registry()
{
    static std::vector<BenchScene> r;
    return r;
}

const BenchScene* findScene(const char* name)
{
    for (const BenchScene& s : registry())
        if (strcasecmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

std::map<std::string, Scene*>& builtScenes()
{
    static std::map<std::string, Scene*> m;
    return m;
}

// The trivial programs, built once each.
GLuint s_floorQuadVao = 0, s_floorQuadVbo = 0;
GLContext::Program* s_floorQuadPrograms[5] = {};
GLContext::Program* s_floorPointPrograms[5] = {};

std::string constantOutputs(S32 outputs)
{
    std::string decl, body;
    for (S32 i = 0; i < outputs; ++i) {
        decl += "layout(location = " + std::to_string(i) + ") out vec4 out" + std::to_string(i) + ";\n";
        body += "    out" + std::to_string(i) + " = vec4(0.25, 0.25, 0.25, 0.0);\n";
    }
    return decl + "void main()\n{\n" + body + "}\n";
}

GLContext::Program* quadProgram(S32 outputs)
{
    outputs = clamp(outputs, 1, 4);
    GLContext::Program*& p = s_floorQuadPrograms[outputs];
    if (!p)
        p = new GLContext::Program("layout(location = 0) in vec4 posAttrib;\n"
                                   "void main() { gl_Position = posAttrib; }\n",
                                   constantOutputs(outputs).c_str());
    return p;
}

GLContext::Program* pointProgram(S32 outputs)
{
    outputs = clamp(outputs, 1, 4);
    GLContext::Program*& p = s_floorPointPrograms[outputs];
    if (!p)
        p = new GLContext::Program(
            "layout(location = 0) in vec4 posAttrib;\n"
            "uniform mat4 toScreen;\n"
            "uniform vec4 sizing;   // constant, near (over clip w), min, max\n"
            "void main()\n"
            "{\n"
            "    gl_Position = toScreen * vec4(posAttrib.xyz, 1.0);\n"
            "    float w = max(gl_Position.w, 1e-3);\n"
            "    gl_PointSize = clamp(sizing.x + sizing.y / w, sizing.z, sizing.w);\n"
            "}\n",
            constantOutputs(outputs).c_str());
    return p;
}

} // namespace

BenchSceneRegistration::BenchSceneRegistration(const BenchScene& entry) { registry().push_back(entry); }

Scene* SceneBenchContext::scene(const char* name)
{
    const BenchScene* s = findScene(name);
    if (!s) {
        std::printf("bench_scene: no scene \"%s\" is registered\n", name);
        std::exit(1);
    }
    Scene*& built = builtScenes()[s->name];
    if (!built)
        built = s->create(*this);
    return built;
}

void floorQuad(S32 outputs)
{
    if (!s_floorQuadVao)
        createFullScreenQuad(s_floorQuadVao, s_floorQuadVbo);
    quadProgram(outputs)->use();
    drawFullScreenQuad(s_floorQuadVao);
}

void floorPoints(GLuint vao, S32 count, const Mat4f& toScreen, F32 sizeConst, F32 sizeNear, F32 minSize,
                 F32 maxSize, S32 outputs)
{
    GLContext::Program* p = pointProgram(outputs);
    p->use();
    glUniformMatrix4fv(p->getUniformLoc("toScreen"), 1, GL_FALSE, toScreen.getPtr());
    glUniform4f(p->getUniformLoc("sizing"), sizeConst, sizeNear, minSize, maxSize);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glBindVertexArray(vao);
    // In the scenes' batches, so the floor keeps their draws and flushes.
    drawPointBatches(0, count);
    glBindVertexArray(0);
}

void floorBlur(GaussianBlur& blur, GLuint out, S32 passes)
{
    glBindFramebuffer(GL_FRAMEBUFFER, blur.framebuffer);
    glViewport(0, 0, blur.size.x, blur.size.y);
    for (S32 p = 0; p < passes; ++p) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, blur.tempTexture, 0);
        floorQuad(1);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out, 0);
        floorQuad(1);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void floorCompute(U32 groups) { floorComputeGrid(groups, 1, 1, 128, 1, 1); }

void floorComputeGrid(U32 gx, U32 gy, U32 gz, S32 lx, S32 ly, S32 lz)
{
    // One empty kernel per work-group shape: the driver starts as many invocations as the
    // scene's own dispatch.
    static std::map<std::string, GLContext::Program*> s_programs;
    std::string layout = "layout(local_size_x = " + std::to_string(lx) + ", local_size_y = " + std::to_string(ly) +
                         ", local_size_z = " + std::to_string(lz) + ") in;\n";
    GLContext::Program*& p = s_programs[layout];
    if (!p)
        p = GLContext::Program::createCompute((layout + "void main() {}\n").c_str());
    p->use();
    glDispatchCompute(gx, gy, gz);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

namespace {

struct Options {
    std::string scene = "logo";
    F64 row = -1.0;
    Vec2i size = Vec2i(640, 360);
    int frames = 12;
    int rounds = 3;
    std::string png;
    std::string compare;   // a tree whose shaders/ are measured beside ours
};
Options g_options;

enum Mode { Mode_Frame, Mode_Floor, Mode_Empty, Mode_FramePasses, Mode_FloorPasses, Mode_Count };
const char* const ModeNames[Mode_Count] = {"frame", "floor", "empty", "frame_passes", "floor_passes"};

// Shaders of the working directory, and those of --compare.
enum Variant { Variant_Here, Variant_Compare, Variant_Count };

struct Samples {
    std::vector<double> wall;   // ms
    std::vector<double> cpu;    // ms of every thread of the process
    std::vector<PassTime> passes;
};

// The application's objects, as its constructor builds them (see app/App.cpp).
struct Bench {
    Window window;
    GLContext* gl = nullptr;
    CameraControls camera;
    CommonControls controls;
    SceneBenchContext ctx{};
    GLuint sceneColor = 0;
    GLuint bloomTexture = 0;
    ToneMapper* toneMapper = nullptr;
    MultiLevelBloom* bloom = nullptr;
    const BenchScene* entry = nullptr;
    Scene* scene = nullptr;
    F64 row = 0.0;
    double buildMs = 0.0;
    double firstMs = 0.0;    // the first frame after the build, and the one after it
    double secondMs = 0.0;
    Variant loaded = Variant_Here;
    Samples samples[Variant_Count][Mode_Count];
};
Bench* g_bench = nullptr;

void setFrameTracks(Bench& b)
{
    evaluateSyncTracks(b.row);
    b.camera.m_fov = g_track_fov;
    // A steady frame interval, so the particle steps do not depend on how fast we run.
    g_frameTime = 1.0f / 30.0f;
}

// The application's bloom and tone map with trivial programs: the same draws into the
// same targets.
void floorPipeline(Bench& b)
{
    MultiLevelBloom& bl = *b.bloom;
    glDisable(GL_DEPTH_TEST);
    bl.target->bind();
    glViewport(0, 0, bl.width, bl.height);
    glClear(GL_COLOR_BUFFER_BIT);
    floorQuad(1);
    bl.target->unbind();
    passMark("bloom bright pass");
    for (S32 i = 0; i < 4; ++i)
        floorBlur(*bl.blur, bl.levels[i], 1);
    passMark("bloom blur");
    bl.target->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    floorQuad(1);
    bl.target->unbind();
    glEnable(GL_DEPTH_TEST);
    passMark("bloom combine");
    Vec2i ws = b.window.getSize();
    glViewport(0, 0, ws.x, ws.y);
    floorQuad(1);
    passMark("tone map");
}

struct Painter : Window::Listener {
    Mode mode = Mode_Frame;
    bool handleEvent(const Window::Event& ev) override
    {
        if (ev.type != Window::EventType_Paint)
            return false;
        Bench& b = *g_bench;
        setFrameTracks(b);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glEnable(GL_DEPTH_TEST);
        glClearColor(0.5f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        passMark("clear");
        bool floor = mode == Mode_Floor || mode == Mode_FloorPasses;
        if (floor) {
            b.entry->floor(b.ctx, *b.scene);
            floorPipeline(b);
        } else {
            if (mode != Mode_Empty)
                b.scene->render(b.window, b.camera);
            // The scene's own marks end its passes; what they leave over shows up here.
            passMark("scene, unmarked");
            b.bloom->apply(b.gl, b.sceneColor, 4, g_track_bloom_lumi, g_track_bloom_thre, g_track_bloom_offset);
            b.toneMapper->exposure = g_track_exposure;
            b.toneMapper->render(b.window, b.camera);
            passMark("tone map");
        }
        GLContext::checkErrors();
        return false;
    }
};
Painter g_painter;

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Seconds of one frame; cpu gets the CPU time of every thread of the process in it.
double oneFrame(Mode mode, double* cpu = nullptr)
{
    g_painter.mode = mode;
    double c0 = processCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    g_bench->window.repaint();
    Window::pollOnce();   // the paint event, then the panel and the swap
    glFinish();
    if (g_passTiming)
        passMark("present");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (cpu)
        *cpu = processCpuSeconds() - c0;
    return s;
}

// Rebuilds every program of the frame from the shaders of one tree, under the names the
// frame looks them up by: the scene's (its reload action), the tone mapper's, the bloom's
// and the blur's.
void loadShaders(Bench& b, Variant v)
{
    if (b.loaded == v)
        return;
    char here[4096];
    if (!getcwd(here, sizeof(here)) || (v == Variant_Compare && chdir(g_options.compare.c_str()) != 0)) {
        std::printf("bench_scene: cannot enter %s\n", g_options.compare.c_str());
        std::exit(1);
    }
    b.scene->onAction(ActionCode_ReloadShaders, b.window, b.controls);
    b.toneMapper->buildPrograms(b.gl);
    loadProgram(b.gl, "shaders/common/display_vertex.glsl", "shaders/postprocess/brightpass.glsl",
                "new_bloom_brightpass");
    loadProgram(b.gl, "shaders/common/display_vertex.glsl", "shaders/postprocess/bloom_combine.glsl",
                "new_bloom_combine");
    loadProgram(b.gl, "shaders/raymarch/quad.vertex", "shaders/postprocess/fast_gaussian.glsl", "gaus_blur_1_pass");
    if (chdir(here) != 0)
        std::exit(1);
    b.loaded = v;
    // The driver compiles its shader variants at their first draws.
    for (int m = 0; m < Mode_Count; ++m)
        if (m != Mode_Floor && m != Mode_FloorPasses)
            for (int i = 0; i < 2; ++i)
                oneFrame((Mode)m);
}

void runMode(benchmark::State& state, Variant v, Mode mode)
{
    Bench& b = *g_bench;
    loadShaders(b, v);
    Samples& out = b.samples[v][mode];
    bool timed = mode == Mode_FramePasses || mode == Mode_FloorPasses;
    if (timed) {
        passTimingReset();
        passTimingEnable(true);
    }
    for (auto _ : state) {
        double cpu = 0.0;
        double s = oneFrame(mode, &cpu);
        state.SetIterationTime(s);
        out.wall.push_back(s * 1e3);
        out.cpu.push_back(cpu * 1e3);
    }
    if (timed) {
        passTimingEnable(false);
        // Summed over the rounds: marks count the frames each pass ran in.
        for (const PassTime& p : passTimes()) {
            auto it = std::find_if(out.passes.begin(), out.passes.end(),
                                   [&](const PassTime& q) { return std::strcmp(q.name, p.name) == 0; });
            if (it == out.passes.end())
                out.passes.push_back(p);
            else {
                it->ms += p.ms;
                it->marks += p.marks;
            }
        }
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

int framesOf(const std::vector<PassTime>& passes)
{
    int frames = 0;
    for (const PassTime& p : passes)
        frames = std::max(frames, p.marks);
    return frames;
}

const PassTime* findPass(const std::vector<PassTime>& passes, const char* name)
{
    for (const PassTime& p : passes)
        if (std::strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}

bool isPipelinePass(const char* n)
{
    return std::strncmp(n, "bloom", 5) == 0 || std::strcmp(n, "tone map") == 0 || std::strcmp(n, "present") == 0 ||
           std::strcmp(n, "clear") == 0;
}

// Milliseconds per frame of each pass: the frame, its floor, and with --compare the frame
// with the other shaders.
void printBreakdown(Bench& b, bool compare)
{
    const std::vector<PassTime>& frame = b.samples[Variant_Here][Mode_FramePasses].passes;
    const std::vector<PassTime>& floor = b.samples[Variant_Here][Mode_FloorPasses].passes;
    const std::vector<PassTime>& other = b.samples[Variant_Compare][Mode_FramePasses].passes;
    int nf = framesOf(frame), nl = framesOf(floor), no = framesOf(other);
    if (nf == 0)
        return;
    std::printf("  per pass, ms per frame (waiting for the GPU after each pass; \"thread\": CPU time of\n"
                "  the drawing thread, which alone runs the vertex stage and triangle set-up):\n");
    std::printf("    %-22s %8s %8s %8s %8s %8s%s\n", "pass", "frame", "floor", "x", "thread", "floor",
                compare ? "    compare" : "");
    double sf = 0, sl = 0, so = 0;
    for (const PassTime& p : frame) {
        const PassTime* l = findPass(floor, p.name);
        const PassTime* o = findPass(other, p.name);
        double f = p.ms / nf, lf = l && nl ? l->ms / nl : 0.0, of = o && no ? o->ms / no : 0.0;
        sf += f;
        sl += lf;
        so += of;
        std::printf("    %-22s %8.2f %8.2f %8.2f %8.2f %8.2f", p.name, f, lf, lf > 0 ? f / lf : 0.0, p.threadMs / nf,
                    l && nl ? l->threadMs / nl : 0.0);
        if (compare)
            std::printf("   %8.2f", of);
        std::printf("\n");
    }
    std::printf("    %-22s %8.2f %8.2f %8.2f %8s %8s", "sum", sf, sl, sl > 0 ? sf / sl : 0.0, "", "");
    if (compare)
        std::printf("   %8.2f", so);
    std::printf("\n");
    // The scene's share alone: its passes over its floor's, the pipeline left out.
    double scene = 0.0, sceneFloor = 0.0;
    for (const PassTime& p : frame)
        if (!isPipelinePass(p.name))
            scene += p.ms / nf;
    for (const PassTime& p : floor)
        if (!isPipelinePass(p.name) && nl)
            sceneFloor += p.ms / nl;
    if (sceneFloor > 0)
        std::printf("  scene passes alone: %.2f ms over a floor of %.2f ms, %.2f x\n", scene, sceneFloor,
                    scene / sceneFloor);
}

void printSummary(Bench& b)
{
    bool compare = !g_options.compare.empty();
    std::printf("\nscene %s at row %.1f, %dx%d, LP_NUM_THREADS=%s; built in %.0f ms\n", b.entry->name, b.row,
                b.ctx.width, b.ctx.height, std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(unset)",
                b.buildMs);
    // The fastest frame is the steadier figure while other work shares the machine; the CPU
    // time of all the process's threads (the driver's too) says how much work a frame is.
    std::printf("  ms per frame, %zu frames each:  median  fastest  cpu (all threads, median)\n",
                b.samples[Variant_Here][Mode_Frame].wall.size());
    auto line = [&](const char* title, const Samples& s) {
        std::printf("    %-24s %7.2f  %7.2f  %7.2f\n", title, median(s.wall), fastest(s.wall), median(s.cpu));
    };
    const Samples& frame = b.samples[Variant_Here][Mode_Frame];
    const Samples& floor = b.samples[Variant_Here][Mode_Floor];
    std::printf("    %-24s %7.2f  (then %.2f: the driver builds its code at first use)\n", "first frame, unwarmed",
                b.firstMs, b.secondMs);
    line("whole frame", frame);
    line("floor frame", floor);
    line("empty pipeline", b.samples[Variant_Here][Mode_Empty]);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("    %-24s %7.2f  %7.2f  %7.2f x\n", "frame / floor", ratio(median(frame.wall), median(floor.wall)),
                ratio(fastest(frame.wall), fastest(floor.wall)), ratio(median(frame.cpu), median(floor.cpu)));
    if (compare) {
        std::printf("  with the shaders of %s:\n", g_options.compare.c_str());
        const Samples& oframe = b.samples[Variant_Compare][Mode_Frame];
        line("whole frame", oframe);
        line("empty pipeline", b.samples[Variant_Compare][Mode_Empty]);
        std::printf("    %-24s %7.2f  %7.2f  %7.2f x\n", "frame / floor",
                    ratio(median(oframe.wall), median(floor.wall)), ratio(fastest(oframe.wall), fastest(floor.wall)),
                    ratio(median(oframe.cpu), median(floor.cpu)));
    }
    printBreakdown(b, compare);
}

bool parseOption(const char* arg)
{
    auto value = [&](const char* name) -> const char* {
        size_t n = std::strlen(name);
        return std::strncmp(arg, name, n) == 0 ? arg + n : nullptr;
    };
    if (const char* v = value("--scene=")) {
        g_options.scene = v;
    } else if (const char* v = value("--row=")) {
        g_options.row = std::atof(v);
    } else if (const char* v = value("--size=")) {
        int w = 0, h = 0;
        if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 16 || h < 16) {
            std::printf("bench_scene: --size wants WxH, such as 640x360\n");
            std::exit(1);
        }
        g_options.size = Vec2i(w, h);
    } else if (const char* v = value("--frames=")) {
        g_options.frames = std::max(1, std::atoi(v));
    } else if (const char* v = value("--rounds=")) {
        g_options.rounds = std::max(1, std::atoi(v));
    } else if (const char* v = value("--png=")) {
        g_options.png = v;
    } else if (const char* v = value("--compare=")) {
        g_options.compare = v;
    } else if (const char* v = value("--point-batch=")) {
        g_pointBatch = std::max(0, std::atoi(v));
    } else if (std::strcmp(arg, "--list") == 0) {
        for (const BenchScene& s : registry())
            std::printf("%s (row %.0f)\n", s.name, s.defaultRow);
        std::exit(0);
    } else {
        return false;
    }
    return true;
}

void savePng(Bench& b, const std::string& path)
{
    // The whole frame as the window shows it, read before the swap; top row first.
    Vec2i size(b.ctx.width, b.ctx.height);
    Window::Event paint;
    paint.type = Window::EventType_Paint;
    g_painter.mode = Mode_Frame;
    g_painter.handleEvent(paint);
    Image img = readBackBuffer(size);
    if (!exportImage(path.c_str(), &img)) {
        std::printf("bench_scene: could not write %s\n", path.c_str());
        std::exit(1);
    }
    std::printf("wrote %s\n", path.c_str());
}

} // namespace

} // namespace FW

int main(int argc, char** argv)
{
    using namespace FW;
    // The heap as the application sets it up first thing. Without it the rasteriser's bins,
    // freed after each pass and taken again in the next, can come back as fresh pages every
    // time: that once took the final scene's frame from about 60 to 160 ms here.
    keepFreedMemoryForReuse();
    std::vector<char*> rest;
    rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i)
        if (!parseOption(argv[i]))
            rest.push_back(argv[i]);
    int n = (int)rest.size();
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;

    const BenchScene* entry = findScene(g_options.scene.c_str());
    if (!entry) {
        std::printf("bench_scene: no scene \"%s\"; registered:", g_options.scene.c_str());
        for (const BenchScene& s : registry())
            std::printf(" %s", s.name);
        std::printf("\n");
        return 1;
    }

    g_bench = new Bench;
    Bench& b = *g_bench;
    b.entry = entry;
    b.row = g_options.row >= 0.0 ? g_options.row : entry->defaultRow;
    Vec2i size = g_options.size;
    b.window.setSize(size);
    b.window.setVisible(true);
    b.gl = b.window.getGL();
    for (int i = 0; i < 5; ++i)
        Window::pollOnce();
    if (b.window.getSize() != size) {
        std::printf("bench_scene: the window is %dx%d, not %dx%d: is the X screen large enough?\n",
                    b.window.getSize().x, b.window.getSize().y, size.x, size.y);
        return 1;
    }
    b.camera.m_near = 0.5f;
    b.camera.m_far = 14950.0f;
    b.camera.m_fov = 70.0f;
    g_texturePool = new TexturePool;
    GLuint depth = g_texturePool->acquire({GL_DEPTH_COMPONENT32F, size.x, size.y, GL_DEPTH_COMPONENT, GL_FLOAT})->glTexture;
    b.sceneColor = g_texturePool->acquire({GL_RGBA32F, size.x, size.y, GL_RGBA, GL_FLOAT})->glTexture;
    RenderTarget* shared = new RenderTarget(depth);
    shared->addColorAttachment(0, b.sceneColor);
    b.toneMapper = new ToneMapper(b.gl, size);
    b.toneMapper->inImage = b.sceneColor;
    S32 bw = (S32)((F64)size.x * 0.5), bh = (S32)((F64)size.y * 0.5);
    b.bloomTexture = g_texturePool->acquire({GL_RGBA32F, bw, bh, GL_RGBA, GL_FLOAT})->glTexture;
    b.bloom = new MultiLevelBloom(b.gl, b.bloomTexture, bw, bh);
    b.bloom->spread = sceneScale(size.x);
    b.toneMapper->bloomImage = b.bloomTexture;
    SyncDevice* sync = createSyncDevice("rocket/sync");
    if (!sync) {
        std::printf("bench_scene: could not open the tracks under rocket/\n");
        return 1;
    }
    registerSyncTracks(sync, 0);
    g_aspectRatio = (F32)size.y / (F32)size.x;
    b.camera.m_aspectRatio = g_aspectRatio;
    b.ctx = SceneBenchContext{b.gl, &b.window, &b.camera, shared, size.x, size.y, b.row};

    setFrameTracks(b);
    auto t0 = std::chrono::steady_clock::now();
    b.scene = b.ctx.scene(entry->name);
    glFinish();
    b.buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    b.window.addListener(&g_painter);
    // The driver compiles its shader variants at their first draws: the first frame is what
    // a cut into the scene would cost if nothing had drawn it before (the program draws
    // every scene once at start-up for that reason), the second a steady one.
    b.firstMs = oneFrame(Mode_Frame) * 1e3;
    b.secondMs = oneFrame(Mode_Frame) * 1e3;
    for (int m = 0; m < Mode_Count; ++m)
        for (int i = 0; i < 3; ++i)
            oneFrame((Mode)m);
    if (!g_options.png.empty())
        savePng(b, g_options.png);

    // Rounds of every mode, one after the other, so that a slow moment of the shared machine
    // falls on all of them rather than on one; with --compare each round runs ours, then
    // theirs (the floor does not depend on the shaders and runs once).
    bool compare = !g_options.compare.empty();
    for (int r = 0; r < g_options.rounds; ++r)
        for (int v = 0; v < (compare ? 2 : 1); ++v)
            for (int m = 0; m < Mode_Count; ++m) {
                if (v == Variant_Compare && (m == Mode_Floor || m == Mode_FloorPasses))
                    continue;
                std::string name = std::string(entry->name) + (v ? "/compare/" : "/") + ModeNames[m];
                benchmark::RegisterBenchmark(name.c_str(),
                                             [v, m](benchmark::State& s) { runMode(s, (Variant)v, (Mode)m); })
                    ->Iterations(g_options.frames)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary(b);
    b.window.removeListener(&g_painter);
    std::fflush(stdout);
    // The scenes and GL objects live until the process ends, as in the program.
    std::_Exit(0);
}
