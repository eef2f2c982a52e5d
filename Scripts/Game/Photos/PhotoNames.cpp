/*
 * Builds photo names from owner ids and cache paths from photo names by text work alone, without
 * touching the disk; a refused input comes back as an empty string, which callers have to test
 * for.
 */
#include "Scripts/Game/Photos/PhotoNames.h"

#include "Scripts/Game/GameLiterals.h"

#include <filesystem>

namespace FarmGame
{
bool IsValidPhotoOwnerId(const std::string& ownerId)
{
    if (ownerId.empty() || ownerId.size() > size_t(Literals::kPhotoOwnerIdMaxLength))
        return false;
    for (char c : ownerId)
    {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                             c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::string MakePhotoName(const std::string& prefix, const std::string& ownerId)
{
    if (!IsValidPhotoOwnerId(ownerId))
        return std::string();
    return prefix + Literals::kPhotoNameSeparator + ownerId;
}

std::string PhotoCacheFile(const std::string& cacheFolder, const std::string& photoName)
{
    if (photoName.empty() || cacheFolder.empty())
        return std::string();
    const std::filesystem::path folder = std::filesystem::path(cacheFolder).lexically_normal();
    // The name is appended as plain text, so the folder must end in a separator: "/data/p" with
    // "x" gives a file in "/data", which the check below refuses.
    const std::filesystem::path file =
        std::filesystem::path(cacheFolder + photoName + Literals::kPhotoExtension).lexically_normal();
    // The folder's normal form may end in a separator (an empty last element); compare without it.
    std::filesystem::path base = folder;
    if (!base.has_filename())
        base = base.parent_path();
    // From "/data/p/", the name "../x" normalizes into "/data" and is refused too.
    if (file.parent_path() != base || !file.has_filename() || file.filename() == "." || file.filename() == "..")
        return std::string();
    return file.string();
}
}  // namespace FarmGame
