/*
 * Exercises the muscle clip constant through its binary stream and its type tree, together with
 * the defaults and numbering of the human pose inside it. Write and Read go through an in-memory
 * cache, and WordAt and PutWord inspect or damage single words at offsets computed from the layout
 * constants. FilledConstant builds a clip with streamed, dense and constant curves and serialises
 * it once in SetUp; its tests then alter copies of those bytes. A successful read is judged by
 * writing it again and comparing bytes, a refused one by its null result, console message and
 * empty allocator.
 */
#include "Runtime/Animation/clip/ClipBuilder.h"
#include "Runtime/Animation/clip/ClipMuscleConstant.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace sorvik;

namespace
{
    using Bytes = std::vector<uint8_t>;

    // In stream order: the root transform (three float4, 48), two look-at vectors, the goal count
    // and four goals of 56 (a transform and two weights), two hands (transform, finger count, 20
    // fingers, four floats), then the muscle count and 52 muscles. That is 48 + 16 + 16 + 4 + 224
    // + 296 + 4 + 208 = 816. A new serialised field in the pose shifts each offset derived from
    // this.
    constexpr size_t kDeltaPoseBytes = 48 + 16 + 16 + 4 + 4 * 56 + 2 * (48 + 4 + 80 + 16) + 4 + 52 * 4;
    // A clip without curves still writes its counts and scalars: 8 bytes for the streamed part, 20
    // for the dense part, 4 for the constant count and 4 for the binding count, 36 in all.
    constexpr size_t kEmptyClipBytes = 8 + 20 + 4 + 4;
    // Between the pose and the index array lie five transforms, the average speed, the clip and
    // six floats: 816 + 240 + 16 + 36 + 24 = 1132. This holds for an empty clip only.
    constexpr size_t kIndexArrayOffset = kDeltaPoseBytes + 5 * 48 + 16 + kEmptyClipBytes + 6 * 4;
    // The index array with its count, an empty delta array's count, and ten bools padded to 12:
    // 1132 + 4 + 536 + 4 + 12 = 1688.
    constexpr size_t kDefaultConstantBytes = kIndexArrayOffset + 4 + 134 * 4 + 4 + 12;

    // The constant is not const because writing puts a default clip and binding, taken from the
    // allocator, where those pointers are null.
    Bytes Write(ClipMuscleConstant& constant, memory::ChainedAllocator& allocator)
    {
        DynamicArray<uint8_t> buffer;
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer;
        transfer.Init(0).InitWrite(cacher);
        EXPECT_TRUE(WriteClipMuscleConstant(transfer, constant, allocator));
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        return Bytes(buffer.begin(), buffer.end());
    }

    // The stream buffer dies on return while callers keep using the result, so everything the
    // constant points to has to be in the allocator. A recordedSize of 0 stands for the real
    // length of the bytes.
    ClipMuscleConstant* Read(const Bytes& bytes, memory::ChainedAllocator& allocator, uint64_t recordedSize = 0)
    {
        DynamicArray<uint8_t> buffer;
        buffer.Assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.Size());
        ClipMuscleConstant* constant = ReadClipMuscleConstant(transfer, allocator, recordedSize == 0 ? bytes.size() : recordedSize, "Walk");
        transfer.GetCachedReader().End();
        return constant;
    }

    // Copied with memcpy because a byte offset into the vector need not be aligned for a uint32_t.
    uint32_t WordAt(const Bytes& bytes, size_t offset)
    {
        uint32_t word;
        std::memcpy(&word, bytes.data() + offset, sizeof(word));
        return word;
    }

    void PutWord(Bytes& bytes, size_t offset, uint32_t word) { std::memcpy(bytes.data() + offset, &word, sizeof(word)); }

    // A constant that uses every field, its clip keyed with all three stores.
    class FilledConstant : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            constant = source.Construct<ClipMuscleConstant>();
            constant->m_DeltaPose.m_RootX.t = {1.0f, 2.0f, 3.0f, 0.0f};
            constant->m_DeltaPose.m_GoalArray[2].m_WeightR = 0.5f;
            constant->m_DeltaPose.m_RightHandPose.m_DoFArray[19] = 0.25f;
            constant->m_DeltaPose.m_DoFArray[51] = -0.75f;
            constant->m_MotionStopX.q = {0.0f, 1.0f, 0.0f, 0.0f};
            constant->m_AverageSpeed = {0.5f, 0.0f, 1.5f, 0.0f};
            constant->m_StopTime = 2.5f;
            constant->m_CycleOffset = 0.1f;
            constant->m_IndexArray[0] = 0;
            // Five curves make 4 the highest index a slot may hold; the corruption test uses 5 as
            // the first one refused.
            constant->m_IndexArray[133] = 4;
            constant->m_LoopTime = true;
            constant->m_KeepOriginalPositionY = false;
            constant->m_HeightFromFeet = true;

            AnimationCurve curves[2];
            // The outgoing slope of 2 makes the segment a true cubic. Halfway to the next key it
            // gives 0.5 * 1 + 0.125 * 2 + 0.5 * 3 = 2.25, where a straight line would give 2.
            curves[0].AddKey(Keyframe(0.0f, 1.0f, 0.0f, 2.0f));
            curves[0].AddKey(Keyframe(1.0f, 3.0f, 0.0f, 0.0f));
            curves[1].AddKey(Keyframe(0.0f, -1.0f, 0.0f, 0.0f));
            ClipContent content;
            content.streamedKeys = BuildStreamedKeys(curves, 2);
            content.streamedCurveCount = 2;
            content.denseFrameCount = 2;
            content.denseCurveCount = 2;
            content.denseSampleRate = 30.0f;
            // Samples are stored frame by frame, so frame 0 holds 1 and 2 and frame 1 holds 3 and
            // 4. The count has to equal frames times curves, here 2 * 2.
            content.denseSamples = {1.0f, 2.0f, 3.0f, 4.0f};
            content.constants = {9.0f};
            Clip* clip = CreateClip(content, source);
            ValueConstant* bindings = static_cast<ValueConstant*>(source.Allocate(5 * sizeof(ValueConstant), 4));
            // One binding per curve, two streamed, two dense and one constant. The distinct IDs
            // let a test tell that a given element came back in its own place.
            for (uint32_t i = 0; i < 5; ++i)
                bindings[i] = {1000 + i, 7, kFloatType, i};
            clip->m_Binding->m_ValueArray.m_Count = 5;
            clip->m_Binding->m_ValueArray.m_Data.Set(bindings);
            constant->m_Clip.Set(clip);

            ValueDelta* deltas = static_cast<ValueDelta*>(source.Allocate(5 * sizeof(ValueDelta), 4));
            for (int i = 0; i < 5; ++i)
                deltas[i] = {float(i), float(-i)};
            constant->m_ValueArrayDelta.m_Count = 5;
            constant->m_ValueArrayDelta.m_Data.Set(deltas);
            // Serialised last, after the clip and deltas are attached, so that the tests compare
            // against the complete constant.
            bytes = Write(*constant, source);
        }

        memory::ChainedAllocator source{memory::ChainedAllocator::kAssetBlockSize};
        ClipMuscleConstant* constant = nullptr;
        Bytes bytes;
    };
}

TEST(HumanPose, DefaultsToIdentityTransformsAndZeroValues)
{
    const HumanPose pose;
    const xform identity;
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    EXPECT_EQ(identity.q, (float4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(identity.s, (float4{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(pose.m_RootX, identity);
    EXPECT_EQ(pose.m_LookAtWeight, (float4{0.0f, 0.0f, 0.0f, 0.0f}));
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        EXPECT_EQ(goal.m_X, identity);
        EXPECT_EQ(goal.m_WeightT + goal.m_WeightR, 0.0f);
    }
    for (const HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        EXPECT_EQ(hand->m_GrabX, identity);
        for (float value : hand->m_DoFArray)
            EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(hand->m_Override + hand->m_CloseOpen + hand->m_InOut + hand->m_Grab, 0.0f);
    }
    for (float value : pose.m_DoFArray)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(alignof(HumanPose), 16u);
}

TEST(HumanPose, MuscleOrderAndMaskBitsNameTheDocumentedParts)
{
    struct Case
    {
        int muscle;
        const char* name;
    };
    // Most of these indices begin a body part, so a muscle inserted or dropped shifts a later
    // name: 18 body and head, 8 for each leg and 9 for each arm add up to 52.
    for (const Case& c : {Case{0, "Spine Front-Back"}, Case{17, "Jaw Left-Right"}, Case{18, "Left Upper Leg Front-Back"},
                          Case{26, "Right Upper Leg Front-Back"}, Case{34, "Left Shoulder Down-Up"},
                          Case{43, "Right Shoulder Down-Up"}, Case{51, "Right Hand In-Out"}})
        EXPECT_STREQ(kBodyMuscleNames[c.muscle], c.name) << c.muscle;
    EXPECT_EQ(kHumanGoalChains[kRightHandGoal].bone, 18);
    EXPECT_EQ(kHumanGoalChains[kLeftFootGoal].middle, 3);
    // The full mask: the root, 52 muscles, 4 goals and two hands; bits 59 to 63 name nothing.
    EXPECT_EQ(kFullHumanPoseMask, (uint64_t(1) << 59) - 1);
    // Bit 0 is the root, so muscles take bits 1 to 52, goals 53 to 56 and hands 57 and 58. Each
    // check takes the last bit of its group, where an overlap or gap would show.
    EXPECT_EQ(HumanPoseMaskBit(kMaskFirstMuscleBit + 51), HumanPoseMaskBit(52));
    EXPECT_EQ(HumanPoseMaskBit(kMaskFirstGoalBit + kRightHandGoal), HumanPoseMaskBit(56));
    EXPECT_EQ(HumanPoseMaskBit(kMaskRightHandBit), HumanPoseMaskBit(58));
}

TEST(ClipMuscleConstant, DefaultsAndItsWrittenFormAreThoseOfTheTable)
{
    memory::ChainedAllocator allocator(memory::ChainedAllocator::kAssetBlockSize);
    ClipMuscleConstant constant;
    EXPECT_EQ(constant.m_StopTime, 1.0f);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    EXPECT_FALSE(constant.m_KeepOriginalPositionXZ);
    EXPECT_TRUE(constant.m_Clip.IsNull());

    // A marker unlike the default of -1, to be found at 1132 + 4 + 7 * 4 = 1164.
    constant.m_IndexArray[7] = 3;
    const Bytes bytes = Write(constant, allocator);
    ASSERT_EQ(bytes.size(), kDefaultConstantBytes);
    // Writing gave the constant a clip and its clip a binding.
    ASSERT_FALSE(constant.m_Clip.IsNull());
    EXPECT_FALSE(constant.m_Clip->m_Binding.IsNull());
    // Walks back from the end of the pose over the muscles, their count, the right hand's four
    // floats and its 20 fingers: 816 - 4 - 208 - 16 - 80 - 4 = 504. The left hand's count is one
    // hand of 148 bytes earlier, at 356.
    const size_t rightFingerCount = kDeltaPoseBytes - 4 - 52 * 4 - 4 * 4 - 20 * 4 - 4;
    EXPECT_EQ(WordAt(bytes, rightFingerCount), 20u);
    EXPECT_EQ(WordAt(bytes, rightFingerCount - (48 + 4 + 80 + 16)), 20u);
    EXPECT_EQ(WordAt(bytes, kDeltaPoseBytes - 52 * 4 - 4), 52u);
    EXPECT_EQ(WordAt(bytes, 48 + 32), 4u);
    EXPECT_EQ(WordAt(bytes, kIndexArrayOffset), 134u);
    EXPECT_EQ(WordAt(bytes, kIndexArrayOffset + 4 + 7 * 4), 3u);
    EXPECT_EQ(WordAt(bytes, kIndexArrayOffset + 4 + 134 * 4), 0u);  // no value deltas
    // The ten bools, then two bytes of alignment.
    EXPECT_EQ(bytes[kDefaultConstantBytes - 12 + 7], 1u);
}

TEST(ClipMuscleConstant, ADefaultConstantReadsBackAsTheDefaultWithAZeroClip)
{
    memory::ChainedAllocator writer(memory::ChainedAllocator::kAssetBlockSize);
    ClipMuscleConstant original;
    const Bytes bytes = Write(original, writer);

    memory::ChainedAllocator reader(memory::ChainedAllocator::kAssetBlockSize);
    ClipMuscleConstant* read = Read(bytes, reader);
    ASSERT_NE(read, nullptr);
    const Clip* clip = read->m_Clip.Get();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(GetClipCurveCount(*clip), 0u);
    EXPECT_TRUE(clip->m_StreamedClip.data.m_Data.IsNull());
    EXPECT_EQ(clip->m_Binding->m_ValueArray.m_Count, 0u);
    EXPECT_TRUE(read->m_ValueArrayDelta.m_Data.IsNull());
    EXPECT_EQ(read->m_DeltaPose.m_RootX, xform());
    EXPECT_EQ(read->m_StopTime, 1.0f);
    // -1 marks a slot without a curve, which is why the default index array is accepted beside a
    // clip that has none.
    EXPECT_EQ(read->m_IndexArray[133], -1);
    EXPECT_TRUE(read->m_KeepOriginalPositionY);
    EXPECT_EQ(Write(*read, reader), bytes);
}

TEST_F(FilledConstant, RoundTripsByteForByteAndSamplesAsTheOriginal)
{
    memory::ChainedAllocator reader(memory::ChainedAllocator::kAssetBlockSize);
    ClipMuscleConstant* read = Read(bytes, reader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Write(*read, reader), bytes);

    EXPECT_EQ(read->m_DeltaPose.m_GoalArray[2].m_WeightR, 0.5f);
    EXPECT_EQ(read->m_DeltaPose.m_RightHandPose.m_DoFArray[19], 0.25f);
    EXPECT_EQ(read->m_IndexArray[133], 4);
    EXPECT_EQ(read->m_ValueArrayDelta[4].m_Stop, -4.0f);
    EXPECT_EQ(read->m_Clip->m_Binding->m_ValueArray[3].m_ID, 1003u);
    EXPECT_FALSE(read->m_KeepOriginalPositionY);

    memory::SorvikAllocator heap(kMemAnimation);
    for (ClipMuscleConstant* sampled : {constant, read})
    {
        const Clip& clip = *sampled->m_Clip;
        ClipMemory* memory = CreateClipMemory(clip, GetClipCurveCount(clip), heap);
        ClipOutput* output = CreateClipOutput(GetClipCurveCount(clip), heap);
        EvaluateClip(clip, 0.5f, *memory, *output);
        // Values come out streamed first, then dense, then constant. The time 0.5 lies past the
        // last dense frame at 1/30 of a second, so the dense curves hold that frame's 3 and 4.
        // EXPECT does not leave the test on a mismatch, so the two destroy calls below still run.
        EXPECT_EQ(std::vector<float>(output->m_Values, output->m_Values + 5), (std::vector<float>{2.25f, -1.0f, 3.0f, 4.0f, 9.0f}));
        DestroyClipMemory(memory, heap);
        DestroyClipOutput(output, heap);
    }
}

TEST_F(FilledConstant, StaticVectorCountsAboveTheCapacityKeepTheStreamInStep)
{
    // Two surplus goals after the four that fit: they are skipped, and everything after reads unchanged.
    Bytes longer = bytes;
    const size_t goalCount = 48 + 32;
    PutWord(longer, goalCount, 6);
    // The count at 80 and the four goals that fit end at 80 + 4 + 224 = 308, where the left hand
    // would otherwise begin. Without the skip, the 112 surplus bytes would be read as hand data.
    const size_t goalsEnd = goalCount + 4 + 4 * 56;
    std::vector<uint8_t> surplus(2 * 56, 0xAB);
    longer.insert(longer.begin() + goalsEnd, surplus.begin(), surplus.end());

    memory::ChainedAllocator reader(memory::ChainedAllocator::kAssetBlockSize);
    ClipMuscleConstant* read = Read(longer, reader);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Write(*read, reader), bytes);
}

TEST_F(FilledConstant, EveryTruncationIsRefusedWithAnErrorNamingTheClip)
{
    // The last two bytes are the alignment after the bools, which holds no data.
    const size_t dataEnd = bytes.size() - 2;
    // Steps of 37 sample the fixed-size front of the stream up to 1184; from 1221 on every length
    // is tried, down to the one that lacks only the last bool.
    for (size_t length = 0; length < dataEnd; length += (length < 1200 ? 37 : 1))
    {
        ConsoleCapture console;
        memory::ChainedAllocator reader(memory::ChainedAllocator::kAssetBlockSize);
        EXPECT_EQ(Read(Bytes(bytes.begin(), bytes.begin() + length), reader), nullptr) << length;
        EXPECT_TRUE(console.Contains("The animation clip 'Walk' cannot be loaded")) << length;
        // A refused read leaves no block behind, even when the damage shows late in the stream.
        EXPECT_EQ(reader.GetBlockCount(), 0) << length;
    }
}

TEST_F(FilledConstant, CorruptCountsAndIndicesAreRefusedBeforeTheyAreUsed)
{
    // 816 + 240 + 16 = 1072, where the clip's streamed word count stands.
    const size_t clipStart = kDeltaPoseBytes + 5 * 48 + 16;
    const uint32_t streamedWords = constant->m_Clip->m_StreamedClip.data.m_Count;
    const size_t streamedCurveCount = clipStart + 4 + 4 * streamedWords;
    const size_t denseStart = streamedCurveCount + 4;
    // Passes the dense part with its four samples, the constant count and value, the binding count
    // with five bindings of 16 bytes, and six floats.
    const size_t indexArray = denseStart + 20 + 4 * 4 + 8 + 4 + 5 * 16 + 6 * 4;
    // Guards the arithmetic above: a wrong offset would damage some other field, and the cases
    // below would test something else than they say.
    ASSERT_EQ(WordAt(bytes, indexArray), 134u);
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t word;
        const char* message;
    };
    // Each message identifies the check that has to catch the damage. Three frames of two curves
    // would need 6 samples, not 4, and 0xFFFFFFFE reads as -2 in a signed slot.
    const Case cases[] = {
        {"a word count past the end", clipStart, 0x10000000, "truncated or corrupted"},
        {"a negative word count", clipStart, 0xFFFFFFF0, "truncated or corrupted"},
        {"a key for a curve beyond the count", clipStart + 4 + 8, 5, "names a curve beyond"},
        {"a streamed curve count beyond the keys", streamedCurveCount, 0x40000000, "exceeds the keys"},
        {"a dense frame count beyond the samples", denseStart, 3, "not the frame count times"},
        {"a huge goal count", 48 + 32, 0x7FFFFFFF, "truncated or corrupted"},
        {"an index slot beyond the curves", indexArray + 4, 5, "an index slot names no curve"},
        {"an index slot below -1", indexArray + 4, 0xFFFFFFFE, "an index slot names no curve"},
        {"a value delta count past the end", indexArray + 4 + 134 * 4, 0x01000000, "truncated or corrupted"},
    };
    for (const Case& c : cases)
    {
        Bytes corrupt = bytes;
        PutWord(corrupt, c.offset, c.word);
        ConsoleCapture console;
        memory::ChainedAllocator reader(memory::ChainedAllocator::kAssetBlockSize);
        EXPECT_EQ(Read(corrupt, reader), nullptr) << c.what;
        EXPECT_TRUE(console.Contains("The animation clip 'Walk' cannot be loaded")) << c.what;
        EXPECT_TRUE(console.Contains(c.message)) << c.what << ": " << console.Text();
        EXPECT_EQ(reader.GetBlockCount(), 0) << c.what;
    }
}

TEST_F(FilledConstant, TheRecordedSizeSizesTheFirstBlockOnlyWhilePlausible)
{
    struct Case
    {
        uint64_t recordedSize;
        uint64_t firstBlockCapacity;
    };
    // 3000 is taken as given, while 64 MiB falls back to the allocator's own block size. Neither
    // is compared with the true length of the stream, so both reads succeed.
    for (const Case& c : {Case{3000, 3000}, Case{uint64_t(1) << 26, memory::ChainedAllocator::kAssetBlockSize}})
    {
        memory::ChainedAllocator reader(memory::ChainedAllocator::kAssetBlockSize);
        ClipMuscleConstant* read = Read(bytes, reader, c.recordedSize);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(reader.GetFirstBlockCapacity(), c.firstBlockCapacity);
    }
}

// The child at the index; a missing one fails the test rather than reading past the list.
const TypeTree& Child(const TypeTree& node, size_t index)
{
    // Static, so that the returned reference stays valid after the call. It has no children, so a
    // nested lookup through it fails again and still ends.
    static const TypeTree kMissing;
    EXPECT_LT(index, node.m_Children.size()) << node.m_Name;
    return index < node.m_Children.size() ? *std::next(node.m_Children.begin(), index) : kMissing;
}

TEST(ClipMuscleConstant, DescribesItsTypeTreeInStreamOrder)
{
    TypeTree root;
    TypeTreeTransfer transfer(root, 0, nullptr, 0);
    TransferClipMuscleConstantTypeTree(transfer, "m_MuscleClip");

    EXPECT_EQ(root.m_Name, "m_MuscleClip");
    EXPECT_EQ(root.m_Type, "ClipMuscleConstant");
    EXPECT_EQ(root.m_Version, 2);
    std::vector<std::string> names;
    for (const TypeTree& child : root.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    // The order is the contract here: the offsets used by the binary tests follow the same
    // sequence, and the lookups below rely on the clip being child 7 and the index array child 14.
    const std::vector<std::string> expected = {
        "m_DeltaPose:HumanPose", "m_StartX:xform", "m_LeftFootStartX:xform", "m_RightFootStartX:xform",
        "m_MotionStartX:xform", "m_MotionStopX:xform", "m_AverageSpeed:float4", "m_Clip:OffsetPtr",
        "m_StartTime:float", "m_StopTime:float", "m_OrientationOffsetY:float", "m_Level:float", "m_CycleOffset:float",
        "m_AverageAngularSpeed:float", "m_IndexArray:staticvector", "m_ValueArrayDelta:vector", "m_Mirror:bool",
        "m_LoopTime:bool", "m_LoopBlend:bool", "m_LoopBlendOrientation:bool", "m_LoopBlendPositionY:bool",
        "m_LoopBlendPositionXZ:bool", "m_KeepOriginalOrientation:bool", "m_KeepOriginalPositionY:bool",
        "m_KeepOriginalPositionXZ:bool", "m_HeightFromFeet:bool"};
    EXPECT_EQ(names, expected);
    // This flag stands for the two padding bytes that follow the ten bools in the binary form.
    EXPECT_NE(root.m_Children.back().m_MetaFlag & MetaFlags::AlignAfter, 0u);

    // An OffsetPtr is described as a node with the pointed-to type as its child, so each pointer
    // adds a level to the path.
    const TypeTree& clip = Child(Child(root, 7), 0);
    EXPECT_EQ(clip.m_Name + ":" + clip.m_Type, "data:Clip");
    const TypeTree& binding = Child(clip, 3);
    EXPECT_EQ(binding.m_Type, "OffsetPtr");
    // From the pointer through its Clip binding record and m_ValueArray to the Array node, whose
    // child 0 is the size and child 1 the element.
    const TypeTree& bindingArray = Child(Child(Child(binding, 0), 0), 0);
    EXPECT_EQ(bindingArray.m_Name + ":" + bindingArray.m_Type, "Array:Array");
    EXPECT_EQ(Child(bindingArray, 1).m_Type, "ValueConstant");
    EXPECT_EQ(Child(bindingArray, 1).m_Children.size(), 4u);

    const TypeTree& indexArray = Child(Child(root, 14), 0);
    EXPECT_EQ(Child(indexArray, 0).m_Name + ":" + Child(indexArray, 0).m_Type, "size:int");
    EXPECT_EQ(Child(indexArray, 1).m_Name + ":" + Child(indexArray, 1).m_Type, "data:int");

    // The goals come fourth in the pose, after the root transform and two look-at vectors,
    // matching the goal count's offset of 48 + 32.
    const TypeTree& goals = Child(Child(root, 0), 3);
    EXPECT_EQ(goals.m_Name + ":" + goals.m_Type, "m_GoalArray:staticvector");
    EXPECT_EQ(Child(Child(goals, 0), 1).m_Type, "HumanGoal");
    const TypeTree& rotation = Child(Child(Child(root, 0), 0), 1);
    EXPECT_EQ(rotation.m_Name + ":" + rotation.m_Type, "q:float4");
    EXPECT_EQ(Child(rotation, 3).m_Name, "w");
}
