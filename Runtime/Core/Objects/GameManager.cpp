#include "Runtime/Core/Objects/GameManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

namespace
{
GameManagerDestroyedFunction gManagerDestroyed = nullptr;
}

void SetGameManagerDestroyedFunction(GameManagerDestroyedFunction function)
{
    gManagerDestroyed = function;
}

GameManager::~GameManager()
{
    if (gManagerDestroyed != nullptr)
        gManagerDestroyed(this);
}

void GameManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &GameManager::RegisterClass, nullptr, nullptr, nullptr);
}

void GameManager::RegisterClass()
{
    RegisterClassAfterBase<GameManager, Object>(nullptr, true);
}
