#pragma once

// A fixture for the legacy particle classes: game objects with an emitter and its companions, a scripted
// clock, the delayed calls, a recording device, a camera for the renderer and a floor for the collider.

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/LegacyParticleClasses.h"
#include "Runtime/Particles/MeshParticleEmitter.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/Pipeline.h"
#include "Runtime/Particles/WorldParticleCollider.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace legacytest
{
// The horizontal plane y = height, facing up, as the only collider of one layer.
class FloorRaycast : public IRaycast
{
public:
    bool Raycast(const Ray& ray, uint32_t layerMask, RaycastServiceHit& hit, float distance) override
    {
        ++rays;
        if ((layerMask & (1u << layer)) == 0 || ray.m_Direction.y >= 0.0f)
            return false;
        const float t = (height - ray.m_Origin.y) / ray.m_Direction.y;
        if (t < 0.0f || t > distance)
            return false;
        hit.point = ray.GetPoint(t);
        hit.normal = Vector3f(0, 1, 0);
        hit.colliderInstanceID = colliderID;
        hit.bodyInstanceID = colliderID;
        return true;
    }

    float height = 0.0f;
    int layer = 0;
    int colliderID = 0;
    int rays = 0;
};

inline LegacyParticleCamera& TestCamera()
{
    static LegacyParticleCamera camera;
    return camera;
}
inline bool TestCameraQuery(LegacyParticleCamera& camera)
{
    camera = TestCamera();
    return true;
}

class LegacyParticleTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        time = Produce<TimeManager>();
        SetManagerInContext(kTimeManager, time);
        delayedCalls = Produce<DelayedCallManager>();
        SetManagerInContext(kDelayedCallManager, delayedCalls);
        TestCamera() = LegacyParticleCamera();
        // Every level starts the streams afresh; so does every test.
        GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Invoke();
    }
    void AddTestClasses() override { RegisterLegacyParticleClasses(); }

    // An active game object with a Transform and the components, in order.
    GameObject& MakeEffect(std::initializer_list<int> classIDs)
    {
        return MakeGameObject(classIDs);
    }
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentDerivedFrom(T::kClassID));
    }
    // One frame of dt seconds: the clock, then the emitters' walk.
    void Step(float dt)
    {
        now += dt;
        time->SetFrameTime(now);
        ParticleEmitter::UpdateAllEmitters();
    }
    // An ellipsoid emitter at the origin with a point-sized shell and no random spreads.
    EllipsoidParticleEmitter& PointEmitter(GameObject& gameObject)
    {
        auto& emitter = Get<EllipsoidParticleEmitter>(gameObject);
        emitter.SetEllipsoid(Vector3f(0, 0, 0));
        return emitter;
    }

    TimeManager* time = nullptr;
    DelayedCallManager* delayedCalls = nullptr;
    double now = 0.0;
    ScopedInstall<LegacyParticleCameraQuery> installedCamera{gLegacyParticleCamera, &TestCameraQuery};
};

inline std::vector<LegacyParticleVertex> ChunkQuads(const RecordingGfxDevice& device)
{
    const std::vector<uint8_t>& bytes = device.GetChunkVertices();
    std::vector<LegacyParticleVertex> vertices(bytes.size() / sizeof(LegacyParticleVertex));
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(LegacyParticleVertex));
    return vertices;
}
}
