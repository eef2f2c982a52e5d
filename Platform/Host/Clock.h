#pragma once

#include <atomic>

namespace host
{
// Seconds on a monotonic time line whose origin is the clock's creation.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
    // A virtual clock jumps to `seconds` (never backwards) and answers true; a real clock cannot and
    // answers false, so the caller waits instead.
    virtual bool AdvanceTo(double seconds) { return false; }
};

class RealClock final : public Clock
{
public:
    RealClock();
    double Now() const override;

private:
    long long m_OriginNanoseconds;
};

// Time that moves only when told to: the headless host and tests run timers without waiting.
class VirtualClock final : public Clock
{
public:
    double Now() const override { return m_Now.load(); }
    bool AdvanceTo(double seconds) override;
    void Advance(double seconds) { AdvanceTo(Now() + seconds); }

private:
    std::atomic<double> m_Now{0.0};
};
} // namespace host
