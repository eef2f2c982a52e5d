#include "Runtime/Player/Modules/IAudio.h"
#include "Runtime/Player/Modules/ILightmaps.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

constinit InstallSlot<IAudio> gAudioModule;
constinit InstallSlot<IPhysics> gPhysicsModule;
constinit InstallSlot<IPhysics2D> gPhysics2DModule;
constinit InstallSlot<ITerrainManager> gTerrainModule;
constinit InstallSlot<IAnimation> gAnimationModule;
constinit InstallSlot<IAnimationStateNetworkProvider> gAnimationStateNetworkProvider;
constinit InstallSlot<ILightmaps> gLightmapsModule;
