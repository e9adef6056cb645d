/*
 * Keeps one running total per distinct pass name, together with the wall-clock time and the thread
 * CPU time of the last mark or restart. Each timed mark waits for the GPU, then charges both
 * elapsed times to the named pass and moves both clocks forward. Restart moves the clocks without
 * charging anything. Reset clears the totals but leaves the clocks alone.
 */
#include "toolkit/render/PassTimer.hpp"
#include "platform/GL.hpp"
#include <chrono>
#include <cstring>
#include <ctime>

namespace FW {

bool g_passTiming = false;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point s_last;
double s_lastThread = 0.0;
std::vector<PassTime> s_times;

// Returns 0 when the clock cannot be read.
double threadCpuMs()
{
    timespec t;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0)
        return 0.0;
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec * 1e-6;
}

} // namespace

void passMarkTimed(const char* name)
{
    glFinish();
    Clock::time_point now = Clock::now();
    double ms = std::chrono::duration<double, std::milli>(now - s_last).count();
    const double thread = threadCpuMs();
    const double threadMs = thread - s_lastThread;
    s_last = now;
    s_lastThread = thread;
    // Names are compared by text with strcmp, so two literals with the same text share one entry.
    // The search is linear in the number of distinct passes.
    for (PassTime& p : s_times)
        if (std::strcmp(p.name, name) == 0) {
            p.ms += ms;
            p.threadMs += threadMs;
            ++p.marks;
            return;
        }
    s_times.push_back({name, ms, threadMs, 1});
}

void passTimingEnable(bool on)
{
    g_passTiming = on;
    if (on)
        passTimingRestart();
}

void passTimingRestart()
{
    glFinish();
    s_last = Clock::now();
    s_lastThread = threadCpuMs();
}

void passTimingReset() { s_times.clear(); }

const std::vector<PassTime>& passTimes() { return s_times; }

} // namespace FW
