#include "toolkit/render/PassTimer.hpp"
#include "platform/GL.hpp"
#include <chrono>
#include <cstring>

namespace FW {

bool g_passTiming = false;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point s_last;
std::vector<PassTime> s_times;

} // namespace

void passMarkTimed(const char* name)
{
    glFinish();
    Clock::time_point now = Clock::now();
    double ms = std::chrono::duration<double, std::milli>(now - s_last).count();
    s_last = now;
    for (PassTime& p : s_times)
        if (std::strcmp(p.name, name) == 0) {
            p.ms += ms;
            ++p.marks;
            return;
        }
    s_times.push_back({name, ms, 1});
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
}

void passTimingReset() { s_times.clear(); }

const std::vector<PassTime>& passTimes() { return s_times; }

} // namespace FW
