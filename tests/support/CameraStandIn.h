#pragma once

// A component of the camera's class ID that is a Behaviour (so its enabled flag can be read), for tests
// that need a camera on a game object before the camera subsystem exists.

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/Behaviour.h"

class CameraStandIn : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Camera)
    explicit CameraStandIn(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    static void RegisterClass()
    {
        RegisterClassAfterBase<CameraStandIn, Behaviour>(&ProduceObjectOfClass<CameraStandIn>, false);
    }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
