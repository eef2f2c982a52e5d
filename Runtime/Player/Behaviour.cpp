/*
 * Keeps a behaviour's registration in step with its enabled flag and its game object's activity.
 * PostLoad and SetEnabled pass the current activity to UpdateEnabledState, which calls the derived
 * class's hooks only on a change; Deactivate unregisters directly. The class hooks create and free
 * the update lists.
 */
#include "Runtime/Player/Behaviour.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/GameObject.h"

void Behaviour::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Behaviour::RegisterClass, &Behaviour::InitializeClass, nullptr,
                           &Behaviour::CleanupClass);
}

void Behaviour::RegisterClass()
{
    RegisterClassAfterBase<Behaviour, Component>(nullptr, true);
}

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

IMPLEMENT_OBJECT_TRANSFER(Behaviour)

template<class TransferFunction>
void Behaviour::TransferFields(TransferFunction& transfer)
{
    Component::TransferFields(transfer);
    // A remapping pass deals with object references, and this flag is none. Align pads the stream
    // after the single byte.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
}

void Behaviour::PostLoad(int awakeMode)
{
    Component::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    // A behaviour without a game object counts as inactive.
    UpdateEnabledState(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

void Behaviour::Deactivate(int operation)
{
    Component::Deactivate(operation);
    if (m_AddedToManager)
    {
        // Cleared before the hook, so a nested call does not unregister twice.
        m_AddedToManager = false;
        RemoveFromManager();
    }
}

void Behaviour::UpdateEnabledState(bool activeInHierarchy)
{
    const bool shouldBeAdded = activeInHierarchy && m_Enabled != 0;
    // This early return makes AddToManager and RemoveFromManager alternate, so a repeated call
    // can't register a behaviour twice.
    if (shouldBeAdded == m_AddedToManager)
        return;
    m_AddedToManager = shouldBeAdded;
    if (shouldBeAdded)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == (m_Enabled != 0))
        return;
    m_Enabled = enabled ? 1 : 0;
    GameObject* gameObject = GetGameObjectPtr();
    UpdateEnabledState(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

// Derived behaviours transfer these fields first, from their own files.
template void Behaviour::TransferFields(BinaryWriteTransfer&);
template void Behaviour::TransferFields(BinaryReadTransfer&);
template void Behaviour::TransferFields(ReferenceRemapTransfer&);
template void Behaviour::TransferFields(TypeTreeTransfer&);
