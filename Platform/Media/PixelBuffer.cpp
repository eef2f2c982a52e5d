/*
 * Allocates zero-filled BGRA images within a size limit, with row lengths rounded up to 64 bytes:
 * a width of 17 needs 68 and gets 128.
 */
#include "Platform/Media/PixelBuffer.h"

namespace media
{
PixelBuffer::PixelBuffer(int width, int height)
    : m_Width(width), m_Height(height),
      m_BytesPerRow((static_cast<size_t>(width) * 4 + 63) / 64 * 64),
      m_Bytes(m_BytesPerRow * static_cast<size_t>(height))
{
}

PixelBufferPtr CreatePixelBuffer(int width, int height)
{
    constexpr int kMaxSide = 16384;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    return std::make_shared<PixelBuffer>(width, height);
}
}
