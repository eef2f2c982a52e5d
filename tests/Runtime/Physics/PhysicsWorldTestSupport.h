#pragma once

// Game objects in a started 3D world: the game-object classes, the message registry, the physics
// classes with the kit started, a physics manager and a time manager in their slots, and a recorder
// component that logs the trigger, collision and joint-break messages its game object receives.

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsContacts.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Player/SceneObjectTestSupport.h"

#include <string>
#include <utility>
#include <vector>

// A component (class 102) that logs "message other" for the physics messages of its game object,
// where other is the name of the other collider's game object (triggers) or of the other side's
// target (collisions).
class PhysicsMessageRecorder : public Component
{
public:
    VORNA_ENGINE_CLASS(TextMesh)

    explicit PhysicsMessageRecorder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    // Bit 0: wants "OnCollisionStay"; bit 1: "OnCollisionEnter" and "OnCollisionExit".
    uint32_t GetCallbackMask() const override { return wantedMask; }

    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }

    static void RegisterClass()
    {
        RegisterClassAfterBase<PhysicsMessageRecorder, Component>(&ProduceObjectOfClass<PhysicsMessageRecorder>, false);
    }
    static void InitializeClass()
    {
        for (MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerStay, &kOnTriggerExit})
            RegisterMessageCallback(kClassID, *message, &OnTrigger, Collider::kClassID);
        for (MessageIdentifier* message : {&kOnCollisionEnter, &kOnCollisionStay, &kOnCollisionExit})
            RegisterMessageCallback(kClassID, *message, &OnCollision, kMessageParameterCollision);
        RegisterMessageCallback(kClassID, kOnJointBreak, &OnJointBreak, kMessageParameterFloat);
        RegisterMessageCallback(kClassID, kControllerColliderHit, &OnControllerColliderHit,
                                kMessageParameterManagedObject);
    }
    static void AddToClassRegistry()
    {
        RegisterClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, nullptr);
    }

    uint32_t wantedMask = 0;
    std::vector<CollisionView> collisions;
    // The managed hits "OnControllerColliderHit" brought, in order (null without the managed class).
    std::vector<void*> controllerHits;
    // When set, the first controller hit disables this collider.
    Collider* disableOnControllerHit = nullptr;

private:
    static std::string Name(int index) { return GetMessageHandlerTable().GetMessageName(index); }
    static void OnTrigger(Object* receiver, int index, MessageData& data)
    {
        auto* self = static_cast<PhysicsMessageRecorder*>(receiver);
        auto* other = data.GetPointer<Collider>();
        Log().push_back(std::string(self->GetName()) + " " + Name(index) + " " +
                        (other != nullptr ? other->GetName() : "null"));
    }
    static void OnCollision(Object* receiver, int index, MessageData& data)
    {
        auto* self = static_cast<PhysicsMessageRecorder*>(receiver);
        auto* record = data.GetPointer<Collision>();
        CollisionView view = MakeCollisionView(*record);
        const Component* other = view.otherBody != nullptr ? static_cast<Component*>(view.otherBody)
                                                           : static_cast<Component*>(view.otherCollider);
        Log().push_back(std::string(self->GetName()) + " " + Name(index) + " " +
                        (other != nullptr ? other->GetName() : "null"));
        self->collisions.push_back(view);
    }
    static void OnControllerColliderHit(Object* receiver, int index, MessageData& data)
    {
        auto* self = static_cast<PhysicsMessageRecorder*>(receiver);
        Log().push_back(std::string(self->GetName()) + " " + Name(index));
        self->controllerHits.push_back(data.managedObject);
        if (Collider* collider = std::exchange(self->disableOnControllerHit, nullptr))
            collider->SetEnabled(false);
    }
    static void OnJointBreak(Object* receiver, int index, MessageData& data)
    {
        auto* self = static_cast<PhysicsMessageRecorder*>(receiver);
        Log().push_back(std::string(self->GetName()) + " " + Name(index) + (data.GetFloat() > 0.0f ? " impulse" : " none"));
    }
};

class PhysicsWorldTest : public SceneObjectTest<PlayerTest>
{
protected:
    void SetUp() override
    {
        PhysicsMessageRecorder::Log().clear();
        PlayerTest::SetUp();
        time = Produce<TimeManager>();
        SetManagerInContext(kTimeManager, time);
        time->SetFixedDeltaTime(kStep);
        manager = Produce<PhysicsManager>();
        SetManagerInContext(kPhysicsManager, manager);
        reports.Clear();
    }

    void AddTestClasses() override { PhysicsMessageRecorder::AddToClassRegistry(); }
    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<13, 11, 94, 116, 30, 149, 155, 126, 19>();
        RegisterLevelManagerStandIns<29, 104, 127, 157, 196>();
        RegisterPhysicsClasses();
    }

    PhysicsMessageRecorder& Recorder(GameObject& gameObject, uint32_t wantedMask = 0)
    {
        std::string error;
        auto* recorder =
            static_cast<PhysicsMessageRecorder*>(AddComponent(gameObject, PhysicsMessageRecorder::kClassID, error));
        recorder->wantedMask = wantedMask;
        gameObject.UpdateCallbackMask();
        // The body's or the static actor's group follows the new mask.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            gameObject.GetComponentAtIndex(i)->SetCallbackMask(gameObject.GetCallbackMask());
        return *recorder;
    }

    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->FixedStep();
    }

    static constexpr float kStep = 0.02f;
    TimeManager* time = nullptr;
    PhysicsManager* manager = nullptr;
};
