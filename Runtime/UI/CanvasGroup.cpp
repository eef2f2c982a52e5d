/*
 * Holds a subtree's opacity and input switches and announces their changes downward. Loading, the
 * setters and a change of parent all end in NotifyChanged, which broadcasts a message that carries
 * no alpha. The value is worked out in the other direction: GetGroupAlpha climbs from a transform
 * and multiplies the groups it meets, so nothing is cached here.
 */
#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

namespace UI
{
namespace
{
constexpr uint32_t kGroupFieldFlags = 0x800;

void OnGroupParentChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasGroup*>(receiver)->NotifyChanged();
}
}  // namespace

void CanvasGroup::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_Alpha = 1.0f;
    m_Interactable = true;
    m_BlocksRaycasts = true;
    m_IgnoreParentGroups = false;
}

void CanvasGroup::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // The broadcast is skipped only when both bits of 0x5 are set; a mode with just one of them,
    // such as 0x4, still notifies.
    if ((awakeMode & 0x5) != 0x5)
        NotifyChanged();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // A NaN fails both comparisons and stays stored; GetAlpha is what turns it into 1.
    if (m_Alpha < 0.0f)
        m_Alpha = 0.0f;
    else if (m_Alpha > 1.0f)
        m_Alpha = 1.0f;
}

void CanvasGroup::SetAlpha(float alpha)
{
    m_Alpha = alpha;
    // Sent after the store, so that a receiver reading the group during the broadcast gets the new
    // value.
    NotifyChanged();
}

void CanvasGroup::SetIgnoreParentGroups(bool ignore)
{
    m_IgnoreParentGroups = ignore;
    NotifyChanged();
}

void CanvasGroup::NotifyChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (Transform* transform = gameObject->GetTransform())
    {
        MessageData data;
        transform->BroadcastMessageToHierarchy(kCanvasGroupChanged, data);
    }
}

// For example, alphas 0.5 and 0.8 with outer 0.5 give 0.2; if the 0.8 group ignores its parents,
// the result is 0.4.
float GetGroupAlpha(Transform* start, Transform* stop, float outer)
{
    float result = 1.0f;
    for (Transform* transform = start; transform != nullptr && transform != stop; transform = transform->GetParent())
    {
        GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        auto* group = static_cast<CanvasGroup*>(gameObject->FindComponentOfExactClass(CanvasGroup::kClassID));
        // A disabled group is passed over whole: neither its alpha nor its ignore switch counts,
        // and the walk goes on to the parent.
        if (group == nullptr || !group->GetEnabled())
            continue;
        result *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return result;
    }
    return result * outer;
}

void CanvasGroup::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &CanvasGroup::RegisterClass, &CanvasGroup::InitializeClass, nullptr, nullptr);
}

void CanvasGroup::RegisterClass()
{
    RegisterClassAfterBase<CanvasGroup, Behaviour>(&ProduceObjectOfClass<CanvasGroup>, false);
}

void CanvasGroup::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformParentChanged, &OnGroupParentChanged, kMessageParameterNone);
}

IMPLEMENT_OBJECT_TRANSFER(CanvasGroup)

template<class TransferFunction>
void CanvasGroup::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha", kGroupFieldFlags);
    transfer.Transfer(m_Interactable, "m_Interactable", kGroupFieldFlags);
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", kGroupFieldFlags);
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", kGroupFieldFlags);
    transfer.Align();
}
}  // namespace UI
