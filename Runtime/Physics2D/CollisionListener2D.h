#pragma once

// The 2D world's contact listener and contact filter. The listener keeps one record per pair of
// colliders (all fixture contacts of two colliders share it), follows it from enter through stay to
// exit, remembers the last step's contact geometry and relative velocity, and after the step sends
// "OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D", "OnTriggerEnter2D",
// "OnTriggerStay2D" and "OnTriggerExit2D" to the game objects involved. Main thread only: Box2D calls
// it inside b2World::Step, the messages go out after the step has returned.

#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class Collider2D;
class Rigidbody2D;
class b2Fixture;
class b2World;

// The states of a pair.
enum ContactPair2DState : int
{
    kContactPairNone = 0,
    kContactPairEnter = 1,
    kContactPairExit = 2,
    kContactPairStay = 3,
    kContactPairSuspended = 4  // the fixtures of one side are being rebuilt
};

// One record per collider pair; queued reports are copies.
struct ContactPair2D
{
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    // In Box2D's fixture order of the contact that began the pair, not the key's order.
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int pointCount = 0;
    int contactCount = 0;
    float normal[2] = {0.0f, 0.0f};
    float points[2][2] = {};
    float separations[2] = {0.0f, 0.0f};
    float relativeVelocity[2] = {0.0f, 0.0f};
    int state = kContactPairNone;
    // Set while a collision message is delivered to the A side.
    bool flipped = false;
    bool trigger = false;
    bool reported = false;
};

// What a Collision2D holds for the side that receives it.
struct Collision2DView
{
    Rigidbody2D* rigidbody = nullptr;
    Collider2D* collider = nullptr;
    Collider2D* otherCollider = nullptr;
    float normalSign = 1.0f;
    float relativeVelocity[2] = {0.0f, 0.0f};
};
Collision2DView MakeCollision2DView(const ContactPair2D& record);

class CollisionListener2D : public b2ContactListener
{
public:
    ~CollisionListener2D() override;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    // One fixture contact of the two fixtures' colliders begins or ends.
    void BeginFixtureContact(b2Fixture* fixtureA, b2Fixture* fixtureB);
    void EndFixtureContact(b2Fixture* fixtureA, b2Fixture* fixtureB);
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

    // Sends the step's messages, with immediate destruction forbidden by the caller.
    void DispatchReports();
    // Every live pair naming the collider takes the state (4 or 0); queued reports naming it take 0.
    void SetPairStatesForCollider(const Collider2D& collider, int state);
    void RemoveCollider(const Collider2D& collider);
    void RemoveRigidbody(const Rigidbody2D& body);
    // Forgets every pair (the world is going).
    void Clear();

    // Box2D pairs fixtures only when one of the bodies is dynamic, so triggers on kinematic bodies and
    // on the ground body never meet kinematic or static colliders there. The listener follows those
    // overlaps itself: after each step every such pair that passes the contact filter and overlaps is a
    // touching fixture contact (begun and ended like Box2D's own), ended also when one of its fixtures
    // is about to be destroyed (ForgetFixture, before the fixture loses its collider).
    void UpdateUnpairedTriggerContacts(b2World& world);
    void ForgetFixture(b2Fixture* fixture);

    size_t GetPairCount() const { return m_Pairs.size(); }
    const ContactPair2D* FindPair(const Collider2D& a, const Collider2D& b) const;

private:
    std::unordered_map<uint64_t, ContactPair2D> m_Pairs;
    std::vector<ContactPair2D> m_Queue;
    // The touching trigger contacts that Box2D does not pair, each as (lower, higher) fixture address, sorted.
    std::vector<std::pair<b2Fixture*, b2Fixture*>> m_UnpairedTriggerContacts;
};

class ContactFilter2D : public b2ContactFilter
{
public:
    ~ContactFilter2D() override {}
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
