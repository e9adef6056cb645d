#pragma once
// Time per pass for the benchmarks. Off by default, and then a mark is one test of a
// global: scenes may leave their marks in every frame. When a benchmark turns timing on,
// each mark waits for the GPU (glFinish; timer queries under-report on a software
// rasteriser) and charges the time since the previous mark to the named pass. The waits
// themselves cost a little, so a frame timed this way runs slower than one timed whole:
// read the breakdown as shares, the whole-frame figure as the cost.
#include <vector>

namespace FW {

struct PassTime {
    const char* name;   // the literal given to passMark; passes are told apart by text
    double ms;          // total over every frame since passTimingReset
    double threadMs;    // of it, CPU time of the calling thread: where the driver runs the
                        // vertex stage and triangle set-up, and least disturbed by a busy machine
    int marks;          // how many times the pass was marked
};

extern bool g_passTiming;

void passMarkTimed(const char* name);

// Ends the pass `name`: call it right after the pass's last draw.
inline void passMark(const char* name)
{
    if (g_passTiming)
        passMarkTimed(name);
}

// Turns timing on or off; turning it on waits for the GPU and starts the clock, so the
// first mark after it holds only its own pass.
void passTimingEnable(bool on);
// Restarts the clock without charging anything (after work that belongs to no pass).
void passTimingRestart();
void passTimingReset();
const std::vector<PassTime>& passTimes();

} // namespace FW
