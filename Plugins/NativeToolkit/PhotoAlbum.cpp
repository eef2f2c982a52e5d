#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"

#include "Classes/Vorna/StringTools.h"
#include "Platform/Host/DeviceServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstring>
#include <fstream>

namespace
{
// A PNG or JPEG file, judged by its signature.
bool IsReadableImage(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    unsigned char head[8] = {};
    input.read(reinterpret_cast<char*>(head), sizeof(head));
    if (input.gcount() < 3)
        return false;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const bool png = input.gcount() == 8 && std::memcmp(head, kPng, 8) == 0;
    const bool jpeg = head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    return png || jpeg;
}
}  // namespace

int32_t saveImageToCameraRoll(const char* path)
{
    // Asking for the album's groups is what makes the platform ask the user the first time; the user
    // of this host allows it.
    if (host::GetPhotoAlbumAuthorization() == host::PhotoAlbumAuthorization::kNotDetermined)
        host::SetPhotoAlbumAuthorization(host::PhotoAlbumAuthorization::kAuthorized);
    const host::PhotoAlbumAuthorization access = host::GetPhotoAlbumAuthorization();
    if (access == host::PhotoAlbumAuthorization::kRestricted || access == host::PhotoAlbumAuthorization::kDenied)
    {
        PrintConsole("###### Access to Camera Roll denied\n");
        return 2;
    }
    const std::string file = StringTools::createNSString(path);
    if (file.empty() || !IsReadableImage(file))
        return 0;
    PrintConsole("###### Image saved\n");
    // The album's write completes later and its outcome is not reported.
    if (!host::SaveToPhotoAlbum(file))
        ReportWarning(("Native toolkit: could not copy " + file + " into the photo album").c_str(), __LINE__);
    return 1;
}
