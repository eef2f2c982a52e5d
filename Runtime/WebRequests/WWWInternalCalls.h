#pragma once

// The managed calls of VornaEngine.WWW, whose objects hold one reference of a web request in their first
// field. DestroyWWW clears the field before letting go, so a Dispose followed by the finaliser releases
// once.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

// Headers come as name, value, name, value...; a last unpaired name is ignored and a later equal name
// replaces the value. A null post-data array makes a GET; an empty one an empty body.
void WWW_CUSTOM_InitWWW(ScriptingObjectPtr self, ScriptingStringPtr url, ScriptingArrayPtr postData,
                        ScriptingArrayPtr headers);
void WWW_CUSTOM_DestroyWWW(ScriptingObjectPtr self, bool cancel);
// Both raise NullReferenceException "WWW class has already been disposed." without a request.
ScriptingArrayPtr WWW_Get_Custom_PropBytes(ScriptingObjectPtr self);
ScriptingStringPtr WWW_Get_Custom_PropError(ScriptingObjectPtr self);
// A new texture from the downloaded PNG or JPEG bytes (the failure image before the request is done or
// for bytes no decoder takes); a request without access leaves the texture unreadable and the screen
// unreadable from then on. A cached request reports and answers null.
ScriptingObjectPtr WWW_CUSTOM_GetTexture(ScriptingObjectPtr self, bool markNonReadable);

// The calls above under their managed names.
extern const InternalCallBindings kWWWInternalCalls;

// Registers the calls above.
void InstallWebRequestsModule();
