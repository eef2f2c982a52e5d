/*
 * Reads and writes single pixels, bilinear samples and rectangles in raw image memory, converting
 * between the stored format and packed RGBA32 words or float colours. Uncompressed reads go
 * through ReadPixel32 to a packed word and, for float results, on through UnpackToFloat; writes
 * end in WritePixelOf. Coordinates of single pixels and samples are first brought inside the
 * image, while rectangles that leave it are rejected. DXT can be read by decoding its blocks but
 * is refused for writing. The functions that take a bare data pointer expect rows packed without
 * padding.
 */
#include "Runtime/Graphics/Image/ImagePixels.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Compression/DXTDecoder.h"
#include "Runtime/Graphics/Image/FloatBlitter.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <cmath>

namespace
{
const char kUnsupportedWriteFormat[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";
const char kUnsupportedReadFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8 or DXT";

// Relies on the DXT values lying together in the enumeration: every value from DXT1 to DXT5 counts
// as DXT.
bool IsDXTFormat(uint32_t format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// Brings a coordinate into 0..size - 1, which the unchecked address calculations depend on. With
// size 4, a coordinate of 5 clamps to 3 and wraps to 1.
int WrapOrClamp(int c, int size, bool clamp)
{
    if (size <= 0)
        return 0;
    if (clamp)
        return std::clamp(c, 0, size - 1);
    // A remainder in C++ takes the sign of the dividend, so a negative value is first lifted above
    // zero by whole sizes. With c = -5 and size 4, c / size is -1, 8 is added, and 3 % 4 gives 3.
    if (c < 0)
        c += (1 - c / size) * size;
    return c % size;
}

// Scales 0..1 to 0..maximum and rounds by adding a half before truncation: 0.5 with maximum 31
// gives 15.5 + 0.5 = 16.
uint32_t FloatToBits(float value, uint32_t maximum)
{
    // The negated comparison also catches NaN, which fails every ordered comparison and must not
    // reach the integer conversion.
    if (!(value >= 0.0f))
        return 0;
    if (value > 1.0f)
        return maximum;
    return uint32_t(value * float(maximum) + 0.5f);
}

// Positions are 64-bit: a row of a large image times its row bytes overflows 32 bits.
const uint8_t* PixelAddress(const uint8_t* data, int width, uint32_t format, int x, int y)
{
    const int bytes = int(GetBytesPerPixel(format));
    return data + (int64_t(y) * width + x) * bytes;
}

// The parts are not masked, so each must already lie within 0..255 or it would spill into the next
// channel. Pack(255, 255, 255, 128) gives 0x80FFFFFF.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// The DXT block that holds pixel (x, y): blocks run ceil(width / 4) to a row, as the image sizes count them.
const uint8_t* DXTBlockAddress(const uint8_t* data, int width, uint32_t format, int x, int y)
{
    // A partly covered block still takes a whole block in memory. Width 10 gives 3 blocks per row,
    // so pixel (9, 5) lies in block 1 * 3 + 2 = 5, which starts at byte 40 in DXT1.
    const int64_t blocksPerRow = (int64_t(width) + 3) / 4;
    const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    return data + ((y / 4) * blocksPerRow + x / 4) * blockBytes;
}

uint32_t ReadDXTPixel(const uint8_t* data, int width, uint32_t format, int x, int y)
{
    uint8_t decoded[64];
    DecodeDXTBlockToRGBA32(format, DXTBlockAddress(data, width, format, x, y), decoded);
    // The block decodes to 16 pixels of 4 bytes, row by row. Pixel (9, 5) is column 1 of row 1 in
    // its block, so it starts at byte 4 * (4 + 1) = 20.
    const uint8_t* p = decoded + 4 * ((y % 4) * 4 + x % 4);
    return Pack(p[0], p[1], p[2], p[3]);
}

// Pixel (x, y) inside the image, packed; false for a format the reads do not take.
bool ReadPixel32(const uint8_t* data, int width, uint32_t format, int x, int y, uint32_t& packed)
{
    if (IsDXTFormat(format))
    {
        packed = ReadDXTPixel(data, width, format, x, y);
        return true;
    }
    const uint8_t* p = PixelAddress(data, width, format, x, y);
    switch (format)
    {
    // Alpha8 stores no colour, so it reads as white with the stored alpha.
    case kTexFormatAlpha8:
        packed = Pack(255, 255, 255, p[0]);
        return true;
    case kTexFormatARGB4444:
    {
        const uint32_t v = ReadPixel<2>(p);
        packed = Pack(((v >> 8) & 15) * 17, v & 0xF0, (v & 15) * 17, (v >> 8) & 0xF0);
        return true;
    }
    case kTexFormatRGB24:
        packed = Pack(p[0], p[1], p[2], 255);
        return true;
    case kTexFormatRGBA32:
        packed = Pack(p[0], p[1], p[2], p[3]);
        return true;
    case kTexFormatARGB32:
        packed = Pack(p[1], p[2], p[3], p[0]);
        return true;
    case kTexFormatRGB565:
    {
        const uint32_t v = ReadPixel<2>(p);
        // Repeating the top bits in the low bits reaches the full range: 31 becomes 248 | 7 = 255,
        // and 16 becomes 128 | 4 = 132.
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        packed = Pack((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255);
        return true;
    }
    case kTexFormatRGBA4444:
    {
        const uint32_t v = ReadPixel<2>(p);
        packed = Pack((v >> 8) & 0xF0, ((v >> 8) & 15) * 17, v & 0xF0, (v & 15) * 17);
        return true;
    }
    case kTexFormatBGRA32:
        packed = Pack(p[2], p[1], p[0], p[3]);
        return true;
    // Leaves packed as it was, so a caller must test the result or check the format beforehand.
    default:
        return false;
    }
}

ColorRGBAf UnpackToFloat(uint32_t packed)
{
    return ColorRGBAf(float(packed & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
                      float((packed >> 16) & 0xFF) / 255.0f, float(packed >> 24) / 255.0f);
}

// Stores only the channels the format has: alpha is dropped for RGB24 and RGB565, colour for
// Alpha8. Another format is skipped without a report, so callers test IsWritableFormat first.
void WritePixelOf(uint8_t* p, uint32_t format, const ColorRGBAf& colour)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = FloatToByte(colour.a);
        break;
    case kTexFormatRGB24:
        p[0] = FloatToByte(colour.r);
        p[1] = FloatToByte(colour.g);
        p[2] = FloatToByte(colour.b);
        break;
    case kTexFormatRGBA32:
        p[0] = FloatToByte(colour.r);
        p[1] = FloatToByte(colour.g);
        p[2] = FloatToByte(colour.b);
        p[3] = FloatToByte(colour.a);
        break;
    case kTexFormatARGB32:
        p[0] = FloatToByte(colour.a);
        p[1] = FloatToByte(colour.r);
        p[2] = FloatToByte(colour.g);
        p[3] = FloatToByte(colour.b);
        break;
    case kTexFormatRGB565:
        WritePixel<2>(p, (FloatToBits(colour.r, 31) << 11) | (FloatToBits(colour.g, 63) << 5) |
                             FloatToBits(colour.b, 31));
        break;
    default:
        break;
    }
}

// Must list the same formats as the cases of WritePixelOf; one listed only here would be accepted
// and then silently not written.
bool IsWritableFormat(uint32_t format)
{
    return format == kTexFormatAlpha8 || format == kTexFormatRGB24 || format == kTexFormatRGBA32 ||
           format == kTexFormatARGB32 || format == kTexFormatRGB565;
}

// The rectangle checks shared by the block reads and writes; the last failing check names the message.
bool CheckRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight, bool detailed)
{
    std::string message;
    if (x < 0)
        message = FormatToString("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        message = FormatToString("Texture rectangle is out of bounds (%d < 0)", y);
    // Summed in 64 bits, so that a large x plus the block width cannot overflow and slip past the
    // comparison.
    if (int64_t(x) + blockWidth > width)
        message = FormatToString("Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (int64_t(y) + blockHeight > height)
        message = FormatToString("Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    if (message.empty())
        return true;
    ReportError(detailed ? message.c_str() : "Texture rectangle is out of bounds", __LINE__);
    return false;
}
} // namespace

void SetImagePixel(const ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& colour)
{
    const uint32_t format = image.GetFormat();
    // Checked before emptiness, so an unsupported format is reported even for an image without
    // pixels.
    if (!IsWritableFormat(format))
    {
        ReportError(kUnsupportedWriteFormat, __LINE__);
        return;
    }
    if (image.IsEmpty() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    x = WrapOrClamp(x, image.GetWidth(), clamp);
    y = WrapOrClamp(y, image.GetHeight(), clamp);
    // Steps by the view's row bytes, not by its width, so that clipped views and padded rows are
    // addressed correctly.
    uint8_t* p = image.GetImageData() + int64_t(y) * image.GetRowBytes() + int64_t(x) * int(GetBytesPerPixel(format));
    WritePixelOf(p, format, colour);
}

uint32_t GetImagePixel32(const uint8_t* data, int width, int height, uint32_t format, bool clamp, int x, int y)
{
    // An image without pixels reads as opaque white with no report; an unsupported format gives
    // the same value but is reported.
    if (data == nullptr || width <= 0 || height <= 0)
        return 0xFFFFFFFF;
    uint32_t packed = 0;
    if (!ReadPixel32(data, width, format, WrapOrClamp(x, width, clamp), WrapOrClamp(y, height, clamp), packed))
    {
        ReportError(kUnsupportedReadFormat, __LINE__);
        return 0xFFFFFFFF;
    }
    return packed;
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, uint32_t format, bool clamp, float u,
                                 float v)
{
    // Whole numbers fall exactly on a pixel. For width 4, u = 0.5625 gives fx = 2.25, so x0 is 2
    // and tx is 0.25: pixel 2 weighs 0.75 and pixel 3 weighs 0.25.
    const float fx = u * float(width), fy = v * float(height);
    // A plain cast would round towards zero. For fx = -0.25, floor gives x0 = -1 and tx = 0.75,
    // which keeps the weights within 0..1.
    const float floorX = std::floor(fx), floorY = std::floor(fy);
    const float tx = fx - floorX, ty = fy - floorY;
    const int x0 = int(floorX), y0 = int(floorY);
    ColorRGBAf c[4];
    // The filtered reads take fewer formats than the single-pixel ones: no 16-bit packed formats.
    const bool filterable = IsDXTFormat(format) || format == kTexFormatAlpha8 || format == kTexFormatRGB24 ||
                            format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatBGRA32;
    if (!filterable)
    {
        ReportError(kUnsupportedReadFormat, __LINE__);
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // With all four neighbours inside the image, the rectangle read can share a decoded block
    // between them. At the edges each neighbour must be wrapped or clamped by itself.
    if (IsDXTFormat(format) && x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
        GetImagePixels(data, width, height, format, x0, y0, 2, 2, c);
    else
    {
        // Left to right, then the next row: the order in which GetImagePixels fills c and which
        // the mix below expects.
        static const int kOffsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            uint32_t packed = 0;
            const int x = WrapOrClamp(x0 + kOffsets[i][0], width, clamp);
            const int y = WrapOrClamp(y0 + kOffsets[i][1], height, clamp);
            if (data == nullptr || width <= 0 || height <= 0 || !ReadPixel32(data, width, format, x, y, packed))
            {
                if (data != nullptr && width > 0 && height > 0)
                    ReportError(kUnsupportedReadFormat, __LINE__);
                return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
            }
            c[i] = UnpackToFloat(packed);
        }
    }
    // Blends along x within each of the two rows, then between the rows by ty.
    auto mix = [&](float ColorRGBAf::*channel) {
        return (c[0].*channel * (1.0f - tx) + c[1].*channel * tx) * (1.0f - ty) +
               (c[2].*channel * (1.0f - tx) + c[3].*channel * tx) * ty;
    };
    return ColorRGBAf(mix(&ColorRGBAf::r), mix(&ColorRGBAf::g), mix(&ColorRGBAf::b), mix(&ColorRGBAf::a));
}

bool GetImagePixels(const uint8_t* data, int width, int height, uint32_t format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* colours)
{
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ReportError("Width and height must be positive", __LINE__);
        return false;
    }
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight, true))
        return false;
    // Settles the format before the loop, which is why the loop can ignore the result of
    // ReadPixel32.
    const bool readable = IsDXTFormat(format) || format == kTexFormatAlpha8 || format == kTexFormatRGB24 ||
                          format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGB565 ||
                          format == kTexFormatBGRA32;
    if (!readable || data == nullptr)
    {
        ReportError(kUnsupportedReadFormat, __LINE__);
        return false;
    }
    // DXT pixels are decoded one covering block at a time; the block of a pixel is decoded once.
    uint8_t decoded[64];
    // Only the latest block is remembered: a block-aligned 8 x 4 rectangle changes block twice in
    // each of its 4 rows and so decodes 8 times.
    const uint8_t* decodedBlock = nullptr;
    for (int row = 0; row < blockHeight; ++row)
        for (int column = 0; column < blockWidth; ++column)
        {
            const int px = x + column, py = y + row;
            uint32_t packed = 0;
            if (IsDXTFormat(format))
            {
                const uint8_t* block = DXTBlockAddress(data, width, format, px, py);
                if (block != decodedBlock)
                {
                    DecodeDXTBlockToRGBA32(format, block, decoded);
                    decodedBlock = block;
                }
                const uint8_t* p = decoded + 4 * ((py % 4) * 4 + px % 4);
                packed = Pack(p[0], p[1], p[2], p[3]);
            }
            else
                ReadPixel32(data, width, format, px, py, packed);
            *colours++ = UnpackToFloat(packed);
        }
    return true;
}

bool SetImagePixels(uint8_t* data, int width, int height, uint32_t format, int x, int y, int blockWidth,
                    int blockHeight, int colourCount, const ColorRGBAf* colours)
{
    // These formats are refused ahead of the size and rectangle checks, so they get the format
    // message whatever the other arguments are.
    if (IsDXTFormat(format) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
        (format >= 38 && format <= kTexFormatASTC_RGBA_12x12))
    {
        ReportError(kUnsupportedWriteFormat, __LINE__);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ReportError("Width and height must be positive", __LINE__);
        return false;
    }
    // Multiplied in 64 bits, since a product such as 65536 x 65536 does not fit in 32.
    if (int64_t(colourCount) < int64_t(blockWidth) * blockHeight)
    {
        ReportError("Array size must be at least width*height", __LINE__);
        return false;
    }
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight, false))
        return false;
    if (!IsWritableFormat(format) || data == nullptr)
    {
        ReportError(kUnsupportedWriteFormat, __LINE__);
        return false;
    }
    // Every check has passed by now, so a failure cannot leave the rectangle half written.
    for (int row = 0; row < blockHeight; ++row)
        for (int column = 0; column < blockWidth; ++column)
            WritePixelOf(const_cast<uint8_t*>(PixelAddress(data, width, format, x + column, y + row)), format,
                         *colours++);
    return true;
}
