#include "Runtime/GfxDevice/Metal/ConstantBufferRingMetal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(ConstantBufferRingMetal, FramesInFlightGetFreshBuffersAndCompletedOnesAreReused)
{
    const auto device = std::make_shared<mtl::Device>(false);
    const mtl::CommandQueuePtr queue = device->NewCommandQueue();
    ConstantBufferRingMetal ring(device);
    ring.BeginFrame(0);   // frame 0 counts as completed
    const mtl::BufferPtr frameZero = ring.GetCurrentBuffer();
    // Frames end with a command buffer whose completion reports the frame, held as if the GPU lagged.
    queue->SetCompletionHeld(true);
    std::vector<mtl::BufferPtr> taken;
    for (uint32_t frame = 1; frame <= 8; ++frame)
    {
        ring.BeginFrame(frame);
        taken.push_back(ring.GetCurrentBuffer());
        if (frame != 4)
            EXPECT_EQ(ring.GetCurrentBuffer()->GetLabel(), "ConstBuffer_" + std::to_string(frame));
        mtl::CommandBufferPtr commands = queue->MakeCommandBuffer();
        commands->AddCompletedHandler([&ring, frame] { ring.SetCompletedFrame(frame); });
        commands->Commit();
    }
    // Frame 4 takes frame 0's buffer back; none of frames 1-8 completed, so from frame 5 on every frame
    // start found its slot in flight and took a fresh buffer.
    EXPECT_EQ(taken[3], frameZero);
    for (size_t i = 0; i < taken.size(); ++i)
        for (size_t j = i + 1; j < taken.size(); ++j)
            EXPECT_NE(taken[i], taken[j]) << i << " " << j;
    queue->SetCompletionHeld(false);
    mtl::Device::WaitForIdle();
    // Frames 1-8 completed: the ring goes round the same four buffers.
    ring.BeginFrame(9);
    EXPECT_EQ(ring.GetCurrentBuffer(), taken[4]);
    ring.BeginFrame(10);
    EXPECT_EQ(ring.GetCurrentBuffer(), taken[5]);
}

TEST(ConstantBufferRingMetal, BlocksAreCopiedForwardAndMoveToTheNextBuffer)
{
    ConstantBufferRingMetal ring(std::make_shared<mtl::Device>(false));
    ring.BeginFrame(0);
    ring.BeginBlock();
    ring.ReserveStage(1, 100);
    ring.ReserveStage(2, 80);
    ring.EndLayout();
    EXPECT_EQ(ring.GetBlockSize(), 192);
    EXPECT_EQ(ring.GetStageOffset(2), 100);
    std::memset(ring.GetStageData(1), 0x11, 100);
    std::memset(ring.GetStageData(2), 0x22, 80);
    const uint8_t* drawn = ring.GetStageData(2);

    // The bound region is kept; the next draw starts from a copy.
    ring.CommitBlock();
    EXPECT_EQ(ring.GetBlockStart(), 192);
    EXPECT_EQ(ring.GetStageData(2)[79], 0x22);
    ring.GetStageData(2)[0] = 0x33;
    EXPECT_EQ(drawn[0], 0x22);

    // An empty block commits nothing.
    ring.BeginBlock();
    const int start = ring.GetBlockStart();
    ring.CommitBlock();
    EXPECT_EQ(ring.GetBlockStart(), start);

    // A block that does not fit behind the previous one starts the next buffer.
    const int index = ring.GetCurrentIndex();
    ring.BeginBlock();
    ring.ReserveStage(1, 400000);
    ring.EndLayout();
    EXPECT_EQ(ring.GetCurrentIndex(), index);
    EXPECT_EQ(ring.GetBlockStart(), 384);
    ring.GetStageData(1)[399999] = 0x44;
    ring.CommitBlock();   // no room for the copy: it goes to the start of the next buffer
    EXPECT_EQ(ring.GetCurrentIndex(), (index + 1) % 4);
    EXPECT_EQ(ring.GetBlockStart(), 0);
    EXPECT_EQ(ring.GetStageData(1)[399999], 0x44);

    // A block above the buffer size gets a buffer of its own size.
    ring.BeginBlock();
    ring.ReserveStage(2, ConstantBufferRingMetal::kBufferSize + 100);
    ring.EndLayout();
    EXPECT_GE(int(ring.GetCurrentBuffer()->GetLength()), ring.GetBlockStart() + ring.GetBlockSize());

    // Binding: stage 1 the vertex slice, any other the fragment slice, at index 0.
    mtl::CommandBufferPtr commands = std::make_shared<mtl::Device>(false)->NewCommandQueue()->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder({});
    ring.Bind(1, *encoder);
    ring.Bind(3, *encoder);
    encoder->EndEncoding();
    const std::vector<mtl::Command>& recorded = commands->GetCommands();
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[1].kind, mtl::Command::kSetVertexBuffer);
    EXPECT_EQ(recorded[2].kind, mtl::Command::kSetFragmentBuffer);
    EXPECT_EQ(recorded[2].offset, size_t(ring.GetBlockStart() + ring.GetStageOffset(2)));
    EXPECT_EQ(recorded[2].index, 0u);
}
} // namespace
