/*
 * Builds the blob by appending blocks to one growing buffer while a stack tracks the structures
 * still being filled. Push reserves space, BeginOffsetPtr stores the distance to where the next
 * Push will land, and EndOffsetPtr may redirect it to an earlier copy. Fields go in at the top
 * block's cursor, so each Push needs its Pop before the parent continues.
 */
#include "Runtime/Serialize/BlobWriteTransfer.h"

#include <algorithm>

bool IsSpecialBindingType(int targetPlatform)
{
    switch (targetPlatform)
    {
        case -2:
        case 19:
        case 22:
        case 24:
        case 25:
            return true;
        default:
            return false;
    }
}

namespace
{
    uint64_t RoundUp(uint64_t value, uint64_t alignment)
    {
        // The mask needs a power of two: 13 at alignment 8 becomes 20 & ~7 = 16.
        return (value + alignment - 1) & ~(alignment - 1);
    }
}

BlobWriteTransfer::BlobWriteTransfer(DynamicArray<uint8_t>& buffer, uint32_t transferFlags, int targetPlatform)
    : m_Flags(transferFlags)
    , m_Buffer(&buffer)
    , m_TargetPlatform(targetPlatform)
    , m_Pending(true)
    , m_Reuse(false)
    , m_WidePointers(IsSpecialBindingType(targetPlatform))
    , m_SwapBytes((transferFlags & kSwapBytes) != 0)
{
}

void BlobWriteTransfer::Push(size_t size, const void* source, size_t alignment)
{
    const uint64_t start = RoundUp(m_Buffer->Size(), alignment);
    m_Blocks.push_back(Block{start, 0, source, size});
    // Growth is exact: the blob is built once and its buffer should end at its final size.
    m_Buffer->ResizeInitialized(static_cast<size_t>(start + size), 0);
    m_Pending = false;
}

void BlobWriteTransfer::WriteBytes(uint64_t position, const void* bytes, size_t size)
{
    uint8_t* out = m_Buffer->Data() + position;
    std::memcpy(out, bytes, size);
    if (m_SwapBytes)
        std::reverse(out, out + size);
}

void BlobWriteTransfer::WriteOffset(uint64_t position, int64_t offset)
{
    if (m_WidePointers)
        WriteBytes(position, &offset, 8);
    else
    {
        // Narrowed before writing, so byte swapping reverses just the four stored bytes.
        const int32_t low = static_cast<int32_t>(offset);
        WriteBytes(position, &low, 4);
    }
}

void BlobWriteTransfer::BeginOffsetPtr(bool notNull, BlobPointerState* state, size_t alignment)
{
    m_Pending = notNull;
    Block& top = m_Blocks.back();
    // Must equal the start the next Push computes, so both need the same alignment and no growth
    // in between. With size 20, alignment 8 and the field at 4, the target is 24 and the stored
    // offset 20.
    const uint64_t target = RoundUp(m_Buffer->Size(), alignment);
    const uint64_t field = top.start + top.cursor;
    WriteOffset(field, notNull ? static_cast<int64_t>(target - field) : 0);
    if (state != nullptr)
    {
        if (notNull)
            *state = BlobPointerState{field, target, m_Buffer->Size()};
        else
            *state = BlobPointerState{kNullBlobPosition, kNullBlobPosition, kNullBlobPosition};
    }
    top.cursor += m_WidePointers ? 8 : 4;
    if (UsesWidePointers())
        top.cursor += 8;
}

void BlobWriteTransfer::EndOffsetPtr(const BlobPointerState& state, size_t alignment)
{
    if (!m_Reuse || state.target == kNullBlobPosition || state.target == 0)
        return;
    const uint8_t* data = m_Buffer->Data();
    const uint64_t length = m_Buffer->Size() - state.target;
    // Stepping by the alignment keeps a reused target aligned; the lowest match wins.
    for (uint64_t p = 0; p < state.target; p += alignment)
    {
        if (std::memcmp(data + p, data + state.target, length) != 0)
            continue;
        WriteOffset(state.field, static_cast<int64_t>(p) - static_cast<int64_t>(state.field));
        // The saved size predates the padding, so that goes too: the buffer returns to 20, not 24.
        m_Buffer->ResizeUninitialized(static_cast<size_t>(state.bufferSize));
        return;
    }
}
