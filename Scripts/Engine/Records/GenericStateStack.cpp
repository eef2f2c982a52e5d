/*
 * Allocates the GUI's state stack and registers it as a class derived from the runtime's own
 * Stack, adding only a constructor.
 */
#include "Scripts/Engine/Records/GenericStateStack.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
GenericStateStack* GenericStateStack::New()
{
    // Allocation and construction are separate steps here, so Ctor must run before the stack is
    // handed out.
    GenericStateStack* stack = dorvan::New<GenericStateStack>();
    stack->Ctor();
    return stack;
}

DORVAN_DEFINE_CLASS(GenericStateStack, "VornaEngine", "GenericStateStack", kEngineAssemblyName, dorvan::Stack)
{
    c.Constructor<&GenericStateStack::Ctor>();
}
}  // namespace VornaEngine
