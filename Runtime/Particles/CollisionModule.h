#pragma once

// Makes particles bounce off up to six planes or off the physics world. Its stored form is complete
// here; its per-step effect joins the step loop with the module's own update operation.

#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cstdint>

class Transform;

enum CollisionType : int32_t
{
    kCollisionTypePlanes = 0,
    kCollisionTypeWorld = 1, // every value other than 0 collides with the world
};

class CollisionModule : public ParticleSystemModule
{
public:
    enum { kMaxPlanes = 6 };

    int32_t type = kCollisionTypePlanes;
    float dampen = 0.0f;
    float bounce = 1.0f;
    float energyLossOnCollision = 0.0f;
    float minKillSpeed = 0.0f;
    float particleRadius = 0.01f;
    uint32_t collidesWith = 0xFFFFFFFFu;
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    PPtr<Transform> planes[kMaxPlanes];

    static const char* GetTypeString() { return "CollisionModule"; }

    bool CollidesWithWorld() const { return type != kCollisionTypePlanes; }

    void CheckConsistency()
    {
        // NaN fails the comparisons and becomes the lower bound.
        dampen = dampen >= 0.0f ? std::min(dampen, 1.0f) : 0.0f;
        bounce = bounce >= 0.0f ? std::min(bounce, 2.0f) : 0.0f;
        energyLossOnCollision = energyLossOnCollision >= 0.0f ? std::min(energyLossOnCollision, 1.0f) : 0.0f;
        particleRadius = particleRadius >= 0.01f ? particleRadius : 0.01f;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
        TransferEnabled(transfer);
        transfer.Transfer(type, "type");
        for (int i = 0; i < kMaxPlanes; ++i)
            transfer.Transfer(planes[i], kPlaneNames[i]);
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(particleRadius, "particleRadius");
        transfer.Align();
        SerializedBitField layers{collidesWith};
        transfer.Transfer(layers, "collidesWith");
        transfer.Transfer(quality, "quality");
        transfer.Align();
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
    }
};

template<> struct SerializeTraits<CollisionModule> : RecordSerializeTraits<CollisionModule, 4, true> {};
