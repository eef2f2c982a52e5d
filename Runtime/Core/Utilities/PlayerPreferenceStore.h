#pragma once

// The player preferences as the core reads and writes them. The platform layer installs its store at
// start-up; until then reads answer their default and writes are dropped.

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <string>

class PlayerPreferenceStore
{
public:
    virtual ~PlayerPreferenceStore() = default;
    // The string stored under the key; the default when missing or not a string.
    virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
};

// Until a store is installed, reads answer their default and writes are dropped. Main thread only.
extern InstallSlot<PlayerPreferenceStore> gPlayerPreferenceStore;
