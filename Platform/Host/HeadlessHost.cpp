#include "Platform/Host/HeadlessHost.h"

namespace host
{
HeadlessHost::HeadlessHost() : m_Loop(m_Clock)
{
    SetMainRunLoop(&m_Loop);
}

HeadlessHost::~HeadlessHost()
{
    SetMainRunLoop(nullptr);
}

void HeadlessHost::RunFor(double seconds)
{
    m_Loop.AddTimer(seconds, 0.0, [this] { m_Loop.Stop(); });
    m_Loop.Run();
    RunUntilIdle();
}

void HeadlessHost::RunUntilIdle()
{
    while (m_Loop.RunOneTurn() > 0)
    {
    }
}
} // namespace host
