#pragma once

// The terrain module's managed calls, and its installation (classes and calls) at start-up.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// A null terrain data removes the shape; the same one changes nothing. A missing collider raises
// NullReferenceException.
void TerrainCollider_Set_Custom_PropTerrainData(ScriptingObjectPtr self, ScriptingObjectPtr terrainData);

// Whether the game object (null allowed) uses the terrain data; a null or destroyed terrain data raises
// NullReferenceException.
bool TerrainData_CUSTOM_HasUser(ScriptingObjectPtr self, ScriptingObjectPtr user);

class NativeTerrain;

// The live terrain of a handle from a script; a zero or stale handle raises NullReferenceException.
NativeTerrain& NativeTerrainOrThrow(intptr_t handle);
// The managed Terrain component on the terrain's game object; null for a null terrain or none there.
ScriptingObjectPtr GetTerrainComponent(NativeTerrain* terrain);

// The "VornaEngine.Terrain::" calls that tests reach directly; the settings' accessors follow the same
// pattern (Terrain_CUSTOM_Internal_Get/Set + setting name).
void Terrain_CUSTOM_MakeSureObjectIsAlive(ScriptingObjectPtr self);
intptr_t Terrain_CUSTOM_Construct(ScriptingObjectPtr self);
void Terrain_CUSTOM_Cleanup(intptr_t handle);
float Terrain_CUSTOM_Internal_GetDetailObjectDensity(intptr_t t);
void Terrain_CUSTOM_Internal_SetDetailObjectDensity(intptr_t t, float value);
bool Terrain_CUSTOM_Internal_GetCastShadows(intptr_t t);
void Terrain_CUSTOM_Internal_SetCastShadows(intptr_t t, bool value);
int Terrain_CUSTOM_Internal_GetLightmapSize(intptr_t t);
void Terrain_CUSTOM_Internal_SetLightmapSize(intptr_t t, int value);
ScriptingObjectPtr Terrain_CUSTOM_Internal_GetTerrainData(intptr_t t);
void Terrain_CUSTOM_Internal_SetTerrainData(intptr_t t, ScriptingObjectPtr terrainData);
void Terrain_CUSTOM_Internal_SetNeighbors(intptr_t t, intptr_t negativeX, intptr_t positiveZ, intptr_t positiveX,
                                          intptr_t negativeZ);
void Terrain_CUSTOM_Internal_OnEnable(intptr_t t);
void Terrain_CUSTOM_Internal_OnDisable(intptr_t t);
ScriptingObjectPtr Terrain_Get_Custom_PropActiveTerrain();
ScriptingArrayPtr Terrain_Get_Custom_PropActiveTerrains();

extern const InternalCallBindings kTerrainInternalCalls;

class TerrainModule
{
public:
    // Enters the module's record in the module table: its classes and its managed calls
    // (kTerrainInternalCalls).
    static void Register();
};
