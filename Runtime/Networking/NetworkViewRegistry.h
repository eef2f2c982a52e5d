#pragma once

// The network manager's three lists of network views: the enabled views whose state is synchronized, the
// enabled views whose state is not, and every loaded view. Views enter and leave the lists themselves.

#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Networking/NetworkViewID.h"

class NetworkView;

class NetworkViewRegistry
{
public:
    void AddToSynchronized(IntrusiveListNode<NetworkView>& node) { m_Synchronized.PushBack(node); }
    void AddToUnsynchronized(IntrusiveListNode<NetworkView>& node) { m_Unsynchronized.PushBack(node); }
    void AddToAllViews(IntrusiveListNode<NetworkView>& node) { m_AllViews.PushBack(node); }
    IntrusiveList<NetworkView>& GetSynchronized() { return m_Synchronized; }
    IntrusiveList<NetworkView>& GetAllViews() { return m_AllViews; }
    void Clear();

    // The view with the ID: the synchronized list first, then the unsynchronized one; null when none.
    NetworkView* Find(const NetworkViewID& viewID);
    // The scene ID after the highest one among all views (scene ID 1 when there is none).
    NetworkViewID NextSceneViewID();
    // A scene ID other than 0 that no other enabled view holds.
    bool IsValidSceneViewID(const NetworkView& view, const NetworkViewID& viewID);

private:
    IntrusiveList<NetworkView> m_Synchronized;
    IntrusiveList<NetworkView> m_Unsynchronized;
    IntrusiveList<NetworkView> m_AllViews;
};
