#pragma once

// The IDs of the classes above the player that the player names and no lower library holds (see
// Runtime/Core/Objects/HeldClassIDs.h).

#include "Runtime/Serialize/HeldClassIDs.h"

inline constexpr int kHeldClassIDAudioManager = 11; // audio
inline constexpr int kHeldClassIDInputManager = 13; // input
inline constexpr int kHeldClassIDPhysics2DSettings = 19; // physics2d
inline constexpr int kHeldClassIDCamera = 20; // camera
inline constexpr int kHeldClassIDRenderer = 25; // meshes
inline constexpr int kHeldClassIDTexture2D = 28; // graphics
inline constexpr int kHeldClassIDSceneSettings = 29; // camera
inline constexpr int kHeldClassIDGraphicsSettings = 30; // camera
inline constexpr int kHeldClassIDPhysicsManager = 55; // physics
inline constexpr int kHeldClassIDScriptMapper = 94; // shaders
inline constexpr int kHeldClassIDRenderSettings = 104; // camera
inline constexpr int kHeldClassIDScriptAsset = 115; // scripting
inline constexpr int kHeldClassIDDorvanManager = 116; // scripting
inline constexpr int kHeldClassIDNavMeshLayers = 126; // navigation
inline constexpr int kHeldClassIDHaloManager = 127; // camera
inline constexpr int kHeldClassIDNetworkManager = 149; // networking
inline constexpr int kHeldClassIDMasterServerInterface = 155; // networking
inline constexpr int kHeldClassIDLightmapSettings = 157; // camera
inline constexpr int kHeldClassIDNavMeshSettings = 196; // navigation
