/*
 * Gives each draw a block of constants in the current buffer and moves to another buffer when a
 * block no longer fits. BeginFrame comes first; a layout is then made by BeginBlock, one
 * ReserveStage per stage used, and EndLayout, in that order. Values are written through the stage
 * pointers, Bind sets the slice offsets, and CommitBlock after the draw carries the values into
 * the next block.
 */
#include "Runtime/GfxDevice/Metal/ConstantBufferRingMetal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

ConstantBufferRingMetal::ConstantBufferRingMetal(mtl::DevicePtr device) : m_Device(std::move(device))
{
    Reset();
}

void ConstantBufferRingMetal::Reset()
{
    for (int i = 0; i < kBufferCount; ++i)
    {
        m_Buffers[i] = nullptr;
        m_UsedInFrame[i] = 0;
    }
    m_Current = 0;
    m_Contents = nullptr;
    m_BlockStart = 0;
    m_BlockSize = 0;
    for (int32_t& offset : m_StageOffset)
        offset = 0;
}

void ConstantBufferRingMetal::NextBuffer(size_t minimumSize)
{
    m_Current = (m_Current + 1) % kBufferCount;
    // A signed difference: the GPU may still read a buffer taken in a frame after the completed one.
    const int32_t inFlight = int32_t(uint32_t(m_UsedInFrame[m_Current]) - uint32_t(m_CompletedFrame.load()));
    const size_t size = std::max(minimumSize, size_t(kBufferSize));
    // A slot used in frame 7 with frame 5 completed gives 2 and gets a fresh buffer; with frame 7
    // completed it gives 0, and a large enough buffer is reused.
    if (m_Buffers[m_Current] == nullptr || inFlight > 0 || m_Buffers[m_Current]->GetLength() < size)
    {
        mtl::BufferPtr buffer = m_Device != nullptr ? m_Device->NewBuffer(size) : std::make_shared<mtl::Buffer>(size);
        char label[32];
        std::snprintf(label, sizeof(label), "ConstBuffer_%i", int(m_FrameNumber));
        buffer->SetLabel(label);
        m_Buffers[m_Current] = std::move(buffer);
    }
    m_UsedInFrame[m_Current] = int32_t(m_FrameNumber);
    m_Contents = static_cast<uint8_t*>(m_Buffers[m_Current]->Contents());
    m_BlockStart = 0;
}

void ConstantBufferRingMetal::BeginFrame(uint32_t frameNumber)
{
    m_FrameNumber = frameNumber;
    // A frame moves to another slot even if the current buffer has room, since m_UsedInFrame keeps
    // a single frame per slot.
    NextBuffer(0);
    m_BlockSize = 0;
    for (int32_t& offset : m_StageOffset)
        offset = 0;
}

void ConstantBufferRingMetal::BeginBlock()
{
    m_BlockStart += m_BlockSize;
    m_BlockSize = 0;
    for (int32_t& offset : m_StageOffset)
        offset = 0;
}

void ConstantBufferRingMetal::ReserveStage(int stage, int size)
{
    m_StageOffset[ClampStage(stage)] = m_BlockSize;
    m_BlockSize += size > 0 ? size : 0;
}

void ConstantBufferRingMetal::EndLayout()
{
    // Stage sizes of 80 and 20 make 100 bytes, rounded up here to 128, so the block after this one
    // also starts on a 64-byte boundary.
    m_BlockSize = (m_BlockSize + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    if (m_BlockStart + m_BlockSize > CurrentCapacity())
        NextBuffer(size_t(m_BlockSize));   // a block above the buffer size gets a buffer of its own size
}

void ConstantBufferRingMetal::Bind(int stage, mtl::RenderCommandEncoder& encoder) const
{
    if (stage == 1)
        encoder.SetVertexBuffer(m_Buffers[m_Current], size_t(m_BlockStart + m_StageOffset[1]), 0);
    else
        encoder.SetFragmentBuffer(m_Buffers[m_Current], size_t(m_BlockStart + m_StageOffset[2]), 0);
}

void ConstantBufferRingMetal::CommitBlock()
{
    if (m_BlockSize <= 0 || m_Contents == nullptr)
        return;
    const int32_t source = m_BlockStart;
    m_BlockStart += m_BlockSize;
    if (m_BlockStart + m_BlockSize <= CurrentCapacity())
    {
        std::memcpy(m_Contents + m_BlockStart, m_Contents + source, size_t(m_BlockSize));
        return;
    }
    // Taken before NextBuffer, which moves m_Current and m_Contents on and sets the block start to
    // 0; the old block is copied from here.
    const mtl::BufferPtr previous = m_Buffers[m_Current];
    const uint8_t* previousContents = static_cast<const uint8_t*>(previous->Contents());
    NextBuffer(size_t(m_BlockSize));
    std::memcpy(m_Contents, previousContents + source, size_t(m_BlockSize));
}
