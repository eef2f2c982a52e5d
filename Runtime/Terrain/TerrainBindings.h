#pragma once

// The terrain module's managed calls, and its installation (classes and calls) at start-up.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

// A null terrain data removes the shape; the same one changes nothing. A missing collider raises
// NullReferenceException.
void TerrainCollider_Set_Custom_PropTerrainData(ScriptingObjectPtr self, ScriptingObjectPtr terrainData);

extern const InternalCallBindings kTerrainInternalCalls;

void InstallTerrainModule();
