/*
 * Drives the target from a repeating run-loop timer. The timer's callback captures this, so the
 * timer is cancelled before the link goes away or schedules another.
 */
#include "Platform/Host/DisplayLink.h"

#include <algorithm>
#include <utility>

namespace host
{
DisplayLink::DisplayLink(RunLoop& loop, std::function<void()> target) : m_Loop(loop), m_Target(std::move(target))
{
    Schedule();
}

DisplayLink::~DisplayLink()
{
    m_Loop.CancelTimer(m_Timer);
}

void DisplayLink::SetFrameInterval(int frameInterval)
{
    m_FrameInterval = std::max(frameInterval, 1);
    m_Loop.CancelTimer(m_Timer);
    Schedule();
}

void DisplayLink::Schedule()
{
    // kRefreshRate is a double, so an interval of 2 gives about 0.033 seconds.
    const double period = m_FrameInterval / kRefreshRate;
    m_Timer = m_Loop.AddTimer(period, period, [this] {
        if (!m_Paused)
            m_Target();
    });
}
} // namespace host
