#pragma once

// An Animator's recorder: snapshots of its avatar memory with their times, in a ring of a fixed number
// of frames or a list that grows, and the lookup of the snapshot for a time. Nothing switches an
// Animator into recording in this system, so the recorder stays empty unless a caller prepares it.
// Main thread only.

#include "Runtime/Animation/sorvik/AnimatorRuntime.h"
#include "Runtime/Animation/sorvik/Memory.h"

#include <vector>

class AvatarPlayback
{
public:
    struct Frame
    {
        sorvik::AvatarMemory* snapshot = nullptr;
        float time = 0.0f;
    };

    explicit AvatarPlayback(MemoryLabel label) : m_Allocator(label) {}
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // 1 or more: a ring of that many frames (the frame array is sized for it at once); 0 or another
    // negative value than -1: the list grows without bound; -1: recording is refused.
    void SetFrameCapacity(int capacity);
    int GetFrameCapacity() const { return m_FrameCapacity; }

    void RecordFrame(const sorvik::AvatarMemory& memory, float deltaTime);
    // The snapshot of the last frame not later than the time (the first frame when all are later);
    // moves the cursor there. Null when nothing is recorded.
    const sorvik::AvatarMemory* PlayFrame(float time, float& frameTime);
    float CursorTime() const;
    float LastFrameTime() const;
    void Clear();

    int GetStartIndex() const { return m_StartIndex; }
    int GetLastIndex() const { return m_LastIndex; }
    int GetCursorIndex() const { return m_CursorIndex; }
    const std::vector<Frame>& GetFrames() const { return m_Frames; }

private:
    int Next(int index) const { return m_FrameCapacity >= 1 ? (index + 1) % m_FrameCapacity : index + 1; }

    std::vector<Frame> m_Frames;
    int m_FrameCapacity = -1;
    int m_StartIndex = -1;
    int m_LastIndex = -1;
    int m_CursorIndex = -1;
    sorvik::memory::SorvikAllocator m_Allocator;
};
