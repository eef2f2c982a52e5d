#pragma once

// The two records every module call receives: the system's serialized settings and its run-time state.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/EmissionModule.h"

#include <algorithm>
#include <cstdint>

struct ParticleSystemSettings
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    }

    void CheckConsistency()
    {
        // NaN fails every comparison; it becomes the lower bound.
        lengthInSec = lengthInSec >= 0.1f ? std::min(lengthInSec, 100000.0f) : 0.1f;
        startDelay = startDelay >= 0.0f ? startDelay : 0.0f;
        speed = speed >= 0.0f ? speed : 0.0f;
    }
};

struct ParticleSystemRuntimeState
{
    float pendingTime = 0.0f;
    float remainingDelay = 0.0f;
    bool playing = false;
    bool restartPending = true;
    bool emissionStopped = false;
    int64_t rayBudget = 0;
    uint64_t nextRaycastParticle = 0;
    bool drivenAsSubEmitter = false;
    bool deferSubEmits = false;
    bool proceduralAllowed = true;
    bool proceduralInvalid = false;
    bool culled = false;
    double cullTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f emitterVelocity{0.0f, 0.0f, 0.0f};
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    Vector3f boundsMin{0.0f, 0.0f, 0.0f};
    Vector3f boundsMax{0.0f, 0.0f, 0.0f};
    float loopTime = 0.0f;
    EmissionState emissionState;

    ParticleSystemRuntimeState()
    {
        localToWorld.SetIdentity();
        worldToLocal.SetIdentity();
    }
};
