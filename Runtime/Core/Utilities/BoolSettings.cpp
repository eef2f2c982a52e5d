/*
 * Stores switches as text in the player preferences. Texts are compared exactly, so a stored "Yes"
 * or "1" reads as the caller's default.
 */
#include "Runtime/Core/Utilities/BoolSettings.h"

#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"

bool GetBoolSetting(const std::string& key, bool defaultValue)
{
    const std::string stored = gPlayerPreferenceStore.Get()->GetString(key, std::string());
    if (stored == "yes")
        return true;
    if (stored == "no")
        return false;
    return defaultValue;
}

void SetBoolSetting(const std::string& key, bool value)
{
    gPlayerPreferenceStore.Get()->SetString(key, value ? "yes" : "no");
}
