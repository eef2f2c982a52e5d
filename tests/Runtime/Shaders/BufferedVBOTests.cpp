/*
 * Checks how BufferedVBO packs vertex streams into its CPU copy and which of them can be mapped
 * afterwards. The drawing and device-buffer overrides are empty, so the tests exercise only the
 * base class's bookkeeping and need no graphics device. Each test feeds a small two-stream mesh
 * through the packed or the threaded update, then compares offsets, sizes and modes with values
 * worked out by hand. Stream modes are set before the update, because the threaded copy depends on
 * them.
 */
#include "Runtime/Shaders/BufferedVBO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    class TestVBO : public BufferedVBO
    {
    public:
        void SetVertexData(const VertexBufferData&) override {}
        void SetIndexData(const IndexBufferData&) override {}
        void ForgetDeviceBuffers() override {}
        void RebuildBuffers() override {}
        void Draw(const ChannelAssignments&, uint32_t, uint32_t, int, uint32_t, uint32_t) override {}
        void DrawWithIndices(const ChannelAssignments&, const uint16_t*, uint32_t, int, uint32_t, uint32_t,
                             uint32_t) override
        {
        }
    };

    // Positions (12 bytes) in stream 0, first texture coordinates (8 bytes) in stream 1, as a mesh hands
    // them to its buffer.
    struct TwoStreams
    {
        explicit TwoStreams(uint32_t vertexCount) : bytes(size_t(vertexCount) * 20)
        {
            // Multiplying by 3 gives 256 different values before the pattern repeats, so data
            // copied from a wrong offset is unlikely to compare equal.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 3);
            data.channels[kChannelVertex] = ChannelInfo{0, 0, 0, 3};
            data.channels[kChannelTexCoord0] = ChannelInfo{1, 0, 0, 2};
            // The masks are channel bits: 0x1 is channel 0 and 0x8 is channel 3. Stream 1 begins
            // right after the 12-byte positions, unaligned if need be.
            data.streams[0] = StreamInfo{0x1, 0, 0, 12, 0};
            data.streams[1] = StreamInfo{0x8, vertexCount * 12, 0, 8, 0};
            data.data = bytes.data();
            data.dataSize = uint32_t(bytes.size());
            data.vertexCount = vertexCount;
        }
        std::vector<uint8_t> bytes;
        VertexBufferData data;
    };
}

TEST(BufferedVBO, StreamsArePackedOnSixteenByteBoundariesWithSpareBytes)
{
    const TwoStreams source(100);
    const VertexBufferData& data = source.data;
    TestVBO vbo;
    // 100 positions take 1200 bytes, already a multiple of 16, so stream 1 follows without a gap.
    // Its 800 bytes bring the used size to 2000, and the allocation holds 16 more.
    vbo.UpdateVertexDataGLES2(data);
    EXPECT_EQ(vbo.GetStream(0).offset, 0u);
    EXPECT_EQ(vbo.GetStream(1).offset, 1200u);
    EXPECT_EQ(vbo.GetUsedSize(), 2000);
    EXPECT_EQ(vbo.GetCPUCopySize(), 2016);
    EXPECT_EQ(vbo.GetVertexCount(), 100);
    EXPECT_EQ(std::memcmp(vbo.GetStreamPointer(1), data.data + data.streams[1].offset, 800), 0);
    const uint8_t* allocation = vbo.GetData();
    vbo.UpdateVertexDataGLES2(data);
    EXPECT_EQ(vbo.GetData(), allocation) << "the same packed size keeps the allocation";

    const TwoStreams small(3);
    vbo.UpdateVertexDataGLES2(small.data);
    EXPECT_EQ(vbo.GetStream(1).offset, 48u) << "36 bytes rounded up";
}

// The buffer's stream records decide: a stream counts for its mode only while it holds channels.
TEST(BufferedVBO, AStreamHasItsModeOnlyWithChannels)
{
    const TwoStreams source(10);
    const VertexBufferData& data = source.data;
    TestVBO packed;
    packed.SetStreamMode(2, BufferedVBO::kStreamModeDynamic);  // a stream the layout leaves empty
    // Streams 0 and 1 were given no mode, yet count as no-access below, which shows that this is
    // the default.
    packed.UpdateVertexDataGLES2(data);
    EXPECT_FALSE(packed.HasStreamWithMode(BufferedVBO::kStreamModeDynamic));
    EXPECT_TRUE(packed.HasStreamWithMode(BufferedVBO::kStreamModeNoAccess));

    TestVBO threaded;
    threaded.SetStreamMode(0, BufferedVBO::kStreamModeDynamic);
    threaded.SetStreamMode(1, BufferedVBO::kStreamModeWritePersist);
    // Both streams that hold channels now have another mode. The remaining ones keep the default
    // but are empty, so no-access is not reported.
    threaded.UpdateVertexDataThreaded(data);
    EXPECT_TRUE(threaded.HasStreamWithMode(BufferedVBO::kStreamModeDynamic));
    EXPECT_TRUE(threaded.HasStreamWithMode(BufferedVBO::kStreamModeWritePersist));
    EXPECT_FALSE(threaded.HasStreamWithMode(BufferedVBO::kStreamModeNoAccess));
}

TEST(BufferedVBO, ThreadedCopiesLeaveOutNoAccessStreamsAndMappingFollowsTheModes)
{
    const TwoStreams source(10);
    const VertexBufferData& data = source.data;
    TestVBO vbo;
    vbo.SetStreamMode(1, BufferedVBO::kStreamModeDynamic);
    VertexStreamMapping mapping;
    EXPECT_FALSE(vbo.MapVertexStream(mapping, 1)) << "no copy yet";
    // Stream 0 is still no-access and is left out, so stream 1 moves to offset 0 and only 10 * 8 =
    // 80 of the 200 source bytes are used.
    vbo.UpdateVertexDataThreaded(data);
    EXPECT_EQ(vbo.GetStream(0).channelMask, 0u);
    EXPECT_EQ(vbo.GetStream(1).offset, 0u);
    EXPECT_EQ(vbo.GetUsedSize(), 80);
    EXPECT_FALSE(vbo.MapVertexStream(mapping, 0));
    EXPECT_FALSE(vbo.IsStreamMapped(0));
    ASSERT_TRUE(vbo.MapVertexStream(mapping, 1));
    EXPECT_TRUE(vbo.IsStreamMapped(1));
    EXPECT_EQ(mapping.address, vbo.GetStreamPointer(1));
    EXPECT_EQ(mapping.channelMask, 0x8u);
    EXPECT_EQ(mapping.stride, 8u);
    EXPECT_EQ(mapping.vertexCount, 10u);
    vbo.UnmapVertexStream(1);
    EXPECT_FALSE(vbo.IsStreamMapped(1));

    // Starts at a value other than zero to prove that the call clears the stride for an absent
    // channel.
    uint32_t stride = 99;
    EXPECT_EQ(vbo.GetChannelPointer(1, stride), nullptr) << "no normals";
    EXPECT_EQ(stride, 0u);
    void* pointers[kShaderChannelCount];
    uint32_t strides[kShaderChannelCount];
    vbo.GetChannelPointersAndStrides(pointers, strides);
    EXPECT_EQ(pointers[3], vbo.GetStreamPointer(1));
    EXPECT_EQ(strides[3], 8u);
    uint32_t offsets[kShaderChannelCount];
    vbo.GetChannelOffsetsAndStrides(offsets, strides);
    EXPECT_EQ(offsets[1], vbo.GetStream(0).offset) << "reported for absent channels too";

    // Stream 1 keeps its dynamic mode, so the failed mapping below comes from the missing copy
    // alone.
    static_cast<VBO&>(vbo).ReleaseCPUCopy();
    EXPECT_EQ(vbo.GetCPUCopySize(), 0);
    EXPECT_FALSE(vbo.MapVertexStream(mapping, 1));
}
