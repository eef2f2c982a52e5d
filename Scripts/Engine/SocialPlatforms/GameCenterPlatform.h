#pragma once

// The social platform that scripts use: sign-in of the local player, friends and other players,
// achievements, leaderboards and the platform's own screens. Every request is asynchronous: its callback
// is stored in the one slot of its kind (replacing the callback of a request still under way), the
// managed call starts the work, and the native side later calls the static entry points below by name,
// first to fill the caches and then to trigger the stored callback. The cache entries and the two array
// results come at once on the thread of the platform's completion; the triggers and plain results come
// on the main thread at the end of a frame. A stored callback stays after it was called.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"

#include <cstdint>

namespace VornaEngine
{
class Texture2D;
}

namespace VornaEngine::SocialPlatforms
{
class AchievementInfo;
class AchievementProgress;
class LeaderboardQuery;
class LocalPlayerProfile;
class PlayerProfile;
class ScoreEntry;
}

namespace VornaEngine::SocialPlatforms::GameCenter
{
class GcLeaderboard;

using BoolCallback = dorvan::DelegateOf<void(bool)>;
using ProfilesCallback = dorvan::DelegateOf<void(dorvan::Array<PlayerProfile*>*)>;
using AchievementInfosCallback = dorvan::DelegateOf<void(dorvan::Array<AchievementInfo*>*)>;
using AchievementsCallback = dorvan::DelegateOf<void(dorvan::Array<AchievementProgress*>*)>;
using ScoresCallback = dorvan::DelegateOf<void(dorvan::Array<ScoreEntry*>*)>;

// Record conversions.
PlayerProfile* ToProfile(const GcUserProfileData& data);
// An index outside the array logs a message and stores nothing.
void AddToArray(const GcUserProfileData& data, dorvan::Array<PlayerProfile*>* array, int32_t index);
AchievementInfo* ToAchievementInfo(const GcAchievementDescriptionData& data);
AchievementProgress* ToAchievementProgress(const GcAchievementData& data);

class GameCenterPlatform : public dorvan::Object
{
    DORVAN_CLASS(GameCenterPlatform)
public:
    // Operations for scripts.
    void Authenticate(LocalPlayerProfile* user, BoolCallback* callback);
    void LoadFriends(LocalPlayerProfile* user, BoolCallback* callback);
    void LoadUsers(dorvan::Array<dorvan::String*>* userIDs, ProfilesCallback* callback);
    void LoadAchievementDescriptions(AchievementInfosCallback* callback);
    void LoadAchievements(AchievementsCallback* callback);
    void ReportProgress(dorvan::String* id, double progress, BoolCallback* callback);
    void ReportScore(int64_t score, dorvan::String* board, BoolCallback* callback);
    void LoadScores(dorvan::String* category, ScoresCallback* callback);
    void LoadScoresOfQuery(LeaderboardQuery* board, BoolCallback* callback);
    bool IsLoading(LeaderboardQuery* board);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    void ShowLeaderboardUIFor(dorvan::String* leaderboardID, int32_t timeScope);
    void ResetAllAchievements(BoolCallback* callback);
    void ShowDefaultAchievementBanner(bool value);
    LeaderboardQuery* CreateLeaderboard();
    AchievementProgress* CreateAchievement();
    LocalPlayerProfile* get_LocalPlayer();

    // Entry points of the native side.
    static void AuthenticateCallbackWrapper(int32_t result);
    static void ClearFriends(int32_t size);
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetFriendImage(Texture2D* image, int32_t index);
    static void TriggerFriendsCallbackWrapper(int32_t result);
    static void ClearUsers(int32_t size);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetUserImage(Texture2D* image, int32_t index);
    static void TriggerUsersCallbackWrapper();
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(Texture2D* image, int32_t index);
    static void TriggerAchievementDescriptionCallback();
    static void AchievementCallbackWrapper(dorvan::Array<GcAchievementData>* result);
    static void ProgressCallbackWrapper(bool success);
    static void ScoreCallbackWrapper(bool success);
    static void ScoreLoaderCallbackWrapper(dorvan::Array<GcScoreData>* result);
    static void LeaderboardCallbackWrapper(bool success);
    static void TriggerResetAchievementCallback(bool result);

    // The managed calls.
    static void Internal_Authenticate();
    static bool Internal_Authenticated();
    static dorvan::String* Internal_UserName();
    static dorvan::String* Internal_UserID();
    static bool Internal_Underage();
    static Texture2D* Internal_UserImage();
    static void Internal_LoadFriends();
    static void Internal_LoadAchievementDescriptions();
    static void Internal_LoadAchievements();
    static void Internal_ReportProgress(dorvan::String* id, double progress);
    static void Internal_ReportScore(int64_t score, dorvan::String* category);
    static void Internal_LoadScores(dorvan::String* category);
    static void Internal_ShowAchievementsUI();
    static void Internal_ShowLeaderboardUI();
    static void Internal_LoadUsers(dorvan::Array<dorvan::String*>* userIDs);
    static void Internal_ResetAllAchievements();
    static void Internal_ShowDefaultAchievementBanner(bool value);
    static void Internal_ShowSpecificLeaderboardUI(dorvan::String* leaderboardID, int32_t timeScope);

    // One callback per kind: a new request replaces the stored one, and a stored callback stays after it
    // was called (a later result of the kind calls it again).
    static BoolCallback* s_AuthenticateCallback;
    static BoolCallback* s_FriendsCallback;
    static AchievementInfosCallback* s_AchievementDescriptionCallback;
    static AchievementsCallback* s_AchievementCallback;
    static BoolCallback* s_ProgressCallback;
    static BoolCallback* s_ScoreCallback;
    static ScoresCallback* s_ScoreLoaderCallback;
    static BoolCallback* s_LeaderboardCallback;
    static ProfilesCallback* s_UsersCallback;
    static BoolCallback* s_ResetCallback;
    static dorvan::Array<AchievementInfo*>* s_AchievementDescriptionsCache;
    static dorvan::Array<PlayerProfile*>* s_FriendsCache;
    static dorvan::Array<PlayerProfile*>* s_UsersCache;
    static LocalPlayerProfile* s_LocalUser;
    static dorvan::List<GcLeaderboard*>* s_Leaderboards;

    // Forgets every waiting callback, the caches and the local player (tests).
    static void ResetState();
};

void RegisterGameCenterPlatformClasses();
}  // namespace VornaEngine::SocialPlatforms::GameCenter
