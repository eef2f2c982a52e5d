/*
 * RealClock gives seconds since its construction from the steady clock, which changes to the
 * system time do not affect; VirtualClock moves forward to the times it is given.
 */
#include "Platform/Host/Clock.h"

#include <chrono>

namespace host
{
namespace
{
long long SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

RealClock::RealClock() : m_OriginNanoseconds(SteadyNanoseconds()) {}

double RealClock::Now() const
{
    return static_cast<double>(SteadyNanoseconds() - m_OriginNanoseconds) * 1e-9;
}

bool VirtualClock::AdvanceTo(double seconds)
{
    double now = m_Now.load();
    // A failed exchange reloads now, so if another thread has already gone further the loop ends
    // and time never runs back.
    while (seconds > now && !m_Now.compare_exchange_weak(now, seconds)) {}
    return true;
}
} // namespace host
