/*
 * Builds the humanoid in two steps. MakeRig first grows nodes, ids, axes and rest translations in
 * vectors, parents before children, and records the node index of each human bone in Human. It
 * then copies the vectors into blocks of the rig's Arena and points the skeleton, default pose and
 * Human at them. Poses from NewPose live as long as the Rig, and a test that edits defaultPose
 * changes what Human sees.
 */
#pragma once

// A small hand-built humanoid for the skeleton, muscle-space, human-pose and IK tests and the pose bench:
// a root, the 24 human bones (chest, neck and shoulders optional) and, optionally, three phalanges per
// finger on both hands. Every node but the root carries axes of one chosen type.

#include "Runtime/Animation/sorvik/AvatarConstant.h"
#include "Runtime/Animation/sorvik/Memory.h"
#include "Runtime/Animation/sorvik/PoseMaths.h"

#include <cstdlib>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace human_rig
{
    // Keeps every block until destroyed; enough for fixtures.
    class Arena final : public sorvik::memory::Allocator
    {
    public:
        // Frees raw memory without running destructors, so objects placed in the arena must not
        // own anything that needs one.
        ~Arena()
        {
            for (void* block : m_Blocks)
                std::free(block);
        }
        void* Allocate(size_t size, size_t alignment) override
        {
            // aligned_alloc wants a size that is a multiple of the alignment, so the size is
            // rounded up to 16: a request for 20 bytes takes 32. Callers here ask for alignment
            // 16.
            void* block = std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) & ~size_t(15));
            m_Blocks.push_back(block);
            return block;
        }
        // Does nothing because the destructor frees the recorded blocks; freeing here too would
        // release a block twice.
        void Deallocate(void*) override {}

    private:
        std::vector<void*> m_Blocks;
    };

    // Copy-constructs the values into an arena block and points the array at it. An empty vector
    // sets the count to 0 and leaves the data pointer as it was.
    template<class T>
    void Fill(Arena& arena, sorvik::OffsetPtrArray<T>& array, const std::vector<T>& values)
    {
        array.m_Count = uint32_t(values.size());
        if (values.empty())
            return;
        T* elements = static_cast<T*>(arena.Allocate(sizeof(T) * values.size(), 16));
        for (size_t i = 0; i < values.size(); ++i)
            new (&elements[i]) T(values[i]);
        array.m_Data.Set(elements);
    }

    // Scales the axis to unit length, so it may have any length but zero, which would divide by
    // zero. The angle is in radians: (0, 1, 0) with 1.0 gives (0, 0.479, 0, 0.878).
    inline sorvik::float4 AxisAngle(float x, float y, float z, float angle)
    {
        const float l = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(angle * 0.5f) / l;
        return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
    }

    // Tests fill this with designated initialisers, which must follow declaration order, so
    // reordering the fields can break them.
    struct Options
    {
        bool chest = true;
        bool neck = true;
        bool leftShoulder = true;
        bool rightShoulder = true;
        bool eyes = true;
        bool fingers = false;
        uint32_t axesType = 1;
        float limit = 0.0f;  // 0: varied limits; else ±limit on every lane
    };

    struct Rig
    {
        // Declared first and so destroyed last, after human, which points into it.
        Arena arena;
        sorvik::Skeleton* skeleton = nullptr;
        sorvik::SkeletonPose* defaultPose = nullptr;
        sorvik::Hand* leftHand = nullptr;
        sorvik::Hand* rightHand = nullptr;
        std::unique_ptr<sorvik::Human> human;
        int nodeCount = 0;

        // Makes a pose with one default transform per node. It relies on nodeCount, so MakeRig
        // must have filled that in.
        sorvik::SkeletonPose* NewPose()
        {
            sorvik::SkeletonPose* pose = new (arena.Allocate(sizeof(sorvik::SkeletonPose), 16)) sorvik::SkeletonPose();
            Fill(arena, pose->m_X, std::vector<sorvik::xform>(size_t(nodeCount)));
            return pose;
        }
        int Node(int bone) const { return human->m_HumanBoneIndex[bone]; }
    };

    inline std::unique_ptr<Rig> MakeRig(const Options& options = Options())
    {
        using namespace sorvik;
        auto rig = std::make_unique<Rig>();
        std::vector<Node> nodes;
        std::vector<uint32_t> ids;
        std::vector<Axes> axes;
        std::vector<xform> pose;
        rig->human = std::make_unique<Human>();
        Human& human = *rig->human;

        // Appends a node and returns its index, which later calls use as parent. Node 0, the root,
        // gets axes id -1, so for the others the axes id is the node index minus 1.
        auto add = [&](int parent, float x, float y, float z) {
            const int index = int(nodes.size());
            int axesId = -1;
            if (index != 0)
            {
                Axes a;
                // The remainders give neighbouring nodes different frames: node 8 gets angles 0.1
                // * 1 + 0.2 = 0.3 and 0.05 * 3 + 0.3 = 0.45.
                a.m_PreQ = AxisAngle(0.3f, 1.0f, 0.2f, 0.1f * float(index % 7) + 0.2f);
                a.m_PostQ = AxisAngle(-0.5f, 0.4f, 1.0f, 0.05f * float(index % 5) + 0.3f);
                // Odd nodes flip x and multiples of 3 flip z: node 3 gets (-1, 1, -1, 1), node 4
                // all ones.
                a.m_Sgn = {index % 2 ? -1.0f : 1.0f, 1.0f, index % 3 ? 1.0f : -1.0f, 1.0f};
                // The comma joins both assignments into one statement, so each unbraced branch
                // covers minimum and maximum.
                if (options.limit != 0.0f)
                    a.m_Limit.m_Min = {-options.limit, -options.limit, -options.limit, 0.0f},
                    a.m_Limit.m_Max = {options.limit, options.limit, options.limit, 0.0f};
                else
                    a.m_Limit.m_Min = {-0.7f, -0.9f, -1.1f, 0.0f}, a.m_Limit.m_Max = {0.8f, 0.6f, 1.2f, 0.0f};
                a.m_Length = 0.1f;
                a.m_Type = options.axesType;
                axesId = int(axes.size());
                axes.push_back(a);
            }
            nodes.push_back(Node{parent, axesId});
            ids.push_back(1000u + uint32_t(index));
            xform value;
            value.t = {x, y, z, 0.0f};
            pose.push_back(value);
            return index;
        };
        auto bone = [&](int b, int parent, float x, float y, float z) {
            const int index = add(parent, x, y, z);
            human.m_HumanBoneIndex[b] = index;
            return index;
        };

        const int root = add(-1, 0, 0, 0);
        const int hips = bone(kHips, root, 0.0f, 1.0f, 0.0f);
        int n = bone(kLeftUpperLeg, hips, -0.1f, 0.0f, 0.0f);
        // The knee sits 0.02 forward and the foot goes back by as much, so the rest leg is not
        // quite straight but the foot is under the hip joint.
        n = bone(kLeftLowerLeg, n, 0.0f, -0.45f, 0.02f);
        n = bone(kLeftFoot, n, 0.0f, -0.45f, -0.02f);
        bone(kLeftToes, n, 0.0f, -0.05f, 0.12f);
        n = bone(kRightUpperLeg, hips, 0.1f, 0.0f, 0.0f);
        n = bone(kRightLowerLeg, n, 0.0f, -0.45f, 0.02f);
        n = bone(kRightFoot, n, 0.0f, -0.45f, -0.02f);
        bone(kRightToes, n, 0.0f, -0.05f, 0.12f);
        const int spine = bone(kSpine, hips, 0.0f, 0.1f, 0.0f);
        const int chest = options.chest ? bone(kChest, spine, 0.0f, 0.15f, 0.0f) : spine;
        // Without a chest its 0.15 of height passes to the children, so the neck stays at 1.5: 1.0
        // + 0.1 + 0.15 + 0.25 or 1.0 + 0.1 + 0.4.
        const float chestY = options.chest ? 0.0f : 0.15f;
        const int neck = options.neck ? bone(kNeck, chest, 0.0f, 0.25f + chestY, 0.0f) : chest;
        const int head = bone(kHead, neck, 0.0f, options.neck ? 0.1f : 0.35f + chestY, 0.0f);
        if (options.eyes)
        {
            bone(kLeftEye, head, -0.03f, 0.05f, 0.08f);
            bone(kRightEye, head, 0.03f, 0.05f, 0.08f);
        }
        bone(kJaw, head, 0.0f, -0.02f, 0.05f);
        int hands[2] = {0, 0};
        for (int side = 0; side < 2; ++side)
        {
            const float sx = side == 0 ? -1.0f : 1.0f;
            const bool shoulder = side == 0 ? options.leftShoulder : options.rightShoulder;
            int p = chest;
            // Takes over the missing shoulder's sideways 0.05, so the upper arm sits 0.15 from the
            // middle either way.
            float ox = 0.0f;
            if (shoulder)
                p = bone(side == 0 ? kLeftShoulder : kRightShoulder, chest, 0.05f * sx, 0.2f + chestY, 0.0f);
            else
                ox = 0.05f;
            p = bone(side == 0 ? kLeftUpperArm : kRightUpperArm, p, (0.1f + ox) * sx, shoulder ? 0.0f : 0.2f + chestY, 0.0f);
            p = bone(side == 0 ? kLeftLowerArm : kRightLowerArm, p, 0.25f * sx, 0.0f, -0.01f);
            hands[side] = bone(side == 0 ? kLeftHand : kRightHand, p, 0.25f * sx, 0.0f, 0.01f);
        }
        if (options.fingers)
        {
            for (int side = 0; side < 2; ++side)
            {
                Hand* hand = new (rig->arena.Allocate(sizeof(Hand), 16)) Hand();
                const float sx = side == 0 ? -1.0f : 1.0f;
                for (int finger = 0; finger < 5; ++finger)
                {
                    int p = hands[side];
                    for (int phalanx = 0; phalanx < 3; ++phalanx)
                    {
                        // The z step applies at each phalanx, so the fingers fan out: finger 0
                        // drifts by -0.04 per joint, finger 2 runs straight and finger 4 drifts by
                        // 0.04.
                        p = add(p, (phalanx == 0 ? 0.08f : 0.03f) * sx, 0.0f, 0.02f * float(finger - 2));
                        hand->m_HandBoneIndex[3 * finger + phalanx] = p;
                    }
                }
                (side == 0 ? rig->leftHand : rig->rightHand) = hand;
            }
            human.m_LeftHand.Set(rig->leftHand);
            human.m_RightHand.Set(rig->rightHand);
            human.m_HasLeftHand = human.m_HasRightHand = true;
        }

        rig->nodeCount = int(nodes.size());
        rig->skeleton = new (rig->arena.Allocate(sizeof(Skeleton), 16)) Skeleton();
        // Fill copies the vectors as they are now, so bones and fingers must all have been added
        // before this point.
        Fill(rig->arena, rig->skeleton->m_Node, nodes);
        Fill(rig->arena, rig->skeleton->m_ID, ids);
        Fill(rig->arena, rig->skeleton->m_AxesArray, axes);
        rig->defaultPose = new (rig->arena.Allocate(sizeof(SkeletonPose), 16)) SkeletonPose();
        Fill(rig->arena, rig->defaultPose->m_X, pose);
        human.m_Skeleton.Set(rig->skeleton);
        human.m_SkeletonPose.Set(rig->defaultPose);
        return rig;
    }
}
