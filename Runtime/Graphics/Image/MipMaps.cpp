/*
 * Builds the smaller levels of a mip chain in place and fits images into larger storage. Each mip
 * level is made from the one before: the blitter halves width and height, and for volumes a
 * per-channel mean then merges two reduced slices. The block functions move whole 4x4 blocks
 * without decoding them, while the edge fill copies whole pixels. The functions share no state,
 * and the image buffers belong to the caller.
 */
#include "Runtime/Graphics/Image/MipMaps.h"

#include "Runtime/Graphics/Image/FloatBlitter.h"
#include "Runtime/Graphics/Image/ImageMemory.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"

#include <algorithm>
#include <cstring>

namespace
{
// result = the per-channel mean of result and other, rounded down. Bytes of 8-bit channels average
// as bytes; packed channels average within their masks so no carry crosses a channel, and float
// and half elements average as values.
void AverageSlices(uint8_t* result, const uint8_t* other, size_t pixels, uint32_t format)
{
    const PixelFormat f = GetFormatMaskDescription(format);
    const uint32_t bytes = f.GetBytesPerPixel();
    if (f.IsInteger() && bytes <= 4)
    {
        const uint32_t words[4] = {f.rMask, f.gMask, f.bMask, f.aMask};
        for (size_t i = 0; i < pixels; ++i, result += bytes, other += bytes)
        {
            uint32_t a = 0, b = 0, mean = 0;
            std::memcpy(&a, result, bytes);
            std::memcpy(&b, other, bytes);
            // The sum is taken in 64 bits because a channel that reaches bit 31 can carry out of
            // 32. The last mask drops the halved odd bit, which would land in the channel below:
            // RGB565 greens 3 and 4 are 0x60 and 0x80, their sum halves to 0x70, and the mask
            // leaves 0x60, which is 3.
            for (uint32_t word : words)
                mean |= uint32_t(((uint64_t(a & word) + (b & word)) >> 1) & word);
            std::memcpy(result, &mean, bytes);
        }
    }
    else if (f.IsFloat())
    {
        for (size_t i = 0; i < pixels * 4; ++i, result += 4, other += 4)
        {
            float a, b;
            std::memcpy(&a, result, 4);
            std::memcpy(&b, other, 4);
            const float mean = (a + b) * 0.5f;
            std::memcpy(result, &mean, 4);
        }
    }
    else if (f.IsHalf())
    {
        for (size_t i = 0; i < pixels * 4; ++i, result += 2, other += 2)
        {
            uint16_t a, b;
            std::memcpy(&a, result, 2);
            std::memcpy(&b, other, 2);
            const uint16_t mean = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            std::memcpy(result, &mean, 2);
        }
    }
}
} // namespace

void CreateMipMaps(uint8_t* data, int width, int height, int depth, uint32_t format)
{
    if (data == nullptr || width <= 0 || height <= 0 || depth <= 0)
        return;
    const int levels = CalculateMipMapCount(width, height, depth);
    const int rowBytesPerPixel = int(GetBytesPerPixel(format));
    // One scratch slice of the first reduced level serves every level of a volume.
    uint8_t* scratch = nullptr;
    if (depth >= 2)
        scratch = static_cast<uint8_t*>(AllocateImageMemory(
            CalculateImageSize(std::max(width / 2, 1), std::max(height / 2, 1), format), 16, kImageMemLabelTemp));

    uint8_t* level = data;
    for (int i = 1; i < levels; ++i)
    {
        const size_t sliceSize = CalculateImageSize(width, height, format);
        // The next level begins after all slices of this one, so the offset needs the depth before
        // it is halved.
        uint8_t* next = level + sliceSize * size_t(depth);
        const int nextWidth = std::max(width / 2, 1), nextHeight = std::max(height / 2, 1);
        const int nextDepth = std::max(depth / 2, 1);
        const size_t nextSliceSize = CalculateImageSize(nextWidth, nextHeight, format);
        // Tested on the running depth: a volume that has come down to one slice continues as a
        // plain image, so an 8x8x2 chain takes the slice branch just once.
        if (depth < 2)
        {
            const ImageReference source(format, width, height, width * rowBytesPerPixel, level);
            const ImageReference target(format, nextWidth, nextHeight, nextWidth * rowBytesPerPixel, next);
            target.BlitImage(source, kBlitBilinearScale);
        }
        else if (scratch != nullptr)
        {
            const ImageReference half(format, nextWidth, nextHeight, nextWidth * rowBytesPerPixel, scratch);
            // Halving rounds down, so 2 * slice + 1 stays below depth. An odd depth leaves its
            // last slice out: depth 5 gives 2 slices, made from slices 0 to 3.
            for (int slice = 0; slice < nextDepth; ++slice)
            {
                const ImageReference first(format, width, height, width * rowBytesPerPixel,
                                           level + sliceSize * size_t(2 * slice));
                const ImageReference second(format, width, height, width * rowBytesPerPixel,
                                            level + sliceSize * size_t(2 * slice + 1));
                uint8_t* out = next + nextSliceSize * size_t(slice);
                const ImageReference target(format, nextWidth, nextHeight, nextWidth * rowBytesPerPixel, out);
                // The first slice is reduced straight into its final place and the mean is then
                // written over it, so only the second needs the scratch slice.
                target.BlitImage(first, kBlitBilinearScale);
                half.BlitImage(second, kBlitBilinearScale);
                AverageSlices(out, scratch, size_t(nextWidth) * nextHeight, format);
            }
        }
        level = next;
        width = nextWidth;
        height = nextHeight;
        depth = nextDepth;
    }
    FreeImageMemory(scratch, kImageMemLabelTemp);
}

void PadBlockCompressedImage(uint32_t format, const uint8_t* source, int width, int height, uint8_t* destination,
                             int destinationWidth, int destinationHeight, bool zeroFill)
{
    const size_t blockBytes = GetBlockBytesOfFormat(format) == 8 ? 8 : 16;
    // Partial blocks count as whole ones: a width of 5 gives (5 + 3) / 4 = 2 blocks, or 16 bytes
    // at 8 bytes a block. Negative sizes count as 0.
    const size_t sourceRow = size_t((std::max(width, 0) + 3) / 4) * blockBytes;
    const size_t destinationRow = size_t((std::max(destinationWidth, 0) + 3) / 4) * blockBytes;
    const int sourceRows = (std::max(height, 0) + 3) / 4;
    const int destinationRows = (std::max(destinationHeight, 0) + 3) / 4;
    // Taking the smaller row also keeps destinationRow - copied from wrapping below zero in the
    // fill.
    const size_t copied = std::min(sourceRow, destinationRow);
    // A destination narrower or shorter than the source keeps what fits.
    const int rows = std::min(sourceRows, destinationRows);
    for (int row = 0; row < rows; ++row)
    {
        uint8_t* out = destination + size_t(row) * destinationRow;
        std::memcpy(out, source + size_t(row) * sourceRow, copied);
        if (zeroFill)
            std::memset(out + copied, 0, destinationRow - copied);
    }
    if (zeroFill)
        for (int row = rows; row < destinationRows; ++row)
            std::memset(destination + size_t(row) * destinationRow, 0, destinationRow);
}

void ExpandDXT1ToDXT5Blocks(const uint8_t* source, int width, int height, uint8_t* destination,
                            int destinationWidth)
{
    const int blocksAcross = (std::max(width, 0) + 3) / 4;
    const int blocksDown = (std::max(height, 0) + 3) / 4;
    const size_t destinationRow = size_t((std::max(destinationWidth, 0) + 3) / 4) * 16;
    // Blocks past the destination row would land in the next row: keep what fits.
    const int across = std::min<int>(blocksAcross, int(destinationRow / 16));
    // Only the width is clipped: the destination must have room for all blocksDown rows.
    for (int by = 0; by < blocksDown; ++by)
    {
        // Recomputed from the full source width, since the inner loop may stop before the last
        // block of a row.
        const uint8_t* in = source + size_t(by) * size_t(blocksAcross) * 8;
        uint8_t* out = destination + size_t(by) * destinationRow;
        for (int bx = 0; bx < across; ++bx, in += 8, out += 16)
        {
            // Both alpha endpoints become 255 and every 3-bit index 7. With equal endpoints DXT5
            // uses its six-value mode, where index 7 means 255.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, in, 8);
        }
    }
}

void PadImageByReplicatingEdges(const ImageReference& image, int filledWidth, int filledHeight)
{
    if (image.IsEmpty() || filledWidth <= 0 || filledHeight <= 0)
        return;
    // Clamped so that the edge pixel and the last filled row lie inside the image.
    filledWidth = std::min(filledWidth, image.GetWidth());
    filledHeight = std::min(filledHeight, image.GetHeight());
    const size_t bytes = GetBytesPerPixel(image.GetFormat());
    const size_t rowSize = size_t(image.GetWidth()) * bytes;
    uint8_t* data = image.GetImageData();
    for (int y = 0; y < filledHeight; ++y)
    {
        uint8_t* row = data + size_t(y) * image.GetRowBytes();
        const uint8_t* edge = row + size_t(filledWidth - 1) * bytes;
        for (int x = filledWidth; x < image.GetWidth(); ++x)
            std::memcpy(row + size_t(x) * bytes, edge, bytes);
    }
    // The right edge must be finished first, since this row is copied together with its replicated
    // pixels. With 3x2 pixels filled in a 4x4 image, column 3 of rows 0 and 1 takes column 2, then
    // row 1 goes to rows 2 and 3.
    const uint8_t* last = data + size_t(filledHeight - 1) * image.GetRowBytes();
    for (int y = filledHeight; y < image.GetHeight(); ++y)
        std::memcpy(data + size_t(y) * image.GetRowBytes(), last, rowSize);
}
