/*
 * Copies a rectangle of a render surface's pixels into CPU memory, after checking it against the
 * texture and sizing the buffer from the engine format chosen for its pixel format.
 */
#include "Runtime/GfxDevice/Metal/ReadbackMetal.h"

#include "Runtime/Graphics/Textures/Texture.h"

uint32_t GetTextureFormatFromPixelFormat(uint32_t pixelFormat)
{
    if (pixelFormat == mtl::kPixelFormatRGBA16Float)
        return 17;
    if (pixelFormat == mtl::kPixelFormatRGBA8Unorm || pixelFormat == mtl::kPixelFormatRGBA8Unorm_sRGB)
        return 4;
    return 14;
}

bool ReadSurfacePixelsMetal(const RenderSurfaceMetal& surface, int x, int y, int width, int height,
                            SurfacePixelsMetal& pixels)
{
    const mtl::TexturePtr& texture = surface.secondTexture != nullptr ? surface.secondTexture : surface.texture;
    // Widened to 64 bits so that a large x plus width cannot overflow and slip past the test.
    if (texture == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > texture->GetWidth() ||
        int64_t(y) + height > texture->GetHeight())
        return false;
    pixels.format = GetTextureFormatFromPixelFormat(texture->GetPixelFormat());
    pixels.width = width;
    pixels.height = height;
    pixels.rowBytes = CalculateImageRowBytes(width, pixels.format);
    pixels.bytes.assign(pixels.rowBytes * size_t(height), 0);
    // The engine's bottom-based origin in the platform's top-based rows.
    const uint32_t top = texture->GetHeight() - uint32_t(y) - uint32_t(height);
    // With 100 texture rows, y 10 and height 20 give top 70. The bounds test above keeps that
    // subtraction from wrapping below zero.
    return texture->GetBytes(0, 0, uint32_t(x), top, uint32_t(width), uint32_t(height), pixels.bytes.data(),
                             pixels.rowBytes);
}
