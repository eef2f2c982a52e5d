#pragma once

// The player preferences as the core reads and writes them. The platform layer installs its store at
// start-up; until then reads answer their default and writes are dropped.

#include <string>

class PlayerPreferenceStore
{
public:
    virtual ~PlayerPreferenceStore() = default;
    // The string stored under the key; the default when missing or not a string.
    virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
};

// Not owned; null restores the default store. Main thread only.
void SetPlayerPreferenceStore(PlayerPreferenceStore* store);
PlayerPreferenceStore& GetPlayerPreferenceStore();
