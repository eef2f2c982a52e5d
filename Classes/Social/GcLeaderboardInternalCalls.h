#pragma once

// The managed calls of VornaEngine.SocialPlatforms.GameCenter.GcLeaderboard: a load makes the native
// record (GcLeaderboard.h) and keeps it in the managed object until Dispose releases it.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>

void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectPtr self, ScriptingStringPtr category, int32_t from,
                                              int32_t count, int32_t playerScope, int32_t timeScope);
// Ranks 1-10 of the given players, with either player scope 0; a null identifier array asks for none.
void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectPtr self, ScriptingStringPtr category,
                                                       int32_t timeScope, ScriptingArrayPtr userIDs);
bool GcLeaderboard_CUSTOM_Loading(ScriptingObjectPtr self);
// A second Dispose does nothing.
void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectPtr self);

// The calls above under their managed names.
extern const InternalCallBindings kGcLeaderboardInternalCalls;
