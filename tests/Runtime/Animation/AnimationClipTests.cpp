/*
 * Tests animation clips from storage to playback: writing and reading them as bytes, packing
 * rotation curves, computing the time range, remapping references, telling states and users of
 * changes, and sending events. Many tests take a clip from the fixture, empty or filled with every
 * kind of content, push it through WriteClip and ReadClip or call PostLoad on it, and check what
 * comes out. The packing tests work on single curves without a clip. The callbacks are plain
 * functions, so they record into function-local statics that outlive a test, and the tests clear
 * these before they count calls.
 */
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/ClipBuilder.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Animation/clip/CompressedAnimationCurve.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/Runtime/Animation/AnimationTestFixtures.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Offset of m_Compressed in a clip named "Walk": the name (length and four characters), then the type.
    constexpr size_t kCompressedFlagOffset = 12;

    // Runs the clip's own TransferWrite into memory and returns a copy of the bytes, so that tests
    // can compare two clips byte for byte or damage the data before reading it back.
    // CompleteWriting comes before the copy, so the buffer is not looked at while the writer is
    // still at work.
    Bytes WriteClip(AnimationClip& clip)
    {
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        clip.TransferWrite(transfer);
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        return Bytes(buffer.begin(), buffer.end());
    }

    // Reads the bytes over whatever the clip already holds. It checks nothing itself, so tests can
    // pass damaged bytes and inspect the clip afterwards, and it does not call PostLoad.
    void ReadClip(const Bytes& bytes, AnimationClip& clip)
    {
        DynamicArray<uint8_t> buffer;
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        clip.TransferRead(transfer);
        transfer.GetCachedReader().End();
    }

    // The value is a unit quaternion, a turn about the Y axis by twice the given angle. Both
    // slopes are equal, which the packing test for slopes relies on when it expects one stored
    // slope per key.
    KeyframeTpl<Quaternionf> RotationKey(float time, float angle)
    {
        const Quaternionf value(0.0f, std::sin(angle), 0.0f, std::cos(angle));
        return KeyframeTpl<Quaternionf>(time, value, Quaternionf(0.0f, 0.5f, 0.0f, -0.25f), Quaternionf(0.0f, 0.5f, 0.0f, -0.25f));
    }

    // Key i gets the angle 0.1 * i, so the keys differ in value as well as in time: three times
    // give the angles 0, 0.1 and 0.2. An empty list of times gives a curve with a path and no
    // keys.
    QuaternionCurve RotationCurve(const char* path, std::vector<float> times)
    {
        QuaternionCurve record;
        record.path = path;
        for (size_t i = 0; i < times.size(); ++i)
            record.curve.AddKey(RotationKey(times[i], 0.1f * static_cast<float>(i)));
        return record;
    }

    class AnimationClipTest : public AnimationObjectTest
    {
    protected:
        // The default name matters: its four characters fix the position of the compression flag
        // in the written bytes, and the console messages are matched against 'Walk'.
        AnimationClip* NewClip(const char* name = "Walk") { return ProduceNamed<AnimationClip>(name); }

        // A clip with every kind of content: curves of all five kinds, events, bounds and a muscle clip
        // constant with its bindings.
        AnimationClip* FilledClip()
        {
            AnimationClip* clip = NewClip();
            clip->m_AnimationType = AnimationClip::kGeneric;
            clip->m_SampleRate = 30.0f;
            clip->m_WrapMode = 2;
            clip->m_UseHighQualityCurve = false;
            clip->m_RotationCurves.push_back(RotationCurve("Hips/Spine", {0.0f, 0.5f, 1.25f}));
            Vector3Curve position;
            position.path = "Hips";
            position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3), Vector3f(0, 1, 0), Vector3f(0, 1, 0)));
            position.curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(4, 5, 6)));
            position.curve.m_PostInfinity = kCurveWrapRepeat;
            clip->m_PositionCurves.push_back(position);
            // A curve without path or keys takes the empty case through the round trip as well.
            clip->m_ScaleCurves.push_back(Vector3Curve());
            FloatCurve weight;
            weight.path = "Body";
            weight.attribute = "blendShape.Smile";
            weight.classID = 137;
            // The references in this clip use different instance IDs (-8, -2, -4, -6, -10, -12),
            // so the remapping test can tell from the recorded numbers which one was visited when.
            weight.script.SetInstanceID(-8);
            weight.curve.AddKey(Keyframe(0.25f, 1.0f, 2.0f, 3.0f));
            clip->m_FloatCurves.push_back(weight);
            PPtrCurve sprite;
            sprite.attribute = "m_Sprite";
            sprite.classID = 212;
            sprite.curve = {{0.0f, PPtr<Object>(-2)}, {0.5f, PPtr<Object>(-4)}};
            clip->m_PPtrCurves.push_back(sprite);
            AnimationEvent step;
            step.time = 0.75f;
            step.functionName = "OnStep";
            step.data = "left";
            step.objectReferenceParameter.SetInstanceID(-6);
            step.floatParameter = 1.5f;
            step.intParameter = 3;
            step.messageOptions = 1;
            clip->m_Events.push_back(step);
            clip->m_Bounds = AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f));

            // The muscle clip constant is built in the clip's own allocator, because the clip
            // releases that memory itself when it drops the constant; other tests follow this
            // through the allocator's block count.
            sorvik::memory::ChainedAllocator& blobs = clip->GetMuscleClipAllocator();
            // One streamed curve with two keys and one constant curve, so both kinds of data are
            // present in the constant.
            AnimationCurve curves[1];
            curves[0].AddKey(Keyframe(0.0f, 1.0f, 0.0f, 1.0f));
            curves[0].AddKey(Keyframe(1.0f, 2.0f, 1.0f, 0.0f));
            sorvik::ClipContent content;
            content.streamedKeys = sorvik::BuildStreamedKeys(curves, 1);
            content.streamedCurveCount = 1;
            content.constants = {7.0f};
            sorvik::ClipMuscleConstant* constant = blobs.Construct<sorvik::ClipMuscleConstant>(16);
            constant->m_Clip.Set(sorvik::CreateClip(content, blobs));
            // An arbitrary mark that the round-trip test looks for after reading.
            constant->m_IndexArray[3] = 1;
            clip->SetMuscleClip(constant);
            GenericBinding binding;
            binding.path = 11;
            binding.attribute = 22;
            binding.script.SetInstanceID(-10);
            binding.classID = 4;
            binding.customType = 2;
            // The second binding keeps its defaults, and its empty script reference shows up as
            // the 0 in the remapping test.
            clip->m_GenericBindings = {binding, GenericBinding()};
            clip->m_PPtrCurveMapping = {PPtr<Object>(-12)};
            return clip;
        }
    };

    // Fills a clip, writes it, reads it into a second clip and writes that one again. The single
    // checks in between show quickly which part went wrong; the final comparison of bytes covers
    // the written fields that have no check of their own.
    TEST_F(AnimationClipTest, ReadingWhatWasWrittenWritesTheSameBytes)
    {
        AnimationClip* source = FilledClip();
        const Bytes written = WriteClip(*source);
        // Starts under another name, so finding "Walk" afterwards proves that the name was read.
        AnimationClip* copy = NewClip("Other");
        ReadClip(written, *copy);

        EXPECT_STREQ(copy->GetName(), "Walk");
        EXPECT_EQ(copy->m_AnimationType, AnimationClip::kGeneric);
        ASSERT_EQ(copy->m_RotationCurves.size(), 1u);
        EXPECT_EQ(copy->m_RotationCurves[0].curve.GetKeyCount(), 3);
        EXPECT_EQ(copy->m_PositionCurves[0].curve.m_PostInfinity, kCurveWrapRepeat);
        EXPECT_EQ(copy->m_FloatCurves[0].script.GetInstanceID(), -8);
        EXPECT_EQ(copy->m_PPtrCurves[0].curve[1].value.GetInstanceID(), -4);
        EXPECT_EQ(copy->m_Events[0].functionName, "OnStep");
        EXPECT_EQ(copy->m_GenericBindings[0].customType, 2);
        ASSERT_NE(copy->GetMuscleClipConstant(), nullptr);
        EXPECT_EQ(copy->GetMuscleClipSize(), source->GetMuscleClipSize());
        EXPECT_EQ(copy->GetMuscleClipConstant()->m_IndexArray[3], 1);
        // A read curve evaluates from fresh caches.
        EXPECT_FLOAT_EQ(copy->m_FloatCurves[0].curve.Evaluate(0.25f), 1.0f);

        // Needs the same order, padding and defaults on both sides, since one differing byte
        // anywhere fails it.
        EXPECT_EQ(WriteClip(*copy), written);
    }

    // Looks classes up by ID and checks their place in the hierarchy, then asks for the former
    // field names under which older files stored two of the fields.
    TEST_F(AnimationClipTest, ClassesAreRegisteredUnderTheirIDsWithTheRenamesOfOlderFiles)
    {
        const ClassInfo* clip = GetClassInfo(AnimationClip::kClassID);
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->name, "AnimationClip");
        EXPECT_FALSE(clip->isAbstract);
        EXPECT_TRUE(IsDerivedFromClassID(AnimationClip::kClassID, Motion::kClassID));
        EXPECT_TRUE(IsDerivedFromClassID(Motion::kClassID, NamedObject::kClassID));
        EXPECT_TRUE(GetClassInfo(Motion::kClassID)->isAbstract);
        EXPECT_EQ(NewClip()->GetClassID(), 74);

        // The registry has to exist before the class hooks run, as they are what enters the
        // renames, and the names can be asked for until it is destroyed.
        CreateFieldRenameRegistry();
        CallClassInitializeHooks();
        // Turns the C strings into std::string, because comparing vectors of const char* would
        // compare addresses instead of text.
        auto formerNames = [](const char* field) {
            const std::vector<const char*> names = GetFormerFieldNames("AnimationClip", field);
            return std::vector<std::string>(names.begin(), names.end());
        };
        EXPECT_EQ(formerNames("m_Compressed"), (std::vector<std::string>{"m_UseCompression"}));
        EXPECT_EQ(formerNames("m_AnimationClipSettings"), (std::vector<std::string>{"m_MuscleClipInfo"}));
        DestroyFieldRenameRegistry();
    }

    // Records every reference it is shown and answers it shifted, so that write-back is visible.
    class RecordingRemapper : public GenerateIDFunctor
    {
    public:
        // A reference of -2 is answered with -102. An empty reference is recorded too, as 0.
        int GenerateInstanceID(int instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID - 100;
        }
        // In the order of the calls, with repeats kept.
        std::vector<int> seen;
    };

    // Runs the remapping twice over the same clip, first without and then with write-back. Both
    // runs must show the same IDs: had the first one stored its answers, the second would start
    // with -108 instead of -8.
    TEST_F(AnimationClipTest, RemappingVisitsEveryReferenceInOrder)
    {
        AnimationClip* clip = FilledClip();
        // The sprite curve gets a script of its own, so the expected list can show that a curve's
        // keys come before its script.
        clip->m_PPtrCurves[0].script.SetInstanceID(-14);
        for (bool writeBack : {false, true})
        {
            RecordingRemapper remapper;
            ReferenceRemapTransfer transfer(0, writeBack);
            transfer.SetGenerateIDFunctor(&remapper);
            clip->TransferRemapReferences(transfer);
            // Float curve scripts; reference keys, then their curve's script; binding scripts; the mapping;
            // event objects.
            EXPECT_EQ(remapper.seen, (std::vector<int>{-8, -2, -4, -14, -10, 0, -12, -6}));
        }
        // Two IDs less 100 each, from the second run.
        EXPECT_EQ(clip->m_PPtrCurves[0].curve[0].value.GetInstanceID(), -102);
        EXPECT_EQ(clip->m_PPtrCurves[0].curve[1].value.GetInstanceID(), -104);
        EXPECT_EQ(clip->m_Events[0].objectReferenceParameter.GetInstanceID(), -106);
    }

    // Generates the tree from an empty clip. The paths that pass through Array.data must still be
    // found, so the tree has to describe the element type of an array that has no elements.
    TEST_F(AnimationClipTest, TypeTreeDescribesTheStoredFields)
    {
        AnimationClip* clip = NewClip();
        TypeTree root;
        GenerateTypeTree(*clip, root, 0);
        EXPECT_EQ(root.m_Type, "AnimationClip");
        EXPECT_EQ(root.m_Version, 4);
        struct Expected
        {
            const char* path;
            const char* type;
            uint32_t metaFlags;
        };
        const Expected expected[] = {
            {"m_Compressed", "bool", 0x10},
            {"m_RotationCurves.Array.data.curve.m_Curve.Array.data.value", "Quaternionf", 0x200000},
            {"m_CompressedRotationCurves.Array.data.m_Slopes.m_BitSize", "UInt8", 0},
            {"m_PositionCurves.Array.data.curve.m_Curve.Array.data.inSlope", "Vector3f", 0x200000},
            {"m_FloatCurves.Array.data.script", "PPtr<ScriptAsset>", 0},
            {"m_PPtrCurves.Array.data.curve.Array.data.value", "PPtr<Object>", 0},
            {"m_Bounds.m_Extent", "Vector3f", 0x200000},
            {"m_MuscleClip", "ClipMuscleConstant", 0},
            {"m_ClipBindingConstant.genericBindings.Array.data.isPPtrCurve", "UInt8", 0},
            {"m_Events.Array.data.messageOptions", "int", 0},
        };
        for (const Expected& field : expected)
        {
            SCOPED_TRACE(field.path);
            const TypeTree* node = TypeTree::FindChildByPath(root, field.path);
            // Has to be an ASSERT, because the lines below dereference the node.
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->m_Type, field.type);
            // Compares just the two flag bits named in the table; a node may carry others without
            // failing.
            EXPECT_EQ(node->m_MetaFlag & 0x200010, field.metaFlags);
        }
        EXPECT_EQ(TypeTree::FindChildByPath(root, "m_RotationCurves.Array.data.curve")->m_Version, 2);
    }

    // Each case fills a new clip, calls PostLoad and reads the range. An empty clip gets 0 to 1. A
    // lone reference key at 0.5 still needs a length, so its range ends a sixtieth of a second
    // later.
    TEST_F(AnimationClipTest, RangeCoversKeysEventsAndTheLastReferenceSample)
    {
        struct Case
        {
            const char* name;
            std::function<void(AnimationClip&)> fill;
            float start, end;
        };
        const Case cases[] = {
            {"nothing", [](AnimationClip&) {}, 0.0f, 1.0f},
            {"one reference key",
             [](AnimationClip& clip) {
                 clip.m_PPtrCurves.resize(1);
                 clip.m_PPtrCurves[0].curve = {{0.5f, PPtr<Object>()}};
             },
             0.5f, 0.5f + 1.0f / 60.0f},
            {"empty curve beside keys",
             [](AnimationClip& clip) {
                 // The first curve stays empty and must not pull the start down to 0; the range
                 // comes from the second curve's keys at 0.2 and 1.0.
                 clip.m_ScaleCurves.resize(2);
                 clip.m_ScaleCurves[1].curve.AddKey(KeyframeTpl<Vector3f>(0.2f, Vector3f()));
                 clip.m_ScaleCurves[1].curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f()));
             },
             0.2f, 1.0f},
            {"events widen the keys",
             [](AnimationClip& clip) {
                 clip.m_FloatCurves.resize(1);
                 clip.m_FloatCurves[0].curve.AddKey(Keyframe(0.5f, 0.0f));
                 clip.m_FloatCurves[0].curve.AddKey(Keyframe(1.0f, 0.0f));
                 // The keys span 0.5 to 1.0, and one event lies on each side of them, so both ends
                 // have to move.
                 clip.m_Events.resize(2);
                 clip.m_Events[0].time = -0.5f;
                 clip.m_Events[1].time = 3.0f;
             },
             -0.5f, 3.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* clip = NewClip();
            c.fill(*clip);
            clip->PostLoad(0);
            EXPECT_FLOAT_EQ(clip->GetRange().first, c.start);
            EXPECT_FLOAT_EQ(clip->GetRange().second, c.end);
        }
    }

    // Code that changes keys or events directly must call PostLoad before GetRange shows the
    // change.
    TEST_F(AnimationClipTest, RangeIsCachedUntilTheNextPostLoad)
    {
        AnimationClip* clip = NewClip();
        clip->PostLoad(0);
        EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 1.0f));
        clip->m_Events.resize(1);
        clip->m_Events[0].time = 4.0f;
        // The new event at 4 is not seen yet, because the range was already computed by the call
        // above.
        EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 1.0f));
        clip->PostLoad(0);
        // With an event as its sole content the clip has a range of no length; the default of 0 to
        // 1 is for empty clips and is not merged in.
        EXPECT_EQ(clip->GetRange(), std::make_pair(4.0f, 4.0f));
    }

    // Types 1 to 3 are kept with all their data. For 0 and 4, CheckConsistency sets the type to 1
    // and drops the constant, its size, the bindings and the reference mapping together, so that
    // none of them is left describing data that is gone.
    TEST_F(AnimationClipTest, AnUnknownTypeLosesTheMuscleClipAndBecomesLegacy)
    {
        for (int type : {0, 1, 2, 3, 4})
        {
            SCOPED_TRACE(type);
            AnimationClip* clip = FilledClip();
            clip->m_AnimationType = type;
            clip->CheckConsistency();
            const bool known = type >= 1 && type <= 3;
            EXPECT_EQ(clip->m_AnimationType, known ? type : 1);
            EXPECT_EQ(clip->GetMuscleClipConstant() != nullptr, known);
            EXPECT_EQ(clip->GetMuscleClipSize() != 0, known);
            EXPECT_EQ(clip->m_GenericBindings.empty(), !known);
            EXPECT_EQ(clip->m_PPtrCurveMapping.empty(), !known);
            // The filled clip holds one block; for an unknown type it must be given back at once,
            // not merely unreferenced.
            EXPECT_EQ(clip->GetMuscleClipAllocator().GetBlockCount(), known ? 1 : 0);
        }
    }

    // Finds the constant in the written bytes by comparing with a clip that differs just in having
    // no constant of its own, then overwrites up to 2000 bytes of it. Reading must refuse the
    // constant, leave no memory behind and report the clip by name.
    TEST_F(AnimationClipTest, ACorruptMuscleClipIsRefusedWithTheClipsName)
    {
        AnimationClip* source = FilledClip();
        Bytes bytes = WriteClip(*source);
        // The constant's clip: streamed data count of the first array inside it, made far too large.
        AnimationClip* reference = FilledClip();
        reference->SetMuscleClip(nullptr);
        const Bytes withoutConstant = WriteClip(*reference);
        ASSERT_LT(withoutConstant.size(), bytes.size());
        size_t firstDifference = 0;
        // Stops at the recorded size of the constant, as the two clips are filled alike and
        // everything before that field is equal.
        while (bytes[firstDifference] == withoutConstant[firstDifference])
            ++firstDifference;
        // The size field differs first (recorded size vs 0); scribble over the constant that follows.
        for (size_t i = firstDifference + 4; i < bytes.size() && i < firstDifference + 4 + 2000; i += 4)
            std::memset(&bytes[i], 0xFF, 4);

        // Created before the read, so that the message is captured.
        ConsoleCapture console;
        AnimationClip* copy = NewClip();
        ReadClip(bytes, *copy);
        // The constant and its memory go together: a refused one leaves neither a pointer nor a
        // block.
        EXPECT_EQ(copy->GetMuscleClipConstant(), nullptr);
        EXPECT_EQ(copy->GetMuscleClipAllocator().GetBlockCount(), 0);
        EXPECT_TRUE(console.Contains("The animation clip 'Walk' cannot be loaded"));
    }

    // Writes curves with repeated, unordered or non-finite key times and checks how many keys
    // survive reading. For example 0, 0.5, 0.5, 2 keeps three keys, while 1, 0 keeps both because
    // they are merely put in order.
    TEST_F(AnimationClipTest, CurvesReadWithUnusableKeyTimesDropThoseKeys)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Keys go in as AddKey adds them: in time order, a repeated time or a time that is not finite
        // dropped (and reported).
        struct Case
        {
            std::vector<float> times;
            int keptKeys;
        };
        const Case cases[] = {
            {{0.0f, 0.5f, 1.0f, 2.0f}, 4},
            {{0.0f, 0.5f, 0.5f, 2.0f}, 3},
            {{1.0f, 0.0f}, 2},
            {{0.0f, nan}, 1},
            {{-inf, 1.0f}, 1},
        };
        for (const Case& c : cases)
        {
            AnimationClip* source = NewClip();
            source->m_FloatCurves.resize(1);
            source->m_FloatCurves[0].path = "Body";
            source->m_PositionCurves.resize(1);
            for (float time : c.times)
            {
                // The keys go straight into the array, since AddKey would already drop the bad
                // ones here and the written bytes would hold nothing to repair.
                source->m_FloatCurves[0].curve.m_Curve.push_back(Keyframe(time, 1.0f));
                source->m_PositionCurves[0].curve.m_Curve.push_back(KeyframeTpl<Vector3f>(time, Vector3f()));
            }
            ConsoleCapture console;
            AnimationClip* copy = NewClip();
            ReadClip(WriteClip(*source), *copy);
            const bool dropped = c.keptKeys < static_cast<int>(c.times.size());
            EXPECT_EQ(copy->m_FloatCurves[0].curve.GetKeyCount(), c.keptKeys);
            EXPECT_EQ(copy->m_PositionCurves[0].curve.GetKeyCount(), c.keptKeys);
            // One line for the float curve when a key was lost, and none when the keys were just
            // reordered.
            EXPECT_EQ(console.LinesContaining("The animation clip 'Walk' has a float curve 'Body' whose key times"), dropped ? 1 : 0);
            // The value is not compared; the call makes sure that a repaired curve can be
            // evaluated.
            copy->m_FloatCurves[0].curve.Evaluate(0.25f);
        }
    }

    // Every call of the clip-changed function, as (clip, whether the state list was the clip's).
    std::vector<std::pair<AnimationClip*, AnimationClipStateList*>>& ChangedCalls()
    {
        // The installed function is a bare function pointer with no place for a test's own data,
        // hence the static. It keeps its contents between tests, so a test has to clear it first.
        static std::vector<std::pair<AnimationClip*, AnimationClipStateList*>> calls;
        return calls;
    }

    void RecordClipChanged(AnimationClip* clip, AnimationClipStateList& states) { ChangedCalls().emplace_back(clip, &states); }

    // Follows the installed function over a clip's life: one call with the clip when it is loaded,
    // and one with a null clip when it is destroyed. Two nodes stay in the list throughout to show
    // that they are unlinked at the end.
    TEST_F(AnimationClipTest, StatesHearOfLoadsAndAreDetachedWhenTheClipGoes)
    {
        // Installed for the length of this test.
        ScopedInstall<AnimationClipChangedFunction> install(gAnimationClipChanged, &RecordClipChanged);
        ChangedCalls().clear();
        AnimationClip* clip = NewClip();
        AnimationClipStateNode first, second;
        clip->GetStateList().PushFront(first);
        clip->GetStateList().PushFront(second);
        clip->PostLoad(3);
        // Taken while the clip lives. After the destruction just the address is compared, and the
        // list is not touched through it.
        AnimationClipStateList* states = &clip->GetStateList();
        ASSERT_EQ(ChangedCalls().size(), 1u);
        EXPECT_EQ(ChangedCalls()[0], std::make_pair(clip, states));

        DestroySingleObject(clip);
        ASSERT_EQ(ChangedCalls().size(), 2u);
        // A null clip with the same list tells the receiver that the clip of these states is going
        // away.
        EXPECT_EQ(ChangedCalls()[1], std::make_pair(static_cast<AnimationClip*>(nullptr), states));
        // Nodes the function left in the list are unlinked, so their states outlive the clip safely.
        EXPECT_FALSE(first.IsLinked());
        EXPECT_FALSE(second.IsLinked());
    }

    // Writing changes the clip here: the first write creates a default constant and leaves it in
    // the clip's allocator, one block in all. The second write must reuse it and give the same
    // bytes, as must a clip read from them.
    TEST_F(AnimationClipTest, WritingAClipWithoutConstantWritesADefaultOneAndKeepsIt)
    {
        AnimationClip* clip = NewClip();
        const Bytes first = WriteClip(*clip);
        EXPECT_EQ(clip->GetMuscleClipAllocator().GetBlockCount(), 1);
        EXPECT_EQ(WriteClip(*clip), first);
        AnimationClip* copy = NewClip();
        ReadClip(first, *copy);
        EXPECT_EQ(WriteClip(*copy), first);
    }

    // With m_Compressed set, the rotation curves travel in the packed list and are unpacked on
    // reading. Writing must leave the source's own curves as they were.
    TEST_F(AnimationClipTest, CompressedClipsKeepTheirRotationCurvesInPackedForm)
    {
        AnimationClip* source = NewClip();
        source->m_Compressed = true;
        source->m_RotationCurves = {RotationCurve("A", {0.0f, 0.5f, 1.25f}), RotationCurve("B", {0.25f})};
        Bytes bytes = WriteClip(*source);
        EXPECT_EQ(source->m_RotationCurves.size(), 2u);

        AnimationClip* copy = NewClip();
        // Five curves are already in place, so ending with two shows that reading replaces the
        // list and does not add to it.
        copy->m_RotationCurves.resize(5);
        ReadClip(bytes, *copy);
        ASSERT_EQ(copy->m_RotationCurves.size(), 2u);
        EXPECT_EQ(copy->m_RotationCurves[0].path, "A");
        EXPECT_EQ(copy->m_RotationCurves[1].path, "B");
        ASSERT_EQ(copy->m_RotationCurves[0].curve.GetKeyCount(), 3);
        // 1.25 is a whole number of hundredths, the unit in which packed times are stored, so it
        // comes back unchanged.
        EXPECT_FLOAT_EQ(copy->m_RotationCurves[0].curve.GetKey(2).time, 1.25f);

        // The flag selects the list: with it cleared, the (empty) plain list is read and the packed one
        // ignored.
        bytes[kCompressedFlagOffset] = 0;
        // Reads the same bytes again with nothing but the flag changed.
        AnimationClip* plain = NewClip();
        ReadClip(bytes, *plain);
        EXPECT_TRUE(plain->m_RotationCurves.empty());
    }

    // The opposite case: the curves were written in the plain list and the flag then claims that
    // they are packed. The packed list is empty, so the clip ends up with no rotation curves.
    TEST_F(AnimationClipTest, APackedFlagIgnoresThePlainRotationCurves)
    {
        AnimationClip* source = NewClip();
        source->m_RotationCurves = {RotationCurve("A", {0.0f, 1.0f})};
        Bytes bytes = WriteClip(*source);
        // Byte 12 follows four bytes of name length, the four characters of "Walk" and four bytes
        // of type; a name of another length would move the flag.
        bytes[kCompressedFlagOffset] = 1;
        AnimationClip* copy = NewClip();
        ReadClip(bytes, *copy);
        EXPECT_TRUE(copy->m_Compressed);
        EXPECT_TRUE(copy->m_RotationCurves.empty());
    }

    // Two curves with negative times give a single report, since it is made once for the clip. A
    // time of -0.000001 passes as zero, and a curve without keys is accepted.
    TEST_F(AnimationClipTest, NegativeKeyTimesAreReportedOncePerCompression)
    {
        struct Case
        {
            std::vector<std::vector<float>> curves;
            int reports;
        };
        const Case cases[] = {
            {{{-0.5f, 0.0f}, {-1.0f, 1.0f}}, 1},
            {{{-0.000001f, 1.0f}}, 0},
            {{{}, {0.0f}}, 0},
        };
        for (const Case& c : cases)
        {
            AnimationClip* clip = NewClip("Jump");
            for (const std::vector<float>& times : c.curves)
                clip->m_RotationCurves.push_back(RotationCurve("A", times));
            ConsoleCapture console;
            std::vector<CompressedAnimationCurve> packed;
            clip->CompressRotationCurves(packed);
            // Each curve yields a packed one, even when it has no keys, so the two lists stay
            // parallel.
            EXPECT_EQ(packed.size(), c.curves.size());
            EXPECT_EQ(console.LinesContaining("Animation Clip Jump contains negative time keys"), c.reports);
        }
    }

    // Packed times are steps from key to key. 0, 0.5, 1.25 is stored as 0, 50, 75 and adds up to
    // the same times again, while 0.333 is cut to 33 hundredths.
    TEST(PackedVectorTest, KeyTimesAreHundredthsFromTheEarlierOfZeroAndTheFirstKey)
    {
        struct Case
        {
            std::vector<float> times;
            std::vector<uint32_t> items;
            std::vector<float> decoded;
        };
        // In the last case the steps start from -0.5, but unpacking starts from 0, so the keys
        // return as 0 and 1: the distance is kept and the curve moves half a second later.
        const Case cases[] = {
            {{0.0f, 0.5f, 1.25f}, {0, 50, 75}, {0.0f, 0.5f, 1.25f}},
            {{0.333f}, {33}, {0.33f}},
            {{-0.5f, 0.5f}, {0, 100}, {0.0f, 1.0f}},
        };
        for (const Case& c : cases)
        {
            QuaternionCurve curve;
            for (float time : c.times)
                curve.curve.AddKey(RotationKey(time, 0.0f));
            CompressedAnimationCurve packed;
            packed.CompressQuaternionCurve(curve);
            EXPECT_EQ(packed.m_Times.Unpack(), c.items);
            QuaternionCurve decoded;
            ASSERT_TRUE(packed.DecompressQuaternionCurve(decoded));
            ASSERT_EQ(decoded.curve.GetKeyCount(), static_cast<int>(c.decoded.size()));
            for (size_t i = 0; i < c.decoded.size(); ++i)
                EXPECT_FLOAT_EQ(decoded.curve.GetKey(static_cast<int>(i)).time, c.decoded[i]);
        }
    }

    // Two keys with equal slopes on both sides need 2 * 4 = 8 items. As soon as one key has
    // different slopes, both sides are stored for the whole curve, which makes 16.
    TEST(PackedVectorTest, SlopesAreStoredOncePerKeyUnlessSomeKeyBreaksThem)
    {
        QuaternionCurve curve = RotationCurve("A", {0.0f, 1.0f});
        CompressedAnimationCurve packed;
        packed.CompressQuaternionCurve(curve);
        EXPECT_EQ(packed.m_Slopes.m_NumItems, 8u);
        EXPECT_EQ(packed.m_Slopes.m_BitSize, 6);

        // A single component of a single key is enough to break the equality.
        curve.curve.m_Curve[1].outSlope.x = 1.0f;
        // Packs into the same object again; the old 8 items must be replaced.
        packed.CompressQuaternionCurve(curve);
        EXPECT_EQ(packed.m_Slopes.m_NumItems, 16u);
        QuaternionCurve decoded;
        ASSERT_TRUE(packed.DecompressQuaternionCurve(decoded));
        // 1.0 is the largest slope in the curve and comes back almost exactly. The 0 below lies
        // inside the range, which 6 bits divide into 63 steps, so it is allowed an error of 1.5 /
        // 63, about 0.024.
        EXPECT_NEAR(decoded.curve.GetKey(1).outSlope.x, 1.0f, 1e-6f);
        EXPECT_NEAR(decoded.curve.GetKey(1).inSlope.x, 0.0f, 1.5f / 63.0f);
    }

    TEST(CompressedAnimationCurveTest, TimesBeyondWhatTheIntegersHoldSaturate)
    {
        // Key times past 2^32 hundredths hold the last step; a NaN component packs as the lowest one.
        QuaternionCurve curve;
        // Set directly, so that the extreme values reach the packing as they are. 1.0e8 seconds
        // are 1.0e10 hundredths, more than the 4294967295 that 32 bits can hold.
        curve.curve.m_Curve = {RotationKey(0.0f, 0.0f), RotationKey(1.0e8f, 0.0f)};
        curve.curve.m_Curve[1].value.y = std::numeric_limits<float>::quiet_NaN();
        CompressedAnimationCurve packed;
        packed.CompressQuaternionCurve(curve);
        EXPECT_EQ(packed.m_Times.Unpack(), (std::vector<uint32_t>{0, std::numeric_limits<uint32_t>::max()}));
        QuaternionCurve decoded;
        ASSERT_TRUE(packed.DecompressQuaternionCurve(decoded));
        // The lowest step of a rotation component stands for -1, so that is what the NaN turns
        // into.
        EXPECT_NEAR(decoded.curve.GetKey(1).value.y, -1.0f, 1e-6f);
    }

    // Starts from a correctly packed curve, breaks one field at a time and expects decoding to
    // fail. The input may come from a file, so the counts, bit sizes and data have to agree before
    // keys are made from them.
    TEST(PackedVectorTest, InconsistentPackedCurvesDecodeToNoKeys)
    {
        QuaternionCurve curve = RotationCurve("A", {0.0f, 1.0f});
        CompressedAnimationCurve good;
        good.CompressQuaternionCurve(curve);
        // In order: a third time without a third value, far more values than there is data for,
        // data cut to 4 bytes, 12 slope items where two keys need 8 or 16, and two bit sizes wider
        // than the 32-bit integers being packed.
        const std::function<void(CompressedAnimationCurve&)> faults[] = {
            [](CompressedAnimationCurve& c) { c.m_Times.m_NumItems = 3; },
            [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 0x40000000; },
            [](CompressedAnimationCurve& c) { c.m_Values.m_Data.resize(4); },
            [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 12; },
            [](CompressedAnimationCurve& c) { c.m_Slopes.m_BitSize = 200; },
            [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 40; },
        };
        for (size_t i = 0; i < std::size(faults); ++i)
        {
            SCOPED_TRACE(i);
            // A new copy each time, so the faults do not add up.
            CompressedAnimationCurve bad = good;
            faults[i](bad);
            // Starts out holding two keys, so the count of 0 below proves that a failed decode
            // empties its target.
            QuaternionCurve decoded = curve;
            EXPECT_FALSE(bad.DecompressQuaternionCurve(decoded));
            EXPECT_EQ(decoded.curve.GetKeyCount(), 0);
        }
    }

    // Users of a motion that record "OnDidModifyMotion" and, when asked, leave every list they are in.
    class MotionUsersTest : public AnimationClipTest
    {
    protected:
        // The message handler must exist before a callback can be registered, and its tables are
        // built after that so that they include it. The statics are reset because they keep their
        // values from the test before.
        void SetUp() override
        {
            AnimationClipTest::SetUp();
            CreateMessageHandler();
            RegisterMessageCallback(AnimationClip::kClassID, kDidModifyMotion, &Receive, kMessageParameterNone);
            BuildMessageHandlerTables();
            Received().clear();
            LeaveWhenTold() = false;
        }
        // The handler goes last, because objects that are destroyed while the fixture is torn down
        // may still send messages.
        void TearDown() override
        {
            AnimationClipTest::TearDown();
            DestroyMessageHandler();
        }

        // Static because Receive is registered as a plain function and has no fixture object to
        // write to.
        static std::vector<Object*>& Received()
        {
            static std::vector<Object*> received;
            return received;
        }
        static bool& LeaveWhenTold()
        {
            static bool leave = false;
            return leave;
        }
        // Notes the receiver and, if asked, clears its user list. That also removes it from the
        // motion's list while the motion is still going through that list, which is the situation
        // the test is after.
        static void Receive(Object* receiver, int, MessageData&)
        {
            Received().push_back(receiver);
            if (LeaveWhenTold())
                static_cast<AnimationClip*>(receiver)->GetUserList().Clear();
        }
    };

    // Links three users to a motion and triggers a change, once with users that stay and once with
    // users that leave when told. Both runs must reach C, B and A exactly once. Going from the
    // last entry to the first is what allows an entry to disappear on the way.
    TEST_F(MotionUsersTest, EveryUserHearsOfAChangeOnceEvenWhenUsersLeaveMeanwhile)
    {
        for (bool leave : {false, true})
        {
            SCOPED_TRACE(leave);
            AnimationClip* motion = NewClip();
            std::vector<AnimationClip*> users = {NewClip("A"), NewClip("B"), NewClip("C")};
            // The link is stored on both sides, in the motion's list and in the user's.
            for (AnimationClip* user : users)
                motion->AddObjectUser(user->GetUserList());
            Received().clear();
            LeaveWhenTold() = leave;
            motion->PostLoad(3);
            // Last entry first.
            EXPECT_EQ(Received(), (std::vector<Object*>{users[2], users[1], users[0]}));
            EXPECT_EQ(motion->GetUserList().GetUserCount(), leave ? 0 : 3);

            // Turned off before the destruction, so the next count shows just who was still
            // linked: nobody if the users left, otherwise all three.
            LeaveWhenTold() = false;
            Received().clear();
            DestroySingleObject(motion);
            EXPECT_EQ(Received().size(), leave ? 0u : 3u);
            // Holds in both runs, as a destroyed motion must not stay behind in a user's list.
            for (AnimationClip* user : users)
                EXPECT_EQ(user->GetUserList().GetUserCount(), 0);
        }
    }

    // Each link has an entry in both lists, and each entry knows where its mirror is. Removing one
    // fills the hole with the last entry, so the moved entry's mirror must be updated or the next
    // removal would hit the wrong place.
    TEST_F(AnimationClipTest, UserListsUnlinkBothSides)
    {
        AnimationClip* a = NewClip();
        AnimationClip* b = NewClip();
        AnimationClip* c = NewClip();
        AnimationClip* d = NewClip();
        // The list of a becomes b, c, d. Clearing b moves d to the front, giving d, c; clearing d
        // then leaves c.
        ObjectUserList::AddUser(a->GetUserList(), b->GetUserList());
        ObjectUserList::AddUser(a->GetUserList(), c->GetUserList());
        ObjectUserList::AddUser(a->GetUserList(), d->GetUserList());
        b->GetUserList().Clear();
        ASSERT_EQ(a->GetUserList().GetUserCount(), 2);
        // The last entry moved into the hole and its mirror learned the new place.
        EXPECT_EQ(&a->GetUserList().GetUser(0), d);
        // Works just if d learned that its mirror now sits at index 0 instead of 2.
        d->GetUserList().Clear();
        ASSERT_EQ(a->GetUserList().GetUserCount(), 1);
        EXPECT_EQ(&a->GetUserList().GetUser(0), c);
        // Clears from the other side this time, which must empty the list of c as well.
        a->GetUserList().Clear();
        EXPECT_EQ(c->GetUserList().GetUserCount(), 0);
    }
}

namespace
{
    // Every dispatched event as (time, state, target).
    struct DispatchedEvent
    {
        float time;
        AnimationState* state;
        Component* target;
        // The times are compared exactly, which holds because they are copied and not computed.
        bool operator==(const DispatchedEvent&) const = default;
    };

    std::vector<DispatchedEvent>& DispatchedEvents()
    {
        // Shared by the tests below and kept between them, so each one clears it before firing
        // events.
        static std::vector<DispatchedEvent> events;
        return events;
    }

    // Keeps the event's time to identify it; the events in a test have different times.
    void RecordDispatch(AnimationEvent& event, AnimationState* state, Component& target)
    {
        DispatchedEvents().push_back({event.time, state, &target});
    }

    // Fires the events between pairs of times and compares what was sent, including the order.
    // Forward playback sends an event when previous < time <= current, with an event at 0 also
    // sent when playback starts there.
    TEST_F(AnimationClipTest, EventsPassedBetweenTwoTimesAreSentInListOrder)
    {
        ScopedInstall<AnimationEventDispatchFunction> install(gAnimationEventDispatch, &RecordDispatch);
        AnimationClip* clip = NewClip();
        for (float time : {0.0f, 0.5f, 0.95f})
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = "OnMark";
            clip->m_Events.push_back(event);
        }
        Component target(kMemBaseObject);

        struct Case
        {
            float previous, current;
            std::vector<float> sent;
        };
        // When the current time is the smaller one, the events after the previous time come first
        // and then those before the current: from 0.6 to 0.5 that is 0.95 and 0.0, while the event
        // at 0.5 itself is not sent.
        const Case cases[] = {
            {0.5f, 0.5f, {}},                 // no time passed
            {0.0f, 0.5f, {0.0f, 0.5f}},       // playback starting at 0 has passed an event at 0
            {0.1f, 0.5f, {0.5f}},             // the start is exclusive, the end inclusive
            {0.5f, 1.0f, {0.95f}},
            {0.9f, 0.1f, {0.95f, 0.0f}},      // wrapped: the tail first, then the head
            {0.6f, 0.5f, {0.95f, 0.0f}},      // backwards: after the previous time, then before the current
            {-0.5f, 0.0f, {0.0f}},
        };
        for (const Case& c : cases)
        {
            DispatchedEvents().clear();
            clip->FireAnimationEvents(target, c.previous, c.current);
            std::vector<DispatchedEvent> expected;
            // The call passes no animation state, so the dispatch function must receive null for
            // it.
            for (float time : c.sent)
                expected.push_back({time, nullptr, &target});
            EXPECT_EQ(DispatchedEvents(), expected) << "from " << c.previous << " to " << c.current;
        }
    }

    // Without an installed function, firing must do nothing and must not fail. The event at 0.25
    // lies within the fired span, so it would be sent if there were a receiver.
    TEST_F(AnimationClipTest, EventsAreDroppedWhileNoDispatchIsInstalled)
    {
        AnimationClip* clip = NewClip();
        AnimationEvent event;
        event.time = 0.25f;
        clip->m_Events.push_back(event);
        Component target(kMemBaseObject);
        // Removes what an earlier test may have recorded, which would otherwise fail the check for
        // emptiness.
        DispatchedEvents().clear();
        clip->FireAnimationEvents(target, 0.0f, 1.0f);
        EXPECT_TRUE(DispatchedEvents().empty());
    }
}
