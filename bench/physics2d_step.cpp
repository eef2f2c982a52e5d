// 2D physics fixed step: 300 boxes settling in stacks on an edge floor, one fixed step per iteration
// through the engine (the world step, the write-back of every body's pose to its transform, the contact
// pair bookkeeping and the collision messages to a recording component on every box), against
// b2World::Step alone on a world of the same bodies in the same run (target: at most 1.3x). Bodies never
// sleep in either world, so every iteration does the work of a settling scene.
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include "tests/Runtime/Physics2D/Physics2DEngineStartup.h"

#include <benchmark/benchmark.h>
#include <box2d/b2_body.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{
constexpr int kColumns = 30;
constexpr int kRows = 10;
constexpr float kStep = 0.02f;
constexpr int kSettleSteps = 120;
constexpr float kFloorHalfWidth = 40.0f;

// Counts the 2D collision messages its game object receives (class 102, an engine class this program
// has no other use for).
class ContactCounter : public Component
{
public:
    VORNA_ENGINE_CLASS(TextMesh)
    explicit ContactCounter(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    static uint64_t& Received()
    {
        static uint64_t count = 0;
        return count;
    }
    static void OnCollision(Object*, int, MessageData&) { ++Received(); }
    static void RegisterClass()
    {
        RegisterClassAfterBase<ContactCounter, Component>(&ProduceObjectOfClass<ContactCounter>, false);
    }
    static void InitializeClass()
    {
        for (MessageIdentifier* message : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D})
            RegisterMessageCallback(kClassID, *message, &OnCollision, kMessageParameterCollision2D);
    }
};

// Where box i starts: columns of boxes with a little space between them.
b2Vec2 StartOf(int i)
{
    const int column = i % kColumns;
    const int row = i / kColumns;
    return b2Vec2((column - kColumns / 2) * 1.5f, 0.5f + row * 1.05f);
}

struct EngineScene
{
    EngineScene()
    {
        StartPhysics2DEngine(kStep, [] {
            RegisterClassCallbacks(ContactCounter::kClassID, &ContactCounter::RegisterClass,
                                   &ContactCounter::InitializeClass, nullptr, nullptr);
        });

        std::string error;
        GameObject* floor = CreateGameObjectWithComponents("floor", {"Transform"});
        auto* edge = static_cast<EdgeCollider2D*>(AddComponent(*floor, EdgeCollider2D::kClassID, error));
        const Vector2f points[3] = {{-kFloorHalfWidth, 0}, {0, 0}, {kFloorHalfWidth, 0}};
        edge->SetPoints(points, 3);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            GameObject* box = CreateGameObjectWithComponents("box", {"Transform"});
            box->GetTransform()->SetPosition(Vector3f(StartOf(i).x, StartOf(i).y, 0));
            auto* body = static_cast<Rigidbody2D*>(AddComponent(*box, Rigidbody2D::kClassID, error));
            body->SetSleepingMode(0);
            AddComponent(*box, BoxCollider2D::kClassID, error);
            AddComponent(*box, ContactCounter::kClassID, error);
        }
        manager = GetPhysics2DManager();
        for (int step = 0; step < kSettleSteps; ++step)
            manager->FixedUpdate();
    }
    Physics2DManager* manager = nullptr;
};

// The same bodies and shapes in a bare Box2D world: no listener, no filter, no transforms.
struct BareScene
{
    BareScene() : world(b2Vec2(0.0f, -9.81f))
    {
        b2BodyDef groundDefinition;
        b2Body* ground = world.CreateBody(&groundDefinition);
        const b2Vec2 floor[3] = {{-kFloorHalfWidth, 0}, {0, 0}, {kFloorHalfWidth, 0}};
        for (int i = 0; i < 2; ++i)
        {
            b2EdgeShape segment;
            segment.SetTwoSided(floor[i], floor[i + 1]);
            segment.m_radius = 0.01f;
            b2FixtureDef fixture;
            fixture.shape = &segment;
            fixture.friction = 0.4f;
            fixture.density = 1.0f;
            ground->CreateFixture(&fixture);
        }
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position = StartOf(i);
            definition.allowSleep = false;
            definition.angularDamping = 0.05f;
            b2Body* body = world.CreateBody(&definition);
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.5f);
            box.m_radius = 0.01f;
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.friction = 0.4f;
            fixture.density = 1.0f;
            body->CreateFixture(&fixture);
        }
        for (int step = 0; step < kSettleSteps; ++step)
            world.Step(kStep, 8, 3);
    }
    b2World world;
};

void BM_Physics2DFixedStep(benchmark::State& state)
{
    static EngineScene scene;
    const uint64_t before = ContactCounter::Received();
    for (auto _ : state)
        scene.manager->FixedUpdate();
    state.counters["messages/step"] = benchmark::Counter(
        static_cast<double>(ContactCounter::Received() - before) / static_cast<double>(state.iterations()));
    state.counters["contacts"] = GetWorld()->GetContactCount();
}
BENCHMARK(BM_Physics2DFixedStep)->Unit(benchmark::kMicrosecond);

void BM_Box2DStepAlone(benchmark::State& state)
{
    static BareScene scene;
    for (auto _ : state)
        scene.world.Step(kStep, 8, 3);
    state.counters["contacts"] = scene.world.GetContactCount();
}
BENCHMARK(BM_Box2DStepAlone)->Unit(benchmark::kMicrosecond);
}  // namespace
