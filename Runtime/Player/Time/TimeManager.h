#pragma once

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

// Seconds on a monotonic clock; only differences are used. The neutral clock is the process's steady
// clock; tests install a scripted one.
using MonotonicClockFunction = double();
extern InstallSlot<MonotonicClockFunction> gMonotonicClock;

// 1 / x when x > 1e-5, else 1.
float InverseOrOne(float x);

// One clock: the time of the current and previous frame (or fixed step), in seconds.
struct TimeClock
{
    double currentTime = 0.0;
    double lastTime = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;  // bias correction of the smoothing, from 0 towards 1
    float inverseDeltaTime = 0.0f;
};

// The global manager of slot 7: the game clock. Once per frame the player loop calls AdvanceFrame, then
// NextFixedStep until it answers false, running one fixed update per true answer. During a fixed step
// the active clock is the fixed clock; otherwise it is the frame clock. Readers read the active clock.
// Main thread only; readers on other threads read without synchronisation.
class TimeManager : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(TimeManager)

    explicit TimeManager(MemoryLabel label);
    ~TimeManager() override {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    // Fixed timestep into [1e-4, 10]; the maximum allowed timestep at least the fixed timestep.
    void CheckConsistency() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // Time, frame counts and real time since start-up all restart from 0.
    void Reset();
    void AdvanceFrame();
    bool NextFixedStep();
    // Moves the frame clock to the given time; later frames continue from there.
    void SetFrameTime(double time);
    // The next frame keeps the time, the one after advances by 0.02 x time scale; the time since the
    // level load restarts.
    void NoteLevelLoaded();
    // The next frame advances by 0.02 x time scale instead of the real time that passed (a pause).
    void SkipNextDelta() { m_SkipDelta = true; }
    double GetRealtimeSinceStartup() const;

    const TimeClock& GetActiveClock() const { return m_ActiveClock; }
    double GetCurrentTime() const { return m_ActiveClock.currentTime; }
    float GetDeltaTime() const { return m_ActiveClock.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveClock.smoothDeltaTime; }
    float GetInverseDeltaTime() const { return m_ActiveClock.inverseDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedClock.deltaTime; }
    void SetFixedDeltaTime(float seconds) { m_FixedClock.deltaTime = seconds; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetSecondFrameCount() const { return m_SecondFrameCount; }
    double GetTimeSinceLevelLoad() const { return m_ActiveClock.currentTime + m_LevelLoadOffset; }
    bool IsInFixedStep() const { return m_InFixedStep; }
    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    float GetMaximumAllowedTimestep() const { return m_MaximumTimestep; }
    void SetMaximumAllowedTimestep(float seconds) { m_MaximumTimestep = seconds; }

private:
    static void SmoothingStep(TimeClock& clock);

    TimeClock m_FixedClock;
    TimeClock m_FrameClock;
    TimeClock m_ActiveClock;
    bool m_FirstFrame = true;
    bool m_SkipDelta = true;
    bool m_FirstFixedStep = true;
    int32_t m_FrameCount = 0;
    int32_t m_SecondFrameCount = 0;  // read by the input and terrain subsystems
    double m_ZeroTime = 0.0;  // clock value at which the frame clock would read 0
    double m_StartupTime = 0.0;
    double m_LevelLoadOffset = 0.0;  // minus the frame time at the last level load
    double m_UnscaledTime = 0.0;
    double m_UnscaledDeltaTime = 0.0;
    bool m_InFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = 1.0f / 3.0f;  // unscaled seconds
};

// The manager of slot 7; null while the global managers are not loaded.
TimeManager* GetTimeManager();
