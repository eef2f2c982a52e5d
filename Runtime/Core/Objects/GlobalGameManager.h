#pragma once

#include "Runtime/Core/Objects/GameManager.h"

// The base of the project-wide managers (time, input, tags, quality).
class GlobalGameManager : public GameManager
{
public:
    VORNA_ENGINE_CLASS(GlobalGameManager)

    explicit GlobalGameManager(MemoryLabel label) : GameManager(label) {}
    ~GlobalGameManager() override {}
    // A manager is named for its class: the time manager answers "TimeManager".
    const char* GetName() const override { return GetClassName(); }
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
};
