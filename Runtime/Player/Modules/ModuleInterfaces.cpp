/*
 * Defines the storage behind the module getters and setters, one install slot per interface, with
 * each pair forwarding to its own slot. Six slots are local to this file and reached through those
 * functions, while the lightmaps slot is shared directly.
 */
#include "Runtime/Player/Modules/IAudio.h"
#include "Runtime/Player/Modules/ILightmaps.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
// constinit demands constant initialisation, so a setter called from another file's static
// initialiser cannot have its pointer overwritten by a later start-up constructor.
constinit InstallSlot<IAudio> gAudio;
constinit InstallSlot<IPhysics> gPhysics;
constinit InstallSlot<IPhysics2D> gPhysics2D;
constinit InstallSlot<ITerrainManager> gTerrainManager;
constinit InstallSlot<IAnimation> gAnimation;
constinit InstallSlot<IAnimationStateNetworkProvider> gAnimationStateNetworkProvider;
}  // namespace

IAudio* GetIAudio()
{
    return gAudio.Get();
}

void SetIAudio(IAudio* module)
{
    gAudio.Install(module);
}

IPhysics* GetIPhysics()
{
    return gPhysics.Get();
}

void SetIPhysics(IPhysics* module)
{
    gPhysics.Install(module);
}

IPhysics2D* GetIPhysics2D()
{
    return gPhysics2D.Get();
}

void SetIPhysics2D(IPhysics2D* module)
{
    gPhysics2D.Install(module);
}

ITerrainManager* GetITerrainManager()
{
    return gTerrainManager.Get();
}

void SetITerrainManager(ITerrainManager* module)
{
    gTerrainManager.Install(module);
}

IAnimation* GetIAnimation()
{
    return gAnimation.Get();
}

void SetIAnimation(IAnimation* module)
{
    gAnimation.Install(module);
}

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider()
{
    return gAnimationStateNetworkProvider.Get();
}

void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module)
{
    gAnimationStateNetworkProvider.Install(module);
}

// It stands outside the unnamed namespace to match the extern declaration in ILightmaps.h.
constinit InstallSlot<ILightmaps> gLightmapsModule;
