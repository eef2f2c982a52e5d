#pragma once

#include <map>

class Behaviour;

// A behaviour's place in one update list; owned by the behaviour, in at most one list at a time. An
// unlinked node has null links. A node unlinks itself when it is destroyed, so a list never reaches a
// freed behaviour.
class BehaviourListNode
{
public:
    explicit BehaviourListNode(Behaviour* owner) : m_Owner(owner) {}
    ~BehaviourListNode() { Unlink(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsLinked() const { return m_Next != nullptr; }
    void Unlink();
    Behaviour* GetOwner() const { return m_Owner; }

private:
    friend class BehaviourList;
    friend class BaseBehaviourManager;

    BehaviourListNode* m_Previous = nullptr;
    BehaviourListNode* m_Next = nullptr;
    Behaviour* m_Owner;
};

// A circular list of nodes around a head that is not a behaviour's. Destroying the list unlinks what
// it still holds.
class BehaviourList
{
public:
    BehaviourList();
    ~BehaviourList();
    BehaviourList(const BehaviourList&) = delete;
    BehaviourList& operator=(const BehaviourList&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    BehaviourListNode* Front() const { return IsEmpty() ? nullptr : m_Head.m_Next; }
    // Unlinks the node from wherever it is first.
    void PushBack(BehaviourListNode& node);
    // Links the node right after the head, unlinking it from wherever it is first.
    void PushFront(BehaviourListNode& node);
    // The node after the given member; null after the last.
    BehaviourListNode* After(const BehaviourListNode& node) const
    {
        return node.m_Next == &m_Head ? nullptr : node.m_Next;
    }
    // Moves every node of the other list to the end of this one, in order.
    void AppendAll(BehaviourList& other);

private:
    friend class BaseBehaviourManager;

    BehaviourListNode m_Head{nullptr};
};

// An update list: behaviours by execution order (ascending), each order with the list that is walked
// and the list of those added since the last walk. Safe against behaviours being added, removed or
// destroyed while it is walked: nobody is skipped or called twice, and removed behaviours are not called.
// Main thread only.
class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // The behaviour takes part from the next walk on, after those already in its order.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Takes effect at once; an unlinked node is left alone.
    void RemoveBehaviour(BehaviourListNode& node) { node.Unlink(); }

    virtual void Update() = 0;

protected:
    // Calls the operation on every behaviour, lower execution orders first. If an operation throws, the
    // walk ends and the behaviours it had not reached are left unregistered.
    void WalkLists(void (Behaviour::*operation)());

private:
    // A memory hint only: changes nothing.
    static void PrefetchNextOwner(const BehaviourList& walk, const BehaviourListNode& node);

    struct Lists
    {
        BehaviourList active;
        BehaviourList pending;
    };
    std::map<int, Lists> m_Lists;
};

// Behaviour::Update once per frame.
class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Behaviour::FixedUpdate once per fixed step.
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Behaviour::LateUpdate once per frame.
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The three lists exist between the Behaviour class's initialise and clean-up hooks.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
