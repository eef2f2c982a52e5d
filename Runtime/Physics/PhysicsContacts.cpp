/*
 * Turns the kit's callbacks into plain records. Each receiver holds a reference to one queue of
 * PhysicsReportQueues and only appends to it, so no script code runs while the kit is still
 * fetching results. PhysicsManager::DispatchReports later empties the queues and sets the side of
 * a contact record for each message, and MakeCollisionView turns such a record to that side's
 * point of view.
 */
#include "Runtime/Physics/PhysicsContacts.h"

#include "Runtime/Physics/Joint.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Physics/PhysicsConversions.h"

namespace
{
class TriggerMessage : public physics::TriggerReport
{
public:
    explicit TriggerMessage(std::vector<TriggerRecord>& queue) : m_Queue(queue) {}
    void OnTrigger(physics::Shape& triggerShape, physics::Shape& otherShape, physics::TriggerStatus status) override
    {
        // A status that is neither enter nor leave is recorded as stay.
        const uint32_t recorded = status == physics::kTriggerEnter   ? kTriggerRecordEnter
                                  : status == physics::kTriggerLeave ? kTriggerRecordExit
                                                                     : kTriggerRecordStay;
        m_Queue.push_back(TriggerRecord{recorded, static_cast<Collider*>(triggerShape.userData),
                                        static_cast<Collider*>(otherShape.userData)});
    }

private:
    std::vector<TriggerRecord>& m_Queue;
};

class ContactMessage : public physics::ContactReport
{
public:
    explicit ContactMessage(std::vector<Collision>& queue) : m_Queue(queue) {}
    void OnContactNotify(physics::ContactPair& pair, uint32_t events) override
    {
        // Filled in place in the queue. A side without an actor is skipped and keeps its null body
        // and collider.
        Collision& record = m_Queue.emplace_back();
        record.events = events;
        Vector3f velocities[2];
        for (int side = 0; side < 2; ++side)
        {
            physics::Actor* actor = pair.actors[side];
            if (actor == nullptr)
                continue;
            record.bodies[side] = static_cast<Rigidbody*>(actor->userData);
            // The pair as a whole names the actor's first shape only; for a body with several
            // shapes the ones that really touched are in the points below.
            if (actor->GetShapeCount() > 0)
                record.colliders[side] = static_cast<Collider*>(actor->GetShape(0)->userData);
            if (actor->IsDynamic())
                velocities[side] = FromKit(actor->GetLinearVelocity());
        }
        record.relativeVelocity = velocities[0] - velocities[1];
        for (const physics::ContactPoint& contact : pair.points)
        {
            CollisionPoint point;
            for (int side = 0; side < 2; ++side)
                point.colliders[side] =
                    contact.shapes[side] != nullptr ? static_cast<Collider*>(contact.shapes[side]->userData) : nullptr;
            point.point = FromKit(contact.point);
            point.normal = FromKit(contact.normal);
            record.points.push_back(point);
        }
    }

private:
    std::vector<Collision>& m_Queue;
};
}

// Any side but 0 counts as side 1.
CollisionView MakeCollisionView(const Collision& record)
{
    CollisionView view;
    const int self = record.side == 0 ? 0 : 1;
    const int other = 1 - self;
    view.otherBody = record.bodies[other];
    view.otherCollider = record.colliders[other];
    // Gives the other side's velocity minus the receiver's own. With 3 for side 0 and 1 for side 1
    // along an axis the record holds 2: side 0 sees -2, side 1 sees 2. The normals below change
    // sign for side 0 in the same way.
    view.relativeVelocity = self == 0 ? -record.relativeVelocity : record.relativeVelocity;
    for (const CollisionPoint& point : record.points)
    {
        view.points.push_back(CollisionView::Point{point.point, self == 0 ? point.normal : -point.normal,
                                                   point.colliders[self], point.colliders[other]});
    }
    return view;
}

namespace
{
// Records a broken joint and lets the kit release it: the component forgets its kit joint at once, so
// that it never releases it again.
class BrokenJointMessage : public physics::JointBreakReport
{
public:
    explicit BrokenJointMessage(std::vector<JointBreakRecord>& queue) : m_Queue(queue) {}
    bool OnJointBreak(float impulse, physics::Joint& joint) override
    {
        auto* component = static_cast<Joint*>(joint.userData);
        if (component == nullptr)
            return true;
        component->ForgetKitJoint();
        m_Queue.push_back(JointBreakRecord{impulse, component->GetInstanceID()});
        return true;
    }

private:
    std::vector<JointBreakRecord>& m_Queue;
};
}

// The receivers keep references to the public queues, which are declared before them and so exist
// already. For the same reason the queues must stay at their address as long as the receivers
// live.
PhysicsReportQueues::PhysicsReportQueues()
    : m_TriggerReceiver(std::make_unique<TriggerMessage>(triggers)),
      m_ContactReceiver(std::make_unique<ContactMessage>(contacts)),
      m_JointBreakReceiver(std::make_unique<BrokenJointMessage>(jointBreaks))
{
}

// Defined here because the header only forward-declares the report types, and unique_ptr needs
// them complete to delete them.
PhysicsReportQueues::~PhysicsReportQueues() = default;

