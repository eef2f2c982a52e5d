/*
 * Gives the audio components their enabled default and decides whether their velocity follows the
 * fixed step or the frame. The choice comes from a walk up the transform hierarchy and is then
 * kept in the component, so a rigid body added or removed later does not change it.
 */
#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/HeldClassIDs.h"

AudioBehaviour::AudioBehaviour(MemoryLabel label) : Behaviour(label) { SetEnabled(true); }

void AudioBehaviour::RegisterClass()
{
    RegisterClassAfterBase<AudioBehaviour, Behaviour>(nullptr, true);
}

bool HasRigidbodyInHierarchy(GameObject& gameObject)
{
    for (Transform* transform = gameObject.GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        if (owner != nullptr && owner->FindComponentDerivedFrom(kHeldClassIDRigidbody) != nullptr)
            return true;
    }
    // Without a transform the loop above never ran, so the object itself is still unchecked.
    if (gameObject.GetTransform() == nullptr)
        return gameObject.FindComponentDerivedFrom(kHeldClassIDRigidbody) != nullptr;
    return false;
}

AudioBehaviour::VelocityUpdateMode AudioBehaviour::GetVelocityUpdateMode()
{
    if (m_VelocityUpdateMode == kVelocityUpdateUndecided)
    {
        GameObject* gameObject = GetGameObjectPtr();
        // Without a game object the mode stays undecided, and the next call tries again.
        if (gameObject != nullptr)
            m_VelocityUpdateMode = HasRigidbodyInHierarchy(*gameObject) ? kVelocityUpdateFixed : kVelocityUpdateFrame;
    }
    return m_VelocityUpdateMode;
}
