#include "Runtime/GfxDevice/Metal/BufferRingsMetal.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(BufferRingsMetal, SlotsInFlightGetNewBuffersAndReservationsAreAligned)
{
    const auto device = std::make_shared<mtl::Device>(false);
    MetalBufferRing ring;
    ring.BeginFrame(1, 0);
    ring.current->Reserve(device, 100);
    const mtl::BufferPtr first = ring.current->buffer;
    EXPECT_EQ(ring.current->capacity, 128u);
    ring.current->used += RoundUpToRingAlignmentMetal(100);
    // A second reservation that does not fit gets a buffer as large as the frame's use plus the request.
    ring.current->Reserve(device, 10);
    EXPECT_NE(ring.current->buffer, first);
    EXPECT_EQ(ring.current->capacity, 192u);
    EXPECT_EQ(ring.current->used, 0u);
    const mtl::BufferPtr kept = ring.current->buffer;

    // Frame 4 takes frame 1's slot: frame 1 still in flight, so a new buffer; once completed, reused.
    ring.BeginFrame(4, 0);
    ring.current->Reserve(device, 64);
    EXPECT_NE(ring.current->buffer, kept);
    const mtl::BufferPtr frameFour = ring.current->buffer;
    ring.BeginFrame(7, 4);
    ring.current->Reserve(device, 64);
    EXPECT_EQ(ring.current->buffer, frameFour);
    EXPECT_EQ(RoundUpToRingAlignmentMetal(65), 128u);
}

TEST(BufferRingsMetal, IndicesQuadsAndBufferUpdates)
{
    const auto device = std::make_shared<mtl::Device>(false);
    SharedIndexRingMetal indices(device);
    indices.BeginFrame(1, 0);
    size_t bytes = 0;
    uint16_t* write = indices.ReserveIndices(70000, bytes);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(bytes, 128000u);
    EXPECT_GE(indices.Current().buffer->GetLength(), size_t(131072));
    write[63999] = 7;   // the whole reservation is writable

    // Quads (a, b, c, d) become (a, b, c) and (a, c, d); at most the quads the room holds.
    const uint16_t quads[] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint16_t triangles[12] = {};
    EXPECT_EQ(ConvertQuadsToTrianglesMetal(quads, 2, triangles, 10), 2u);
    EXPECT_EQ((std::vector<uint16_t>(triangles, triangles + 12)), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(ConvertQuadsToTrianglesMetal(quads, 2, triangles, 1), 1u);
    EXPECT_EQ(64000 / 6, 10666);

    const mtl::BufferPtr quadBuffer = MakeQuadIndexBufferMetal(device);
    ASSERT_EQ(quadBuffer->GetLength(), 196560u);
    const auto* pattern = static_cast<const uint16_t*>(quadBuffer->Contents());
    EXPECT_EQ((std::vector<uint16_t>(pattern + 6, pattern + 12)), (std::vector<uint16_t>{5, 6, 4, 6, 7, 4}));
    EXPECT_EQ(pattern[98279], 65516);

    mtl::BufferPtr buffer;
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(UpdateMetalBuffer(device, buffer, false, data, 8), 8u);
    const mtl::BufferPtr same = buffer;
    const uint8_t other[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    UpdateMetalBuffer(device, buffer, false, other, 8);
    EXPECT_EQ(buffer, same);
    EXPECT_EQ(static_cast<const uint8_t*>(buffer->Contents())[0], 9);
    UpdateMetalBuffer(device, buffer, true, other, 8);
    EXPECT_NE(buffer, same);
    UpdateMetalBuffer(device, buffer, false, data, 4);
    EXPECT_EQ(buffer->GetLength(), 4u);
    indices.Release();
    EXPECT_EQ(indices.Current().buffer, nullptr);
}
} // namespace
