#include "Platform/Dorvan/RuntimeInternal.h"

namespace dorvan
{
void RegisterExceptionClasses();

// Registers every class of the core library so that it is found by name.
void RegisterCoreLibrary()
{
    RegisterExceptionClasses();
}
}  // namespace dorvan
