// The engine's global allocation operators: every new and delete of the process, the standard
// library's included, goes through the memory manager under the label "NewDelete". All forms live in
// this one file so that the linker takes them together; a form left to the standard library would
// hand our blocks to the system heap.
#include "Runtime/Core/Memory/MemoryManager.h"

#include <new>

namespace
{
    inline size_t AlignmentOf(std::align_val_t alignment)
    {
        const size_t value = static_cast<size_t>(alignment);
        return value != 0 ? value : 16;
    }

    // The throwing forms never return null: the manager has reported the failure, then we throw.
    inline void* NewOrThrow(size_t size, size_t alignment, const char* file)
    {
        void* block = GetMemoryManager().Allocate(size != 0 ? size : 4, static_cast<int>(alignment), kMemNewDelete,
                                                  kAllocateOptionNone, file, 0);
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }

    inline void* NewOrNull(size_t size, size_t alignment)
    {
        return GetMemoryManager().Allocate(size, static_cast<int>(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
    }

    inline void Delete(void* block)
    {
        GetMemoryManager().Deallocate(block, kMemNewDelete);
    }
}

void* operator new(size_t size) { return NewOrThrow(size, 16, "Overloaded New"); }
void* operator new[](size_t size) { return NewOrThrow(size, 16, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size, 16); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size, 16); }
void* operator new(size_t size, std::align_val_t alignment) { return NewOrThrow(size, AlignmentOf(alignment), "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment) { return NewOrThrow(size, AlignmentOf(alignment), "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewOrNull(size, AlignmentOf(alignment)); }
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return NewOrNull(size, AlignmentOf(alignment)); }

void operator delete(void* block) noexcept { Delete(block); }
void operator delete[](void* block) noexcept { Delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Delete(block); }
void operator delete(void* block, size_t) noexcept { Delete(block); }
void operator delete[](void* block, size_t) noexcept { Delete(block); }
void operator delete(void* block, std::align_val_t) noexcept { Delete(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Delete(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { Delete(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { Delete(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Delete(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Delete(block); }
