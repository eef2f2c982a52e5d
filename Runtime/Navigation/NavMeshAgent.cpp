/*
 * Ties a game object to one member of the navigation crowd. Settings live in the component and are
 * pushed to the member as a parameter block, with the object's scale applied; the member's
 * position and velocity come back through SyncTransform. m_CrowdHandle links the two and is -1
 * while the agent is not placed, so methods check it and the crowd pointer before use.
 * AfterCrowdUpdate handles arrival and repathing, and OnTransformChanged carries outside moves of
 * the object back to the member.
 */
#include "Runtime/Navigation/NavMeshAgent.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/NavMeshLayers.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Doubles as a marker: an infinite destination has not been set yet, and an infinite cached
// heading must be read from the transform.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kMinimumSize = 1e-5f;
constexpr float kMaximumSpeed = 1e15f;
// Differs from 0, which the polygon lookup leaves when it finds nothing.
constexpr dtPolyHandle kNoPolygon = dtPolyHandle(-1);

void NavMeshAgentTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetInt());
}

// Keeps a value only when it is greater than the floor (so NaN becomes the floor).
float AtLeast(float value, float floor)
{
    return value > floor ? value : floor;
}
}  // namespace

NavMeshAgent::NavMeshAgent(MemoryLabel label) : Behaviour(label)
{
    ResetToDefaults();
    m_Destination = m_RequestedDestination = Vector3f(kInfinity, kInfinity, kInfinity);
    m_CachedHeading = kInfinity;
}

NavMeshAgent::~NavMeshAgent()
{
    // Leaves the crowd first, while the handle is still valid, and only then the manager's list.
    RemoveCrowdAgent();
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_ManagerIndex != -1)
        manager->UnregisterAgent(*this);
}

void NavMeshAgent::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &NavMeshAgent::RegisterClass, &NavMeshAgent::InitializeClass, nullptr, nullptr);
}

void NavMeshAgent::RegisterClass()
{
    RegisterClassAfterBase<NavMeshAgent, Behaviour>(&ProduceObjectOfClass<NavMeshAgent>, false);
}

void NavMeshAgent::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &NavMeshAgentTransformChanged, kMessageParameterInt);
}

void NavMeshAgent::ResetToDefaults()
{
    m_Radius = 0.5f;
    m_Speed = 3.5f;
    m_Acceleration = 8.0f;
    m_AvoidancePriority = 50;
    m_AngularSpeed = 120.0f;
    m_StoppingDistance = 0.0f;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_WalkableMask = 0xffffffffu;
    m_ObstacleAvoidanceType = 4;
    // Assigns the whole state, so the destination and arrival bits are cleared too. A member
    // already in the crowd sees the defaults only after UpdateActiveAgentParameters.
    m_State = kUpdatePosition | kUpdateRotation;
}

void NavMeshAgent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Radius = AtLeast(m_Radius, kMinimumSize);
    // NaN fails the comparison and becomes 0; infinity is cut to the maximum.
    m_Speed = m_Speed > 0.0f ? std::min(m_Speed, kMaximumSpeed) : 0.0f;
    m_Acceleration = AtLeast(m_Acceleration, 0.0f);
    // BuildCrowdParameters computes 99 minus this value, so the range keeps the crowd priority
    // within 0 to 99 as well.
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
    m_AngularSpeed = AtLeast(m_AngularSpeed, 0.0f);
    m_StoppingDistance = AtLeast(m_StoppingDistance, 0.0f);
    m_Height = AtLeast(m_Height, kMinimumSize);
}

void NavMeshAgent::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    UpdateActiveAgentParameters();
}

// Sizes the agent from its renderer bounds, or falls back to radius 0.5, height 2 and no offset
// when there are none. SetBaseOffset comes last because it may also move the transform.
void NavMeshAgent::ResetFromContext()
{
    Vector3f centre, extents;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && CalculateRendererWorldBounds(*gameObject, centre, extents))
    {
        m_Radius = std::max(std::max(centre.x + extents.x, centre.z + extents.z), 1e-5f);
        UpdateActiveAgentParameters();
        m_Height = std::max(2.0f * (centre.y + extents.y), 1e-5f);
        UpdateActiveAgentParameters();
        SetBaseOffset(centre.y + extents.y);
        return;
    }
    m_Radius = 0.5f;
    UpdateActiveAgentParameters();
    m_Height = 2.0f;
    UpdateActiveAgentParameters();
    SetBaseOffset(0.0f);
}

dtAgentCrowd* NavMeshAgent::Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

Transform* NavMeshAgent::GetTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Maps the point m_BaseOffset below the pivot to world space. For an upright, unscaled object at y
// 3 with offset 1 this is y 2. Without a transform it is the origin.
Vector3f NavMeshAgent::FootPosition()
{
    Transform* transform = GetTransform();
    return transform != nullptr ? transform->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f)) : Vector3f(0, 0, 0);
}

void NavMeshAgent::BuildCrowdParameters(dtCrowdMemberParams& params)
{
    Transform* transform = GetTransform();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    // The crowd works with upright cylinders, so the larger horizontal scale wins and mirrored
    // axes count by size. Radius 0.5 with scale (2, 1, -3) gives 1.5.
    params.radius = std::max(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.z)), kMinimumSize);
    params.height = std::max(m_Height * std::fabs(scale.y), kMinimumSize);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    // The order is reversed for the crowd: 0 becomes 99, and the default 50 becomes 49.
    params.priority = 99 - m_AvoidancePriority;
    // Avoidance type 0 switches avoidance off through the flag; the type is also passed on as the
    // index of the parameter set.
    params.updateFlags = uint8_t((m_ObstacleAvoidanceType != 0 ? DT_CROWD_OBSTACLE_AVOIDANCE : 0) |
                                 (m_AutoTraverseOffMeshLink ? DT_CROWD_AUTO_TRAVERSE : 0) | (m_AutoBraking ? DT_CROWD_AUTO_BRAKE : 0));
    params.avoidanceSet = uint8_t(m_ObstacleAvoidanceType);
    params.walkableMask = m_WalkableMask;
}

void NavMeshAgent::UpdateActiveAgentParameters()
{
    // Runs even when the agent is not in the crowd, so the fields are in range by the time it
    // joins.
    CheckConsistency();
    dtAgentCrowd* crowd = Crowd();
    if (!IsInCrowd() || crowd == nullptr)
        return;
    dtCrowdMemberParams params;
    BuildCrowdParameters(params);
    crowd->updateMemberParams(m_CrowdHandle, params);
}

void NavMeshAgent::AddToManager()
{
    // Registration comes first and holds even if placing fails, so ReplaceOnMesh can try again
    // later.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this);
    CreateCrowdAgent();
}

void NavMeshAgent::RemoveFromManager()
{
    RemoveCrowdAgent();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(*this);
}

// Places the agent on the mesh at its foot position. Does nothing outside play mode or when
// already placed, so repeated calls add no second member.
void NavMeshAgent::CreateCrowdAgent()
{
    if (!IsPlayMode() || IsInCrowd())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || manager->GetCrowdQuery() == nullptr)
    {
        ReportWarning("Failed to create agent because there is no valid NavMesh", __LINE__);
        return;
    }
    dtAgentCrowd* crowd = manager->GetCrowd();
    dtCrowdMemberParams params;
    BuildCrowdParameters(params);
    // A local handle is used so that m_CrowdHandle changes only once the member exists.
    int handle = -1;
    if (!crowd->addMember(&handle, FootPosition(), params))
    {
        ReportWarning("Failed to create agent because it is not close enough to the NavMesh", __LINE__, GetInstanceID());
        return;
    }
    m_CrowdHandle = handle;
    const dtCrowdMember& member = crowd->memberAt(handle);
    // A new member's target is the spot where it stands, as snapped to the mesh. The destination
    // bit is not set here, so this does not count as a requested destination.
    m_TargetPolygon = member.corridor.firstPolygon();
    m_Destination = m_RequestedDestination = member.corridor.position();
    m_CachedHeading = kInfinity;
    float costs[NavMeshLayers::kLayerCount];
    NavMeshLayers* layers = GetNavMeshLayers();
    // The member gets a full table of layer costs; without the layers object each cost is 1.
    for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
        costs[i] = layers != nullptr ? layers->GetLayerCost(uint32_t(i)) : 1.0f;
    crowd->setAreaCosts(handle, costs, NavMeshLayers::kLayerCount);
}

void NavMeshAgent::RemoveCrowdAgent()
{
    if (!IsInCrowd())
        return;
    if (dtAgentCrowd* crowd = Crowd())
        crowd->removeMember(&m_CrowdHandle);
    // Set here as well, for the case where the crowd is already gone and nothing reset the handle.
    m_CrowdHandle = -1;
    m_TargetPolygon = kNoPolygon;
}

void NavMeshAgent::ReplaceOnMesh()
{
    if (!IsInCrowd())
    {
        CreateCrowdAgent();
        return;
    }
    // Forgetting the target polygon makes SetDestination give a full move order, since the old
    // path may not fit the mesh any more.
    m_TargetPolygon = kNoPolygon;
    dtAgentCrowd* crowd = Crowd();
    if (crowd == nullptr || !crowd->replaceMember(m_CrowdHandle))
    {
        RemoveCrowdAgent();
        return;
    }
    // Only a destination that was really asked for is taken up again, and only with automatic
    // repathing on.
    if (m_AutoRepath && (m_State & kHasDestination) != 0)
        SetDestination(m_RequestedDestination);
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    dtAgentCrowd* crowd = Crowd();
    if (!IsInCrowd() || crowd == nullptr)
    {
        ReportError("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.", __LINE__, GetInstanceID());
        return false;
    }
    // Stored before the lookup, so that even when this call fails, AfterCrowdUpdate can retry the
    // original point and not a snapped one.
    m_RequestedDestination = target;
    m_State |= kHasDestination;
    dtPolyHandle nearest = 0;
    Vector3f point;
    crowd->query()->findNearestPoly(target, crowd->queryExtents(), crowd->filterOf(m_CrowdHandle), &nearest, &point);
    if (nearest == 0)
        return false;
    // A new polygon or a stale path needs a full move order. If the target only shifts within the
    // same polygon, the existing path is kept and its end is nudged.
    if (m_TargetPolygon == kNoPolygon || m_TargetPolygon != nearest || IsPathStale())
    {
        if (!crowd->orderMoveTo(m_CrowdHandle, nearest, point))
            return false;
        m_TargetPolygon = nearest;
    }
    else if (!crowd->nudgeMoveTarget(m_CrowdHandle, nearest, point))
        return false;
    // Holds the point snapped to the mesh, which can differ from m_RequestedDestination.
    m_Destination = point;
    return true;
}

float NavMeshAgent::GetRemainingDistance()
{
    dtAgentCrowd* crowd = Crowd();
    if (!IsInCrowd() || crowd == nullptr)
    {
        ReportError("\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.", __LINE__, GetInstanceID());
        // Infinity is never below a stopping distance, so a failed query cannot look like arrival.
        return kInfinity;
    }
    return crowd->remainingDistance(m_CrowdHandle);
}

void NavMeshAgent::SetBaseOffset(float offset)
{
    // Stored in any case; the transform follows at once only when the agent is placed and drives
    // the position. The member itself stays put, only the object shifts against it.
    m_BaseOffset = offset;
    dtAgentCrowd* crowd = Crowd();
    Transform* transform = GetTransform();
    if (!IsInCrowd() || crowd == nullptr || transform == nullptr || (m_State & kUpdatePosition) == 0)
        return;
    transform->SetPositionWithLocalOffset(crowd->memberAt(m_CrowdHandle).position, Vector3f(0.0f, -offset, 0.0f));
}

void NavMeshAgent::SetUpdatePosition(bool on)
{
    const bool was = (m_State & kUpdatePosition) != 0;
    m_State = uint8_t(on ? (m_State | kUpdatePosition) : (m_State & ~kUpdatePosition));
    dtAgentCrowd* crowd = Crowd();
    // While the flag was off, SyncTransform left the position alone, so object and member may have
    // drifted apart. Moving the member to the object keeps the next sync from pulling the object
    // away.
    if (on && !was && IsInCrowd() && crowd != nullptr)
        crowd->moveMemberTo(m_CrowdHandle, FootPosition());
}

bool NavMeshAgent::IsOnOffMeshLink()
{
    dtAgentCrowd* crowd = Crowd();
    return IsInCrowd() && crowd != nullptr && crowd->memberAt(m_CrowdHandle).moveState == DT_CROWD_TRAVERSING;
}

bool NavMeshAgent::IsPathStale()
{
    dtAgentCrowd* crowd = Crowd();
    return IsInCrowd() && crowd != nullptr && crowd->memberAt(m_CrowdHandle).corridor.isStale();
}

// Traversing a link or waiting counts as having a path; plain movement counts only while at least
// one corner lies ahead.
bool NavMeshAgent::HasPath()
{
    dtAgentCrowd* crowd = Crowd();
    if (!IsInCrowd() || crowd == nullptr || m_TargetPolygon == kNoPolygon)
        return false;
    const dtCrowdMember& member = crowd->memberAt(m_CrowdHandle);
    return member.moveState == DT_CROWD_TRAVERSING || member.moveState == DT_CROWD_WAITING ||
           (member.moveState == DT_CROWD_MOVING && member.cornerCount > 0);
}

dtPolyHandle NavMeshAgent::GetCurrentOffMeshConnection()
{
    dtAgentCrowd* crowd = Crowd();
    return IsInCrowd() && crowd != nullptr ? crowd->traversalOf(m_CrowdHandle).connection : 0;
}

void NavMeshAgent::SetCurrentOffMeshConnection(dtPolyHandle handle)
{
    if (dtAgentCrowd* crowd = Crowd(); IsInCrowd() && crowd != nullptr)
        crowd->setTraversalConnection(m_CrowdHandle, handle);
}

void NavMeshAgent::AfterCrowdUpdate()
{
    dtAgentCrowd* crowd = Crowd();
    if (!IsInCrowd() || crowd == nullptr)
        return;
    const float remaining = GetRemainingDistance();
    // HasPath keeps an agent without a path from being marked as arrived. The comparison is
    // strict, so with a stopping distance of 0 a remaining distance of 0 does not stop the member
    // here.
    const bool arrived = remaining < m_StoppingDistance && HasPath();
    m_State = uint8_t(arrived ? (m_State | kArrived) : (m_State & ~kArrived));
    if (arrived)
        crowd->stopMember(m_CrowdHandle);
    else
        crowd->resumeMember(m_CrowdHandle);
    if (!m_AutoRepath || (m_State & kHasDestination) == 0)
        return;
    const dtCrowdMember& member = crowd->memberAt(m_CrowdHandle);
    const dtPolyCorridor& corridor = member.corridor;
    // An invalid corridor is replanned at once. A partial one is first walked to its end: it must
    // be stale, off any link and have no more than one radius left, which avoids replanning on
    // each update.
    if (!corridor.isValid() ||
        (corridor.isPartial() && member.moveState != DT_CROWD_TRAVERSING && corridor.isStale() && !(remaining > member.radius)))
    {
        // Clearing this forces a full order; with the same polygon a nudge could otherwise keep
        // the old path.
        m_TargetPolygon = kNoPolygon;
        SetDestination(m_RequestedDestination);
    }
}

float NavMeshAgent::TurnHeading(float heading, const Vector3f& velocity, float angularSpeedDegrees, float dt)
{
    const float speedSquared = velocity.x * velocity.x + velocity.z * velocity.z;
    // Below a speed of about 0.03 the direction of motion means little, so the heading is kept.
    if (speedSquared <= 0.001f)
        return heading;
    // Headings are radians about the y axis, with 0 along +z, hence x before z.
    const float wanted = std::atan2(velocity.x, velocity.z);
    float delta = wanted - heading;
    // Wraps the difference so the turn takes the short way. From 3.0 to -3.0 the raw difference is
    // -6, which becomes about 0.283, a small turn forward through pi.
    delta -= std::floor(delta / kTwoPi) * kTwoPi;
    if (delta > kPi)
        delta -= kTwoPi;
    // The turn rate eases off near the goal. At 120 degrees per second the cap is 2.09 rad/s, but
    // with 0.283 left and speed 3.5 the rate is 0.283 * 4.5, about 1.27. The step is capped at the
    // remaining angle, so a long frame cannot overshoot.
    const float rate = std::min(angularSpeedDegrees / 360.0f * kTwoPi, std::fabs(delta) * (std::sqrt(speedSquared) + 1.0f));
    const float step = std::min(rate * dt, std::fabs(delta));
    return heading + (delta < 0.0f ? -step : step);
}

void NavMeshAgent::SyncTransform(float dt)
{
    dtAgentCrowd* crowd = Crowd();
    Transform* transform = GetTransform();
    if (!IsInCrowd() || crowd == nullptr || transform == nullptr)
        return;
    const dtCrowdMember& member = crowd->memberAt(m_CrowdHandle);
    int changed = 0;
    if ((m_State & kUpdatePosition) != 0)
    {
        // Sets the pivot so that the foot point lands on the member's position, the inverse of
        // FootPosition.
        transform->SetPositionWithoutNotification(
            transform->ComputePositionForLocalOffset(member.position, Vector3f(0.0f, -m_BaseOffset, 0.0f)));
        changed |= 1;
    }
    if ((m_State & kUpdateRotation) != 0)
    {
        // The heading is read from the object once and then carried on in the cache, until an
        // outside rotation marks it infinite again.
        if (m_CachedHeading == kInfinity)
        {
            Vector3f euler(0, 0, 0);
            QuaternionToEuler(transform->GetRotation(), euler);
            m_CachedHeading = euler.y;
        }
        m_CachedHeading = TurnHeading(m_CachedHeading, member.velocity, m_AngularSpeed, dt);
        // A pure rotation about y, built from half the heading, so pitch and roll of the object
        // are dropped. A heading of pi/2 gives y and w of about 0.707.
        transform->SetRotationWithoutNotification(
            Quaternionf(0.0f, std::sin(m_CachedHeading * 0.5f), 0.0f, std::cos(m_CachedHeading * 0.5f)));
        changed |= 2;
    }
    if (changed != 0)
    {
        // The agent's own move is not news to the agent: agents hear no transform change while it goes out.
        SetMessageHandlerEnabled(kClassID, kTransformChanged.messageID, false);
        // One message covers both changes. If agents heard it, OnTransformChanged would move the
        // member to where it already is and throw away the cached heading.
        transform->SendTransformChanged(changed);
        SetMessageHandlerEnabled(kClassID, kTransformChanged.messageID, true);
    }
}

void NavMeshAgent::OnTransformChanged(int mask)
{
    dtAgentCrowd* crowd = Crowd();
    if (!IsInCrowd() || crowd == nullptr)
        return;
    // Bits 1 and 2 are the ones SyncTransform sends for position and rotation. Bit 8 rebuilds the
    // crowd parameters, whose radius and height depend on the object's scale.
    if ((mask & 1) != 0)
        crowd->moveMemberTo(m_CrowdHandle, FootPosition());
    if ((mask & 2) != 0)
        m_CachedHeading = kInfinity;
    if ((mask & 8) != 0)
        UpdateActiveAgentParameters();
}

IMPLEMENT_OBJECT_TRANSFER(NavMeshAgent)

template<class TransferFunction>
void NavMeshAgent::TransferFields(TransferFunction& transfer)
{
    // Reading and writing share this sequence, so the order of calls is also the order in the
    // data. Nothing is checked here; PostLoad brings loaded values into range.
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // The three flags before this are single bytes, so the stream is aligned again before the next
    // float.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}
