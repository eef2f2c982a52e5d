#pragma once

// Yes/no settings kept in the player preferences as the exact texts "yes" and "no".

#include <string>

// "yes" gives true, "no" false, anything else (a missing key included) the default.
bool GetBoolSetting(const std::string& key, bool defaultValue);
void SetBoolSetting(const std::string& key, bool value);
