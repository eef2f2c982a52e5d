/*
 * Connects script requests about the player, friends, achievements, scores and leaderboards with
 * the engine's Game Center calls. A request stores its callback in a static slot for its kind and
 * starts an engine call; the engine answers through the entry points, which convert native data
 * where needed and invoke the stored callback. Friends, users and achievement descriptions arrive
 * in steps: a Clear call sizes the cache, Set calls fill it by index, and a Trigger call hands it
 * over. The state is static, so instances share it, and a new request replaces the waiting
 * callback of its kind.
 */
#include "Scripts/Engine/SocialPlatforms/GameCenterPlatform.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"

#include <algorithm>
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/SocialPlatforms/GcLeaderboard.h"
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"
#include "Scripts/Engine/SocialPlatforms/SocialProfiles.h"

namespace VornaEngine::SocialPlatforms::GameCenter
{
using dorvan::Array;
using dorvan::InternalCall;
using dorvan::List;
using dorvan::String;

namespace
{
void SocialLog(const char16_t* message)
{
    Debug::Log(dorvan::NewString(message));
}

// Keeps the cache when it already has the size (its entries stay until they are set again).
template<class T>
void SizeCache(Array<T*>*& cache, int32_t size)
{
    // The lengths are compared as signed 64-bit values, because an unsigned comparison would turn
    // a negative size into a huge number. A cache of 5 asked for size 5 is kept; asked for size 3
    // it is replaced by a new array of 3 null slots.
    if (cache != nullptr && static_cast<int64_t>(cache->Length()) == size)
        return;
    // A negative size gives an array of length 0; without the clamp the cast to size_t would ask
    // for an enormous one.
    cache = dorvan::NewArrayOf<T*>(static_cast<size_t>(std::max(size, 0)));
}

// Serves the friends and the users cache alike. The index must lie within the size the cache was
// last given: with 3 slots, index 2 is accepted, while index 3 is logged and dropped.
void SetProfileImage(Array<PlayerProfile*>* cache, Texture2D* image, int32_t index)
{
    // The negative test has to come before the cast, and the null test before the length is read.
    if (cache == nullptr || index < 0 || static_cast<size_t>(index) >= cache->Length())
    {
        SocialLog(u"A player's image arrived for no known player.");
        SocialLog(u"The image is dropped.");
        return;
    }
    // A slot stays null until its profile is set, so an image that comes before its profile is
    // ignored without a log line.
    if (PlayerProfile* profile = (*cache)[static_cast<size_t>(index)])
        profile->SetImage(image);
}

// Gate for the requests that need a signed-in player. Going through get_LocalPlayer creates the
// profile if needed and may refresh it from the engine first, so a sign-in not yet copied into the
// profile can still be noticed here.
bool VerifyAuthentication(GameCenterPlatform* platform)
{
    if (platform->get_LocalPlayer()->get_authenticated())
        return true;
    SocialLog(u"The local player must sign in first.");
    return false;
}

// Overwrites the existing profile object instead of making a new one, so scripts that already hold
// it see the new values. The authenticated flag is read from the engine again too and is not
// assumed to be true.
void RefreshLocalUser(LocalPlayerProfile* user)
{
    user->SetAuthenticated(GameCenterPlatform::Internal_Authenticated());
    user->SetUserName(GameCenterPlatform::Internal_UserName());
    user->SetUserID(GameCenterPlatform::Internal_UserID());
    user->SetUnderage(GameCenterPlatform::Internal_Underage());
    user->SetImage(GameCenterPlatform::Internal_UserImage());
}

}  // namespace

// The friend flag must be exactly 1: a value of 0 or 2 gives a profile that is not a friend.
PlayerProfile* ToProfile(const GcUserProfileData& data)
{
    return PlayerProfile::New(data.userName, data.userID, data.isFriend == 1, 3, data.image);
}

// Puts a new profile object into the slot, so a profile a script took from that slot earlier is
// not changed by a later load. A missing cache or an index outside it is logged and leaves the
// cache as it was.
void AddToArray(const GcUserProfileData& data, Array<PlayerProfile*>* array, int32_t index)
{
    if (array == nullptr || index < 0 || static_cast<size_t>(index) >= array->Length())
    {
        SocialLog(u"A player arrived outside the list of players; it is dropped.");
        return;
    }
    (*array)[static_cast<size_t>(index)] = ToProfile(data);
}

// Here a nonzero hidden value of any kind means hidden, unlike the friend flag in ToProfile, which
// is compared with 1.
AchievementInfo* ToAchievementInfo(const GcAchievementDescriptionData& data)
{
    return AchievementInfo::New(data.m_Identifier, data.m_Title, data.m_Image, data.m_AchievedDescription,
                                data.m_UnachievedDescription, data.m_Hidden != 0, data.m_Points);
}

// Completed and hidden are nonzero tests, while the percentage is passed on unchanged; completed
// is therefore not derived from the percentage. The report date arrives as a number and becomes a
// date through SocialDateFromSeconds.
AchievementProgress* ToAchievementProgress(const GcAchievementData& data)
{
    return AchievementProgress::New(data.m_Identifier, data.m_PercentCompleted, data.m_Completed != 0, data.m_Hidden != 0,
                                    SocialDateFromSeconds(data.m_LastReportedDate));
}

// One slot for each kind of request. A slot is written just before its engine call and is not
// emptied after the answer, so a further answer of that kind invokes the same callback again.
BoolCallback* GameCenterPlatform::s_AuthenticateCallback = nullptr;
BoolCallback* GameCenterPlatform::s_FriendsCallback = nullptr;
AchievementInfosCallback* GameCenterPlatform::s_AchievementDescriptionCallback = nullptr;
AchievementsCallback* GameCenterPlatform::s_AchievementCallback = nullptr;
BoolCallback* GameCenterPlatform::s_ProgressCallback = nullptr;
BoolCallback* GameCenterPlatform::s_ScoreCallback = nullptr;
ScoresCallback* GameCenterPlatform::s_ScoreLoaderCallback = nullptr;
BoolCallback* GameCenterPlatform::s_LeaderboardCallback = nullptr;
ProfilesCallback* GameCenterPlatform::s_UsersCallback = nullptr;
BoolCallback* GameCenterPlatform::s_ResetCallback = nullptr;
// The three caches start as null and get an array from their Clear entry point or from ResetState,
// so the code that reads them has to allow for null.
Array<AchievementInfo*>* GameCenterPlatform::s_AchievementDescriptionsCache = nullptr;
Array<PlayerProfile*>* GameCenterPlatform::s_FriendsCache = nullptr;
Array<PlayerProfile*>* GameCenterPlatform::s_UsersCache = nullptr;
// The one local player's profile, created on first need by whichever of get_LocalPlayer and the
// authentication and friends entry points runs first.
LocalPlayerProfile* GameCenterPlatform::s_LocalUser = nullptr;
// The leaderboard loads started so far, in order of request; IsLoading searches it. It stays null
// until the first load.
List<GcLeaderboard*>* GameCenterPlatform::s_Leaderboards = nullptr;

// Returns the static state to its start, dropping waiting callbacks: an answer that arrives
// afterwards finds an empty slot and invokes nothing.
void GameCenterPlatform::ResetState()
{
    s_AuthenticateCallback = s_FriendsCallback = s_ProgressCallback = s_ScoreCallback = s_LeaderboardCallback = s_ResetCallback =
        nullptr;
    s_AchievementDescriptionCallback = nullptr;
    s_AchievementCallback = nullptr;
    s_ScoreLoaderCallback = nullptr;
    s_UsersCallback = nullptr;
    // Empty arrays are used here instead of null. TriggerAchievementDescriptionCallback gives up
    // on a null cache but still invokes its callback with an empty one.
    s_AchievementDescriptionsCache = dorvan::NewArrayOf<AchievementInfo*>(0);
    s_FriendsCache = dorvan::NewArrayOf<PlayerProfile*>(0);
    s_UsersCache = dorvan::NewArrayOf<PlayerProfile*>(0);
    // The next get_LocalPlayer makes a new profile; scripts that kept the old object no longer
    // share it with the platform.
    s_LocalUser = nullptr;
    s_Leaderboards = nullptr;
}

// Returns the same object on each call until ResetState, creating it on the first one.
LocalPlayerProfile* GameCenterPlatform::get_LocalPlayer()
{
    if (s_LocalUser == nullptr)
        s_LocalUser = LocalPlayerProfile::New();
    // The profile is filled from the engine only while it still has the default ID and the engine
    // reports a sign-in. Once another ID is in place, later calls return the profile without
    // reading name, image and the rest again; a full refresh then comes from
    // AuthenticateCallbackWrapper.
    if (Internal_Authenticated() && dorvan::StringEquals(s_LocalUser->get_id(), dorvan::NewString(PlayerProfile::kDefaultID)))
        RefreshLocalUser(s_LocalUser);
    return s_LocalUser;
}

// The profile argument is ignored: the answer always goes to the shared local profile. There is no
// sign-in check, since this call is what signs the player in.
void GameCenterPlatform::Authenticate(LocalPlayerProfile*, BoolCallback* callback)
{
    // The slot is filled before the engine call, so the callback is already in place if the engine
    // answers during that call. The other requests keep the same order.
    s_AuthenticateCallback = callback;
    Internal_Authenticate();
}

// Ignores the profile argument as Authenticate does, and asks the engine without the sign-in check
// that LoadUsers makes. TriggerFriendsCallbackWrapper attaches the result to the shared local
// profile.
void GameCenterPlatform::LoadFriends(LocalPlayerProfile*, BoolCallback* callback)
{
    s_FriendsCallback = callback;
    Internal_LoadFriends();
}

// The answer comes back through ClearUsers, SetUser, SetUserImage and TriggerUsersCallbackWrapper.
void GameCenterPlatform::LoadUsers(Array<String*>* userIDs, ProfilesCallback* callback)
{
    if (!VerifyAuthentication(this))
    {
        // Without a sign-in the callback runs at once, before this method returns, and gets an
        // empty array instead of null. The slot is left alone, so an earlier request that is still
        // waiting keeps its callback.
        dorvan::NullCheck(callback)->Invoke(dorvan::NewArrayOf<PlayerProfile*>(0));
        return;
    }
    s_UsersCallback = callback;
    Internal_LoadUsers(userIDs);
}

// Follows the pattern of LoadUsers: an immediate empty array without a sign-in, otherwise a
// stepwise answer that ends in TriggerAchievementDescriptionCallback.
void GameCenterPlatform::LoadAchievementDescriptions(AchievementInfosCallback* callback)
{
    if (!VerifyAuthentication(this))
    {
        dorvan::NullCheck(callback)->Invoke(dorvan::NewArrayOf<AchievementInfo*>(0));
        return;
    }
    s_AchievementDescriptionCallback = callback;
    Internal_LoadAchievementDescriptions();
}

// Unlike the descriptions, the achievements come back in one piece, as an array given to
// AchievementCallbackWrapper, so no cache is involved.
void GameCenterPlatform::LoadAchievements(AchievementsCallback* callback)
{
    if (!VerifyAuthentication(this))
    {
        dorvan::NullCheck(callback)->Invoke(dorvan::NewArrayOf<AchievementProgress*>(0));
        return;
    }
    s_AchievementCallback = callback;
    Internal_LoadAchievements();
}

// Without a sign-in the callback gets false at once and nothing is sent. The progress value is
// passed on as given, with no clamping or range check.
void GameCenterPlatform::ReportProgress(String* id, double progress, BoolCallback* callback)
{
    if (!VerifyAuthentication(this))
    {
        dorvan::NullCheck(callback)->Invoke(false);
        return;
    }
    s_ProgressCallback = callback;
    Internal_ReportProgress(id, progress);
}

// Takes the score before the board, and the engine call keeps that order. Its result reaches
// ScoreCallbackWrapper as a plain success flag.
void GameCenterPlatform::ReportScore(int64_t score, String* board, BoolCallback* callback)
{
    if (!VerifyAuthentication(this))
    {
        dorvan::NullCheck(callback)->Invoke(false);
        return;
    }
    s_ScoreCallback = callback;
    Internal_ReportScore(score, board);
}

// Loads by category alone and delivers the scores themselves to the callback. LoadScoresOfQuery
// instead takes a query object and reports only success or failure.
void GameCenterPlatform::LoadScores(String* category, ScoresCallback* callback)
{
    if (!VerifyAuthentication(this))
    {
        dorvan::NullCheck(callback)->Invoke(dorvan::NewArrayOf<ScoreEntry*>(0));
        return;
    }
    s_ScoreLoaderCallback = callback;
    Internal_LoadScores(category);
}

void GameCenterPlatform::LoadScoresOfQuery(LeaderboardQuery* board, BoolCallback* callback)
{
    if (!VerifyAuthentication(this))
    {
        dorvan::NullCheck(callback)->Invoke(false);
        return;
    }
    // The board is checked and cast before the slot is written, so a board that raises here leaves
    // the previous leaderboard callback in place.
    LeaderboardQuery* query = dorvan::Cast<LeaderboardQuery>(dorvan::NullCheck(board));
    s_LeaderboardCallback = callback;
    GcLeaderboard* load = GcLeaderboard::New(query);
    if (s_Leaderboards == nullptr)
        s_Leaderboards = List<GcLeaderboard*>::New();
    // The load joins the list before it is started, so IsLoading can find the board as soon as the
    // engine call is under way.
    s_Leaderboards->Add(load);
    // A query that names users ignores its range and user scope: with 2 user IDs only the board
    // ID, time scope and those IDs are sent. With a null or empty list the range's start and count
    // go to the engine together with both scopes.
    if (query->m_UserIDs != nullptr && query->m_UserIDs->Length() > 0)
        load->Internal_LoadScoresWithUsers(query->m_ID, query->m_TimeScope, query->m_UserIDs);
    else
        load->Internal_LoadScores(query->m_ID, query->m_Range.from, query->m_Range.count, query->m_UserScope, query->m_TimeScope);
}

// Also answers false when nobody is signed in, when no leaderboard was requested yet, and when the
// board is not in the list, so false does not prove that a load has finished. The sign-in check
// may write a log line on each call.
bool GameCenterPlatform::IsLoading(LeaderboardQuery* board)
{
    if (!VerifyAuthentication(this))
        return false;
    if (s_Leaderboards == nullptr)
        return false;
    // The search runs in order of request, and the first entry that contains the board gives the
    // answer.
    for (int32_t i = 0; i < s_Leaderboards->Count(); ++i)
        if ((*s_Leaderboards)[i]->Contains(board))
            return (*s_Leaderboards)[i]->Loading();
    return false;
}

void GameCenterPlatform::ShowAchievementsUI()
{
    Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    Internal_ShowLeaderboardUI();
}

// Opens the view for one leaderboard; the time scope is passed through as a plain number without a
// check.
void GameCenterPlatform::ShowLeaderboardUIFor(String* leaderboardID, int32_t timeScope)
{
    Internal_ShowSpecificLeaderboardUI(leaderboardID, timeScope);
}

// Starts the reset without a sign-in check. The outcome comes back through
// TriggerResetAchievementCallback.
void GameCenterPlatform::ResetAllAchievements(BoolCallback* callback)
{
    s_ResetCallback = callback;
    Internal_ResetAllAchievements();
}

void GameCenterPlatform::ShowDefaultAchievementBanner(bool value)
{
    Internal_ShowDefaultAchievementBanner(value);
}

// Makes an empty query for the script to fill in; nothing is loaded until it is passed to
// LoadScoresOfQuery.
LeaderboardQuery* GameCenterPlatform::CreateLeaderboard()
{
    return LeaderboardQuery::New();
}

AchievementProgress* GameCenterPlatform::CreateAchievement()
{
    return AchievementProgress::New();
}

// Entry points.

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result)
{
    // With no callback stored, the method ends before the refresh. The profile is then brought up
    // to date by get_LocalPlayer, provided it still has the default ID.
    BoolCallback* callback = s_AuthenticateCallback;
    if (callback == nullptr)
        return;
    if (s_LocalUser == nullptr)
        s_LocalUser = LocalPlayerProfile::New();
    // The refresh precedes the callback so that a script reading the local player inside its
    // handler sees the new state. It runs after a failed sign-in too and then copies whatever the
    // engine reports.
    RefreshLocalUser(s_LocalUser);
    // Only 1 means success; 0, 2 or a negative code reaches the script as false.
    callback->Invoke(result == 1);
}

// Must come before SetFriends, which drops entries that do not fit the cache's current size. For 4
// friends the engine sends size 4 and then indexes 0 to 3.
void GameCenterPlatform::ClearFriends(int32_t size)
{
    SizeCache(s_FriendsCache, size);
}

void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
{
    AddToArray(data, s_FriendsCache, index);
}

// Needs the profile in its slot already, so it belongs after the SetFriends call for the same
// index.
void GameCenterPlatform::SetFriendImage(Texture2D* image, int32_t index)
{
    SetProfileImage(s_FriendsCache, image, index);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(int32_t result)
{
    // The friends are attached to the local profile before the callback runs, so a handler can
    // read them there. This happens whatever the result code is, and also when no callback is
    // stored.
    if (s_FriendsCache != nullptr)
    {
        if (s_LocalUser == nullptr)
            s_LocalUser = LocalPlayerProfile::New();
        s_LocalUser->SetFriends(s_FriendsCache);
    }
    if (BoolCallback* callback = s_FriendsCallback)
        callback->Invoke(result == 1);
}

// Sizes the users cache as ClearFriends does for friends. The two caches are separate, so loading
// users does not disturb the friends list.
void GameCenterPlatform::ClearUsers(int32_t size)
{
    SizeCache(s_UsersCache, size);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
{
    AddToArray(data, s_UsersCache, index);
}

void GameCenterPlatform::SetUserImage(Texture2D* image, int32_t index)
{
    SetProfileImage(s_UsersCache, image, index);
}

// Hands over the cache array itself, not a copy. A later load of the same size refills that same
// array, so a script that wants to keep the profiles should copy them out.
void GameCenterPlatform::TriggerUsersCallbackWrapper()
{
    if (ProfilesCallback* callback = s_UsersCallback)
        callback->Invoke(s_UsersCache);
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    SizeCache(s_AchievementDescriptionsCache, size);
}

// An index outside the cache is not logged and dropped here as it is for friends and users. A
// negative index is covered too: cast to size_t, -1 becomes a huge value beyond the array's
// length.
void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    // An index outside the cache raises the runtime's index-out-of-range exception.
    (*dorvan::NullCheck(s_AchievementDescriptionsCache))[static_cast<size_t>(index)] = ToAchievementInfo(data);
}

void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* image, int32_t index)
{
    // The image step is milder than the description step above: an image without a matching slot
    // is logged and dropped, and the descriptions already stored stay as they are.
    if (s_AchievementDescriptionsCache == nullptr || index < 0 || static_cast<size_t>(index) >= s_AchievementDescriptionsCache->Length())
    {
        SocialLog(u"An achievement's image arrived for no known achievement; it is dropped.");
        return;
    }
    // A slot whose description has not been set yet is null, and its image is skipped silently.
    if (AchievementInfo* info = (*s_AchievementDescriptionsCache)[static_cast<size_t>(index)])
        info->SetImage(image);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback()
{
    AchievementInfosCallback* callback = s_AchievementDescriptionCallback;
    // Checked before the empty-list message, so nothing is logged when nobody waits for the
    // answer.
    if (callback == nullptr || s_AchievementDescriptionsCache == nullptr)
        return;
    // An empty list is only logged; the callback still runs with the empty array, so a waiting
    // script gets its answer.
    if (s_AchievementDescriptionsCache->Length() == 0)
        SocialLog(u"No achievement descriptions were returned.");
    callback->Invoke(s_AchievementDescriptionsCache);
}

// Converts the native records into script objects in a new array, so unlike the cached lists the
// result is not reused by a later load.
void GameCenterPlatform::AchievementCallbackWrapper(Array<GcAchievementData>* result)
{
    AchievementsCallback* callback = s_AchievementCallback;
    if (callback == nullptr)
        return;
    // A null result is treated as an empty one: length is 0, the loop does not run and the
    // callback receives an array of length 0, not null.
    const size_t length = result != nullptr ? result->Length() : 0;
    if (length == 0)
        SocialLog(u"No achievements were returned.");
    Array<AchievementProgress*>* achievements = dorvan::NewArrayOf<AchievementProgress*>(length);
    for (size_t i = 0; i < length; ++i)
        (*achievements)[i] = ToAchievementProgress((*result)[i]);
    callback->Invoke(achievements);
}

// The engine passes a bool here, so there is no comparison with 1 as in the authentication and
// friends entries.
void GameCenterPlatform::ProgressCallbackWrapper(bool success)
{
    if (BoolCallback* callback = s_ProgressCallback)
        callback->Invoke(success);
}

void GameCenterPlatform::ScoreCallbackWrapper(bool success)
{
    if (BoolCallback* callback = s_ScoreCallback)
        callback->Invoke(success);
}

// Works like AchievementCallbackWrapper, with a new array and null read as empty, but writes no
// log line for an empty result. The conversion of a record is the record's own ToScore.
void GameCenterPlatform::ScoreLoaderCallbackWrapper(Array<GcScoreData>* result)
{
    ScoresCallback* callback = s_ScoreLoaderCallback;
    if (callback == nullptr)
        return;
    const size_t length = result != nullptr ? result->Length() : 0;
    Array<ScoreEntry*>* scores = dorvan::NewArrayOf<ScoreEntry*>(length);
    for (size_t i = 0; i < length; ++i)
        (*scores)[i] = (*result)[i].ToScore();
    callback->Invoke(scores);
}

// Carries a success flag and no board. There is one slot for leaderboard loads, so the flag goes
// to the callback of the latest LoadScoresOfQuery.
void GameCenterPlatform::LeaderboardCallbackWrapper(bool success)
{
    if (BoolCallback* callback = s_LeaderboardCallback)
        callback->Invoke(success);
}

void GameCenterPlatform::TriggerResetAchievementCallback(bool result)
{
    if (BoolCallback* callback = s_ResetCallback)
        callback->Invoke(result);
}

// The managed calls.

void GameCenterPlatform::Internal_Authenticate()
{
    // The call object is a function-local static, so it is built once, on the first use. Its text
    // names the managed method with its parameter types and has to be changed together with the
    // template signature; the wrappers below follow the same pattern.
    static InternalCall<void()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate()");
    s_Call();
}

// Asks the engine directly, while the profile's authenticated flag is a copy from the last
// refresh; the two can differ until RefreshLocalUser runs.
bool GameCenterPlatform::Internal_Authenticated()
{
    static InternalCall<bool()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated()");
    return s_Call();
}

String* GameCenterPlatform::Internal_UserName()
{
    static InternalCall<String*()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()");
    return s_Call();
}

String* GameCenterPlatform::Internal_UserID()
{
    static InternalCall<String*()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()");
    return s_Call();
}

bool GameCenterPlatform::Internal_Underage()
{
    static InternalCall<bool()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage()");
    return s_Call();
}

Texture2D* GameCenterPlatform::Internal_UserImage()
{
    static InternalCall<Texture2D*()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage()");
    return s_Call();
}

void GameCenterPlatform::Internal_LoadFriends()
{
    static InternalCall<void()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadFriends()");
    s_Call();
}

void GameCenterPlatform::Internal_LoadAchievementDescriptions()
{
    static InternalCall<void()> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievementDescriptions()");
    s_Call();
}

void GameCenterPlatform::Internal_LoadAchievements()
{
    static InternalCall<void()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievements()");
    s_Call();
}

void GameCenterPlatform::Internal_ReportProgress(String* id, double progress)
{
    static InternalCall<void(String*, double)> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress(System.String,System.Double)");
    s_Call(id, progress);
}

void GameCenterPlatform::Internal_ReportScore(int64_t score, String* category)
{
    // The managed type names must match the C++ ones in order and width: System.Int64 for the
    // 64-bit score, then System.String for the board.
    static InternalCall<void(int64_t, String*)> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportScore(System.Int64,System.String)");
    s_Call(score, category);
}

void GameCenterPlatform::Internal_LoadScores(String* category)
{
    static InternalCall<void(String*)> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadScores(System.String)");
    s_Call(category);
}

void GameCenterPlatform::Internal_ShowAchievementsUI()
{
    static InternalCall<void()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI()");
    s_Call();
}

void GameCenterPlatform::Internal_ShowLeaderboardUI()
{
    static InternalCall<void()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI()");
    s_Call();
}

void GameCenterPlatform::Internal_LoadUsers(Array<String*>* userIDs)
{
    // A string array is written as System.String[] in the signature and passed as the array object
    // itself.
    static InternalCall<void(Array<String*>*)> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers(System.String[])");
    s_Call(userIDs);
}

void GameCenterPlatform::Internal_ResetAllAchievements()
{
    static InternalCall<void()> s_Call("VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ResetAllAchievements()");
    s_Call();
}

void GameCenterPlatform::Internal_ShowDefaultAchievementBanner(bool value)
{
    static InternalCall<void(bool)> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner(System.Boolean)");
    s_Call(value);
}

void GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(String* leaderboardID, int32_t timeScope)
{
    static InternalCall<void(String*, int32_t)> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(System.String,System.Int32)");
    s_Call(leaderboardID, timeScope);
}

DORVAN_DEFINE_CLASS(GameCenterPlatform, "VornaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", kEngineAssemblyName, dorvan::Object)
{
    // The registered names are given as text, so renaming a static member here does not rename the
    // field for code that looks it up by name.
    c.StaticField("s_AuthenticateCallback", &GameCenterPlatform::s_AuthenticateCallback, dorvan::kFieldPrivate);
    c.StaticField("s_FriendsCallback", &GameCenterPlatform::s_FriendsCallback, dorvan::kFieldPrivate);
    c.StaticField("s_AchievementDescriptionCallback", &GameCenterPlatform::s_AchievementDescriptionCallback, dorvan::kFieldPrivate);
    c.StaticField("s_AchievementCallback", &GameCenterPlatform::s_AchievementCallback, dorvan::kFieldPrivate);
    c.StaticField("s_ProgressCallback", &GameCenterPlatform::s_ProgressCallback, dorvan::kFieldPrivate);
    c.StaticField("s_ScoreCallback", &GameCenterPlatform::s_ScoreCallback, dorvan::kFieldPrivate);
    c.StaticField("s_ScoreLoaderCallback", &GameCenterPlatform::s_ScoreLoaderCallback, dorvan::kFieldPrivate);
    c.StaticField("s_LeaderboardCallback", &GameCenterPlatform::s_LeaderboardCallback, dorvan::kFieldPrivate);
    c.StaticField("s_UsersCallback", &GameCenterPlatform::s_UsersCallback, dorvan::kFieldPrivate);
    c.StaticField("s_ResetCallback", &GameCenterPlatform::s_ResetCallback, dorvan::kFieldPrivate);
    c.StaticField("s_AchievementDescriptionsCache", &GameCenterPlatform::s_AchievementDescriptionsCache, dorvan::kFieldPrivate);
    c.StaticField("s_FriendsCache", &GameCenterPlatform::s_FriendsCache, dorvan::kFieldPrivate);
    c.StaticField("s_UsersCache", &GameCenterPlatform::s_UsersCache, dorvan::kFieldPrivate);
    c.StaticField("s_LocalUser", &GameCenterPlatform::s_LocalUser, dorvan::kFieldPrivate);
    c.StaticField("s_Leaderboards", &GameCenterPlatform::s_Leaderboards, dorvan::kFieldPrivate);
    c.Method<&GameCenterPlatform::Authenticate>("Authenticate");
    c.Method<&GameCenterPlatform::LoadFriends>("LoadFriends");
    c.Method<&GameCenterPlatform::LoadUsers>("LoadUsers");
    c.Method<&GameCenterPlatform::LoadAchievementDescriptions>("LoadAchievementDescriptions");
    c.Method<&GameCenterPlatform::LoadAchievements>("LoadAchievements");
    c.Method<&GameCenterPlatform::ReportProgress>("ReportProgress");
    c.Method<&GameCenterPlatform::ReportScore>("ReportScore");
    c.Method<&GameCenterPlatform::LoadScores>("LoadScores");
    // Registered under the same name as the method above it: for scripts the two are overloads
    // told apart by their parameters, while C++ uses separate names so that a plain member pointer
    // is unambiguous.
    c.Method<&GameCenterPlatform::LoadScoresOfQuery>("LoadScores");
    c.Method<&GameCenterPlatform::IsLoading>("IsLoading");
    c.Method<&GameCenterPlatform::ShowAchievementsUI>("ShowAchievementsUI");
    c.Method<&GameCenterPlatform::ShowLeaderboardUI>("ShowLeaderboardUI");
    // Second overload of ShowLeaderboardUI, the one that takes a leaderboard ID and a time scope.
    c.Method<&GameCenterPlatform::ShowLeaderboardUIFor>("ShowLeaderboardUI");
    c.Method<&GameCenterPlatform::ResetAllAchievements>("ResetAllAchievements");
    c.Method<&GameCenterPlatform::ShowDefaultAchievementBanner>("ShowDefaultAchievementBanner");
    c.Method<&GameCenterPlatform::CreateLeaderboard>("CreateLeaderboard");
    c.Method<&GameCenterPlatform::CreateAchievement>("CreateAchievement");
    c.Method<&GameCenterPlatform::get_LocalPlayer>("get_LocalPlayer");
    // From here the engine's entry points are registered by name, so these texts must stay in step
    // with the names the engine uses.
    c.Method<&GameCenterPlatform::AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper");
    c.Method<&GameCenterPlatform::ClearFriends>("ClearFriends");
    c.Method<&GameCenterPlatform::SetFriends>("SetFriends");
    c.Method<&GameCenterPlatform::SetFriendImage>("SetFriendImage");
    c.Method<&GameCenterPlatform::TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper");
    c.Method<&GameCenterPlatform::ClearUsers>("ClearUsers");
    c.Method<&GameCenterPlatform::SetUser>("SetUser");
    c.Method<&GameCenterPlatform::SetUserImage>("SetUserImage");
    c.Method<&GameCenterPlatform::TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper");
    c.Method<&GameCenterPlatform::ClearAchievementDescriptions>("ClearAchievementDescriptions");
    c.Method<&GameCenterPlatform::SetAchievementDescription>("SetAchievementDescription");
    c.Method<&GameCenterPlatform::SetAchievementDescriptionImage>("SetAchievementDescriptionImage");
    c.Method<&GameCenterPlatform::TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback");
    c.Method<&GameCenterPlatform::AchievementCallbackWrapper>("AchievementCallbackWrapper");
    c.Method<&GameCenterPlatform::ProgressCallbackWrapper>("ProgressCallbackWrapper");
    c.Method<&GameCenterPlatform::ScoreCallbackWrapper>("ScoreCallbackWrapper");
    c.Method<&GameCenterPlatform::ScoreLoaderCallbackWrapper>("ScoreLoaderCallbackWrapper");
    c.Method<&GameCenterPlatform::LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper");
    c.Method<&GameCenterPlatform::TriggerResetAchievementCallback>("TriggerResetAchievementCallback");
    c.Method<&GameCenterPlatform::Internal_Authenticate>("Internal_Authenticate");
    c.Method<&GameCenterPlatform::Internal_Authenticated>("Internal_Authenticated");
    c.Method<&GameCenterPlatform::Internal_UserName>("Internal_UserName");
    c.Method<&GameCenterPlatform::Internal_UserID>("Internal_UserID");
    c.Method<&GameCenterPlatform::Internal_Underage>("Internal_Underage");
    c.Method<&GameCenterPlatform::Internal_UserImage>("Internal_UserImage");
    c.Method<&GameCenterPlatform::Internal_LoadFriends>("Internal_LoadFriends");
    c.Method<&GameCenterPlatform::Internal_LoadAchievementDescriptions>("Internal_LoadAchievementDescriptions");
    c.Method<&GameCenterPlatform::Internal_LoadAchievements>("Internal_LoadAchievements");
    c.Method<&GameCenterPlatform::Internal_ReportProgress>("Internal_ReportProgress");
    c.Method<&GameCenterPlatform::Internal_ReportScore>("Internal_ReportScore");
    c.Method<&GameCenterPlatform::Internal_LoadScores>("Internal_LoadScores");
    c.Method<&GameCenterPlatform::Internal_ShowAchievementsUI>("Internal_ShowAchievementsUI");
    c.Method<&GameCenterPlatform::Internal_ShowLeaderboardUI>("Internal_ShowLeaderboardUI");
    c.Method<&GameCenterPlatform::Internal_LoadUsers>("Internal_LoadUsers");
    c.Method<&GameCenterPlatform::Internal_ResetAllAchievements>("Internal_ResetAllAchievements");
    c.Method<&GameCenterPlatform::Internal_ShowDefaultAchievementBanner>("Internal_ShowDefaultAchievementBanner");
    c.Method<&GameCenterPlatform::Internal_ShowSpecificLeaderboardUI>("Internal_ShowSpecificLeaderboardUI");
}

// Passes the class's StaticClass function to the runtime's class list; a further class defined in
// this namespace would be added to the same braces.
void RegisterGameCenterPlatformClasses()
{
    dorvan::RegisterClasses({&GameCenterPlatform::StaticClass});
}
}  // namespace VornaEngine::SocialPlatforms::GameCenter
