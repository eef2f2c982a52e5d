/*
 * Gives the physics kit a capsule whose axis can lie along local x, y or z. The stored height is
 * the full length, while the kit wants the cylinder between the caps; GetGlobalRadiusAndHeight
 * does that conversion together with the scaling. CalculateWorldMatrix supplies the center and the
 * rotation that lays the kit's y axis along the chosen direction, and the poses and bounds are
 * built from it. Setters store first and update the kit only when a shape exists.
 */
#include "Runtime/Physics/CapsuleCollider.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
// Lower limit for radius and cylinder height, which keeps both above zero even for a zero scale.
constexpr float kMinimumMeasure = 1e-5f;

// Components are x, y, z, w. Direction 0 is a quarter turn about z, which takes y to -x; direction
// 2 is a quarter turn about x, which takes y to z. Any other value gives a half turn about x, and
// since a capsule is the same from both ends it still stands along y.
Quaternionf DirectionRotation(int direction)
{
    if (direction == 0)
        return Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    if (direction == 2)
        return Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    return Quaternionf(1.0f, 0.0f, 0.0f, -4.371139e-8f);
}
}

CapsuleCollider::CapsuleCollider(MemoryLabel label)
    : Collider(label), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0, 0, 0)
{
}

void CapsuleCollider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &CapsuleCollider::RegisterClass, nullptr, nullptr, nullptr);
}

void CapsuleCollider::RegisterClass()
{
    RegisterClassAfterBase<CapsuleCollider, Collider>(&ProduceObjectOfClass<CapsuleCollider>, false);
}

IMPLEMENT_OBJECT_TRANSFER(CapsuleCollider)

template<class TransferFunction>
void CapsuleCollider::TransferFields(TransferFunction& transfer)
{
    Collider::TransferFields(transfer);
    transfer.SetVersion(1);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}

void CapsuleCollider::ResetToDefaults()
{
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = PhysicsVector3(0, 0, 0);
}

void CapsuleCollider::ResetFromContext()
{
    Vector3f centre, extents;
    // Half sizes of (0.3, 1, 0.5) give radius 0.5 and height 2: the wider of x and z sets the
    // radius, and y is doubled to the full length.
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        // The direction stays as it is.
        SetRadius(std::max(extents.x, extents.z));
        SetHeight(2.0f * extents.y);
        SetCenter(centre);
        return;
    }
    SetRadius(0.5f);
    SetHeight(1.0f);
    SetCenter(Vector3f(0, 0, 0));
}

void CapsuleCollider::PostLoad(int awakeMode)
{
    // Loaded fields have not passed through the setters, so an existing shape gets its measures,
    // skeleton and pose refreshed before the base class goes on.
    if (m_Shape != nullptr)
    {
        float radius, height;
        GetGlobalRadiusAndHeight(radius, height);
        m_Shape->SetRadius(radius);
        m_Shape->SetHeight(height);
        UpdateCCDSkeleton();
        TransformChanged(kColliderGeometryChanged);
    }
    Collider::PostLoad(awakeMode);
}

void CapsuleCollider::GetGlobalRadiusAndHeight(float& radius, float& height)
{
    const Vector3f scale = GetGameObjectPtr()->GetTransform()->GetWorldScaleLossy();
    // Radius 0.5 and height 2 under scale (1, 2, 3) give a radius of 1.5 and a cylinder of 4 - 3 =
    // 1. When the caps use up the whole length, as with radius 0.5 and height 1 at unit scale, the
    // cylinder stays at the minimum and the shape is practically a sphere.
    const float r0 = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    radius = std::max(r0, kMinimumMeasure);
    height = std::max(std::max(std::fabs(m_Height * scale.y), kMinimumMeasure) - 2.0f * r0, kMinimumMeasure);
}

void CapsuleCollider::CalculateWorldMatrix(Vector3f& position, Quaternionf& rotation)
{
    Transform* transform = GetGameObjectPtr()->GetTransform();
    // The center goes through the full transform, scale included. In the rotation the axis turn is
    // applied first and the object's own rotation after it.
    position = transform->TransformPoint(m_Center);
    rotation = transform->GetRotation() * DirectionRotation(m_Direction);
}

AABB CapsuleCollider::GetBounds()
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    float radius, height;
    GetGlobalRadiusAndHeight(radius, height);
    Vector3f position;
    Quaternionf rotation;
    CalculateWorldMatrix(position, rotation);
    // The two points are the ends of the cylinder's axis. A box around them, grown by the radius
    // on all sides, encloses the capsule at any tilt: radius 0.5 and cylinder 1 standing upright
    // give extents (0.5, 1, 0.5).
    const Vector3f a = position + RotateVectorByQuat(rotation, Vector3f(0, -height * 0.5f, 0));
    const Vector3f b = position + RotateVectorByQuat(rotation, Vector3f(0, height * 0.5f, 0));
    AABB box((a + b) * 0.5f, Vector3f(0, 0, 0));
    box.Encapsulate(a);
    box.Encapsulate(b);
    box.m_Extents += Vector3f(radius, radius, radius);
    return box;
}

void CapsuleCollider::Create(Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        CleanupShape();
    physics::ShapeDesc desc;
    desc.type = physics::kShapeCapsule;
    // The description carries only the measures; center and axis reach the kit through the pose.
    GetGlobalRadiusAndHeight(desc.radius, desc.height);
    desc.capsuleFlags = 0;
    FinalizeCreate(desc, true, ignoreRigidbody);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    float radius, height;
    GetGlobalRadiusAndHeight(radius, height);
    // Both values are pushed, because the cylinder height depends on the scaled radius as well as
    // on the y scale.
    m_Shape->SetRadius(radius);
    m_Shape->SetHeight(height);
    UpdateCCDSkeleton();
}

physics::CCDSkeleton* CapsuleCollider::CreateCCDSkeleton(float scale)
{
    float radius, height;
    GetGlobalRadiusAndHeight(radius, height);
    const float a = radius * scale;
    const float b = height * scale;
    // Points 0 and 9 are the lower and upper tips, 1 to 4 the lower ring and 5 to 8 the upper
    // ring, each ring a square around the y axis.
    const Vector3f points[] = {Vector3f(0, -a - b, 0), Vector3f(-a, -b, 0), Vector3f(0, -b, -a), Vector3f(a, -b, 0),
                               Vector3f(0, -b, a),     Vector3f(-a, b, 0),  Vector3f(0, b, -a),  Vector3f(a, b, 0),
                               Vector3f(0, b, a),      Vector3f(0, a + b, 0)};
    // Four triangles fan out from the lower tip, eight join the rings and four close the upper
    // tip. Reordering the points breaks this table.
    static const uint32_t kTriangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3,
                                          3, 7, 8, 3, 8, 4, 4, 8, 5, 4, 5, 1, 9, 6, 5, 9, 7, 6, 9, 8, 7, 9, 5, 8};
    return CreateSkeletonFromMesh(points, 10, kTriangles, 16);
}

bool CapsuleCollider::ComputeLocalPose(Transform&, Transform& body, physics::Pose& pose)
{
    Vector3f position;
    Quaternionf rotation;
    // The pose is worked out in world space from this object's own transform, which is why the
    // collider argument is not needed; ComputeBodyLocalPose then relates it to the body.
    CalculateWorldMatrix(position, rotation);
    return ComputeBodyLocalPose(body, position, rotation, pose);
}

void CapsuleCollider::SetStaticPose()
{
    Vector3f position;
    Quaternionf rotation;
    CalculateWorldMatrix(position, rotation);
    SetStaticWorldPose(position, rotation);
}

void CapsuleCollider::TransformChanged(int changeMask) { PrimitiveTransformChanged(changeMask); }

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    // At unit scale with height 2, going from radius 0.5 to 0.75 shortens the cylinder from 1 to
    // 0.5.
    float globalRadius, globalHeight;
    GetGlobalRadiusAndHeight(globalRadius, globalHeight);
    m_Shape->SetRadius(globalRadius);
    // The kit's height is the cylinder between the caps: wider caps leave a shorter cylinder, so that
    // the capsule keeps its full length.
    m_Shape->SetHeight(globalHeight);
    UpdateRigidbodyMass();
    UpdateCCDSkeleton();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    if (m_Shape == nullptr)
        return;
    float globalRadius, globalHeight;
    GetGlobalRadiusAndHeight(globalRadius, globalHeight);
    // The radius does not depend on the height, so it is not sent again. A height below twice the
    // radius is stored as given, but the cylinder stops at the minimum.
    m_Shape->SetHeight(globalHeight);
    UpdateRigidbodyMass();
    UpdateCCDSkeleton();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = PhysicsVector3(center.x, center.y, center.z);
    // Center changes only move the shape, so they are handled as a change of pose.
    if (m_Shape != nullptr)
        TransformChanged(kPositionChanged | kRotationChanged | kColliderGeometryChanged);
}
