/*
 * Answers folder queries from the PlatformFolders object in gPlatformFolders, which starts as a
 * stub returning empty strings. Nothing is cached, so a newly installed object takes effect on the
 * next call. The data path is only joined, whereas the other two folders are also created.
 */
#include "Runtime/Core/Files/DataFolders.h"

#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/PathNames.h"

namespace
{
class NoPlatformFolders : public PlatformFolders
{
public:
    std::string GetBundlePath() const override { return std::string(); }
    std::string GetDocumentsPath() const override { return std::string(); }
    std::string GetCachesPath() const override { return std::string(); }
};

// Constant initialisation makes the stub ready before any dynamic initialiser runs.
constinit const NoPlatformFolders kNoPlatformFolders;

std::string ExistingOrCreatedFolder(const std::string& path)
{
    // A failed creation looks the same to callers as an unknown folder.
    if (path.empty() || !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}
}

constinit InstallSlot<const PlatformFolders> gPlatformFolders(&kNoPlatformFolders);

std::string GetDataPath()
{
    return AppendPathName(gPlatformFolders.Get()->GetBundlePath(), "Data");
}

std::string GetPersistentDataPath()
{
    return ExistingOrCreatedFolder(gPlatformFolders.Get()->GetDocumentsPath());
}

std::string GetTemporaryCachePath()
{
    return ExistingOrCreatedFolder(gPlatformFolders.Get()->GetCachesPath());
}
