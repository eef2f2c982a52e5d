// Texture2D::PackTextures: a binary split packer over a power-of-two atlas that grows, and as a last
// resort shrinks the inputs, until everything fits; then the inputs' pixels (or their DXT blocks, when
// every input is DXT of a size that needs no scaling) are copied into the atlas.

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Graphics/Image/MipMaps.h"
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
// Each attempt packs all inputs again from an empty atlas, after growing the atlas or shrinking
// the inputs. Running out of attempts makes the packing fail.
constexpr int kMaxPackAttempts = 100;

// A rectangle of the atlas in a binary tree. A node is a free leaf, a used leaf, or split into two
// children; both children are created together, so testing left alone tells whether it is split. A
// node owns its children, so pointers returned by Insert last only as long as the root.
struct PackNode
{
    std::unique_ptr<PackNode> left, right;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool used = false;

    PackNode(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    // Finds a place by depth-first search, left before right, and cuts the first free leaf that is
    // large enough. With no padding, a 64x32 input in an empty 128x128 node first splits off a
    // 128x32 strip, since more height than width is left over, then splits that strip into a used
    // 64x32 leaf and a free one beside it. Returns null when no leaf fits.
    PackNode* Insert(float w, float h, float padding, bool blockAligned)
    {
        if (left != nullptr)
        {
            if (PackNode* node = left->Insert(w, h, padding, blockAligned))
                return node;
            return right->Insert(w, h, padding, blockAligned);
        }
        // Padding counts even at the atlas edge: with padding 2, a 64 wide input needs a 66 wide
        // node, and a 65 wide one fails because 63.5 is below 64. The half unit absorbs float
        // rounding.
        if (used || width - padding + 0.5f < w || height - padding + 0.5f < h)
            return nullptr;
        const float dw = width - w, dh = height - h;
        // A leaf with little left over is taken whole instead of being cut into slivers. The node
        // can therefore be larger than the input plus its padding, and the copy must go by the
        // input's size too.
        if ((dw <= 2 * padding && dh <= 2 * padding) || (blockAligned && dw < 4 && dh < 4))
        {
            used = true;
            return this;
        }
        // DXT blocks are 4x4 pixels, so block copies need every node to start on a multiple of 4.
        // An input 30 wide at x 0 with padding 1 puts its right neighbour at 32, not 31.
        const auto align = [blockAligned](float v) { return blockAligned ? std::ceil(v / 4.0f) * 4.0f : v; };
        if (dw > dh)
        {
            left = std::make_unique<PackNode>(x, y, w + padding, height);
            const float rightX = align(x + std::trunc(w + padding));
            // The gap made by rounding comes out of the right child's width, so its far edge stays
            // at the parent's edge.
            right = std::make_unique<PackNode>(rightX, y, width - (rightX - x), height);
        }
        else
        {
            left = std::make_unique<PackNode>(x, y, width, h + padding);
            const float rightY = align(y + std::trunc(h + padding));
            right = std::make_unique<PackNode>(x, rightY, width, height - (rightY - y));
        }
        // The left child was cut to the input plus padding on one axis, so this call either takes
        // it or cuts the other axis.
        return left->Insert(w, h, padding, blockAligned);
    }
};

// One distinct texture to place. width and height are the size it takes in the atlas, which may be
// smaller than its data size; the node fields are a copy of the rectangle it was given, padding
// included.
struct PackInput
{
    Texture2D* texture;
    int width, height;
    float nodeX = 0, nodeY = 0, nodeWidth = 0, nodeHeight = 0;
};

int NextPowerOfTwoAtLeast(int64_t value)
{
    // Values up to 1 give 1, and a power of two stays as it is: 100 gives 128 and 128 gives 128.
    return value <= 1 ? 1 : int(std::bit_ceil(uint64_t(value)));
}

bool IsDXT(uint32_t format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT5;
}

bool Is16BitColour(uint32_t format)
{
    return format == kTexFormatARGB4444 || format == kTexFormatRGBA4444;
}

// Copies DXT blocks of every shared mip level into the atlas.
void CopyBlocks(Texture2D& atlas, const PackInput& input)
{
    Texture2D& texture = *input.texture;
    if (texture.GetImageData() == nullptr)
    {
        const std::string message = FormatToString(
            "Could not read texture data for texture '%s'. Make sure that the texture was built with read/write "
            "access\n",
            texture.GetName());
        ReportError(message.c_str(), __LINE__, texture.GetInstanceID());
        return;
    }
    const uint32_t inputFormat = texture.GetTextureFormat(), atlasFormat = atlas.GetTextureFormat();
    // A DXT1 block takes 8 bytes and a DXT5 block 16.
    const size_t blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const int levels = std::min(texture.CountDataMipmaps(), atlas.CountDataMipmaps());
    const uint8_t* source = texture.GetImageData();
    uint8_t* atlasLevel = atlas.GetImageData();
    int x = int(input.nodeX), y = int(input.nodeY);
    // The data size can stand for the packed size here, because block mode is dropped as soon as
    // any input is scaled.
    int inputWidth = texture.GetDataWidth(), inputHeight = texture.GetDataHeight();
    int atlasWidth = atlas.GetDataWidth(), atlasHeight = atlas.GetDataHeight();
    float nodeWidth = input.nodeWidth, nodeHeight = input.nodeHeight;
    for (int level = 0; level < levels; ++level)
    {
        // Blocks that would reach past the atlas level are not copied.
        if (x / 4 + (inputWidth + 3) / 4 > (atlasWidth + 3) / 4 || y / 4 + (inputHeight + 3) / 4 > (atlasHeight + 3) / 4)
            break;
        // Counts whole rows of blocks, then blocks within the row. Position (8, 4) in a 64 wide
        // DXT1 atlas gives (1 * 16 + 2) * 8 = 144 bytes.
        uint8_t* destination = atlasLevel + (size_t(y / 4) * size_t((atlasWidth + 3) / 4) + size_t(x / 4)) * blockBytes;
        // The formats differ only for a DXT1 input in a DXT5 atlas: the atlas is DXT1 only when
        // every input is.
        if (inputFormat == atlasFormat)
            PadBlockCompressedImage(inputFormat, source, inputWidth, inputHeight, destination, atlasWidth,
                                    atlasHeight - y, false);
        else
            ExpandDXT1ToDXT5Blocks(source, inputWidth, inputHeight, destination, atlasWidth);
        // Mip levels lie one after another, so each pointer moves on by the full size of its own
        // level.
        source += CalculateImageSize(inputWidth, inputHeight, inputFormat);
        atlasLevel += CalculateImageSize(atlasWidth, atlasHeight, atlasFormat);
        x /= 2;
        y /= 2;
        // A level smaller than a block still occupies one, so sides stop at 4.
        inputWidth = std::max(inputWidth / 2, 4);
        inputHeight = std::max(inputHeight / 2, 4);
        atlasWidth = std::max(atlasWidth / 2, 4);
        atlasHeight = std::max(atlasHeight / 2, 4);
        nodeWidth /= 2;
        nodeHeight /= 2;
        // Stops when the halved position falls inside a block or the node gets too small. An input
        // at x 8 is copied at x 8 and x 4, but not at x 2.
        if (x % 4 != 0 || y % 4 != 0 || nodeWidth < 8 || nodeHeight < 8)
            break;
    }
}

// Converts (and where the sizes differ, scales) every shared mip level into the atlas.
void CopyPixels(Texture2D& atlas, const PackInput& input, int padding)
{
    Texture2D& texture = *input.texture;
    const int levels = std::min(texture.CountDataMipmaps(), atlas.CountDataMipmaps());
    // The node less its padding, at least 1 and no larger than the input, so a node taken with
    // space to spare does not stretch the picture.
    int copyWidth = std::min(std::max(1, int(input.nodeWidth) - padding), input.width);
    int copyHeight = std::min(std::max(1, int(input.nodeHeight) - padding), input.height);
    int x = int(input.nodeX), y = int(input.nodeY);
    int packWidth = input.width, packHeight = input.height;
    // Uncompressed, readable pixels are read in place. Anything else goes through an RGBA32
    // scratch image below.
    const bool direct = texture.GetImageData() != nullptr && texture.IsReadable() &&
                        !IsCompressedFormat(texture.GetTextureFormat());
    // The copied size halves without a lower limit, and reaching 0 ends the loop: a 64x16 input
    // fills levels 0 to 4, the last 4x1.
    for (int level = 0; level < levels && copyWidth > 0 && copyHeight > 0; ++level)
    {
        ImageReference atlasImage;
        if (!atlas.GetImageReference(&atlasImage, 0, level))
            return;
        const ImageReference destination = atlasImage.ClipRect(x, y, copyWidth, copyHeight);
        ImageReference source;
        Image scratch;
        if (direct)
        {
            if (!texture.GetImageReference(&source, 0, level))
                return;
        }
        else
        {
            scratch.Reformat(packWidth, packHeight, kTexFormatRGBA32);
            // This overload scales over the whole image, so the scratch image already has the
            // packed size of the level.
            if (scratch.IsEmpty() || !texture.CopyPixelsToImage(scratch, 0))
                return;
            source = scratch;
        }
        // Sizes differ when the input was reduced to fit but is read directly at its data size;
        // only then is filtering needed.
        const bool sameSize = destination.GetWidth() == source.GetWidth() && destination.GetHeight() == source.GetHeight();
        destination.BlitImage(source, sameSize ? kBlitClip : kBlitBilinearScale);
        copyWidth /= 2;
        copyHeight /= 2;
        x /= 2;
        y /= 2;
        // Unlike the copied size these stop at 1, so the scratch image keeps at least one pixel on
        // each side.
        packWidth = std::max(packWidth / 2, 1);
        packHeight = std::max(packHeight / 2, 1);
    }
}

// Places and copies the unique inputs; false when they do not fit in the attempts allowed.
bool PackUniqueInputs(Texture2D& atlas, std::vector<PackInput>& inputs, int maximum, int padding, uint32_t creationFlags,
                      std::vector<Rectf>& rects)
{
    maximum = std::max(maximum, 8);
    bool anyHalved = false, allDXT = true, anyDXT5 = false, all16Bit = true, anyMips = false, allMips = true;
    for (PackInput& input : inputs)
    {
        input.width = input.texture->GetDataWidth();
        input.height = input.texture->GetDataHeight();
        // Each side is halved on its own until it fits, so the proportions can change: with a
        // maximum of 1024, 4096x512 becomes 1024x512.
        for (int* side : {&input.width, &input.height})
            while (*side > maximum && *side > 4)
            {
                const int before = *side;
                *side /= 2;
                anyHalved = true;
                if (before <= 9)
                    break;
            }
        const uint32_t format = input.texture->GetTextureFormat();
        allDXT = allDXT && IsDXT(format);
        anyDXT5 = anyDXT5 || format == kTexFormatDXT5;
        all16Bit = all16Bit && Is16BitColour(format);
        anyMips = anyMips || input.texture->HasMipMap();
        allMips = allMips && input.texture->HasMipMap();
    }
    // 0 converts pixels, 1 copies blocks into a DXT1 atlas and 2 into a DXT5 atlas. Blocks cannot
    // be scaled, so one halved input forces 0.
    int blockMode = (allDXT && !anyHalved) ? (anyDXT5 ? 2 : 1) : 0;
    // The atlas gets mips if any input has them, and a compressed atlas does not have them rebuilt
    // afterwards. Block copies therefore need every input to bring its own.
    if (anyMips && !allMips)
        blockMode = 0;

    // Largest area first, since big inputs are the hardest to place late. Indices are sorted
    // instead of the inputs because the caller finds each result by its input's position.
    std::vector<size_t> order(inputs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return int64_t(inputs[a].width) * inputs[a].height > int64_t(inputs[b].width) * inputs[b].height;
    });
    int64_t totalArea = 0;
    for (const PackInput& input : inputs)
        totalArea += int64_t(input.width) * input.height;
    // Starts near a square that could hold the total area. An area of 20000 has a root of 141,
    // giving a width of 256; 20000 / 256 is 78, giving a height of 128.
    int width = std::min(maximum, NextPowerOfTwoAtLeast(int64_t(std::sqrt(double(totalArea)))));
    int height = std::min(maximum, NextPowerOfTwoAtLeast(totalArea / width));

    bool placed = false;
    for (int attempt = 0; attempt < kMaxPackAttempts && !placed; ++attempt)
    {
        PackNode root(0.0f, 0.0f, float(width), float(height));
        placed = true;
        for (size_t i : order)
        {
            PackInput& input = inputs[i];
            PackNode* node = root.Insert(float(input.width), float(input.height), float(padding), blockMode != 0);
            if (node == nullptr)
            {
                placed = false;
                break;
            }
            // Copied out because the tree is destroyed at the end of the attempt.
            input.nodeX = node->x;
            input.nodeY = node->y;
            input.nodeWidth = node->width;
            input.nodeHeight = node->height;
        }
        if (placed)
            break;
        // The atlas grows first, one side at a time: 64x64, 64x128, 128x128. Only at the maximum
        // on both sides do the inputs shrink by a quarter per attempt, as in 100, 75, 56. Inputs
        // with a side of 4 or less keep their size.
        if (width == maximum && height == maximum)
        {
            for (PackInput& input : inputs)
                if (input.width > 4 && input.height > 4)
                {
                    input.width = input.width * 3 / 4;
                    input.height = input.height * 3 / 4;
                }
            // Shrunk inputs have to be scaled, which rules out block copies and the alignment they
            // need.
            blockMode = 0;
        }
        else if (width == maximum)
            height = std::min(height * 2, maximum);
        else if (height == maximum || width < height)
            width = std::min(width * 2, maximum);
        else
            height = std::min(height * 2, maximum);
    }
    if (!placed)
        return false;

    rects.clear();
    for (const PackInput& input : inputs)
    {
        const float w = float(width), h = float(height);
        // Covers the input without its padding. A 64 wide input at x 64 in a 256 wide atlas gives
        // x 0.25 and width 0.25.
        rects.emplace_back(input.nodeX / w, input.nodeY / h, (float(input.width) + input.nodeX) / w - input.nodeX / w,
                           (float(input.height) + input.nodeY) / h - input.nodeY / h);
    }

    // Chosen only now because shrinking may have cleared blockMode. A 16-bit atlas needs all
    // inputs to be 16-bit and a device that supports the format.
    uint32_t format = kTexFormatARGB32;
    if (blockMode == 1)
        format = kTexFormatDXT1;
    else if (blockMode == 2)
        format = kTexFormatDXT5;
    else if (all16Bit && gGraphicsCaps.supportsTextureFormat[kTexFormatARGB4444])
        format = kTexFormatARGB4444;
    else if (all16Bit && gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA4444])
        format = kTexFormatRGBA4444;
    if (!atlas.InitTexture(width, height, format, creationFlags | (anyMips ? 1u : 0u), 1))
        return false;
    // InitTexture fills the storage with 0xCD, which would show in the padding and in the places
    // no input covers.
    std::memset(atlas.GetImageData(), 0, size_t(atlas.GetImageSize()));

    for (const PackInput& input : inputs)
    {
        if (blockMode != 0)
            CopyBlocks(atlas, input);
        else
            CopyPixels(atlas, input, padding);
    }
    return true;
}
} // namespace

bool Texture2D::PackTextures(Texture2D& atlas, int maximumAtlasSize, int count, Texture2D* const* textures,
                             Rectf* rectsOut, int padding, bool apply, bool makeNoLongerReadable)
{
    const int maximum = std::min(maximumAtlasSize, gGraphicsCaps.maxTextureSize);
    // -1 marks a null entry, which keeps its empty rectangle and takes no part in the packing.
    std::vector<int> uniqueIndex(size_t(std::max(count, 0)), -1);
    std::vector<PackInput> unique;
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture = textures[i];
        if (texture == nullptr)
        {
            rectsOut[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const auto seen = std::find_if(unique.begin(), unique.end(),
                                       [texture](const PackInput& input) { return input.texture == texture; });
        if (seen != unique.end())
            uniqueIndex[i] = int(seen - unique.begin());
        else
        {
            uniqueIndex[i] = int(unique.size());
            // The zero size is a placeholder; PackUniqueInputs sets it from the texture.
            unique.push_back(PackInput{texture, 0, 0});
        }
    }
    if (!unique.empty())
    {
        std::vector<Rectf> rects;
        if (!PackUniqueInputs(atlas, unique, maximum, padding, apply ? 0u : 4u, rects))
            return false;
        // Repeated textures hold the same index, so they all receive the one rectangle.
        for (int i = 0; i < count; ++i)
            if (uniqueIndex[i] >= 0)
                rectsOut[i] = rects[size_t(uniqueIndex[i])];
    }
    else if (!apply)
        return true;
    // Without apply the atlas is left filled on the CPU only. With apply and no textures at all,
    // the steps below still run on the atlas as it stands.
    if (!apply)
        return true;
    // A compressed atlas keeps the levels CopyBlocks wrote; the others have their chain rebuilt
    // from level 0.
    if (!IsCompressedFormat(atlas.m_TextureFormat))
        atlas.RebuildMipMap();
    if (makeNoLongerReadable)
    {
        atlas.m_IsReadable = false;
        atlas.m_DataDropped = true;
    }
    atlas.PostLoad(0);
    return true;
}
