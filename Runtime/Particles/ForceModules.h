#pragma once

// The two modules that accelerate particles: a force over the lifetime per axis, and the scene's wind
// zones times a multiplier. Their stored form is complete here; their per-step effects join the step
// loop with the modules' own update operations.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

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

    static const char* GetTypeString() { return "ForceModule"; }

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

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
};

template<> struct SerializeTraits<ForceModule> : RecordSerializeTraits<ForceModule, 4, false> {};
template<> struct SerializeTraits<ExternalForcesModule> : RecordSerializeTraits<ExternalForcesModule, 4, false> {};
