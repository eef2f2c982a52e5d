/*
 * Registers GameManager as an abstract class below Object and passes each destroyed manager to an
 * installed function, if there is one.
 */
#include "Runtime/Core/Objects/GameManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

constinit InstallSlot<GameManagerDestroyedFunction> gGameManagerDestroyed;

GameManager::~GameManager()
{
    // Derived destructors have already run, so virtual calls on the pointer reach GameManager's
    // versions.
    if (GameManagerDestroyedFunction* managerDestroyed = gGameManagerDestroyed.Get())
        managerDestroyed(this);
}

void GameManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &GameManager::RegisterClass, nullptr, nullptr, nullptr);
}

void GameManager::RegisterClass()
{
    RegisterClassAfterBase<GameManager, Object>(nullptr, true);
}
