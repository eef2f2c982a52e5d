#pragma once

// The engine's object system as the fuzz targets that load scene objects start it, in the player's
// order: registries, the event pool and the field renames, the engine's own classes, then those the
// target registers, their initialisation, the message tables and the manager context.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Serialize/FieldRenames.h"

namespace fuzz
{
template<class RegisterClasses>
void StartObjectSystem(RegisterClasses registerClasses)
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    CreateFieldRenameRegistry();
    RegisterAllClasses();
    RegisterGameObjectClasses();
    RegisterPlayerManagerClasses();
    registerClasses();
    InitializeEngineClasses();
    CreateMessageHandler();
    CallClassInitializeHooks();
    BuildMessageHandlerTables();
    InitializeManagerContext();
}
}  // namespace fuzz
