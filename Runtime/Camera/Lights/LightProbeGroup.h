#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// Marks where probes were placed for the offline bake; nothing at run time.
class LightProbeGroup : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(LightProbeGroup)

    explicit LightProbeGroup(MemoryLabel label) : Behaviour(label) {}
    ~LightProbeGroup() override {}
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
