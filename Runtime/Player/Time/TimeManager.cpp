/*
 * Turns readings of a monotonic clock into game time. AdvanceFrame measures the real time since
 * the frame clock last moved, limits it at both ends and multiplies it by the time scale;
 * NextFixedStep then lets the fixed clock catch up in equal steps. Readers see a third clock, a
 * copy, so each move ends by refreshing it. m_ZeroTime ties game time to the monotonic clock and
 * has to move whenever the two run differently.
 */
#include "Runtime/Player/Time/TimeManager.h"

#include "Runtime/Player/ManagerContext.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
double SteadyClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ClockNow()
{
    return gMonotonicClock.Get()();
}

// The frame advance after a reset, a level load or a pause, in scaled seconds per unit of time scale.
const double kSkippedFrameDelta = 0.02;
// The shortest frame that is honoured; shorter ones advance by this.
const double kMinimumFrameDelta = 1e-5;
const float kSmoothing = 0.2f;
}

// constinit puts the default in place before dynamic initialisers run, so code in other static
// constructors can already read the clock.
constinit InstallSlot<MonotonicClockFunction> gMonotonicClock(&SteadyClockSeconds);

float InverseOrOne(float x)
{
    // Zero, negative and NaN input fail the comparison and give 1, so a time scale of 0 does not
    // make the inverse delta infinite.
    return x > 1e-5f ? 1.0f / x : 1.0f;
}

TimeManager::TimeManager(MemoryLabel label) : GlobalGameManager(label)
{
    // Must come before Reset, which divides by this value; a new TimeClock holds 0.
    m_FixedClock.deltaTime = 0.02f;
    Reset();
}

void TimeManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
}

void TimeManager::RegisterClass()
{
    RegisterClassAfterBase<TimeManager, GlobalGameManager>(&ProduceObjectOfClass<TimeManager>, false);
}

IMPLEMENT_OBJECT_TRANSFER(TimeManager)

template<class TransferFunction>
void TimeManager::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_FixedClock.deltaTime, "Fixed Timestep", 0x800);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", 0x800);
    transfer.Transfer(m_TimeScale, "m_TimeScale", 0x800);
}

void TimeManager::PostLoad(int awakeMode)
{
    GlobalGameManager::PostLoad(awakeMode);
    // The transfer carries the timestep alone, so what derives from it is rebuilt here: 0.02 gives
    // an inverse of 50.
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;
    m_FixedClock.smoothDeltaTime = m_FixedClock.deltaTime;
}

void TimeManager::CheckConsistency()
{
    // Written so that a NaN timestep also becomes the minimum.
    if (!(m_FixedClock.deltaTime >= 1e-4f))
        m_FixedClock.deltaTime = 1e-4f;
    // Limited before the next check uses it: a loaded timestep of 20 becomes 10, and a maximum of
    // 1/3 is then raised to 10.
    m_FixedClock.deltaTime = std::min(m_FixedClock.deltaTime, 10.0f);
    if (!(m_MaximumTimestep >= m_FixedClock.deltaTime))
        m_MaximumTimestep = m_FixedClock.deltaTime;
}

void TimeManager::Reset()
{
    m_FrameClock = TimeClock();
    if (IsPlayMode())
    {
        m_FrameClock.deltaTime = 0.02f;
        m_FrameClock.inverseDeltaTime = 50.0f;
    }
    // The fixed clock is reset field by field because its deltaTime is a setting that has to
    // survive.
    m_FixedClock.currentTime = 0.0;
    m_FixedClock.lastTime = 0.0;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;
    m_ActiveClock = m_FrameClock;
    m_InFixedStep = false;
    m_FirstFrame = true;
    m_SkipDelta = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_SecondFrameCount = 0;
    m_ZeroTime = ClockNow();
    m_StartupTime = m_ZeroTime;
    m_LevelLoadOffset = 0.0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::SmoothingStep(TimeClock& clock)
{
    // The weight undoes the bias of starting from 0. The first call gives weight 0.2 and share 1,
    // so the smoothed delta equals the delta; the second gives 0.36 and a share of about 0.56. The
    // share then settles towards 0.2.
    clock.smoothingWeight = clock.smoothingWeight * (1.0f - kSmoothing) + kSmoothing;
    const float share = kSmoothing / clock.smoothingWeight;
    clock.smoothDeltaTime = (1.0f - share) * clock.smoothDeltaTime + share * clock.deltaTime;
}

void TimeManager::AdvanceFrame()
{
    ++m_FrameCount;
    ++m_SecondFrameCount;
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
        return;
    }
    if (m_SkipDelta)
    {
        m_SkipDelta = false;
        SetFrameTime(m_FrameClock.currentTime + kSkippedFrameDelta * m_TimeScale);
        // Restarts the smoothing so that the artificial step does not weigh on later frames. Both
        // clocks need it, as SetFrameTime has already made the copy.
        m_ActiveClock.smoothingWeight = 0.0f;
        m_FrameClock.smoothingWeight = 0.0f;
        return;
    }
    const double now = ClockNow();
    const double frameTime = now - m_ZeroTime;
    const double realTime = now - m_StartupTime;
    m_UnscaledDeltaTime = realTime - m_UnscaledTime;
    m_UnscaledTime = realTime;
    const double delta = frameTime - m_FrameClock.currentTime;
    // The limits apply to unscaled time: with a maximum of 1/3, a hitch of 2 seconds at scale 0.5
    // advances the game by about 0.167.
    if (delta > m_MaximumTimestep)
        SetFrameTime(m_FrameClock.currentTime + m_MaximumTimestep * m_TimeScale);
    else if (delta < kMinimumFrameDelta)
        SetFrameTime(m_FrameClock.currentTime + kMinimumFrameDelta * m_TimeScale);
    else if (std::fabs(m_TimeScale - 1.0f) < 1e-6f)
    {
        // At scale 1 the zero point stays put and the reading itself becomes the time, so no time
        // between two clock readings is dropped.
        m_FrameClock.lastTime = m_FrameClock.currentTime;
        m_FrameClock.currentTime = frameTime;
        m_FrameClock.deltaTime = static_cast<float>(delta);
        m_FrameClock.inverseDeltaTime = InverseOrOne(m_FrameClock.deltaTime);
        SmoothingStep(m_FrameClock);
        m_ActiveClock = m_FrameClock;
    }
    else
        SetFrameTime(m_FrameClock.currentTime + delta * m_TimeScale);
}

bool TimeManager::NextFixedStep()
{
    // With the fixed clock at 0.02, a step of 0.02 and frame time 0.07, steps run at 0.04 and
    // 0.06; 0.08 is too late, and the remaining 0.01 waits for the next frame.
    const bool stepDue = m_FixedClock.currentTime + m_FixedClock.deltaTime <= m_FrameClock.currentTime;
    if (stepDue || m_FirstFixedStep)
    {
        m_FixedClock.lastTime = m_FixedClock.currentTime;
        // The first step after a reset runs at the fixed clock's time without advancing it.
        if (stepDue && !m_FirstFixedStep)
            m_FixedClock.currentTime += m_FixedClock.deltaTime;
        m_ActiveClock = m_FixedClock;
        m_InFixedStep = true;
        m_FirstFixedStep = false;
        return true;
    }
    m_ActiveClock = m_FrameClock;
    m_InFixedStep = false;
    return false;
}

void TimeManager::SetFrameTime(double time)
{
    m_FrameClock.lastTime = m_FrameClock.currentTime;
    m_FrameClock.currentTime = time;
    // Subtracted as doubles and narrowed afterwards, which keeps a small delta precise when the
    // time is large.
    m_FrameClock.deltaTime = static_cast<float>(time - m_FrameClock.lastTime);
    m_FrameClock.inverseDeltaTime = InverseOrOne(m_FrameClock.deltaTime);
    SmoothingStep(m_FrameClock);
    m_ActiveClock = m_FrameClock;
    // Makes the next reading measure from here: at clock 105 and time 3 the zero point is 102, so
    // a reading of 105.5 gives 3.5, a delta of 0.5.
    m_ZeroTime = ClockNow() - m_FrameClock.currentTime;
}

void TimeManager::NoteLevelLoaded()
{
    m_LevelLoadOffset = -m_FrameClock.currentTime;
    m_FirstFrame = true;
    m_SkipDelta = true;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return ClockNow() - m_StartupTime;
}

TimeManager* GetTimeManager()
{
    return GetManagerOfClass<TimeManager>(kTimeManager);
}
