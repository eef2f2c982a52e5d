#pragma once

// The terrain module's managed calls, and its installation (classes and calls) at start-up.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

// A null terrain data removes the shape; the same one changes nothing. A missing collider raises
// NullReferenceException.
void TerrainCollider_Set_Custom_PropTerrainData(ScriptingObjectPtr self, ScriptingObjectPtr terrainData);

// Whether the game object (null allowed) uses the terrain data; a null or destroyed terrain data raises
// NullReferenceException.
bool TerrainData_CUSTOM_HasUser(ScriptingObjectPtr self, ScriptingObjectPtr user);

extern const InternalCallBindings kTerrainInternalCalls;

void InstallTerrainModule();
