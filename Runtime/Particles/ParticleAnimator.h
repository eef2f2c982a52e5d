#pragma once

#include "Runtime/Particles/LegacyParticle.h"
#include "Runtime/Particles/ParticlesClassList.h"
#include "Runtime/Player/Component.h"

// Ages and moves the particles of the legacy emitter on its game object, once per frame when the emitter
// calls it: removes the dead, runs the colour through five keys over each life, applies force, random
// force, damping and a rotation about an axis, grows sizes, turns particles and rebuilds the emitter's
// particle bounds. With autodestruct it destroys its game object once the effect has finished.
class ParticleAnimator : public Component
{
public:
    VORNA_ENGINE_CLASS(ParticleAnimator)
    static constexpr int kColorKeyCount = 5;

    explicit ParticleAnimator(MemoryLabel label);
    ~ParticleAnimator() override = default;

    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    // Reseeds the stream that all animators share.
    static void ResetRandomStream();

    DECLARE_OBJECT_TRANSFER()

    void UpdateAnimator(LegacyParticleArray& particles, EmitterFrameState& state, float deltaTime);
    bool ShouldAutodestruct(const EmitterFrameState& state) const;
    void UpdateParticles(LegacyParticleArray& particles, EmitterFrameState& state, float deltaTime);

    // Settings.
    void SetDoesAnimateColor(bool value) { m_DoesAnimateColor = value; }
    ColorRGBA32 GetColorKey(int index) const { return m_ColorAnimation[index]; }
    void SetColorKey(int index, ColorRGBA32 color) { m_ColorAnimation[index] = color; }
    void SetWorldRotationAxis(const Vector3f& axis) { m_WorldRotationAxis = axis; }
    void SetLocalRotationAxis(const Vector3f& axis) { m_LocalRotationAxis = axis; }
    void SetSizeGrow(float value) { m_SizeGrow = value; }
    void SetRandomForce(const Vector3f& value) { m_RndForce = value; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value) { m_Damping = value; }
    void SetStopSimulation(bool value) { m_StopSimulation = value; }
    // 0 off, 1 armed, 2 armed and particles seen.
    int GetAutodestructState() const { return m_AutodestructState; }
    void SetAutodestruct(bool value) { m_AutodestructState = value ? 1 : 0; }

private:
    Vector3f m_WorldRotationAxis{0, 0, 0};
    Vector3f m_LocalRotationAxis{0, 0, 0};
    Vector3f m_RndForce{0, 0, 0};
    Vector3f m_Force{0, 0, 0};
    float m_Damping = 1.0f;
    float m_SizeGrow = 0.0f;
    ColorRGBA32 m_ColorAnimation[kColorKeyCount];
    int32_t m_AutodestructState = 0;
    bool m_DoesAnimateColor = true;
    bool m_StopSimulation = false;
};

// The colour w/256 of the way from a to b (w in 0..255), channel by channel in packed arithmetic.
inline uint32_t LerpPackedColor(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t rb = ((a & 0x00FF00FFu) + ((w * ((b & 0x00FF00FFu) - (a & 0x00FF00FFu))) >> 8)) & 0x00FF00FFu;
    const uint32_t ga =
        ((a & 0xFF00FF00u) + w * (((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8))) & 0xFF00FF00u;
    return rb | ga;
}
