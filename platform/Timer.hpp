#pragma once
// Monotonic timer: start ticks (-1 = not started) and an accumulated total.
#include "platform/Types.hpp"

namespace FW {

class Timer {
public:
    Timer() = default;
    explicit Timer(bool started) { if (started) start(); }

    void reset() { m_startTicks = -1; m_total = 0.0; }
    void start();                        // start = now (no-op when running)
    void stop();                         // adds the running interval to the total
    F32 getElapsed() const;              // total + running interval, seconds, rounded to F32 once
    F64 getElapsedF64() const;
    void unstart() { m_startTicks = -1; }
    // Stopped at the given total: for test code and frame capture that set the clock
    // themselves, never for the program.
    void setStopped(F64 seconds) { m_startTicks = -1; m_total = seconds; }

    static S64 queryTicks();             // nanoseconds, process-wide monotonic
    static F64 ticksToSecs(S64 ticks) { return (F64)ticks * 1.0e-9; }

private:
    S64 m_startTicks = -1;
    F64 m_total = 0.0;
};

} // namespace FW
