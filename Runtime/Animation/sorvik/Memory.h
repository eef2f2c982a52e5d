#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace sorvik
{
namespace memory
{
    // Every runtime record and constant blob is made through one of these. Alignments are powers of two.
    class Allocator
    {
    public:
        virtual void* Allocate(size_t size, size_t alignment) = 0;
        virtual void Deallocate(void* address) = 0;

        // Allocates and default-constructs one record; null when the allocator fails.
        template<class T>
        T* Construct(size_t alignment = alignof(T))
        {
            void* address = Allocate(sizeof(T), alignment);
            return address != nullptr ? new (address) T() : nullptr;
        }

    protected:
        ~Allocator() = default;
    };

    // The engine heap under one memory label.
    class SorvikAllocator final : public Allocator
    {
    public:
        explicit SorvikAllocator(MemoryLabel label) : m_Label(label) {}

        void* Allocate(size_t size, size_t alignment) override;
        void Deallocate(void* address) override;

    private:
        MemoryLabel m_Label;
    };

    // Hands out a caller's buffer front to back and never frees; answers null rather than overflow.
    class InPlaceAllocator final : public Allocator
    {
    public:
        InPlaceAllocator(void* buffer, size_t size)
            : m_Cursor(static_cast<uint8_t*>(buffer)), m_BufferStart(static_cast<uint8_t*>(buffer)), m_BufferSize(size) {}

        void* Allocate(size_t size, size_t alignment) override;
        void Deallocate(void*) override {}

    private:
        uint8_t* m_Cursor;
        uint8_t* m_BufferStart;
        size_t m_BufferSize;
    };

    // The allocator of constant blobs: records are cut one after another from a chain of blocks, which
    // are freed only all together (Reset, destruction).
    class ChainedAllocator final : public Allocator
    {
    public:
        // Block size of the clip, avatar and controller blobs.
        static constexpr uint64_t kAssetBlockSize = 4096;

        explicit ChainedAllocator(uint64_t blockSize) : m_BlockSize(blockSize) {}
        ~ChainedAllocator() { Reset(); }
        ChainedAllocator(const ChainedAllocator&) = delete;
        ChainedAllocator& operator=(const ChainedAllocator&) = delete;

        void* Allocate(size_t size, size_t alignment) override;
        void Deallocate(void*) override {}

        // Opens a block for a blob of known size (its serialized byte count): exactly that size when the
        // allocator has no block yet, so that the blob read afterwards lands in one block.
        void AddBlock(uint64_t size);
        void Reset();

        uint64_t GetBlockSize() const { return m_BlockSize; }
        // The tail block's capacity, the bytes left after its cursor and the head block's capacity (0
        // without a block).
        uint64_t GetTailCapacity() const;
        uint64_t GetFirstBlockCapacity() const { return m_Head != nullptr ? m_Head->capacity : 0; }
        uint64_t GetTailBytesLeft() const;
        int GetBlockCount() const;

    private:
        struct Block
        {
            Block* next;
            uint8_t* dataStart;
            uint64_t capacity;
        };

        // Opens a block of the capacity and links it after the tail; false when the memory manager fails.
        bool OpenBlock(uint64_t capacity);

        Block* m_Head = nullptr;
        Block* m_Tail = nullptr;
        uint8_t* m_Cursor = nullptr;
        uint64_t m_BlockSize;
    };
}
}
