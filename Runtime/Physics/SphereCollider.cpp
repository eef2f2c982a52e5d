/*
 * Keeps a sphere's local radius and centre in step with its kit shape. The transform's scale is
 * folded into a world radius, which Create puts in the descriptor and later changes write straight
 * to the existing shape. A new centre instead goes through TransformChanged. While there is no
 * shape the setters only store their values, and Create picks the radius up later.
 */
#include "Runtime/Physics/SphereCollider.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

SphereCollider::SphereCollider(MemoryLabel label) : Collider(label), m_Radius(0.5f), m_Center(0, 0, 0) {}

void SphereCollider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &SphereCollider::RegisterClass, nullptr, nullptr, nullptr);
}

void SphereCollider::RegisterClass()
{
    RegisterClassAfterBase<SphereCollider, Collider>(&ProduceObjectOfClass<SphereCollider>, false);
}

IMPLEMENT_OBJECT_TRANSFER(SphereCollider)

template<class TransferFunction>
void SphereCollider::TransferFields(TransferFunction& transfer)
{
    Collider::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
}

// Writes the fields directly and leaves an existing shape alone, unlike ResetFromContext, whose
// setters update it.
void SphereCollider::ResetToDefaults()
{
    m_Radius = 0.5f;
    m_Center = PhysicsVector3(0, 0, 0);
}

void SphereCollider::ResetFromContext()
{
    Vector3f centre, extents;
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        // The largest extent wins: extents of (1, 2, 0.5) give a radius of 2.
        SetRadius(std::max(std::max(extents.x, extents.y), extents.z));
        SetCenter(centre);
        return;
    }
    SetRadius(0.5f);
    SetCenter(Vector3f(0, 0, 0));
}

void SphereCollider::PostLoad(int awakeMode)
{
    // An existing shape takes the loaded radius and centre before the base class continues.
    if (m_Shape != nullptr)
    {
        m_Shape->SetRadius(GetGlobalRadius());
        UpdateCCDSkeleton();
        TransformChanged(kPositionChanged | kRotationChanged | kColliderGeometryChanged);
    }
    Collider::PostLoad(awakeMode);
}

// A sphere cannot be stretched, so the largest absolute axis scale counts: radius 0.5 under scale
// (1, -3, 2) becomes 1.5. The floor keeps the radius above zero for a zero scale. Needs a game
// object with a transform.
float SphereCollider::GetGlobalRadius()
{
    const Vector3f scale = GetGameObjectPtr()->GetTransform()->GetWorldScaleLossy();
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return std::max(std::fabs(m_Radius * largest), 1e-5f);
}

Vector3f SphereCollider::GetGlobalCenter() { return GetWorldCenter(m_Center); }

AABB SphereCollider::GetBounds()
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    const float radius = GetGlobalRadius();
    return AABB(GetGlobalCenter(), Vector3f(radius, radius, radius));
}

void SphereCollider::Create(Rigidbody* ignoreRigidbody)
{
    // The old shape has to go before FinalizeCreate makes another.
    if (m_Shape != nullptr)
        CleanupShape();
    physics::ShapeDesc desc;
    desc.type = physics::kShapeSphere;
    desc.radius = GetGlobalRadius();
    FinalizeCreate(desc, true, ignoreRigidbody);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    m_Shape->SetRadius(GetGlobalRadius());
    UpdateCCDSkeleton();
}

physics::CCDSkeleton* SphereCollider::CreateCCDSkeleton(float scale)
{
    // An octahedron stands in for the sphere, its six corners on the axes at the scaled radius.
    // Point 0 is the bottom, 5 the top and 1 to 4 the ring between; the first four triangles fan
    // out from the bottom, the last four from the top.
    const float a = GetGlobalRadius() * scale;
    const Vector3f points[] = {Vector3f(0, -a, 0), Vector3f(-a, 0, 0), Vector3f(0, 0, -a),
                               Vector3f(a, 0, 0),  Vector3f(0, 0, a),  Vector3f(0, a, 0)};
    static const uint32_t kTriangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
    return CreateSkeletonFromMesh(points, 6, kTriangles, 8);
}

bool SphereCollider::ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose)
{
    return ComputeLocalPoseWithCenter(collider, body, m_Center, pose);
}

void SphereCollider::SetStaticPose() { SetStaticPoseWithCenter(m_Center); }

void SphereCollider::TransformChanged(int changeMask) { PrimitiveTransformChanged(changeMask); }

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    // The radius changes volume as well as outline, so the body's mass and the CCD skeleton are
    // both refreshed after the shape.
    m_Shape->SetRadius(GetGlobalRadius());
    UpdateRigidbodyMass();
    UpdateCCDSkeleton();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = PhysicsVector3(center.x, center.y, center.z);
    // The radius is unaffected, so only the pose is brought up to date, with the geometry flag
    // marking a change made by the collider itself.
    if (m_Shape != nullptr)
        TransformChanged(kPositionChanged | kRotationChanged | kColliderGeometryChanged);
}
