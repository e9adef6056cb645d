// One uniform send at this machine's llvmpipe: the send family with no log set (the
// program's case), to a uniform the program has and to one it lacks, beside the lookup and
// call the silent setters made (a String built for the name, the lookup, the call). A frame
// of the play sends about 90 uniforms, so a difference here times 90 is its cost a frame.
// Run under an X server, e.g.
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_uniforms
#include "platform/Window.hpp"
#include "runtime/Uniforms.hpp"
#include <benchmark/benchmark.h>

using namespace FW;

namespace {

struct Context {
    Window window;
    GLContext::Program* program = nullptr;
    Context()
    {
        window.setSize(Vec2i(64, 36));
        window.getGL();
        program = new GLContext::Program("in vec4 posAttrib; uniform float scale; uniform mat4 toScreen;\n"
                                         "void main() { gl_Position = toScreen * posAttrib * scale; }\n",
                                         "uniform vec4 tint; out vec4 color; void main() { color = tint; }\n");
        program->use();
    }
    ~Context() { delete program; }
};

Context& context()
{
    static Context* c = new Context();   // lives to the process end with its window
    return *c;
}

void BM_SendPresent(benchmark::State& state)
{
    GLContext::Program* p = context().program;
    F32 v = 0.0f;
    for (auto _ : state)
        sendUniform1f(p, "scale", v += 1.0f);
}
BENCHMARK(BM_SendPresent);

void BM_SendAbsent(benchmark::State& state)
{
    GLContext::Program* p = context().program;
    for (auto _ : state)
        sendUniform1f(p, "notInTheProgram", 1.0f);
}
BENCHMARK(BM_SendAbsent);

void BM_SendMatrix(benchmark::State& state)
{
    GLContext::Program* p = context().program;
    Mat4f m;
    for (auto _ : state)
        sendUniformMatrix4(p, "toScreen", m);
}
BENCHMARK(BM_SendMatrix);

// What the silent setters did: the name as a String, the lookup, the call.
void BM_SilentSetterPresent(benchmark::State& state)
{
    GLContext::Program* p = context().program;
    F32 v = 0.0f;
    for (auto _ : state) {
        S32 l = p->getUniformLoc("scale");
        if (l != -1)
            glUniform1f(l, v += 1.0f);
    }
}
BENCHMARK(BM_SilentSetterPresent);

void BM_SilentSetterAbsent(benchmark::State& state)
{
    GLContext::Program* p = context().program;
    for (auto _ : state) {
        S32 l = p->getUniformLoc("notInTheProgram");
        if (l != -1)
            glUniform1f(l, 1.0f);
    }
}
BENCHMARK(BM_SilentSetterAbsent);

} // namespace
