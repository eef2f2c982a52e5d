/*
 * Provides the preference slot with a default store, so callers can use it before a real one is
 * installed.
 */
#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"

namespace
{
class NoPlayerPreferences : public PlayerPreferenceStore
{
public:
    std::string GetString(const std::string&, const std::string& defaultValue) override { return defaultValue; }
    void SetString(const std::string&, const std::string&) override {}
};

constinit NoPlayerPreferences gNoPlayerPreferences;
}

// Constant initialisation makes the slot usable by static initialisers.
constinit InstallSlot<PlayerPreferenceStore> gPlayerPreferenceStore(&gNoPlayerPreferences);
