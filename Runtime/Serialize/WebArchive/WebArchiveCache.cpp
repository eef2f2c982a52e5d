/*
 * Supplies the file-system side of the plain cache: where staging folders and entries live, how an
 * entry is named, and what its "__info" file holds. Paths are built on GetRoot, and a root or
 * folder that cannot be had comes back as an empty string, which callers must test for. The
 * functions share no state beyond the root, and no index is kept.
 */
#include "Runtime/Serialize/WebArchive/WebArchiveCache.h"

#include <openssl/evp.h>

#include <ctime>

#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/GUID.h"

namespace
{
DefaultWebArchiveCache gDefaultWebArchiveCache;
}

// The slot is filled at compile time, so an install made by another file's static initialiser
// cannot be overwritten by this one.
constinit InstallSlot<WebArchiveCache> gWebArchiveCache(&gDefaultWebArchiveCache);

std::string ComputeSHA1HexString(const void* bytes, size_t length)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(bytes, length, digest, &digestLength, EVP_sha1(), nullptr) != 1)
        return std::string();
    static const char kHexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i)
    {
        // High half first, so the byte 0xAF becomes "af".
        text.push_back(kHexDigits[digest[i] >> 4]);
        text.push_back(kHexDigits[digest[i] & 15]);
    }
    return text;
}

std::string DefaultWebArchiveCache::GetRoot() const
{
    if (!m_Root.empty())
        return m_Root;
    std::string caches = GetTemporaryCachePath();
    return caches.empty() ? std::string() : AppendPathName(caches, "VornaCache");
}

std::string DefaultWebArchiveCache::GetTempFolderPath()
{
    std::string root = GetRoot();
    if (root.empty())
        return std::string();
    // A fresh GUID for each call keeps simultaneous downloads out of each other's folder.
    std::string path = AppendPathName(AppendPathName(root, "Temp"), GUIDToString(CreateGUID()));
    return CreateDirectoryRecursive(path) ? path : std::string();
}

std::string DefaultWebArchiveCache::MakeEntryName(const std::string& url, int version)
{
    // Only the last component without its query counts: "a/level.bin?x=1" with version 3 hashes
    // "level.bin@3". The same file name and version under another folder therefore gives the same
    // entry.
    std::string key = GetLastPathNameComponent(url);
    key = key.substr(0, key.find('?'));
    if (version != 0)
        key += FormatToString("@%d", version);
    return ComputeSHA1HexString(key.data(), key.size());
}

std::string DefaultWebArchiveCache::EntryPath(const std::string& name, bool create)
{
    std::string root = GetRoot();
    if (root.empty())
        return std::string();
    std::string folder = AppendPathName(root, "Shared");
    if (create && !CreateDirectoryRecursive(folder))
        return std::string();
    return AppendPathName(folder, name);
}

int DefaultWebArchiveCache::WriteInfoFileNow(const std::string& entryPath, const std::vector<std::string>& fileNames)
{
    std::string text = FormatToString("-1\n%lld\n%d\n", static_cast<long long>(std::time(nullptr)), int(fileNames.size()));
    for (const std::string& name : fileNames)
        text += name + "\n";
    File file;
    if (!file.Open(AppendPathName(entryPath, "__info"), kWritePermission, kRetryOnOpenFail | kSilentReturnOnOpenFail))
        return 0;
    ExcludeFromBackup(file.GetPath());
    // A failed flush counts as a failed write, and the file is closed either way.
    bool written = file.Write(text.data(), int(text.size())) && file.Flush();
    file.Close();
    return written ? int(text.size()) : 0;
}

bool DefaultWebArchiveCache::RenameFileOrDirectory(const std::string& from, const std::string& to)
{
    return RenameFile(from, to);
}
