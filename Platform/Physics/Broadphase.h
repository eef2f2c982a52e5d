#pragma once

#include <btBulletDynamicsCommon.h>

namespace physics
{
// The scene's broadphase: the tree broadphase, whose insert walks down to the nearest leaf and never
// rebalances. Objects added in order along a line (a column of colliders, made one after another)
// would grow it into a chain, each insert and each overlap search then walking all of it. After each
// insert, the smallest subtree on the new leaf's path that is out of balance is rebuilt, so that the
// tree's depth stays logarithmic in its leaves.
//
// An edit of an actor takes its object out of the world and puts it back, often several times in a row
// (a shape made, its flags, its group, its size). The proxy made last waits for its insert into the tree
// and its search for pairs until anything else is asked of the broadphase: a proxy made or removed, a
// box moved, a query, the pairs of a step. When the waiting proxy itself is removed first, the insert
// and the removal would have left the tree and the pairs as they were: only the count of pairs found
// since the last step grows by what the insert would have found, and an insert that would have rebuilt
// a subtree is made after all. The tree, the pairs and their order are always the ones that making each
// proxy at once gives. (The pair cache is read by the step, after its pairs are calculated.)
class BalancedBroadphase : public btDbvtBroadphase
{
public:
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
    void resetPool(btDispatcher* dispatcher) override;

    // Rebuilds the smallest unbalanced subtree above a leaf just inserted into the tree, if its depth
    // is over the bound for the tree's leaves.
    static void Rebalance(btDbvt& tree, btDbvtNode* leaf);

private:
    // Inserts the waiting proxy, if any, into the tree and finds its pairs.
    void InsertWaiting();

    // What inserting a waiting proxy that is removed first would have done: rebuild a subtree, and find
    // this many leaves meeting its box.
    struct Skipped
    {
        unsigned long long treeEdits = ~0ull;
        btVector3 low{0, 0, 0};
        btVector3 high{0, 0, 0};
        bool rebuilds = false;
        int pairs = 0;
    };
    const Skipped& SkippedInsert(const btDbvtProxy& proxy);

    btDbvtProxy* m_Waiting = nullptr;
    // Counts the changes to the trees, so that what a skipped insert would have done is measured once
    // for a tree and a box.
    unsigned long long m_TreeEdits = 0;
    Skipped m_Skipped;
};
}  // namespace physics
