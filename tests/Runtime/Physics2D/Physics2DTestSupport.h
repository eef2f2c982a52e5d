#pragma once

// Game objects in a started 2D world: the game-object classes, the message registry, the 2D physics
// classes (whose settings class brought the world up), the 2D settings and a time manager in their
// slots, and a recorder component that logs the 2D trigger and collision messages its game object
// receives.

#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Player/SceneObjectTestSupport.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <functional>
#include <string>
#include <vector>

// A component (class 102) that logs "receiver message other" for the 2D physics messages of its game
// object, where other is the name of the other collider's game object. Collision messages also keep
// what the receiver's Collision2D would hold.
class Physics2DMessageRecorder : public Component
{
public:
    VORNA_ENGINE_CLASS(TextMesh)

    struct Seen
    {
        std::string message;
        Collision2DView view;
        float normal[2];
    };

    explicit Physics2DMessageRecorder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    // Run after each logged message (scripts changing the scene from a message).
    static std::function<void(Physics2DMessageRecorder&, const std::string&)>& OnMessage()
    {
        static std::function<void(Physics2DMessageRecorder&, const std::string&)> hook;
        return hook;
    }

    static void RegisterClass()
    {
        RegisterClassAfterBase<Physics2DMessageRecorder, Component>(&ProduceObjectOfClass<Physics2DMessageRecorder>,
                                                                    false);
    }
    static void InitializeClass()
    {
        for (MessageIdentifier* message : {&kOnTriggerEnter2D, &kOnTriggerStay2D, &kOnTriggerExit2D})
            RegisterMessageCallback(kClassID, *message, &OnTrigger, Collider2D::kClassID);
        for (MessageIdentifier* message : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D})
            RegisterMessageCallback(kClassID, *message, &OnCollision, kMessageParameterCollision2D);
    }
    static void AddToClassRegistry() { RegisterClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, nullptr); }

    std::vector<Seen> seen;

private:
    static std::string Name(int index) { return GetMessageHandlerTable().GetMessageName(index); }
    static void Record(Physics2DMessageRecorder& self, const std::string& message, const Component* other)
    {
        const std::string line = std::string(self.GetName()) + " " + message + " " +
                                 (other != nullptr ? other->GetName() : "null");
        Log().push_back(line);
        if (OnMessage())
            OnMessage()(self, message);
    }
    static void OnTrigger(Object* receiver, int index, MessageData& data)
    {
        auto* self = static_cast<Physics2DMessageRecorder*>(receiver);
        Record(*self, Name(index), data.GetPointer<Collider2D>());
    }
    static void OnCollision(Object* receiver, int index, MessageData& data)
    {
        auto* self = static_cast<Physics2DMessageRecorder*>(receiver);
        const ContactPair2D& record = *data.GetPointer<ContactPair2D>();
        Seen seen{Name(index), MakeCollision2DView(record), {record.normal[0], record.normal[1]}};
        seen.normal[0] *= seen.view.normalSign;
        seen.normal[1] *= seen.view.normalSign;
        self->seen.push_back(seen);
        Record(*self, seen.message, seen.view.collider);
    }
};

class Physics2DTest : public SceneObjectTest<PlayerTest>
{
protected:
    void SetUp() override
    {
        Physics2DMessageRecorder::Log().clear();
        Physics2DMessageRecorder::OnMessage() = nullptr;
        PlayerTest::SetUp();
        time = Produce<TimeManager>();
        SetManagerInContext(kTimeManager, time);
        time->SetFixedDeltaTime(kStep);
        settings = Produce<Physics2DSettings>();
        SetManagerInContext(kPhysics2DSettings, settings);
        manager = GetPhysics2DManager();
        reports.Clear();
    }
    void TearDown() override
    {
        Physics2DMessageRecorder::OnMessage() = nullptr;
        PlayerTest::TearDown();
    }

    void AddTestClasses() override { Physics2DMessageRecorder::AddToClassRegistry(); }
    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<13, 11, 94, 116, 30, 55, 149, 155, 126>();
        RegisterLevelManagerStandIns<29, 104, 127, 157, 196>();
        RegisterPhysics2DClasses();
    }

    Physics2DMessageRecorder& Recorder(GameObject& gameObject)
    {
        std::string error;
        return *static_cast<Physics2DMessageRecorder*>(
            AddComponent(gameObject, Physics2DMessageRecorder::kClassID, error));
    }

    // A wide static floor whose top is at y = 0.
    GameObject& Floor(const char* name = "floor")
    {
        GameObject& floor = Make(name, {"BoxCollider2D"}, Vector3f(0, -0.5f, 0));
        Get<BoxCollider2D>(floor).SetSize(Vector2f(40, 1));
        return floor;
    }

    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->FixedUpdate();
    }

    // The log from the given entry on.
    static std::vector<std::string> LogFrom(size_t first)
    {
        const auto& log = Physics2DMessageRecorder::Log();
        return std::vector<std::string>(log.begin() + static_cast<long>(std::min(first, log.size())), log.end());
    }

    static constexpr float kStep = 0.02f;
    TimeManager* time = nullptr;
    Physics2DSettings* settings = nullptr;
    Physics2DManager* manager = nullptr;
};
