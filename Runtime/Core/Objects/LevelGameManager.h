#pragma once

#include "Runtime/Core/Objects/GameManager.h"

// The base of the per-scene managers (render settings, lightmaps, navigation).
class LevelGameManager : public GameManager
{
public:
    VORNA_ENGINE_CLASS(LevelGameManager)

    explicit LevelGameManager(MemoryLabel label) : GameManager(label) {}
    ~LevelGameManager() override {}
    // A manager is named for its class: the time manager answers "TimeManager".
    const char* GetName() const override { return GetClassName(); }
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
};
