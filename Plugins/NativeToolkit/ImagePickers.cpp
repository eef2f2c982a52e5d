#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"

#include "Classes/Vorna/StringTools.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/DeviceServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Image/ImageFiles.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace
{
// The compression quality 0.7 the picker encodes with, on the encoder's scale of 0 to 100.
constexpr int kPickedImageQuality = 70;
// The Exif tag of a picture's orientation, and the upright value.
constexpr uint16_t kOrientationTag = 0x0112;
constexpr int kUpright = 1;

// The orientation in a TIFF block's first image directory: 1 upright (also when there is none), 2 to 8
// the mirrored and turned forms.
int OrientationOfTiff(const uint8_t* tiff, size_t size)
{
    if (size < 8)
        return kUpright;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return kUpright;
    auto u16 = [&](size_t at) { return uint32_t(little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]); };
    auto u32 = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42)
        return kUpright;
    const size_t directory = u32(4);
    if (directory > size - 2)
        return kUpright;
    const uint32_t count = u16(directory);
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t entry = directory + 2 + size_t(i) * 12;
        if (entry > size - 12)
            break;
        if (u16(entry) == kOrientationTag && u16(entry + 2) == 3)
        {
            const int value = int(u16(entry + 8));
            return value >= 1 && value <= 8 ? value : kUpright;
        }
    }
    return kUpright;
}

// The orientation a JPEG file carries in its Exif block, before its first scan.
int ReadJpegOrientation(const std::vector<uint8_t>& bytes)
{
    const size_t size = bytes.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return kUpright;
    size_t at = 2;
    while (at + 4 <= size && bytes[at] == 0xFF)
    {
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || length > size - at - 2)
            break;
        static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && length >= 2 + sizeof(kExif) && std::memcmp(&bytes[at + 4], kExif, sizeof(kExif)) == 0)
            return OrientationOfTiff(&bytes[at + 4 + sizeof(kExif)], length - 2 - sizeof(kExif));
        at += 2 + length;
    }
    return kUpright;
}

// Marks encoded JPEG bytes with an orientation: an Exif block holding only that tag, after the JFIF
// header.
void AddOrientation(std::vector<uint8_t>& jpeg, int orientation)
{
    const uint8_t block[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,
                             'I', 'I', 42, 0, 8, 0, 0, 0,                            // TIFF header, directory at 8
                             1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0,  // one SHORT
                             0, 0, 0, 0};                                            // no next directory
    size_t at = 2;
    if (jpeg.size() >= 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0)
        at = std::min(jpeg.size(), 4 + (size_t(jpeg[4]) << 8 | jpeg[5]));
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(at), std::begin(block), std::end(block));
}

// The picture drawn upright: the stored pixels turned and mirrored as the orientation says (both images
// RGB24, bottom row first).
void NormalizeOrientation(const Image& stored, int orientation, Image& upright)
{
    const int width = stored.GetWidth(), height = stored.GetHeight();
    const bool swapsSides = orientation >= 5;
    const int outWidth = swapsSides ? height : width, outHeight = swapsSides ? width : height;
    upright.Reformat(outWidth, outHeight, kTexFormatRGB24, true);
    for (int y = 0; y < outHeight; ++y)
    {
        for (int x = 0; x < outWidth; ++x)
        {
            // The stored pixel, counted from the top-left corner as the output is.
            int fromX = x, fromY = y;
            switch (orientation)
            {
            case 2: fromX = width - 1 - x; break;
            case 3: fromX = width - 1 - x; fromY = height - 1 - y; break;
            case 4: fromY = height - 1 - y; break;
            case 5: fromX = y; fromY = x; break;
            case 6: fromX = y; fromY = height - 1 - x; break;
            case 7: fromX = width - 1 - y; fromY = height - 1 - x; break;
            case 8: fromX = width - 1 - y; fromY = x; break;
            default: break;
            }
            const uint8_t* from = stored.GetImageData() + size_t(height - 1 - fromY) * stored.GetRowBytes() + size_t(fromX) * 3;
            uint8_t* to = upright.GetImageData() + size_t(outHeight - 1 - y) * upright.GetRowBytes() + size_t(x) * 3;
            std::memcpy(to, from, 3);
        }
    }
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    if (!input)
        return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

// The host's picture as the picker delivers it, encoded as JPEG of the picker's quality and written to
// the picked-image file (through a temporary file and a rename, so a reader never sees half of it). The
// album's picture is drawn upright first; the camera's keeps its orientation, which the file then
// carries. False when the picture cannot be read or decoded, or the file written.
bool WritePickedImage(const std::string& source, bool normalizeOrientation)
{
    const std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(source);
    Image picture;
    if (!bytes || !DecodeJPEGToImage(picture, bytes->data(), bytes->size()))
        return false;
    int orientation = ReadJpegOrientation(*bytes);
    Image upright;
    if (normalizeOrientation && orientation != kUpright)
    {
        NormalizeOrientation(picture, orientation, upright);
        orientation = kUpright;
    }
    std::vector<uint8_t> encoded;
    if (!EncodeImageToJPG(upright.IsEmpty() ? picture : upright, encoded, kPickedImageQuality))
        return false;
    if (orientation != kUpright)
        AddOrientation(encoded, orientation);
    const std::string target = PickedImagePath();
    const std::string partial = target + ".partial";
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    {
        std::ofstream output(partial, std::ios::binary | std::ios::trunc);
        output.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
        if (!output)
            return false;
    }
    std::filesystem::rename(partial, target, error);
    return !error;
}

// `resultLine` is what the picker's delegate logs when a picture comes back.
void AnswerPicker(const char* method, const char* resultLine, bool normalizeOrientation)
{
    const std::optional<std::string>& picked = host::GetPickedImageFile();
    if (!picked)
    {
        SendNativeMessage(kNativeToolkitObject, method, "Cancelled");
        return;
    }
    PrintConsole(resultLine);
    if (!WritePickedImage(*picked, normalizeOrientation))
    {
        // The picker could not hand over its picture: the user sees it close as if cancelled.
        ReportWarning(("Native toolkit: cannot write the picked image from " + *picked).c_str(), __LINE__);
        SendNativeMessage(kNativeToolkitObject, method, "Cancelled");
        return;
    }
    SendNativeMessage(kNativeToolkitObject, method, PickedImagePath().c_str());
}
}  // namespace

std::string PickedImagePath()
{
    return host::CurrentAppContainer().GetTemporaryPath() + "/" + kPickedImageFileName;
}

void openCamera()
{
    PrintConsole("**openCamera**\n");
    AnswerPicker("OnCameraFinished", "**didFinishCameraShot**\n", false);
}

void pickImage()
{
    PrintConsole("**pickImage**\n");
    AnswerPicker("OnPickImage", "**didFinishPickingImage**\n", true);
}
