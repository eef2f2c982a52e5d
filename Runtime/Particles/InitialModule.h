#pragma once

// The always-on module: first values of new particles, gravity each step, and the system's random
// stream for start values and particle seeds.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemSettings.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>

class InitialModule : public ParticleSystemModule
{
public:
    // Offset of the particle seed for the start speed factor the core draws.
    enum : uint32_t { kStartSpeedSeedOffset = 0u - 1767223837u };

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotation;
    float gravityModifier = 0.0f;
    float inheritVelocity = 0.0f;
    int32_t maxNumParticles = 1000;
    ParticleRandom random;

    InitialModule() : ParticleSystemModule(true) { random.Seed(0); }

    static const char* GetTypeString() { return "InitialModule"; }

    // Fills the new particles [firstIndex, count) at the given system time.
    void Start(const ParticleSystemSettings& settings, ParticleArrays& particles, const Matrix4x4f& emitter,
               size_t firstIndex, float time);
    // Appends the particles of one analytic emission record that are still alive, at their ages.
    void StartProcedural(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                         ParticleArrays& particles, const EmissionRecord& record);
    // Adds gravity (already in particle space) times dt to velocities and clears the per-step values.
    void Update(ParticleArrays& particles, size_t first, size_t end, float dt, const Vector3f& gravity) const;
    // physicsGravity times gravityModifier, in particle space.
    Vector3f GetGravity(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                        const Vector3f& physicsGravity) const;
    void ResetSeed(const ParticleSystemSettings& settings);
    void Awake(const ParticleSystemSettings& settings) { ResetSeed(settings); }
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        enabled = true;
        TransferEnabled(transfer);
        transfer.Transfer(startLifetime, "startLifetime");
        transfer.Transfer(startSpeed, "startSpeed");
        transfer.Transfer(startColor, "startColor");
        transfer.Transfer(startSize, "startSize");
        transfer.Transfer(startRotation, "startRotation");
        transfer.Transfer(gravityModifier, "gravityModifier");
        transfer.Transfer(inheritVelocity, "inheritVelocity");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
    }
};

template<>
struct SerializeTraits<InitialModule>
{
    static const char* GetTypeString() { return "InitialModule"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(InitialModule& data, TransferFunction& transfer) { data.Transfer(transfer); }
};
