#include "platform/Timer.hpp"
#include <chrono>

namespace FW {

S64 Timer::queryTicks()
{
    // steady_clock never goes backwards; keep a process-wide maximum anyway so two
    // readings in a row can never decrease.
    static S64 s_max = 0;
    S64 t = (S64)std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch()).count();
    if (t < s_max)
        t = s_max;
    s_max = t;
    return t;
}

void Timer::start()
{
    if (m_startTicks < 0)
        m_startTicks = queryTicks();
}

void Timer::stop()
{
    if (m_startTicks >= 0) {
        m_total += ticksToSecs(queryTicks() - m_startTicks);
        m_startTicks = -1;
    }
}

F64 Timer::getElapsedF64() const
{
    F64 t = m_total;
    if (m_startTicks >= 0)
        t += ticksToSecs(queryTicks() - m_startTicks);
    return t;
}

F32 Timer::getElapsed() const { return (F32)getElapsedF64(); }

} // namespace FW
