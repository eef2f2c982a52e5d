// The engine's managed calls in registration order: class by class, in the order of
// EngineInternalCallClasses.txt, each class's calls in the order of the *.calls descriptions (lowest
// library first). Both lists are generated from the descriptions (tools/managedcalls).

#include "Runtime/Scripting/EngineInternalCallTable.h"

const EngineInternalCallClass kEngineInternalCallClasses[] = {
#include "ManagedCalls/EngineInternalCallClasses.inc"
};
const size_t kEngineInternalCallClassCount = sizeof(kEngineInternalCallClasses) / sizeof(kEngineInternalCallClasses[0]);

const char* const kEngineInternalCallNames[] = {
#include "ManagedCalls/EngineInternalCallNames.inc"
};
const size_t kEngineInternalCallNameCount = sizeof(kEngineInternalCallNames) / sizeof(kEngineInternalCallNames[0]);
