/*
 * Keeps the process-wide container and bundle path, makes the container's folders and vendor
 * identifier, and reads values from the bundle's Info.json. Both settings get their defaults on
 * first use unless a setter ran earlier, and one mutex guards them. Choosing a container only
 * records its root; the folders appear when Create is called. The typed Info.json getters share
 * one lookup that turns every failure into a JSON null, which each getter then rejects by its type
 * check.
 */
#include "Platform/Host/AppContainer.h"

#include "Platform/Base/FileRead.h"
#include "Platform/Host/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
namespace
{
// Guards gContainers and gBundlePath. It is not recursive, so code holding it must not call the
// accessors below.
std::mutex gMutex;
// Callers keep references to the container, and containers change only a few times per process
// (tests), so a replaced one stays alive, owned here, until the process ends. The last is current.
std::vector<std::unique_ptr<const AppContainer>> gContainers;
std::string gBundlePath;

// A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and the path under
// HOME is used instead.
std::string DefaultContainerRoot()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return std::string(dataHome) + "/vorna/container";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/share/vorna/container";
}

std::string ExecutableFolder()
{
    char path[4096];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return ".";
    std::string text(path, static_cast<size_t>(length));
    const size_t slash = text.rfind('/');
    // "/opt/game/run" gives "/opt/game"; for "/run" the only slash is at 0, and the root itself is
    // returned rather than an empty string.
    return slash == std::string::npos || slash == 0 ? std::string("/") : text.substr(0, slash);
}

// The search starts at 1 to skip the leading slash, so "/a/b" makes "/a" and then, when no slash
// is left and substr takes the whole text, "/a/b". Stops at the first folder that fails, leaving
// those already made.
platform::Status MakeFolders(const std::string& path)
{
    // Every prefix of the path, so that a fresh container root is made too.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0)
        {
            // Saved at once because the stat below may overwrite errno.
            const int reason = errno;
            // An existing folder is what was asked for; a file in its place is not.
            struct stat info{};
            if (reason != EEXIST || stat(prefix.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            {
                // EEXIST is reported as ENOTDIR, since "File exists" would not tell the reader
                // that something other than a folder is in the way.
                return platform::Status(platform::StatusCode::kWriteFailed,
                                        "cannot make folder " + prefix + ": " +
                                            std::strerror(reason == EEXIST ? ENOTDIR : reason));
            }
        }
        if (slash == std::string::npos)
            return platform::Status::Ok();
    }
}

std::string RandomUUID()
{
    std::random_device device;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(device());
    // The masks keep the random low bits and force the high ones: 0xFF becomes 0x4F here and 0xBF
    // in the next line.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);   // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);   // RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminating null. GetVendorIdentifier accepts a stored
    // identifier by the resulting length of 36, so the two must change together.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}
} // namespace

AppContainer::AppContainer(std::string root) : m_Root(std::move(root))
{
    // "/data//" becomes "/data", so the paths built from the root have no doubled slash; a lone
    // "/" is kept.
    while (m_Root.size() > 1 && m_Root.back() == '/')
        m_Root.pop_back();
}

platform::Status AppContainer::Create() const
{
    // Library itself is not listed because MakeFolders makes it as a parent of Caches.
    for (const std::string& folder : {GetDocumentsPath(), GetCachesPath(), GetPreferencesPath(), GetTemporaryPath()})
    {
        platform::Status made = MakeFolders(folder);
        if (!made.IsOk())
            return made;
    }
    return platform::Status::Ok();
}

std::string AppContainer::GetVendorIdentifier() const
{
    // One lock for all containers, held from the read to the rename, so that two threads on a
    // first start do not each make an identifier.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string path = GetLibraryPath() + "/vendor-identifier";
    // A missing or unreadable file makes a new identifier, as a first start does.
    std::string identifier;
    if (platform::ReadWholeFile(path, identifier).IsOk())
        identifier = identifier.substr(0, identifier.find('\n'));
    // Only the length is checked; an empty or cut-off first line fails it and is replaced below.
    if (identifier.size() == 36)
        return identifier;
    identifier = RandomUUID();
    if (MakeFolders(GetLibraryPath()).IsOk())
    {
        // The same atomic replacement as the defaults, so a torn file never yields a half identifier.
        const std::string temporary = path + ".tmp";
        std::ofstream out(temporary, std::ios::trunc);
        out << identifier << '\n';
        out.close();
        // Tested after close, because buffered data may only fail to be written then. On failure
        // the temporary file is removed and the new identifier is still returned, but it is not
        // kept, so the next call makes another.
        if (!out || std::rename(temporary.c_str(), path.c_str()) != 0)
            std::remove(temporary.c_str());
    }
    return identifier;
}

const AppContainer& CurrentAppContainer()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gContainers.empty())
        gContainers.push_back(std::make_unique<const AppContainer>(DefaultContainerRoot()));
    // The reference stays good after the lock is released: a growing vector moves the pointers,
    // not the containers they own.
    return *gContainers.back();
}

void SetAppContainer(const std::string& root)
{
    {
        // The inner block releases the lock before the defaults are reopened; anything there that
        // asks for CurrentAppContainer would otherwise wait on this thread forever.
        std::lock_guard<std::mutex> lock(gMutex);
        gContainers.push_back(std::make_unique<const AppContainer>(root));
    }
    ReopenStandardUserDefaults();
}

std::string GetBundlePath()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Empty means not yet resolved, so SetBundlePath with an empty path brings back the
    // executable's folder on the next call.
    if (gBundlePath.empty())
        gBundlePath = ExecutableFolder();
    return gBundlePath;
}

void SetBundlePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gBundlePath = path;
}

namespace
{
// The value of that key; null when the file, the key or an object in the file is missing.
nlohmann::json InfoDictionaryValue(const std::string& key)
{
    // The file is read again on every lookup, so a new bundle path or an edited file takes effect
    // at once.
    std::string text;
    if (!platform::ReadWholeFile(GetBundlePath() + "/Info.json", text).IsOk())
        return nullptr;
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends as null below.
    const nlohmann::json info = nlohmann::json::parse(text, nullptr, false);
    if (!info.is_object())
        return nullptr;
    auto it = info.find(key);
    return it != info.end() ? *it : nlohmann::json();
}
}

std::optional<std::string> GetInfoDictionaryString(const std::string& key)
{
    const nlohmann::json value = InfoDictionaryValue(key);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

std::optional<int64_t> GetInfoDictionaryInteger(const std::string& key)
{
    const nlohmann::json value = InfoDictionaryValue(key);
    // Goes by the JSON number's kind: 3 is accepted, while 3.0 and "3" are not.
    if (!value.is_number_integer())
        return std::nullopt;
    return value.get<int64_t>();
}

std::vector<std::string> GetInfoDictionaryStrings(const std::string& key)
{
    std::vector<std::string> strings;
    const nlohmann::json value = InfoDictionaryValue(key);
    if (!value.is_array())
        return strings;
    for (const nlohmann::json& element : value)
    {
        if (element.is_string())
            strings.push_back(element.get<std::string>());
    }
    return strings;
}
} // namespace host
