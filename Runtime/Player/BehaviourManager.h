#pragma once

#include "Runtime/Core/Utilities/IntrusiveList.h"

#include <map>

class Behaviour;

// A behaviour's place in one update list, owned by the behaviour; it leaves its list when destroyed, so
// a list never reaches a freed behaviour.
using BehaviourListNode = IntrusiveListNode<Behaviour>;
using BehaviourList = IntrusiveList<Behaviour>;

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
