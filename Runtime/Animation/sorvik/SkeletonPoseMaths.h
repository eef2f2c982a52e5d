#pragma once

#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Animation/sorvik/PoseMaths.h"

#include <cstdint>

// Whole skeleton poses and single chains between local space (each node relative to its parent) and
// global space (relative to the skeleton's root frame). Node 0 is the root; every other node's parent
// has a smaller index. Nothing here allocates except CreateSkeletonPose.
namespace sorvik
{
    // A pose of one identity xform per node; count 0 and a null array for a skeleton without nodes. Null
    // when the allocator fails.
    SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
    void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);

    // Copies the common prefix of the two poses.
    void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
    // Source value k goes to destination index[k].
    void SkeletonPoseCopyIndexed(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* index);

    // First node with the ID, -1 if none.
    int32_t SkeletonFindNodeIndex(const Skeleton& skeleton, uint32_t id);
    // output[i] = destination node with the ID of source node i, -1 if none.
    void SkeletonBuildIndexArray(int32_t* output, const Skeleton& source, const Skeleton& destination);
    // output[index[i]] = i over the source nodes (later ones win), -1 elsewhere; output has one entry per
    // destination node.
    void SkeletonBuildReverseIndexArray(int32_t* output, const int32_t* index, const Skeleton& source, const Skeleton& destination);

    void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
    // The chain from stop down to node; with node == stop only that node, its parent's global value being
    // valid. A stop that is no ancestor recomputes up to the root.
    void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
    void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
    // The chain from node up to stop (or to the root when stop is no ancestor).
    void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
    void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
}
