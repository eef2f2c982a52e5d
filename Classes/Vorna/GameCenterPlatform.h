#pragma once

// The native half of the scripts' social platform (VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform):
// the managed calls start requests of the platform's game services (Platform/Social) here, and the results
// go back to static entry points of the managed class, called by name.
//
// Managed code is only ever called on the main thread. A request's completion, which may come on any
// thread, keeps its whole result as plain data and turns it into one delivery (cache entries, images made
// into textures there, then the trigger), queued for the player loop, which runs one a frame. Results of
// one kind reach managed code in the order their requests were made, each request's exactly once. Answers
// known when the request is made (no services, already signed in, friends while signed out) are given at
// once when no earlier request of the kind still waits.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/GameCenterDeliveries.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace social
{
class Leaderboard;
struct Achievement;
}

class GameCenterPlatform
{
public:
    // Whether the platform's game services exist here; this player has them only where tests make them.
    bool IsAvailable() const;

    void Authenticate();
    bool IsAuthenticated() const;
    std::string GetLocalUserName() const;
    std::string GetLocalUserID() const;
    bool IsLocalUserUnderage() const;
    // The signed-in player's photo as a texture; otherwise a new 76 x 76 placeholder, which is kept.
    ScriptingObjectPtr GetLocalUserImage();

    void LoadFriends();
    void LoadUsers(std::vector<std::string> playerIDs);
    void LoadAchievementDescriptions();
    void LoadAchievements();
    // A percent not above the one known for the achievement (or any once it is complete) is not reported:
    // the answer is false at once.
    void ReportProgress(const std::string& identifier, double percent);
    void ResetAllAchievements();
    void ShowDefaultAchievementBanner(bool show) { m_ShowsCompletionBanner = show; }
    void ReportScore(int64_t score, const std::string& category);
    // The first place of all time on the leaderboard.
    void LoadScores(const std::string& category);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    void ShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope);

    // Once a frame, from the player loop on the main thread: the first queued delivery, if any.
    static void DeliverQueuedCallbacks() { DeliverQueuedGameCenterCallback(); }

    // Forgets the cached image, the achievements, the banner flag and every waiting request.
    void ResetForTesting();

private:
    void LoadPlayers(std::vector<std::string> playerIDs, bool friends, GameCenterResultOrder::PlaceHandle place);
    void ReportKnownProgress(const std::string& identifier, double percent, GameCenterResultOrder::PlaceHandle place);
    // Runs the answer now when no earlier request of the order waits, else after them.
    static void AnswerNow(GameCenterResultOrder& order, GameCenterDelivery delivery);

    GameCenterResultOrder m_Authenticate;
    GameCenterResultOrder m_Friends;
    GameCenterResultOrder m_Users;
    GameCenterResultOrder m_Descriptions;
    GameCenterResultOrder m_Achievements;
    GameCenterResultOrder m_Progress;
    GameCenterResultOrder m_Scores;
    GameCenterResultOrder m_ScoreLoads;
    GameCenterResultOrder m_Reset;

    ScriptingGCHandle m_LocalUserImage = 0;  // main thread only
    bool m_ShowsCompletionBanner = false;

    // The achievements as last loaded, by identifier; made by the first load or progress report. Filled by
    // completions on any thread.
    std::mutex m_CacheMutex;
    bool m_HasAchievementCache = false;
    std::map<std::string, double> m_AchievementPercents;

    // The leaderboards of score loads by category, released on the main thread once their result is in.
    std::map<const social::Leaderboard*, std::unique_ptr<social::Leaderboard>> m_ScoreLeaderboards;
};

GameCenterPlatform& GetGameCenterPlatform();

// The eighteen managed calls of GameCenterPlatform under their managed names (the shell's module
// registers them).
extern const InternalCallBindings kGameCenterInternalCalls;
