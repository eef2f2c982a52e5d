#pragma once

#include <string>

// Player preferences: the engine's small persistent key-value store of integers, floats and
// strings, kept in the platform's user defaults. Every key is first made a user-defaults key by
// replacing each "@" with "_". Reads are strict about the stored kind: an integer is never read as
// a float nor a float as an integer; a missing key or a value of another kind gives the default.
class PlayerPrefs
{
public:
    // Each setter stores the value for every later read and answers whether it also reached the
    // preferences file; a failure is reported through the engine's error report.
    static bool SetInt(const std::string& key, int value);
    static bool SetFloat(const std::string& key, float value);
    static bool SetString(const std::string& key, const std::string& value);

    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());

    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static bool Sync();
};

std::string MakePlayerPrefsKey(const std::string& key);

// Makes these preferences the core's preference store (yes/no settings, the quality level).
void InstallPlayerPreferenceStore();
