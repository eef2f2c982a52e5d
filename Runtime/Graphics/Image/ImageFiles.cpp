/*
 * Decodes JPEG and PNG data from memory into textures or images, and encodes images as PNG or JPEG
 * into byte vectors or a PNG file. Each public function sets up the library object and its
 * callbacks, calls an inner function that holds the setjmp, and then destroys the object whether
 * that succeeded or not. Library errors leave through longjmp, so anything needing a destructor is
 * kept in the outer function. Pixels in memory run from the bottom row up while both file formats
 * run from the top down, so each path reverses the row order.
 */
#include "Runtime/Graphics/Image/ImageFiles.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/JpegMemorySource.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace
{
constexpr uint8_t kPNGSignatureSize = 8;
// The largest side a texture can take; larger files are refused before their pixels are decoded.
constexpr uint32_t kMaxImageSide = 10000;
constexpr size_t kJPEGOutputChunk = 65535;
constexpr size_t kPNGOutputReserve = 4096;

// Re-initialises the texture for the decoded size and format unless it already has them; false when the
// texture refused the size, so that nothing is decoded into its old, smaller pixels.
bool PrepareTexture(Texture2D& texture, int width, int height, uint32_t format)
{
    // Matching storage is reused, so decoding overwrites its pixels in place and skips the
    // initialisation.
    if (texture.GetImageData() != nullptr && texture.GetDataWidth() == width && texture.GetDataHeight() == height &&
        texture.GetTextureFormat() == format && texture.GetImageCount() >= 1)
        return true;
    if (!texture.InitTexture(width, height, format, texture.HasMipMap() ? 1u : 0u, 1))
        return false;
    // The decoders write width x height pixels through a raw pointer, so the size is checked again
    // after initialisation instead of relying on the return value alone.
    return texture.GetImageData() != nullptr && texture.GetDataWidth() == width && texture.GetDataHeight() == height;
}

// ---- JPEG decoding ----

struct JpegErrorManager
{
    // Must stay the first member: the library only knows this part, and JpegErrorExit casts its
    // address back to the whole struct to reach the jump buffer.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    // The library requires that this handler never returns. The jump buffer must therefore be set
    // before the first library call that can fail.
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    ReportError(text, __LINE__);
}

// Where decoded RGB24 pixels go: asked once for the file's size, answers the pixels of width x height,
// bottom row first, or null to refuse the size.
using JpegPixelTarget = uint8_t* (*)(void* target, int width, int height);

// Runs with only plain locals: a library error jumps back to the setjmp here.
bool DecodeJpeg(jpeg_decompress_struct& decompressor, JpegErrorManager& errors, JpegPixelTarget prepare,
                void* target, const void* bytes, size_t size)
{
    // Comes before any library call, so errors from creation onwards land here. The locals changed
    // later are not read after a jump, so they need not be volatile.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&decompressor);
    SetupJpegMemorySource(&decompressor, bytes, size);
    jpeg_read_header(&decompressor, TRUE);
    if (decompressor.image_width == 0 || decompressor.image_height == 0 ||
        decompressor.image_width > kMaxImageSide || decompressor.image_height > kMaxImageSide)
        return false;
    jpeg_start_decompress(&decompressor);
    // One component is greyscale and three are colour. Four-component files, such as CMYK, are
    // refused, because the copy loop below knows only these two cases.
    const int components = decompressor.output_components;
    if (components != 1 && components != 3)
        return false;
    const int width = int(decompressor.output_width), height = int(decompressor.output_height);
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxImageSide || uint32_t(height) > kMaxImageSide)
        return false;
    // Asked for only after the size and component checks have passed, so a file refused by them
    // leaves the target alone. A failure after this point returns false with the target already
    // prepared and perhaps partly filled.
    uint8_t* pixels = prepare(target, width, height);
    if (pixels == nullptr)
        return false;
    const size_t rowSize = size_t(width) * size_t(components);
    // The row buffer belongs to the library's image pool, so it is released with the decompressor
    // even when an error jumps out of the loop.
    JSAMPARRAY scanline = (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor),
                                                            JPOOL_IMAGE, JDIMENSION(rowSize), 1);
    // The target's rows must be packed without padding: a width of 5 gives exactly 15 bytes per
    // row.
    const size_t textureRowBytes = size_t(width) * 3;
    // The first decoded scanline is the top of the picture and goes to the last row in memory.
    // With height 4, the scanlines land in rows 3, 2, 1 and 0.
    int row = height - 1;
    while (decompressor.output_scanline < decompressor.output_height && row >= 0)
    {
        if (jpeg_read_scanlines(&decompressor, scanline, 1) != 1)
            break;
        uint8_t* destination = pixels + size_t(row) * textureRowBytes;
        const JSAMPLE* source = scanline[0];
        if (components == 3)
            std::memcpy(destination, source, textureRowBytes);
        else
            for (int x = 0; x < width; ++x)
                destination[x * 3] = destination[x * 3 + 1] = destination[x * 3 + 2] = source[x];
        --row;
    }
    jpeg_finish_decompress(&decompressor);
    return true;
}

// ---- PNG decoding ----

struct PngReadSource
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    PngReadSource* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
    // Since position never exceeds size, the subtraction cannot wrap, whereas adding length to
    // position might. png_error does not return, so the copy below runs only when enough bytes
    // remain.
    if (length > source->size - source->position)
        png_error(png, "Read past the end of the PNG data");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

void PngError(png_structp png, png_const_charp)
{
    // Returns to the setjmp of DecodePng or WritePng. The message is dropped, so callers learn
    // only that the operation failed.
    png_longjmp(png, 1);
}

// Decodes into the texture as ARGB32. The transformations are chosen from the file's own depth and
// colour type, so that each kind of PNG ends in four bytes per pixel. The caller owns rows, since
// a jump back to the setjmp would skip the destructor of a vector created here.
bool DecodePng(png_structp png, png_infop info, Texture2D& texture, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Set before the header is read, so that an oversized image already fails in png_read_info.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Moves alpha in front of the colours, turning RGBA into the ARGB byte order of the texture.
    png_set_swap_alpha(png);
    // Transparency can come from an alpha channel or from a tRNS chunk, which was expanded to
    // alpha above. Without either, the filler puts an opaque 0xFF where alpha belongs.
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (!hasAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    double fileGamma = 0.0;
    // Files without a gAMA chunk keep their samples as stored. With one, libpng corrects for a
    // display exponent of 2.0; a file gamma of 0.5 gives a product of 1, which means no change.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    png_set_interlace_handling(png);
    // Has to follow all the png_set calls: only then does png_get_rowbytes describe the
    // transformed rows that are checked below.
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    // Every transformation above ends in four 8-bit samples per pixel; anything else would overrun rows.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;
    if (!PrepareTexture(texture, int(width), int(height), kTexFormatARGB32))
        return false;
    uint8_t* pixels = texture.GetImageData();
    rows.resize(height);
    // Points libpng's top row at the last row in memory, so the image is stored bottom row first
    // without a second pass. With height 4, rows[0] addresses memory row 3.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + size_t(height - 1 - y) * size_t(width) * 4;
    png_read_image(png, rows.data());
    // Reads the chunks after the pixels. An error there still makes the function return false,
    // although the texture has already been filled.
    png_read_end(png, nullptr);
    return true;
}

// ---- Encoding ----

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* output = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    output->insert(output->end(), data, data + length);
}

void PngFlush(png_structp) {}

// Expects 8-bit pixels whose channels match colourType, because rows are handed over without any
// transformation. On failure, bytes already appended to output stay there for the caller to
// remove.
bool WritePng(png_structp png, png_infop info, const ImageReference& image, int colourType,
              std::vector<uint8_t>& output)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &output, &PngWrite, &PngFlush);
    // Level 1 is zlib's fastest setting, trading file size for speed.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = image.GetHeight() - 1; y >= 0; --y)
        png_write_row(png, image.GetImageData() + size_t(y) * size_t(image.GetRowBytes()));
    png_write_end(png, info);
    return true;
}

struct JpegDestination
{
    // Must stay the first member, because the callbacks cast the library's dest pointer back to
    // JpegDestination.
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* output;
    std::vector<uint8_t> buffer;
};

void JpegInitDestination(j_compress_ptr compressor)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
    destination->pub.next_output_byte = destination->buffer.data();
    destination->pub.free_in_buffer = destination->buffer.size();
}

boolean JpegEmptyBuffer(j_compress_ptr compressor)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
    // Called when the buffer is full, so all of it is appended without looking at free_in_buffer.
    // Resetting both fields then lets the library start again at the front.
    destination->output->insert(destination->output->end(), destination->buffer.begin(), destination->buffer.end());
    destination->pub.next_output_byte = destination->buffer.data();
    destination->pub.free_in_buffer = destination->buffer.size();
    return TRUE;
}

void JpegTermDestination(j_compress_ptr compressor)
{
    JpegDestination* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
    // The last piece is usually partial: with 65035 of 65535 bytes still free, the first 500 are
    // appended.
    const size_t used = destination->buffer.size() - destination->pub.free_in_buffer;
    destination->output->insert(destination->output->end(), destination->buffer.begin(),
                                destination->buffer.begin() + std::ptrdiff_t(used));
}

bool WriteJpeg(jpeg_compress_struct& compressor, JpegErrorManager& errors, JpegDestination& destination,
               const ImageReference& image, int quality)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&compressor);
    // Set after creation, because jpeg_create_compress clears the struct apart from its error
    // manager.
    compressor.dest = &destination.pub;
    compressor.image_width = JDIMENSION(image.GetWidth());
    compressor.image_height = JDIMENSION(image.GetHeight());
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. The quality comes
    // afterwards, since the defaults would overwrite it.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, FALSE);
    jpeg_start_compress(&compressor, TRUE);
    for (int y = image.GetHeight() - 1; y >= 0; --y)
    {
        JSAMPROW row = image.GetImageData() + size_t(y) * size_t(image.GetRowBytes());
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    return true;
}
} // namespace

// An 8 x 8 picture of a red question mark on white. Its rows are stored bottom first like other
// pixels here, so the dot comes at the start of the array.
const uint8_t kUndecodableImageRGB24[8 * 8 * 3] = {
#define W 255, 255, 255
#define R 255, 0, 0
    W, W, W, R, R, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, W, W, W, W,
    W, W, W, R, R, W, W, W,
    W, W, W, W, R, R, W, W,
    W, R, R, W, W, R, R, W,
    W, R, R, W, W, R, R, W,
    W, W, R, R, R, R, W, W,
#undef W
#undef R
};

namespace
{
bool DecodeJpegInto(JpegPixelTarget prepare, void* target, const void* bytes, size_t size)
{
    if (bytes == nullptr)
        return false;
    jpeg_decompress_struct decompressor;
    JpegErrorManager errors;
    // The error manager must be in place before the decompressor is created, because creation
    // itself can report errors.
    decompressor.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = &JpegErrorExit;
    errors.pub.output_message = &JpegOutputMessage;
    const bool decoded = DecodeJpeg(decompressor, errors, prepare, target, bytes, size);
    jpeg_destroy_decompress(&decompressor);
    return decoded;
}
}  // namespace

bool LoadJPEGIntoTexture(Texture2D& texture, const void* bytes, size_t size)
{
    // A lambda without captures converts to the plain function pointer the decoder takes, so the
    // texture travels through the void pointer instead.
    auto prepare = [](void* target, int width, int height) -> uint8_t* {
        Texture2D& texture = *static_cast<Texture2D*>(target);
        return PrepareTexture(texture, width, height, kTexFormatRGB24) ? texture.GetImageData() : nullptr;
    };
    return DecodeJpegInto(prepare, &texture, bytes, size);
}

bool DecodeJPEGToImage(Image& image, const void* bytes, size_t size)
{
    auto prepare = [](void* target, int width, int height) -> uint8_t* {
        Image& image = *static_cast<Image*>(target);
        image.Reformat(width, height, kTexFormatRGB24, true);
        // The decoder writes packed rows, so an image with padded rows, or one that did not take
        // the new size, is refused here. For width 5, only 15 bytes per row is accepted.
        return image.GetRowBytes() == width * 3 ? image.GetImageData() : nullptr;
    };
    return DecodeJpegInto(prepare, &image, bytes, size);
}

bool LoadPNGIntoTexture(Texture2D& texture, const void* bytes, size_t size)
{
    // Checks the size before the signature, so that the comparison never reads beyond a short
    // buffer.
    if (bytes == nullptr || size < kPNGSignatureSize ||
        png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, kPNGSignatureSize) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngIgnoreWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Reading starts at position 0, since libpng expects to read the signature itself. The struct
    // lives on this stack frame and stays valid through the whole decode.
    PngReadSource source{static_cast<const uint8_t*>(bytes), size, 0};
    png_set_read_fn(png, &source, &PngRead);
    std::vector<png_bytep> rows;
    const bool decoded = DecodePng(png, info, texture, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& output)
{
    if (image.IsEmpty() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    const uint32_t sourceFormat = image.GetFormat();
    // BGR24 is converted like the other three-channel formats, so that files hold true colours.
    const bool rgb = sourceFormat == kTexFormatRGB24 || sourceFormat == kTexFormatRGB565 ||
                     sourceFormat == kTexFormatBGR24;
    // Converting first means the encoder handles just two layouts: formats without alpha become
    // RGB24 and the rest RGBA32. It also leaves the caller's image unmodified.
    Image converted(image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    if (converted.IsEmpty())
        return false;
    converted.BlitImage(image, kBlitClip);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngIgnoreWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The encoded file is appended after whatever output already holds. On failure the vector is
    // cut back to this length, so no partial file remains.
    const size_t before = output.size();
    output.reserve(before + kPNGOutputReserve);
    const bool written = WritePng(png, info, converted, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, output);
    png_destroy_write_struct(&png, &info);
    if (!written)
        output.resize(before);
    return written && output.size() > before;
}

bool EncodeImageToJPG(const ImageReference& image, std::vector<uint8_t>& output, int quality)
{
    if (image.IsEmpty() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    Image converted(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    if (converted.IsEmpty())
        return false;
    converted.BlitImage(image, kBlitClip);

    jpeg_compress_struct compressor;
    JpegErrorManager errors;
    compressor.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = &JpegErrorExit;
    errors.pub.output_message = &JpegOutputMessage;
    JpegDestination destination;
    destination.output = &output;
    destination.buffer.resize(kJPEGOutputChunk);
    destination.pub.init_destination = &JpegInitDestination;
    destination.pub.empty_output_buffer = &JpegEmptyBuffer;
    destination.pub.term_destination = &JpegTermDestination;
    const size_t before = output.size();
    // Quality values outside 0 to 100 are clamped, so 120 acts as 100. The destination and its
    // buffer live in this frame, so they are destroyed normally even after a library error.
    const bool written = WriteJpeg(compressor, errors, destination, converted, std::clamp(quality, 0, 100));
    jpeg_destroy_compress(&compressor);
    if (!written)
        output.resize(before);
    return written;
}

bool SaveImageAsPNG(const ImageReference& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    // Encoding finishes in memory before the path is touched, so a failed encode neither creates
    // nor changes a file.
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), int64_t(bytes.size()), path);
}
