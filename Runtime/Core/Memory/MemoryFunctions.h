#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstddef>

// Every allocation of the engine names a memory label, an alignment (raised to at least 16) and the
// call site, which only the out-of-memory report uses (callers pass an empty file name).

enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateMayFail = 1    // a failed request returns null without an out-of-memory report
};

void* AllocateWithLabel(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
void* ReallocateWithLabel(void* pointer, size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
void FreeWithLabel(void* pointer, MemoryLabel label);

// Storage for an object constructed in place under a label; paired with DeleteWithLabel, also when
// the construction fails. The third argument is unused.
void* NewWithLabel(size_t size, MemoryLabel label, bool unused, int alignment, const char* file, int line);
void DeleteWithLabel(void* pointer, MemoryLabel label);

// Releases memory of the label "TempAlloc".
void FreeTempMemory(void* pointer);

// The calling thread's per-thread allocators; every engine thread runs these at the start and end of
// its entry routine, the main thread once at start-up (after recording its identifier) and at shutdown.
void InitializeThreadAllocators();
void CleanupThreadAllocators();

// The registry of memory owned outside the engine's allocators (graphics objects), for the memory
// statistics. An owner of null records the address itself.
void RegisterAllocationSite(const void* address, size_t size, const void* owner, const char* file, int line);
void UnregisterAllocationSite(const void* address, const char* file, int line);
size_t GetRegisteredAllocationSiteBytes();
