#pragma once

// The managed calls of VornaEngine.Application and VornaEngine.QualitySettings.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

void Application_CUSTOM_Quit();
ScriptingStringPtr Application_Get_Custom_PropLoadedLevelName();
// Queues the level's load and hands back a managed AsyncOperation holding one reference of it; null
// (after the loading code's error report) for a level that is not in the build.
ScriptingObjectPtr Application_CUSTOM_LoadLevelAsync(ScriptingStringPtr levelName, int32_t index, int32_t additive,
                                                     int32_t mustCompleteNextFrame);
int32_t Application_Get_Custom_PropIsPlaying();
int32_t Application_Get_Custom_PropIsEditor();
int32_t Application_Get_Custom_PropPlatform();
ScriptingStringPtr Application_Get_Custom_PropDataPath();
ScriptingStringPtr Application_Get_Custom_PropPersistentDataPath();
void Application_CUSTOM_ReplyToUserAuthorizationRequest(int32_t reply, int32_t remember);
int32_t Application_CUSTOM_GetUserAuthorizationRequestMode_Internal();
// Places a user-authorization request for the kinds (1, 2 or 3) and hands back a managed AsyncOperation
// that is done once the user answered; null when another request is pending or no kind is asked. Kinds
// granted already are done at once.
int32_t QualitySettings_Get_Custom_PropActiveColorSpace();

// The calls above under their managed names.
extern const InternalCallBindings kApplicationInternalCalls;
