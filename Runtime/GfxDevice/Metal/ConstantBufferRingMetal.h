#pragma once

// The Metal device's constants: four shared 512 KiB buffers used in rotation, each draw's uniform values
// laid out as a block of one slice per shader stage in the current buffer. After a draw the block is
// copied forward, so the next draw starts with the same values and only changed ones are written; the
// bound region of a draw is never written again. A buffer the GPU may still read is never reused: the
// ring makes a fresh one instead of waiting.
//
// All of it runs on the thread that drives the device, except SetCompletedFrame (completion handlers).

#include "Platform/Metal/Metal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

class ConstantBufferRingMetal
{
public:
    static constexpr int kBufferSize = 524288;
    static constexpr int kBlockAlignment = 64;
    static constexpr int kBufferCount = 4;

    explicit ConstantBufferRingMetal(mtl::DevicePtr device);
    ~ConstantBufferRingMetal() { Reset(); }
    ConstantBufferRingMetal(const ConstantBufferRingMetal&) = delete;
    ConstantBufferRingMetal& operator=(const ConstantBufferRingMetal&) = delete;

    void Reset();
    void BeginFrame(uint32_t frameNumber);
    // Any thread: the newest frame whose command buffer has completed.
    void SetCompletedFrame(uint32_t frameNumber) { m_CompletedFrame.store(int32_t(frameNumber)); }
    int32_t GetCompletedFrame() const { return m_CompletedFrame.load(); }
    void BeginBlock();
    // stage 1 vertex, 2 fragment.
    void ReserveStage(int stage, int size);
    void EndLayout();
    // Binds the stage's slice at buffer index 0 (stage 1 the vertex slice, any other the fragment one).
    void Bind(int stage, mtl::RenderCommandEncoder& encoder) const;
    void CommitBlock();

    // Where a stage's values go for the current draw.
    uint8_t* GetStageData(int stage) const { return m_Contents + m_BlockStart + m_StageOffset[ClampStage(stage)]; }
    int GetBlockStart() const { return m_BlockStart; }
    int GetBlockSize() const { return m_BlockSize; }
    int GetStageOffset(int stage) const { return m_StageOffset[ClampStage(stage)]; }
    int GetCurrentIndex() const { return m_Current; }
    const mtl::BufferPtr& GetCurrentBuffer() const { return m_Buffers[m_Current]; }

private:
    static int ClampStage(int stage) { return stage >= 0 && stage < 6 ? stage : 0; }
    void NextBuffer(size_t minimumSize);
    int CurrentCapacity() const
    {
        return m_Buffers[m_Current] != nullptr ? int(std::min<size_t>(m_Buffers[m_Current]->GetLength(), 1u << 30)) : 0;
    }

    mtl::DevicePtr m_Device;
    int32_t m_BlockStart = 0;
    int32_t m_StageOffset[6] = {};
    int32_t m_BlockSize = 0;
    mtl::BufferPtr m_Buffers[kBufferCount];
    uint8_t* m_Contents = nullptr;
    int32_t m_Current = 0;
    uint32_t m_FrameNumber = 0;
    std::atomic<int32_t> m_CompletedFrame{0};
    int32_t m_UsedInFrame[kBufferCount] = {};
};
