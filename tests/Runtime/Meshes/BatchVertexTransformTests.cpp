#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/SkinningJob.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kMask = 1u << kChannelVertex | 1u << kChannelNormal | 1u << kChannelColor | 1u << kChannelTexCoord0 |
                           1u << kChannelTangent;
// Packed output of the mask: position, normal, colour, uv0, tangent.
constexpr size_t kPackedSize = 12 + 12 + 4 + 8 + 16;

// Three vertices of recognisable values: vertex v has position (v + 1, 2, 3), normal (1, 0, 0),
// colour bytes (v, 1, 2, 3), uv (v, 0.5), tangent (0, 1, 0, -1).
struct Vertex
{
    float position[3];
    float normal[3];
    uint8_t colour[4];
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(Vertex) == kPackedSize);

std::vector<Vertex> MakeVertices()
{
    std::vector<Vertex> vertices(3);
    for (int v = 0; v < 3; ++v)
        vertices[v] = {{float(v + 1), 2, 3}, {1, 0, 0}, {uint8_t(v), 1, 2, 3}, {float(v), 0.5f}, {0, 1, 0, -1}};
    return vertices;
}

// A quarter turn about z (x -> y) and a move by (10, 20, 30): no scale, so both paths agree.
Matrix4x4f QuarterTurnAndMove()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0, m.Get(1, 0) = 1, m.Get(0, 1) = -1, m.Get(1, 1) = 0;
    m.Get(0, 3) = 10, m.Get(1, 3) = 20, m.Get(2, 3) = 30;
    return m;
}

void ExpectTransformed(const uint8_t* output, int firstVertex, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Vertex out;
        std::memcpy(&out, output + i * kPackedSize, kPackedSize);
        const int v = firstVertex + i;
        EXPECT_FLOAT_EQ(out.position[0], 10 - 2.0f) << v;
        EXPECT_FLOAT_EQ(out.position[1], 20 + float(v + 1)) << v;
        EXPECT_FLOAT_EQ(out.position[2], 33) << v;
        EXPECT_NEAR(out.normal[0], 0, 1e-6) << v;
        EXPECT_FLOAT_EQ(out.normal[1], 1) << v;
        EXPECT_EQ(out.colour[0], v);
        EXPECT_EQ(out.colour[3], 3);
        EXPECT_FLOAT_EQ(out.uv[0], float(v));
        EXPECT_FLOAT_EQ(out.tangent[0], -1) << v;
        EXPECT_NEAR(out.tangent[1], 0, 1e-6) << v;
        EXPECT_FLOAT_EQ(out.tangent[3], -1) << v;
    }
}
} // namespace

// The mesh code's transform fills the device's dynamic batching, from one interleaved stream (the
// batch kernels' path) or from channels in separate arrays (the general path), alike.
TEST(BatchVertexTransformTest, InterleavedAndSeparateChannelsGiveTheSameBatch)
{
    InstallMeshDeviceHooks();
    BatchVertexTransform* transform = gBatchVertexTransform.Get();
    ASSERT_NE(transform, nullptr);
    const std::vector<Vertex> interleaved = MakeVertices();
    const Matrix4x4f matrix = QuarterTurnAndMove();

    BatchSourceVertices one;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(interleaved.data());
    const size_t offsets[kShaderChannelCount] = {0, 12, 24, 28, 0, 36};
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((kMask & (1u << c)) == 0)
            continue;
        one.channels[c] = base + offsets[c];
        one.strides[c] = sizeof(Vertex);
    }
    std::vector<uint8_t> output(2 * kPackedSize, 0xEE);
    transform(output.data(), matrix, one, 1, 2, kMask);
    ExpectTransformed(output.data(), 1, 2);

    // Each channel in an array of its own.
    std::vector<float> positions, normals, uvs, tangents;
    std::vector<uint8_t> colours;
    for (const Vertex& v : interleaved)
    {
        positions.insert(positions.end(), v.position, v.position + 3);
        normals.insert(normals.end(), v.normal, v.normal + 3);
        colours.insert(colours.end(), v.colour, v.colour + 4);
        uvs.insert(uvs.end(), v.uv, v.uv + 2);
        tangents.insert(tangents.end(), v.tangent, v.tangent + 4);
    }
    BatchSourceVertices separate;
    separate.channels[kChannelVertex] = reinterpret_cast<const uint8_t*>(positions.data());
    separate.strides[kChannelVertex] = 12;
    separate.channels[kChannelNormal] = reinterpret_cast<const uint8_t*>(normals.data());
    separate.strides[kChannelNormal] = 12;
    separate.channels[kChannelColor] = colours.data();
    separate.strides[kChannelColor] = 4;
    separate.channels[kChannelTexCoord0] = reinterpret_cast<const uint8_t*>(uvs.data());
    separate.strides[kChannelTexCoord0] = 8;
    separate.channels[kChannelTangent] = reinterpret_cast<const uint8_t*>(tangents.data());
    separate.strides[kChannelTangent] = 16;
    std::vector<uint8_t> separateOutput(2 * kPackedSize, 0xEE);
    transform(separateOutput.data(), matrix, separate, 1, 2, kMask);
    ExpectTransformed(separateOutput.data(), 1, 2);

    // Through the device: the chunk of the dynamic buffer receives the same vertices.
    RecordingGfxDevice device;
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(device.BeginDynamicBatching(ChannelAssignments(), kMask, 3, 3, kPrimitiveTriangles));
    device.DynamicBatchMesh(matrix, one, 0, 3, indices, 0, 3);
    device.EndDynamicBatching(0);
    ASSERT_EQ(device.GetChunkVertices().size(), 3 * kPackedSize);
    ExpectTransformed(device.GetChunkVertices().data(), 0, 3);
}
