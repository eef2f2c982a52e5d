#pragma once

// The optional engine modules other than audio and the raycast service, as the core, the player loop
// and the scripting bridge reach them. Each module installs its object into its slot at engine start
// and takes it out at clean-up; a slot stays null when its module is not part of the build, and every
// caller then skips that module's work. Callers read the slot at the moment of use and never keep it.
// The operations these layers do not call are declared by the modules themselves.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

struct Collision;
struct ContactPair2D;

// 3D physics.
class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // The managed object for a collision message's parameter; only the 3D physics sends such messages.
    virtual ScriptingObjectPtr CreateScriptingCollision(Collision& collision) = 0;
    // The world's gravity; the particle systems read it on the main thread before their update.
    virtual Vector3f GetGravity() = 0;
};

// 2D physics.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
    // The managed object for a 2D collision message's parameter, as the receiving side sees it.
    virtual ScriptingObjectPtr CreateScriptingCollision2D(ContactPair2D& record) = 0;
};

// Terrain.
class ITerrainManager
{
public:
    virtual ~ITerrainManager() = default;
};

// The animator runtime.
class IAnimation
{
public:
    virtual ~IAnimation() = default;
};

// Network synchronisation of legacy animation state.
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() = default;
};

extern InstallSlot<IPhysics> gPhysicsModule;
extern InstallSlot<IPhysics2D> gPhysics2DModule;
extern InstallSlot<ITerrainManager> gTerrainModule;
extern InstallSlot<IAnimation> gAnimationModule;
extern InstallSlot<IAnimationStateNetworkProvider> gAnimationStateNetworkProvider;
