/*
 * Runs the main loop on m_Clock without a window and lets callers inject touches, keys and text.
 * Touches go through Finger to the TouchTracker, which passes them to the sink given to SetInput;
 * before that call, injected input is dropped.
 */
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
    // The timer ends Run after the given time; RunUntilIdle then takes turns until one reports no
    // work.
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

void HeadlessHost::SetInput(const View& root, InputSink& sink)
{
    // Only the address is kept, so the sink must outlive its use here.
    m_InputSink = &sink;
    m_Touches = std::make_unique<TouchTracker>(
        root, [&sink](std::span<const Touch* const> touches, std::span<const Touch* const> all) {
            sink.HandleTouches(touches, all);
        });
    m_Positions.clear();
}

void HeadlessHost::Finger(int64_t finger, float x, float y, int phase, int tapCount)
{
    if (m_Touches == nullptr)
        return;
    if (m_Touches->Deliver(finger, x, y, phase, tapCount, m_Clock.Now()))
        m_Positions[finger] = {x, y};
}

void HeadlessHost::TouchDown(int64_t finger, float x, float y, int tapCount)
{
    Finger(finger, x, y, Touch::kBegan, tapCount);
}

void HeadlessHost::TouchMove(int64_t finger, float x, float y)
{
    if (m_Touches != nullptr)
        Finger(finger, x, y, Touch::kMoved, m_Touches->GetTapCount(finger));
}

void HeadlessHost::TouchUp(int64_t finger)
{
    // Lifting gives no coordinates, so the last delivered ones are used: down at (10, 20), moved
    // to (15, 20), ends at (15, 20).
    const Position at = m_Positions[finger];
    if (m_Touches != nullptr)
        Finger(finger, at.x, at.y, Touch::kEnded, m_Touches->GetTapCount(finger));
}

void HeadlessHost::TouchCancel(int64_t finger)
{
    const Position at = m_Positions[finger];
    if (m_Touches != nullptr)
        Finger(finger, at.x, at.y, Touch::kCancelled, m_Touches->GetTapCount(finger));
}

void HeadlessHost::KeyDown(int32_t sdlKey)
{
    if (m_InputSink != nullptr)
        m_InputSink->HandleKey(sdlKey, true);
}

void HeadlessHost::KeyUp(int32_t sdlKey)
{
    if (m_InputSink != nullptr)
        m_InputSink->HandleKey(sdlKey, false);
}

void HeadlessHost::TypeText(const std::string& utf8)
{
    if (m_InputSink != nullptr)
        m_InputSink->HandleText(utf8);
}
} // namespace host
