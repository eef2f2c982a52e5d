/*
 * Answers ID queries by walking linked lists, so the cost grows with the number of views. Lookup
 * and the duplicate check see just the two lists of enabled views, while choosing a new scene ID
 * walks the list of all views, so that numbers held by disabled ones are not handed out again.
 */
#include "Runtime/Networking/NetworkViewRegistry.h"

#include "Runtime/Networking/NetworkView.h"

void NetworkViewRegistry::Clear()
{
    m_Synchronized.Clear();
    m_Unsynchronized.Clear();
    m_AllViews.Clear();
}

NetworkView* NetworkViewRegistry::Find(const NetworkViewID& viewID)
{
    for (IntrusiveList<NetworkView>* list : {&m_Synchronized, &m_Unsynchronized})
        for (auto* node = list->Front(); node != nullptr; node = list->After(*node))
            if (node->GetOwner()->GetViewID() == viewID)
                return node->GetOwner();
    return nullptr;
}

NetworkViewID NetworkViewRegistry::NextSceneViewID()
{
    uint32_t highest = 0;
    for (auto* node = m_AllViews.Front(); node != nullptr; node = m_AllViews.After(*node))
    {
        const NetworkViewID& id = node->GetOwner()->GetViewID();
        // With scene IDs 3 and 7 and allocated ID 12 the result is scene ID 8; level prefixes play
        // no part.
        if (id.type == NetworkViewID::kSceneID && id.id > highest)
            highest = id.id;
    }
    NetworkViewID result;
    result.SetSceneID(highest + 1);
    return result;
}

bool NetworkViewRegistry::IsValidSceneViewID(const NetworkView& view, const NetworkViewID& viewID)
{
    if (viewID.type != NetworkViewID::kSceneID || viewID.id == 0)
        return false;
    // The view itself is skipped, so it may keep its present ID. Equality includes the level
    // prefix.
    for (IntrusiveList<NetworkView>* list : {&m_Synchronized, &m_Unsynchronized})
        for (auto* node = list->Front(); node != nullptr; node = list->After(*node))
            if (node->GetOwner() != &view && node->GetOwner()->GetViewID() == viewID)
                return false;
    return true;
}
