/*
 * Keeps a 2D surface's friction and bounciness, registers the class as a producible NamedObject,
 * and pulls stored values into range when CheckConsistency runs.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMaterial2DMaximum = 100000.0f;

float ClampMaterialValue(float value)
{
    // NaN is caught first, because std::clamp would hand it back: comparisons with NaN are false.
    // So NaN gives 0, -3 gives 0 and infinity gives 100000.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, kMaterial2DMaximum);
}
}

PhysicsMaterial2D::PhysicsMaterial2D(MemoryLabel label) : NamedObject(label)
{
    ResetToDefaults();
}

void PhysicsMaterial2D::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &PhysicsMaterial2D::RegisterClass, nullptr, nullptr, nullptr);
}

void PhysicsMaterial2D::RegisterClass()
{
    RegisterClassAfterBase<PhysicsMaterial2D, NamedObject>(&ProduceObjectOfClass<PhysicsMaterial2D>, false);
}

void PhysicsMaterial2D::ResetToDefaults()
{
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

IMPLEMENT_OBJECT_TRANSFER(PhysicsMaterial2D)

template<class TransferFunction>
void PhysicsMaterial2D::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    // The stored names carry no m_ prefix, unlike the members, so renaming a member must leave
    // these strings alone or saved values no longer match.
    transfer.Transfer(m_Friction, "friction", 0x800);
    transfer.Transfer(m_Bounciness, "bounciness", 0x800);
}
