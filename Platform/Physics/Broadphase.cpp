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

    // A subtree of n leaves is deep enough to be rebuilt when its height is over log(n) / log(1 / share).
    float HeightScale()
    {
        static const float scale = 1.0f / std::log(1.0f / kBalance);
        return scale;
    }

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

    // A leaf with its box's centre, taken once for all the halvings of a rebuild.
    struct Placed
    {
        btScalar centre[3];
        btDbvtNode* node;
    };

    // Builds a subtree over the leaves top-down, halving them by their centres along the axis on which
    // the centres spread most, from the inner nodes of the old subtree (one fewer than the leaves).
    btDbvtNode* Build(Placed* first, Placed* last, std::vector<btDbvtNode*>& inner)
    {
        if (last - first == 1)
            return first->node;
        btVector3 low(first->centre[0], first->centre[1], first->centre[2]);
        btVector3 high = low;
        for (const Placed* each = first + 1; each != last; ++each)
        {
            const btVector3 centre(each->centre[0], each->centre[1], each->centre[2]);
            low.setMin(centre);
            high.setMax(centre);
        }
        const int axis = (high - low).maxAxis();
        Placed* middle = first + (last - first) / 2;
        std::nth_element(first, middle, last,
                         [axis](const Placed& a, const Placed& b) { return a.centre[axis] < b.centre[axis]; });
        btDbvtNode* node = inner.back();
        inner.pop_back();
        node->childs[0] = Build(first, middle, inner);
        node->childs[1] = Build(middle, last, inner);
        node->childs[0]->parent = node;
        node->childs[1]->parent = node;
        Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
        return node;
    }

    // The depth of the leaf that inserting a box would make: the insert walks down to the nearest leaf
    // and puts a new parent of the two in its place.
    int InsertDepth(const btDbvt& tree, const btDbvtVolume& volume)
    {
        const btDbvtNode* node = tree.m_root;
        if (node == nullptr)
            return 0;
        int depth = 1;
        for (; !node->isleaf(); ++depth)
            node = node->childs[Select(volume, node->childs[0]->volume, node->childs[1]->volume)];
        return depth;
    }

    // The leaves whose boxes meet the box, reached as the tree's search for pairs reaches them.
    int CountOverlaps(const btDbvtNode* node, const btDbvtVolume& volume)
    {
        if (node == nullptr || !Intersect(node->volume, volume))
            return 0;
        if (node->isleaf())
            return 1;
        return CountOverlaps(node->childs[0], volume) + CountOverlaps(node->childs[1], volume);
    }

    // The depth over which a subtree of `leaves` leaves is rebuilt.
    float DepthBound(int leaves)
    {
        return std::log(static_cast<float>(std::max(leaves, 1))) * HeightScale() + 1.0f;
    }

    // The stage lists of the broadphase: a proxy joins at the head.
    void AddToStage(btDbvtProxy* proxy, btDbvtProxy*& list)
    {
        proxy->links[0] = nullptr;
        proxy->links[1] = list;
        if (list != nullptr)
            list->links[0] = proxy;
        list = proxy;
    }

    void RemoveFromStage(btDbvtProxy* proxy, btDbvtProxy*& list)
    {
        if (proxy->links[0] != nullptr)
            proxy->links[0]->links[1] = proxy->links[1];
        else
            list = proxy->links[1];
        if (proxy->links[1] != nullptr)
            proxy->links[1]->links[0] = proxy->links[0];
    }

    // Adds a pair for each leaf the new proxy's box meets, as the broadphase's own insert does.
    struct PairFinder : btDbvt::ICollide
    {
        PairFinder(btDbvtBroadphase& broadphase, btDbvtProxy& proxy) : broadphase(broadphase), proxy(proxy) {}
        using btDbvt::ICollide::Process;
        void Process(const btDbvtNode* leaf) override
        {
            if (leaf == proxy.leaf)
                return;
            broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(leaf->data), &proxy);
            ++broadphase.m_newpairs;
        }
        btDbvtBroadphase& broadphase;
        btDbvtProxy& proxy;
    };

    void Rebuild(btDbvt& tree, btDbvtNode* root)
    {
        // Kept between rebuilds, so that a rebuild allocates nothing once they have grown.
        static thread_local std::vector<btDbvtNode*> leaves;
        static thread_local std::vector<btDbvtNode*> inner;
        static thread_local std::vector<Placed> placed;
        leaves.clear();
        inner.clear();
        placed.clear();
        Collect(root, leaves, inner);
        for (btDbvtNode* leaf : leaves)
        {
            const btVector3 centre = leaf->volume.Center();
            placed.push_back(Placed{{centre.x(), centre.y(), centre.z()}, leaf});
        }
        btDbvtNode* parent = root->parent;
        const int side = parent != nullptr && parent->childs[1] == root ? 1 : 0;
        btDbvtNode* rebuilt = Build(placed.data(), placed.data() + placed.size(), inner);
        rebuilt->parent = parent;
        if (parent != nullptr)
            parent->childs[side] = rebuilt;
        else
            tree.m_root = rebuilt;
    }
}

btBroadphaseProxy* BalancedBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int /*shapeType*/,
                                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                   btDispatcher* /*dispatcher*/)
{
    InsertWaiting();
    auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
        btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->stage = m_stageCurrent;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = nullptr;
    AddToStage(proxy, m_stageRoots[m_stageCurrent]);
    m_Waiting = proxy;
    return proxy;
}

void BalancedBroadphase::InsertWaiting()
{
    btDbvtProxy* proxy = m_Waiting;
    if (proxy == nullptr)
        return;
    m_Waiting = nullptr;
    ++m_TreeEdits;
    const btDbvtVolume volume = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
    proxy->leaf = m_sets[0].insert(volume, proxy);
    // The pairs are found in the tree as the insert left it, before any rebuild.
    if (!m_deferedcollide)
    {
        PairFinder finder(*this, *proxy);
        m_sets[0].collideTV(m_sets[0].m_root, volume, finder);
        m_sets[1].collideTV(m_sets[1].m_root, volume, finder);
    }
    Rebalance(m_sets[0], proxy->leaf);
}

void BalancedBroadphase::destroyProxy(btBroadphaseProxy* absolute, btDispatcher* dispatcher)
{
    auto* proxy = static_cast<btDbvtProxy*>(absolute);
    if (proxy != m_Waiting || SkippedInsert(*proxy).rebuilds)
    {
        InsertWaiting();
        ++m_TreeEdits;
        btDbvtBroadphase::destroyProxy(proxy, dispatcher);
        return;
    }
    // Never inserted: it has no leaf and no pairs.
    m_Waiting = nullptr;
    if (!m_deferedcollide)
        m_newpairs += m_Skipped.pairs;
    RemoveFromStage(proxy, m_stageRoots[proxy->stage]);
    proxy->~btDbvtProxy();
    btAlignedFree(proxy);
    m_needcleanup = true;
}

const BalancedBroadphase::Skipped& BalancedBroadphase::SkippedInsert(const btDbvtProxy& proxy)
{
    // An object edited again and again keeps its box: the tree has not changed since the last one.
    const auto same = [](const btVector3& a, const btVector3& b) {
        return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
    };
    if (m_Skipped.treeEdits == m_TreeEdits && same(m_Skipped.low, proxy.m_aabbMin) && same(m_Skipped.high, proxy.m_aabbMax))
        return m_Skipped;
    const btDbvtVolume volume = btDbvtVolume::FromMM(proxy.m_aabbMin, proxy.m_aabbMax);
    m_Skipped.treeEdits = m_TreeEdits;
    m_Skipped.low = proxy.m_aabbMin;
    m_Skipped.high = proxy.m_aabbMax;
    m_Skipped.rebuilds = static_cast<float>(InsertDepth(m_sets[0], volume)) > DepthBound(m_sets[0].m_leaves + 1);
    m_Skipped.pairs = CountOverlaps(m_sets[0].m_root, volume) + CountOverlaps(m_sets[1].m_root, volume);
    return m_Skipped;
}

void BalancedBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                 btDispatcher* dispatcher)
{
    InsertWaiting();
    ++m_TreeEdits;
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

void BalancedBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                                 const btVector3& aabbMin, const btVector3& aabbMax)
{
    InsertWaiting();
    btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
}

void BalancedBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback)
{
    InsertWaiting();
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
}

void BalancedBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher)
{
    InsertWaiting();
    ++m_TreeEdits;
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void BalancedBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const
{
    const_cast<BalancedBroadphase*>(this)->InsertWaiting();
    btDbvtBroadphase::getBroadphaseAabb(aabbMin, aabbMax);
}

void BalancedBroadphase::resetPool(btDispatcher* dispatcher)
{
    InsertWaiting();
    ++m_TreeEdits;
    btDbvtBroadphase::resetPool(dispatcher);
}

void BalancedBroadphase::Rebalance(btDbvt& tree, btDbvtNode* leaf)
{
    const float scale = HeightScale();
    int depth = 0;
    for (const btDbvtNode* node = leaf; node->parent != nullptr; node = node->parent)
        ++depth;
    if (static_cast<float>(depth) <= DepthBound(tree.m_leaves))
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
