#pragma once

#include "Platform/Host/RunLoop.h"

#include <functional>

namespace host
{
// Calls its target on the run loop in step with the display's refresh, every `frameInterval`
// refreshes. A paused link lets refreshes pass without calling the target. Loop thread only.
class DisplayLink
{
public:
    static constexpr double kRefreshRate = 60.0;   // refreshes per second

    DisplayLink(RunLoop& loop, std::function<void()> target);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // At least 1. The link starts with 1, running.
    void SetFrameInterval(int frameInterval);
    int GetFrameInterval() const { return m_FrameInterval; }

    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }

private:
    void Schedule();

    RunLoop& m_Loop;
    std::function<void()> m_Target;
    RunLoop::TimerID m_Timer = 0;
    int m_FrameInterval = 1;
    bool m_Paused = false;
};
} // namespace host
