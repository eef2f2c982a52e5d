/*
 * Builds, copies and remaps skeleton poses and converts them between local and global space. The
 * global passes compose each node onto its parent's finished global value, so they run from the
 * root downwards, while the local passes take the parent's global value out again and climb from
 * the node. Index arrays made by matching node IDs link two skeletons, and the reverse array is
 * derived from a forward one. The Q variants walk the same chains on rotations alone.
 */
#include "Runtime/Animation/sorvik/SkeletonPoseMaths.h"

#include <algorithm>

namespace sorvik
{
// If the value array cannot be allocated, the pose already built is destroyed and freed, so the
// caller gets either a complete pose or null and has nothing to release.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    SkeletonPose* pose = allocator.Construct<SkeletonPose>(16);
    if (pose == nullptr)
        return nullptr;
    const uint32_t count = skeleton.GetNodeCount();
    if (count == 0)
        return pose;
    void* values = allocator.Allocate(sizeof(xform) * count, 16);
    if (values == nullptr)
    {
        pose->~SkeletonPose();
        allocator.Deallocate(pose);
        return nullptr;
    }
    xform* x = static_cast<xform*>(values);
    for (uint32_t i = 0; i < count; ++i)
        new (x + i) xform();
    pose->m_X.m_Count = count;
    pose->m_X.m_Data.Set(x);
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (xform* values = pose->m_X.m_Data.Get())
        allocator.Deallocate(values);
    pose->~SkeletonPose();
    allocator.Deallocate(pose);
}

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = std::min(source.m_X.m_Count, destination.m_X.m_Count);
    if (count == 0)
        return;
    const xform* from = source.m_X.m_Data.Get();
    xform* to = destination.m_X.m_Data.Get();
    std::copy(from, from + count, to);
}

// Each index[k] must be a valid destination node, because nothing here skips the -1 that
// SkeletonBuildIndexArray writes for an unmatched node. When two source values share a
// destination, the later one stays.
void SkeletonPoseCopyIndexed(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* index)
{
    if (count == 0)
        return;
    const xform* from = source.m_X.m_Data.Get();
    xform* to = destination.m_X.m_Data.Get();
    for (uint32_t k = 0; k < count; ++k)
        to[index[k]] = from[k];
}

int32_t SkeletonFindNodeIndex(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t count = skeleton.m_ID.m_Count;
    const uint32_t* ids = skeleton.m_ID.m_Data.Get();
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i] == id)
            return int32_t(i);
    return -1;
}

void SkeletonBuildIndexArray(int32_t* output, const Skeleton& source, const Skeleton& destination)
{
    const uint32_t count = source.m_ID.m_Count;
    const uint32_t* ids = source.m_ID.m_Data.Get();
    for (uint32_t i = 0; i < count; ++i)
        output[i] = SkeletonFindNodeIndex(destination, ids[i]);
}

void SkeletonBuildReverseIndexArray(int32_t* output, const int32_t* index, const Skeleton& source, const Skeleton& destination)
{
    const uint32_t destinationCount = destination.GetNodeCount();
    // The fill comes first because the second loop writes matched nodes only. Index {2, -1, 0}
    // with four destination nodes gives {2, -1, 0, -1}.
    for (uint32_t i = 0; i < destinationCount; ++i)
        output[i] = -1;
    const uint32_t sourceCount = source.GetNodeCount();
    for (uint32_t i = 0; i < sourceCount; ++i)
        if (index[i] != -1)
            output[index[i]] = int32_t(i);
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const uint32_t count = std::min(local.m_X.m_Count, global.m_X.m_Count);
    if (count == 0)
        return;
    const Node* nodes = skeleton.m_Node.m_Data.Get();
    const xform* l = local.m_X.m_Data.Get();
    xform* g = global.m_X.m_Data.Get();
    g[0] = l[0];
    // A loaded skeleton may hold further roots (parent -1), placed as the chain operations place them.
    for (uint32_t i = 1; i < count; ++i)
    {
        // The parent's smaller index means g[parent] is already final here. A parent at x = 1 with
        // scale 2 and no rotation puts a child at local x = 3 at global x = 1 + 2 · 3 = 7.
        const int32_t parent = nodes[i].m_ParentId;
        g[i] = parent < 0 ? l[i] : XformMul(g[parent], l[i]);
    }
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    const Node* nodes = skeleton.m_Node.m_Data.Get();
    const xform* l = local.m_X.m_Data.Get();
    xform* g = global.m_X.m_Data.Get();
    const int32_t parent = nodes[node].m_ParentId;
    if (parent == -1)
    {
        g[node] = l[node];
        return;
    }
    // The recursion finishes the ancestors first, so g[parent] is up to date when it is read
    // below. At stop it ends, and that node is composed onto the global value its parent already
    // holds.
    if (node != stop)
        SkeletonPoseComputeGlobal(skeleton, local, global, parent, stop);
    g[node] = XformMul(g[parent], l[node]);
}

void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    const Node* nodes = skeleton.m_Node.m_Data.Get();
    const xform* l = local.m_X.m_Data.Get();
    xform* g = global.m_X.m_Data.Get();
    const int32_t parent = nodes[node].m_ParentId;
    if (parent == -1)
    {
        g[node].q = l[node].q;
        return;
    }
    if (node != stop)
        SkeletonPoseComputeGlobalQ(skeleton, local, global, parent, stop);
    // Only q is written along the chain, so the translation and scale in global keep their former
    // values.
    g[node].q = QuatNormalize(QuatMul(g[parent].q, l[node].q));
}

void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    const Node* nodes = skeleton.m_Node.m_Data.Get();
    const xform* g = global.m_X.m_Data.Get();
    xform* l = local.m_X.m_Data.Get();
    for (int32_t a = node;;)
    {
        const int32_t parent = nodes[a].m_ParentId;
        if (parent == -1)
        {
            l[a] = g[a];
            return;
        }
        // Undoes the composition of the global pass: global x = 7 under a parent at 1 with scale 2
        // gives (7 - 1) / 2 = 3. The global value of stop's parent must be valid too, since it is
        // read here.
        l[a] = XformInvMul(g[parent], g[a]);
        if (a == stop)
            return;
        a = parent;
    }
}

void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    const Node* nodes = skeleton.m_Node.m_Data.Get();
    const xform* g = global.m_X.m_Data.Get();
    xform* l = local.m_X.m_Data.Get();
    for (int32_t a = node;;)
    {
        const int32_t parent = nodes[a].m_ParentId;
        if (parent == -1)
        {
            l[a].q = g[a].q;
            return;
        }
        l[a].q = QuatNormalize(QuatMul(QuatConj(g[parent].q), g[a].q));
        if (a == stop)
            return;
        a = parent;
    }
}
}
