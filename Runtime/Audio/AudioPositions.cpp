/*
 * Composes world position and rotation by walking from a transform up to its root, afresh on each
 * call.
 */
#include "Runtime/Audio/AudioPositions.h"

#include "Runtime/Player/Transform.h"

Vector3f GetAudioWorldPosition(const Transform& transform)
{
    Vector3f position = transform.GetLocalPosition();
    for (const Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        const Vector3f& scale = parent->GetLocalScale();
        // Scale, then rotate, then move: (1,0,0) under an unrotated parent scaled by 2 at (5,0,0)
        // gives (7,0,0).
        position = RotateVectorByQuat(parent->GetLocalRotation(),
                                      Vector3f(position.x * scale.x, position.y * scale.y, position.z * scale.z)) +
                   parent->GetLocalPosition();
    }
    return position;
}

Quaternionf GetAudioWorldRotation(const Transform& transform)
{
    Quaternionf rotation = transform.GetLocalRotation();
    // Each parent multiplies from the left, so the child's rotation applies first.
    for (const Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
        rotation = parent->GetLocalRotation() * rotation;
    return rotation;
}
