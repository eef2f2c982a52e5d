#pragma once

#include <btBulletDynamicsCommon.h>

namespace physics
{
// The scene's broadphase: the tree broadphase, whose insert walks down to the nearest leaf and never
// rebalances. Objects added in order along a line (a column of colliders, made one after another)
// would grow it into a chain, each insert and each overlap search then walking all of it. After each
// insert, the smallest subtree on the new leaf's path that is out of balance is rebuilt, so that the
// tree's depth stays logarithmic in its leaves.
class BalancedBroadphase : public btDbvtBroadphase
{
public:
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;

    // Rebuilds the smallest unbalanced subtree above a leaf just inserted into the tree, if its depth
    // is over the bound for the tree's leaves.
    static void Rebalance(btDbvt& tree, btDbvtNode* leaf);
};
}  // namespace physics
