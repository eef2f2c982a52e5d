#pragma once

#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>

// Whether pointer fields of blobs built for the target platform are 8 bytes wide (the 64-bit targets
// -2, 19, 22, 24 and 25) rather than 4.
bool IsSpecialBindingType(int targetPlatform);

// Where BeginOffsetPtr put a pointer field and its target, for EndOffsetPtr. A null pointer holds
// kNullBlobPosition in all three.
struct BlobPointerState
{
    uint64_t field;
    uint64_t target;
    uint64_t bufferSize;
};

const uint64_t kNullBlobPosition = 0xFFFFF;

// Lays out a relocatable blob in a byte buffer: a root structure, then the data its pointer fields point
// to, each pointer stored as the offset of its target from the pointer field itself. Pointer fields are
// 4 bytes, 8 on 64-bit targets, and 16 (an 8-byte offset and 8 spare bytes) for target -2.
//
// A structure's blob function: when IsPending(), Push its size and alignment; for each pointer field
// BeginOffsetPtr, then for a non-null pointer transfer the target structure (which pushes its own block)
// and Pop it, then EndOffsetPtr; scalar fields go through Transfer; finally Pop its own block.
class BlobWriteTransfer
{
public:
    enum { kSwapBytes = 0x200 };

    BlobWriteTransfer(DynamicArray<uint8_t>& buffer, uint32_t transferFlags, int targetPlatform);

    // Starts a block for a structure of size bytes at the next multiple of alignment (a power of two).
    void Push(size_t size, const void* source, size_t alignment);
    // Ends the top block; the caller's, once its structure is complete.
    void Pop() { m_Blocks.pop_back(); }

    void BeginOffsetPtr(bool notNull, BlobPointerState* state, size_t alignment);
    // With reuse on, points the field at an identical earlier copy of the data just written, if any,
    // and drops the new copy.
    void EndOffsetPtr(const BlobPointerState& state, size_t alignment);

    // A scalar field of the top block, at its natural alignment within the structure.
    template<class T>
    void Transfer(const T& value, const char* name);

    // Alignment is explicit in Push.
    void Align() {}

    bool UsesWidePointers() const { return m_TargetPlatform == -2; }
    bool IsPending() const { return m_Pending; }
    void SetReuseIdenticalData(bool reuse) { m_Reuse = reuse; }
    uint32_t GetFlags() const { return m_Flags; }
    size_t GetPointerSize() const { return UsesWidePointers() ? 16 : (m_WidePointers ? 8 : 4); }

private:
    struct Block
    {
        uint64_t start;
        uint64_t cursor;
        const void* source;
        uint64_t size;
    };

    void WriteOffset(uint64_t position, int64_t offset);
    void WriteBytes(uint64_t position, const void* bytes, size_t size);

    uint32_t m_Flags;
    DynamicArray<uint8_t>* m_Buffer;
    int m_TargetPlatform;
    bool m_Pending;
    bool m_Reuse;
    bool m_WidePointers;
    bool m_SwapBytes;
    std::deque<Block> m_Blocks;
};

template<class T>
void BlobWriteTransfer::Transfer(const T& value, const char*)
{
    static_assert(std::is_arithmetic<T>::value, "blob fields are scalars; structures and pointers have their own calls");
    Block& top = m_Blocks.back();
    top.cursor = (top.cursor + alignof(T) - 1) & ~static_cast<uint64_t>(alignof(T) - 1);
    WriteBytes(top.start + top.cursor, &value, sizeof(T));
    top.cursor += sizeof(T);
}
