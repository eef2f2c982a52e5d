/*
 * Checks textures, layers and command buffers through their return values and visible state, with
 * no shader involved. Each test builds its own device, layer or queue, so no state passes between
 * tests. Refused requests show up as null pointers or a false result.
 */
#include "Platform/Metal/Metal.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
TEST(MetalStandIn, TexturesKeepTheirDescriptionAndHostMemory)
{
    mtl::Device device;
    const mtl::TexturePtr mipmapped =
        device.NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, 16, 4, true));
    ASSERT_NE(mipmapped, nullptr);
    // Halving the longer side gives 16, 8, 4, 2, 1, hence five levels, yet the byte count below
    // covers the 16 by 4 base level alone.
    EXPECT_EQ(mipmapped->GetDescriptor().mipmapLevelCount, 5u);
    EXPECT_EQ(mipmapped->GetBytes().size(), 16u * 4u * 4u);

    mtl::TextureDescriptor multisample = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatStencil8, 4, 4, false);
    multisample.textureType = mtl::kTextureType2DMultisample;
    multisample.sampleCount = 4;
    // One stencil byte per sample: 16 pixels times 4 samples is 64 bytes.
    EXPECT_EQ(device.NewTexture(multisample)->GetBytes().size(), 4u * 4u * 4u);

    for (auto [width, height, samples] : {std::tuple{0u, 4u, 1u}, std::tuple{4u, 0u, 1u}, std::tuple{4u, 4u, 0u}})
    {
        mtl::TextureDescriptor empty = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, width, height, false);
        empty.sampleCount = samples;
        EXPECT_EQ(device.NewTexture(empty), nullptr);
    }
}

TEST(MetalStandIn, LayerHandsOutDrawablesWhileAvailable)
{
    mtl::MetalLayer layer;
    layer.drawableWidth = 8;
    layer.drawableHeight = 4;
    EXPECT_EQ(layer.NextDrawable(), nullptr) << "no device";
    layer.device = std::make_shared<mtl::Device>();
    layer.drawablesAvailable = 1;
    const mtl::DrawablePtr drawable = layer.NextDrawable();
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->GetTexture()->GetWidth(), 8u);
    // The single available drawable is still held here, so the second request yields null.
    EXPECT_EQ(layer.NextDrawable(), nullptr);
}

TEST(MetalStandIn, CommitPresentsAndRunsCompletionHandlersOnceOnAnotherThread)
{
    mtl::CommandQueue queue;
    const mtl::CommandBufferPtr buffer = queue.MakeCommandBuffer();
    const auto drawable = std::make_shared<mtl::Drawable>(nullptr);
    buffer->PresentDrawable(drawable);
    std::vector<std::thread::id> handlerThreads;
    buffer->AddCompletedHandler([&] { handlerThreads.push_back(std::this_thread::get_id()); });
    EXPECT_FALSE(drawable->IsPresented());
    EXPECT_TRUE(buffer->Commit());
    EXPECT_FALSE(buffer->Commit());
    // The handler appends to an unlocked vector from another thread, so the wait must come before
    // anything reads it.
    buffer->WaitUntilCompleted();
    EXPECT_TRUE(drawable->IsPresented());
    ASSERT_EQ(handlerThreads.size(), 1u);
    EXPECT_NE(handlerThreads[0], std::this_thread::get_id());
    EXPECT_EQ(queue.GetCommandBufferCount(), 1u);
}
}
