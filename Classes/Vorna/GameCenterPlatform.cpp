/*
 * Connects the managed GameCenter calls to the platform's social services. A load or report
 * reserves a place in the result order of its kind, starts a request, and fills the place from the
 * answer with a delivery: a closure that builds the managed objects and invokes the managed
 * callback. Loads with pictures start one more request per item and fill their place after the
 * last answer. Loads and reports share the achievement percents under m_CacheMutex, and the local
 * player's photo is held through a garbage collector handle. The internal calls at the end forward
 * to the single platform object.
 */
#include "Classes/Vorna/GameCenterPlatform.h"

#include "Platform/Social/GameServices.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/GcLeaderboard.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <sstream>
#include <utility>

namespace
{
// The exchange records as managed code reads them (see the managed GameCenter records).
struct GcUserProfileRecord
{
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    int32_t isFriend;
    // Explicit padding: isFriend ends at byte 20, and the 8-byte image pointer starts at 24.
    int32_t alignment;
    // Stays null in the records sent from here; the photo follows in a separate call with the same
    // index.
    ScriptingObjectPtr image;
};
// Managed code reads the record through a bare pointer, so a changed field order or size has to
// fail the build: 8 + 8 + 4 + 4 + 8 = 32 bytes.
static_assert(sizeof(GcUserProfileRecord) == 32 && offsetof(GcUserProfileRecord, image) == 24, "the managed profile record");

struct GcAchievementDescriptionRecord
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    // Left null as well; SetAchievementDescriptionImage brings the picture afterwards.
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};
// Five 8-byte pointers put hidden at 40, and the two 4-byte integers end the record at 48.
static_assert(sizeof(GcAchievementDescriptionRecord) == 48 && offsetof(GcAchievementDescriptionRecord, hidden) == 40,
              "the managed description record");

struct GcAchievementRecord
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
    // Fills bytes 28 to 32, so the size stays a multiple of the 8-byte alignment without hidden
    // padding.
    int32_t alignment;
};
// The size is also the element size given to the managed array. If the two sides disagreed, the
// records after the first would be written at wrong addresses.
static_assert(sizeof(GcAchievementRecord) == 32 && offsetof(GcAchievementRecord, lastReportedDate) == 24,
              "the managed achievement record");

constexpr int32_t kGcPictureTextureFormat = 5;  // 32-bit ARGB
constexpr int32_t kGcPlaceholderSize = 76;

// Keeps absent and empty apart: no text gives a null managed string, while "" gives an empty one.
ScriptingStringPtr GcStringOrNull(const std::optional<std::string>& text)
{
    return text ? ScriptingStringNew(text->c_str()) : nullptr;
}

// A new texture of the size, filled from the PNG bytes when there are any; its managed object either way.
ScriptingObjectPtr GcPictureTexture(int32_t width, int32_t height, const std::vector<uint8_t>* png)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->ResetToDefaults();
    // When the texture can't be initialised, decoding is skipped, but the object is still finished
    // and wrapped, so the caller gets a texture object on this path too.
    if (texture->InitTexture(width, height, kGcPictureTextureFormat, 0, 1))
    {
        // Missing or empty bytes are an ordinary blank texture and give no warning; the warning is
        // for bytes that are there but don't decode.
        if (png != nullptr && !png->empty() && !texture->LoadImageFromMemory(png->data(), png->size(), false, false))
            ReportWarning("A picture of the game services could not be decoded; its texture stays blank", __LINE__);
    }
    texture->PostLoad(4);
    return GetOrCreateScriptingWrapper(texture);
}

ScriptingObjectPtr GcPlaceholderImage()
{
    return GcPictureTexture(kGcPlaceholderSize, kGcPlaceholderSize, nullptr);
}

// A player's photo: the placeholder when loading it failed and there is none.
ScriptingObjectPtr GcPhotoTexture(const std::optional<social::Picture>& picture)
{
    if (!picture)
        return GcPlaceholderImage();
    return GcPictureTexture(picture->width, picture->height, &picture->png);
}

// A null argument filler stands for a managed method without parameters; the helpers below pass a
// lambda that adds theirs in the order of the managed signature.
void GcInvoke(const char* name)
{
    InvokeGameCenterPlatform(name, nullptr);
}

void GcInvokeInt(const char* name, int32_t value)
{
    InvokeGameCenterPlatform(name, [value](ScriptingArguments& arguments) { arguments.AddInt(value); });
}

void GcInvokeBool(const char* name, bool value)
{
    InvokeGameCenterPlatform(name, [value](ScriptingArguments& arguments) { arguments.AddBoolean(value); });
}

void GcInvokeArray(const char* name, ScriptingArrayPtr array)
{
    InvokeGameCenterPlatform(name, [array](ScriptingArguments& arguments) { arguments.AddObject(array); });
}

// Passes the record by address, not by value, so it must outlive the call. The callers use a local
// of the loop body, which does.
void GcInvokeRecord(const char* name, void* record, int32_t index)
{
    InvokeGameCenterPlatform(name, [record, index](ScriptingArguments& arguments) {
        arguments.AddValueTypePointer(record);
        arguments.AddInt(index);
    });
}

void GcInvokeImage(const char* name, ScriptingObjectPtr image, int32_t index)
{
    InvokeGameCenterPlatform(name, [image, index](ScriptingArguments& arguments) {
        arguments.AddObject(image);
        arguments.AddInt(index);
    });
}

// May give null when the class isn't found, which the callers check before they create an array of
// it.
ScriptingClassPtr GcRecordClass(const char* name)
{
    return ScriptingClassFromName(kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", name);
}

// Formats a date for the console in UTC. A converted time of 0 gives "1970-01-01 00:00:00 +0000",
// 25 characters, which fits the buffer; a time that gmtime_r can't represent gives an empty text.
std::string GcDateText(double seconds)
{
    const std::time_t time = GcScoreDateSeconds(seconds);
    std::tm parts{};
    char text[40] = "";
    if (gmtime_r(&time, &parts) != nullptr)
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Separates the identifiers by single spaces to form one request subject: {"a", "b"} becomes "a
// b", with no space before the first.
std::string GcJoinedIDs(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Counts a request's picture answers, which may come on several threads at once.
template<class T>
struct GcPictureCollection
{
    // Guards pictures, failed and answered while answers come in. The items are set before the
    // first picture request and only read afterwards, so they need no lock.
    std::mutex mutex;
    std::vector<T> items;
    std::vector<std::optional<social::Picture>> pictures;
    // A std::vector<bool> packs several flags into one word, so even answers for different indices
    // would collide here without the lock.
    std::vector<bool> failed;
    // Reaches items.size() with the last answer; the answer that brings it there delivers the
    // whole result.
    size_t answered = 0;
};
}  // namespace

bool GameCenterPlatform::IsAvailable() const
{
    return social::ServicesAvailable();
}

// Answers a call that needs no request. With nothing waiting in the order, the delivery runs at
// once, inside the managed call; otherwise it takes a place behind the waiting ones, so that it
// doesn't overtake an earlier call's answer.
void GameCenterPlatform::AnswerNow(GameCenterResultOrder& order, GameCenterDelivery delivery)
{
    if (!order.HasWaiting())
        delivery();
    else
        order.Fill(order.Reserve(), std::move(delivery));
}

void GameCenterPlatform::Authenticate()
{
    if (!IsAvailable())
    {
        AnswerNow(m_Authenticate, [] { GcInvokeInt("AuthenticateCallbackWrapper", 0); });
        return;
    }
    // Already signed in: success is answered without loading the photo again, so the image handle
    // stays as it is.
    if (IsAuthenticated())
    {
        AnswerNow(m_Authenticate, [] { GcInvokeInt("AuthenticateCallbackWrapper", 1); });
        return;
    }
    GameCenterResultOrder::PlaceHandle place = m_Authenticate.Reserve();
    social::StartRequest(social::RequestKind::kSignIn, "", [this, place](const social::Answer& answer) {
        // The place stays unfilled here, and the later answer comes back into this same callback
        // to settle it. An error wins over a screen to present and falls through to the failure
        // below.
        if (answer.presentScreen && !answer.error)
        {
            // The platform's sign-in screen goes over the application; the request answers again later.
            social::ShowScreen("sign-in");
            return;
        }
        // An answer without an error isn't enough: a player must really be signed in, otherwise
        // managed code gets 0.
        if (answer.error || !social::SignedInPlayer())
        {
            m_Authenticate.Fill(place, [] { GcInvokeInt("AuthenticateCallbackWrapper", 0); });
            return;
        }
        social::StartRequest(social::RequestKind::kPhoto, "", [this, place](const social::Answer& photo) {
            // A failed photo doesn't fail the sign-in; it becomes an absent picture, for which the
            // placeholder is shown.
            std::optional<social::Picture> picture = photo.error ? std::nullopt : photo.picture;
            // The handle is swapped inside the delivery and before the callback, so managed code
            // that asks for the user image from the callback already gets the new one. The old
            // handle is freed first, since overwriting its value would leak it.
            m_Authenticate.Fill(place, [this, picture] {
                if (m_LocalUserImage != 0)
                    ScriptingGCHandleFree(m_LocalUserImage);
                m_LocalUserImage = ScriptingGCHandleNew(GcPhotoTexture(picture));
                GcInvokeInt("AuthenticateCallbackWrapper", 1);
            });
        });
    });
}

bool GameCenterPlatform::IsAuthenticated() const
{
    // The availability check comes first, so the signed-in player isn't asked for when there are
    // no services.
    return IsAvailable() && social::SignedInPlayer().has_value();
}

std::string GameCenterPlatform::GetLocalUserName() const
{
    const std::optional<social::LocalPlayer> player = social::SignedInPlayer();
    // No player and a player without an alias look the same to the caller: both give an empty
    // string.
    return player && player->alias ? *player->alias : std::string();
}

std::string GameCenterPlatform::GetLocalUserID() const
{
    const std::optional<social::LocalPlayer> player = social::SignedInPlayer();
    return player && player->playerID ? *player->playerID : std::string();
}

bool GameCenterPlatform::IsLocalUserUnderage() const
{
    const std::optional<social::LocalPlayer> player = social::SignedInPlayer();
    return player && player->underage;
}

// Returns the cached image only while a player is signed in and the handle still has a target.
// Otherwise it replaces the handle with one to a fresh placeholder. While signed out, each call
// therefore makes a new texture; once signed in, a live placeholder is returned again until
// Authenticate stores a photo.
ScriptingObjectPtr GameCenterPlatform::GetLocalUserImage()
{
    ScriptingObjectPtr cached = m_LocalUserImage != 0 ? ScriptingGCHandleGetTarget(m_LocalUserImage) : nullptr;
    if (IsAuthenticated() && cached != nullptr)
        return cached;
    if (m_LocalUserImage != 0)
        ScriptingGCHandleFree(m_LocalUserImage);
    ScriptingObjectPtr placeholder = GcPlaceholderImage();
    m_LocalUserImage = ScriptingGCHandleNew(placeholder);
    return placeholder;
}

void GameCenterPlatform::LoadFriends()
{
    if (!IsAuthenticated())
    {
        AnswerNow(m_Friends, [] { GcInvokeInt("TriggerFriendsCallbackWrapper", 0); });
        return;
    }
    // One place covers the whole chain of identifiers, players and photos; it is handed on to
    // LoadPlayers, which fills it at the end.
    GameCenterResultOrder::PlaceHandle place = m_Friends.Reserve();
    social::StartRequest(social::RequestKind::kFriends, "", [this, place](const social::Answer& answer) {
        // A failed friends load counts as no friends.
        LoadPlayers(answer.error ? std::vector<std::string>() : answer.playerIDs, true, place);
    });
}

void GameCenterPlatform::LoadUsers(std::vector<std::string> playerIDs)
{
    // The place is reserved before any request starts, so an answer that comes at once already has
    // somewhere to go.
    LoadPlayers(std::move(playerIDs), false, m_Users.Reserve());
}

// The players by identifier, then each one's photo; the whole result is one delivery: the cache cleared to
// the player count, one entry per player, the photos, then the trigger.
void GameCenterPlatform::LoadPlayers(std::vector<std::string> playerIDs, bool friends, GameCenterResultOrder::PlaceHandle place)
{
    // The callbacks below keep this reference beyond the call. It refers to a member of the
    // platform object, which GetGameCenterPlatform never deletes.
    GameCenterResultOrder& order = friends ? m_Friends : m_Users;
    // The closing call of the delivery. Friends report 1 here even after a failed load; the 0
    // comes from LoadFriends when nobody is signed in. The users' trigger has no argument.
    const auto trigger = [friends] {
        if (friends)
            GcInvokeInt("TriggerFriendsCallbackWrapper", 1);
        else
            GcInvoke("TriggerUsersCallbackWrapper");
    };
    // Nothing to ask for: the trigger runs alone, without a clear call before it. A failed or
    // empty players answer below ends the same way.
    if (playerIDs.empty())
    {
        order.Fill(place, trigger);
        return;
    }
    social::StartRequest(social::RequestKind::kPlayers, GcJoinedIDs(playerIDs), [&order, place, friends, trigger](const social::Answer& answer) {
        if (answer.error || answer.players.empty())
        {
            order.Fill(place, trigger);
            return;
        }
        // Shared ownership keeps the collection alive through the photo callbacks and the
        // delivery, after this callback has returned. The vectors get their full size now, so an
        // answer can write to its index whatever order the answers come in.
        auto collection = std::make_shared<GcPictureCollection<social::Player>>();
        collection->items = answer.players;
        collection->pictures.resize(answer.players.size());
        collection->failed.resize(answer.players.size());
        const auto deliver = [&order, place, friends, trigger, collection] {
            // Managed strings and textures are made inside the delivery, one after another, and
            // not in the photo answers, which may run in parallel.
            order.Fill(place, [friends, trigger, collection] {
                const char* clear = friends ? "ClearFriends" : "ClearUsers";
                const char* set = friends ? "SetFriends" : "SetUser";
                const char* setImage = friends ? "SetFriendImage" : "SetUserImage";
                const int32_t count = static_cast<int32_t>(collection->items.size());
                GcInvokeInt(clear, count);
                for (int32_t i = 0; i < count; ++i)
                {
                    const social::Player& player = collection->items[static_cast<size_t>(i)];
                    // Value initialisation zeroes the padding and leaves the image null.
                    GcUserProfileRecord record{};
                    record.userName = GcStringOrNull(player.alias);
                    record.userID = GcStringOrNull(player.playerID);
                    record.isFriend = player.isFriend ? 1 : 0;
                    GcInvokeRecord(set, &record, i);
                }
                for (int32_t i = 0; i < count; ++i)
                    GcInvokeImage(setImage, GcPhotoTexture(collection->failed[static_cast<size_t>(i)] ? std::nullopt
                                                                                                   : collection->pictures[static_cast<size_t>(i)]),
                                i);
                trigger();
            });
        };
        // There is at least one player here, as an empty answer returned above, so some photo
        // answer will complete the count.
        for (size_t i = 0; i < answer.players.size(); ++i)
        {
            // A player without an identifier still gets a request, because the count must reach
            // the number of players before anything is delivered.
            social::StartRequest(social::RequestKind::kPhoto, answer.players[i].playerID.value_or(""),
                                 [collection, i, deliver](const social::Answer& photo) {
                                     bool complete = false;
                                     {
                                         std::lock_guard<std::mutex> lock(collection->mutex);
                                         collection->pictures[i] = photo.picture;
                                         // An error that still brings a picture doesn't count as a
                                         // failure, and the picture is used.
                                         collection->failed[i] = photo.error.has_value() && !photo.picture;
                                         // Counted and compared under the lock, so one answer sees
                                         // completion. With three players the count goes 1, 2, 3
                                         // and the third answer delivers. An answer that comes
                                         // while the loop still runs can't complete early, since
                                         // items already has its full size.
                                         complete = ++collection->answered == collection->items.size();
                                     }
                                     // Called after the lock is released, so the delivery doesn't
                                     // run under the mutex. Taking the lock for the last count has
                                     // made the earlier answers' writes visible, and the delivery
                                     // can read them without it.
                                     if (complete)
                                         deliver();
                                 });
        }
    });
}

void GameCenterPlatform::LoadAchievementDescriptions()
{
    GameCenterResultOrder::PlaceHandle place = m_Descriptions.Reserve();
    social::StartRequest(social::RequestKind::kDescriptions, "", [this, place](const social::Answer& answer) {
        if (answer.error)
        {
            PrintConsole("Failed to load achievement descriptions %s\n", answer.error->c_str());
            // Unlike a failed players load, this one clears the managed cache to zero entries
            // before the trigger.
            m_Descriptions.Fill(place, [] {
                GcInvokeInt("ClearAchievementDescriptions", 0);
                GcInvoke("TriggerAchievementDescriptionCallback");
            });
            return;
        }
        auto collection = std::make_shared<GcPictureCollection<social::AchievementDescription>>();
        collection->items = answer.descriptions;
        collection->pictures.resize(answer.descriptions.size());
        collection->failed.resize(answer.descriptions.size());
        const auto deliver = [this, place, collection] {
            m_Descriptions.Fill(place, [collection] {
                const int32_t count = static_cast<int32_t>(collection->items.size());
                GcInvokeInt("ClearAchievementDescriptions", count);
                for (int32_t i = 0; i < count; ++i)
                {
                    const social::AchievementDescription& description = collection->items[static_cast<size_t>(i)];
                    GcAchievementDescriptionRecord record{};
                    record.identifier = ScriptingStringNew(description.identifier.c_str());
                    record.title = ScriptingStringNew(description.title.c_str());
                    record.achievedDescription = ScriptingStringNew(description.achievedDescription.c_str());
                    record.unachievedDescription = ScriptingStringNew(description.unachievedDescription.c_str());
                    record.hidden = description.hidden ? 1 : 0;
                    record.points = description.maximumPoints;
                    GcInvokeRecord("SetAchievementDescription", &record, i);
                }
                // A picture that failed to load gives no image.
                for (int32_t i = 0; i < count; ++i)
                {
                    const std::optional<social::Picture>& picture = collection->pictures[static_cast<size_t>(i)];
                    if (!collection->failed[static_cast<size_t>(i)] && picture)
                        GcInvokeImage("SetAchievementDescriptionImage", GcPictureTexture(picture->width, picture->height, &picture->png), i);
                }
                GcInvoke("TriggerAchievementDescriptionCallback");
            });
        };
        // With no descriptions there is no picture answer to start the delivery, so it is called
        // directly: a clear with 0, then the trigger.
        if (answer.descriptions.empty())
        {
            deliver();
            return;
        }
        for (size_t i = 0; i < answer.descriptions.size(); ++i)
        {
            social::StartRequest(social::RequestKind::kDescriptionImage, answer.descriptions[i].identifier,
                                 [collection, i, deliver](const social::Answer& image) {
                                     bool complete = false;
                                     {
                                         std::lock_guard<std::mutex> lock(collection->mutex);
                                         collection->pictures[i] = image.picture;
                                         // Stricter than for players: any error rejects the
                                         // picture. The entry then gets no image call and no
                                         // placeholder.
                                         collection->failed[i] = image.error.has_value();
                                         complete = ++collection->answered == collection->items.size();
                                     }
                                     if (complete)
                                         deliver();
                                 });
        }
    });
}

void GameCenterPlatform::LoadAchievements()
{
    GameCenterResultOrder::PlaceHandle place = m_Achievements.Reserve();
    social::StartRequest(social::RequestKind::kAchievements, "", [this, place](const social::Answer& answer) {
        // Stays empty on an error, so managed code receives an array of length 0 and not a
        // separate failure signal.
        std::vector<social::Achievement> achievements;
        if (answer.error)
            PrintConsole("Failed to load achievements %s\n", answer.error->c_str());
        else
        {
            achievements = answer.achievements;
            // Held for the rest of this block, so a report sees either the old percents or the
            // complete new set, never a half-filled map.
            std::lock_guard<std::mutex> lock(m_CacheMutex);
            m_HasAchievementCache = true;
            // A successful load replaces the known percents, including those that reports
            // recorded. An identifier missing from the answer becomes unknown again.
            m_AchievementPercents.clear();
            for (size_t i = 0; i < achievements.size(); ++i)
            {
                PrintConsole("Nr %d: %s - %d - %s\n", static_cast<int>(i), achievements[i].identifier.c_str(),
                             achievements[i].completed ? 1 : 0, GcDateText(achievements[i].lastReportedDate).c_str());
                m_AchievementPercents[achievements[i].identifier] = achievements[i].percentComplete;
            }
        }
        // Captures a copy, because the delivery may run after the answer and this local are gone.
        m_Achievements.Fill(place, [achievements] {
            ScriptingClassPtr recordClass = GcRecordClass("GcAchievementData");
            if (recordClass == nullptr)
                return;
            ScriptingArrayPtr array = ScriptingArrayNew(recordClass, sizeof(GcAchievementRecord), achievements.size());
            if (array == nullptr)
                return;
            for (size_t i = 0; i < achievements.size(); ++i)
            {
                // Written in place: the address points into the managed array, so there is no
                // record to copy in afterwards.
                auto* record = static_cast<GcAchievementRecord*>(ScriptingArrayElementAddress(array, i, sizeof(GcAchievementRecord)));
                record->identifier = ScriptingStringNew(achievements[i].identifier.c_str());
                record->percentCompleted = achievements[i].percentComplete;
                record->completed = achievements[i].completed ? 1 : 0;
                record->hidden = achievements[i].hidden ? 1 : 0;
                record->lastReportedDate = GcScoreDateSeconds(achievements[i].lastReportedDate);
            }
            GcInvokeArray("AchievementCallbackWrapper", array);
        });
    });
}

// Reports against the known achievements at once when they are known, then in every case loads them
// again and reports against them after the load: with the achievements known, a report answers twice
// (the second time against the percent the first one set). A failed load answers nothing.
void GameCenterPlatform::ReportProgress(const std::string& identifier, double percent)
{
    bool known = false;
    {
        // Only the flag is read under the lock. ReportKnownProgress takes the same non-recursive
        // mutex, so calling it with the lock held would deadlock.
        std::lock_guard<std::mutex> lock(m_CacheMutex);
        known = m_HasAchievementCache;
    }
    // Known at 50 and reported at 60, the first pass records 60 and sends it. The pass after the
    // load then finds 60 <= 60 and answers false, so managed code can get true and then false for
    // one call.
    if (known)
        ReportKnownProgress(identifier, percent, m_Progress.Reserve());
    GameCenterResultOrder::PlaceHandle place = m_Progress.Reserve();
    social::StartRequest(social::RequestKind::kAchievements, "", [this, identifier, percent, place](const social::Answer& answer) {
        if (answer.error)
        {
            // A null delivery settles the place without a managed call, so it doesn't stay
            // reserved.
            m_Progress.Fill(place, nullptr);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_CacheMutex);
            // The loaded percents are taken only while none are known. If a load or another report
            // filled the map in the meantime, its newer values stay, among them percents recorded
            // by reports.
            if (!m_HasAchievementCache)
            {
                m_HasAchievementCache = true;
                for (const social::Achievement& achievement : answer.achievements)
                    m_AchievementPercents[achievement.identifier] = achievement.percentComplete;
            }
        }
        // The block above has ended and released the mutex, which this call needs to take itself.
        ReportKnownProgress(identifier, percent, place);
    });
}

void GameCenterPlatform::ReportKnownProgress(const std::string& identifier, double percent, GameCenterResultOrder::PlaceHandle place)
{
    {
        // Check and record happen under one lock, so two reports of the same percent can't both
        // pass.
        std::lock_guard<std::mutex> lock(m_CacheMutex);
        auto known = m_AchievementPercents.find(identifier);
        // Refuses a report that brings no progress: known at 100, nothing passes; known at 50, 50
        // is refused and 50.5 passes. An identifier that isn't in the map passes at any percent,
        // even 0.
        if (known != m_AchievementPercents.end() && (known->second >= 100.0 || percent <= known->second))
        {
            m_Progress.Fill(place, [] { GcInvokeBool("ProgressCallbackWrapper", false); });
            return;
        }
        // Recorded before the request is sent, so a repeat of the same percent is refused while
        // the first is still under way.
        m_AchievementPercents[identifier] = percent;
    }
    std::ostringstream subject;
    // Gives for example "first_win 50 quiet". The stream's default precision keeps six significant
    // digits, so 33.3333333 is sent as 33.3333. The banner setting is read now, not when the
    // answer comes.
    subject << identifier << ' ' << percent << ' ' << (m_ShowsCompletionBanner ? "banner" : "quiet");
    social::StartRequest(social::RequestKind::kReportAchievement, subject.str(), [this, place](const social::Answer& answer) {
        const bool reported = !answer.error;
        m_Progress.Fill(place, [reported] { GcInvokeBool("ProgressCallbackWrapper", reported); });
    });
}

void GameCenterPlatform::ResetAllAchievements()
{
    GameCenterResultOrder::PlaceHandle place = m_Reset.Reserve();
    social::StartRequest(social::RequestKind::kResetAchievements, "", [this, place](const social::Answer& answer) {
        const bool reset = !answer.error;
        m_Reset.Fill(place, [reset] { GcInvokeBool("TriggerResetAchievementCallback", reset); });
    });
}

void GameCenterPlatform::ReportScore(int64_t score, const std::string& category)
{
    GameCenterResultOrder::PlaceHandle place = m_Scores.Reserve();
    // The category comes first, then the score in decimal: "gold 1500".
    social::StartRequest(social::RequestKind::kReportScore, category + " " + std::to_string(score),
                         [this, place](const social::Answer& answer) {
                             const bool reported = !answer.error;
                             m_Scores.Fill(place, [reported] { GcInvokeBool("ScoreCallbackWrapper", reported); });
                         });
}

void GameCenterPlatform::LoadScores(const std::string& category)
{
    GameCenterResultOrder::PlaceHandle place = m_ScoreLoads.Reserve();
    // Makes a delivery out of scores rather than delivering them itself, so the empty and the
    // loaded results share the same array code. The scores are moved into the closure, which owns
    // them until it runs.
    const auto deliver = [](std::vector<social::Score> scores) {
        return [scores = std::move(scores)] {
            ScriptingClassPtr recordClass = GcRecordClass("GcScoreData");
            if (recordClass == nullptr)
                return;
            ScriptingArrayPtr array = ScriptingArrayNew(recordClass, sizeof(GcScoreDataRecord), scores.size());
            if (array == nullptr)
                return;
            for (size_t i = 0; i < scores.size(); ++i)
                *static_cast<GcScoreDataRecord*>(ScriptingArrayElementAddress(array, i, sizeof(GcScoreDataRecord))) =
                    MakeGcScoreRecord(scores[i]);
            GcInvokeArray("ScoreLoaderCallbackWrapper", array);
        };
    };
    std::unique_ptr<social::Leaderboard> leaderboard = social::Leaderboard::Create();
    if (leaderboard == nullptr)
    {
        // Without a leaderboard the caller still gets its callback, with an empty array.
        m_ScoreLoads.Fill(place, deliver({}));
        return;
    }
    leaderboard->SetCategory(category);
    leaderboard->SetTimeScope(2);
    leaderboard->SetRange(1, 1);
    // Taken before the move below empties the unique_ptr; it serves both as the key of the map and
    // for starting the load.
    social::Leaderboard* board = leaderboard.get();
    // The map owns the board while the load is under way; otherwise it would be destroyed when
    // this function returns.
    m_ScoreLeaderboards[board] = std::move(leaderboard);
    board->LoadScores([this, place, board, deliver](const std::vector<social::Score>& scores, const std::string* error) {
        if (error != nullptr)
            PrintConsole("Failed to load scores %s\n", error->c_str());
        else
            for (size_t i = 0; i < scores.size(); ++i)
                PrintConsole("Nr %d: %s - %s - %s\n", static_cast<int>(i),
                             scores[i].playerID ? scores[i].playerID->c_str() : "(null)",
                             scores[i].formattedValue.c_str(), GcDateText(scores[i].date).c_str());
        // On an error the scores are replaced by an empty list. In both cases the delivery has its
        // own copy and doesn't depend on the vector passed to this callback.
        GameCenterDelivery scoresDelivery = deliver(error != nullptr ? std::vector<social::Score>() : scores);
        m_ScoreLoads.Fill(place, [this, board, scoresDelivery] {
            // Ends the board's life now that its answer is being delivered. The scores are
            // unaffected, as scoresDelivery holds them itself.
            m_ScoreLeaderboards.erase(board);
            scoresDelivery();
        });
    });
}

void GameCenterPlatform::ShowAchievementsUI()
{
    social::ShowScreen("achievements");
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    social::ShowScreen("leaderboard");
}

// Without a category the screen shows the platform's default leaderboard, and the time scope is not used.
void GameCenterPlatform::ShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope)
{
    // Category "gold" with time scope 1 gives "leaderboard gold 1"; an empty category gives plain
    // "leaderboard".
    social::ShowScreen(category.empty() ? std::string("leaderboard") : "leaderboard " + category + " " + std::to_string(timeScope));
}

void GameCenterPlatform::ResetForTesting()
{
    for (GameCenterResultOrder* order : {&m_Authenticate, &m_Friends, &m_Users, &m_Descriptions, &m_Achievements, &m_Progress,
                                         &m_Scores, &m_ScoreLoads, &m_Reset})
        order->Clear();
    if (m_LocalUserImage != 0)
        ScriptingGCHandleFree(m_LocalUserImage);
    // Zero means no handle. Keeping the old value would make the next GetLocalUserImage use and
    // free a handle that is already freed.
    m_LocalUserImage = 0;
    m_ShowsCompletionBanner = false;
    // Locked to the end of the function, so the flag and the percents are reset together.
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    m_HasAchievementCache = false;
    m_AchievementPercents.clear();
    m_ScoreLeaderboards.clear();
}

GameCenterPlatform& GetGameCenterPlatform()
{
    // Created on first use and never deleted, so request callbacks that captured the object still
    // find it when they answer late, even during shutdown.
    static GameCenterPlatform* platform = new GameCenterPlatform();
    return *platform;
}

// The managed calls.
namespace
{
void GameCenterPlatform_CUSTOM_Internal_Authenticate()
{
    GetGameCenterPlatform().Authenticate();
}
bool GameCenterPlatform_CUSTOM_Internal_Authenticated()
{
    return GetGameCenterPlatform().IsAuthenticated();
}
ScriptingStringPtr GameCenterPlatform_CUSTOM_Internal_UserName()
{
    // Without a signed-in player managed code gets an empty string, not null.
    return ScriptingStringNew(GetGameCenterPlatform().GetLocalUserName().c_str());
}
ScriptingStringPtr GameCenterPlatform_CUSTOM_Internal_UserID()
{
    return ScriptingStringNew(GetGameCenterPlatform().GetLocalUserID().c_str());
}
bool GameCenterPlatform_CUSTOM_Internal_Underage()
{
    return GetGameCenterPlatform().IsLocalUserUnderage();
}
ScriptingObjectPtr GameCenterPlatform_CUSTOM_Internal_UserImage()
{
    return GetGameCenterPlatform().GetLocalUserImage();
}
void GameCenterPlatform_CUSTOM_Internal_LoadFriends()
{
    GetGameCenterPlatform().LoadFriends();
}
void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions()
{
    GetGameCenterPlatform().LoadAchievementDescriptions();
}
void GameCenterPlatform_CUSTOM_Internal_LoadAchievements()
{
    GetGameCenterPlatform().LoadAchievements();
}
void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ScriptingStringPtr identifier, double progress)
{
    GetGameCenterPlatform().ReportProgress(ScriptingStringToCpp(identifier), progress);
}
void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, ScriptingStringPtr category)
{
    GetGameCenterPlatform().ReportScore(score, ScriptingStringToCpp(category));
}
void GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringPtr category)
{
    GetGameCenterPlatform().LoadScores(ScriptingStringToCpp(category));
}
void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI()
{
    GetGameCenterPlatform().ShowAchievementsUI();
}
void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI()
{
    GetGameCenterPlatform().ShowLeaderboardUI();
}
// Elements that are not texts (or null) become empty identifiers; a null array is an empty one.
void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayPtr userIDs)
{
    ScriptingClassPtr stringClass = ScriptingClassFromName("mscorlib", "System", "String");
    std::vector<std::string> playerIDs;
    const size_t length = userIDs != nullptr ? ScriptingArrayLength(userIDs) : 0;
    for (size_t i = 0; i < length; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetObjectElement(userIDs, i);
        // The class must be exactly System.String; other objects aren't converted to text. The
        // null test comes first, so the class is never asked of a null element.
        const bool isText = element != nullptr && ScriptingObjectGetClass(element) == stringClass;
        // One entry is pushed per element, so the positions are kept: {"a", null, 7} becomes {"a",
        // "", ""}.
        playerIDs.push_back(isText ? ScriptingStringToCpp(static_cast<ScriptingStringPtr>(element)) : std::string());
    }
    GetGameCenterPlatform().LoadUsers(std::move(playerIDs));
}
void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements()
{
    GetGameCenterPlatform().ResetAllAchievements();
}
void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(bool value)
{
    GetGameCenterPlatform().ShowDefaultAchievementBanner(value);
}
void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringPtr category, int32_t timeScope)
{
    GetGameCenterPlatform().ShowSpecificLeaderboardUI(ScriptingStringToCpp(category), timeScope);
}

// The included list expands inside the initialiser, so the functions it names have to be declared
// above this point.
const InternalCallBinding kGameCenterCalls[] = {
#include "Classes/Vorna/GameCenterPlatform.calls.inc"
};
}  // namespace

// With constinit the build fails if this needs code at startup, so the table is ready before any
// static constructor could look at it.
constinit const InternalCallBindings kGameCenterInternalCalls = kGameCenterCalls;
