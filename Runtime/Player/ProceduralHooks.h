#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

struct LoadProgress;

// Where the player drives procedural materials; the procedural module installs them at registration.
// update(discardQueued): the frame's first step and the preloading update. beginGeneration: a level
// starts loading. waitUntilProcessed: the level-loading operation waits for the level's materials.
struct ProceduralMaterialHooks
{
    InstallSlot<void(bool)> update;
    InstallSlot<bool()> isQueueIdle;
    InstallSlot<void()> beginGeneration;
    InstallSlot<void(LoadProgress*)> waitUntilProcessed;
};
extern ProceduralMaterialHooks gProceduralMaterialHooks;

// The procedural materials' frame step; nothing until their module is installed.
inline void UpdateProceduralMaterials(bool discardQueued)
{
    if (auto* update = gProceduralMaterialHooks.update.Get())
        update(discardQueued);
}
