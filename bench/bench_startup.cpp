// Start-up to the first frame: the application built as the program builds it (window,
// pipeline, music, tracks, scenes), then the message loop's first frame, finished on the
// GPU. Each run is a fresh process (a fork), since the program's GL objects and statics
// live until it ends; the figure leaves out only loading the executable itself.
//
// Run from the repository root under an X server, e.g.
//     xvfb-run -a -s "-screen 0 640x360x24" build/bench_startup
#include "app/App.hpp"
#include "platform/GL.hpp"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace FW;

namespace {

// Seen by every paint after the application's own listener has drawn the frame.
struct FirstFrame : Window::Listener {
    bool seen = false;
    bool handleEvent(const Window::Event& ev) override
    {
        if (ev.type == Window::EventType_Paint)
            seen = true;
        return false;
    }
};

// In the child: milliseconds from before the application's constructor to its first
// frame, or a negative value when it never came.
double startOnce()
{
    auto t0 = std::chrono::steady_clock::now();
    App* app = new App;
    FirstFrame probe;
    app->window.addListener(&probe);
    for (int i = 0; i < 1000 && !probe.seen; ++i)
        if (!Window::pollOnce())
            return -1.0;
    if (!probe.seen)
        return -1.0;
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            double ms = startOnce();
            ssize_t n = write(fds[1], &ms, sizeof(ms));
            (void)n;
            _exit(0);
        }
        close(fds[1]);
        double ms = -1.0;
        ssize_t n = read(fds[0], &ms, sizeof(ms));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (n != (ssize_t)sizeof(ms) || ms < 0.0) {
            state.SkipWithError("the application did not reach its first frame (run from the repository root)");
            return;
        }
        state.SetIterationTime(ms * 1e-3);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

} // namespace
