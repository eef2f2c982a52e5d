#pragma once

// Shared between the runtime's own source files; not for the engine or managed code.

#include "Platform/Base/Status.h"
#include "Platform/Dorvan/Metadata.h"

#include <mutex>
#include <string>

namespace dorvan
{
// The runtime's own diagnostics (metadata mismatch, misuse, exceptions nothing caught), through the
// platform status sink.
void ReportDiagnostic(platform::StatusCode code, const std::string& message);

// Guards the class registry: images, class descriptions, array and generic classes.
std::recursive_mutex& RegistryMutex();

void InitializeTypes(Class* klass);
bool ValueHoldsReferences(const Class* klass);
uint32_t ElementSize(const Class* arrayClass);

// Placement functions for the core library's C++ object kinds.
using ConstructFunction = void (*)(void*);
ConstructFunction CoreBoxedConstruct();
ConstructFunction CoreArrayConstruct();
void RegisterCoreLibrary();

// The heap.
void EnsureHeap();
bool HeapIsArena();
Object* NewUncollectableObject(Class* klass);  // lives for the process, scanned as a root
void ThreadAttachMain();
bool IsMainThread();
}  // namespace dorvan
