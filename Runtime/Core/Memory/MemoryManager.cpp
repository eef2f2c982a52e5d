/*
 * Sends each request to the allocator its label selects, and finds the real owner when a block
 * turns out to live elsewhere. Allocators are constructed in place in a static area, first the
 * fallback heap and later the defaults, which take over once m_Initialized is set. Temporary
 * requests try the calling thread's stack and spill into the default allocator, so the release and
 * resize paths have to consider both. Shutdown on the main thread destroys the defaults and points
 * the label table back at the fallback heap, which can still release blocks it handed out earlier.
 */
#include "Runtime/Core/Memory/MemoryManager.h"

#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/VornaDefaultAllocator.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

typedef VornaDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef DynamicHeapAllocator<LowLevelAllocator> FallbackAllocator;
typedef TLSAllocator<StackAllocator> TempAllocatorType;

namespace
{
    const size_t kPlacementAlignment = 16;
    const uint32_t kFallbackPoolSize = 1024 * 1024;

    // Rounds up to the next multiple of 16, so that each object placed after another stays
    // aligned: 40 becomes 48, and 48 stays 48.
    constexpr size_t Placed(size_t bytes) { return (bytes + kPlacementAlignment - 1) & ~(kPlacementAlignment - 1); }

    // The manager, the fallback heap and the allocators InitializeDefaultAllocators builds.
    constexpr size_t kPlacementAreaSize =
        Placed(sizeof(MemoryManager)) + Placed(sizeof(FallbackAllocator)) + Placed(sizeof(TempAllocatorType)) +
        4 * Placed(sizeof(DefaultAllocator)) + Placed(sizeof(IphoneNewLabelAllocator));

    // Zero-initialised static storage, which exists before any constructor runs. Its size is a sum
    // over the placed types, so an allocator added to the defaults must be added to that sum too.
    alignas(kPlacementAlignment) char gPlacementArea[kPlacementAreaSize];

    // Setting the low four bits before adding 1 gives at least 16: 8 becomes 16 (7 | 15 is 15),
    // while 32 stays 32 (31 | 15 is 31).
    inline int RaiseAlignment(int alignment)
    {
        return static_cast<int>(((static_cast<uint32_t>(alignment) - 1) | 15) + 1);
    }

    // Set while this thread builds an out-of-memory report: the report allocates, and a failure there
    // must not start another report.
    thread_local bool tReportingOutOfMemory = false;

    // The machine's physical memory in bytes: no larger block can ever be used. Asking an allocator for
    // one anyway may reserve address space for nothing or, under a sanitizer, stop the process.
    size_t LargestUsableBlockSize()
    {
        // Computed once, on the first call. If sysconf cannot tell, SIZE_MAX is used and no
        // request counts as too large.
        static const size_t largest = [] {
            const long pages = sysconf(_SC_PHYS_PAGES);
            const long pageSize = sysconf(_SC_PAGESIZE);
            return pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) : SIZE_MAX;
        }();
        return largest;
    }

#if VORNA_SYSTEM_ALLOCATOR
    // Everything from the system heap, so that sanitizers and valgrind see every block.
    void* SystemAllocate(size_t size, int alignment)
    {
        void* block = nullptr;
        // A size of 0 is raised to 1, so that the request still yields a block of its own.
        return posix_memalign(&block, static_cast<size_t>(alignment), size != 0 ? size : 1) == 0 ? block : nullptr;
    }

    void* SystemReallocate(void* pointer, size_t size, int alignment)
    {
        void* block = SystemAllocate(size, alignment);
        if (block != nullptr && pointer != nullptr)
        {
            // The requested size is not recorded here, so the usable size, which may be larger,
            // bounds the read; the new size bounds the write. When the new block cannot be had,
            // the old one is left untouched.
            memcpy(block, pointer, std::min(size, malloc_usable_size(pointer)));
            free(pointer);
        }
        return block;
    }
#endif
}

namespace MemoryManagerDetail
{
    // A constant initialiser, so the pointer is already null when the first static constructor
    // allocates, and no later initialisation resets it.
    MemoryManager* gMemoryManager = nullptr;

    MemoryManager* CreateMemoryManager()
    {
        if (gMemoryManager == nullptr)
            gMemoryManager = MemoryManager::CreateInArea(gPlacementArea);
        return gMemoryManager;
    }
}

size_t MemoryManager::GetPlacementAreaSize()
{
    return kPlacementAreaSize;
}

MemoryManager* MemoryManager::CreateInArea(void* area)
{
    char* start = static_cast<char*>(area);
    // The manager occupies the front of the area and receives the remainder for its allocators, so
    // the two never overlap.
    return new (start) MemoryManager(start + Placed(sizeof(MemoryManager)), kPlacementAreaSize - Placed(sizeof(MemoryManager)));
}

MemoryManager::~MemoryManager()
{
    // Built with placement new, so only the destructor is run; the storage is part of the area and
    // is not freed.
    m_FallbackAllocator->~BaseAllocator();
}

MemoryManager::MemoryManager(void* area, size_t areaSize)
    : m_Area(static_cast<char*>(area))
    , m_AreaSize(areaSize)
    , m_AreaUsed(0)
    , m_RegisteredCount(0)
    , m_Registered()
    , m_DefaultsBuilt(false)
    , m_Initialized(false)
    , m_TempAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
{
    // The area members must be set by now, because placing the fallback heap advances m_AreaUsed.
    // The label table has no initialiser of its own and is filled by the next call.
    m_FallbackAllocator = Place<FallbackAllocator>(kFallbackPoolSize, 0, true, "ALLOC_FALLBACK");
    PointAllLabelsAt(m_FallbackAllocator);
}

// Hands out the area front to back and never takes space back, so a destroyed allocator's place is
// not used again.
void* MemoryManager::PlaceInArea(size_t size)
{
    const size_t placed = Placed(size);
    if (m_AreaUsed + placed > m_AreaSize)
    {
        // A programming error: the area is sized from the objects placed in it. Not the error report:
        // it allocates, and the allocators are what is being placed.
        fprintf(stderr, "MemoryManager: the static placement area is too small\n");
        abort();
    }
    void* place = m_Area + m_AreaUsed;
    m_AreaUsed += placed;
    return place;
}

// The object lives in the area, so it must be ended by an explicit destructor call and never by
// delete.
template<class T, class... Args>
T* MemoryManager::Place(Args&&... args)
{
    return new (PlaceInArea(sizeof(T))) T(std::forward<Args>(args)...);
}

void MemoryManager::PointAllLabelsAt(BaseAllocator* allocator)
{
    std::fill(m_Labels, m_Labels + kMemLabelCount, allocator);
}

// The order of registration is also the order in which owners are searched for, and the reverse of
// the order of destruction at shutdown.
void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    m_Registered[m_RegisteredCount++] = allocator;
}

BaseAllocator* MemoryManager::GetAllocator(MemoryLabel label) const
{
    return label >= 0 && label < kMemLabelCount ? m_Labels[label] : nullptr;
}

// A number outside the built-in labels is served as the default label, where GetAllocator would
// answer null.
BaseAllocator* MemoryManager::AllocatorOrDefault(MemoryLabel label) const
{
    return label >= 0 && label < kMemLabelCount ? m_Labels[label] : m_Labels[kMemDefault];
}

void MemoryManager::InitializeDefaultAllocators()
{
    // Deliberately left out of the registered list: it is searched last for owners, is destroyed
    // separately and does not appear in the memory overview.
    m_TempAllocator = Place<TempAllocatorType>("ALLOC_TEMP_THREAD", this);

    BaseAllocator* defaultAllocator = Place<DefaultAllocator>("ALLOC_DEFAULT");
    RegisterAllocator(defaultAllocator);
    // Must come before the single assignments below, which override entries of the table; run
    // later, it would undo them.
    PointAllLabelsAt(defaultAllocator);
    m_Labels[kMemTempAlloc] = m_TempAllocator;
    // Stays on the fallback heap, which outlives the shutdown of the default allocators, so these
    // blocks remain valid afterwards.
    m_Labels[kMemStaticString] = m_FallbackAllocator;

    BaseAllocator* newDelete = Place<IphoneNewLabelAllocator>("IOS new_delete");
    RegisterAllocator(newDelete);
    m_Labels[kMemNewDelete] = newDelete;

    BaseAllocator* gameObject = Place<DefaultAllocator>("ALLOC_GAMEOBJECT");
    RegisterAllocator(gameObject);
    m_Labels[kMemBaseObject] = gameObject;

    BaseAllocator* gfx = Place<DefaultAllocator>("ALLOC_GFX");
    RegisterAllocator(gfx);
    for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        m_Labels[label] = gfx;

    BaseAllocator* profiler = Place<DefaultAllocator>("ALLOC_PROFILER");
    RegisterAllocator(profiler);
    for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_Labels[label] = profiler;

    // Never cleared, unlike m_Initialized, so the defaults are not placed a second time after
    // shutdown, when the area has no room left for them.
    m_DefaultsBuilt = true;
    m_Initialized = true;
}

void* MemoryManager::AllocateOutOfLine(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line)
{
    alignment = RaiseAlignment(alignment);
    if (size > LargestUsableBlockSize())
        return RefuseAllocation(size, alignment, label, options, file, line);
#if VORNA_SYSTEM_ALLOCATOR
    return SystemAllocate(size, alignment);
#endif
    // Before the defaults exist and after shutdown the label plays no part.
    if (!m_Initialized)
        return m_FallbackAllocator->Allocate(size, alignment);

    if (label == kMemTempAlloc)
    {
        // A thread without a stack, or with one that cannot take the request, continues with the
        // default allocator. The label is changed as well, so a later failure is reported under
        // "Default".
        if (StackAllocator* stack = m_TempAllocator->GetThreadAllocator())
        {
            if (void* block = stack->Allocate(size, alignment))
                return block;
        }
        label = kMemDefault;
    }

    void* block = AllocatorOrDefault(label)->Allocate(size, alignment);
    if (block == nullptr && (options & kAllocateMayFail) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return block;
}

void MemoryManager::DeallocateOutOfLine(void* pointer, MemoryLabel label)
{
    if (pointer == nullptr)
        return;
#if VORNA_SYSTEM_ALLOCATOR
    free(pointer);
    return;
#endif
    // In this state the label does not tell the owner, so the block is looked up by address.
    if (!m_Initialized)
    {
        FreeWithoutLabel(pointer);
        return;
    }
    if (label == kMemTempAlloc)
    {
        // A temporary block may have spilled into the default allocator when it was allocated, so
        // a refusal by the stack leads there next.
        StackAllocator* stack = m_TempAllocator->GetThreadAllocator();
        if (stack != nullptr && stack->TryDeallocate(pointer))
            return;
        label = kMemDefault;
    }
    // The label's allocator may not own the block. One allocated under a texture label during
    // static initialisation, for instance, came from the fallback heap, and the search by address
    // finds it there.
    if (!AllocatorOrDefault(label)->TryDeallocate(pointer))
        FreeWithoutLabel(pointer);
}

void* MemoryManager::Reallocate(void* pointer, size_t size, int alignment, MemoryLabel label, int options, const char* file, int line)
{
    if (pointer == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    alignment = RaiseAlignment(alignment);
    if (size > LargestUsableBlockSize())
        return RefuseAllocation(size, alignment, label, options, file, line);
#if VORNA_SYSTEM_ALLOCATOR
    return SystemReallocate(pointer, size, alignment);
#endif
    if (!m_Initialized)
        return m_FallbackAllocator->Reallocate(pointer, size, alignment);

    if (label == kMemTempAlloc)
    {
        // If the stack cannot satisfy the new size, the block still lies in temporary memory. The
        // default allocator then does not claim it, and the move at the end copies it out and
        // releases it from its owner.
        if (m_TempAllocator->Contains(pointer))
        {
            if (void* block = m_TempAllocator->Reallocate(pointer, size, alignment))
                return block;
        }
        label = kMemDefault;
    }

    BaseAllocator* allocator = AllocatorOrDefault(label);
    if (allocator->Contains(pointer))
    {
        void* block = allocator->Reallocate(pointer, size, alignment);
        if (block == nullptr && (options & kAllocateMayFail) == 0)
            ReportOutOfMemory(size, alignment, label, line, file);
        return block;
    }

    // Another allocator owns the block: move it to this label's allocator.
    BaseAllocator* owner = GetAllocatorContainingPtr(pointer);
    if (owner == nullptr)
    {
        // Neither its size nor its owner is known: copying would read past the block.
        ReportError(FormatToString("Could not reallocate memory at %p: no allocator owns it", pointer).c_str(), 269);
        return nullptr;
    }
    // Allocated before the old block is released, so on failure the caller still has the old block
    // and its contents. Allocate has already made any report that is due.
    void* block = Allocate(size, alignment, label, options, file, line);
    if (block == nullptr)
        return nullptr;
    // The smaller size limits the copy: growing from 100 to 200 bytes copies 100, shrinking to 40
    // copies 40.
    memcpy(block, pointer, std::min<uint64_t>(size, owner->GetPtrSize(pointer)));
    owner->Deallocate(pointer);
    return block;
}

// Asks the registered allocators first, then the fallback heap, then temporary memory. After
// shutdown the registered count is 0 and the temporary allocator is null, so only the fallback
// heap is asked.
BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* pointer) const
{
    for (int i = 0; i < m_RegisteredCount; ++i)
    {
        BaseAllocator* allocator = m_Registered[i];
        if (allocator->IsAssigned() && allocator->Contains(pointer))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(pointer))
        return m_FallbackAllocator;
    if (m_TempAllocator != nullptr && m_TempAllocator->Contains(pointer))
        return m_TempAllocator;
    return nullptr;
}

void MemoryManager::FreeWithoutLabel(void* pointer)
{
    if (pointer == nullptr)
        return;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(pointer))
    {
        owner->Deallocate(pointer);
        return;
    }
    if (m_Initialized)
        ReportError(FormatToString("Could not free memory at %p: no allocator owns it", pointer).c_str(), 305);
}

void MemoryManager::ThreadInitialize(size_t tempSize)
{
    // Other threads never build the defaults. One that arrives before the main thread's first call
    // finds no temporary allocator and leaves without a stack.
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    if (mainThread && !m_DefaultsBuilt)
        InitializeDefaultAllocators();
    // Before the defaults exist (or after shutdown) there is nothing to hand a stack allocator to; a
    // second call on the same thread keeps the stack it has.
    if (m_TempAllocator == nullptr || m_TempAllocator->IsAssigned())
        return;
    if (tempSize == 0)
        tempSize = mainThread ? kMainThreadTempSize : kThreadTempSize;

    // The stack object itself comes from the manager's label, which the defaults already serve
    // here. If that fails, the thread goes on without a stack and its temporary requests use the
    // default allocator.
    void* storage = Allocate(sizeof(StackAllocator), 16, kMemManager);
    if (storage == nullptr)
        return;
    m_TempAllocator->ThreadInitialize(new (storage) StackAllocator(tempSize, "ALLOC_TEMP_THREAD"));
}

// Per-thread state is released first, while every allocator is still alive and the label routing
// still works. Only then does the main thread go on to destroy the allocators.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_RegisteredCount; ++i)
        m_Registered[i]->ThreadCleanup();
    if (m_TempAllocator != nullptr)
        m_TempAllocator->ThreadCleanup();

    // Also makes a second call on the main thread harmless, since the defaults must not be
    // destroyed twice.
    if (!Thread::CurrentThreadIsMainThread() || !m_Initialized)
        return;
    // The allocators' storage stays in the placement area; blocks they still own are never released.
    m_TempAllocator->~TempAllocatorType();
    m_TempAllocator = nullptr;
    // Cleared before the registered allocators are destroyed, so that later requests go to the
    // fallback heap instead of through the label table.
    m_Initialized = false;
    for (int i = m_RegisteredCount - 1; i >= 0; --i)
        m_Registered[i]->~BaseAllocator();
    // With the count at 0 the owner search no longer touches the destroyed objects.
    m_RegisteredCount = 0;
    PointAllLabelsAt(m_FallbackAllocator);
}

// Temporary memory is maintained on every call, the registered allocators only when cleanup is
// asked for.
void MemoryManager::FrameMaintenance(bool cleanup)
{
    if (m_TempAllocator != nullptr)
        m_TempAllocator->FrameMaintenance(cleanup);
    if (!cleanup)
        return;
    for (int i = 0; i < m_RegisteredCount; ++i)
        m_Registered[i]->FrameMaintenance(cleanup);
}

void MemoryManager::SetTempAllocatorSize(size_t size)
{
    if (m_TempAllocator == nullptr)
        return;
    if (StackAllocator* stack = m_TempAllocator->GetThreadAllocator())
    {
        // Live blocks point into the stack's memory, so a stack in use keeps its size and the
        // request is dropped without a message.
        if (stack->IsEmpty())
            stack->Resize(size);
    }
}

void* MemoryManager::RefuseAllocation(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line)
{
    if ((options & kAllocateMayFail) == 0)
        ReportOutOfMemory(size, alignment, label, line, file);
    return nullptr;
}

void MemoryManager::ReportOutOfMemory(size_t size, int alignment, MemoryLabel label, int line, const char* file)
{
    // The flag belongs to the thread, so a nested failure is silent here while another thread can
    // still report its own.
    if (tReportingOutOfMemory)
        return;
    tReportingOutOfMemory = true;
    try
    {
        TempString text;
        // Reserving once up front spares the text repeated growth while memory is already short.
        text.reserve(30720);
        text += "Could not allocate memory: System out of memory!\n";
        text += FormatTempString("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, alignment, GetMemoryLabelName(label));
        text += FormatTempString("Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
        GetMemoryOverview(text);
        // The text goes to the console as plain output first, then as the error report.
        PrintConsole("%s", text.c_str());
        LogDiagnostic(text.c_str(), 0, "", 380, kLogModeFailedCheck, 0, 0);
    }
    catch (...)
    {
        // Not even the report's text could be had; the caller's failure stands without it.
    }
    // Reached after a caught exception too; otherwise this thread would never report a failure
    // again.
    tReportingOutOfMemory = false;
}

// Lists only registered allocators, so the fallback heap and the temporary stacks are absent from
// the text.
void MemoryManager::GetMemoryOverview(TempString& text) const
{
    text += "Memory overview\n\n";
    for (int i = 0; i < m_RegisteredCount; ++i)
    {
        const BaseAllocator* allocator = m_Registered[i];
        text += FormatTempString("\n[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                                 static_cast<size_t>(allocator->GetAllocatedMemorySize()),
                                 static_cast<size_t>(allocator->GetPeakAllocatedMemorySize()),
                                 static_cast<size_t>(allocator->GetReservedSizeTotal()));
    }
}

TempString FormatTempString(const char* format, ...)
{
    char buffer[10240];
    va_list arguments;
    va_start(arguments, format);
    // Output is cut at 10239 characters plus the terminator, so longer text is shortened and does
    // not overrun the buffer.
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return TempString(buffer);
}

void* AllocateWithLabel(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* ReallocateWithLabel(void* pointer, size_t size, int alignment, MemoryLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(pointer, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* pointer, MemoryLabel label)
{
    GetMemoryManager().Deallocate(pointer, label);
}

// Passes no options, so a failure is reported before null comes back. Nothing is constructed here.
void* NewWithLabel(size_t size, MemoryLabel label, bool, int alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

// Releases storage only; the caller must already have run the destructor.
void DeleteWithLabel(void* pointer, MemoryLabel label)
{
    GetMemoryManager().Deallocate(pointer, label);
}

void FreeTempMemory(void* pointer)
{
    GetMemoryManager().Deallocate(pointer, kMemTempAlloc);
}

void InitializeThreadAllocators()
{
    // A size of 0 lets the manager choose by thread: 512 KiB for the main thread, 64 KiB for
    // others.
    GetMemoryManager().ThreadInitialize(0);
}

void CleanupThreadAllocators()
{
    GetMemoryManager().ThreadCleanup();
}
