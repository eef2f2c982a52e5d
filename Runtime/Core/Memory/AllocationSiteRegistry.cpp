/*
 * Maps addresses to a size, an owner and a source location behind a single mutex. Registering adds
 * a record and its size to a running total; unregistering looks the record up by address and takes
 * the same size off again, so the total matches the records held. The three functions share one
 * registry, built on first use, and hold its mutex from the lookup to the last change.
 */
#include "Runtime/Core/Memory/MemoryFunctions.h"

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <functional>
#include <map>

// Memory that the engine's allocators do not own (graphics objects, keyed by their tagged names)
// recorded for the memory statistics.
namespace
{
    struct AllocationSite
    {
        size_t size;
        const void* owner;
        // Only the pointer is stored, so the string must live as long as the record, as a literal
        // does.
        const char* file;
        int line;
    };

    typedef std::map<const void*, AllocationSite, std::less<const void*>,
                     StlLabelAllocator<std::pair<const void* const, AllocationSite>, kMemMemoryProfiler>> AllocationSiteMap;

    struct Registry
    {
        Mutex mutex;
        AllocationSiteMap* sites = nullptr;
        uint64_t totalBytes = 0;

        // Creates the map on the first call. The caller must hold the mutex, or two threads could
        // both see null.
        AllocationSiteMap& Sites()
        {
            if (sites == nullptr)
                sites = new AllocationSiteMap();
            return *sites;
        }
    };

    Registry& GetRegistry()
    {
        static Registry registry;
        return registry;
    }
}

void RegisterAllocationSite(const void* address, size_t size, const void* owner, const char* file, int line)
{
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    AllocationSiteMap& sites = registry.Sites();
    auto found = sites.find(address);
    if (found != sites.end())
    {
        // The first record stays, and so does the total: the second size was never recorded and
        // could never be unregistered.
        const AllocationSite& first = found->second;
        ReportError(FormatToString("allocation 0x%p already registered @ %s:l%d size %d; now calling from %s:l%d size %d?",
                                   address, first.file, first.line, static_cast<int>(first.size), file, line,
                                   static_cast<int>(size)).c_str(), __LINE__);
    }
    else
    {
        sites.emplace(address, AllocationSite{size, owner != nullptr ? owner : address, file, line});
        registry.totalBytes += size;
    }
}

void UnregisterAllocationSite(const void* address, const char* file, int line)
{
    if (address == nullptr)
        return;
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    AllocationSiteMap& sites = registry.Sites();
    auto found = sites.find(address);
    if (found == sites.end())
        return;
    // The size comes from the record, so the caller need not know it, and it must be read before
    // erase invalidates the iterator.
    registry.totalBytes -= found->second.size;
    sites.erase(found);
}

size_t GetRegisteredAllocationSiteBytes()
{
    Registry& registry = GetRegistry();
    Mutex::AutoLock lock(registry.mutex);
    return registry.totalBytes;
}
