#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"

namespace
{
class NoPlayerPreferences : public PlayerPreferenceStore
{
public:
    std::string GetString(const std::string&, const std::string& defaultValue) override { return defaultValue; }
    void SetString(const std::string&, const std::string&) override {}
    int GetInt(const std::string&, int defaultValue) override { return defaultValue; }
};

constinit NoPlayerPreferences gNoPlayerPreferences;
}

constinit InstallSlot<PlayerPreferenceStore> gPlayerPreferenceStore(&gNoPlayerPreferences);
