#pragma once

#include "Runtime/Player/HeldClassIDs.h"

// Enters an empty manager class for every manager slot whose class no module of this program has
// registered (the subsystems not built yet: input, audio, graphics and physics settings, networking,
// navigation, the level settings ...), so that a bundle's "mainData" and levels fill every manager slot;
// the bundle builder writes such managers empty for the same reason. A module that brings the real
// class takes precedence by being registered. Runs after InitializeEngineClasses and rebuilds the
// class tables.
void RegisterMissingManagerClasses();

// The class of a manager slot that a placeholder may stand in for: its class ID and name.
struct ManagerSlotClass
{
    int classID;
    const char* name;
};

// The global managers' slots and the level managers' slots that may need a placeholder.
inline constexpr ManagerSlotClass kGlobalManagerSlotClasses[] = {
    {kHeldClassIDInputManager, "InputManager"},           {kHeldClassIDAudioManager, "AudioManager"},
    {kHeldClassIDScriptMapper, "ScriptMapper"},           {kHeldClassIDDorvanManager, "DorvanManager"},
    {kHeldClassIDGraphicsSettings, "GraphicsSettings"},   {kHeldClassIDPhysicsManager, "PhysicsManager"},
    {kHeldClassIDNetworkManager, "NetworkManager"},       {kHeldClassIDMasterServerInterface, "MasterServerInterface"},
    {kHeldClassIDNavMeshLayers, "NavMeshLayers"},         {kHeldClassIDPhysics2DSettings, "Physics2DSettings"}};
inline constexpr ManagerSlotClass kLevelManagerSlotClasses[] = {
    {kHeldClassIDSceneSettings, "SceneSettings"},         {kHeldClassIDRenderSettings, "RenderSettings"},
    {kHeldClassIDHaloManager, "HaloManager"},             {kHeldClassIDLightmapSettings, "LightmapSettings"},
    {kHeldClassIDNavMeshSettings, "NavMeshSettings"}};
