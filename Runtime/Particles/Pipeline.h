#pragma once

#include "Runtime/Particles/ParticlesClassList.h"
#include "Runtime/Player/Component.h"

// A component without fields or behaviour of its own that scene data may still hold: it loads, saves and
// is destroyed like any component.
class Pipeline : public Component
{
public:
    VORNA_ENGINE_CLASS(Pipeline)

    explicit Pipeline(MemoryLabel label) : Component(label) {}
    ~Pipeline() override = default;

    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()
};
