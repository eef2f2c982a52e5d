#pragma once

// Photo names and cache paths. The owner id and the prefix come from outside (the server's record
// reply, the configuration), so a name is made only from an owner id of 1 to 64 letters, digits, "_"
// or "-", and a cache path is taken only when it names a file directly inside the cache folder.

#include <string>

namespace FarmGame
{
bool IsValidPhotoOwnerId(const std::string& ownerId);
// prefix + separator + owner id, or "" when the owner id is refused.
std::string MakePhotoName(const std::string& prefix, const std::string& ownerId);
// The cache file of the photo name (with the photo extension), or "" when it would not be a file
// directly inside the folder.
std::string PhotoCacheFile(const std::string& cacheFolder, const std::string& photoName);
}  // namespace FarmGame
