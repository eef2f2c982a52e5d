/*
 * Bounces emitter particles off physics colliders by casting a ray along the step a particle has
 * just made. UpdateCollisions casts in world space, then writes position and velocity back in the
 * space the particles are stored in. With messages on, SendCollisionMessages runs handlers in the
 * middle of that loop. Such handlers may destroy objects or change the particle array, so objects
 * are looked up again by instance ID after a message and the particle is fetched again by its
 * index.
 */
#include "Runtime/Particles/WorldParticleCollider.h"

#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/Transform.h"

#include <cmath>
#include <vector>

void WorldParticleCollider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &WorldParticleCollider::RegisterClass, nullptr, nullptr, nullptr);
}

void WorldParticleCollider::RegisterClass()
{
    RegisterClassAfterBase<WorldParticleCollider, Component>(&ProduceObjectOfClass<WorldParticleCollider>, false);
}

void WorldParticleCollider::ResetToDefaults()
{
    m_MinKillVelocity = 0.0f;
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
}

IMPLEMENT_OBJECT_TRANSFER(WorldParticleCollider)

template<class TransferFunction>
void WorldParticleCollider::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    SerializedBitField layers{m_CollidesWith};
    transfer.Transfer(layers, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    // The bool before this would leave the stream off a four-byte boundary, so the position is
    // aligned before the next float.
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

void WorldParticleCollider::UpdateCollisions(LegacyParticleArray& particles, EmitterFrameState& state, float deltaTime)
{
    IRaycast* raycast = GetRaycastInterface();
    GameObject* effect = GetGameObjectPtr();
    Transform* transform = effect != nullptr ? effect->GetTransform() : nullptr;
    if (raycast == nullptr || transform == nullptr)
        return;
    const bool world = state.useWorldSpace;
    Matrix4x4f toWorld;
    Matrix3x3f rotation;
    Vector3f translation(0, 0, 0);
    // Locally stored particles need the transform's pose for the cast. It is taken without scale,
    // so the transpose below undoes the rotation exactly. For world-space particles none of these
    // values are used.
    if (!world)
    {
        toWorld = transform->GetLocalToWorldMatrixNoScale();
        rotation = Matrix3x3f(toWorld);
        translation = Vector3f(toWorld.Get(0, 3), toWorld.Get(1, 3), toWorld.Get(2, 3));
    }
    Matrix3x3f inverseRotation = rotation;
    inverseRotation.Transpose();
    // Squared once here so that the loop can compare squared speeds without a root: 0.5 becomes
    // 0.25. With the default of 0 no particle is slow enough to be removed.
    const float killSpeed = m_MinKillVelocity * m_MinKillVelocity;
    // Both IDs are read before any handler runs, because the objects themselves may be gone when
    // they are checked later.
    const int selfID = GetInstanceID();
    const int effectID = effect->GetInstanceID();

    size_t i = 0;
    while (i < particles.size())
    {
        Particle& particle = particles[i];
        const float s = particle.size;
        const Vector3f p = world ? particle.position : rotation.MultiplyVector3(particle.position) + translation;
        const Vector3f v = world ? particle.velocity : rotation.MultiplyVector3(particle.velocity);
        const Vector3f d = v * deltaTime;
        const float length = Magnitude(d);
        RaycastServiceHit hit;
        // The particle has already moved, so the ray starts one step back and reaches half its
        // size beyond the present position. The length test comes first and guards the division by
        // length; written as a negated >=, it also skips a NaN length.
        if (!(length >= 1e-5f) ||
            !raycast->Raycast(Ray{p - d, d / length}, m_CollidesWith, hit, length + s * 0.5f))
        {
            ++i;
            continue;
        }
        // Scales, then mirrors about the normal. With factor 0.5, velocity (1, -2, 0) becomes
        // (0.5, -1, 0), and on a floor with normal (0, 1, 0) it leaves as (0.5, 1, 0).
        Vector3f bounced = v * m_BounceFactor;
        bounced = bounced - hit.normal * (2.0f * Dot(bounced, hit.normal));
        // Slightly more than half the size, so the particle rests just clear of the surface: size
        // 1 puts its centre 0.51 away.
        const Vector3f surface = hit.point + hit.normal * (s * 0.51f);
        if (world)
        {
            particle.position = surface;
            particle.velocity = bounced;
        }
        else
        {
            particle.position = inverseRotation.MultiplyVector3(surface - translation);
            particle.velocity = inverseRotation.MultiplyVector3(bounced);
        }
        if (m_SendCollisionMessage)
        {
            SendCollisionMessages(*effect, hit.colliderInstanceID);
            // A handler that destroyed the effect (or this component) took the particles with it; one that
            // changed the particles leaves the pass to go on with what is there now.
            if (FindObjectInRegistry(selfID) != this || FindObjectInRegistry(effectID) != effect)
                return;
            if (i >= particles.size())
                break;
        }
        // Fetched again, since a handler may have resized the array and left the earlier reference
        // dangling.
        Particle& hitParticle = particles[i];
        hitParticle.energy -= m_CollisionEnergyLoss;
        if (hitParticle.energy <= 0.0f || SqrMagnitude(hitParticle.velocity) < killSpeed)
        {
            // The index stays put, so the loop next looks at whatever this slot holds after the
            // removal.
            KillLegacyParticle(particles, i);
            continue;
        }
        state.Encapsulate(hitParticle.position);
        ++i;
    }
}

void WorldParticleCollider::SendCollisionMessages(GameObject& effect, int colliderID)
{
    auto* collider = dynamic_cast<Component*>(FindObjectInRegistry(colliderID));
    GameObject* other = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    if (other == nullptr)
        return;
    const int otherID = other->GetInstanceID();
    const int effectID = effect.GetInstanceID();
    MessageData toEffect;
    toEffect.SetPointer(kClassIDGameObject, other);
    effect.SendMessage(kParticleCollisionEvent, toEffect);
    // The first handler may have destroyed either object; the second message needs both.
    if (FindObjectInRegistry(otherID) != other || FindObjectInRegistry(effectID) != &effect)
        return;
    MessageData toOther;
    toOther.SetPointer(kClassIDGameObject, &effect);
    other->SendMessage(kParticleCollisionEvent, toOther);
}
