/*
 * Tests how an AnimatorController's constant is built, written, checked on load and turned into an
 * animation set. The main path starts with a constant built from a ControllerShape in the
 * controller's own allocator; the controller is then written to bytes, the bytes are read into a
 * second controller, and PostLoad builds the set from what was accepted. A refused constant shows
 * as a null constant after the read and a null set after PostLoad, so the tests check both ends.
 * Leaf capacity is computed straight from constants in memory, and the type tree is checked by
 * paths and type names instead of bytes.
 */
#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/binding/ControllerAnimationSet.h"
#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Animation/sorvik/BlendTree.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Animation/AnimatorAssetSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Animation/AnimationTestFixtures.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace animator_test;

namespace
{
    class ControllerTest : public AnimationObjectTest
    {
    protected:
        // Without a shape the controller has no constant at all, which is a different state from
        // an empty constant: GetControllerConstant stays null until the controller is written or
        // loaded. The default name matters too, because the refusal test looks for 'Farmhand' in
        // the console message.
        AnimatorController* NewController(const ControllerShape* shape = nullptr, const char* name = "Farmhand")
        {
            AnimatorController* controller = ProduceNamed<AnimatorController>(name);
            // The constant is built from the allocator of the controller that will hold it, so its
            // memory comes from the same place as the controller's other data.
            if (shape != nullptr)
                controller->SetControllerConstant(BuildControllerConstant(controller->GetAllocator(), *shape));
            return controller;
        }

        // Reads into a new controller that has no constant yet, so a non-null constant afterwards
        // can only come from the bytes, and a null one means that the read refused them.
        AnimatorController* Reload(const Bytes& bytes)
        {
            AnimatorController* copy = NewController();
            ReadAsset(bytes, *copy);
            return copy;
        }
    };
}

TEST_F(ControllerTest, AControllerRoundTripsByteForByteAndKeepsItsRecords)
{
    ControllerShape shape;
    // The mask is switched on because the checks after the reload follow the synced layer's
    // m_SkeletonMask pointer and expect two entries in it.
    shape.withSkeletonMask = true;
    AnimatorController* controller = NewController(&shape);
    // The table is keyed by the hash of each string. After the reload, StringFromID finds "Speed"
    // through its hash, while an id that was not stored gives an empty string.
    controller->m_TOS[NameID("Speed")] = "Speed";
    controller->m_TOS[NameID("Base.Idle")] = "Base.Idle";
    AnimationClip* clip = Produce<AnimationClip>();
    // The second reference is null on purpose. The list must come back with two entries, so an
    // empty slot has to be written like any other and not dropped.
    controller->m_AnimationClips = {PPtr<AnimationClip>(clip), PPtr<AnimationClip>()};
    const Bytes bytes = WriteAsset(*controller);

    AnimatorController* copy = Reload(bytes);
    const sorvik::ControllerConstant* constant = copy->GetControllerConstant();
    // This has to be an ASSERT, since the checks below dereference the constant.
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(copy->GetControllerSize(), controller->GetControllerSize());
    // Writing the copy again and comparing the bytes covers each written field, including the ones
    // with no check of their own here.
    EXPECT_EQ(WriteAsset(*copy), bytes);

    ASSERT_EQ(constant->m_LayerArray.m_Count, 2u);
    const sorvik::LayerConstant& synced = *constant->m_LayerArray[1];
    // The shape has one state machine with two motion sets, so this second layer shares the
    // machine and differs by playing motion set 1.
    EXPECT_EQ(synced.m_StateMachineMotionSetIndex, 1u);
    EXPECT_EQ(synced.m_LayerBlendingMode, 1);
    EXPECT_EQ(synced.m_BodyMask.word0, 0xF0F0F0F0u);
    EXPECT_TRUE(synced.m_SyncedLayerAffectsTiming);
    ASSERT_EQ(synced.m_SkeletonMask->m_Data.m_Count, 2u);
    const sorvik::StateMachineConstant& stateMachine = *constant->m_StateMachineArray[0];
    const sorvik::StateConstant& strafe = *stateMachine.m_StateConstantArray[2];
    EXPECT_EQ(strafe.m_NameID, NameID("Strafe"));
    // The path is state 2, the tree for motion set 1, then node 0, which is the root of that tree.
    const sorvik::BlendTreeNodeConstant& root = *strafe.m_BlendTreeConstantArray[1]->m_NodeArray[0];
    EXPECT_EQ(root.m_BlendType, sorvik::kBlendFreeformCartesian2D);
    // The tree has two children, so the only neighbour child 1 can have is child 0.
    EXPECT_EQ(root.m_Blend2dData->m_ChildNeighborListArray[1].m_NeighborArray[0], 0u);
    // The data record a node's kind does not use is present and empty.
    EXPECT_EQ(root.m_Blend1dData->m_ChildThresholdArray.m_Count, 0u);
    EXPECT_EQ(stateMachine.m_AnyStateTransitionConstantArray[0]->m_ConditionConstantArray[1]->m_ConditionMode, 5u);
    EXPECT_EQ(constant->m_DefaultValues->m_IntValues[0], 3);

    EXPECT_EQ(copy->StringFromID(NameID("Speed")), "Speed");
    EXPECT_EQ(copy->StringFromID(12345), "");
    ASSERT_EQ(copy->GetAnimationClips().size(), 2u);
    EXPECT_EQ(copy->GetReferencedClips()[0].GetInstanceID(), clip->GetInstanceID());
}

TEST_F(ControllerTest, ANeverLoadedControllerWritesAnEmptyConstantThatLoadsAndBuildsASet)
{
    AnimatorController* controller = NewController();
    EXPECT_EQ(controller->GetControllerConstant(), nullptr);
    // PostLoad has to cope with a controller that has no constant and then builds no set.
    controller->PostLoad(3);
    EXPECT_EQ(controller->GetAnimationSet(), nullptr);

    // Writing has a side effect on the source: the getter returned null above, and after
    // WriteAsset it returns an empty constant.
    const Bytes bytes = WriteAsset(*controller);
    const sorvik::ControllerConstant* written = controller->GetControllerConstant();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->m_LayerArray.m_Count, 0u);
    EXPECT_EQ(written->m_Values->m_ValueArray.m_Count, 0u);

    AnimatorController* copy = Reload(bytes);
    ASSERT_NE(copy->GetControllerConstant(), nullptr);
    copy->PostLoad(3);
    const sorvik::ControllerAnimationSet* set = copy->GetAnimationSet();
    ASSERT_NE(set, nullptr);
    // With no layers and no trees the capacity is still the minimum of two.
    EXPECT_EQ(set->m_AnimationSet->m_LeafCapacity, 2u);
    EXPECT_EQ(set->m_AnimationSet->m_ControllerValueCount, 0u);
    // With no controller values there is nothing to map, so the pointer stays null, and the
    // gravity weight index is -1 because no value can match it.
    EXPECT_EQ(set->m_AnimationSet->m_ValueToCurveMap, nullptr);
    EXPECT_EQ(set->m_AnimationSet->m_GravityWeightIndex, -1);
    EXPECT_EQ(WriteAsset(*copy), bytes);
}

TEST_F(ControllerTest, LeafCapacityIsTwiceTheLargestTreeAndAtLeastTwo)
{
    struct Case
    {
        uint32_t moveLeaves;
        uint32_t capacity;
    };
    // Strafe's 2D tree has two leaves; Move's 1D tree of n leaves weighs at most two at once.
    for (const Case& c : {Case{0, 4}, Case{1, 4}, Case{5, 4}})
    {
        ControllerShape shape;
        shape.moveLeaves = c.moveLeaves;
        AnimatorController* controller = NewController(&shape);
        // Strafe counts 2 and Move counts at most 2, so for five leaves the larger count is 2 and
        // the capacity 2 * 2 = 4, the same as for no leaves.
        EXPECT_EQ(sorvik::ComputeLeafCapacity(*controller->GetControllerConstant()), c.capacity) << c.moveLeaves;
    }
    AnimatorController* empty = NewController();
    // Called only for its side effect of giving the controller an empty constant; without it the
    // next line would dereference null.
    WriteAsset(*empty);
    EXPECT_EQ(sorvik::ComputeLeafCapacity(*empty->GetControllerConstant()), 2u);

    // A 2D tree of five leaves: capacity 10.
    sorvik::memory::ChainedAllocator allocator(4096);
    // Built in a local allocator, so that new nodes can come from the same memory as the records
    // that will point to them.
    sorvik::ControllerConstant* constant = BuildControllerConstant(allocator);
    sorvik::StateConstant& strafe = *constant->m_StateMachineArray[0]->m_StateConstantArray[2];
    sorvik::BlendTreeNodeConstant& root = *strafe.m_BlendTreeConstantArray[0]->m_NodeArray[0];
    root.m_BlendType = sorvik::kBlendSimpleDirectional2D;
    sorvik::BlendTreeConstant* five = allocator.Construct<sorvik::BlendTreeConstant>(8);
    // Six nodes: the root at 0 and its leaves at 1 to 5. Children must come after their parent, as
    // the refusal test below shows.
    sorvik::BlendTreeNodeConstant* nodes = MakePointerArray(allocator, five->m_NodeArray, 6);
    nodes[0].m_BlendType = sorvik::kBlendSimpleDirectional2D;
    FillBlobArray(allocator, nodes[0].m_ChildIndices, std::vector<uint32_t>{1, 2, 3, 4, 5});
    for (uint32_t i = 1; i <= 5; ++i)
        MakeLeafNode(nodes[i], i, i);
    // Only the tree of the second motion set is replaced; the first keeps two leaves. The capacity
    // must therefore look at the trees of all motion sets to reach 2 * 5 = 10.
    strafe.m_BlendTreeConstantArray[1].Set(five);
    EXPECT_EQ(sorvik::GetBlendTreeMaxLeafCount(*five), 5u);
    EXPECT_EQ(sorvik::ComputeLeafCapacity(*constant), 10u);
}

// Each row breaks one thing in a valid constant, writes it and reads it back. The whole constant
// must be refused, because a bad index that was accepted would be followed later, during
// evaluation.
TEST_F(ControllerTest, ConstantsWithIndicesOutsideTheirArraysAreRefused)
{
    using Constant = sorvik::ControllerConstant;
    auto stateMachine = [](Constant& c) -> sorvik::StateMachineConstant& { return *c.m_StateMachineArray[0]; };
    auto state = [&](Constant& c, int s) -> sorvik::StateConstant& { return *stateMachine(c).m_StateConstantArray[s]; };
    // The arguments are state, tree and node. State 1 carries the 1D tree and state 2 the 2D tree,
    // which is why the threshold row edits state 1 and the position, pair and neighbour rows edit
    // state 2.
    auto node = [&](Constant& c, int s, int t, int n) -> sorvik::BlendTreeNodeConstant& {
        return *state(c, s).m_BlendTreeConstantArray[t]->m_NodeArray[n];
    };
    // Several values sit exactly one past the end: there is one state machine, so index 1 is bad;
    // two motion sets, so 2 is bad; three states, so 3 is bad; three nodes in the 1D tree, so
    // child 3 is bad. An off-by-one in a bounds check would let these through.
    const std::pair<const char*, std::function<void(Constant&)>> faults[] = {
        {"layer state machine", [](Constant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 1; }},
        {"layer motion set", [](Constant& c) { c.m_LayerArray[1]->m_StateMachineMotionSetIndex = 2; }},
        {"default state", [&](Constant& c) { stateMachine(c).m_DefaultState = 3; }},
        {"destination", [&](Constant& c) { state(c, 0).m_TransitionConstantArray[0]->m_DestinationState = 3; }},
        {"any-state destination", [&](Constant& c) { stateMachine(c).m_AnyStateTransitionConstantArray[0]->m_DestinationState = 9; }},
        {"blend-tree index", [&](Constant& c) { state(c, 1).m_BlendTreeConstantIndexArray[1] = 2; }},
        {"negative blend-tree index", [&](Constant& c) { state(c, 1).m_BlendTreeConstantIndexArray[0] = -2; }},
        {"shared count", [&](Constant& c) { state(c, 1).m_LeafInfoArray.m_Count = 1; }},
        {"motion set count", [&](Constant& c) { stateMachine(c).m_MotionSetCount = 3; }},
        {"stateless motion set count", [&](Constant& c) {
             // With no states left, no per-state array can contradict the motion set count, so the
             // huge count must be refused by itself. The any-state transitions go too, because
             // their destinations would otherwise be out of range and hide the case being tested.
             stateMachine(c).m_StateConstantArray.m_Count = 0;
             stateMachine(c).m_AnyStateTransitionConstantArray.m_Count = 0;
             stateMachine(c).m_MotionSetCount = 0xFFFFFFFFu;
         }},
        {"leaf info", [&](Constant& c) { state(c, 1).m_LeafInfoArray[0].m_IDArray.m_Count = 1; }},
        {"child before parent", [&](Constant& c) { node(c, 1, 0, 0).m_ChildIndices[0] = 0; }},
        {"child past the nodes", [&](Constant& c) { node(c, 1, 0, 0).m_ChildIndices[1] = 3; }},
        {"thresholds", [&](Constant& c) { node(c, 1, 0, 0).m_Blend1dData->m_ChildThresholdArray.m_Count = 1; }},
        {"positions", [&](Constant& c) { node(c, 2, 0, 0).m_Blend2dData->m_ChildPositionArray.m_Count = 1; }},
        {"pair table", [&](Constant& c) { node(c, 2, 0, 0).m_Blend2dData->m_ChildPairAvgMagInvArray.m_Count = 2; }},
        {"pair vectors", [&](Constant& c) { node(c, 2, 0, 0).m_Blend2dData->m_ChildPairVectorArray.m_Count = 3; }},
        {"neighbour lists", [&](Constant& c) { node(c, 2, 0, 0).m_Blend2dData->m_ChildNeighborListArray.m_Count = 1; }},
        {"neighbour", [&](Constant& c) { node(c, 2, 0, 0).m_Blend2dData->m_ChildNeighborListArray[0].m_NeighborArray[0] = 2; }},
        {"value index", [](Constant& c) { c.m_Values->m_ValueArray[1].m_Index = 2; }},
        {"shared value index", [](Constant& c) { c.m_Values->m_ValueArray[1].m_Index = 0; }},
        {"default values", [](Constant& c) { c.m_DefaultValues->m_FloatValues.m_Count = 1; }},
    };
    for (const auto& [name, fault] : faults)
    {
        SCOPED_TRACE(name);
        ControllerShape shape;
        AnimatorController* controller = NewController(&shape);
        // The getter returns a const pointer, so the cast is what lets the fault be planted in the
        // live constant before it is written.
        fault(*const_cast<Constant*>(controller->GetControllerConstant()));
        // A new capture for each row, started before the reload, so that a message from an earlier
        // row cannot satisfy this one.
        ConsoleCapture console;
        AnimatorController* copy = Reload(WriteAsset(*controller));
        EXPECT_EQ(copy->GetControllerConstant(), nullptr);
        // Loading goes on after a refusal, so PostLoad must accept the null constant and leave the
        // set null.
        copy->PostLoad(3);
        EXPECT_EQ(copy->GetAnimationSet(), nullptr);
        EXPECT_TRUE(console.Contains("The animator controller 'Farmhand' cannot be loaded"));
    }
}

TEST_F(ControllerTest, TruncatedDataIsRefused)
{
    ControllerShape shape;
    AnimatorController* controller = NewController(&shape);
    const Bytes bytes = WriteAsset(*controller);
    // The cuts fall near the start, inside the constant and 30 bytes before the end, so running
    // out of data is met at different depths of the read.
    for (size_t length : {size_t(16), bytes.size() / 3, bytes.size() - 30})
    {
        ConsoleCapture console;
        AnimatorController* copy = Reload(Bytes(bytes.begin(), bytes.begin() + length));
        EXPECT_EQ(copy->GetControllerConstant(), nullptr) << length;
    }
}

TEST_F(ControllerTest, TheTypeTreeTypesBothBlendRecordsAsBlend2dData)
{
    // The controller has no constant, so the tree has to come from the types alone and still
    // describe the elements of arrays that hold nothing.
    AnimatorController* controller = NewController();
    TypeTree root;
    GenerateTypeTree(*controller, root, 0);
    EXPECT_EQ(root.m_Type, "AnimatorController");
    EXPECT_EQ(root.m_Version, 2);
    // In each stretch "Array.data" is one element of the array, here an offset pointer, and the
    // "data" after it is the record that the pointer leads to.
    const std::string node = "m_Controller.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data."
                             "m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data";
    // Paths are matched by the names in the tree, so the layer blending field is looked up with
    // its "(int&)" prefix.
    const std::pair<std::string, const char*> fields[] = {
        {"m_ControllerSize", "unsigned int"},
        {"m_Controller", "ControllerConstant"},
        {"m_Controller.m_LayerArray.Array.data", "OffsetPtr"},
        {"m_Controller.m_LayerArray.Array.data.data", "LayerConstant"},
        {"m_Controller.m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode", "int"},
        {"m_Controller.m_LayerArray.Array.data.data.m_BodyMask", "HumanPoseMask"},
        {"m_Controller.m_Values.data", "ValueArrayConstant"},
        {node, "BlendTreeNodeConstant"},
        {node + ".m_Blend1dData.data", "Blend2dDataConstant"},
        {node + ".m_Blend2dData.data", "Blend2dDataConstant"},
        {node + ".m_Blend2dData.data.m_ChildPositionArray.Array.data", "Vector2f"},
        {node + ".m_Blend2dData.data.m_ChildNeighborListArray.Array.data", "MotionNeighborList"},
        {"m_TOS", "map"},
        {"m_AnimationClips.Array.data", "PPtr<AnimationClip>"},
    };
    for (const auto& [path, type] : fields)
    {
        const TypeTree* found = TypeTree::FindChildByPath(root, path.c_str());
        // Stops at the first path that is not found, since the next check reads through the
        // pointer.
        ASSERT_NE(found, nullptr) << path;
        EXPECT_EQ(found->m_Type, type) << path;
    }
    EXPECT_EQ(TypeTree::FindChildByPath(root, node.c_str())->m_Version, 2);
    EXPECT_EQ(TypeTree::FindChildByPath(root, (node + ".m_Blend1dData.data.m_ChildThresholdArray").c_str())->m_Type, "vector");
    // Only this one bit is compared, so other meta flags on the element may change without failing
    // the test.
    EXPECT_EQ(TypeTree::FindChildByPath(root, (node + ".m_Blend2dData.data.m_ChildPositionArray.Array.data").c_str())->m_MetaFlag & 0x200000u,
              0x200000u);
}
