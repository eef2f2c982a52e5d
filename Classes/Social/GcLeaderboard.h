#pragma once

// The native record behind a managed leaderboard load (VornaEngine.SocialPlatforms.GameCenter.GcLeaderboard):
// it owns the platform's leaderboard and knows the managed object that receives the loaded scores.
// The managed object keeps the record's address in its first field; the record refers back to it
// through a weak handle, so that the record never keeps the object alive and the object's finaliser can
// release the record.

#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ScriptingArguments;

namespace social
{
class Leaderboard;
struct Score;
}

class GcLeaderboard
{
public:
    // Clears both fields.
    void Init();
    // The platform leaderboard; none while the platform's services are unavailable, and then nothing
    // loads and IsLoading answers false.
    void Create();
    void CreateWithUsers(std::vector<std::string> playerIDs);
    void SetScriptingObject(ScriptingObjectPtr object);
    // Ranks from..from+count-1. When the load finishes, the managed object gets "SetScores", then
    // "SetLocalScore" when the local player has a score, "SetMaxRange" and "SetTitle", in that order, at
    // once on the completion's thread (attached to the managed runtime when it is not the main thread);
    // then the platform class's "LeaderboardCallbackWrapper" (1) is queued (GameCenterDeliveries.h). A
    // failed load only queues "LeaderboardCallbackWrapper" (0).
    void LoadScores(const std::string& category, int32_t timeScope, int32_t playerScope, int32_t from, int32_t count);
    bool IsLoading() const;
    // Releases the platform leaderboard (a pending load never completes) and the handle.
    void Dispose();

    static void DeliverScores(ScriptingGCHandle handle, const std::vector<social::Score>& scores,
                              const std::optional<social::Score>& localPlayerScore, int32_t maxRange, const std::string& title);

private:
    void ScoresLoaded(const std::vector<social::Score>& scores, const std::string* error);

    social::Leaderboard* m_Leaderboard;
    ScriptingGCHandle m_ScriptingObject;
};

// The native form of VornaEngine.SocialPlatforms.GameCenter.GcScoreData (48 bytes): a 64-bit value as two
// 32-bit halves, the date in whole seconds since 1970-01-01 00:00:00.
struct GcScoreDataRecord
{
    ScriptingStringPtr category;
    int32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    int32_t rank;
};

// The managed social platform's class (VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform), null
// while the scripts have none; and one of its static entry points called by name, where it exists.
ScriptingClassPtr GameCenterPlatformClass();
void InvokeGameCenterPlatform(const char* methodName, const std::function<void(ScriptingArguments&)>& addArguments);

// A platform score as the managed record; made on the main thread (it makes managed strings).
GcScoreDataRecord MakeGcScoreRecord(const social::Score& score);

// Whole seconds of a platform date, cut to the 32-bit range (a date that is not a number gives 0).
int32_t GcScoreDateSeconds(double seconds);
