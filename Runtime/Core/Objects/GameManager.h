#pragma once

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

// The base of every settings manager (project-wide and per scene).
class GameManager : public Object
{
public:
    VORNA_ENGINE_CLASS(GameManager)

    explicit GameManager(MemoryLabel label) : Object(label) {}
    // Takes the manager out of every slot of the manager table that holds it.
    ~GameManager() override;
    int GetClassID() const override { return kClassID; }

    // Overridden by the network managers.
    virtual void ShutdownConnections() {}
    virtual void NetworkUpdate() {}

    static void AddToClassRegistry();
    static void RegisterClass();
};

// The manager table (which lives above the core) installs the function that forgets a destroyed manager.
using GameManagerDestroyedFunction = void(GameManager* manager);
extern InstallSlot<GameManagerDestroyedFunction> gGameManagerDestroyed;
