#pragma once

// The two modules that accelerate particles: a force over the lifetime per axis, and the scene's wind
// zones times a multiplier. Both add force times dt to velocity in the step loop; the force module also
// has a closed form for the analytic path and a bounds estimate.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

class ParticleArrays;
struct ParticleSystemRuntimeState;
struct ParticleSystemSettings;

class ForceModule : public ParticleSystemModule
{
public:
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    // Advanced only by updates that re-randomise every frame; never stored.
    ParticleRandom random;

    ForceModule() { random.Seed(0); }

    enum : uint32_t { kRandomSeedOffset = 306581307u };

    static const char* GetTypeString() { return "ForceModule"; }

    // velocity += force * dt for [from, to).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t from, size_t to, float dt);
    // Analytic path: the doubly integrated force to every position, the integrated force to velocity.
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                          ParticleArrays& particles);
    // The box of the displacement the force can cause over a lifetime T.
    void GetBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& matrix, float T) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        TransferAxisCurves(transfer, x, y, z);
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    float multiplier = 1.0f;

    static const char* GetTypeString() { return "ExternalForcesModule"; }

    // Samples every listed wind zone for the coming frame; EndFrame frees the samples. Main thread.
    static void BeginFrame(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state);
    static void EndFrame(ParticleSystemRuntimeState& state);
    // Adds the sampled wind times the multiplier to velocity of [from, to).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t from, size_t to, float dt) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
};

template<> struct SerializeTraits<ForceModule> : RecordSerializeTraits<ForceModule, 4, false> {};
template<> struct SerializeTraits<ExternalForcesModule> : RecordSerializeTraits<ExternalForcesModule, 4, false> {};
