/*
 * Records a callback that enters GlobalGameManager below GameManager as an abstract class, without
 * a factory.
 */
#include "Runtime/Core/Objects/GlobalGameManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

void GlobalGameManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &GlobalGameManager::RegisterClass, nullptr, nullptr, nullptr);
}

void GlobalGameManager::RegisterClass()
{
    RegisterClassAfterBase<GlobalGameManager, GameManager>(nullptr, true);
}
