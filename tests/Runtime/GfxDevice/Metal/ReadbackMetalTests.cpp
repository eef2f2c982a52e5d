/*
 * Uploads known pixels to a small texture, reads part of it back and compares bytes, then repeats
 * the check on a multisampled surface filled only by a clear. The shared program device is
 * installed before any surface is created and removed after both are destroyed. The GPU work for
 * the second surface must be committed before its readback.
 */
#include "Runtime/GfxDevice/Metal/ReadbackMetal.h"

#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include <gtest/gtest.h>

namespace
{
TEST(ReadbackMetal, RegionsAreReadFromTheFlippedOriginAndTheResolveTexture)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    const auto device = std::make_shared<mtl::Device>();
    SetMetalProgramDevice(device);
    RenderSurfaceMetal* surface = CreateRenderColorSurfaceMetal(7, 0, 2, 0, {4, 8, 1, 0});
    ASSERT_NE(surface->texture, nullptr);
    // Row i (from the top) holds the value 10 * i in red.
    std::vector<uint8_t> rows(4 * 8 * 4, 255);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 4; ++column)
            rows[size_t(row * 4 + column) * 4] = uint8_t(10 * row);
    ASSERT_TRUE(surface->texture->ReplaceRegion(0, 0, 0, 0, 4, 8, rows.data(), 16));

    // Bottom 1, height 2: rows from 8 - 1 - 2 = 5, top first (5 then 6).
    SurfacePixelsMetal pixels;
    ASSERT_TRUE(ReadSurfacePixelsMetal(*surface, 1, 1, 2, 2, pixels));
    EXPECT_EQ(pixels.format, 4u);
    // Two pixels of four bytes make a tightly packed row, so the second row starts at byte 8, not
    // at the source stride of 16.
    EXPECT_EQ(pixels.rowBytes, 8u);
    EXPECT_EQ(pixels.bytes[0], 50);
    EXPECT_EQ(pixels.bytes[8], 60);
    // The rectangle leaves the 4 by 8 surface on both axes: 3 + 2 = 5 and 7 + 2 = 9. The read is
    // refused, not clipped.
    EXPECT_FALSE(ReadSurfacePixelsMetal(*surface, 3, 7, 2, 2, pixels));
    DestroyRenderSurfaceMetal(surface);

    // A multisampled surface is read from its resolve texture; BGRA reads as engine format 14.
    RenderSurfaceMetal* multisampled = CreateRenderColorSurfaceMetal(0, 0, 2, 0, {2, 2, 4, 0});
    ASSERT_NE(multisampled->secondTexture, nullptr);
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = multisampled->texture;
    pass.colorAttachments[0].resolveTexture = multisampled->secondTexture;
    pass.colorAttachments[0].loadAction = mtl::kLoadActionClear;
    pass.colorAttachments[0].storeAction = mtl::kStoreActionMultisampleResolve;
    pass.colorAttachments[0].clearColor[0] = 1.0;
    mtl::CommandBufferPtr commands = device->NewCommandQueue()->MakeCommandBuffer();
    // No draw is needed: the load action clears the samples and the store action resolves them
    // when the encoder ends.
    commands->MakeRenderCommandEncoder(pass)->EndEncoding();
    commands->Commit();
    ASSERT_TRUE(ReadSurfacePixelsMetal(*multisampled, 0, 0, 2, 2, pixels));
    EXPECT_EQ(pixels.format, 14u);
    // Opaque red in BGRA byte order has blue first, giving 0, 0, 255, 255.
    EXPECT_EQ((std::vector<uint8_t>(pixels.bytes.begin(), pixels.bytes.begin() + 4)), (std::vector<uint8_t>{0, 0, 255, 255}));
    DestroyRenderSurfaceMetal(multisampled);
    EXPECT_EQ(GetTextureFormatFromPixelFormat(mtl::kPixelFormatRGBA16Float), 17u);
    SetMetalProgramDevice(nullptr);
}
} // namespace
