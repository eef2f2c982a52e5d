#pragma once

// The object model as the serialized-file fuzz target and its seed generator need it: the transfer
// tests' classes registered (every kind of field: scalars, strings, arrays, maps and references) and
// the persistent manager installed as the loader that resolves file references.

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "tests/Runtime/Serialize/TransferTestClasses.h"

namespace fuzz
{
inline void StartObjectModel()
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    RegisterTransferTestClasses();
    CreatePersistentManager();
}
}  // namespace fuzz
