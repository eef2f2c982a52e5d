#pragma once

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/TempString.h"

#include <cstddef>
#include <cstdint>

// Routes every allocation of the engine to the allocator of its memory label. Until the main thread's
// first ThreadInitialize builds the default allocators, and again after its ThreadCleanup, every label
// is served by one fallback heap ("ALLOC_FALLBACK"). The manager and its allocators live in a static
// placement area and need no heap to exist, so the global allocation operators work from the first
// static initialiser on.
//
// The manager takes no lock: its tables are written only while no other engine thread allocates (the
// main thread's initialisation and shutdown), and each allocator locks itself.
class MemoryManager
{
public:
    enum
    {
        kMaxRegisteredAllocators = 16,
        kMainThreadTempSize = 512 * 1024,
        kThreadTempSize = 64 * 1024
    };

    // The manager places its allocators in area; the process-wide instance uses its static area.
    MemoryManager(void* area, size_t areaSize);
    // Only a manager built by CreateInArea is ever destroyed (the process-wide one lives on): returns
    // the fallback heap's pools to the system.
    ~MemoryManager();
    // Builds a manager at the start of area, which must hold GetPlacementAreaSize() bytes aligned to
    // 16, followed by its allocators.
    static MemoryManager* CreateInArea(void* area);
    static size_t GetPlacementAreaSize();

    void* Allocate(size_t size, int alignment, MemoryLabel label, int options = kAllocateOptionNone, const char* file = "", int line = 0);
    void Deallocate(void* pointer, MemoryLabel label);
    void* Reallocate(void* pointer, size_t size, int alignment, MemoryLabel label, int options = kAllocateOptionNone, const char* file = "", int line = 0);

    // The allocator of a built-in label; null for other numbers (no custom label is registered, and
    // requests under one are served as the label "Default").
    BaseAllocator* GetAllocator(MemoryLabel label) const;
    BaseAllocator* GetAllocatorContainingPtr(const void* pointer) const;
    // Releases a block through whichever allocator owns it. A block that no allocator claims is
    // reported and leaked while initialised (it is nothing the system heap could take back either),
    // and ignored otherwise (after shutdown it belonged to a destroyed allocator).
    void FreeWithoutLabel(void* pointer);

    void InitializeDefaultAllocators();
    // Gives the calling thread its temporary stack allocator of tempSize bytes (0: 512 KiB on the main
    // thread, 64 KiB elsewhere); the main thread's first call builds the default allocators.
    void ThreadInitialize(size_t tempSize = 0);
    // Releases the calling thread's per-thread allocators; on the main thread also tears the default
    // allocators down, after which the fallback heap serves every label again.
    void ThreadCleanup();
    void FrameMaintenance(bool cleanup);
    // Resizes the calling thread's (empty) temporary stack.
    void SetTempAllocatorSize(size_t size);

    void ReportOutOfMemory(size_t size, int alignment, MemoryLabel label, int line, const char* file);
    // Appends each registered allocator's used, peak and reserved bytes.
    void GetMemoryOverview(TempString& text) const;

    // Called around the scan of the managed heap by the collector of unreferenced assets.
    void BeginHeapScan() {}
    void EndHeapScan() {}

    bool IsInitialized() const { return m_Initialized; }
    int GetRegisteredAllocatorCount() const { return m_RegisteredCount; }
    BaseAllocator* GetRegisteredAllocator(int index) const { return m_Registered[index]; }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    TLSAllocator<StackAllocator>* GetTempAllocator() const { return m_TempAllocator; }

private:
    // Everything but the inline bump and pop of the calling thread's temporary stack.
    void* AllocateOutOfLine(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
    void DeallocateOutOfLine(void* pointer, MemoryLabel label);
    // A request larger than the machine's memory: reported as out of memory (unless it may fail) and
    // answered with null before any allocator is asked.
    void* RefuseAllocation(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
    // The calling thread's stack for temporary memory, when the manager serves that label from it.
    StackAllocator* InlineTempStack() const;

    void* PlaceInArea(size_t size);
    template<class T, class... Args> T* Place(Args&&... args);
    void RegisterAllocator(BaseAllocator* allocator);
    void PointAllLabelsAt(BaseAllocator* allocator);
    BaseAllocator* AllocatorOrDefault(MemoryLabel label) const;

    char* m_Area;
    size_t m_AreaSize;
    size_t m_AreaUsed;

    int m_RegisteredCount;
    BaseAllocator* m_Registered[kMaxRegisteredAllocators];
    bool m_DefaultsBuilt;
    bool m_Initialized;
    TLSAllocator<StackAllocator>* m_TempAllocator;
    BaseAllocator* m_FallbackAllocator;
    BaseAllocator* m_Labels[kMemLabelCount];
};

inline StackAllocator* MemoryManager::InlineTempStack() const
{
#if VORNA_SYSTEM_ALLOCATOR
    return nullptr;
#else
    return m_Initialized ? static_cast<StackAllocator*>(tTempThreadAllocator) : nullptr;
#endif
}

// Temporary memory is the engine's most frequent request, so its common case (alignment 16 or less, room
// on the stack, released in order) stays inline here; the rest takes the out-of-line path.
inline void* MemoryManager::Allocate(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line)
{
    if (label == kMemTempAlloc && static_cast<unsigned>(alignment) - 1 < 16u)
    {
        if (StackAllocator* stack = InlineTempStack())
        {
            if (void* block = stack->TryAllocateOnTop(size))
                return block;
        }
    }
    return AllocateOutOfLine(size, alignment, label, options, file, line);
}

inline void MemoryManager::Deallocate(void* pointer, MemoryLabel label)
{
    if (label == kMemTempAlloc)
    {
        StackAllocator* stack = InlineTempStack();
        if (stack != nullptr && stack->TryReleaseTop(pointer))
            return;
    }
    DeallocateOutOfLine(pointer, label);
}

namespace MemoryManagerDetail { extern MemoryManager* gMemoryManager; MemoryManager* CreateMemoryManager(); }

// The process-wide manager, built on the first call (during single-threaded static initialisation).
inline MemoryManager& GetMemoryManager()
{
    MemoryManager* manager = MemoryManagerDetail::gMemoryManager;
    return manager != nullptr ? *manager : *MemoryManagerDetail::CreateMemoryManager();
}
