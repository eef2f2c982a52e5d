/*
 * Keeps an obstacle in one of two places: the crowd simulation, as a cylinder agents avoid, or the
 * carving, as a box cut from the mesh. AddToManager lists the obstacle, tries the crowd and lets
 * UpdateCarveState move it to the carving if m_Carve asks for that. Transform and velocity
 * messages then feed the crowd directly, while for carving they only collect in m_ChangeBits.
 * NeedsCarveUpdate weighs those bits against the transform recorded at the last carve, and
 * ComputeCarveShape takes a new record and clears them. The crowd handle, carving index and
 * manager index use -1 for "not there".
 */
#include "Runtime/Navigation/NavMeshObstacle.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"
#include "Runtime/Navigation/Core/AgentCrowd.h"
#include "Runtime/Navigation/Core/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMinimumObstacleSize = 1e-5f;

void NavMeshObstacleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.GetInt());
}

// The message data points to three consecutive floats, x, y and z; a null pointer leaves the last
// velocity in place.
void NavMeshObstacleVelocityChanged(Object* receiver, int, MessageData& data)
{
    const float* velocity = data.GetPointer<const float>();
    if (velocity != nullptr)
        static_cast<NavMeshObstacle*>(receiver)->OnVelocityChanged(Vector3f(velocity[0], velocity[1], velocity[2]));
}

// Looked up on each use because the manager may not exist yet or may already be destroyed; callers
// must accept null.
dtAgentCrowd* ObstacleCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

NavMeshCarving* ObstacleCarving()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCarving() : nullptr;
}
}  // namespace

NavMeshObstacle::NavMeshObstacle(MemoryLabel label)
    : Behaviour(label), m_Velocity(0, 0, 0), m_CarvedPosition(0, 0, 0), m_CarvedRotation(0, 0, 0, 1), m_CarvedScale(0, 0, 0)
{
    // The carved transform set above is only a placeholder: m_ChangeBits starts as kForced, so
    // NeedsCarveUpdate answers true before comparing anything with it.
    ResetToDefaults();
}

NavMeshObstacle::~NavMeshObstacle()
{
    // An obstacle can be destroyed while still taking part, so whatever still refers to it is
    // undone here; the index tests skip what RemoveFromManager has already done.
    RemoveFromCrowd();
    if (NavMeshCarving* carving = ObstacleCarving(); carving != nullptr && m_CarvingIndex != -1)
        carving->RemoveObstacle(&m_CarvingIndex);
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_ManagerIndex != -1)
        manager->UnregisterObstacle(*this);
}

void NavMeshObstacle::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &NavMeshObstacle::RegisterClass, &NavMeshObstacle::InitializeClass, nullptr, nullptr);
}

void NavMeshObstacle::RegisterClass()
{
    RegisterClassAfterBase<NavMeshObstacle, Behaviour>(&ProduceObjectOfClass<NavMeshObstacle>, false);
}

void NavMeshObstacle::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &NavMeshObstacleTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kDidVelocityChange, &NavMeshObstacleVelocityChanged, kMessageParameterVelocity);
}

// Resets the serialized settings only. The crowd handle, the indices and the change bits stay, so
// a reset does not lose track of existing registrations, and nothing is sent to the crowd.
void NavMeshObstacle::ResetToDefaults()
{
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_MoveThreshold = 0.0f;
    m_Carve = false;
}

// Uses the setters rather than the fields, so the minimum size applies and a crowd obstacle is
// updated at once. The move threshold and m_Carve are left alone.
void NavMeshObstacle::ResetFromContext()
{
    Vector3f centre, extents;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && CalculateRendererWorldBounds(*gameObject, centre, extents))
    {
        SetRadius(std::max(centre.x + extents.x, centre.z + extents.z));
        SetHeight(2.0f * (centre.y + extents.y));
        return;
    }
    SetRadius(0.5f);
    SetHeight(2.0f);
}

void NavMeshObstacle::CheckConsistency()
{
    // Written as "keep if greater", so a NaN, for which the comparison is false, also becomes the
    // minimum.
    m_Radius = m_Radius > kMinimumObstacleSize ? m_Radius : kMinimumObstacleSize;
    m_Height = m_Height > kMinimumObstacleSize ? m_Height : kMinimumObstacleSize;
    m_MoveThreshold = m_MoveThreshold > 0.0f ? m_MoveThreshold : 0.0f;
}

void NavMeshObstacle::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // Loading may have changed m_Carve, so a listed obstacle may have to switch between crowd and
    // carving. This comes before the crowd test below, because it decides whether there is still a
    // cylinder to refresh.
    if (m_ManagerIndex != -1)
        UpdateCarveState();
    if (IsInCrowd())
    {
        SendPosition();
        SendShape();
    }
}

Transform* NavMeshObstacle::GetTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// The cylinder stays round, so the larger horizontal scale counts, and mirrored scales count by
// their size. Radius 0.5 and height 2 under scale (2, 3, -4) give radius 0.5 * 4 = 2 and height 2
// * 3 = 6. Without a transform the scale is 1.
void NavMeshObstacle::ScaledShape(float& radius, float& height) const
{
    Transform* transform = GetTransform();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    radius = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    height = m_Height * std::fabs(scale.y);
}

// Does nothing outside the crowd, so setters and messages may call it at any time; AddToCrowd
// sends the current shape on entry.
void NavMeshObstacle::SendShape()
{
    dtAgentCrowd* crowd = ObstacleCrowd();
    if (!IsInCrowd() || crowd == nullptr)
        return;
    float radius = 0.0f, height = 0.0f;
    ScaledShape(radius, height);
    crowd->setObstacleShape(m_CrowdHandle, radius, height);
}

void NavMeshObstacle::SendPosition()
{
    dtAgentCrowd* crowd = ObstacleCrowd();
    Transform* transform = GetTransform();
    if (IsInCrowd() && crowd != nullptr && transform != nullptr)
        crowd->setObstaclePosition(m_CrowdHandle, transform->GetPosition());
}

void NavMeshObstacle::SetRadius(float value)
{
    m_Radius = std::max(value, kMinimumObstacleSize);
    SendShape();
}

void NavMeshObstacle::SetHeight(float value)
{
    m_Height = std::max(value, kMinimumObstacleSize);
    SendShape();
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this);
    // Entering the crowd first is harmless for a carving obstacle: UpdateCarveState takes it out
    // again once it is in the carving. While the manager has no carving yet, the obstacle stays in
    // the crowd even with m_Carve set.
    AddToCrowd();
    UpdateCarveState();
}

void NavMeshObstacle::RemoveFromManager()
{
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(*this);
    if (NavMeshCarving* carving = ObstacleCarving(); carving != nullptr && m_CarvingIndex != -1)
        carving->RemoveObstacle(&m_CarvingIndex);
}

// m_Carve is the wanted state and m_CarvingIndex the actual one; only a difference between them
// moves the obstacle, so repeated calls do not add it twice.
void NavMeshObstacle::UpdateCarveState()
{
    NavMeshCarving* carving = ObstacleCarving();
    if (carving == nullptr)
        return;
    if (m_Carve && m_CarvingIndex == -1)
    {
        carving->AddObstacle(*this, &m_CarvingIndex);
        RemoveFromCrowd();  // a carving obstacle is no avoidance obstacle
    }
    else if (!m_Carve && m_CarvingIndex != -1)
    {
        carving->RemoveObstacle(&m_CarvingIndex);
        AddToCrowd();
    }
    // Set even when nothing switched, since a load may have changed the size without any transform
    // message.
    m_ChangeBits |= kForced;
}

// Only reads the bits. They survive a false answer, so small moves add up against the last carved
// transform until together they pass the threshold.
bool NavMeshObstacle::NeedsCarveUpdate()
{
    if (m_ChangeBits == 0)
        return false;
    if ((m_ChangeBits & kForced) != 0)
        return true;
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return false;
    // Distances are compared squared and must exceed the threshold: with 0.5 the limit is 0.25,
    // and a move of exactly 0.5 does not count. With 0 any measurable move does.
    const float thresholdSqr = m_MoveThreshold * m_MoveThreshold;
    if ((m_ChangeBits & kPositionChanged) != 0 && SqrMagnitude(m_CarvedPosition - transform->GetPosition()) > thresholdSqr)
        return true;
    if ((m_ChangeBits & kRotationChanged) != 0)
    {
        // Turns the angle into roughly the distance the box's far points travel. Half extents (1,
        // 1, 1) and scale (1, 1, 1) give 3 * 3 = 9, so an angle of 0.1 yields 0.01 * 9 = 0.09,
        // which passes a threshold of 0.2 (0.04 squared).
        const float angle = AngleBetweenQuaternions(m_CarvedRotation, transform->GetRotation());
        if (angle * angle * (m_CarvedExtentsSqr * SqrMagnitude(m_CarvedScale)) > thresholdSqr)
            return true;
    }
    if ((m_ChangeBits & kScaleChanged) != 0 &&
        SqrMagnitude(m_CarvedScale - transform->GetWorldScaleLossy()) * m_CarvedExtentsSqr > thresholdSqr)
        return true;
    return false;
}

void NavMeshObstacle::ComputeCarveShape(Matrix4x4f& boxToWorld, Vector3f& halfExtents)
{
    Transform* transform = GetTransform();
    // The box is centred on the transform's origin whatever the bounds' centre.
    Vector3f centre;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !CalculateRendererWorldBounds(*gameObject, centre, halfExtents))
        halfExtents = Vector3f(m_Radius, m_Height, m_Radius);
    if (transform != nullptr)
    {
        boxToWorld = transform->GetLocalToWorldMatrix();
        m_CarvedPosition = transform->GetPosition();
        m_CarvedRotation = transform->GetRotation();
        m_CarvedScale = transform->GetWorldScaleLossy();
    }
    else
        boxToWorld.SetIdentity();
    // Kept so that NeedsCarveUpdate can weigh rotation and scale changes by the box's size without
    // computing the bounds again.
    m_CarvedExtentsSqr = SqrMagnitude(halfExtents);
    m_ChangeBits = 0;
}

// May be called repeatedly: it returns if the obstacle is already in, or if play mode, the
// manager, its crowd or the crowd's query is lacking.
void NavMeshObstacle::AddToCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!IsPlayMode() || IsInCrowd() || manager == nullptr || manager->GetCrowdQuery() == nullptr || manager->GetCrowd() == nullptr)
        return;
    // A local handle keeps m_CrowdHandle at -1 if the crowd refuses the obstacle.
    int handle = -1;
    if (!manager->GetCrowd()->addObstacle(&handle))
        return;
    // Must be stored before the two sends, which do nothing while IsInCrowd is false.
    m_CrowdHandle = handle;
    SendPosition();
    SendShape();
}

void NavMeshObstacle::RemoveFromCrowd()
{
    if (!IsInCrowd())
        return;
    if (dtAgentCrowd* crowd = ObstacleCrowd())
        crowd->removeObstacle(&m_CrowdHandle);
    // Cleared even when the crowd is already gone; otherwise IsInCrowd would stay true and
    // AddToCrowd would refuse to enter a later crowd.
    m_CrowdHandle = -1;
}

// The message's mask differs from ChangeBits: scale is 8 there but 4 here. A mask of 9 therefore
// records 1 + 4 = 5 and sends both position and shape. Rotation alone sends nothing, as the crowd
// is given only a position, a radius and a height.
void NavMeshObstacle::OnTransformChanged(int mask)
{
    if ((mask & 1) != 0)
        m_ChangeBits |= kPositionChanged;
    if ((mask & 2) != 0)
        m_ChangeBits |= kRotationChanged;
    if ((mask & 8) != 0)
        m_ChangeBits |= kScaleChanged;
    if ((mask & 1) != 0)
        SendPosition();
    if ((mask & 8) != 0)
        SendShape();
}

void NavMeshObstacle::OnVelocityChanged(const Vector3f& velocity)
{
    // Stored even outside the crowd, so GetVelocity reports the latest value either way.
    m_Velocity = velocity;
    dtAgentCrowd* crowd = ObstacleCrowd();
    if (IsInCrowd() && crowd != nullptr)
        crowd->setObstacleVelocity(m_CrowdHandle, velocity);
}

IMPLEMENT_OBJECT_TRANSFER(NavMeshObstacle)

template<class TransferFunction>
void NavMeshObstacle::TransferFields(TransferFunction& transfer)
{
    // Only settings are transferred; the handle, indices, change bits and carved transform belong
    // to the running scene.
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
}
