#pragma once

#include "Runtime/Audio/AudioClassList.h"
#include "Runtime/Player/Behaviour.h"

#include <cstdint>

namespace Vorna { class GameObject; }
using Vorna::GameObject;

// The common base of the audio components that the audio manager drives each frame: the listener and
// the sources. Enabled by default.
class AudioBehaviour : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(AudioBehaviour)

    explicit AudioBehaviour(MemoryLabel label);
    ~AudioBehaviour() override {}
    int GetClassID() const override { return kClassID; }

    static void RegisterClass();

protected:
    // How a component's velocity is updated, decided at its first update: in the fixed step when its
    // game object or an ancestor has a rigid body, else each frame.
    enum VelocityUpdateMode : uint8_t
    {
        kVelocityUpdateUndecided = 0,
        kVelocityUpdateFixed = 1,
        kVelocityUpdateFrame = 2,
    };
    VelocityUpdateMode GetVelocityUpdateMode();

private:
    VelocityUpdateMode m_VelocityUpdateMode = kVelocityUpdateUndecided;
};

// Whether the game object or one of its ancestors in the transform hierarchy has a 3D physics rigid body,
// which decides the velocity update mode.
bool HasRigidbodyInHierarchy(GameObject& gameObject);
