#pragma once

// The engine brought up for a 3D world outside a test fixture (fuzz targets): the registries, the
// game-object, player-manager and physics classes (whose start brings up the kit and its scene), the
// message handler, the manager table and the tag tables as the player's start leaves them, then a time
// manager with the given fixed step and a physics manager in their slots. Once per process.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ManagerPlaceholders.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/FieldRenames.h"

inline PhysicsManager& StartPhysicsEngine(float fixedStep)
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    CreateFieldRenameRegistry();
    RegisterAllClasses();
    RegisterGameObjectClasses();
    RegisterPlayerManagerClasses();
    RegisterPhysicsClasses();
    InitializeEngineClasses();
    RegisterMissingManagerClasses();
    CreateMessageHandler();
    CallClassInitializeHooks();
    BuildMessageHandlerTables();
    InitializeManagerContext();
    CreateTagAndLayerTables();
    auto* time = static_cast<TimeManager*>(ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    time->SetFixedDeltaTime(fixedStep);
    SetManagerInContext(kTimeManager, time);
    auto* manager = static_cast<PhysicsManager*>(
        ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kPhysicsManager, manager);
    return *manager;
}
