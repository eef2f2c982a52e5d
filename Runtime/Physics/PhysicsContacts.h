#pragma once

// What the main scene reports during a step: trigger events and touching pairs, recorded by the
// receivers inside FetchResults and turned into script messages by PhysicsManager::DispatchReports.

#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class Collider;
class Rigidbody;

namespace physics
{
class Scene;
class ContactReport;
class TriggerReport;
class JointBreakReport;
}

enum TriggerRecordStatus : uint32_t
{
    kTriggerRecordEnter = 1,
    kTriggerRecordExit = 2,
    kTriggerRecordStay = 4,
};

// A joint that broke in the step: the impulse that broke it and the Joint component's instance ID.
struct JointBreakRecord
{
    float impulse;
    int jointInstanceID;
};

struct TriggerRecord
{
    uint32_t status;
    Collider* trigger;
    Collider* other;
};

struct CollisionPoint
{
    // Null for a side whose shape went during the step.
    Collider* colliders[2];
    Vector3f point;
    Vector3f normal;
};

// The data of the collision messages (kMessageParameterCollision).
struct Collision
{
    // Bit 2 start of touch, 4 end of touch, 8 touch going on.
    uint32_t events = 0;
    // The side a message is being delivered to (0 or 1).
    uint8_t side = 0;
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    // Side 0's linear velocity minus side 1's.
    Vector3f relativeVelocity;
    std::vector<CollisionPoint> points;
};

// A script's view of a contact for the side it is delivered to.
struct CollisionView
{
    Vector3f relativeVelocity;
    Rigidbody* otherBody;
    Collider* otherCollider;
    struct Point
    {
        Vector3f point;
        Vector3f normal;
        Collider* thisCollider;
        Collider* otherCollider;
    };
    std::vector<Point> points;
};
CollisionView MakeCollisionView(const Collision& record);

// The report queues and their receivers, installed in a scene.
class PhysicsReportQueues
{
public:
    PhysicsReportQueues();
    ~PhysicsReportQueues();
    physics::TriggerReport* GetTriggerReceiver() const { return m_TriggerReceiver.get(); }
    physics::ContactReport* GetContactReceiver() const { return m_ContactReceiver.get(); }
    physics::JointBreakReport* GetJointBreakReceiver() const { return m_JointBreakReceiver.get(); }

    std::vector<TriggerRecord> triggers;
    std::vector<Collision> contacts;
    std::vector<JointBreakRecord> jointBreaks;

private:
    std::unique_ptr<physics::TriggerReport> m_TriggerReceiver;
    std::unique_ptr<physics::ContactReport> m_ContactReceiver;
    std::unique_ptr<physics::JointBreakReport> m_JointBreakReceiver;
};
