#include "Runtime/Core/Threads/Thread.h"

#include "Runtime/Core/Memory/MemoryManager.h"

// The memory manager gives each thread its temporary allocators here.
void ThreadAllocatorsInitialize()
{
    GetMemoryManager().ThreadInitialize(0);
}

void ThreadAllocatorsCleanup()
{
    GetMemoryManager().ThreadCleanup();
}
