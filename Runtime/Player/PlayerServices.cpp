/*
 * Defines the slots through which the player reaches the subsystems above it. The services slot
 * starts with a do-nothing instance, so GetPlayerServices can dereference it without a null test.
 */
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/ProceduralHooks.h"

namespace
{
PlayerServices gNeutralServices;
}

// Initialised at compile time, so dynamic initialisers elsewhere already find the neutral
// instance.
constinit InstallSlot<PlayerServices> gPlayerServices(&gNeutralServices);

ProceduralMaterialHooks gProceduralMaterialHooks;
