#pragma once

// The managed calls of VornaEngine.PlayerPrefs. Keys and strings cross as UTF-8; a null string is the
// empty string. The setters answer whether the store could write the value.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

int32_t PlayerPrefs_CUSTOM_TrySetInt(ScriptingStringPtr key, int32_t value);
int32_t PlayerPrefs_CUSTOM_TrySetFloat(ScriptingStringPtr key, float value);
int32_t PlayerPrefs_CUSTOM_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value);
int32_t PlayerPrefs_CUSTOM_GetInt(ScriptingStringPtr key, int32_t defaultValue);
float PlayerPrefs_CUSTOM_GetFloat(ScriptingStringPtr key, float defaultValue);
ScriptingStringPtr PlayerPrefs_CUSTOM_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue);
int32_t PlayerPrefs_CUSTOM_HasKey(ScriptingStringPtr key);
void PlayerPrefs_CUSTOM_DeleteKey(ScriptingStringPtr key);

// The calls above under their managed names.
extern const InternalCallBindings kPlayerPrefsInternalCalls;

// Registers the preferences' managed calls: the player preferences', then the credential store's.
void InstallPreferencesModule();
