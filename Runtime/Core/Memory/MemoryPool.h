#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Blocks of one fixed size carved from larger chunks (bubbles) taken from the memory manager and kept
// until the pool is destroyed. Released blocks go onto a free list and are reused last-freed first.
// No lock: a pool is used by one thread at a time. Releasing a foreign block or a block twice is not
// detected.
class MemoryPool
{
public:
    // Blocks are at least 8 bytes (a free block holds the link to the next); a bubble holds at least
    // one block. threadSafe is accepted for the callers' sake but the pool never locks; the name is
    // not kept.
    MemoryPool(bool threadSafe, const char* name, int blockSize, int bubbleSize, MemoryLabel label);
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A block, or null (after a report) for a size above the block size or when no bubble can be had.
    void* Allocate();
    void* Allocate(size_t size);
    void Deallocate(void* block);

    size_t GetBlockSize() const { return m_BlockSize; }
    int GetBubbleCount() const { return m_BubbleCount; }
    // Whether the block lies in one of the pool's bubbles.
    bool Owns(const void* block) const;
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }

private:
    void AddBubble();

    uint32_t m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    void** m_Bubbles;
    int m_BubbleCount;
    int m_BubbleCapacity;
    void* m_FreeList;
    MemoryLabel m_Label;
};

// Adds a general-purpose pool to the process-wide registry, whose shutdown destroys it.
void RegisterMemoryPool(MemoryPool* pool);
// Start-up and shutdown of the registry (run once each, from the engine's start-up callbacks).
void MemoryPoolRegistryStartup();
void MemoryPoolRegistryShutdown();

// A subsystem's general-purpose pool: "mempoolalloc", blocks of the holder's size in bubbles of 32768
// bytes under the label PoolAlloc, made and registered on the first Get. The registry's shutdown destroys
// it; a Get after that makes a new one.
class GeneralMemoryPool
{
public:
    static constexpr int kBubbleSize = 32768;

    constexpr explicit GeneralMemoryPool(int blockSize) : m_BlockSize(blockSize), m_Pool(nullptr), m_Generation(0) {}
    MemoryPool* Get();
    size_t GetBlockSize() const { return size_t(m_BlockSize); }
    // Returns a block that Get's pool gave. A block of a pool the registry's shutdown destroyed went with
    // it, so releasing it later (a container that outlives the shutdown) does nothing.
    void Release(void* block);

private:
    int m_BlockSize;
    MemoryPool* m_Pool;
    uint32_t m_Generation;  // the registry's life in which m_Pool was made
};

// A standard allocator for containers whose nodes come from a pool their owner keeps (and destroys after
// them): single objects that fit the pool's blocks come from it, anything else from the heap.
template<class T>
class PoolNodeAllocator
{
public:
    using value_type = T;
    explicit PoolNodeAllocator(MemoryPool* pool) : m_Pool(pool) {}
    template<class U>
    PoolNodeAllocator(const PoolNodeAllocator<U>& other) : m_Pool(other.GetPool())
    {
    }
    T* allocate(size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetBlockSize())
            if (void* block = m_Pool->Allocate())
                return static_cast<T*>(block);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* pointer, size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetBlockSize() && m_Pool->Owns(pointer))
            m_Pool->Deallocate(pointer);
        else
            std::allocator<T>().deallocate(pointer, count);
    }
    MemoryPool* GetPool() const { return m_Pool; }
    template<class U>
    bool operator==(const PoolNodeAllocator<U>& other) const
    {
        return m_Pool == other.GetPool();
    }

private:
    MemoryPool* m_Pool;
};

// A standard allocator for containers whose nodes come from a subsystem's general pool: single objects
// that fit the pool's blocks are taken from it, anything else from the heap.
template<class T, GeneralMemoryPool* Pool>
class GeneralPoolAllocator
{
public:
    using value_type = T;
    template<class U>
    struct rebind
    {
        using other = GeneralPoolAllocator<U, Pool>;
    };

    GeneralPoolAllocator() = default;
    template<class U>
    GeneralPoolAllocator(const GeneralPoolAllocator<U, Pool>&)
    {
    }

    T* allocate(size_t count)
    {
        if (!FromPool(count))
            return std::allocator<T>().allocate(count);
        MemoryPool* pool = Pool->Get();
        void* block = pool != nullptr ? pool->Allocate() : nullptr;
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* pointer, size_t count)
    {
        if (FromPool(count))
            Pool->Release(pointer);
        else
            std::allocator<T>().deallocate(pointer, count);
    }
    template<class U>
    bool operator==(const GeneralPoolAllocator<U, Pool>&) const
    {
        return true;
    }

private:
    static bool FromPool(size_t count)
    {
        return count == 1 && sizeof(T) <= Pool->GetBlockSize() && alignof(T) <= 16;
    }
};

// The pool of one class's objects, for the class's operator new and delete. Defined at namespace scope:
// the engine's start-up callbacks make every such pool and its shutdown callbacks destroy them (releases
// after that are ignored); hosts that never run the callbacks get a pool on its first allocation.
class ClassMemoryPool
{
public:
    ClassMemoryPool(const char* name, size_t blockSize, int bubbleSize, MemoryLabel label);
    ClassMemoryPool(const ClassMemoryPool&) = delete;
    ClassMemoryPool& operator=(const ClassMemoryPool&) = delete;

    // A block for an object of size bytes (at most the block size); throws std::bad_alloc when none can
    // be had.
    void* Allocate(size_t size);
    void Deallocate(void* block);
    // The pool, or null outside its life.
    MemoryPool* GetPool() const { return m_Pool; }

    static void CreateAll();
    static void DestroyAll();

private:
    void Create();
    void Destroy();

    const char* m_Name;
    size_t m_BlockSize;
    int m_BubbleSize;
    MemoryLabel m_Label;
    MemoryPool* m_Pool;
    ClassMemoryPool* m_Next;  // the process-wide list of class pools
};

// Integer slot numbers handed out from 1 upward and reused last-released first; slot 0 is reserved.
class IndexFreeList
{
public:
    IndexFreeList();
    ~IndexFreeList();

    IndexFreeList(const IndexFreeList&) = delete;
    IndexFreeList& operator=(const IndexFreeList&) = delete;

    uint32_t Allocate();
    void Release(uint32_t slot);

private:
    int32_t* m_Next;    // entry i of a free slot is the next free slot
    uint32_t m_Size;
    uint32_t m_Capacity;
    uint32_t m_Head;
};
