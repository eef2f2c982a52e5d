/*
 * Carries the managed preference calls to PlayerPrefs: each wrapper turns its managed strings into
 * C++ strings, calls the matching method and hands the answer back, booleans as 1 or 0.
 * InstallPreferencesModule registers a hook that adds these calls and the credential store's to
 * the scripting side.
 */
#include "Runtime/Preferences/PlayerPrefsInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Preferences/CredentialStoreInternalCalls.h"
#include "Runtime/Preferences/PlayerPrefs.h"
#include "Runtime/Scripting/EngineInternalCalls.h"

#include <string>

int32_t PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringPtr key, int32_t value)
{
    return PlayerPrefs::SetInt(ScriptingStringToCpp(key), value) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringPtr key, float value)
{
    return PlayerPrefs::SetFloat(ScriptingStringToCpp(key), value) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    return PlayerPrefs::SetString(ScriptingStringToCpp(key), ScriptingStringToCpp(value)) ? 1 : 0;
}

int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(ScriptingStringToCpp(key), defaultValue);
}

float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ScriptingStringToCpp(key), defaultValue);
}

ScriptingStringPtr PlayerPrefs_CUSTOM_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    // A null default arrives as the empty string, so a missing key then yields an empty string.
    const std::string value = PlayerPrefs::GetString(ScriptingStringToCpp(key), ScriptingStringToCpp(defaultValue));
    // The length is passed along, so a zero character inside the value does not end the string.
    return ScriptingStringNewWithLength(value.data(), value.size());
}

int32_t PlayerPrefs_CUSTOM_HasKey(ScriptingStringPtr key)
{
    return PlayerPrefs::HasKey(ScriptingStringToCpp(key)) ? 1 : 0;
}

void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringPtr key)
{
    PlayerPrefs::DeleteKey(ScriptingStringToCpp(key));
}

namespace
{
const InternalCallBinding kPlayerPrefsCalls[] = {
#include "Runtime/Preferences/PlayerPrefsInternalCalls.calls.inc"
};
}  // namespace

// Constant initialisation puts the table in place before any dynamic initialiser can read it.
constinit const InternalCallBindings kPlayerPrefsInternalCalls = kPlayerPrefsCalls;

namespace
{
void RegisterPreferencesManagedCalls()
{
    AddModuleInternalCalls(kPlayerPrefsInternalCalls);
    AddModuleInternalCalls(kCredentialStoreInternalCalls);
}
}  // namespace

void InstallPreferencesModule()
{
    RegisterModule({nullptr, &RegisterPreferencesManagedCalls});
}
