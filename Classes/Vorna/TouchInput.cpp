/*
 * Collects the host's touch events in a working table of 128 slots and publishes them once per
 * frame. ProcessTouches writes events into slots stamped with the current input frame.
 * UpdateForFrame then ages the slots that got no event, copies the table to the snapshot and
 * raises the frame number. The queries read the snapshot, and two of them compare its stamps with
 * the frame before the current one.
 */
#include "Classes/Vorna/TouchInput.h"

#include "Classes/Vorna/MouseEmulation.h"
#include "Platform/Host/Touches.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Screen/ScreenState.h"

#include <algorithm>

namespace
{
bool IsFinished(int phase)
{
    return phase == host::Touch::kEnded || phase == host::Touch::kCancelled;
}

// View points (y from the top) to engine pixels (y from the bottom).
void ToScreen(host::Touch::Point location, const host::View& view, float& x, float& y)
{
    const ScreenState& screen = GetScreenState();
    const float width = static_cast<float>(screen.GetWidth());
    const float height = static_cast<float>(screen.GetHeight());
    // The scale is the view's own size, so a view's area maps onto the whole screen: with a screen
    // 800 pixels high, y 100 in a view 400 points high gives 800 * (1 - 0.25) = 600.
    x = width * location.x / view.width;
    y = height * (1.0f - location.y / view.height);
}
}

// A slot that finished in the current frame is kept, so that UpdateForFrame can still publish its
// end.
void TouchInput::FreeFinishedSlots(uint32_t frame)
{
    for (unsigned i = 0; i < m_WorkingCount; ++i)
    {
        Slot& slot = m_Working[i];
        if (slot.frameStamp < frame && (slot.touch == nullptr || IsFinished(slot.record.phase)))
            slot.touch = nullptr;
    }
    // Just the tail is trimmed, because the slot index is the touch's identifier and must not
    // move. With slots 1 and 2 of three free the count drops to 1; with slot 1 alone free it stays
    // 3.
    while (m_WorkingCount > 0 && m_Working[m_WorkingCount - 1].touch == nullptr)
        --m_WorkingCount;
}

// A touch object that ended in this frame, or whose end is deferred, no longer matches, so a new
// touch that reuses the object gets its own slot. Without a match the lowest free slot is taken;
// null means all 128 are in use, and ProcessTouches then drops the touch.
TouchInput::Slot* TouchInput::FindSlot(const host::Touch& touch, uint32_t frame)
{
    for (unsigned i = 0; i < m_WorkingCount; ++i)
    {
        Slot& slot = m_Working[i];
        if (slot.touch == &touch && (slot.frameStamp < frame || !IsFinished(slot.record.phase)) &&
            !IsFinished(slot.deferredEndPhase))
            return &slot;
    }
    for (unsigned i = 0; i < kMaxTouches; ++i)
    {
        if (m_Working[i].touch == nullptr)
        {
            m_Working[i].touch = &touch;
            m_WorkingCount = std::max(m_WorkingCount, i + 1);
            return &m_Working[i];
        }
    }
    return nullptr;
}

void TouchInput::ProcessTouches(std::span<const host::Touch* const> touches,
                                std::span<const host::Touch* const> allTouches, const host::View& mainView)
{
    const uint32_t frame = GetInputFrame();
    FreeFinishedSlots(frame);
    for (const host::Touch* touch : touches)
    {
        if (m_IgnoredViews.count(touch->view) != 0)
            continue;
        Slot* slot = FindSlot(*touch, frame);
        if (slot == nullptr)
            continue;
        EngineTouch& record = slot->record;
        const int phase = touch->phase;
        // The first event of a frame restarts the deltas and later ones add to them: moves of 3
        // and 4 pixels in one frame give 7. A move after a begin in the same frame leaves the
        // phase at began.
        if (phase == host::Touch::kBegan || slot->frameStamp < frame)
        {
            if (phase == host::Touch::kBegan)
                slot->timestamp = static_cast<float>(touch->timestamp);
            record.deltaPositionX = record.deltaPositionY = 0.0f;
            record.deltaTime = 0.0f;
            record.tapCount = 0;
            record.phase = phase;
            slot->deferredEndPhase = 0;
        }
        else if (IsFinished(phase))
        {
            // An end in the frame of the begin waits a frame, so that scripts see the begin first.
            if (record.phase == host::Touch::kBegan)
                slot->deferredEndPhase = phase;
            else
                record.phase = phase;
        }
        else if (phase == host::Touch::kMoved && record.phase == host::Touch::kStationary)
            record.phase = host::Touch::kMoved;

        const host::View& reference =
            m_MainCoordinateViews.count(touch->view) != 0 || touch->view == nullptr ? mainView : *touch->view;
        const host::Touch::Point location = touch->LocationIn(reference);
        float x, y, previousX, previousY;
        ToScreen(location, reference, x, y);
        ToScreen(touch->PreviousLocationIn(reference), reference, previousX, previousY);
        record.positionX = x;
        record.positionY = y;
        record.rawPositionX = location.x;
        record.rawPositionY = location.y;
        record.deltaPositionX += x - previousX;
        record.deltaPositionY += y - previousY;
        record.tapCount = touch->tapCount;
        const float timestamp = static_cast<float>(touch->timestamp);
        record.deltaTime += std::max(timestamp - slot->timestamp, 0.0f);
        slot->frameStamp = frame;
        slot->timestamp = std::max(timestamp, 0.0f);
    }
    CancelStaleTouches(allTouches);
}

// A touch that the host stopped reporting without an end would stay down forever.
void TouchInput::CancelStaleTouches(std::span<const host::Touch* const> allTouches)
{
    for (unsigned i = 0; i < m_WorkingCount; ++i)
    {
        Slot& slot = m_Working[i];
        if (slot.touch == nullptr || IsFinished(slot.record.phase) || IsFinished(slot.deferredEndPhase))
            continue;
        if (std::find(allTouches.begin(), allTouches.end(), slot.touch) == allTouches.end())
        {
            slot.record.phase = host::Touch::kCancelled;
            ReportError("Stale touch detected!", __LINE__);
        }
    }
}

void TouchInput::UpdateForFrame()
{
    const uint32_t frame = GetInputFrame();
    if (m_WorkingCount == 0)
        m_SnapshotCount = 0;
    else
    {
        for (unsigned i = 0; i < m_WorkingCount; ++i)
        {
            Slot& slot = m_Working[i];
            // Slots stamped in this frame keep what the events wrote. One that finished earlier
            // keeps its old stamp, so GetTouchCount stops counting it.
            if (slot.frameStamp >= frame || slot.touch == nullptr || IsFinished(slot.record.phase))
                continue;
            // A tap that begins and ends in frame 5 is published there as began; frame 6 turns it
            // to ended here and stamps it 6, and after frame 7 it is no longer counted.
            if (IsFinished(slot.deferredEndPhase))
            {
                slot.record.phase = slot.deferredEndPhase;
                slot.deferredEndPhase = 0;
            }
            else
                slot.record.phase = host::Touch::kStationary;
            slot.record.deltaPositionX = slot.record.deltaPositionY = 0.0f;
            slot.frameStamp = frame;
        }
        std::copy(m_Working, m_Working + m_WorkingCount, m_Snapshot);
        m_SnapshotCount = m_WorkingCount;
    }
    m_InputFrame.store(frame + 1, std::memory_order_relaxed);
}

unsigned TouchInput::GetTouchCount() const
{
    const uint32_t previous = GetInputFrame() - 1;
    unsigned count = 0;
    for (unsigned i = 0; i < m_SnapshotCount; ++i)
    {
        if (m_Snapshot[i].touch != nullptr && m_Snapshot[i].frameStamp == previous)
            ++count;
    }
    return count;
}

bool TouchInput::GetTouchByIndex(unsigned index, EngineTouch& touch) const
{
    // The index counts just the slots stamped in the previous frame: with slots 0 and 2 current,
    // index 1 gives slot 2. An index too large leaves the output record alone.
    const uint32_t previous = GetInputFrame() - 1;
    for (unsigned i = 0; i < m_SnapshotCount; ++i)
    {
        if (m_Snapshot[i].touch == nullptr || m_Snapshot[i].frameStamp != previous)
            continue;
        if (index-- == 0)
        {
            touch = m_Snapshot[i].record;
            return true;
        }
    }
    return false;
}

unsigned TouchInput::GetActiveTouchCount() const
{
    unsigned count = 0;
    for (unsigned i = 0; i < m_SnapshotCount; ++i)
    {
        if (m_Snapshot[i].touch != nullptr && !IsFinished(m_Snapshot[i].record.phase))
            ++count;
    }
    return count;
}

void TouchInput::SetViewTouchProcessing(const host::View* view, int policy)
{
    // Clearing first keeps a view in at most one of the two sets.
    ResetViewTouchProcessing(view);
    if (policy == kIgnoreTouches)
        m_IgnoredViews.insert(view);
    else if (policy == kMainViewCoordinates)
        m_MainCoordinateViews.insert(view);
}

void TouchInput::ResetViewTouchProcessing(const host::View* view)
{
    m_IgnoredViews.erase(view);
    m_MainCoordinateViews.erase(view);
}

void TouchInput::ResetInputState()
{
    // Starting at 1 keeps the cleared stamps of 0 below the current frame, so a slot's next event
    // counts as its first in the frame.
    m_InputFrame.store(1, std::memory_order_relaxed);
    ResetTouches();
}

void TouchInput::ResetTouches()
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        Slot& slot = m_Working[i];
        slot.record.identifier = i;
        slot.record.phase = host::Touch::kCancelled;
        slot.touch = nullptr;
        slot.frameStamp = 0;
        slot.deferredEndPhase = 0;
    }
    m_WorkingCount = 0;
    m_SnapshotCount = 0;
}

TouchInput& GetTouchInput()
{
    static TouchInput touches;
    return touches;
}

void UpdateTouchesForFrame()
{
    GetTouchInput().UpdateForFrame();
    EmulateMouseFromTouches();
}
