/*
 * Hands the class registry a callback that, when run, registers LevelGameManager with GameManager
 * as its base class.
 */
#include "Runtime/Core/Objects/LevelGameManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void LevelGameManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &LevelGameManager::RegisterClass, nullptr, nullptr, nullptr);
}

void LevelGameManager::RegisterClass()
{
    RegisterClassAfterBase<LevelGameManager, GameManager>(nullptr, true);
}
