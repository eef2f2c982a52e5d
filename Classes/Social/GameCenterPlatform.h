#pragma once

// The native half of the scripts' social platform (VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform):
// the managed calls start requests of the platform's game services (Platform/Social) here, and the results
// go back to static entry points of the managed class, called by name.
//
// Two paths lead back to managed code. The entries that fill the managed caches (clear, set, set-image) and
// the two array results are invoked at once on the thread the completion comes on, which is attached to
// the managed runtime for the call when it is not the main thread. Every other result is a queued entry
// {method name, code} that the player loop delivers on the main thread, one a frame (GameCenterDeliveries.h).
// Answers known when the request is made (no services, already signed in, friends while signed out) are
// invoked at once.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Classes/Social/GameCenterDeliveries.h"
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
    // Whether the platform's game services exist here (on system version 4.1 or later); this player has
    // them only where tests make them. Without them, the operations that reach the services do nothing and
    // produce no result.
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
    // A percent not above the one in the achievement cache (or any once it is complete) is not reported:
    // the answer is false. With a cache the progress is reported at once and again after the achievements
    // are loaded anew, so it answers twice.
    void ReportProgress(const std::string& identifier, double percent);
    void ResetAllAchievements();
    void ShowDefaultAchievementBanner(bool show) { m_ShowsCompletionBanner = show; }
    void ReportScore(int64_t score, const std::string& category);
    // The first place of all time on the leaderboard.
    void LoadScores(const std::string& category);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    void ShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope);

    // Once a frame, from the player loop on the main thread: the first queued entry, if any.
    static void DeliverQueuedCallbacks() { DeliverQueuedGameCenterCallback(); }

    // The managed runtime's domain, taken when the platform record is made; completions on other threads
    // attach to it.
    DorvanDomain* GetDomain() const { return m_Domain; }

    // Forgets the cached image, the achievements, the banner flag, the image counters and the score loads
    // under way.
    void ResetForTesting();

private:
    friend class PlayerWrapper;
    friend class AchievementWrapper;
    friend GameCenterPlatform& GetGameCenterPlatform();
    GameCenterPlatform();

    DorvanDomain* m_Domain = nullptr;

    std::mutex m_ImageMutex;
    ScriptingGCHandle m_LocalUserImage = 0;
    bool m_ShowsCompletionBanner = false;

    // The achievement cache: the achievements as last loaded, by identifier; made by the first load or
    // progress report. Used by completions on any thread.
    std::mutex m_CacheMutex;
    bool m_HasAchievementCache = false;
    std::map<std::string, double> m_AchievementPercents;

    // The leaderboards of score loads by category while they load; a finished one is released at the next
    // load.
    std::mutex m_ScoreLeaderboardsMutex;
    std::map<const social::Leaderboard*, std::unique_ptr<social::Leaderboard>> m_ScoreLeaderboards;
    std::vector<std::unique_ptr<social::Leaderboard>> m_FinishedScoreLeaderboards;
};

GameCenterPlatform& GetGameCenterPlatform();

// The eighteen managed calls of GameCenterPlatform under their managed names (the shell's module
// registers them).
extern const InternalCallBindings kGameCenterInternalCalls;
