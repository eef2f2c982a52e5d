#pragma once

// Game objects with a Transform and a ParticleSystem in the player's object model, for the tests of the
// component, its simulation and the per-frame update.

#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Transform.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

// A physics module that only answers the world's gravity, as the particle systems read it.
class StandardGravityPhysics : public IPhysics
{
public:
    ScriptingObjectPtr CreateScriptingCollision(Collision&) override { return ScriptingObjectPtr(); }
    Vector3f GetGravity() override { return Vector3f(0.0f, -9.81f, 0.0f); }
    bool GetOwnRigidbodyVelocity(GameObject&, Vector3f&) override { return false; }
    void SetSkinnedClothVertexBuffers(SkinnedCloth&, const uint8_t*, const uint8_t*, const uint8_t*, int, int) override {}
};

class ParticleSystemTest : public PlayerTest
{
protected:
    // The systems under test fall at the standard gravity, as in a player with physics.
    StandardGravityPhysics m_Physics;
    ScopedModuleInterface<IPhysics> m_PhysicsScope{GetIPhysics, SetIPhysics, &m_Physics};

    void AddTestClasses() override { ParticleSystem::AddToClassRegistry(); }

    // A system on an inactive game object: the caller sets it up, then Activate() awakes it.
    ParticleSystem& MakeSystem(GameObject** owner = nullptr)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName("Effect");
        gameObject->SetActive(false);
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        auto* system = static_cast<ParticleSystem*>(AddComponentWithScriptClass(*gameObject, ParticleSystem::kClassID));
        if (owner != nullptr)
            *owner = gameObject;
        return *system;
    }

    // A playing system with no shape, constant start values and the given emission.
    ParticleSystem& MakePlayingSystem(float rate, float lifetime = 5.0f, float speed = 0.0f)
    {
        GameObject* gameObject = nullptr;
        ParticleSystem& system = MakeSystem(&gameObject);
        system.shapeModule.enabled = false;
        system.initialModule.startLifetime.scalar = lifetime;
        system.initialModule.startSpeed.scalar = speed;
        system.emissionModule.rate.scalar = rate;
        gameObject->SetActive(true);
        return system;
    }

    // One frame of the per-frame update, on the process-wide scheduler when there is one.
    static void Frame(float dt)
    {
        ParticleSystem::BeginUpdateAllWithDeltaTime(dt, GetJobScheduler());
        ParticleSystem::EndUpdateAll();
    }
};
