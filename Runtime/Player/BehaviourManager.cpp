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

void BehaviourListNode::Unlink()
{
    if (!IsLinked())
        return;
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = nullptr;
    m_Next = nullptr;
}

BehaviourList::BehaviourList()
{
    m_Head.m_Previous = &m_Head;
    m_Head.m_Next = &m_Head;
}

BehaviourList::~BehaviourList()
{
    while (BehaviourListNode* node = Front())
        node->Unlink();
    m_Head.m_Previous = nullptr;
    m_Head.m_Next = nullptr;
}

void BehaviourList::PushBack(BehaviourListNode& node)
{
    node.Unlink();
    node.m_Previous = m_Head.m_Previous;
    node.m_Next = &m_Head;
    m_Head.m_Previous->m_Next = &node;
    m_Head.m_Previous = &node;
}

void BehaviourList::PushFront(BehaviourListNode& node)
{
    node.Unlink();
    node.m_Previous = &m_Head;
    node.m_Next = m_Head.m_Next;
    m_Head.m_Next->m_Previous = &node;
    m_Head.m_Next = &node;
}

void BehaviourList::AppendAll(BehaviourList& other)
{
    if (other.IsEmpty())
        return;
    BehaviourListNode* first = other.m_Head.m_Next;
    BehaviourListNode* last = other.m_Head.m_Previous;
    other.m_Head.m_Next = &other.m_Head;
    other.m_Head.m_Previous = &other.m_Head;
    first->m_Previous = m_Head.m_Previous;
    last->m_Next = &m_Head;
    m_Head.m_Previous->m_Next = first;
    m_Head.m_Previous = last;
}

void BaseBehaviourManager::PrefetchNextOwner(const BehaviourList& walk, const BehaviourListNode& node)
{
    const BehaviourListNode* next = node.m_Next;
    if (next == &walk.m_Head)
        return;
    // The node itself was fetched while the previous behaviour ran; its owner and the node after it
    // are what the next turn reads first.
    const auto* owner = reinterpret_cast<const char*>(next->m_Owner);
    __builtin_prefetch(owner);
    __builtin_prefetch(owner + 64);
    __builtin_prefetch(next->m_Next);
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
