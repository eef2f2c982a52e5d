#pragma once

// The class IDs of the classes above the core that the core names. A library that names a class above
// it holds that class's ID in its own HeldClassIDs.h, unless a lower library already holds it (each
// includes the lower ones'). The classes' own libraries list them; class IDs are fixed (stored files
// carry them), so the number can be held below, and the engine class table (Program/EngineClassTable.h)
// checks each against its class's row.

inline constexpr int kHeldClassIDGameObject = 1; // player
inline constexpr int kHeldClassIDComponent = 2; // player
inline constexpr int kHeldClassIDMesh = 43; // meshes
inline constexpr int kHeldClassIDRigidbody2D = 50; // physics2d
inline constexpr int kHeldClassIDCollider2D = 53; // physics2d
inline constexpr int kHeldClassIDCollider = 56; // physics
inline constexpr int kHeldClassIDScriptBehaviour = 114; // scripting
