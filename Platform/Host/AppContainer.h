#pragma once

#include "Platform/Base/Status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host
{
// The application's own folders, as a device gives each app: a root ("home") with Documents,
// Library, Library/Caches and tmp. Never the user's real home folder.
class AppContainer
{
public:
    explicit AppContainer(std::string root);

    // Makes the folders that are missing; kWriteFailed, naming the folder and the reason, when one
    // cannot be made.
    [[nodiscard]] platform::Status Create() const;

    const std::string& GetHome() const { return m_Root; }
    std::string GetDocumentsPath() const { return m_Root + "/Documents"; }
    std::string GetLibraryPath() const { return m_Root + "/Library"; }
    std::string GetCachesPath() const { return m_Root + "/Library/Caches"; }
    std::string GetTemporaryPath() const { return m_Root + "/tmp"; }
    std::string GetPreferencesPath() const { return m_Root + "/Library/Preferences"; }

    // A random identifier made once per container and kept in Library, as a device keeps its
    // identifier for the app's vendor until the app is removed.
    std::string GetVendorIdentifier() const;

private:
    std::string m_Root;
};

// The process-wide container and bundle. The default container is $XDG_DATA_HOME/vorna/container
// (or ~/.local/share/vorna/container), the default bundle the executable's folder.
const AppContainer& CurrentAppContainer();
void SetAppContainer(const std::string& root);

std::string GetBundlePath();
void SetBundlePath(const std::string& path);

// A value of the bundle's information dictionary ("Info.json" in the bundle: one JSON object);
// nothing when the file or the key is missing or the value is not a string.
std::optional<std::string> GetInfoDictionaryString(const std::string& key);
// An integer value; nothing when missing or not a whole number.
std::optional<int64_t> GetInfoDictionaryInteger(const std::string& key);
// The strings of an array value; empty when missing or not an array (other elements are skipped).
std::vector<std::string> GetInfoDictionaryStrings(const std::string& key);
} // namespace host
