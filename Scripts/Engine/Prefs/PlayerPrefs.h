#pragma once

// The scripts' persistent key-value store (integers, floats and texts under text keys), kept in the
// platform's user defaults. Reads are strict about the stored kind: a value of another kind gives the
// default.

#include "Platform/Dorvan/Runtime.h"

namespace VornaEngine
{
class PlayerPrefsException : public dorvan::Exception
{
    DORVAN_CLASS(PlayerPrefsException)
public:
    void Ctor(dorvan::String* message);
};

class PlayerPrefs : public dorvan::Object
{
    DORVAN_CLASS(PlayerPrefs)
public:
    // Raise PlayerPrefsException when the store refuses the value.
    static void SetInt(dorvan::String* key, int32_t value);
    static void SetFloat(dorvan::String* key, float value);
    static void SetString(dorvan::String* key, dorvan::String* value);
    static bool TrySetInt(dorvan::String* key, int32_t value);
    static bool TrySetFloat(dorvan::String* key, float value);
    static bool TrySetSetString(dorvan::String* key, dorvan::String* value);

    static int32_t GetInt(dorvan::String* key, int32_t defaultValue);
    static int32_t GetInt(dorvan::String* key) { return GetInt(key, 0); }
    static float GetFloat(dorvan::String* key, float defaultValue);
    static float GetFloat(dorvan::String* key) { return GetFloat(key, 0.0f); }
    static dorvan::String* GetString(dorvan::String* key, dorvan::String* defaultValue);
    // The empty text for a missing key.
    static dorvan::String* GetString(dorvan::String* key);
    static bool HasKey(dorvan::String* key);
    static void DeleteKey(dorvan::String* key);
};
}  // namespace VornaEngine
