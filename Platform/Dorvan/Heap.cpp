// The managed heap: objects on libgc's collector (or on a never-freeing arena for sanitizer builds),
// GC handles, collection, the main-thread finaliser pump and thread registration.

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Dorvan/RuntimeInternal.h"
#include "Platform/Unicode/Unicode.h"

#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>
#include <gc/gc_mark.h>

#include <pthread.h>

// (g++ says it builds with AddressSanitizer through __SANITIZE_ADDRESS__, clang through __has_feature.)
#if defined(__SANITIZE_ADDRESS__)
#define VORNA_DORVAN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNA_DORVAN_UNDER_ASAN 1
#endif
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace dorvan
{
struct Thread
{
    pthread_t nativeThread;
    Domain* domain;
    bool registeredWithCollector;  // false for the thread the collector started on
};

namespace
{
// The arena back end hands out zeroed memory and never frees it: the collector's stack scanning and
// signals would otherwise confuse AddressSanitizer.
#if defined(VORNA_DORVAN_UNDER_ASAN)
constexpr bool kArenaDefault = true;
#else
constexpr bool kArenaDefault = false;
#endif

#if defined(VORNA_DORVAN_UNDER_ASAN)
// The leak checker scans the C heap, the stacks and the globals, not the collector's heap, so a native
// record that only managed objects hold would look leaked at exit. Just before the check (the
// sanitizer's own exit handler, installed before any of ours, runs last), the words of everything the
// collector still holds are copied into one block of the C heap that a global keeps, which the checker
// scans like any other: the objects a last collection finds reachable and the dead ones whose
// finalisers have not run yet (they free what they hold once they run). What only garbage without a
// finaliser held has no owner left to free it, and is a leak.
std::mutex& AwaitingMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_set<void*>& AwaitingFinalizers()
{
    static auto* objects = new std::unordered_set<void*>;  // outlives every thread's last finaliser
    return *objects;
}

void GC_CALLBACK RecordAwaitingFinalizer(void* object)
{
    std::lock_guard<std::mutex> lock(AwaitingMutex());
    AwaitingFinalizers().insert(object);
}

void ForgetAwaitingFinalizer(void* object)
{
    std::lock_guard<std::mutex> lock(AwaitingMutex());
    AwaitingFinalizers().erase(object);
}

std::vector<uintptr_t>* gHeapCopyForLeakChecker = nullptr;

void GC_CALLBACK CopyObjectForLeakChecker(void* object, size_t bytes, void*)
{
    const uintptr_t* words = static_cast<const uintptr_t*>(object);
    gHeapCopyForLeakChecker->insert(gHeapCopyForLeakChecker->end(), words, words + bytes / sizeof(uintptr_t));
}

void* CopyReachableObjects(void*)
{
    GC_enumerate_reachable_objects_inner(&CopyObjectForLeakChecker, nullptr);
    return nullptr;
}

void CopyCollectorHeapForLeakChecker()
{
    GC_gcollect();
    gHeapCopyForLeakChecker = new std::vector<uintptr_t>;
    gHeapCopyForLeakChecker->reserve(GC_get_heap_size() / sizeof(uintptr_t));
    GC_call_with_alloc_lock(&CopyReachableObjects, nullptr);
    std::lock_guard<std::mutex> lock(AwaitingMutex());
    for (void* object : AwaitingFinalizers())
        CopyObjectForLeakChecker(object, GC_size(object), nullptr);
}
#else
void ForgetAwaitingFinalizer(void*) {}
#endif

std::atomic<bool> gHeapReady{false};
bool gArena = kArenaDefault;
pthread_t gMainThread;
thread_local Thread* tCurrentThread = nullptr;

std::mutex& ArenaMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Every block the arena took from the C heap. The arena never frees; keeping them listed keeps them
// reachable, so that a leak checker does not take a filled chunk whose objects are all dead for a leak.
std::vector<void*>& ArenaBlocks()
{
    static std::vector<void*>* blocks = new std::vector<void*>();
    return *blocks;
}

void* ArenaAllocate(size_t size)
{
    constexpr size_t kChunkSize = 1 << 20;
    static char* chunk = nullptr;
    static size_t used = kChunkSize;
    size = (size + 15) & ~size_t(15);
    std::lock_guard<std::mutex> lock(ArenaMutex());
    if (size > kChunkSize / 4)
    {
        void* large = std::calloc(1, size);
        if (large)
            ArenaBlocks().push_back(large);
        return large;
    }
    if (used + size > kChunkSize)
    {
        chunk = static_cast<char*>(std::calloc(1, kChunkSize));
        if (!chunk)
            return nullptr;
        ArenaBlocks().push_back(chunk);
        used = 0;
    }
    void* memory = chunk + used;
    used += size;
    return memory;
}

void* AllocateMemory(size_t size, bool pointerFree)
{
    EnsureHeap();
    if (gArena)
        return ArenaAllocate(size);
    if (!pointerFree)
        return GC_MALLOC(size);  // cleared by the collector
    void* memory = GC_MALLOC_ATOMIC(size);
    if (memory)
        std::memset(memory, 0, size);
    return memory;
}

void RunFinalizer(void* object, void*)
{
    ForgetAwaitingFinalizer(object);
    Object* managed = static_cast<Object*>(object);
    try
    {
        managed->GetClass()->finalizer(managed);
    }
    catch (const ManagedThrow& thrown)
    {
        ReportDiagnostic(platform::StatusCode::kFailed, "Exception in the finaliser of " + managed->GetClass()->FullName() + ": " +
                                            ToUtf8(thrown.Get()->GetMessage()));
    }
}

Object* PlaceObject(void* memory, Class* klass, void (*place)(void*) = nullptr)
{
    if (!memory)
        Raise<OutOfMemoryException>("Out of memory.");
    (place ? place : klass->construct)(memory);
    Object* object = static_cast<Object*>(memory);
    detail::ObjectAccess::SetClass(object, klass);
    if (klass->finalizer && !gArena)
        GC_register_finalizer_ignore_self(object, &RunFinalizer, nullptr, nullptr, nullptr);
    return object;
}

// Handle tables, one per kind. A handle is (slot + 1) << 2 | kind. Strong slots live in uncollectable
// memory the collector scans; weak slots in uncollectable memory it does not scan, registered as
// disappearing links so that the collector clears them when their object dies (a weak handle that
// tracks resurrection is cleared only once the object's finaliser has run). Pages never move.
enum HandleKind : uint32_t
{
    kHandleWeak = 1,
    kHandleStrong = 2,
    kHandleWeakTrackResurrection = 3,
};
constexpr uint32_t kSlotsPerPage = 1024;
constexpr uint32_t kMaxPages = 4096;

struct HandleTable
{
    explicit HandleTable(HandleKind handleKind) : kind(handleKind), weak(handleKind != kHandleStrong) {}

    HandleKind kind;
    bool weak;
    void** pages[kMaxPages] = {};
    std::vector<bool> used;
    std::vector<uint32_t> freeSlots;
    uint32_t slotCount = 0;

    void*& Slot(uint32_t slot) { return pages[slot / kSlotsPerPage][slot % kSlotsPerPage]; }
};

std::mutex gHandleMutex;
HandleTable gWeakHandles(kHandleWeak);
HandleTable gStrongHandles(kHandleStrong);
HandleTable gLongWeakHandles(kHandleWeakTrackResurrection);

HandleTable& TableOf(HandleKind kind)
{
    return kind == kHandleWeak ? gWeakHandles : kind == kHandleStrong ? gStrongHandles : gLongWeakHandles;
}

uint32_t AllocateSlot(HandleTable& table)
{
    if (!table.freeSlots.empty())
    {
        uint32_t slot = table.freeSlots.back();
        table.freeSlots.pop_back();
        return slot;
    }
    if (table.slotCount % kSlotsPerPage == 0)
    {
        uint32_t page = table.slotCount / kSlotsPerPage;
        if (page >= kMaxPages)
            return UINT32_MAX;
        size_t bytes = kSlotsPerPage * sizeof(void*);
        void* memory;
        if (gArena)
            memory = std::calloc(1, bytes);
        else
        {
            memory = table.weak ? GC_MALLOC_ATOMIC_UNCOLLECTABLE(bytes) : GC_MALLOC_UNCOLLECTABLE(bytes);
            if (memory)
                std::memset(memory, 0, bytes);
        }
        if (!memory)
            return UINT32_MAX;
        table.pages[page] = static_cast<void**>(memory);
        table.used.resize(table.slotCount + kSlotsPerPage, false);
    }
    return table.slotCount++;
}

uint32_t NewHandleOfKind(Object* object, HandleKind kind)
{
    EnsureHeap();
    std::lock_guard<std::mutex> lock(gHandleMutex);
    HandleTable& table = TableOf(kind);
    uint32_t slot = AllocateSlot(table);
    if (slot == UINT32_MAX)
    {
        ReportDiagnostic(platform::StatusCode::kOutOfMemory, "GC handle table is full");
        return 0;
    }
    table.used[slot] = true;
    table.Slot(slot) = object;
    if (table.weak && object && !gArena)
    {
        if (kind == kHandleWeakTrackResurrection)
            GC_register_long_link(&table.Slot(slot), object);
        else
            GC_general_register_disappearing_link(&table.Slot(slot), object);
    }
    return ((slot + 1) << 2) | kind;
}

// The table and slot of a live handle, or false.
bool DecodeHandle(uint32_t handle, HandleTable*& table, uint32_t& slot)
{
    uint32_t kind = handle & 3;
    if (kind == 0)
        return false;
    table = &TableOf(static_cast<HandleKind>(kind));
    if ((handle >> 2) == 0)
        return false;
    slot = (handle >> 2) - 1;
    return slot < table->slotCount && table->used[slot];
}

void* ReadWeakSlot(void* slot)
{
    return *static_cast<void**>(slot);
}
}  // namespace

void EnsureHeap()
{
    if (gHeapReady.load(std::memory_order_acquire))
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* backend = std::getenv("DORVAN_HEAP"))
            gArena = std::strcmp(backend, "arena") == 0;
        if (!gArena)
        {
            // Finalisers wait for the main thread's pump instead of running inside an allocation.
            GC_set_finalize_on_demand(1);
            GC_INIT();
            GC_allow_register_threads();
#if defined(VORNA_DORVAN_UNDER_ASAN)
            GC_set_await_finalize_proc(&RecordAwaitingFinalizer);
            std::atexit(&CopyCollectorHeapForLeakChecker);
#endif
        }
        gHeapReady.store(true, std::memory_order_release);
    });
}

bool HeapIsArena()
{
    EnsureHeap();
    return gArena;
}

void ThreadAttachMain()
{
    EnsureHeap();
    gMainThread = pthread_self();
    if (!tCurrentThread)
        tCurrentThread = new Thread{pthread_self(), dorvan_current_domain(), false};
}

bool IsMainThread()
{
    return gHeapReady.load(std::memory_order_acquire) && pthread_equal(gMainThread, pthread_self());
}

Object* NewObject(Class* klass)
{
    if (!klass)
        RaiseArgumentNull("klass");
    if (!klass->construct || klass->IsArray() || klass->typeCode == kTypeString)
        Raise<InvalidOperationException>(("Cannot create an instance of " + klass->FullName() + ".").c_str());
    bool pointerFree = klass->valueType && !klass->hasReferences;
    return PlaceObject(AllocateMemory(klass->instanceSize, pointerFree), klass);
}

Object* NewUncollectableObject(Class* klass)
{
    EnsureHeap();
    void* memory = gArena ? ArenaAllocate(klass->instanceSize) : GC_MALLOC_UNCOLLECTABLE(klass->instanceSize);
    if (memory && !gArena)
        std::memset(memory, 0, klass->instanceSize);
    return PlaceObject(memory, klass);
}

ArrayBase* NewArray(Class* elementClass, size_t length, void (*place)(void*))
{
    if (!elementClass)
        RaiseArgumentNull("elementClass");
    Class* arrayClass = GetArrayClass(elementClass);
    if (!place)
        place = arrayClass->typedArrayConstruct.load(std::memory_order_acquire);
    size_t elementSize = ElementSize(arrayClass);
    if (elementSize && length > (SIZE_MAX - kArrayHeaderSize) / elementSize)
        Raise<OverflowException>("Array dimensions exceeded supported range.");
    void* memory = AllocateMemory(kArrayHeaderSize + length * elementSize, !arrayClass->hasReferences);
    ArrayBase* array = static_cast<ArrayBase*>(PlaceObject(memory, arrayClass, place));
    detail::ObjectAccess::SetLength(array, length);
    return array;
}

String* NewString(std::u16string_view units)
{
    if (units.size() > INT32_MAX / 2)
        Raise<OutOfMemoryException>("String is too long.");
    size_t bytes = kStringCharsOffset + (units.size() + 1) * sizeof(char16_t);
    String* string = static_cast<String*>(PlaceObject(AllocateMemory(bytes, true), CoreClass(kTypeString)));
    detail::ObjectAccess::SetLength(string, static_cast<int32_t>(units.size()));
    if (!units.empty())
        std::memcpy(string->MutableChars(), units.data(), units.size() * sizeof(char16_t));
    return string;
}

String* NewStringUtf8(std::string_view utf8)
{
    std::u16string units;
    unicode::Utf8ToUtf16(utf8, units, unicode::OnInvalid::kReplace);
    return NewString(units);
}

std::string ToUtf8(const String* string)
{
    std::string out;
    unicode::Utf16ToUtf8(View(string), out, unicode::OnInvalid::kReplace);
    return out;
}

Object* Box(Class* klass, const void* value)
{
    if (!klass)
        return nullptr;
    if (!klass->valueType)
        return *static_cast<Object* const*>(value);
    Object* boxed = PlaceObject(AllocateMemory(klass->instanceSize, !klass->hasReferences), klass);
    if (klass->valueSize)
        std::memcpy(Unbox(boxed), value, klass->valueSize);
    return boxed;
}

bool IsInstanceOf(const Object* object, const Class* klass)
{
    return object && IsSubclassOf(object->GetClass(), klass, true);
}

void* UnboxChecked(Object* boxed, Class* klass)
{
    NullCheck(boxed);
    const Class* actual = boxed->GetClass();
    bool matches = actual == klass || (actual->isEnum && actual->elementClass == klass) ||
                   (klass->isEnum && klass->elementClass == actual);
    if (!matches)
        RaiseInvalidCast(actual, klass);
    return Unbox(boxed);
}

uint32_t NewHandle(Object* object, bool)
{
    return NewHandleOfKind(object, kHandleStrong);
}

uint32_t NewWeakHandle(Object* object, bool trackResurrection)
{
    return NewHandleOfKind(object, trackResurrection ? kHandleWeakTrackResurrection : kHandleWeak);
}

Object* HandleTarget(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(gHandleMutex);
    HandleTable* table;
    uint32_t slot;
    if (!DecodeHandle(handle, table, slot))
        return nullptr;
    if (!table->weak || gArena)
        return static_cast<Object*>(table->Slot(slot));
    // Under the allocation lock the collector cannot be half-way through clearing the link.
    return static_cast<Object*>(GC_call_with_alloc_lock(&ReadWeakSlot, &table->Slot(slot)));
}

void FreeHandle(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(gHandleMutex);
    HandleTable* table;
    uint32_t slot;
    if (!DecodeHandle(handle, table, slot))
    {
        if (handle)
            ReportDiagnostic(platform::StatusCode::kInvalidHandle, "Freeing a GC handle that is not allocated");
        return;
    }
    if (table->weak && !gArena)
    {
        if (table->kind == kHandleWeakTrackResurrection)
            GC_unregister_long_link(&table->Slot(slot));
        else
            GC_unregister_disappearing_link(&table->Slot(slot));
    }
    table->Slot(slot) = nullptr;
    table->used[slot] = false;
    table->freeSlots.push_back(slot);
}

bool HeapCollects()
{
    return !HeapIsArena();
}

void CollectGarbage()
{
    if (!HeapIsArena())
        GC_gcollect();
}

int RunPendingFinalizers()
{
    if (HeapIsArena())
        return 0;
    if (!IsMainThread())
    {
        ReportDiagnostic(platform::StatusCode::kInvalidOperation, "Finalisers run only on the main thread");
        return 0;
    }
    return GC_invoke_finalizers();
}
}  // namespace dorvan

using namespace dorvan;

uint32_t dorvan_gc_handle_new(DorvanObject* object, bool pinned)
{
    return NewHandle(object, pinned);
}

uint32_t dorvan_gc_handle_new_weakref(DorvanObject* object, bool trackResurrection)
{
    return NewWeakHandle(object, trackResurrection);
}

DorvanObject* dorvan_gc_handle_target(uint32_t handle)
{
    return HandleTarget(handle);
}

void dorvan_gc_handle_free(uint32_t handle)
{
    FreeHandle(handle);
}

void dorvan_collect_garbage(int)
{
    CollectGarbage();
}

int dorvan_gc_run_finalizers()
{
    return RunPendingFinalizers();
}

DorvanThread* dorvan_thread_current()
{
    return tCurrentThread;
}

DorvanThread* dorvan_thread_attach(DorvanDomain* domain)
{
    EnsureHeap();
    if (tCurrentThread)
        return tCurrentThread;
    bool registered = false;
    if (!gArena)
    {
        GC_stack_base base;
        if (GC_get_stack_base(&base) != GC_SUCCESS)
        {
            ReportDiagnostic(platform::StatusCode::kFailed, "Cannot find the stack of a thread that attaches to the runtime");
            return nullptr;
        }
        registered = GC_register_my_thread(&base) == GC_SUCCESS;
    }
    tCurrentThread = new Thread{pthread_self(), domain ? domain : dorvan_current_domain(), registered};
    return tCurrentThread;
}

void dorvan_thread_detach(DorvanThread* thread)
{
    if (!thread)
        return;
    if (thread != tCurrentThread)
    {
        ReportDiagnostic(platform::StatusCode::kInvalidOperation, "A thread can only detach itself from the runtime");
        return;
    }
    if (IsMainThread())
    {
        ReportDiagnostic(platform::StatusCode::kInvalidOperation, "The main thread stays attached to the runtime");
        return;
    }
    if (thread->registeredWithCollector)
        GC_unregister_my_thread();
    delete thread;
    tCurrentThread = nullptr;
}
