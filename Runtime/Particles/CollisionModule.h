#pragma once

// Makes particles bounce off up to six planes or off the physics world. Each step, after the particles
// moved, a particle that touches or crossed a plane is put back onto it, its velocity reflected with
// damping and bounce, lifetime taken away, the collision sub-emitters fired and an event recorded for
// scripts; particles that became too slow or ran out of life die. World collision raycasts each
// particle's last movement; above quality 0 it works within a raycast budget and reuses the planes it
// found, cached by cell and direction.

#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Core/GfxKernels/CollisionCache.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

class ParticleArrays;
class Transform;
struct ParticleSystemRuntimeState;
struct ParticleSystemSettings;

// The plane one particle collides with in one step.
struct ParticleCollisionHit
{
    Vector3f normal;
    float distance; // n . x + distance = 0 in particle space; the largest float means no hit
    bool exactRay;  // the plane comes from this step's own raycast
    int32_t colliderInstanceID;
    int32_t componentInstanceID; // the collider's rigid body, else the collider; 0 or -1 without one
};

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

    // Captures the planes for the frame into the run-time state; EndFrame frees them. Main thread.
    void BeginFrame(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state) const;
    static void EndFrame(ParticleSystemRuntimeState& state);
    // One step of collisions for the particles [first, count), after they moved by dt.
    void Update(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state, ParticleArrays& particles,
                size_t first, float dt);
    // The cell size of the plane cache: voxelSize, or 0.5 when that is not a positive finite number.
    float GetCacheCellSize() const;
    const CollisionCache& GetPlaneCache() const { return m_PlaneCache; }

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

private:
    void TestPlanes(const ParticleSystemRuntimeState& state, const ParticleArrays& particles, size_t first);
    // Answers the number of rays cast.
    int64_t CastWorld(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                      const ParticleArrays& particles, size_t first, size_t windowStart, int64_t budget, bool useCache,
                      float dt);
    void LookupCachedPlanes(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state,
                            const ParticleArrays& particles, size_t from, size_t to, float dt);
    void Respond(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state, ParticleArrays& particles,
                 size_t first, float dt);
    void Bounce(const ParticleSystemSettings& settings, ParticleSystemRuntimeState& state, ParticleArrays& particles,
                size_t i, const Vector3f& V, const Vector3f& H, const Vector3f& n, const ParticleCollisionHit& hit);

    // Planes found by world raycasts, by cell and direction; lives as long as the module.
    CollisionCache m_PlaneCache = CollisionCache::Create();
    // One hit record per particle, rebuilt by every update; kept to reuse its memory.
    DynamicArray<ParticleCollisionHit> m_Hits{kMemParticles};
};

template<> struct SerializeTraits<CollisionModule> : RecordSerializeTraits<CollisionModule, 4, true> {};
