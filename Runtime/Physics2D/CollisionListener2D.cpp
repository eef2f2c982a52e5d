/*
 * Folds Box2D's fixture contacts into one record per pair of colliders and turns those records
 * into script messages once the step is over. During the step BeginContact and EndContact count
 * contacts and move a record's state, while PreSolve overwrites its geometry.
 * UpdateUnpairedTriggerContacts feeds the overlaps it finds itself through the same two counting
 * methods, so it has to run before DispatchReports for them to be reported in that round.
 * DispatchReports works on copies in m_Queue, because callbacks can change m_Pairs. Methods that
 * drop or suspend pairs also zero the matching copies.
 */
#include "Runtime/Physics2D/CollisionListener2D.h"

#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/GameObject.h"

#include <box2d/b2_body.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace
{
// Gives null for a fixture whose user data is empty; the callers then leave that contact out of
// the pair records, and the filter refuses it.
Collider2D* ColliderOfFixture(b2Fixture* fixture)
{
    return fixture != nullptr ? reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer) : nullptr;
}

// The Box2D body a collider's contacts move with: its rigid body's, or the ground body.
b2Body* ContactBodyOf(const Collider2D* collider)
{
    Rigidbody2D* body = collider != nullptr ? collider->GetAttachedRigidbody() : nullptr;
    return body != nullptr && body->GetBody() != nullptr ? body->GetBody() : GetGroundBody();
}

// Linear velocity plus the turn about the centre of mass. With v = (1, 0), w = 2, centre (0, 0)
// and point (0, 3), the result is (1 - 2 * 3, 0 + 2 * 0) = (-5, 0).
b2Vec2 PointVelocity(const b2Body* body, const b2Vec2& point)
{
    if (body == nullptr)
        return b2Vec2(0.0f, 0.0f);
    const b2Vec2 v = body->GetLinearVelocity();
    const float w = body->GetAngularVelocity();
    const b2Vec2 c = body->GetWorldCenter();
    return b2Vec2(v.x - w * (point.y - c.y), v.y + w * (point.x - c.x));
}

// Lets EndFixtureContact tell shapes that moved apart from a collider that was switched off or
// whose game object went inactive.
bool IsLiveCollider(Collider2D* collider)
{
    GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && collider->GetEnabled();
}

// A missing rigid body counts as not asleep, so a pair with a collider on the ground body does not
// pass as a sleeping pair.
bool IsAsleep(const Rigidbody2D* body)
{
    return body != nullptr && body->GetBody() != nullptr && !body->GetBody()->IsAwake();
}

const MessageIdentifier& Message2DFor(const ContactPair2D& record)
{
    if (record.trigger)
    {
        if (record.state == kContactPairEnter)
            return kOnTriggerEnter2D;
        return record.state == kContactPairExit ? kOnTriggerExit2D : kOnTriggerStay2D;
    }
    if (record.state == kContactPairEnter)
        return kOnCollisionEnter2D;
    return record.state == kContactPairExit ? kOnCollisionExit2D : kOnCollisionStay2D;
}

bool NamesCollider(const ContactPair2D& record, const Collider2D& collider)
{
    return record.colliderA == &collider || record.colliderB == &collider;
}
}

// The result is seen from the receiver: it names the other side, its normal points towards the
// receiver, and its velocity is the receiver's minus the other's. If A moves at (3, 0) and B
// rests, the record holds B minus A = (-3, 0); A, served with flipped set, reads (3, 0) and B
// reads (-3, 0).
Collision2DView MakeCollision2DView(const ContactPair2D& record)
{
    Collision2DView view;
    if (!record.flipped)
    {
        view.rigidbody = record.rigidbodyA;
        view.collider = record.colliderA;
        view.otherCollider = record.colliderB;
        view.normalSign = 1.0f;
        view.relativeVelocity[0] = record.relativeVelocity[0];
        view.relativeVelocity[1] = record.relativeVelocity[1];
    }
    else
    {
        view.rigidbody = record.rigidbodyB;
        view.collider = record.colliderB;
        view.otherCollider = record.colliderA;
        view.normalSign = -1.0f;
        view.relativeVelocity[0] = -record.relativeVelocity[0];
        view.relativeVelocity[1] = -record.relativeVelocity[1];
    }
    return view;
}

CollisionListener2D::~CollisionListener2D() = default;

void CollisionListener2D::Clear()
{
    m_Pairs.clear();
    m_UnpairedTriggerContacts.clear();
    // Queued copies are zeroed and not removed, because DispatchReports may be in the middle of
    // its loop with a reference into the queue.
    for (ContactPair2D& queued : m_Queue)
        queued.state = kContactPairNone;
}

// The pointer leads into m_Pairs and goes stale when the pair is erased, which DispatchReports
// does for ended pairs.
const ContactPair2D* CollisionListener2D::FindPair(const Collider2D& a, const Collider2D& b) const
{
    auto found = m_Pairs.find(MakeCollider2DPairKey(a, b));
    return found != m_Pairs.end() ? &found->second : nullptr;
}

void CollisionListener2D::BeginContact(b2Contact* contact)
{
    BeginFixtureContact(contact->GetFixtureA(), contact->GetFixtureB());
}

// A new pair, or one left at exit or none, starts at enter. A suspended pair returns to stay and
// keeps its reported flag, so rebuilding a collider's fixtures while it still touches sends
// neither an exit nor a second enter.
void CollisionListener2D::BeginFixtureContact(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* colliderA = ColliderOfFixture(fixtureA);
    Collider2D* colliderB = ColliderOfFixture(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto [entry, inserted] = m_Pairs.try_emplace(MakeCollider2DPairKey(*colliderA, *colliderB));
    ContactPair2D& pair = entry->second;
    bool revived = false;
    if (!inserted)
    {
        if (pair.state == kContactPairEnter || pair.state == kContactPairStay)
        {
            // Further fixture contacts only raise the count; the sides and the trigger flag stay
            // as the first contact set them. Two fixtures of one collider resting on another give
            // a count of 2, and the pair ends when both are gone.
            ++pair.contactCount;
            return;
        }
        if (pair.state == kContactPairSuspended)
            revived = true;
        else
            pair.reported = false;
    }
    // The sides are taken afresh, since a restarted pair may come with its fixtures in the other
    // order or on another rigid body.
    pair.rigidbodyA = colliderA->GetAttachedRigidbody();
    pair.rigidbodyB = colliderB->GetAttachedRigidbody();
    pair.colliderA = colliderA;
    pair.colliderB = colliderB;
    pair.contactCount = 1;
    pair.flipped = false;
    pair.state = revived ? kContactPairStay : kContactPairEnter;
    pair.trigger = fixtureA->IsSensor() || fixtureB->IsSensor();
    pair.pointCount = 0;
    pair.relativeVelocity[0] = 0.0f;
    pair.relativeVelocity[1] = 0.0f;
}

// Box2D does not call this for sensors, so trigger records keep a point count of 0 and zero
// velocity. When several fixture contacts share a record, the last one presolved supplies the
// geometry.
void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // The velocity threshold in force reaches the solver through the contact, before the solver reads it.
    contact->SetRestitutionThreshold(GetPhysics2DTolerances().velocityThreshold);
    Collider2D* colliderA = ColliderOfFixture(contact->GetFixtureA());
    Collider2D* colliderB = ColliderOfFixture(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto found = m_Pairs.find(MakeCollider2DPairKey(*colliderA, *colliderB));
    if (found == m_Pairs.end())
        return;
    ContactPair2D& pair = found->second;
    // A pair at exit or none keeps the geometry it had last.
    if (pair.state != kContactPairEnter && pair.state != kContactPairStay && pair.state != kContactPairSuspended)
        return;
    const b2Manifold* manifold = contact->GetManifold();
    pair.pointCount = manifold->pointCount;
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    // The record's normal points from its collider A to B, whichever fixture order this contact has.
    const float sign = colliderA == pair.colliderA ? 1.0f : -1.0f;
    pair.normal[0] = world.normal.x * sign;
    pair.normal[1] = world.normal.y * sign;
    // Both slots are copied, but only the first pointCount of them carry meaning.
    for (int i = 0; i < 2; ++i)
    {
        pair.points[i][0] = world.points[i].x;
        pair.points[i][1] = world.points[i].y;
        pair.separations[i] = world.separations[i];
    }
    // The relative velocity is measured at the first contact point alone, before the solver has
    // responded to this contact. It uses the record's sides, not the contact's, so that it agrees
    // with the normal.
    const b2Vec2 point = world.points[0];
    const b2Vec2 velocityA = PointVelocity(ContactBodyOf(pair.colliderA), point);
    const b2Vec2 velocityB = PointVelocity(ContactBodyOf(pair.colliderB), point);
    pair.relativeVelocity[0] = velocityB.x - velocityA.x;
    pair.relativeVelocity[1] = velocityB.y - velocityA.y;
}

void CollisionListener2D::EndContact(b2Contact* contact)
{
    EndFixtureContact(contact->GetFixtureA(), contact->GetFixtureB());
}

void CollisionListener2D::EndFixtureContact(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* colliderA = ColliderOfFixture(fixtureA);
    Collider2D* colliderB = ColliderOfFixture(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto found = m_Pairs.find(MakeCollider2DPairKey(*colliderA, *colliderB));
    if (found == m_Pairs.end())
        return;
    ContactPair2D& pair = found->second;
    // With three fixture contacts the count runs 3, 2, 1, 0, and only the last end goes on to
    // change the state.
    if (--pair.contactCount > 0)
        return;
    if (IsLiveCollider(colliderA) && IsLiveCollider(colliderB))
    {
        // A suspended pair waits here for its new fixtures: a fresh contact revives it, otherwise
        // DispatchReports turns it into an exit.
        if (pair.state == kContactPairNone || pair.state == kContactPairSuspended)
            return;
        // A pair that began and ended before any dispatch is dropped, as an exit message would
        // follow no enter.
        if (pair.reported)
            pair.state = kContactPairExit;
        else
            m_Pairs.erase(found);
        return;
    }
    // One side is disabled or inactive, so the pair ends silently: DispatchReports erases this
    // state without queuing it.
    pair.state = kContactPairNone;
}

// Works in two passes. The first copies what must be reported and moves each pair on to its next
// state; the second sends the messages from the copies, so callbacks may add or erase pairs
// without disturbing the loop.
void CollisionListener2D::DispatchReports()
{
    m_Queue.clear();
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
    {
        ContactPair2D& pair = it->second;
        switch (pair.state)
        {
        case kContactPairNone:
            it = m_Pairs.erase(it);
            continue;
        case kContactPairSuspended:
            // Still suspended after the step means that the rebuilt fixtures did not touch again,
            // so the pair really ended.
            pair.state = kContactPairExit;
            [[fallthrough]];
        case kContactPairExit:
            m_Queue.push_back(pair);
            it = m_Pairs.erase(it);
            continue;
        default:
            pair.reported = true;
            // Stay reports pause while both rigid bodies sleep. An enter is queued regardless, and
            // a pair with a side on the ground body keeps reporting.
            if (!(pair.state == kContactPairStay && IsAsleep(pair.rigidbodyA) && IsAsleep(pair.rigidbodyB) &&
                  pair.rigidbodyA != nullptr && pair.rigidbodyB != nullptr))
                m_Queue.push_back(pair);
            // Has to follow the push: the copy must still say enter, while the pair itself moves
            // on to stay.
            pair.state = kContactPairStay;
            ++it;
            break;
        }
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    // By index: scripts may zero the state of queued reports, but nothing adds to the queue meanwhile.
    for (size_t i = 0; i < m_Queue.size(); ++i)
    {
        ContactPair2D& record = m_Queue[i];
        GameObject* bodyA = record.rigidbodyA != nullptr ? record.rigidbodyA->GetGameObjectPtr() : nullptr;
        GameObject* colliderA = record.colliderA != nullptr ? record.colliderA->GetGameObjectPtr() : nullptr;
        GameObject* bodyB = record.rigidbodyB != nullptr ? record.rigidbodyB->GetGameObjectPtr() : nullptr;
        GameObject* colliderB = record.colliderB != nullptr ? record.colliderB->GetGameObjectPtr() : nullptr;
        // A collider on the same game object as its rigid body would otherwise get the message
        // twice. On a child object both the body's object and the child are told, which makes up
        // to four receivers.
        if (colliderA == bodyA)
            colliderA = nullptr;
        if (colliderB == bodyB)
            colliderB = nullptr;
        const struct
        {
            GameObject* receiver;
            bool sideA;
        } receivers[4] = {{bodyA, true}, {colliderA, true}, {bodyB, false}, {colliderB, false}};
        // Chosen once per record, so a callback that zeroes the state does not change which
        // message the remaining receivers get.
        const MessageIdentifier& message = Message2DFor(record);
        bool delivered = false;
        for (const auto& target : receivers)
        {
            if (target.receiver == nullptr)
                continue;
            // A callback can zero this record through SetPairStatesForCollider, RemoveCollider,
            // RemoveRigidbody or Clear. The setting decides whether the receivers not yet told are
            // then skipped.
            if (delivered && settings != nullptr && settings->GetChangeStopsCallbacks() &&
                record.state == kContactPairNone)
                break;
            MessageData data;
            if (record.trigger)
                data.SetPointer(Collider2D::kClassID, target.sideA ? record.colliderB : record.colliderA);
            else
            {
                // Set anew for each receiver, because MakeCollision2DView reads it to orient the
                // view. The message carries a pointer into the queue, which is freed at the end of
                // this method.
                record.flipped = target.sideA;
                data.SetPointer(kMessageParameterCollision2D, &record);
            }
            target.receiver->SendMessage(message, data);
            delivered = true;
        }
    }
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<ContactPair2D>().swap(m_Queue);
}

// For a rebuild this has to run before the old fixtures go: EndFixtureContact leaves a suspended
// pair alone but would erase one not yet reported. Pairs already at none stay there, so a dropped
// pair cannot come back as suspended.
void CollisionListener2D::SetPairStatesForCollider(const Collider2D& collider, int state)
{
    for (auto& [key, pair] : m_Pairs)
    {
        if (NamesCollider(pair, collider) && pair.state != kContactPairNone)
            pair.state = state;
    }
    for (ContactPair2D& queued : m_Queue)
    {
        if (NamesCollider(queued, collider))
            queued.state = kContactPairNone;
    }
}

// The pairs vanish without an exit message, and later ends of their fixture contacts find no
// record and do nothing.
void CollisionListener2D::RemoveCollider(const Collider2D& collider)
{
    std::erase_if(m_Pairs, [&collider](const auto& entry) { return NamesCollider(entry.second, collider); });
    for (ContactPair2D& queued : m_Queue)
    {
        if (NamesCollider(queued, collider))
            queued.state = kContactPairNone;
    }
}

// Matches the rigid bodies noted when the pair began, not those the colliders are attached to now.
void CollisionListener2D::RemoveRigidbody(const Rigidbody2D& body)
{
    std::erase_if(m_Pairs, [&body](const auto& entry) {
        return entry.second.rigidbodyA == &body || entry.second.rigidbodyB == &body;
    });
    for (ContactPair2D& queued : m_Queue)
    {
        if (queued.rigidbodyA == &body || queued.rigidbodyB == &body)
            queued.state = kContactPairNone;
    }
}

namespace
{
using FixturePair2D = std::pair<b2Fixture*, b2Fixture*>;

// std::less gives a total order even for unrelated addresses, which a plain < does not promise.
// Either finding order thus yields the same pair, as the sorting and comparing below require.
FixturePair2D OrderedFixturePair(b2Fixture* a, b2Fixture* b)
{
    return std::less<b2Fixture*>()(a, b) ? FixturePair2D(a, b) : FixturePair2D(b, a);
}

// A disabled body is left out because its fixtures have no broad-phase boxes to query or be found
// by.
bool IsUnpairedBody(const b2Body* body) { return body->GetType() != b2_dynamicBody && body->IsEnabled(); }

// Meeting boxes do not prove contact, so the shapes themselves are tested, child by child, until
// one pair overlaps. A chain, for example, has one child per edge.
bool FixturesOverlap(b2Fixture* a, b2Fixture* b)
{
    const b2Shape* shapeA = a->GetShape();
    const b2Shape* shapeB = b->GetShape();
    for (int32 childA = 0; childA < shapeA->GetChildCount(); ++childA)
    {
        for (int32 childB = 0; childB < shapeB->GetChildCount(); ++childB)
        {
            if (b2TestOverlap(shapeA, childA, shapeB, childB, a->GetBody()->GetTransform(),
                              b->GetBody()->GetTransform()))
                return true;
        }
    }
    return false;
}

// The fixtures of other non-dynamic bodies whose boxes meet the trigger's, and which the contact
// filter lets it touch.
class UnpairedTriggerQuery2D : public b2QueryCallback
{
public:
    UnpairedTriggerQuery2D(b2Fixture& trigger, std::vector<FixturePair2D>& touching)
        : m_Trigger(trigger), m_Touching(touching)
    {
    }
    bool ReportFixture(b2Fixture* other) override
    {
        if (other->GetBody() == m_Trigger.GetBody() || !IsUnpairedBody(other->GetBody()))
            return true;
        ContactFilter2D filter;
        if (filter.ShouldCollide(&m_Trigger, other) && FixturesOverlap(&m_Trigger, other))
            m_Touching.push_back(OrderedFixturePair(&m_Trigger, other));
        // True keeps the query going; false would stop it at the first fixture found.
        return true;
    }

private:
    b2Fixture& m_Trigger;
    std::vector<FixturePair2D>& m_Touching;
};
}  // namespace

void CollisionListener2D::UpdateUnpairedTriggerContacts(b2World& world)
{
    std::vector<FixturePair2D> touching;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (!IsUnpairedBody(body))
            continue;
        for (b2Fixture* trigger = body->GetFixtureList(); trigger != nullptr; trigger = trigger->GetNext())
        {
            if (!trigger->IsSensor())
                continue;
            UnpairedTriggerQuery2D query(*trigger, touching);
            for (int32 child = 0; child < trigger->GetShape()->GetChildCount(); ++child)
                world.QueryAABB(&query, trigger->GetAABB(child));
        }
    }
    // Two triggers find each other twice, and a trigger of several children may be reported again.
    std::sort(touching.begin(), touching.end(), std::less<FixturePair2D>());
    touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
    std::vector<FixturePair2D> ended, begun;
    // Both lists are sorted, so two differences give the changes. If P and Q touched before and Q
    // and R touch now, P is ended, R is begun and Q is left alone.
    std::set_difference(m_UnpairedTriggerContacts.begin(), m_UnpairedTriggerContacts.end(), touching.begin(),
                        touching.end(), std::back_inserter(ended), std::less<FixturePair2D>());
    std::set_difference(touching.begin(), touching.end(), m_UnpairedTriggerContacts.begin(),
                        m_UnpairedTriggerContacts.end(), std::back_inserter(begun), std::less<FixturePair2D>());
    m_UnpairedTriggerContacts = std::move(touching);
    // The ended fixtures are read here to find their colliders, so a destroyed fixture must
    // already have been taken out by ForgetFixture.
    for (const FixturePair2D& contact : ended)
        EndFixtureContact(contact.first, contact.second);
    for (const FixturePair2D& contact : begun)
        BeginFixtureContact(contact.first, contact.second);
}

// Erasing keeps the remaining contacts in order, so the list stays sorted for the next comparison.
void CollisionListener2D::ForgetFixture(b2Fixture* fixture)
{
    std::vector<FixturePair2D> ended;
    std::erase_if(m_UnpairedTriggerContacts, [fixture, &ended](const FixturePair2D& contact) {
        if (contact.first != fixture && contact.second != fixture)
            return false;
        ended.push_back(contact);
        return true;
    });
    for (const FixturePair2D& contact : ended)
        EndFixtureContact(contact.first, contact.second);
}

// Serves both Box2D and UnpairedTriggerQuery2D. Box2D asks again about an existing contact only
// after a refilter, whereas the query asks on each update.
bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const bool dynamicA = fixtureA->GetBody()->GetType() == b2_dynamicBody;
    const bool dynamicB = fixtureB->GetBody()->GetType() == b2_dynamicBody;
    // Two non-dynamic bodies may touch only if at least one fixture is a sensor; this is what lets
    // the unpaired trigger query through.
    if (!dynamicA && !dynamicB && !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    Collider2D* colliderA = ColliderOfFixture(fixtureA);
    Collider2D* colliderB = ColliderOfFixture(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr || !colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    GameObject* objectA = colliderA->GetGameObjectPtr();
    GameObject* objectB = colliderB->GetGameObjectPtr();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings or game objects the layer test is skipped and does not refuse the pair; a
    // missing manager likewise ignores nothing.
    if (settings != nullptr && objectA != nullptr && objectB != nullptr &&
        settings->GetIgnoreLayerCollision(static_cast<int>(objectA->GetLayer()), static_cast<int>(objectB->GetLayer())))
        return false;
    Physics2DManager* manager = GetPhysics2DManager();
    return manager == nullptr || !manager->IsIgnoredPair(colliderA, colliderB);
}
