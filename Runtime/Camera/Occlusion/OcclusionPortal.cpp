/*
 * Keeps the open state of a portal's gate in the renderer scene in step with the component.
 * PostLoad and SetOpen push the effective state and Deactivate forces the gate open, provided that
 * a gate index is assigned (not -1) and a scene exists. SetGateIndex pushes nothing itself, so a
 * new index takes effect at the next of these calls.
 */
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"

#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Serialize/MathTransfer.h"

void OcclusionPortal::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &OcclusionPortal::RegisterClass, nullptr, nullptr, nullptr);
}

void OcclusionPortal::RegisterClass()
{
    RegisterClassAfterBase<OcclusionPortal, Component>(&ProduceObjectOfClass<OcclusionPortal>, false);
}

IMPLEMENT_OBJECT_TRANSFER(OcclusionPortal)

template<class TransferFunction>
void OcclusionPortal::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    transfer.Transfer(m_Open, "m_Open");
    transfer.Align();
    SerializedVector<Vector3f> center{m_Center}, size{m_Size};
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(size, "m_Size");
}

bool OcclusionPortal::GetEffectiveOpen() const
{
    GameObject* gameObject = GetGameObjectPtr();
    // With m_Open false, an active object gives false and an inactive one gives true.
    return gameObject == nullptr || !gameObject->IsActiveInHierarchy() || m_Open;
}

void OcclusionPortal::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    RendererScene* scene = GetRendererScenePtr();
    if (m_GateIndex != -1 && scene != nullptr)
        scene->SetPortalOpen(m_GateIndex, GetEffectiveOpen());
}

void OcclusionPortal::Deactivate(int operation)
{
    Component::Deactivate(operation);
    RendererScene* scene = GetRendererScenePtr();
    // Passes true instead of the effective state, so the gate opens even if the object still
    // counts as active here. m_Open is kept for the next push.
    if (m_GateIndex != -1 && scene != nullptr)
        scene->SetPortalOpen(m_GateIndex, true);
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    RendererScene* scene = GetRendererScenePtr();
    if (m_GateIndex != -1 && scene != nullptr)
        scene->SetPortalOpen(m_GateIndex, GetEffectiveOpen());
}
