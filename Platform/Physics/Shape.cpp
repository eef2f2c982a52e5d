/*
 * Keeps a collision shape as a description plus the Bullet shape built from it, and passes changes
 * on to the owning actor. Setters for measures and wheels edit a copy of the description and store
 * it only once it is found valid, so a refused value is reported and leaves the shape as it was.
 * New measures also rebuild the Bullet shape and have the actor replace the child, while wheel
 * settings are just stored. The use counts of meshes and skeleton and the scene's wheel list
 * follow the shape's life, so the actor and its scene must still exist when a wheel is destroyed.
 */
#include "Platform/Physics/Shape.h"

#include "Platform/Physics/PhysicsNative.h"
#include "Platform/Physics/PhysicsSDK.h"

namespace physics
{
Shape::Shape(Actor& actor, const ShapeDesc& desc) : userData(desc.userData), m_Actor(&actor), m_Desc(desc),
    m_Native(std::make_unique<Native>())
{
    // Only the mesh of the shape's own kind is held.
    if (m_Desc.type != kShapeConvex)
        m_Desc.convexMesh = nullptr;
    if (m_Desc.type != kShapeTriangleMesh)
        m_Desc.triangleMesh = nullptr;
    if (m_Desc.type != kShapeHeightField)
        m_Desc.heightField = nullptr;
    // Uses are counted after the foreign meshes were dropped above. The destructor reads the same
    // pointers and so gives back just what was taken here.
    if (m_Desc.convexMesh != nullptr)
        ++m_Desc.convexMesh->m_References;
    if (m_Desc.triangleMesh != nullptr)
        ++m_Desc.triangleMesh->m_References;
    if (m_Desc.heightField != nullptr)
        ++m_Desc.heightField->m_References;
    if (m_Desc.ccdSkeleton != nullptr)
        ++m_Desc.ccdSkeleton->m_References;
    // The scene's list holds plain pointers, so the destructor has to take the wheel out again.
    if (m_Desc.type == kShapeWheel)
        m_Actor->GetScene().m_Wheels.push_back(this);
    // Comes last because it reads the mesh pointers settled above. Adding the result to the
    // actor's body is not part of construction.
    Rebuild();
}

Shape::~Shape()
{
    if (m_Desc.convexMesh != nullptr)
        --m_Desc.convexMesh->m_References;
    if (m_Desc.triangleMesh != nullptr)
        --m_Desc.triangleMesh->m_References;
    if (m_Desc.heightField != nullptr)
        --m_Desc.heightField->m_References;
    if (m_Desc.ccdSkeleton != nullptr)
        --m_Desc.ccdSkeleton->m_References;
    if (m_Desc.type == kShapeWheel)
        std::erase(m_Actor->GetScene().m_Wheels, this);
}

void Shape::SetCCDSkeleton(CCDSkeleton* skeleton)
{
    // The new skeleton is counted before the old one is given up. Setting the same skeleton again
    // takes its count from 1 to 2 and back to 1, without touching 0.
    if (skeleton != nullptr)
        ++skeleton->m_References;
    if (m_Desc.ccdSkeleton != nullptr)
        --m_Desc.ccdSkeleton->m_References;
    m_Desc.ccdSkeleton = skeleton;
}

// Builds the solver's shape from m_Desc alone and puts it in place of the previous one. For a
// shape already in a body the actor must be told afterwards, as ApplyMeasures does.
void Shape::Rebuild()
{
    switch (m_Desc.type)
    {
    case kShapeConvex:
    {
        const std::vector<btVector3>& points = m_Desc.convexMesh->GetNative().points;
        // The hull takes the address of the first coordinate and the stride between points,
        // because btVector3 carries a fourth component. Reading points[0] requires a mesh with at
        // least one point.
        m_Native->shape = std::make_unique<btConvexHullShape>(&points[0].x(), int(points.size()), sizeof(btVector3));
        break;
    }
    // Bullet's scaled wrapper only points to the tree, so the mesh must outlive this shape; the
    // use counted in the constructor stands for that.
    case kShapeTriangleMesh:
        // Every shape of the mesh shares its tree.
        m_Native->shape = std::make_unique<btScaledBvhTriangleMeshShape>(m_Desc.triangleMesh->GetNative().tree.get(),
                                                                         btVector3(1, 1, 1));
        break;
    case kShapeHeightField:
    {
        // Rows run along x and columns along z; each quad is split along its diagonal from (row, column)
        // to (row + 1, column + 1). The solver centres its shape on its box; the offset puts the first
        // sample back at the shape's origin.
        const HeightField& field = *m_Desc.heightField;
        // Bullet reads the heights in place, so the field must outlive the shape. The 1 after the
        // height range makes y the up axis; scaling is left to setLocalScaling.
        auto terrain = std::make_unique<btHeightfieldTerrainShape>(
            int(field.GetRows()), int(field.GetColumns()), field.GetSolverHeights().data(), 1.0f,
            field.GetMinimumHeight(), field.GetMaximumHeight(), 1, PHY_FLOAT, true);
        terrain->setLocalScaling(btVector3(m_Desc.rowScale, m_Desc.heightScale, m_Desc.columnScale));
        // With 5 rows spaced 2 apart the solver's box runs from -4 to 4 along x; the offset of 0.5
        // * 4 * 2 = 4 moves it to 0 to 8. Heights from -1 to 3 at scale 0.5 are centred on 0.5 in
        // the same way.
        m_Native->offset.setOrigin(btVector3(0.5f * float(field.GetRows() - 1) * m_Desc.rowScale,
                                             0.5f * (field.GetMinimumHeight() + field.GetMaximumHeight()) * m_Desc.heightScale,
                                             0.5f * float(field.GetColumns() - 1) * m_Desc.columnScale));
        m_Native->shape = std::move(terrain);
        break;
    }
    case kShapeBox:
        m_Native->shape = std::make_unique<btBoxShape>(ToBt(m_Desc.halfExtents));
        break;
    case kShapeSphere:
        m_Native->shape = std::make_unique<btSphereShape>(m_Desc.radius);
        break;
    case kShapeWheel:
        // Kept out of the actor's compound; the sphere serves the bounds only.
        m_Native->shape = std::make_unique<btSphereShape>(m_Desc.radius);
        break;
    case kShapeCapsule:
        m_Native->shape = std::make_unique<btCapsuleShape>(m_Desc.radius, m_Desc.height);
        break;
    }
    // Leads from the Bullet shape back to this object. It has to be set on each rebuild, since the
    // Bullet shape is a new one.
    m_Native->shape->setUserPointer(this);
    ++m_Actor->GetScene().m_ShapeBuilds;
}

void Shape::SetGroup(uint16_t group)
{
    if (group > 31)
    {
        m_Actor->GetScene().GetSDK().Report(platform::StatusCode::kInvalidArgument, "Shape group must be 0-31");
        return;
    }
    m_Desc.group = group;
    // kNone because the Bullet shape is still the same object; no child has to be exchanged.
    m_Actor->RebuildBody(Actor::ChildEdit::kNone);
}

void Shape::SetFlag(uint32_t flag, bool value)
{
    // Must be read before the flags change: the actor's count of contact-making shapes moves by
    // one only if the answer flips. Setting a flag that is already set leaves the count alone.
    const bool madeContacts = Actor::MakesContacts(*this);
    m_Desc.flags = value ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
    if (Actor::MakesContacts(*this) != madeContacts)
        m_Actor->m_ContactShapes = madeContacts ? m_Actor->m_ContactShapes - 1 : m_Actor->m_ContactShapes + 1;
    m_Actor->RebuildBody(Actor::ChildEdit::kNone);
}

void Shape::SetLocalPose(const Pose& pose)
{
    if (!IsValid(pose))
    {
        m_Actor->GetScene().GetSDK().Report(platform::StatusCode::kInvalidArgument, "Shape pose is not valid");
        return;
    }
    m_Desc.localPose = pose;
    // The Bullet shape does not depend on the local pose, so nothing is rebuilt here; the actor
    // only places the shape anew.
    m_Actor->PlaceShape(*this);
}

Pose Shape::GetGlobalPose() const
{
    // The local pose applies first, then the actor's. An unrotated actor at (10, 0, 0) with a
    // shape at (0, 1, 0) gives (10, 1, 0).
    return FromBt(ToBt(m_Actor->GetGlobalPose()) * ToBt(m_Desc.localPose));
}

void Shape::SetDimensions(const Vec3& halfExtents)
{
    ShapeDesc desc = m_Desc;
    desc.halfExtents = halfExtents;
    ApplyMeasures(desc, m_Desc.type == kShapeBox, "Box dimensions are not valid");
}

void Shape::SetRadius(float radius)
{
    ShapeDesc desc = m_Desc;
    desc.radius = radius;
    ApplyMeasures(desc, m_Desc.type == kShapeSphere || m_Desc.type == kShapeCapsule || m_Desc.type == kShapeWheel,
                  "Radius is not valid");
}

void Shape::SetHeight(float height)
{
    ShapeDesc desc = m_Desc;
    desc.height = height;
    ApplyMeasures(desc, m_Desc.type == kShapeCapsule, "Capsule height is not valid");
}

void Shape::ApplyMeasures(const ShapeDesc& desc, bool kindHasMeasure, const char* refusal)
{
    // IsValid looks at the whole description, so the changed measure is judged together with the
    // others.
    if (!kindHasMeasure || !IsValid(desc))
    {
        m_Actor->GetScene().GetSDK().Report(platform::StatusCode::kInvalidArgument, refusal);
        return;
    }
    // The order matters: Rebuild reads m_Desc, and the actor then takes the new Bullet shape at
    // the child index of the old one.
    m_Desc = desc;
    Rebuild();
    m_Actor->RebuildBody(Actor::ChildEdit::kReplace, this, m_Native->childIndex);
}

void Shape::SetSuspensionTravel(float travel)
{
    ShapeDesc desc = m_Desc;
    desc.suspensionTravel = travel;
    ApplyWheelSetting(desc, "Suspension travel is not valid");
}

void Shape::SetSuspension(const SpringDesc& spring)
{
    ShapeDesc desc = m_Desc;
    desc.suspension = spring;
    ApplyWheelSetting(desc, "Suspension is not valid");
}

void Shape::SetLongitudalTireForceFunction(const TireFunctionDesc& function)
{
    ShapeDesc desc = m_Desc;
    desc.longitudalTireForceFunction = function;
    ApplyWheelSetting(desc, "Tire force function is not valid");
}

void Shape::SetLateralTireForceFunction(const TireFunctionDesc& function)
{
    ShapeDesc desc = m_Desc;
    desc.lateralTireForceFunction = function;
    ApplyWheelSetting(desc, "Tire force function is not valid");
}

void Shape::SetInverseWheelMass(float inverseMass)
{
    ShapeDesc desc = m_Desc;
    desc.inverseWheelMass = inverseMass;
    ApplyWheelSetting(desc, "Inverse wheel mass is not valid");
}

void Shape::SetMotorTorque(float torque)
{
    ShapeDesc desc = m_Desc;
    desc.motorTorque = torque;
    ApplyWheelSetting(desc, "Motor torque is not valid");
}

void Shape::SetBrakeTorque(float torque)
{
    ShapeDesc desc = m_Desc;
    desc.brakeTorque = torque;
    ApplyWheelSetting(desc, "Brake torque is not valid");
}

void Shape::SetSteerAngle(float angle)
{
    ShapeDesc desc = m_Desc;
    desc.steerAngle = angle;
    ApplyWheelSetting(desc, "Steer angle is not valid");
}

void Shape::ApplyWheelSetting(const ShapeDesc& desc, const char* refusal)
{
    // Wheel settings take effect at the next substep; the body needs no rebuild.
    if (m_Desc.type != kShapeWheel || !IsValid(desc))
    {
        m_Actor->GetScene().GetSDK().Report(platform::StatusCode::kInvalidArgument, refusal);
        return;
    }
    m_Desc = desc;
}

float Shape::GetAxleSpeed() const { return m_Native->axleSpeed; }

Shape* Shape::GetContact(WheelContactData& contact) const
{
    // In the air the caller's contact is left untouched, so the returned pointer must be tested
    // before reading it.
    if (m_Native->contactShape != nullptr)
        contact = m_Native->contact;
    return m_Native->contactShape;
}

Bounds Shape::GetWorldBounds() const
{
    btVector3 minimum, maximum;
    m_Native->shape->getAabb(ToBt(GetGlobalPose()), minimum, maximum);
    return Bounds{FromBt(minimum), FromBt(maximum)};
}
}
