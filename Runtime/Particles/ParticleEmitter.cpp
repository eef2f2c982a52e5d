/*
 * Drives the legacy particle effect frame by frame. A player loop hook calls UpdateAllEmitters,
 * which runs UpdateEmitter on the emitters in the active list; that fills the frame state, emits,
 * hands the same particle array to the animator and the collider on the game object and finally
 * queues the renderer. EmitForFrame decides how many particles are due, and EmitParticles adds
 * them and has InitParticles set them up; the Init helpers cover energy, position, motion and
 * size. List membership follows the game object's activity through PostLoad, Deactivate and
 * ClearParticles.
 */
#include "Runtime/Particles/ParticleEmitter.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/WorldParticleCollider.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr uint32_t kEmitterEditableFlag = 0x800;
    constexpr uint32_t kEmitterHiddenFlag = 0x1;
    constexpr float kEmitterMinFrameDeltaTime = 1e-4f;
    constexpr float kEmitterMaxEnergy = 1e20f;

    ParticleRandom s_EmitterRandom(5);

    IntrusiveList<ParticleEmitter>& ActiveEmitters()
    {
        // Never destroyed: emitters may unlink themselves during static destruction.
        static auto* const list = new IntrusiveList<ParticleEmitter>;
        return *list;
    }

    float ClampEnergy(float value)
    {
        // Not-a-number counts as below 0.
        return value > 0.0f ? std::min(value, kEmitterMaxEnergy) : 0.0f;
    }
}

float LegacyParticleDeltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

ParticleEmitter::ParticleEmitter(MemoryLabel label) : Component(label)
{
}

ParticleEmitter::~ParticleEmitter()
{
    // The list links emitters without owning them, so a destroyed one must leave it.
    m_ActiveListNode.Unlink();
}

void ParticleEmitter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ParticleEmitter::RegisterClass, &ParticleEmitter::InitializeClass, nullptr,
                           &ParticleEmitter::CleanupClass);
}

void ParticleEmitter::RegisterClass()
{
    RegisterClassAfterBase<ParticleEmitter, Component>(nullptr, true);
}

void ParticleEmitter::InitializeClass()
{
    ResetRandomStream();
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Register(&ParticleEmitter::ResetRandomStream);
    gPlayerLoopHooks.LegacyEmitterUpdate.Install(&ParticleEmitter::UpdateAllEmitters);
}

void ParticleEmitter::CleanupClass()
{
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Unregister(&ParticleEmitter::ResetRandomStream);
    gPlayerLoopHooks.LegacyEmitterUpdate.Install(nullptr);
}

void ParticleEmitter::ResetRandomStream()
{
    s_EmitterRandom.Seed(5);
}

IMPLEMENT_OBJECT_TRANSFER(ParticleEmitter)

template<class TransferFunction>
void ParticleEmitter::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", kEmitterHiddenFlag);
    transfer.Transfer(m_Emit, "m_Emit", kEmitterEditableFlag);
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize", kEmitterEditableFlag);
    transfer.Transfer(m_MaxSize, "maxSize", kEmitterEditableFlag);
    transfer.Transfer(m_MinEnergy, "minEnergy", kEmitterEditableFlag);
    transfer.Transfer(m_MaxEnergy, "maxEnergy", kEmitterEditableFlag);
    transfer.Transfer(m_MinEmission, "minEmission", kEmitterEditableFlag);
    transfer.Transfer(m_MaxEmission, "maxEmission", kEmitterEditableFlag);
    transfer.Transfer(m_WorldVelocity, "worldVelocity", kEmitterEditableFlag);
    transfer.Transfer(m_LocalVelocity, "localVelocity", kEmitterEditableFlag);
    transfer.Transfer(m_RndVelocity, "rndVelocity", kEmitterEditableFlag);
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity", kEmitterEditableFlag);
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity", kEmitterEditableFlag);
    transfer.Transfer(m_RndRotation, "rndRotation", kEmitterEditableFlag);
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}

// The derived emitters transfer these fields first.
template void ParticleEmitter::TransferFields(BinaryWriteTransfer&);
// The template's body is visible in this file alone, so derived emitters elsewhere link against
// these instantiations; a new transfer type needs its own line.
template void ParticleEmitter::TransferFields(BinaryReadTransfer&);
template void ParticleEmitter::TransferFields(ReferenceRemapTransfer&);
template void ParticleEmitter::TransferFields(TypeTreeTransfer&);

void ParticleEmitter::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    // Starting both positions at the present place keeps a move made while inactive from counting
    // as emitter velocity.
    if (active)
        ResetEmitterPositions();
    // EmitForFrame fires a burst only into an empty array, so clearing lets the one-shot fire
    // again.
    if (m_OneShot)
        ClearParticles();
    SetInActiveList(active);
}

void ParticleEmitter::Deactivate(int operation)
{
    Component::Deactivate(operation);
    m_FrameState.hadEmitted = false;
    SetInActiveList(false);
}

void ParticleEmitter::SetInActiveList(bool wanted)
{
    if (wanted == IsInActiveList())
        return;
    if (wanted)
        ActiveEmitters().PushBack(m_ActiveListNode);
    else
        m_ActiveListNode.Unlink();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    GameObject* gameObject = GetGameObjectPtr();
    SetInActiveList(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

void ParticleEmitter::UpdateAllEmitters()
{
    const float deltaTime = LegacyParticleDeltaTime();
    if (deltaTime < kEmitterMinFrameDeltaTime)
        return;
    // A collision message may destroy any emitter, not only the one being updated: the walk goes by
    // instance IDs taken before it starts, and skips what is gone or has left the list.
    IntrusiveList<ParticleEmitter>& list = ActiveEmitters();
    // An emitter that joins the list during the walk waits for the next frame.
    std::vector<int> emitterIDs;
    for (auto* node = list.Front(); node != nullptr; node = list.After(*node))
        emitterIDs.push_back(node->GetOwner()->GetInstanceID());
    for (int instanceID : emitterIDs)
    {
        auto* emitter = dynamic_cast<ParticleEmitter*>(FindObjectInRegistry(instanceID));
        if (emitter != nullptr && emitter->IsInActiveList())
            emitter->UpdateEmitter(deltaTime);
    }
}

// The order matters: new particles can carry an extra deltaTime of energy that the animator takes
// off in the same frame, the collider works on particles already moved, and the renderer is queued
// last. A disabled emitter skips the whole chain, so its particles are neither aged nor moved.
void ParticleEmitter::UpdateEmitter(float deltaTime)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !m_Enabled ||
        gameObject->GetTransform() == nullptr)
        return;
    m_FrameState.maxEmitterSize = m_MaxSize;
    m_FrameState.maxParticleSize = m_MaxSize;
    m_FrameState.clampedMaxEnergy = ClampEnergy(m_MaxEnergy);
    m_FrameState.useWorldSpace = m_UseWorldSpace;
    // Not cleared when emission is switched off; Deactivate resets it.
    if (m_Emit)
        m_FrameState.hadEmitted = true;
    m_FrameState.isEmitting = m_Emit;

    // Taken before the collider runs, since members must not be read once a handler has destroyed
    // this emitter.
    const int emitterID = GetInstanceID();
    auto* animator = static_cast<ParticleAnimator*>(gameObject->FindComponentDerivedFrom(ParticleAnimator::kClassID));
    // With m_Emit on, ShouldAutodestruct can be true only in state 2. A one-shot whose burst has
    // died is then not fired again, so the animator finds the array empty and destroys the game
    // object.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutodestruct(m_FrameState)))
        EmitForFrame(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_FrameState, deltaTime);
    if (auto* collider =
            static_cast<WorldParticleCollider*>(gameObject->FindComponentDerivedFrom(WorldParticleCollider::kClassID)))
    {
        collider->UpdateCollisions(m_Particles, m_FrameState, deltaTime);
        // A collision message handler may have destroyed this effect.
        if (FindObjectInRegistry(emitterID) != this)
            return;
        gameObject = GetGameObjectPtr();
        if (gameObject == nullptr)
            return;
    }
    if (auto* renderer = static_cast<ParticleRenderer*>(gameObject->FindComponentDerivedFrom(ParticleRenderer::kClassID)))
        renderer->SetQueuedForUpdate(true);
}

void ParticleEmitter::EmitForFrame(float deltaTime)
{
    // The most particles the array needs: a burst, or the rate times the longest life.
    double target = 0.0;
    if (m_OneShot)
    {
        const double n = m_MaxEmission;
        target = n > kMaxLegacyParticles ? kMaxLegacyParticles : std::floor(n + 0.5);
    }
    else
    {
        const double n = static_cast<double>(m_MaxEmission) * static_cast<double>(m_MaxEnergy);
        // Rounds up: 10 per second with 1.23 seconds of life gives 12.3 and asks for room for 13,
        // while exactly 12 stays 12. The burst above rounds to the nearest instead.
        target = n > kMaxLegacyParticles ? kMaxLegacyParticles + 1 : std::floor(n + 0.99999994);
    }
    // Negative and not-a-number settings ask for no room.
    if (!(target > 0.0))
        target = 0.0;
    const size_t capacityTarget = static_cast<size_t>(target);
    if (m_Particles.capacity() < capacityTarget)
        m_Particles.reserve(capacityTarget);

    float rate = LegacyRangedRandom(s_EmitterRandom, m_MinEmission, m_MaxEmission);
    rate = std::min(rate, static_cast<float>(capacityTarget));

    int64_t count = 0;
    if (!m_OneShot)
    {
        // The fraction is carried over: rate 10 at 0.25 s gives 2.5, so 2 particles now and 0.5
        // carried; the next such frame reaches 3.0 and emits 3. Without the carry, a low rate at a
        // high frame rate would emit nothing.
        const float a = rate * deltaTime + m_EmissionCarry;
        const float whole = std::floor(a);
        m_EmissionCarry = a - whole;
        count = whole > 0.0f ? static_cast<int64_t>(whole) : 0;
    }
    else if (m_Particles.empty())
    {
        const float whole = std::floor(rate + 0.5f);
        count = whole > 0.0f ? static_cast<int64_t>(whole) : 0;
    }
    // Keeps the resize in EmitParticles within the reserved memory. Particles that do not fit are
    // dropped, not carried over.
    const int64_t room = static_cast<int64_t>(m_Particles.capacity()) - static_cast<int64_t>(m_Particles.size());
    count = std::min(count, std::max<int64_t>(room, 0));

    if (m_UseWorldSpace)
    {
        // Runs even when no particle is due, so that the pair spans one frame's movement when one
        // is.
        m_PreviousPosition = m_CurrentPosition;
        m_CurrentPosition = GetGameObjectPtr()->GetTransform()->GetPosition();
    }
    else
    {
        m_PreviousPosition = Vector3f(0, 0, 0);
        m_CurrentPosition = Vector3f(0, 0, 0);
    }
    if (count > 0)
        EmitParticles(static_cast<int>(count), deltaTime > 1e-5f ? 1.0f / deltaTime : 1.0f);
}

// Appends count default particles, capped at kMaxLegacyParticles, then computes their common
// velocity and rotation and has InitParticles fill them in, passing the old size as the index of
// the first new one. On the first emission the two positions are made equal beforehand, so that
// movement from before it does not turn into velocity.
void ParticleEmitter::EmitParticles(int count, float inverseDeltaTime)
{
    if (count <= 0)
        return;
    if (m_FirstFrame)
    {
        ResetEmitterPositions();
        m_FirstFrame = false;
    }
    const size_t oldSize = m_Particles.size();
    const size_t newSize = std::min(oldSize + static_cast<size_t>(count), static_cast<size_t>(kMaxLegacyParticles));
    if (newSize <= oldSize)
        return;
    m_Particles.resize(newSize, Particle{});
    Vector3f velocity;
    Matrix3x3f rotation;
    CalcEmissionVelocityAndRotation(velocity, rotation, inverseDeltaTime);
    InitParticles(m_Particles, velocity, rotation, static_cast<int>(oldSize));
}

// Both results are in the space the particles are simulated in. In world space the emitter's own
// motion is added: 0.5 units moved in 0.1 s with a scale of 0.2 adds 0.5 * 10 * 0.2 = 1. In local
// space the world velocity is converted instead and the rotation is the identity.
void ParticleEmitter::CalcEmissionVelocityAndRotation(Vector3f& velocity, Matrix3x3f& rotation, float inverseDeltaTime)
{
    Transform* transform = GetGameObjectPtr()->GetTransform();
    if (m_UseWorldSpace)
    {
        m_CurrentPosition = transform->GetPosition();
        QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                   (m_CurrentPosition - m_PreviousPosition) * (inverseDeltaTime * m_EmitterVelocityScale);
    }
    else
    {
        rotation.SetIdentity();
        velocity = m_LocalVelocity + transform->InverseTransformDirection(m_WorldVelocity);
    }
}

// The extra deltaTime makes up for the step the animator takes in the frame of birth: start energy
// 2 at 0.02 s begins at 2.021 and stands at 2.001 after it. The last 0.001 lets a particle with
// start energy 0 survive that first step.
void ParticleEmitter::InitParticleEnergy(ParticleRandom& random, Particle& particle, float deltaTime) const
{
    particle.startEnergy = ClampEnergy(LegacyRangedRandom(random, m_MinEnergy, m_MaxEnergy));
    particle.energy = particle.startEnergy + deltaTime + 0.001f;
}

void ParticleEmitter::ResetEmitterPositions()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    m_CurrentPosition = m_UseWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    m_PreviousPosition = m_CurrentPosition;
}

void ParticleEmitter::InitParticleStartPosition(ParticleRandom& random, Particle& particle, const Vector3f& velocity,
                                                float deltaTime) const
{
    // Two independent draws: flight moves the particle on as if born at some moment within the
    // frame, and travel picks a point on the emitter's path, so a fast emitter leaves a trail
    // rather than clumps.
    const float flight = (1.0f - random.NextFloat()) * deltaTime;
    const float travel = random.NextFloat();
    particle.position = m_PreviousPosition + velocity * flight + (m_CurrentPosition - m_PreviousPosition) * travel;
}

void ParticleEmitter::InitParticleRandomMotion(ParticleRandom& random, Particle& particle,
                                               const Matrix3x3f& rotation) const
{
    constexpr float kTwoPi = 6.28318530717958647692f;
    // A point uniform in the ellipsoid whose semi-axes are "rndVelocity".
    const float u = 1.0f - 2.0f * random.NextFloat();
    const float theta = (1.0f - random.NextFloat()) * kTwoPi;
    // Volume grows with the cube of the radius, so the cube root evens out the density: a draw of
    // 0.125 gives radius 0.5, and that inner half holds an eighth of the volume.
    const float c = std::cbrt(random.NextFloat());
    const float ring = std::sqrt(std::max(0.0f, 1.0f - u * u));
    const Vector3f offset(ring * std::cos(theta) * c * m_RndVelocity.x, ring * std::sin(theta) * c * m_RndVelocity.y,
                          u * c * m_RndVelocity.z);
    // Adds to the velocity already there, so the caller must set that first. The ellipsoid's axes
    // are turned by rotation into the simulation space.
    particle.velocity = particle.velocity + rotation.MultiplyVector3(offset);
    // No number is drawn when the setting is off, so switching it shifts the later values of the
    // stream.
    particle.rotation = m_RndRotation ? (1.0f - random.NextFloat()) * kTwoPi : 0.0f;
    const float degrees = m_AngularVelocity + LegacyRangedRandom(random, -m_RndAngularVelocity, m_RndAngularVelocity);
    // Degrees to radians: 90 becomes about 1.571. The animator multiplies this by its time step,
    // so it is a rate per second.
    particle.angularVelocity = degrees / 360.0f * kTwoPi;
}

void ParticleEmitter::InitParticleSize(ParticleRandom& random, Particle& particle) const
{
    // White holds until an animator that animates colour overwrites it in its step.
    particle.color = ColorRGBA32(255, 255, 255, 255);
    particle.size = LegacyRangedRandom(random, m_MinSize, m_MaxSize);
}
