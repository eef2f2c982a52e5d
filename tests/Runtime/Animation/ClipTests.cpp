/*
 * Checks how clips are built, validated and sampled, against values worked out by hand or taken
 * from the keyed curves. A ClipContent holds streamed keys, dense samples and constants;
 * CreateClip turns it into a clip, and EvaluateClip or EvaluateClipAtIndex reads that clip at a
 * time. Streamed reading continues from a position kept in the ClipMemory, so the order of the
 * sampled times decides whether it moves on, stays or starts over.
 */
#include "Runtime/Animation/clip/Clip.h"
#include "Runtime/Animation/clip/ClipBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace sorvik;

namespace
{
    // Copies the bits instead of converting the number, so 1.0f becomes 0x3F800000 and not 1.
    // Going through memcpy avoids breaking the aliasing rules.
    uint32_t Word(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        return word;
    }

    // A key stream spelled out frame by frame.
    struct KeyStream
    {
        std::vector<uint32_t> words;
        struct Key
        {
            uint32_t curve;
            float c0, c1, c2, c3;
        };
        // Writes the time, the key count and five words per key, so a frame takes 8 + 20 x keys
        // bytes. In a key, c3 is the value at the frame's time and c2 the slope from there.
        KeyStream& Frame(float time, std::initializer_list<Key> keys)
        {
            words.push_back(Word(time));
            words.push_back(static_cast<uint32_t>(keys.size()));
            for (const Key& key : keys)
                words.insert(words.end(), {key.curve, Word(key.c0), Word(key.c1), Word(key.c2), Word(key.c3)});
            return *this;
        }
        // Infinity lies after every finite time, so no finite sample time reaches this empty
        // frame.
        KeyStream& End() { return Frame(std::numeric_limits<float>::infinity(), {}); }
    };

    AnimationCurve Curve(std::initializer_list<Keyframe> keys)
    {
        AnimationCurve curve;
        for (const Keyframe& key : keys)
            curve.AddKey(key);
        return curve;
    }

    // A clip made in its own blob allocator, with the sampling memory and output for all its curves.
    class ClipFixture : public ::testing::Test
    {
    protected:
        // The ASSERT macros need a function returning void, so the results go into members. Call
        // this once per test: a second call would overwrite the only pointers TearDown has for
        // freeing the first memory and output.
        void Make(const ClipContent& content)
        {
            clip = CreateClip(content, blobs);
            ASSERT_NE(clip, nullptr);
            ASSERT_EQ(FindClipFault(*clip), nullptr);
            memory = CreateClipMemory(*clip, GetClipCurveCount(*clip), heap);
            output = CreateClipOutput(GetClipCurveCount(*clip), heap);
            ASSERT_NE(memory, nullptr);
            ASSERT_NE(output, nullptr);
        }
        // Returns only what came from the heap; the clip lives in blobs and has no destroy call. A
        // fixture test that skips Make leaves both pointers null, so the two destroy functions
        // have to accept null.
        void TearDown() override
        {
            DestroyClipMemory(memory, heap);
            DestroyClipOutput(output, heap);
        }
        // Reuses the same memory on each call, so a sample starts from the stream position the
        // previous one left. The values are copied out because the next call writes over the
        // output.
        std::vector<float> Sample(float time)
        {
            EvaluateClip(*clip, time, *memory, *output);
            return std::vector<float>(output->m_Values, output->m_Values + GetClipCurveCount(*clip));
        }

        memory::ChainedAllocator blobs{memory::ChainedAllocator::kAssetBlockSize};
        memory::SorvikAllocator heap{kMemAnimation};
        Clip* clip = nullptr;
        ClipMemory* memory = nullptr;
        ClipOutput* output = nullptr;
    };

    // Samples are stored frame by frame, one value per curve: frame 0 is {10, -1}, frame 1 {20,
    // -2}, frame 2 {40, -4}. At 4 frames a second from time 1, they fall at 1.0, 1.25 and 1.5.
    ClipContent DenseContent()
    {
        ClipContent content;
        content.denseFrameCount = 3;
        content.denseCurveCount = 2;
        content.denseSampleRate = 4.0f;
        content.denseBeginTime = 1.0f;
        content.denseSamples = {10.0f, -1.0f, 20.0f, -2.0f, 40.0f, -4.0f};
        return content;
    }
}

TEST_F(ClipFixture, FillsTheOutputStreamedThenDenseThenConstant)
{
    ClipContent content = DenseContent();
    // The frame count stays 3, so three curves need nine samples. All frames are alike, which
    // keeps blending at 1.2 from affecting the result.
    content.denseCurveCount = 3;
    content.denseSamples = {1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 3.0f};
    // Curve 1 is keyed before curve 0, yet the output must follow the curve numbers.
    content.streamedKeys = KeyStream().Frame(0.0f, {{1, 0, 0, 0, 200.0f}, {0, 0, 0, 0, 100.0f}}).End().words;
    content.streamedCurveCount = 2;
    content.constants = {7.0f};
    Make(content);

    EXPECT_EQ(GetClipCurveCount(*clip), 6u);
    EXPECT_EQ(Sample(1.2f), (std::vector<float>{100.0f, 200.0f, 1.0f, 2.0f, 3.0f, 7.0f}));
    // Indices run through the parts in output order: 0-1 streamed, 2-4 dense, 5 constant.
    EXPECT_EQ(EvaluateClipAtIndex(*clip, 1.2f, *memory, 5), 7.0f);
    EXPECT_EQ(EvaluateClipAtIndex(*clip, 1.2f, *memory, 3), 2.0f);
    EXPECT_EQ(EvaluateClipAtIndex(*clip, 1.2f, *memory, 1), 200.0f);
}

TEST_F(ClipFixture, DenseSamplesBlendNeighbourFramesAndClampOutsideThem)
{
    Make(DenseContent());
    struct Case
    {
        float time;
        float expected;  // curve 0; curve 1 is its negative tenth
    };
    // The frame position is (time - 1) x 4. Time 1.375 gives 1.5, halfway from 20 to 40; 0.875
    // gives -0.5, so 10 - 0.5 x 10 = 5. The 1.0e30 times give positions far outside the range of
    // an int.
    const Case cases[] = {
        {1.375f, 30.0f},  // halfway between frames 1 and 2
        {0.875f, 5.0f},   // less than a frame early: extrapolates from frames 0 and 1
        {0.5f, 10.0f},    // earlier: frame 0
        {1.0f, 10.0f},
        {1.5f, 40.0f},    // the last frame
        {5.0f, 40.0f},    // later: the last frame
        {-1.0e30f, 10.0f},
        {1.0e30f, 40.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(Sample(c.time)[0], c.expected) << c.time;
        EXPECT_FLOAT_EQ(EvaluateClipAtIndex(*clip, c.time, *memory, 1), -c.expected / 10.0f) << c.time;
    }
}

TEST_F(ClipFixture, StreamedSamplingMatchesTheKeyedCurvesOverATableOfKeyLayouts)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<AnimationCurve> curves = {
        Curve({{0.0f, 3.0f, 0.0f, 0.0f}}),                                                   // one key
        Curve({{0.0f, 0.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 1.0f, 1.0f}}),                         // a line
        Curve({{0.0f, 1.0f, 0.0f, 4.0f}, {0.3f, -2.0f, 3.0f, -1.0f}, {1.7f, 5.0f, 0.0f, 0.0f}}),  // uneven cubics
        Curve({{0.0f, 1.0f, 0.0f, inf}, {1.0f, 4.0f, inf, 0.0f}, {1.5f, 2.0f, 0.0f, 0.0f}}),  // a step, then a cubic
        Curve({{0.0f, 0.0f, 0.0f, 0.0f}, {0.0001f, 9.0f, 0.0f, 0.0f}, {3.0f, -9.0f, 2.0f, 2.0f}}),  // keys very close
    };
    // Curves that share key times land in shared frames; others in frames of their own.
    ClipContent content;
    content.streamedKeys = BuildStreamedKeys(curves.data(), static_cast<uint32_t>(curves.size()));
    content.streamedCurveCount = static_cast<uint32_t>(curves.size());
    Make(content);

    // Forward in small steps, then backwards, then jumps: the read position restarts and skips as needed.
    std::vector<float> times;
    // Steps of 1/16 are exact in binary, so key times such as 1.0 and 1.5 are hit exactly, while
    // 0.3 and 1.7 fall between samples.
    for (float t = 0.0f; t <= 3.5f; t += 0.0625f)
        times.push_back(t);
    for (float t = 3.5f; t >= 0.0f; t -= 0.25f)
        times.push_back(t);
    times.insert(times.end(), {0.0001f, 2.9f, 0.31f, 1.0f, 0.99f, 100.0f});
    for (float t : times)
    {
        const std::vector<float> values = Sample(t);
        for (size_t c = 0; c < curves.size(); ++c)
        {
            const float expected = curves[c].EvaluateClamped(t);
            // The tolerance is 1e-4 for expected values up to 1 in size and grows with them beyond
            // that: 5 allows 5e-4.
            EXPECT_NEAR(values[c], expected, 1e-4f * std::max(1.0f, std::fabs(expected))) << "curve " << c << " at " << t;
        }
    }
}

TEST_F(ClipFixture, GoingBackInTimeRestartsTheStreamAndTheSameTimeLeavesItsPosition)
{
    ClipContent content;
    content.streamedKeys = KeyStream()
                               .Frame(0.0f, {{0, 0, 0, 1.0f, 0.0f}})
                               .Frame(0.3f, {{0, 0, 0, -1.0f, 5.0f}})
                               .End()
                               .words;
    content.streamedCurveCount = 1;
    Make(content);

    Sample(0.5f);
    const int32_t position = memory->m_StreamedClipCache.m_ReadPosition;
    // The position counts bytes: two frames of an 8-byte header and one 20-byte key make 56, which
    // is where the end frame begins.
    EXPECT_EQ(position, 2 * (8 + 20));
    Sample(0.5f);
    EXPECT_EQ(memory->m_StreamedClipCache.m_ReadPosition, position);

    const float afterGoingBack = Sample(0.2f)[0];
    // Memory that has read nothing yet serves as the reference for a restart. If the second
    // frame's key stayed in use, 0.2 would give 5 - (0.2 - 0.3) = 5.1 instead of 0.2.
    ClipMemory* fresh = CreateClipMemory(*clip, 1, heap);
    EXPECT_EQ(EvaluateClipAtIndex(*clip, 0.2f, *fresh, 0), afterGoingBack);
    EXPECT_FLOAT_EQ(afterGoingBack, 0.2f);
    DestroyClipMemory(fresh, heap);
}

TEST_F(ClipFixture, OneFrameUpdatesTheEntryOfEveryCurveItKeysInAnyOrder)
{
    ClipContent content;
    content.streamedKeys = KeyStream()
                               .Frame(0.0f, {{0, 0, 0, 0, 1.0f}, {1, 0, 0, 0, 2.0f}, {2, 0, 0, 0, 3.0f}, {3, 0, 0, 0, 4.0f}})
                               .Frame(1.0f, {{3, 0, 0, 0, 40.0f}, {0, 0, 0, 0, 10.0f}})
                               .End()
                               .words;
    content.streamedCurveCount = 4;
    Make(content);
    // A single call reads both frames, and the second applies at exactly its own time. Curves 1
    // and 2 are not keyed there and keep 2 and 3 from the first frame.
    EXPECT_EQ(Sample(1.0f), (std::vector<float>{10.0f, 2.0f, 3.0f, 40.0f}));
}

TEST_F(ClipFixture, AStreamWithoutItsEndFrameStopsAtItsLastCompleteFrame)
{
    // Sampled under the address sanitizer: no time may walk past the stream's last word.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> tail;
    };
    // A complete one-key frame takes seven words. Both extreme counts, multiplied by 20 bytes in
    // 32-bit arithmetic, wrap to -20, so a plain size check could pass them.
    const Case cases[] = {
        {"no end frame", {}},
        {"a lone time word", {Word(2.0f)}},
        {"a frame whose keys are cut off", {Word(2.0f), 1, 0, Word(0.0f)}},
        {"a frame claiming a huge key count", {Word(2.0f), 0x7FFFFFFF, 0, 0, 0, 0, 0}},
        {"a frame with a negative key count", {Word(2.0f), 0xFFFFFFFF}},
    };
    for (const Case& c : cases)
    {
        ClipContent content;
        content.streamedKeys = KeyStream().Frame(0.0f, {{0, 0, 0, 1.0f, 0.0f}}).words;
        content.streamedKeys.insert(content.streamedKeys.end(), c.tail.begin(), c.tail.end());
        content.streamedCurveCount = 1;
        Clip* made = CreateClip(content, blobs);
        // An incomplete tail does not count as a fault, so sampling itself has to stop in time.
        EXPECT_EQ(FindClipFault(*made), nullptr) << c.what;
        ClipMemory* streamed = CreateClipMemory(*made, 1, heap);
        // The results are ignored here, since these calls only probe for reads past the end. The
        // check at 3.0 then shows the memory still works after infinity and NaN: the first frame's
        // slope of 1 gives 3.
        for (float t : {1.0f, 5.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
            EvaluateClipAtIndex(*made, t, *streamed, 0);
        EXPECT_EQ(EvaluateClipAtIndex(*made, 3.0f, *streamed, 0), 3.0f) << c.what;
        DestroyClipMemory(streamed, heap);
    }
}

TEST(ClipFault, NamesEveryContradictionThatWouldMakeSamplingReadOutsideTheClip)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*corrupt)(ClipContent&);
        const char* fault;
    };
    // Word 2 of the stream is the first key's curve number, and with two curves only 0 and 1 are
    // valid. Clearing the samples along with the frame count keeps 0 x 2 = 0 consistent, so the
    // missing frames are the only contradiction left.
    const Case cases[] = {
        {"sound", [](ClipContent&) {}, nullptr},
        {"key for a curve beyond the count", [](ClipContent& c) { c.streamedKeys[2] = 2; },
         "a streamed key names a curve beyond the streamed curve count"},
        {"more streamed curves than keys", [](ClipContent& c) { c.streamedCurveCount = 3; },
         "the streamed curve count exceeds the keys of the stream"},
        {"fewer dense samples than frames x curves", [](ClipContent& c) { c.denseSamples.pop_back(); },
         "the dense sample count is not the frame count times the curve count"},
        {"negative frame count", [](ClipContent& c) { c.denseFrameCount = -1; }, "the dense frame count is negative"},
        {"dense curves without frames", [](ClipContent& c) { c.denseFrameCount = 0; c.denseSamples.clear(); },
         "the dense curves have no frames"},
    };
    for (const Case& c : cases)
    {
        memory::ChainedAllocator blobs(memory::ChainedAllocator::kAssetBlockSize);
        // Each case corrupts freshly built content, so no change carries over to the next.
        ClipContent content = DenseContent();
        content.streamedKeys = KeyStream().Frame(0.0f, {{0, 0, 0, 0, 1.0f}, {1, 0, 0, 0, 2.0f}}).End().words;
        content.streamedCurveCount = 2;
        c.corrupt(content);
        const char* fault = FindClipFault(*CreateClip(content, blobs));
        if (c.fault == nullptr)
            EXPECT_EQ(fault, nullptr) << c.what;
        else
            EXPECT_STREQ(fault, c.fault) << c.what;
    }
}

TEST(ClipMemory, CopiesNoMoreConstantsThanTheClipHolds)
{
    memory::ChainedAllocator blobs(memory::ChainedAllocator::kAssetBlockSize);
    memory::SorvikAllocator heap(kMemAnimation);
    ClipContent content;
    content.constants = {1.0f, 2.0f};
    Clip* clip = CreateClip(content, blobs);
    struct Case
    {
        uint32_t requested;
        uint32_t kept;
    };
    // The requested count is capped at the two constants of the clip, so 1000 keeps 2.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{1000, 2}})
    {
        ClipMemory* memory = CreateClipMemory(*clip, c.requested, heap);
        EXPECT_EQ(memory->m_ConstantClipValueCount, c.kept) << c.requested;
        // The clip has no streamed curves, so no cache is allocated.
        EXPECT_EQ(memory->m_StreamedClipCache.m_Cache, nullptr);
        DestroyClipMemory(memory, heap);
    }
    // A count of zero still gives an output object, just without a value array, and it must be
    // destroyed like any other.
    ClipOutput* empty = CreateClipOutput(0, heap);
    EXPECT_EQ(empty->m_Values, nullptr);
    DestroyClipOutput(empty, heap);
}
