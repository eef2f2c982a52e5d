/*
 * Keeps a thin capsule shape in line with a ray given by a local center and a length. The setters
 * store the field first and then update the shape if there is one; without a shape the values wait
 * until Create reads them. Height and pose are both derived from the fields and the transform, so
 * a change of length has to refresh both.
 */
#include "Runtime/Physics/RaycastCollider.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

namespace
{
constexpr float kSolidRadius = 1e-5f;
// A trigger's capsule is 5000 times as thick as a solid one's.
constexpr float kTriggerRadius = 0.05f;
// Components are x, y, z, w: a turn of 180 degrees about x, which points the y axis down. The tiny
// w is the cosine of 90 degrees in float precision, in effect zero.
const Quaternionf kHalfTurnAboutX(1.0f, 0.0f, 0.0f, -4.371139e-8f);
}

RaycastCollider::RaycastCollider(MemoryLabel label) : Collider(label), m_Center(0, 0, 0), m_Length(1.0f) {}

void RaycastCollider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &RaycastCollider::RegisterClass, nullptr, nullptr, nullptr);
}

void RaycastCollider::RegisterClass()
{
    RegisterClassAfterBase<RaycastCollider, Collider>(&ProduceObjectOfClass<RaycastCollider>, false);
}

IMPLEMENT_OBJECT_TRANSFER(RaycastCollider)

template<class TransferFunction>
void RaycastCollider::TransferFields(TransferFunction& transfer)
{
    Collider::TransferFields(transfer);
    transfer.SetVersion(1);
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Length, "m_Length");
}

// Writes the fields only; a live shape keeps its old height and pose until something like PostLoad
// pushes them.
void RaycastCollider::ResetToDefaults()
{
    m_Center = PhysicsVector3(0, 0, 0);
    m_Length = 1.0f;
}

// Fits the ray to the renderer's local box. A box 2 high centred at y 1 has extents.y 1, so the
// ray runs from y 1 down to y 0, the bottom of the box.
void RaycastCollider::ResetFromContext()
{
    Vector3f centre, extents;
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        // Half the box's height, as the ray reaches down from the centre.
        SetLength(extents.y);
        SetCenter(centre);
        return;
    }
    SetLength(1.0f);
    SetCenter(Vector3f(0, 0, 0));
}

void RaycastCollider::PostLoad(int awakeMode)
{
    // Loading may have changed the fields under an existing shape, so its height and pose are
    // derived again.
    if (m_Shape != nullptr)
    {
        m_Shape->SetHeight(GetGlobalLength());
        TransformChanged(kPositionChanged | kRotationChanged);
    }
    Collider::PostLoad(awakeMode);
}

// The absolute value keeps a mirrored scale from giving a negative height, and the lower bound
// keeps the height above zero: length 2 at y scale -3 gives 6, length 0 gives 0.00001. Needs a
// game object.
float RaycastCollider::GetGlobalLength()
{
    const Vector3f scale = GetGameObjectPtr()->GetTransform()->GetWorldScaleLossy();
    return std::max(std::fabs(m_Length * scale.y), 1e-5f);
}

void RaycastCollider::CalculateWorldMatrix(Vector3f& position, Quaternionf& rotation)
{
    Transform* transform = GetGameObjectPtr()->GetTransform();
    // The half length is subtracted in local space, so TransformPoint applies the scale to it.
    // Center y 1 and length 2 put the middle at local y 0.
    position = transform->TransformPoint(Vector3f(m_Center.x, m_Center.y - 0.5f * m_Length, m_Center.z));
    rotation = transform->GetRotation() * kHalfTurnAboutX;
}

void RaycastCollider::Create(Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        CleanupShape();
    physics::ShapeDesc desc;
    desc.type = physics::kShapeCapsule;
    // The radius is not scaled by the transform, unlike the height.
    desc.radius = GetIsTrigger() ? kTriggerRadius : kSolidRadius;
    desc.height = GetGlobalLength();
    desc.capsuleFlags |= physics::kCapsuleSweptShape;
    FinalizeCreate(desc, true, ignoreRigidbody);
}

void RaycastCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->SetHeight(GetGlobalLength());
}

// Goes through the world pose, so a collider on a child object lands correctly relative to the
// body's transform.
bool RaycastCollider::ComputeLocalPose(Transform&, Transform& body, physics::Pose& pose)
{
    Vector3f position;
    Quaternionf rotation;
    CalculateWorldMatrix(position, rotation);
    return ComputeBodyLocalPose(body, position, rotation, pose);
}

void RaycastCollider::SetStaticPose()
{
    Vector3f position;
    Quaternionf rotation;
    CalculateWorldMatrix(position, rotation);
    SetStaticWorldPose(position, rotation);
}

void RaycastCollider::TransformChanged(int changeMask)
{
    // Not the base part: a raycast collider stays on its body when its parent changes.
    if (m_Shape == nullptr)
        return;
    if (Rigidbody* body = GetRigidbody())
        PlaceShapeOnBody(*body);
    else
        SetStaticPose();
    // The pose was already redone above, as the scale also moves the segment's middle; the height
    // depends on the scale alone.
    if ((changeMask & kScaleChanged) != 0)
        ScaleChanged();
}

void RaycastCollider::SetLength(float length)
{
    if (length == m_Length)
        return;
    m_Length = length;
    if (m_Shape == nullptr)
        return;
    m_Shape->SetHeight(GetGlobalLength());
    // The capsule is centred on the segment's middle, which moves with the length: the segment keeps
    // starting at the center.
    TransformChanged(kPositionChanged | kRotationChanged);
}

void RaycastCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = PhysicsVector3(center.x, center.y, center.z);
    if (m_Shape != nullptr)
        TransformChanged(kPositionChanged | kRotationChanged);
}
