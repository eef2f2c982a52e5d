/*
 * Bridges the managed preference calls to the native PlayerPrefs store. Each function converts its
 * managed strings to UTF-8, forwards to the store and turns the answer into a type that can cross
 * the boundary. The table at the end pairs each managed name with its function and is what the
 * module registration picks up.
 */
#include "Runtime/PlatformDependent/Preferences/PlayerPrefsInternalCalls.h"

#include "Runtime/PlatformDependent/Preferences/PlayerPrefs.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include <string>

// The store's bool crosses as a 32-bit 1 or 0, so the managed side can tell a refused write from a
// stored one; the other setters do the same.
int32_t PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringPtr key, int32_t value)
{
    return PlayerPrefs::SetInt(ScriptingStringToUTF8(key), value) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringPtr key, float value)
{
    return PlayerPrefs::SetFloat(ScriptingStringToUTF8(key), value) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    return PlayerPrefs::SetString(ScriptingStringToUTF8(key), ScriptingStringToUTF8(value)) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(ScriptingStringToUTF8(key), defaultValue);
}

float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ScriptingStringToUTF8(key), defaultValue);
}

// The default makes the round trip too: it is converted to UTF-8 for the store and, when the store
// answers with it, converted back into a new managed string.
ScriptingStringPtr PlayerPrefs_CUSTOM_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    const std::string value = PlayerPrefs::GetString(ScriptingStringToUTF8(key), ScriptingStringToUTF8(defaultValue));
    // The length is passed in bytes, not characters. The local string must live until this call
    // has read its data.
    return ScriptingStringNewWithLength(value.data(), value.size());
}

int32_t PlayerPrefs_CUSTOM_HasKey(ScriptingStringPtr key)
{
    return PlayerPrefs::HasKey(ScriptingStringToUTF8(key)) ? 1 : 0;
}

void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringPtr key)
{
    PlayerPrefs::DeleteKey(ScriptingStringToUTF8(key));
}

namespace
{
// The casts drop the function types, so the compiler cannot check a signature against its managed
// declaration; change both together, and keep the names in step.
const InternalCallBinding kPlayerPrefsCalls[] = {
    {"VornaEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&PlayerPrefs_CUSTOM_TrySetInt)},
    {"VornaEngine.PlayerPrefs::TrySetFloat", reinterpret_cast<const void*>(&PlayerPrefs_CUSTOM_TrySetFloat)},
    {"VornaEngine.PlayerPrefs::TrySetSetString", reinterpret_cast<const void*>(&PlayerPrefs_CUSTOM_TrySetSetString)},
    {"VornaEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&PlayerPrefs_CUSTOM_GetInt)},
    {"VornaEngine.PlayerPrefs::GetFloat", reinterpret_cast<const void*>(&PlayerPrefs_CUSTOM_GetFloat)},
    {"VornaEngine.PlayerPrefs::GetString", reinterpret_cast<const void*>(&PlayerPrefs_CUSTOM_GetString)},
    {"VornaEngine.PlayerPrefs::HasKey", reinterpret_cast<const void*>(&PlayerPrefs_CUSTOM_HasKey)},
    {"VornaEngine.PlayerPrefs::DeleteKey", reinterpret_cast<const void*>(&PlayerPrefs_CUSTOM_DeleteKey)},
};
}  // namespace

constinit const InternalCallBindings kPlayerPrefsInternalCalls = kPlayerPrefsCalls;
