/*
 * Provides the loader slot, constant-initialised so it answers before dynamic initialisation.
 */
#include "Runtime/Core/Objects/ObjectLoader.h"

namespace
{
constinit ObjectLoader gNeutralObjectLoader;
}

constinit InstallSlot<ObjectLoader> gObjectLoader(&gNeutralObjectLoader);
