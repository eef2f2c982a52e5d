#include "Runtime/Core/Threads/Thread.h"

// The memory manager gives each thread its temporary allocators here.
void ThreadAllocatorsInitialize()
{
}

void ThreadAllocatorsCleanup()
{
}
