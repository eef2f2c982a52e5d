/*
 * Gives the physics kit a box made from a local size and center. GetGlobalExtents turns the size
 * and the transform's world scale into the half extents that Create, ScaleChanged, PostLoad and
 * SetSize hand to the shape. The center is no part of those dimensions: it enters through the
 * pose, so changing it goes by way of TransformChanged. Setters store the value first and touch
 * the kit only when a shape exists, which lets them run before Create.
 */
#include "Runtime/Physics/BoxCollider.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Player/Transform.h"

#include <cmath>
#include "Runtime/Meshes/Renderers/LocalRendererBounds.h"

BoxCollider::BoxCollider(MemoryLabel label) : Collider(label), m_Size(1, 1, 1), m_Center(0, 0, 0) {}

void BoxCollider::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &BoxCollider::RegisterClass, &BoxCollider::InitializeClass, nullptr, nullptr);
}

void BoxCollider::InitializeClass()
{
    // The unused-asset collector follows the game object and the physics material.
    RegisterUnusedAssetReferenceReader(kClassID, [](Object& object, UnusedAssetMarkFunction* mark, void* collector) {
        const BoxCollider& collider = static_cast<const BoxCollider&>(object);
        mark(collector, collider.GetGameObjectInstanceID());
        mark(collector, collider.GetMaterialReference());
    });
}

void BoxCollider::RegisterClass()
{
    RegisterClassAfterBase<BoxCollider, Collider>(&ProduceObjectOfClass<BoxCollider>, false);
}

IMPLEMENT_OBJECT_TRANSFER(BoxCollider)

template<class TransferFunction>
void BoxCollider::TransferFields(TransferFunction& transfer)
{
    Collider::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

void BoxCollider::ResetToDefaults()
{
    m_Size = PhysicsVector3(1, 1, 1);
    m_Center = PhysicsVector3(0, 0, 0);
}

void BoxCollider::ResetFromContext()
{
    Vector3f centre, extents;
    // The bounds come as half sizes, hence the doubling. Both values go through the setters, so a
    // shape that already exists follows; without renderer bounds the box falls back to a unit cube
    // at the origin.
    if (CalculateLocalRendererBounds(GetGameObjectPtr(), centre, extents))
    {
        SetSize(extents * 2.0f);
        SetCenter(centre);
        return;
    }
    SetSize(Vector3f(1, 1, 1));
    SetCenter(Vector3f(0, 0, 0));
}

void BoxCollider::PostLoad(int awakeMode)
{
    // Loading writes the fields directly and bypasses the setters, so an existing shape has to be
    // brought up to date here: dimensions first, then the skeleton built from them, then the pose
    // that carries the center.
    if (m_Shape != nullptr)
    {
        // The loaded size and center replace what the shape has.
        m_Shape->SetDimensions(ToKit(GetGlobalExtents()));
        UpdateCCDSkeleton();
        TransformChanged(kPositionChanged | kRotationChanged | kColliderGeometryChanged);
    }
    Collider::PostLoad(awakeMode);
}

// Needs a game object with a transform. The absolute value keeps mirrored objects valid: size 2
// with scale -3 gives a half extent of 3, not -3.
Vector3f BoxCollider::GetGlobalExtents()
{
    const Vector3f scale = GetGameObjectPtr()->GetTransform()->GetWorldScaleLossy();
    return Vector3f(std::fabs(m_Size.x * scale.x * 0.5f), std::fabs(m_Size.y * scale.y * 0.5f),
                    std::fabs(m_Size.z * scale.z * 0.5f));
}

void BoxCollider::Create(Rigidbody* ignoreRigidbody)
{
    // An earlier shape is cleaned up first, so calling this again replaces the shape.
    if (m_Shape != nullptr)
        CleanupShape();
    physics::ShapeDesc desc;
    desc.type = physics::kShapeBox;
    desc.halfExtents = ToKit(GetGlobalExtents());
    FinalizeCreate(desc, true, ignoreRigidbody);
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    m_Shape->SetDimensions(ToKit(GetGlobalExtents()));
    UpdateCCDSkeleton();
}

physics::CCDSkeleton* BoxCollider::CreateCCDSkeleton(float scale)
{
    const Vector3f half = GetGlobalExtents() * scale;
    Vector3f points[8];
    // The index bits choose the corner: below 4 means +x, bit 1 set means +y, bit 0 set means +z.
    // Corner 5 is therefore (-x, -y, +z). The triangle table relies on this numbering.
    for (int i = 0; i < 8; ++i)
        points[i] = Vector3f(i < 4 ? half.x : -half.x, (i & 2) != 0 ? half.y : -half.y, (i & 1) != 0 ? half.z : -half.z);
    // Two triangles for each of the six sides, all wound the same way; the first two, on corners 0
    // to 3, cover the +x side.
    static const uint32_t kTriangles[] = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3,
                                          4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};
    return CreateSkeletonFromMesh(points, 8, kTriangles, 12);
}

bool BoxCollider::ComputeLocalPose(Transform& collider, Transform& body, physics::Pose& pose)
{
    return ComputeLocalPoseWithCenter(collider, body, m_Center, pose);
}

void BoxCollider::SetStaticPose() { SetStaticPoseWithCenter(m_Center); }

void BoxCollider::TransformChanged(int changeMask) { PrimitiveTransformChanged(changeMask); }

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size == m_Size)
        return;
    m_Size = PhysicsVector3(size.x, size.y, size.z);
    if (m_Shape == nullptr)
        return;
    // The shape takes the new extents before the mass and the skeleton are updated, so both follow
    // the new size.
    m_Shape->SetDimensions(ToKit(GetGlobalExtents()));
    UpdateRigidbodyMass();
    UpdateCCDSkeleton();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = PhysicsVector3(center.x, center.y, center.z);
    // ComputeLocalPose and SetStaticPose read m_Center, so a moved center is reported as a change
    // of pose, with the dimensions left alone.
    if (m_Shape != nullptr)
        TransformChanged(kPositionChanged | kRotationChanged | kColliderGeometryChanged);
}
