/*
 * Advances a legacy emitter's particles by one time step. UpdateAnimator is the entry point: an
 * empty array can lead to destruction of the game object; otherwise it resets the bounds, lets
 * UpdateParticles do the per-particle work and derives the largest possible particle size for the
 * frame state. The autodestruct state moves from 1 to 2 once particles have been seen, which tells
 * a finished effect from one that has not begun. Random forces come from one file-wide stream,
 * reseeded at class initialisation and through the level-loaded callback.
 */
#include "Runtime/Particles/ParticleAnimator.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr uint32_t kAnimatorEditableFlag = 0x800;
    constexpr uint32_t kAnimatorHiddenFlag = 0x1;

    ParticleRandom s_AnimatorRandom(2);
}

ParticleAnimator::ParticleAnimator(MemoryLabel label) : Component(label)
{
    // Default fade: nearly transparent at birth (key 0), opaque in mid-life and nearly transparent
    // again at death (key 4).
    const uint8_t alphas[kColorKeyCount] = {10, 180, 255, 180, 10};
    for (int i = 0; i < kColorKeyCount; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

void ParticleAnimator::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ParticleAnimator::RegisterClass, &ParticleAnimator::InitializeClass, nullptr,
                           &ParticleAnimator::CleanupClass);
}

void ParticleAnimator::RegisterClass()
{
    RegisterClassAfterBase<ParticleAnimator, Component>(&ProduceObjectOfClass<ParticleAnimator>, false);
}

void ParticleAnimator::InitializeClass()
{
    ResetRandomStream();
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Register(&ParticleAnimator::ResetRandomStream);
}

void ParticleAnimator::CleanupClass()
{
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Unregister(&ParticleAnimator::ResetRandomStream);
}

void ParticleAnimator::ResetRandomStream()
{
    s_AnimatorRandom.Seed(2);
}

IMPLEMENT_OBJECT_TRANSFER(ParticleAnimator)

template<class TransferFunction>
void ParticleAnimator::TransferFields(TransferFunction& transfer)
{
    static const char* const kColorNames[kColorKeyCount] = {"colorAnimation[0]", "colorAnimation[1]",
                                                            "colorAnimation[2]", "colorAnimation[3]",
                                                            "colorAnimation[4]"};
    Component::TransferFields(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    for (int i = 0; i < kColorKeyCount; ++i)
        transfer.Transfer(m_ColorAnimation[i], kColorNames[i], kAnimatorEditableFlag);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow", kAnimatorEditableFlag);
    transfer.Transfer(m_RndForce, "rndForce", kAnimatorEditableFlag);
    transfer.Transfer(m_Force, "force", kAnimatorEditableFlag);
    transfer.Transfer(m_Damping, "damping", kAnimatorEditableFlag);
    transfer.Transfer(m_StopSimulation, "stopSimulation", kAnimatorHiddenFlag);
    // Storage knows just on and off, so states 1 and 2 both write true. Reading true leaves a
    // nonzero state alone, so a 2 is not set back to 1.
    bool autodestruct = m_AutodestructState != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (TransferFunction::IsReading())
    {
        if (!autodestruct)
            m_AutodestructState = 0;
        else if (m_AutodestructState == 0)
            m_AutodestructState = 1;
    }
    transfer.Align();
    // Not-a-number counts as 0.
    m_Damping = m_Damping > 0.0f ? std::min(m_Damping, 1.0f) : 0.0f;
}

bool ParticleAnimator::ShouldAutodestruct(const EmitterFrameState& state) const
{
    // Assumes an empty particle array, which the callers check. State 2 means particles were seen,
    // so empty means finished; in state 1 none were seen yet, so the emitter must have emitted and
    // been switched off.
    return m_AutodestructState != 0 && IsPlayMode() &&
           (m_AutodestructState == 2 || (state.hadEmitted && !state.isEmitting));
}

void ParticleAnimator::UpdateAnimator(LegacyParticleArray& particles, EmitterFrameState& state, float deltaTime)
{
    if (particles.empty())
    {
        if (ShouldAutodestruct(state))
        {
            if (GameObject* gameObject = GetGameObjectPtr())
                DestroyObjectDelayed(gameObject, -100.0f);
        }
        return;
    }
    if (m_AutodestructState == 1)
        m_AutodestructState = 2;
    if (m_StopSimulation)
        return;
    // UpdateParticles widens the bounds it finds in the state, so last frame's must go first.
    state.ResetBounds();
    UpdateParticles(particles, state, deltaTime);
    // Upper limit taken from the longest life: size 2, growth 0.5 and energy 2 give 2 * 1.5^2 =
    // 4.5. With negative growth a particle is largest at birth.
    state.maxParticleSize = m_SizeGrow >= 0.0f
                                ? state.maxEmitterSize * std::pow(1.0f + m_SizeGrow, state.clampedMaxEnergy)
                                : state.maxEmitterSize;
}

void ParticleAnimator::UpdateParticles(LegacyParticleArray& particles, EmitterFrameState& state, float deltaTime)
{
    const float dt = deltaTime;
    Vector3f axis;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The axis must be in the space the velocities use, so the setting given in the other space is
    // converted before the two are added.
    if (state.useWorldSpace)
        axis = m_WorldRotationAxis + (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis)
                                                           : m_LocalRotationAxis);
    else
        axis = m_LocalRotationAxis + (transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis)
                                                           : m_WorldRotationAxis);
    axis = axis * dt;
    // Damping is the share of velocity kept per second, so the power makes it independent of the
    // step length: 0.5 over half a second gives 0.707, and two such steps give 0.5.
    const float damping = std::pow(m_Damping, dt);
    const float growth = std::pow(1.0f + m_SizeGrow, dt);
    const Vector3f force = m_Force * dt;
    const Vector3f randomForce = m_RndForce * dt;
    // Reversed: key 0 is at death (x = 0), key 4 at birth (x near 4).
    uint32_t keys[kColorKeyCount];
    for (int i = 0; i < kColorKeyCount; ++i)
        keys[i] = m_ColorAnimation[kColorKeyCount - 1 - i].GetUInt32();
    const bool animateColor = m_DoesAnimateColor;
    // Holds the segment index j at 3 or less, so keys[j + 1] stays inside the five keys.
    constexpr float kLastColorPosition = 4.0f - 1e-5f;

    // The bounds are kept in locals: stores through the state would be reloaded on every particle.
    Vector3f boundsMin = state.boundsMin, boundsMax = state.boundsMax;
    // The loop draws from a local copy that is stored back after it; without that the next
    // animator would repeat the same numbers.
    ParticleRandom random = s_AnimatorRandom;
    size_t count = particles.size();
    size_t i = 0;
    while (i < count)
    {
        Particle& p = particles[i];
        p.energy -= dt;
        if (p.energy <= 0.0f)
        {
            // The last particle fills the gap and i stays put, so the moved one still gets its own
            // step. The order of particles is not kept.
            p = particles[count - 1];
            --count;
            continue;
        }
        if (animateColor)
        {
            // Energy 1.25 of 2 gives x = 2.5, so j = 2 and w = 128, about halfway between keys[2]
            // and keys[3]. Newborn particles can hold more than startEnergy, which would put x
            // past 4.
            float x = p.energy * 4.0f / p.startEnergy;
            // Also catches the infinity and not-a-number of a start energy of 0.
            if (!(x < kLastColorPosition))
                x = kLastColorPosition;
            else if (x < 0.0f)
                x = 0.0f;
            const int j = static_cast<int>(x);
            const uint32_t w = static_cast<uint32_t>((x - static_cast<float>(j)) * 255.0f + 0.5f);
            p.color = ColorRGBA32::FromUInt32(LerpPackedColor(keys[j], keys[j + 1], w));
        }
        Vector3f v = p.velocity * damping + force;
        const float rx = random.NextFloat();
        const float ry = random.NextFloat();
        const float rz = random.NextFloat();
        // Scales the force by 1 - 2r: a draw of 0 gives the full force, 0.25 half of it, and
        // values above 0.5 reverse it.
        v.x += randomForce.x * (1.0f - rx) - randomForce.x * rx;
        v.y += randomForce.y * (1.0f - ry) - randomForce.y * ry;
        v.z += randomForce.z * (1.0f - rz) - randomForce.z * rz;
        v = v + Cross(axis, v);
        p.velocity = v;
        p.position = p.position + v * dt;
        p.size *= growth;
        // The bounds hold particle centres; the extent of a particle is reported separately as
        // maxParticleSize.
        boundsMin = Min(boundsMin, p.position);
        boundsMax = Max(boundsMax, p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    particles.resize(count);
    s_AnimatorRandom = random;
    state.boundsMin = boundsMin;
    state.boundsMax = boundsMax;
}
