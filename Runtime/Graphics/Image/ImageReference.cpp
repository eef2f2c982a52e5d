/*
 * Describes a pixel block by format, size, row bytes and pointer, and hands the work on it to the
 * blitter. Init decides whether a view has data; a null pointer marks it empty, and the drawing
 * operations test for that first. Image adds ownership: AllocatePixels supplies new memory, and
 * Adopt swaps the owned block and brings the view into line with it.
 */
#include "Runtime/Graphics/Image/ImageReference.h"

#include "Runtime/Graphics/Image/ImageMemory.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <climits>

ImageReference::ImageReference(uint32_t format, int32_t width, int32_t height, int32_t rowBytes, void* data)
{
    Init(format, width, height, rowBytes, data);
}

void ImageReference::Init(uint32_t format, int32_t width, int32_t height, int32_t rowBytes, void* data)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    // The shape is stored even when the data is dropped, so an empty view still reports its format
    // and size.
    const bool valid = data != nullptr && width > 0 && height > 0 && IsPixelAddressableFormat(format);
    m_Data = valid ? static_cast<uint8_t*>(data) : nullptr;
}

::BlitImage ImageReference::ToBlitImage() const
{
    ::BlitImage image;
    image.Init(m_Width, m_Height, m_RowBytes, GetFormatMaskDescription(m_Format), m_Data);
    return image;
}

void ImageReference::BlitImage(const ImageReference& source, BlitMode mode) const
{
    if (IsEmpty() || source.IsEmpty())
        return;
    BlitImageWithConversion(ToBlitImage(), source.ToBlitImage(), mode);
}

ImageReference ImageReference::ClipRect(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (IsEmpty())
        return ImageReference(m_Format, 0, 0, m_RowBytes, nullptr);
    const int64_t left = std::clamp<int64_t>(x, 0, m_Width);
    const int64_t top = std::clamp<int64_t>(y, 0, m_Height);
    // Using left as the lower bound keeps the width from going negative. In an image 100 wide, x =
    // -10 with width 30 gives 0..20, while x = 120 gives 100..100, a width of 0 that Init turns
    // into an empty view.
    const int64_t right = std::clamp<int64_t>(int64_t(x) + width, left, m_Width);
    const int64_t bottom = std::clamp<int64_t>(int64_t(y) + height, top, m_Height);
    uint8_t* data = m_Data + top * m_RowBytes + left * GetBytesPerPixel(m_Format);
    return ImageReference(m_Format, int32_t(right - left), int32_t(bottom - top), m_RowBytes, data);
}

void ImageReference::FlipImageY() const
{
    if (!IsEmpty())
        ::FlipImageY(ToBlitImage());
}

void ImageReference::ClearImage(const uint8_t colourRGBA[4], int flags) const
{
    if (IsEmpty())
        return;
    // The blitter's word has alpha on top and blue lowest, so the bytes 0x11, 0x22, 0x33, 0x44
    // become 0x44112233.
    const uint32_t colour = uint32_t(colourRGBA[3]) << 24 | uint32_t(colourRGBA[0]) << 16 |
                            uint32_t(colourRGBA[1]) << 8 | uint32_t(colourRGBA[2]);
    ::ClearImage(ToBlitImage(), colour, flags);
}

void BlitImageRegion(const ImageReference& destination, int32_t x, int32_t y, const ImageReference& source)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return;
    BlitImageRect(destination.ToBlitImage(), x, y, source.ToBlitImage());
}

Image::Image(int32_t width, int32_t height, uint32_t format)
{
    Adopt(width, height, format, AllocatePixels(width, height, format));
}

Image::~Image()
{
    // Frees m_Owned and not m_Data, because Init is public and can point the view at other memory.
    FreeImageMemory(m_Owned, kImageMemLabelImage);
}

uint8_t* Image::AllocatePixels(int32_t width, int32_t height, uint32_t format)
{
    const uint32_t bytes = GetBytesPerPixel(format);
    // Row bytes are kept in an int32_t, so a longer row is refused. Negative sides must be caught
    // before the size_t conversions below turn them into huge sizes.
    if (!IsPixelAddressableFormat(format) || width <= 0 || height <= 0 || int64_t(width) * bytes > INT32_MAX)
        return nullptr;
    const size_t size = size_t(width) * bytes * size_t(height) + 16;
    return static_cast<uint8_t*>(AllocateImageMemory(size, 16, kImageMemLabelImage));
}

void Image::Adopt(int32_t width, int32_t height, uint32_t format, uint8_t* memory)
{
    // Reformat passes the current block back in when it keeps it; freeing it then would leave the
    // view on released memory.
    if (memory != m_Owned)
        FreeImageMemory(m_Owned, kImageMemLabelImage);
    m_Owned = memory;
    Init(format, width, height, int32_t(int64_t(width) * GetBytesPerPixel(format)), memory);
}

void Image::Reformat(int32_t width, int32_t height, uint32_t format, bool exact)
{
    // Sizes compared as row bytes x height + one pixel, in 64 bits.
    const int64_t oldSize = m_Owned ? int64_t(m_RowBytes) * m_Height + GetBytesPerPixel(m_Format) : -1;
    // The extra pixel makes the pixel size count: 10 x 10 at 4 bytes gives 404 and 20 x 10 at 2
    // bytes gives 402, so the old block is kept normally but replaced with exact.
    const int64_t newSize = int64_t(width) * GetBytesPerPixel(format) * height + GetBytesPerPixel(format);
    const bool hasPixels = IsPixelAddressableFormat(format) && width > 0 && height > 0;
    const bool keep = hasPixels && m_Owned && (exact ? oldSize == newSize : oldSize >= newSize);
    Adopt(width, height, format, keep ? m_Owned : AllocatePixels(width, height, format));
}

void Image::ReformatImage(const ImageReference& source, int32_t width, int32_t height, uint32_t format, BlitMode mode)
{
    // The blit must finish before Adopt frees the old block, since source may view it. If the
    // allocation fails, the blit does nothing and the image ends up empty.
    uint8_t* memory = AllocatePixels(width, height, format);
    const ImageReference target(format, width, height, int32_t(width * GetBytesPerPixel(format)), memory);
    target.BlitImage(source, mode);
    Adopt(width, height, format, memory);
}

void Image::ReformatIfChanged(int32_t width, int32_t height, uint32_t format, BlitMode mode)
{
    if (width != m_Width || height != m_Height || format != m_Format)
        ReformatImage(*this, width, height, format, mode);
}
