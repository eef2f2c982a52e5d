/*
 * Registers a component that describes a box by size and centre plus a view volume flag, gives it
 * a unit box at the origin as its default, and serializes those fields.
 */
#include "Runtime/Camera/Occlusion/OcclusionArea.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Serialize/MathTransfer.h"

void OcclusionArea::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &OcclusionArea::RegisterClass, nullptr, nullptr, nullptr);
}

void OcclusionArea::RegisterClass()
{
    RegisterClassAfterBase<OcclusionArea, Component>(&ProduceObjectOfClass<OcclusionArea>, false);
}

void OcclusionArea::ResetToDefaults()
{
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = true;
}

IMPLEMENT_OBJECT_TRANSFER(OcclusionArea)

template<class TransferFunction>
void OcclusionArea::TransferFields(TransferFunction& transfer)
{
    // The base class fields go first, and this order is part of the stored layout.
    Component::TransferFields(transfer);
    transfer.SetVersion(2);
    SerializedVector<Vector3f> size{m_Size}, center{m_Center};
    transfer.Transfer(size, "m_Size");
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    // Pads after the single bool so that following data starts aligned.
    transfer.Align();
}
