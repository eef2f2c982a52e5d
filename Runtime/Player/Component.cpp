/*
 * Keeps a component's half of the link to its game object and forwards names and messages across
 * it, doing nothing or falling back to the class name when no game object is attached. The other
 * half is the game object's component list, and the consistency check restores that half when only
 * the reference is present. Serialization carries the reference, except in clones.
 */
#include "Runtime/Player/Component.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Player/GameObject.h"

void Component::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Component::RegisterClass, nullptr, nullptr, nullptr);
}

void Component::RegisterClass()
{
    RegisterClassAfterBase<Component, EditorExtension>(&ProduceObjectOfClass<Component>, false);
}

GameObject* Component::GetGameObjectPtr() const
{
    return m_GameObject.Get();
}

int Component::GetGameObjectInstanceID() const
{
    return m_GameObject.GetInstanceID();
}

void Component::SetGameObjectInternal(GameObject* gameObject)
{
    m_GameObject = ImmediatePtr<GameObject>(gameObject);
}

void Component::ResolveGameObject()
{
    // The pointer is dropped: the call is made so that the reference is resolved now.
    m_GameObject.Get();
}

void Component::CheckConsistency()
{
    GameObject* gameObject = m_GameObject.Get();
    // An index of 0 or more means that the list already holds this component; without a game
    // object there is nothing to re-attach to.
    if (gameObject == nullptr || gameObject->GetComponentIndex(this) >= 0)
        return;
    std::string message =
        FormatToString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
    ReportError(message.c_str(), __LINE__, gameObject->GetInstanceID());
    // This is a full add: PostLoad runs and kDidAddComponent is sent.
    gameObject->AddComponentInternal(this);
}

const char* Component::GetName() const
{
    GameObject* gameObject = m_GameObject.Get();
    return gameObject != nullptr ? gameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (GameObject* gameObject = m_GameObject.Get())
        gameObject->SetName(name);
}

void Component::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = m_GameObject.Get())
        gameObject->SendMessage(message, data);
}

IMPLEMENT_OBJECT_TRANSFER(Component)

template<class TransferFunction>
void Component::TransferFields(TransferFunction& transfer)
{
    // A copy leaves the link into the hierarchy out.
    if (!transfer.IsCloning())
        transfer.Transfer(m_GameObject, "m_GameObject", 0x10041);
}

// Derived components transfer these fields first, from their own files.
template void Component::TransferFields(BinaryWriteTransfer&);
template void Component::TransferFields(BinaryReadTransfer&);
template void Component::TransferFields(ReferenceRemapTransfer&);
template void Component::TransferFields(TypeTreeTransfer&);
