/*
 * Connects the scripts' social calls to the platform's game services and brings the answers back.
 * The managed calls at the end of the code reach one GameCenterPlatform, which checks its
 * conditions and starts requests, partly through the player, achievement and leaderboard wrappers.
 * A completion may run on another thread, so it either attaches to the managed runtime and invokes
 * the managed class at once, or queues a call for the main thread. Data goes first and the trigger
 * after it, so scripts find their caches filled. The achievement percents, the local player's
 * image and the running leaderboards each have their own mutex, and atomic counters find the last
 * picture of a load.
 */
#include "Classes/Social/GameCenterPlatform.h"

#include "Platform/Host/DeviceProfile.h"
#include "Platform/Social/GameServices.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/Scripting/AttachedThreadTable.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Classes/Social/GcLeaderboard.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <atomic>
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
    // Explicit filler: the int before it ends at byte 20, and the pointer after it needs a
    // multiple of 8, which is 24.
    int32_t alignment;
    ScriptingObjectPtr image;
};
// Managed code reads these bytes directly, so field order and sizes must match on both sides. With
// 8-byte pointers the two strings take bytes 0 to 15, the two ints 16 to 23 and the image 24 to
// 31, which makes 32.
static_assert(sizeof(GcUserProfileRecord) == 32 && offsetof(GcUserProfileRecord, image) == 24, "the managed profile record");

struct GcAchievementDescriptionRecord
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};
// Five 8-byte pointers fill bytes 0 to 39, so hidden starts at 40, points at 44, and the record
// ends at 48.
static_assert(sizeof(GcAchievementDescriptionRecord) == 48 && offsetof(GcAchievementDescriptionRecord, hidden) == 40,
              "the managed description record");

struct GcAchievementRecord
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
    // Filler at byte 28 that brings the record to 32 bytes, a multiple of 8, so the elements of an
    // array stay aligned for the pointer and the double.
    int32_t alignment;
};
static_assert(sizeof(GcAchievementRecord) == 32 && offsetof(GcAchievementRecord, lastReportedDate) == 24,
              "the managed achievement record");

constexpr int32_t kGcPictureTextureFormat = 5;  // 32-bit ARGB
// Width and height in pixels of the image used where there is no photo.
constexpr int32_t kGcPlaceholderSize = 76;

// Keeps an absent text apart from an empty one: the first reaches the scripts as null, the second
// as a string.
ScriptingStringPtr GcStringOrNull(const std::optional<std::string>& text)
{
    return text ? ScriptingStringNew(text->c_str()) : nullptr;
}

// A new texture of the size, filled from the PNG bytes when there are any (bytes that do not decode give the
// decoder's error image, without a report); its managed object either way.
ScriptingObjectPtr GcPictureTexture(int32_t width, int32_t height, const std::vector<uint8_t>* png)
{
    auto* texture = static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->ResetToDefaults();
    // Decoding is tried only on a texture that could be initialised. Without bytes the texture
    // just keeps the requested size, which is how the placeholder is made.
    if (texture->InitTexture(width, height, kGcPictureTextureFormat, 0, 1) && png != nullptr && !png->empty())
        texture->LoadImageFromMemory(png->data(), png->size(), false, false);
    // Comes after the pixels are in place and before managed code gets to see the texture.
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

// Direct invocations of the managed platform's entry points; the caller holds a GcAttachment on a thread
// that is not the main thread.
void GcInvokeInt(const char* name, int32_t value)
{
    InvokeGameCenterPlatform(name, [value](ScriptingArguments& arguments) { arguments.AddInt(value); });
}

void GcInvokeArray(const char* name, ScriptingArrayPtr array)
{
    InvokeGameCenterPlatform(name, [array](ScriptingArguments& arguments) { arguments.AddObject(array); });
}

// The record is passed by address and not copied here, so it must stay alive until the invocation
// returns. Callers keep it on their stack.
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

// A completion's hold on the managed runtime: attaches a thread other than the main thread to the
// platform record's domain while it lives. When the runtime refuses the thread, the managed part of the
// completion is skipped.
class GcAttachment
{
public:
    // The domain comes from the platform object and not from the current thread, because a
    // completion's thread may not belong to any domain yet.
    GcAttachment() : m_Attach(GetGameCenterPlatform().GetDomain()) {}
    bool CanRunManagedCode() const { return m_Attach.CanRunManagedCode(); }

private:
    AttachScriptingThreadIfNotMain m_Attach;
};

// Callers test the result for null before they allocate an array of it.
ScriptingClassPtr GcRecordClass(const char* name)
{
    return ScriptingClassFromName(kEngineAssembly, "VornaEngine.SocialPlatforms.GameCenter", name);
}

std::string GcDateText(double seconds)
{
    const std::time_t time = GcScoreDateSeconds(seconds);
    std::tm parts{};
    // The longest ordinary text, such as "1970-01-01 00:00:00 +0000" for second 0, has 25
    // characters and a terminator, so 40 bytes are enough. The text stays empty when the time
    // cannot be converted.
    char text[40] = "";
    // gmtime_r splits the time in UTC, which is why the offset in the format can be the fixed text
    // +0000. It also writes to the caller's struct, so completions on several threads do not share
    // a buffer.
    if (gmtime_r(&time, &parts) != nullptr)
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

std::string GcJoinedIDs(const std::vector<std::string>& words)
{
    std::string text;
    // The separator depends on the text so far and not on the position. The words "a" and "b" give
    // "a b", while an empty word at the start adds nothing and one in the middle leaves two
    // spaces.
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Players' photos and the completion banner setting exist from system version 5.0 on.
bool GcSystemFrom5()
{
    return host::CompareVersionStrings(DeviceSystemVersion(), "5.0") >= 0;
}

// The two image counters: one shared by the friends and users loads, one for the description images.
std::atomic<int> gUserImageCounter{0};
// Atomic because picture completions may count on different threads. The completion that reaches
// the expected number sets the counter back to 0 for the next load.
std::atomic<int> gAchievementDescriptionImageCounter{0};
}  // namespace

// The players' side of the platform: friends and players by identifier, each with a photo.
class PlayerWrapper
{
public:
    // Takes two requests: the first answers only identifiers, and LoadUsers turns them into
    // players. The true passed along selects the friends' methods at every later step.
    static void LoadFriends()
    {
        social::StartRequest(social::RequestKind::kFriends, "", [](const social::Answer& answer) {
            // The error is not looked at: a failed friends load is one without friends.
            LoadUsers(answer.playerIDs, true);
        });
    }

    static void LoadUsers(const std::vector<std::string>& identifiers, bool withCondition)
    {
        // There is nothing to ask the service for, but the scripts still wait for an answer, so
        // the trigger is queued without a request. A failed players request ends the same way.
        if (identifiers.empty())
        {
            TriggerCallback(withCondition);
            return;
        }
        social::StartRequest(social::RequestKind::kPlayers, GcJoinedIDs(identifiers), [withCondition](const social::Answer& answer) {
            if (answer.error)
                TriggerCallback(withCondition);
            else
                ProcessUsers(answer.players, withCondition);
        });
    }

    // Fills the managed cache at once: cleared to the player count, one entry per player, then each photo
    // as it arrives; the trigger follows the last photo.
    static void ProcessUsers(const std::vector<social::Player>& players, bool withCondition)
    {
        // The three names are chosen once, so a load writes to the friends' cache or the users'
        // cache and never to a mix. They are literals, so the photo completions can hold the
        // pointers after this method has returned.
        const char* clear = withCondition ? "ClearFriends" : "ClearUsers";
        const char* set = withCondition ? "SetFriends" : "SetUser";
        const char* setImage = withCondition ? "SetFriendImage" : "SetUserImage";
        const int32_t count = static_cast<int32_t>(players.size());
        // Read once, because the record loop, the photo requests and the final trigger must agree
        // on whether photos will follow.
        const bool pictures = GcSystemFrom5();
        {
            // This scope ends before the photo requests start. Each photo completion makes its own
            // attachment, since it may run on a different thread.
            GcAttachment attachment;
            if (attachment.CanRunManagedCode())
            {
                GcInvokeInt(clear, count);
                for (int32_t i = 0; i < count; ++i)
                {
                    const social::Player& player = players[static_cast<size_t>(i)];
                    // Zeroed first, so the filler and any field not set below reach managed code
                    // as 0 or null.
                    GcUserProfileRecord record{};
                    record.userName = GcStringOrNull(player.alias);
                    record.userID = GcStringOrNull(player.playerID);
                    record.isFriend = player.isFriend ? 1 : 0;
                    // When photos follow, the image stays null until its own completion sets it.
                    // On older systems none will follow, so the placeholder goes in now.
                    record.image = pictures ? nullptr : GcPlaceholderImage();
                    // The index is the player's slot in the managed cache. The photo completion
                    // uses the same index, so photos may arrive in any order.
                    GcInvokeRecord(set, &record, i);
                }
            }
        }
        if (pictures)
            for (int32_t i = 0; i < count; ++i)
                social::StartRequest(social::RequestKind::kPhoto, players[static_cast<size_t>(i)].playerID.value_or(""),
                                     [i, count, setImage, withCondition](const social::Answer& photo) {
                                         {
                                             GcAttachment attachment;
                                             if (attachment.CanRunManagedCode())
                                                 GcInvokeImage(setImage, GcPhotoTexture(photo.error && !photo.picture ? std::nullopt : photo.picture), i);
                                         }
                                         // Counts outside the attachment's scope, so a photo that
                                         // failed or could not be handed over counts too;
                                         // otherwise the trigger would never come. With 3 players
                                         // the first two answers leave 1 and 2, and the third
                                         // reaches 3, resets the counter and queues the trigger.
                                         if (++gUserImageCounter == count)
                                         {
                                             gUserImageCounter = 0;
                                             TriggerCallback(withCondition);
                                         }
                                     });
        // In these two cases no photo completion will run to queue the trigger, so it is queued
        // here.
        if (count == 0 || !pictures)
            TriggerCallback(withCondition);
    }

    static void TriggerCallback(bool withCondition)
    {
        // The friends' method takes an int and gets 1 on every way through here, a failed load
        // included. The 0 comes from GameCenterPlatform::LoadFriends when nobody is signed in. The
        // users' method takes no argument.
        if (withCondition)
            QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
        else
            QueueGameCenterCallback("TriggerUsersCallbackWrapper", kGameCenterCallWithoutArgument);
    }
};

// The achievements' side of the platform, and its achievement screen.
class AchievementWrapper
{
public:
    static void LoadAchievementDescriptions()
    {
        social::StartRequest(social::RequestKind::kDescriptions, "", [](const social::Answer& answer) {
            if (answer.error)
            {
                PrintConsole("Failed to load achievement descriptions %s\n", answer.error->c_str());
                // The queue delivers in order, one entry a frame, so the list is emptied before
                // the trigger tells scripts to read it. Queued calls also need no attachment on
                // this thread.
                QueueGameCenterCallback("ClearAchievementDescriptions", 0);
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", kGameCenterCallWithoutArgument);
                return;
            }
            const std::vector<social::AchievementDescription>& descriptions = answer.descriptions;
            const int32_t count = static_cast<int32_t>(descriptions.size());
            {
                // Invoked directly and before the loop, because the records below are stored by
                // index into the list this call prepares.
                GcAttachment attachment;
                if (attachment.CanRunManagedCode())
                    GcInvokeInt("ClearAchievementDescriptions", count);
            }
            // Without descriptions there is no image completion to queue the trigger.
            if (count == 0)
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", kGameCenterCallWithoutArgument);
            for (int32_t i = 0; i < count; ++i)
            {
                const social::AchievementDescription& description = descriptions[static_cast<size_t>(i)];
                {
                    GcAttachment attachment;
                    if (attachment.CanRunManagedCode())
                    {
                        // The image field is left null here and is filled by the image completion
                        // below, if a picture arrives.
                        GcAchievementDescriptionRecord record{};
                        record.identifier = ScriptingStringNew(description.identifier.c_str());
                        record.title = ScriptingStringNew(description.title.c_str());
                        record.achievedDescription = ScriptingStringNew(description.achievedDescription.c_str());
                        record.unachievedDescription = ScriptingStringNew(description.unachievedDescription.c_str());
                        record.hidden = description.hidden ? 1 : 0;
                        record.points = description.maximumPoints;
                        GcInvokeRecord("SetAchievementDescription", &record, i);
                    }
                }
                // Requested even when the record could not be handed over, because the trigger
                // waits for as many answers as there are descriptions.
                social::StartRequest(social::RequestKind::kDescriptionImage, description.identifier, [i, count](const social::Answer& image) {
                    // Keeps this completion's own number. Reading the counter again at the test
                    // below could give a value that another thread has already moved on.
                    const int counted = ++gAchievementDescriptionImageCounter;
                    // A picture that failed to load gives no image.
                    if (!image.error)
                    {
                        GcAttachment attachment;
                        // An answer with neither error nor picture also leaves the managed image
                        // as it is.
                        if (attachment.CanRunManagedCode() && image.picture)
                            GcInvokeImage("SetAchievementDescriptionImage",
                                          GcPictureTexture(image.picture->width, image.picture->height, &image.picture->png), i);
                    }
                    // Failed pictures have been counted as well, so they do not hold up the
                    // trigger. With 2 descriptions, the completion that counted 2 resets the
                    // counter and queues it.
                    if (counted == count)
                    {
                        gAchievementDescriptionImageCounter = 0;
                        QueueGameCenterCallback("TriggerAchievementDescriptionCallback", kGameCenterCallWithoutArgument);
                    }
                });
            }
        });
    }

    static void LoadAchievements()
    {
        social::StartRequest(social::RequestKind::kAchievements, "", [](const social::Answer& answer) {
            GameCenterPlatform& platform = GetGameCenterPlatform();
            // Stays empty after an error, so the scripts then receive an array of length 0 rather
            // than no answer, and the percent cache is left untouched.
            std::vector<social::Achievement> achievements;
            if (answer.error)
                PrintConsole("Failed to load achievements %s\n", answer.error->c_str());
            else
            {
                achievements = answer.achievements;
                // Held only to the end of this block. The mutex is not recursive, and managed code
                // invoked further down may report progress, which locks it again.
                std::lock_guard<std::mutex> lock(platform.m_CacheMutex);
                platform.m_HasAchievementCache = true;
                // The cache is replaced as a whole, so achievements the service no longer lists
                // drop out of it.
                platform.m_AchievementPercents.clear();
                for (size_t i = 0; i < achievements.size(); ++i)
                {
                    PrintConsole("Nr %d: %s - %d - %s\n", static_cast<int>(i), achievements[i].identifier.c_str(),
                                 achievements[i].completed ? 1 : 0, GcDateText(achievements[i].lastReportedDate).c_str());
                    platform.m_AchievementPercents[achievements[i].identifier] = achievements[i].percentComplete;
                }
            }
            // By now the cache is up to date, whether or not the runtime accepts this thread. Only
            // the managed array depends on the attachment.
            GcAttachment attachment;
            if (!attachment.CanRunManagedCode())
                return;
            ScriptingClassPtr recordClass = GcRecordClass("GcAchievementData");
            if (recordClass == nullptr)
                return;
            // The array holds the records themselves and not references, so the element size has
            // to be that of the native record.
            ScriptingArrayPtr array = ScriptingArrayNew(recordClass, sizeof(GcAchievementRecord), achievements.size());
            if (array == nullptr)
                return;
            for (size_t i = 0; i < achievements.size(); ++i)
            {
                // Writes straight into the array's memory; no separate record is built and copied.
                auto* record = static_cast<GcAchievementRecord*>(ScriptingArrayElementAddress(array, i, sizeof(GcAchievementRecord)));
                record->identifier = ScriptingStringNew(achievements[i].identifier.c_str());
                record->percentCompleted = achievements[i].percentComplete;
                record->completed = achievements[i].completed ? 1 : 0;
                record->hidden = achievements[i].hidden ? 1 : 0;
                record->lastReportedDate = GcScoreDateSeconds(achievements[i].lastReportedDate);
            }
            GcInvokeArray("AchievementCallbackWrapper", array);
        });
    }

    // Reports against the cache at once when there is one, then in every case loads the achievements
    // again and reports against them after the load: with a cache, the progress is reported twice and its
    // result arrives twice. A failed load answers nothing.
    static void ReportProgress(double percent, const std::string& identifier)
    {
        GameCenterPlatform& platform = GetGameCenterPlatform();
        bool cached = false;
        {
            // The flag is copied and the lock released before ReportProgressWithCache is called,
            // because that method locks the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(platform.m_CacheMutex);
            cached = platform.m_HasAchievementCache;
        }
        if (cached)
            ReportProgressWithCache(percent, identifier);
        social::StartRequest(social::RequestKind::kAchievements, "", [percent, identifier](const social::Answer& answer) {
            if (answer.error)
                return;
            GameCenterPlatform& platform = GetGameCenterPlatform();
            {
                std::lock_guard<std::mutex> lock(platform.m_CacheMutex);
                // The answer only builds a cache where none exists. One that is already there
                // keeps its percents, including those stored by reports since it was loaded.
                if (!platform.m_HasAchievementCache)
                {
                    platform.m_HasAchievementCache = true;
                    for (const social::Achievement& achievement : answer.achievements)
                        platform.m_AchievementPercents[achievement.identifier] = achievement.percentComplete;
                }
            }
            ReportProgressWithCache(percent, identifier);
        });
    }

    static void ReportProgressWithCache(double percent, const std::string& identifier)
    {
        GameCenterPlatform& platform = GetGameCenterPlatform();
        {
            std::lock_guard<std::mutex> lock(platform.m_CacheMutex);
            auto cached = platform.m_AchievementPercents.find(identifier);
            // Only real progress is sent. With 40 cached, a report of 30 or 40 is answered with 0
            // and no request, while 60 goes on; once 100 is cached, nothing more is sent. An
            // identifier that is not in the cache passes with any percent, even 0.
            if (cached != platform.m_AchievementPercents.end() && (cached->second >= 100.0 || percent <= cached->second))
            {
                QueueGameCenterCallback("ProgressCallbackWrapper", 0);
                return;
            }
            // Stored before the service answers, so the same percent reported again in the
            // meantime is turned down above.
            platform.m_AchievementPercents[identifier] = percent;
        }
        // The request carries its values as one text separated by spaces: identifier, percent,
        // then the banner word. An identifier "boss" at 42.5 gives "boss 42.5 quiet", or "banner"
        // at the end when the setting is on and the system is 5.0 or later.
        std::ostringstream subject;
        subject << identifier << ' ' << percent << ' '
                << (GcSystemFrom5() && platform.m_ShowsCompletionBanner ? "banner" : "quiet");
        social::StartRequest(social::RequestKind::kReportAchievement, subject.str(), [](const social::Answer& answer) {
            QueueGameCenterCallback("ProgressCallbackWrapper", answer.error ? 0 : 1);
        });
    }

    void ShowAchievementsUI() { social::ShowScreen("achievements"); }
};

// The leaderboard screen.
class LeaderboardWrapper
{
public:
    // Without a category the screen shows the platform's default leaderboard, and the time scope is not
    // used.
    void ShowLeaderboardUI(const std::string* category, int32_t timeScope)
    {
        // A category "best" with time scope 2 gives "leaderboard best 2". A null or empty category
        // gives just "leaderboard".
        social::ShowScreen(category == nullptr || category->empty() ? std::string("leaderboard")
                                                                    : "leaderboard " + *category + " " + std::to_string(timeScope));
    }
};

namespace
{
AchievementWrapper& AchievementScreen()
{
    // Made on first use and never deleted, so it does not take part in destruction at program
    // exit.
    static AchievementWrapper* wrapper = new AchievementWrapper();
    return *wrapper;
}

LeaderboardWrapper& LeaderboardScreen()
{
    static LeaderboardWrapper* wrapper = new LeaderboardWrapper();
    return *wrapper;
}
}  // namespace

// Takes the domain current on the thread that first asks for the platform, so that first call has
// to come from a thread managed code runs on. Completions on other threads are attached to this
// domain later.
GameCenterPlatform::GameCenterPlatform() : m_Domain(dorvan_current_domain()) {}

// The services need system version 4.1 or later.
bool GameCenterPlatform::IsAvailable() const
{
    return social::ServicesAvailable() && host::CompareVersionStrings(DeviceSystemVersion(), "4.1") >= 0;
}

// Answers through AuthenticateCallbackWrapper with 1 or 0. When the outcome is known at once it is
// invoked directly, before this method returns. After a sign-in request it is queued, so the main
// thread delivers it in a later step of the player loop.
void GameCenterPlatform::Authenticate()
{
    if (!IsAvailable())
    {
        GcInvokeInt("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (IsAuthenticated())
    {
        GcInvokeInt("AuthenticateCallbackWrapper", 1);
        return;
    }
    // Capturing this is sound because the platform object is never deleted. The handler may run
    // more than once for one request, first to present the screen and later with the outcome.
    social::StartRequest(social::RequestKind::kSignIn, "", [this](const social::Answer& answer) {
        if (answer.presentScreen)
        {
            // The platform's sign-in screen goes over the application; the request answers again later.
            social::ShowScreen("sign-in");
            return;
        }
        // Whether the player is signed in decides, not the error.
        if (!IsAuthenticated())
        {
            QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
            return;
        }
        // The photo is fetched before success is announced, so the image is normally in place when
        // scripts hear the 1. A failed photo does not turn the sign-in into a failure: the
        // placeholder is kept and 1 is still queued.
        social::StartRequest(social::RequestKind::kPhoto, "", [this](const social::Answer& photo) {
            {
                GcAttachment attachment;
                if (attachment.CanRunManagedCode())
                {
                    // A picture is used whenever there is one, even next to an error. The texture
                    // is made before the lock is taken, which keeps the locked part short.
                    ScriptingObjectPtr image = GcPhotoTexture(photo.error && !photo.picture ? std::nullopt : photo.picture);
                    std::lock_guard<std::mutex> lock(m_ImageMutex);
                    // The old handle is freed before it is overwritten; otherwise it would keep
                    // the former image alive for good. 0 means there is no handle.
                    if (m_LocalUserImage != 0)
                        ScriptingGCHandleFree(m_LocalUserImage);
                    // The garbage collector does not look into this native object, so a plain
                    // pointer would not keep the image alive. The handle does.
                    m_LocalUserImage = ScriptingGCHandleNew(image);
                }
            }
            QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
        });
    });
}

bool GameCenterPlatform::IsAuthenticated() const
{
    // Availability is tested first, so the signed-in player is not asked for on a system without
    // the services.
    return IsAvailable() && social::SignedInPlayer().has_value();
}

// An empty text stands for three cases alike: no services, nobody signed in, or a player without
// an alias.
std::string GameCenterPlatform::GetLocalUserName() const
{
    if (!IsAvailable())
        return std::string();
    const std::optional<social::LocalPlayer> player = social::SignedInPlayer();
    return player && player->alias ? *player->alias : std::string();
}

std::string GameCenterPlatform::GetLocalUserID() const
{
    if (!IsAvailable())
        return std::string();
    const std::optional<social::LocalPlayer> player = social::SignedInPlayer();
    return player && player->playerID ? *player->playerID : std::string();
}

// False also covers missing services and nobody signed in, so it says something about age only
// while IsAuthenticated is true.
bool GameCenterPlatform::IsLocalUserUnderage() const
{
    if (!IsAvailable())
        return false;
    const std::optional<social::LocalPlayer> player = social::SignedInPlayer();
    return player && player->underage;
}

ScriptingObjectPtr GameCenterPlatform::GetLocalUserImage()
{
    std::lock_guard<std::mutex> lock(m_ImageMutex);
    ScriptingObjectPtr cached = m_LocalUserImage != 0 ? ScriptingGCHandleGetTarget(m_LocalUserImage) : nullptr;
    // The cached image is given out only while a player is signed in. After a sign-out it is
    // dropped below and the placeholder takes its place.
    if (IsAuthenticated() && cached != nullptr)
        return cached;
    if (m_LocalUserImage != 0)
        ScriptingGCHandleFree(m_LocalUserImage);
    ScriptingObjectPtr placeholder = GcPlaceholderImage();
    // The placeholder is cached like a photo. If a player is signed in by the next call, that call
    // returns it, until the photo completion in Authenticate replaces it.
    m_LocalUserImage = ScriptingGCHandleNew(placeholder);
    return placeholder;
}

void GameCenterPlatform::LoadFriends()
{
    // Friends belong to a signed-in player, so this is stricter than the availability test of the
    // other loads. The refusal is invoked at once with 0 and does not go through the queue.
    if (!IsAuthenticated())
        GcInvokeInt("TriggerFriendsCallbackWrapper", 0);
    else
        PlayerWrapper::LoadFriends();
}

// Needs the services but nobody signed in. Without the services it returns with no request and no
// trigger.
void GameCenterPlatform::LoadUsers(std::vector<std::string> playerIDs)
{
    if (!IsAvailable())
        return;
    PlayerWrapper::LoadUsers(playerIDs, false);
}

void GameCenterPlatform::LoadAchievementDescriptions()
{
    if (!IsAvailable())
        return;
    AchievementWrapper::LoadAchievementDescriptions();
}

void GameCenterPlatform::LoadAchievements()
{
    if (!IsAvailable())
        return;
    AchievementWrapper::LoadAchievements();
}

// The wrapper takes the percent first and the identifier second, the reverse of this method.
void GameCenterPlatform::ReportProgress(const std::string& identifier, double percent)
{
    if (!IsAvailable())
        return;
    AchievementWrapper::ReportProgress(percent, identifier);
}

void GameCenterPlatform::ResetAllAchievements()
{
    if (!IsAvailable())
        return;
    // The result, 1 for success and 0 for an error, is queued, so scripts hear of it on the main
    // thread.
    social::StartRequest(social::RequestKind::kResetAchievements, "", [](const social::Answer& answer) {
        QueueGameCenterCallback("TriggerResetAchievementCallback", answer.error ? 0 : 1);
    });
}

void GameCenterPlatform::ReportScore(int64_t score, const std::string& category)
{
    if (!IsAvailable())
        return;
    // The category comes first in the request text: score 1200 for "best" is sent as "best 1200".
    social::StartRequest(social::RequestKind::kReportScore, category + " " + std::to_string(score), [](const social::Answer& answer) {
        QueueGameCenterCallback("ScoreCallbackWrapper", answer.error ? 0 : 1);
    });
}

// Loads scores without a managed leaderboard: the array goes to ScoreLoaderCallbackWrapper at once on the
// completion's thread, empty after an error.
void GameCenterPlatform::LoadScores(const std::string& category)
{
    std::unique_ptr<social::Leaderboard> leaderboard = social::Leaderboard::Create();
    {
        std::lock_guard<std::mutex> lock(m_ScoreLeaderboardsMutex);
        // Leaderboards that finished earlier are destroyed here and not in their own completions,
        // where the object would be deleted while its callback is still running.
        m_FinishedScoreLeaderboards.clear();
    }
    if (leaderboard == nullptr)
        return;
    leaderboard->SetCategory(category);
    leaderboard->SetTimeScope(2);
    leaderboard->SetRange(1, 1);
    // The plain pointer stays valid after ownership moves into the map, and it is also the key by
    // which the completion finds its entry.
    social::Leaderboard* board = leaderboard.get();
    {
        std::lock_guard<std::mutex> lock(m_ScoreLeaderboardsMutex);
        // Stored before loading starts, for two reasons: the object must outlive this method, and
        // a completion on another thread must already find it in the map.
        m_ScoreLeaderboards[board] = std::move(leaderboard);
    }
    board->LoadScores([this, board](const std::vector<social::Score>& scores, const std::string* error) {
        {
            GcAttachment attachment;
            if (attachment.CanRunManagedCode())
            {
                // Named and declared outside the choice below so that the reference to it stays
                // valid while the array is filled.
                const std::vector<social::Score> none;
                const std::vector<social::Score>& loaded = error != nullptr ? none : scores;
                if (error != nullptr)
                    PrintConsole("Failed to load scores %s\n", error->c_str());
                else
                    for (size_t i = 0; i < scores.size(); ++i)
                        PrintConsole("Nr %d: %s - %s - %s\n", static_cast<int>(i),
                                     scores[i].playerID ? scores[i].playerID->c_str() : "(null)",
                                     scores[i].formattedValue.c_str(), GcDateText(scores[i].date).c_str());
                ScriptingClassPtr recordClass = GcRecordClass("GcScoreData");
                // Without the record class no array is made and the managed callback is not
                // invoked.
                ScriptingArrayPtr array =
                    recordClass != nullptr ? ScriptingArrayNew(recordClass, sizeof(GcScoreDataRecord), loaded.size()) : nullptr;
                if (array != nullptr)
                {
                    for (size_t i = 0; i < loaded.size(); ++i)
                        *static_cast<GcScoreDataRecord*>(ScriptingArrayElementAddress(array, i, sizeof(GcScoreDataRecord))) =
                            MakeGcScoreRecord(loaded[i]);
                    GcInvokeArray("ScoreLoaderCallbackWrapper", array);
                }
            }
        }
        // Locked only after the managed callback has returned. A script that loads scores again
        // from inside that callback would otherwise block on this mutex. Such a nested call does
        // not destroy this leaderboard either, as it is still in the running map and not among the
        // finished ones.
        std::lock_guard<std::mutex> lock(m_ScoreLeaderboardsMutex);
        auto it = m_ScoreLeaderboards.find(board);
        // ResetForTesting may have emptied the map, and then there is nothing to move.
        if (it != m_ScoreLeaderboards.end())
        {
            m_FinishedScoreLeaderboards.push_back(std::move(it->second));
            m_ScoreLeaderboards.erase(it);
        }
    });
}

void GameCenterPlatform::ShowAchievementsUI()
{
    if (!IsAvailable())
        return;
    AchievementScreen().ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    if (!IsAvailable())
        return;
    // The null category selects the default leaderboard, for which the 2 has no effect.
    LeaderboardScreen().ShowLeaderboardUI(nullptr, 2);
}

void GameCenterPlatform::ShowSpecificLeaderboardUI(const std::string& category, int32_t timeScope)
{
    if (!IsAvailable())
        return;
    LeaderboardScreen().ShowLeaderboardUI(&category, timeScope);
}

// Puts back the image, the banner setting, the counters, the percent cache and the leaderboards,
// but keeps the domain. The mutexes are taken one after another and never two together, so no lock
// order has to be observed.
void GameCenterPlatform::ResetForTesting()
{
    {
        std::lock_guard<std::mutex> lock(m_ImageMutex);
        if (m_LocalUserImage != 0)
            ScriptingGCHandleFree(m_LocalUserImage);
        m_LocalUserImage = 0;
    }
    m_ShowsCompletionBanner = false;
    gUserImageCounter = 0;
    gAchievementDescriptionImageCounter = 0;
    {
        std::lock_guard<std::mutex> lock(m_CacheMutex);
        m_HasAchievementCache = false;
        m_AchievementPercents.clear();
    }
    std::lock_guard<std::mutex> lock(m_ScoreLeaderboardsMutex);
    m_ScoreLeaderboards.clear();
    m_FinishedScoreLeaderboards.clear();
}

// The first call builds the platform and thereby fixes its domain. The object is never deleted, so
// completions that arrive late, even during program exit, still find it.
GameCenterPlatform& GetGameCenterPlatform()
{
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
    // With nobody signed in, scripts get an empty string and not null.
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
    // Looked up once before the loop, since each element is compared with the same class.
    ScriptingClassPtr stringClass = ScriptingClassFromName("mscorlib", "System", "String");
    std::vector<std::string> playerIDs;
    const size_t length = userIDs != nullptr ? ScriptingArrayLength(userIDs) : 0;
    for (size_t i = 0; i < length; ++i)
    {
        ScriptingObjectPtr element = ScriptingArrayGetObjectElement(userIDs, i);
        // Comparing for the exact class is enough, because System.String is sealed and has no
        // derived classes.
        const bool isText = element != nullptr && ScriptingObjectGetClass(element) == stringClass;
        // An element that is not a text keeps its place in the list. An array holding just one
        // null therefore becomes a list of one empty identifier, which is not empty, and LoadUsers
        // still starts a request for it.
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

// The entries are included from a separate list and refer to the functions above, so the table has
// to come after their definitions.
const InternalCallBinding kGameCenterCalls[] = {
#include "Classes/Social/GameCenterPlatform.calls.inc"
};
}  // namespace

// constinit makes the compiler reject any initialisation at run time. The bindings are thus ready
// before dynamic initialisers run, and code that registers them that early does not depend on the
// order of source files.
constinit const InternalCallBindings kGameCenterInternalCalls = kGameCenterCalls;
