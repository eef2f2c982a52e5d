#include "Runtime/Player/BehaviourManager.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Player/Behaviour.h"

namespace
{
struct UpdateLists
{
    BehaviourManager update;
    FixedBehaviourManager fixedUpdate;
    LateBehaviourManager lateUpdate;
};

UpdateLists* gUpdateLists = nullptr;
}

void BaseBehaviourManager::PrefetchNextOwner(const BehaviourList& walk, const BehaviourListNode& node)
{
    const BehaviourListNode* next = walk.After(node);
    if (next == nullptr)
        return;
    // The node itself was fetched while the previous behaviour ran; its owner and the node after it
    // are what the next turn reads first.
    const auto* owner = reinterpret_cast<const char*>(next->GetOwner());
    __builtin_prefetch(owner);
    __builtin_prefetch(owner + 64);
    __builtin_prefetch(walk.After(*next));
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    m_Lists[executionOrder].pending.PushBack(node);
}

void BaseBehaviourManager::WalkLists(void (Behaviour::*operation)())
{
    for (auto& [order, lists] : m_Lists)
        lists.active.AppendAll(lists.pending);
    // Map entries made during the walk are visited when their order is above the current one.
    for (auto& [order, lists] : m_Lists)
    {
        // Each behaviour goes back to the active list just before its call, so what is removed before its
        // turn is no longer here, and what is added goes to the pending list.
        BehaviourList walk;
        walk.AppendAll(lists.active);
        while (BehaviourListNode* node = walk.Front())
        {
            // The behaviours lie far apart in memory: fetch the next one while this one runs. The hint
            // reads nothing that the call could free (the next node is read again after the call).
            PrefetchNextOwner(walk, *node);
            lists.active.PushBack(*node);
            (node->GetOwner()->*operation)();
        }
    }
}

void BehaviourManager::Update()
{
    WalkLists(&Behaviour::Update);
}

void FixedBehaviourManager::Update()
{
    WalkLists(&Behaviour::FixedUpdate);
}

void LateBehaviourManager::Update()
{
    WalkLists(&Behaviour::LateUpdate);
}

BehaviourManager& GetBehaviourManager()
{
    return gUpdateLists->update;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return gUpdateLists->fixedUpdate;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return gUpdateLists->lateUpdate;
}

void CreateBehaviourManagers()
{
    if (gUpdateLists != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(UpdateLists), kMemManager, true, alignof(UpdateLists), "", __LINE__);
    gUpdateLists = new (storage) UpdateLists();
}

void DestroyBehaviourManagers()
{
    if (gUpdateLists == nullptr)
        return;
    gUpdateLists->~UpdateLists();
    DeleteWithLabel(gUpdateLists, kMemManager);
    gUpdateLists = nullptr;
}
