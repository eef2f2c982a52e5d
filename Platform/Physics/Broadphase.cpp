#include "Platform/Physics/Broadphase.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace physics
{
namespace
{
    // The share of a subtree's leaves that a balanced child holds at most.
    constexpr float kBalance = 0.7f;

    int CountLeaves(const btDbvtNode* node)
    {
        if (node->isleaf())
            return 1;
        return CountLeaves(node->childs[0]) + CountLeaves(node->childs[1]);
    }

    void Collect(btDbvtNode* node, std::vector<btDbvtNode*>& leaves, std::vector<btDbvtNode*>& inner)
    {
        if (node->isleaf())
        {
            leaves.push_back(node);
            return;
        }
        inner.push_back(node);
        Collect(node->childs[0], leaves, inner);
        Collect(node->childs[1], leaves, inner);
    }

    // Builds a subtree over the leaves top-down, halving them by their centres along the axis on which
    // the centres spread most, from the inner nodes of the old subtree (one fewer than the leaves).
    btDbvtNode* Build(btDbvtNode** first, btDbvtNode** last, std::vector<btDbvtNode*>& inner)
    {
        if (last - first == 1)
            return *first;
        btVector3 low = (*first)->volume.Center();
        btVector3 high = low;
        for (btDbvtNode** each = first + 1; each != last; ++each)
        {
            low.setMin((*each)->volume.Center());
            high.setMax((*each)->volume.Center());
        }
        const int axis = (high - low).maxAxis();
        btDbvtNode** middle = first + (last - first) / 2;
        std::nth_element(first, middle, last, [axis](const btDbvtNode* a, const btDbvtNode* b) {
            return a->volume.Center()[axis] < b->volume.Center()[axis];
        });
        btDbvtNode* node = inner.back();
        inner.pop_back();
        node->childs[0] = Build(first, middle, inner);
        node->childs[1] = Build(middle, last, inner);
        node->childs[0]->parent = node;
        node->childs[1]->parent = node;
        Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
        return node;
    }

    void Rebuild(btDbvt& tree, btDbvtNode* root)
    {
        std::vector<btDbvtNode*> leaves;
        std::vector<btDbvtNode*> inner;
        Collect(root, leaves, inner);
        btDbvtNode* parent = root->parent;
        const int side = parent != nullptr && parent->childs[1] == root ? 1 : 0;
        btDbvtNode* rebuilt = Build(leaves.data(), leaves.data() + leaves.size(), inner);
        rebuilt->parent = parent;
        if (parent != nullptr)
            parent->childs[side] = rebuilt;
        else
            tree.m_root = rebuilt;
    }
}

btBroadphaseProxy* BalancedBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                   btDispatcher* dispatcher)
{
    auto* proxy = static_cast<btDbvtProxy*>(btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr,
                                                                          collisionFilterGroup, collisionFilterMask,
                                                                          dispatcher));
    Rebalance(m_sets[0], proxy->leaf);
    return proxy;
}

void BalancedBroadphase::Rebalance(btDbvt& tree, btDbvtNode* leaf)
{
    // A subtree of n leaves is deep enough to be rebuilt when its height is over log(n) / log(1 / share).
    const float scale = 1.0f / std::log(1.0f / kBalance);
    int depth = 0;
    for (const btDbvtNode* node = leaf; node->parent != nullptr; node = node->parent)
        ++depth;
    if (static_cast<float>(depth) <= std::log(static_cast<float>(std::max(tree.m_leaves, 1))) * scale + 1.0f)
        return;
    // The lowest ancestor too high for its leaves: there is one, the root at the latest.
    int height = 0;
    int below = 1;
    for (btDbvtNode* child = leaf; child->parent != nullptr; child = child->parent)
    {
        btDbvtNode* parent = child->parent;
        const btDbvtNode* sibling = parent->childs[0] == child ? parent->childs[1] : parent->childs[0];
        below += CountLeaves(sibling);
        ++height;
        if (static_cast<float>(height) > std::log(static_cast<float>(below)) * scale || parent->parent == nullptr)
        {
            Rebuild(tree, parent);
            return;
        }
    }
}
}  // namespace physics
