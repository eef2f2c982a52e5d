#pragma once

// The engine brought up for a 2D world outside a test fixture (fuzz targets, benchmarks): the
// registries, the game-object, player-manager and 2D physics classes, the message handler, the manager
// table and the tag tables as the player's start leaves them, then a time manager with the given fixed
// step and the 2D settings (whose class brought the world up) in their slots. Once per process.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ManagerPlaceholders.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialize/FieldRenames.h"

// addClasses, when given, adds the program's own classes to the registry after the 2D ones.
inline Physics2DSettings& StartPhysics2DEngine(float fixedStep, void (*addClasses)() = nullptr)
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    CreateFieldRenameRegistry();
    RegisterAllClasses();
    RegisterGameObjectClasses();
    RegisterPlayerManagerClasses();
    RegisterPhysics2DClasses();
    if (addClasses != nullptr)
        addClasses();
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
    auto* settings = static_cast<Physics2DSettings*>(
        ProduceObject(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kPhysics2DSettings, settings);
    return *settings;
}
