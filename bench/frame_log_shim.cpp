// Preloaded into a play of the production by build/bench_play (never linked into the
// program): records the steady-clock time of every buffer swap, and of the last time audio
// output was started, which is BASS_Start just before the music plays. Without an audio
// device the music clock is the steady clock since then, so swap time minus that start is
// the music time each picture reached the screen at. It hooks the two SDL calls the
// platform layer makes, so the same tool times any build of the program, an older one too.
//
// VELMORA_FRAMELOG=FILE names the log: "start NS" lines and "swap NS" lines, one write each,
// so a killed play keeps what it had. VELMORA_FRAMELOG_SECONDS=S ends the play once S
// seconds of music have been shown.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_fd = -2;                 // -2 not opened yet, -1 no log wanted
int64_t s_start = -1;          // ns of the latest audio start
double s_stopAfter = -1.0;     // seconds of music; < 0 plays to the end

int64_t nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

bool logOpen()
{
    if (s_fd == -2) {
        const char* path = std::getenv("VELMORA_FRAMELOG");
        s_fd = path && *path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644) : -1;
        const char* stop = std::getenv("VELMORA_FRAMELOG_SECONDS");
        s_stopAfter = stop && *stop ? std::atof(stop) : -1.0;
    }
    return s_fd >= 0;
}

void logLine(const char* what, int64_t ns)
{
    char line[64];
    int n = std::snprintf(line, sizeof(line), "%s %lld\n", what, (long long)ns);
    if (n > 0 && write(s_fd, line, (size_t)n) < 0)
        s_fd = -1;
}

template <class F> F next(const char* name) { return (F)dlsym(RTLD_NEXT, name); }

} // namespace

extern "C" {

void SDL_GL_SwapWindow(void* window)
{
    static auto real = next<void (*)(void*)>("SDL_GL_SwapWindow");
    real(window);
    if (!logOpen())
        return;
    int64_t t = nowNs();
    logLine("swap", t);
    if (s_stopAfter >= 0.0 && s_start >= 0 && (double)(t - s_start) * 1e-9 > s_stopAfter)
        _exit(0);
}

void SDL_PauseAudioDevice(uint32_t device, int pauseOn)
{
    static auto real = next<void (*)(uint32_t, int)>("SDL_PauseAudioDevice");
    real(device, pauseOn);
    if (pauseOn == 0 && logOpen()) {
        s_start = nowNs();
        logLine("start", s_start);
    }
}

} // extern "C"
