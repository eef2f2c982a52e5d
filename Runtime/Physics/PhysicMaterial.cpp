/*
 * Carries the serialized surface fields over into a kit material of the physics scene. The field
 * setters do not touch the kit; values take effect in PostLoad, which creates or updates the kit
 * material, has UpdateAnisotropy add the second friction direction and refreshes the scene's
 * default when this is the default material. When the scene is replaced, DetachFromScene saves the
 * description beforehand and AttachToScene builds the material again from it.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Serialize/FieldRenames.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// A second friction direction shorter than this switches anisotropic friction off.
constexpr float kMinimumAnisotropyLength = 0.1f;
}

PhysicMaterial::PhysicMaterial(MemoryLabel label) : NamedObject(label)
{
    ResetToDefaults();
}

PhysicMaterial::~PhysicMaterial()
{
    ReleaseKitMaterial();
}

void PhysicMaterial::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &PhysicMaterial::RegisterClass, nullptr, nullptr, nullptr);
}

void PhysicMaterial::RegisterClass()
{
    // Lets data stored under the first name load into the field that TransferFields calls by the
    // second.
    RegisterFieldRename("PhysicMaterial", "bouncyness", "bounciness");
    RegisterClassAfterBase<PhysicMaterial, NamedObject>(&ProduceObjectOfClass<PhysicMaterial>, false);
}

// The constructor relies on this, because the surface fields have no initializers of their own.
void PhysicMaterial::ResetToDefaults()
{
    m_DynamicFriction = 0.4f;
    m_StaticFriction = 0.4f;
    m_Bounciness = 0.0f;
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_FrictionDirection2 = PhysicsVector3(0.0f, 0.0f, 0.0f);
    m_DynamicFriction2 = 0.0f;
    m_StaticFriction2 = 0.0f;
}

IMPLEMENT_OBJECT_TRANSFER(PhysicMaterial)

template<class TransferFunction>
void PhysicMaterial::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction");
    transfer.Transfer(m_StaticFriction, "staticFriction");
    transfer.Transfer(m_Bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    transfer.Transfer(m_FrictionDirection2, "frictionDirection2");
    transfer.Transfer(m_DynamicFriction2, "dynamicFriction2");
    transfer.Transfer(m_StaticFriction2, "staticFriction2");
}

bool PhysicMaterial::ReleaseBeforeDestroy()
{
    ReleaseKitMaterial();
    return true;
}

void PhysicMaterial::ReleaseKitMaterial()
{
    // ReleaseBeforeDestroy and the destructor both come here; the cleared pointer makes the second
    // call do nothing.
    if (m_Material == nullptr)
        return;
    if (physics::Scene* scene = GetPhysicsScene())
        scene->ReleaseMaterial(*m_Material);
    m_Material = nullptr;
}

void PhysicMaterial::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    physics::MaterialDesc desc;
    desc.dynamicFriction = m_DynamicFriction;
    desc.staticFriction = m_StaticFriction;
    // Only the kit sees the clamped value: a bounciness of 1.5 is applied as 1 while the field
    // keeps 1.5.
    desc.restitution = std::clamp(m_Bounciness, 0.0f, 1.0f);
    desc.dynamicFrictionV = m_DynamicFriction2;
    desc.staticFrictionV = m_StaticFriction2;
    desc.frictionCombineMode = static_cast<physics::CombineMode>(m_FrictionCombine);
    desc.restitutionCombineMode = static_cast<physics::CombineMode>(m_BounceCombine);
    if (m_Material != nullptr)
    {
        m_Material->LoadFromDesc(desc);
    }
    else
    {
        physics::Scene* scene = GetPhysicsScene();
        if (scene == nullptr)
            return;
        m_Material = scene->CreateMaterial(desc);
        if (m_Material == nullptr)
            return;
        m_MaterialIndex = m_Material->GetMaterialIndex();
    }
    // The description loaded above sets no friction direction, so this has to follow to put it in.
    UpdateAnisotropy();
    // Comes after UpdateAnisotropy so that the copy includes the friction direction.
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && manager->GetDefaultMaterial() == this)
        CopyToDefaultMaterial();
}

void PhysicMaterial::UpdateAnisotropy()
{
    if (m_Material == nullptr)
        return;
    // Starting from the kit's own description keeps the friction, restitution and combine modes
    // when it is loaded back.
    physics::MaterialDesc desc = m_Material->GetDesc();
    const float length = Magnitude(m_FrictionDirection2);
    // Written as a negation so that a NaN length also switches the effect off. A direction (0,
    // 0.05, 0) is too short, while (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    if (!(length >= kMinimumAnisotropyLength))
    {
        desc.directionOfAnisotropy = physics::Vec3{};
        desc.flags &= ~kAnisotropicFlag;
    }
    else
    {
        const Vector3f direction = m_FrictionDirection2 / length;
        desc.directionOfAnisotropy = physics::Vec3{direction.x, direction.y, direction.z};
        desc.flags |= kAnisotropicFlag;
    }
    m_Material->LoadFromDesc(desc);
}

void PhysicMaterial::CopyToDefaultMaterial()
{
    physics::Scene* scene = GetPhysicsScene();
    if (m_Material == nullptr || scene == nullptr)
        return;
    scene->GetMaterialFromIndex(0)->LoadFromDesc(m_Material->GetDesc());
}

void PhysicMaterial::DetachFromScene(physics::MaterialDesc& saved)
{
    if (m_Material == nullptr)
        return;
    m_Material->SaveToDesc(saved);
    ReleaseKitMaterial();
}

void PhysicMaterial::AttachToScene(const physics::MaterialDesc& saved)
{
    physics::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // Overwrites m_Material without releasing it, so DetachFromScene must have run before.
    m_Material = scene->CreateMaterial(saved);
    if (m_Material == nullptr)
    {
        const std::string message = std::string("Invalid physics material ") + GetName();
        ReportError(message.c_str(), __LINE__, GetInstanceID());
        m_MaterialIndex = 0;
        return;
    }
    m_MaterialIndex = m_Material->GetMaterialIndex();
    // The kit material exists now, so PostLoad updates it in place and the index just stored
    // remains valid.
    PostLoad(0);
}
