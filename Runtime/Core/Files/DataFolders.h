#pragma once

// The folders the engine exposes to scripts and subsystems. Where they are on disk is the platform
// layer's answer: it installs a PlatformFolders at start-up. Until then every folder is unknown (empty).

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <string>

class PlatformFolders
{
public:
    virtual ~PlatformFolders() = default;
    virtual std::string GetBundlePath() const = 0;     // the application bundle's folder
    virtual std::string GetDocumentsPath() const = 0;  // the user's documents folder; empty when none
    virtual std::string GetCachesPath() const = 0;     // the user's caches folder; empty when none
};

// Until something is installed, no folder is known. Installed on the main thread before other threads
// ask for folders.
extern InstallSlot<const PlatformFolders> gPlatformFolders;

// The read-only data folder: the bundle path joined with "Data".
std::string GetDataPath();
// The documents folder, created when missing; empty when there is none or it cannot be made.
std::string GetPersistentDataPath();
// The caches folder, likewise.
std::string GetTemporaryCachePath();
