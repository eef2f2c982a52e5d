/*
 * Keeps copies of avatar memory over time and finds the copy that fits a given time. RecordFrame
 * clones the memory, moves the cursor on and stores the clone; PlayFrame walks from the oldest
 * frame towards the newest and leaves the cursor on the one it picks. Both share the start, last
 * and cursor indices, where -1 means none. SetFrameCapacity has to come first, because recording
 * is refused while the capacity is -1.
 */
#include "Runtime/Animation/animator/AvatarPlayback.h"

#include "Runtime/Core/Utilities/LogAssert.h"

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::SetFrameCapacity(int capacity)
{
    Clear();
    m_FrameCapacity = capacity;
    m_StartIndex = m_LastIndex = m_CursorIndex = -1;
    // A ring writes its slots by index: the array holds them all before the first frame.
    if (capacity >= 1)
        m_Frames.resize(static_cast<size_t>(capacity));
}

void AvatarPlayback::RecordFrame(const sorvik::AvatarMemory& memory, float deltaTime)
{
    if (m_FrameCapacity == -1)
    {
        ReportWarning("Could not record Animator. Frame allocation has failed.", __LINE__);
        return;
    }
    // The first frame is at time 0; a later one adds deltaTime to the time of the frame under the
    // cursor.
    const float time = m_StartIndex == -1 || m_CursorIndex < 0 || static_cast<size_t>(m_CursorIndex) >= m_Frames.size()
                           ? 0.0f
                           : m_Frames[static_cast<size_t>(m_CursorIndex)].time + deltaTime;
    uint32_t size = 0;
    // Cloned before an index moves, so a failed clone leaves the recording as it was.
    sorvik::AvatarMemory* snapshot = sorvik::CloneAvatarMemory(&memory, m_Allocator, size);
    if (snapshot == nullptr)
        return;
    m_CursorIndex = Next(m_CursorIndex);
    // In a full ring the oldest frame gives way: with capacity 3 the fourth frame takes the cursor
    // from 2 to 0, meets the start there and pushes it to 1.
    if (m_StartIndex == -1 || m_StartIndex == m_CursorIndex)
        m_StartIndex = Next(m_StartIndex);
    m_LastIndex = m_CursorIndex;
    if (m_FrameCapacity >= 1)
    {
        if (m_Frames.size() < static_cast<size_t>(m_FrameCapacity))
            m_Frames.resize(static_cast<size_t>(m_FrameCapacity));
        Frame& slot = m_Frames[static_cast<size_t>(m_CursorIndex)];
        if (slot.snapshot != nullptr)
            m_Allocator.Deallocate(slot.snapshot);
        slot = Frame{snapshot, time};
    }
    else
        m_Frames.push_back(Frame{snapshot, time});
}

const sorvik::AvatarMemory* AvatarPlayback::PlayFrame(float time, float& frameTime)
{
    if (m_StartIndex == -1 || m_LastIndex == -1 || m_Frames.empty())
        return nullptr;
    int taken = m_StartIndex;
    // Stops at the first later frame, so it relies on times that do not fall. With times 0, 0.1
    // and 0.2, a request for 0.15 gives the second frame.
    for (int index = m_StartIndex;; index = Next(index))
    {
        if (index < 0 || static_cast<size_t>(index) >= m_Frames.size())
            break;
        if (m_Frames[static_cast<size_t>(index)].time <= time)
            taken = index;
        else
            break;
        if (index == m_LastIndex)
            break;
    }
    m_CursorIndex = taken;
    frameTime = m_Frames[static_cast<size_t>(taken)].time;
    return m_Frames[static_cast<size_t>(taken)].snapshot;
}

float AvatarPlayback::CursorTime() const
{
    return m_CursorIndex < 0 || static_cast<size_t>(m_CursorIndex) >= m_Frames.size() ? -1.0f
                                                                                       : m_Frames[static_cast<size_t>(m_CursorIndex)].time;
}

float AvatarPlayback::LastFrameTime() const
{
    if (m_CursorIndex < 0 || m_LastIndex < 0 || static_cast<size_t>(m_LastIndex) >= m_Frames.size())
        return -1.0f;
    return m_Frames[static_cast<size_t>(m_LastIndex)].time;
}

void AvatarPlayback::Clear()
{
    // Ring slots not yet recorded hold null.
    for (Frame& frame : m_Frames)
        if (frame.snapshot != nullptr)
            m_Allocator.Deallocate(frame.snapshot);
    m_Frames.clear();
}
