/*
 * Drives the native side of the legacy animation script calls through managed wrapper objects, the
 * way script code would reach it. A wrapper finds its native object either by instance ID, as
 * components do, or by the pointer in m_Ptr, as states, events and curves do, and the tests follow
 * both links past the end of the native object. Failures are caught as pairs of managed exception
 * class and message, so the exact texts are part of what is checked. The later tests leave the
 * wrappers and cover the table of registered calls, the records that carry state over the network,
 * and the serialized layout of the component.
 */
#include "Runtime/Animation/legacy/AnimationBindings.h"
#include "Runtime/Animation/legacy/AnimationStateNetworkProvider.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"
#include "tests/support/ManagedRaise.h"

#include <cmath>
#include <limits>

namespace legacycallstest
{
using legacyanimtest::EngineAnimation;
using legacyanimtest::EngineAnimationCurve;
using legacyanimtest::EngineAnimationEvent;
using legacyanimtest::EngineAnimationState;
using legacyanimtest::EngineKeyframe;

namespace
{
class LegacyCallsTest : public LegacyAnimationTest
{
protected:
    // A wrapper naming the object by its instance ID (the conversions resolve by it).
    ScriptingObjectPtr Wrap(Object& object)
    {
        // The wrapper class is the same whatever the object is: game objects and transforms are
        // wrapped this way too, since the conversions look at the ID and then check the type of
        // the native object it leads to.
        EngineAnimation* wrapper = dorvan::New<EngineAnimation>();
        wrapper->m_InstanceID = object.GetInstanceID();
        return wrapper;
    }
    static ScriptingStringPtr Text(const char* text) { return ScriptingStringNew(text); }
};

TEST_F(LegacyCallsTest, StatesByIndexAndTheirAccessors)
{
    GameObject& root = Node("root");
    // The clip covers 0.5 to 2.0, so its range starts away from zero and is 1.5 long. That lets
    // the checks below tell a stop time from a length.
    AnimationClip& walk = Clip("walk", 2, 0.5f, 2.0f);
    AnimationClip& run = Clip("run", 2);
    Animation& animation = AddAnimation(root, {&walk, &run});
    ScriptingObjectPtr self = Wrap(animation);
    EXPECT_EQ(Animation_CUSTOM_GetStateCount(self), 2);
    // With two states the valid indices are 0 and 1, so these are the nearest values outside on
    // either side.
    for (int index : {-1, 2})
        EXPECT_EQ(RaisedManagedException([&] { Animation_CUSTOM_GetStateAtIndex(self, index); }),
                  (std::pair<std::string, std::string>("VornaException", "Animation State out of bounds!")))
            << index;
    ScriptingObjectPtr last = Animation_CUSTOM_GetStateAtIndex(self, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(Animation_CUSTOM_GetStateAtIndex(self, 1), last) << "one wrapper per state";
    EXPECT_EQ(static_cast<EngineAnimationState*>(last)->m_Ptr, animation.GetState("run"));
    EXPECT_EQ(ScriptingStringToCpp(AnimationState_Get_Custom_PropName(last)), "run");

    ScriptingObjectPtr first = Animation_CUSTOM_GetStateAtIndex(self, 0);
    // This time is also the one sampled further down: playing the state by name later does not
    // rewind it.
    AnimationState_Set_Custom_PropTime(first, 1.25f);
    EXPECT_FLOAT_EQ(AnimationState_Get_Custom_PropTime(first), 1.25f);
    AnimationState_Set_Custom_PropSpeed(first, -2.0f);
    EXPECT_FLOAT_EQ(AnimationState_Get_Custom_PropSpeed(first), -2.0f);
    EXPECT_FLOAT_EQ(AnimationState_Get_Custom_PropLength(first), 2.0f) << "the range's stop time, not its length";

    EXPECT_TRUE(Animation_CUSTOM_Play(self, Text("nothing"), 0)) << "true even without such a state";
    EXPECT_FALSE(Animation_Get_Custom_PropIsPlaying(self));
    EXPECT_TRUE(Animation_CUSTOM_Play(self, Text("walk"), 0));
    EXPECT_TRUE(Animation_Get_Custom_PropIsPlaying(self));
    EXPECT_TRUE(Animation_CUSTOM_IsPlaying(self, Text("walk")));
    EXPECT_FALSE(Animation_CUSTOM_IsPlaying(self, Text("run")));
    // No default clip was given to AddAnimation, so there is nothing to play and the call answers
    // false, unlike Play with an unknown name.
    EXPECT_FALSE(Animation_CUSTOM_PlayDefaultAnimation(self, 0));
    Animation_CUSTOM_INTERNAL_CALL_Sample(self);
    // Time 1.25 lies 0.75 into a range of 1.5, so the sampled position is half of the full travel
    // of 1.0, or 0.5.
    EXPECT_NEAR(X(root), 1.0f * (1.25f - 0.5f) / 1.5f, 1e-4f);

    // The component goes: the wrapper of a state outlives it and reports a null reference.
    DestroyObjectImmediate(&animation);
    // Destroying the component clears the pointer inside the state's wrapper, which is what turns
    // later use into a managed exception instead of a read of freed memory.
    EXPECT_EQ(static_cast<EngineAnimationState*>(first)->m_Ptr, nullptr);
    // State wrappers fail with the message GetRef, while the component conversions below fail with
    // an empty one.
    EXPECT_EQ(RaisedManagedException([&] { AnimationState_Get_Custom_PropTime(first); }),
              (std::pair<std::string, std::string>("NullReferenceException", "GetRef")));
    // The wrapper still carries its old instance ID, but that ID no longer resolves to an object,
    // so the result is the same as for a null wrapper.
    EXPECT_EQ(RaisedManagedException([&] { Animation_CUSTOM_GetStateCount(self); }),
              (std::pair<std::string, std::string>("NullReferenceException", "")));
    EXPECT_EQ(RaisedManagedException([&] { Animation_CUSTOM_Play(nullptr, Text("walk"), 0); }),
              (std::pair<std::string, std::string>("NullReferenceException", "")));

    // The conversions of the family answer their own class and raise the same failure otherwise.
    EXPECT_EQ(&GameObjectFromScriptingOrThrow(Wrap(root)), &root);
    EXPECT_EQ(&TransformFromScriptingOrThrow(Wrap(*root.GetTransform())), root.GetTransform());
    // The unary plus turns each captureless lambda into a plain function pointer. Without it the
    // three would have different types and the braced list could not be deduced.
    for (auto convert : {+[](ScriptingObjectPtr o) { GameObjectFromScriptingOrThrow(o); },
                         +[](ScriptingObjectPtr o) { AnimationFromScriptingOrThrow(o); },
                         +[](ScriptingObjectPtr o) { TransformFromScriptingOrThrow(o); }})
        EXPECT_EQ(RaisedManagedException([&] { convert(nullptr); }),
                  (std::pair<std::string, std::string>("NullReferenceException", "")));
    EXPECT_EQ(RaisedManagedException([&] { AnimationFromScriptingOrThrow(Wrap(root)); }),
              (std::pair<std::string, std::string>("NullReferenceException", "")))
        << "a game object is no animation";
}

TEST_F(LegacyCallsTest, EventObjectsOwnTheirRecordUntilDestroyed)
{
    auto* event = dorvan::New<EngineAnimationEvent>();
    // Creates the native record and stores it in the wrapper's m_Ptr; the accessors need this to
    // have run first.
    AnimationEvent_CUSTOM_Create(event);
    EXPECT_FLOAT_EQ(AnimationEvent_Get_Custom_PropTime(event), 0.0f);
    EXPECT_EQ(ScriptingStringToCpp(AnimationEvent_Get_Custom_PropFunctionName(event)), "");
    EXPECT_EQ(ScriptingStringToCpp(AnimationEvent_Get_Custom_PropData(event)), "");
    EXPECT_EQ(AnimationEvent_Get_Custom_PropIntParameter(event), 0);
    EXPECT_EQ(AnimationEvent_Get_Custom_PropMessageOptions(event), 0);
    EXPECT_EQ(AnimationEvent_Get_Custom_PropObjectReferenceParameter(event), nullptr);
    EXPECT_EQ(AnimationEvent_Get_Custom_PropAnimationState(event), nullptr) << "no dispatch runs";

    // Data and string parameter are two names for one stored string, so a value set through either
    // is read back through the other.
    AnimationEvent_Set_Custom_PropData(event, Text("seed"));
    EXPECT_EQ(ScriptingStringToCpp(AnimationEvent_Get_Custom_PropStringParameter(event)), "seed");
    AnimationEvent_Set_Custom_PropStringParameter(event, Text("corn"));
    EXPECT_EQ(ScriptingStringToCpp(AnimationEvent_Get_Custom_PropData(event)), "corn");
    AnimationEvent_Set_Custom_PropFunctionName(event, Text("Harvest"));
    AnimationEvent_Set_Custom_PropTime(event, 0.75f);
    AnimationEvent_Set_Custom_PropFloatParameter(event, 1.5f);
    AnimationEvent_Set_Custom_PropIntParameter(event, 3);
    AnimationEvent_Set_Custom_PropMessageOptions(event, 1);
    EXPECT_EQ(ScriptingStringToCpp(AnimationEvent_Get_Custom_PropFunctionName(event)), "Harvest");
    EXPECT_FLOAT_EQ(AnimationEvent_Get_Custom_PropTime(event), 0.75f);
    EXPECT_FLOAT_EQ(AnimationEvent_Get_Custom_PropFloatParameter(event), 1.5f);
    EXPECT_EQ(AnimationEvent_Get_Custom_PropIntParameter(event), 3);
    EXPECT_EQ(AnimationEvent_Get_Custom_PropMessageOptions(event), 1);

    GameObject& root = Node("root");
    Animation& animation = AddAnimation(root, {});
    ScriptingObjectPtr wrapper = Wrap(animation);
    AnimationEvent_Set_Custom_PropObjectReferenceParameter(event, wrapper);
    // The record keeps the reference as an instance ID, and assigning null stores ID 0.
    EXPECT_EQ(static_cast<AnimationEvent*>(event->m_Ptr)->objectReferenceParameter.GetInstanceID(),
              animation.GetInstanceID());
    AnimationEvent_Set_Custom_PropObjectReferenceParameter(event, nullptr);
    EXPECT_EQ(static_cast<AnimationEvent*>(event->m_Ptr)->objectReferenceParameter.GetInstanceID(), 0);

    AnimationEvent_CUSTOM_Destroy(event);
    AnimationEvent_CUSTOM_Destroy(event);  // nothing left to free
    AnimationEvent_CUSTOM_Destroy(nullptr);
    // Getters and setters share one failure for a destroyed event and for a null wrapper: a
    // NullReferenceException with the out of scope message.
    for (auto call : {+[](ScriptingObjectPtr e) { AnimationEvent_Get_Custom_PropTime(e); },
                      +[](ScriptingObjectPtr e) { AnimationEvent_Set_Custom_PropIntParameter(e, 1); },
                      +[](ScriptingObjectPtr e) { AnimationEvent_Get_Custom_PropData(e); }})
    {
        EXPECT_EQ(RaisedManagedException([&] { call(event); }),
                  (std::pair<std::string, std::string>("NullReferenceException", "Animation Event is out of scope")));
        EXPECT_EQ(RaisedManagedMessage([&] { call(nullptr); }), "Animation Event is out of scope");
    }
}

TEST_F(LegacyCallsTest, CurvesSortTheirKeysByTime)
{
    auto* curve = dorvan::New<EngineAnimationCurve>();
    // The keys are given at times 1, 0 and 2, so the first two must change places before
    // evaluation can search them in order.
    auto* keys = dorvan::NewArrayOf<EngineKeyframe>(3);
    (*keys)[0] = EngineKeyframe{1.0f, 10.0f, 0.0f, 0.0f};
    (*keys)[1] = EngineKeyframe{0.0f, 0.0f, 0.0f, 0.0f};
    (*keys)[2] = EngineKeyframe{2.0f, 0.0f, 0.0f, 0.0f};
    AnimationCurve_CUSTOM_Init(curve, static_cast<ScriptingArrayPtr>(static_cast<void*>(keys)));
    EXPECT_FLOAT_EQ(AnimationCurve_CUSTOM_Evaluate(curve, 1.0f), 10.0f);
    EXPECT_FLOAT_EQ(AnimationCurve_CUSTOM_Evaluate(curve, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(AnimationCurve_CUSTOM_Evaluate(curve, 5.0f), 0.0f) << "clamped after the last key";
    auto* native = static_cast<AnimationCurve*>(curve->m_Ptr);
    EXPECT_EQ(native->m_PreInfinity, 2);
    // The key at time 0 was passed second, so finding it at index 0 shows that the stored keys
    // were sorted.
    EXPECT_EQ(native->GetKey(0).time, 0.0f);

    auto* empty = dorvan::New<EngineAnimationCurve>();
    // A null key array is accepted and gives a valid curve without keys.
    AnimationCurve_CUSTOM_Init(empty, nullptr);
    EXPECT_EQ(static_cast<AnimationCurve*>(empty->m_Ptr)->GetKeyCount(), 0);
    // Cleanup may be repeated on the same curve, and a curve without keys is released the same
    // way.
    AnimationCurve_CUSTOM_Cleanup(curve);
    AnimationCurve_CUSTOM_Cleanup(curve);
    AnimationCurve_CUSTOM_Cleanup(empty);
    EXPECT_EQ(RaisedManagedMessage([&] { AnimationCurve_CUSTOM_Evaluate(curve, 0.0f); }), "GetRef");
}

TEST_F(LegacyCallsTest, TheModuleRegistersItsThirtyFiveCalls)
{
    // Adding or removing a binding changes this count, so the number has to be updated along with
    // the table.
    EXPECT_EQ(kAnimationInternalCalls.size(), 35u);
    RegisterInternalCalls(kAnimationInternalCalls);
    for (const InternalCallBinding& binding : kAnimationInternalCalls)
        EXPECT_TRUE(InternalCallIsImplemented(binding.name)) << binding.name;
}

// Records copy each state's playing flag, weight and time; a record read into a stopped state plays it
// from the record's time without a jump; a finite weight is taken as sent; records with non-finite
// values leave their state alone.
TEST_F(LegacyCallsTest, NetworkRecordsRoundTripAndBadRecordsAreRefused)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    GameObject& root = Node("root");
    AnimationClip& walk = Clip("walk", 2, 0, 4);
    AnimationClip& run = Clip("run", 2, 0, 4);
    Animation& sender = AddAnimation(root, {&walk, &run});
    ASSERT_EQ(provider->GetStateCount(sender), 2);
    sender.Play("walk", 0);
    sender.GetState("walk")->SetTime(1.5);
    sender.GetState("walk")->SetWeightNow(0.75f, false);
    // Zeroed first, so the nonzero values checked below can only come from WriteStates.
    AnimationStateSyncRecord records[2] = {};
    provider->WriteStates(sender, records, 2);
    // Records follow the order of the states: slot 0 is walk, and slot 1 is run, which was never
    // played.
    EXPECT_EQ(records[0].enabled, 1);
    EXPECT_FLOAT_EQ(records[0].weight, 0.75f);
    EXPECT_FLOAT_EQ(records[0].time, 1.5f);
    EXPECT_EQ(records[1].enabled, 0);

    GameObject& other = Node("other");
    Animation& receiver = AddAnimation(other, {&walk, &run});
    // Records carry no state name. They are matched by index, so both components list the same
    // clips in the same order.
    provider->ReadStates(receiver, records, 2);
    AnimationState* walkState = receiver.GetState("walk");
    EXPECT_TRUE(walkState->GetEnabled());
    EXPECT_FLOAT_EQ(walkState->GetWeight(), 0.75f);
    EXPECT_DOUBLE_EQ(walkState->GetTime(), 1.5);
    // Starting from the received 1.5, a step of 0.5 must land exactly on 2.0; a step counted from
    // an earlier moment would overshoot.
    Advance(receiver, 0.5);
    EXPECT_DOUBLE_EQ(walkState->GetTime(), 2.0) << "time steps start at the read";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        // In the initialisers below the values stand for enabled, filler bytes, weight and time.
        AnimationStateSyncRecord record;
        bool applied;
        // The weight expected after the read: 0.25, the value set before each case, when the
        // record is refused, otherwise the weight in the record.
        float weight;
    };
    // Weights 7 and -3 are finite and so are stored without clamping. The last case shows that
    // nonzero filler bytes do not matter and that a record with enabled 0 still delivers its
    // weight.
    const Case cases[] = {
        {{1, {}, nan, 0.5f}, false, 0.25f},   {{1, {}, 0.5f, nan}, false, 0.25f}, {{1, {}, inf, 0.5f}, false, 0.25f},
        {{1, {}, 0.5f, -inf}, false, 0.25f},  {{1, {}, 7.0f, 0.5f}, true, 7.0f},  {{1, {}, -3.0f, 0.5f}, true, -3.0f},
        {{0, {9, 9, 9}, 0.5f, 0.5f}, true, 0.5f},
    };
    for (const Case& c : cases)
    {
        AnimationState* state = receiver.GetState("run");
        // Each case starts from a stopped state with a known weight, so nothing applied by the
        // previous case can pass for a result of this one.
        state->Stop();
        state->SetWeightNow(0.25f, false);
        // Slot 0 belongs to walk and holds a good record, which puts the case under test in slot
        // 1, the place of run.
        AnimationStateSyncRecord pair[2] = {records[0], c.record};
        provider->ReadStates(receiver, pair, 2);
        EXPECT_EQ(state->GetWeight(), c.weight);
        EXPECT_EQ(state->GetEnabled(), c.applied && c.record.enabled != 0);
    }
    // More records than states: only the states' worth is read.
    AnimationStateSyncRecord many[4] = {records[0], records[1], {1, {}, 1.0f, 1.0f}, {1, {}, 1.0f, 1.0f}};
    provider->ReadStates(receiver, many, 4);
    provider->WriteStates(receiver, many, 4);
    EXPECT_EQ(many[2].enabled, 1) << "records beyond the states are not written";

    AnimationClip& generic = Clip("generic");
    // A generic clip gets no state in this component, so the count is 0 although a clip is
    // assigned.
    generic.m_AnimationType = AnimationClip::kGeneric;
    Animation& none = AddAnimation(Node("none"), {&generic});
    EXPECT_EQ(provider->GetStateCount(none), 0);
    EXPECT_EQ(provider->GetStateCount(*root.GetTransform()), 0) << "not an Animation";
}

// The serialized form: fields in order, culling types 2 and 3 read as 1.
TEST_F(LegacyCallsTest, SerializedFormRoundTrips)
{
    GameObject& root = Node("root");
    AnimationClip& walk = Clip("walk");
    // The null entry checks that an empty slot in the clip list survives the round trip instead of
    // being dropped.
    Animation& animation = AddAnimation(root, {&walk, nullptr}, &walk);
    animation.SetWrapMode(2);
    animation.SetPlayAutomatically(false);
    animation.SetAnimatePhysics(true);
    animation.SetCullingType(3);

    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer write;
    write.Init(0).InitWrite(writer);
    animation.TransferWrite(write);
    // Writing has to be completed before the reader below takes its length from the buffer's size.
    ASSERT_TRUE(write.GetCachedWriter().CompleteWriting());

    // The copy starts without clips, so the clips and default clip it holds afterwards come from
    // the buffer.
    Animation& copy = AddAnimation(Node("copy"), {});
    MemoryCacheReader reader(buffer);
    BinaryReadTransfer read;
    read.GetCachedReader().InitRead(reader, 0, buffer.Size());
    copy.TransferRead(read);
    read.GetCachedReader().End();
    EXPECT_EQ(copy.GetDefaultClip().GetInstanceID(), walk.GetInstanceID());
    ASSERT_EQ(copy.GetClips().size(), 2u);
    EXPECT_EQ(copy.GetClips()[1].GetInstanceID(), 0);
    EXPECT_EQ(copy.GetWrapMode(), 2);
    EXPECT_FALSE(copy.GetPlayAutomatically());
    EXPECT_TRUE(copy.GetAnimatePhysics());
    EXPECT_EQ(copy.GetCullingType(), 1);

    TypeTree tree;
    GenerateTypeTree(animation, tree, 0);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    // Only the last six fields are compared, in order; fields listed before them are left out of
    // the check. Stepping back six requires that the tree has at least that many children.
    const std::vector<std::string> tail(names.end() - 6, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"m_Animation:PPtr<AnimationClip>", "m_Animations:vector",
                                               "m_WrapMode:int", "m_PlayAutomatically:bool", "m_AnimatePhysics:bool",
                                               "m_CullingType:int"}));
    EXPECT_EQ(tree.m_Version, 3);
}
}  // namespace
}  // namespace legacycallstest
