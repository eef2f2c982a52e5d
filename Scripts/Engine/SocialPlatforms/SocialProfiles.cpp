/*
 * Builds the player profiles and achievement objects that scripts read, and turns them and their
 * dates into text. Objects are allocated by New and then filled by a constructor method, where the
 * forms without arguments put in placeholder values. The ToString methods share one joining
 * helper, and SocialDateText also serves the score text, so a change to either shows in several
 * classes. The definitions at the end give the runtime the fields, constructors and methods by
 * name.
 */
#include "Scripts/Engine/SocialPlatforms/SocialProfiles.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Rendering/Drawables.h"

#include <cstdio>
#include <string>

namespace VornaEngine::SocialPlatforms
{
namespace
{
constexpr std::u16string_view kProfileSeparator = u" - ";

// Gives the capitalised words that managed code prints for a bool.
dorvan::String* FlagText(bool value)
{
    return dorvan::NewString(value ? u"True" : u"False");
}

// Joins the parts with the separator between them.
dorvan::String* JoinedText(std::initializer_list<dorvan::String*> parts)
{
    dorvan::String* text = dorvan::NewString(u"");
    bool first = true;
    for (dorvan::String* part : parts)
    {
        // A flag marks the first part instead of a test for empty text, so an empty first part
        // still gets its separator: an empty string and a give " - a".
        if (!first)
            text = dorvan::Concat(text, dorvan::NewString(kProfileSeparator));
        text = dorvan::Concat(text, part);
        first = false;
    }
    return text;
}
}  // namespace

// Takes a double, so fractions of a second can be passed too; 86400 gives 1970-01-02 00:00:00 and
// negative values lie before 1970.
dorvan::DateTime SocialDateFromSeconds(double seconds)
{
    static const int64_t kEpochTicks = dorvan::DateTime::FromParts(1970, 1, 1, 0, 0, 0).Ticks();
    return dorvan::DateTime::FromTicks(kEpochTicks).AddSeconds(seconds);
}

// Month first, zero-padded, on a 24-hour clock and independent of any locale. The calendar
// arithmetic starts its years in March, which puts the leap day at the end of a year. The steps
// below follow 1970-01-01, which must come out as 01/01/1970 00:00:00.
dorvan::String* SocialDateText(dorvan::DateTime date)
{
    // Proleptic Gregorian calendar from 0001-01-01, the date's ticks counted in 100 ns.
    int64_t days = date.Ticks() / dorvan::DateTime::kTicksPerDay;
    // Uses the untouched ticks, as days is shifted below. Fractions of a second are cut off, not
    // rounded.
    const int64_t secondsOfDay = (date.Ticks() % dorvan::DateTime::kTicksPerDay) / dorvan::DateTime::kTicksPerSecond;
    // Days since 0000-03-01 in the civil-from-days scheme, shifted to start from 0001-01-01.
    days += 306;
    // 400 Gregorian years have 400 * 365 + 97 = 146097 days, after which the calendar repeats. For
    // 1970-01-01, days is 719162 + 306 = 719468, so era is 4 and dayOfEra is 135080.
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The corrections take out the leap days before the division by 365: (135080 - 92 + 3 - 0) /
    // 365 = 369. The last term keeps the final day of an era, 146096, in year 399 instead of 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    // Subtracts the days of the full years, leap days included: 135080 - (134685 + 92 - 3) = 306,
    // counted from 1 March as day 0.
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on have 153 days (31, 30, 31, 30, 31), and this pattern lets integer
    // division find the month. Day 306 gives 1532 / 153 = 10, with March as 0.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    // Takes off the days before that month: 306 - 1532 / 5 + 1 = 1.
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Index 0 to 9 is March to December; 10 and 11 are January and February, so 10 becomes month
    // 1.
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March-based year that began before them, so they need one
    // more: 369 + 1600 + 1 = 1970.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[40];
    // 45296 seconds of the day are printed as 12:34:56. With a four-digit year the text has 19
    // characters, well within the buffer.
    std::snprintf(text, sizeof(text), "%02d/%02d/%04d %02d:%02d:%02d", static_cast<int>(month), static_cast<int>(day),
                  static_cast<int>(year), static_cast<int>(secondsOfDay / 3600), static_cast<int>(secondsOfDay / 60 % 60),
                  static_cast<int>(secondsOfDay % 60));
    return dorvan::NewStringUtf8(text);
}

PlayerProfile* PlayerProfile::New()
{
    auto* profile = dorvan::New<PlayerProfile>();
    profile->Ctor();
    return profile;
}

PlayerProfile* PlayerProfile::New(dorvan::String* userName, dorvan::String* id, bool isFriend, int32_t state, Texture2D* image)
{
    auto* profile = dorvan::New<PlayerProfile>();
    profile->CtorWith(userName, id, isFriend, state, image);
    return profile;
}

void PlayerProfile::Ctor()
{
    m_UserName = dorvan::NewString(kDefaultUserName);
    m_ID = dorvan::NewString(kDefaultID);
    m_IsFriend = false;
    m_State = 3;
    // Each default profile gets a new 32 by 32 texture of its own, so the image is not null even
    // before a real one is set.
    auto* image = dorvan::New<Texture2D>();
    image->Ctor(32, 32);
    m_Image = image;
}

// Takes the values unchanged. No placeholder image is made here, so a null image stays null until
// SetImage.
void PlayerProfile::CtorWith(dorvan::String* userName, dorvan::String* id, bool isFriend, int32_t state, Texture2D* image)
{
    m_UserName = userName;
    m_ID = id;
    m_IsFriend = isFriend;
    m_State = state;
    m_Image = image;
}

dorvan::String* PlayerProfile::ToString()
{
    // The order is identifier, name, friend flag, state. A default profile ends in "False - 3";
    // the image is left out.
    return JoinedText({m_ID, m_UserName, FlagText(m_IsFriend), dorvan::ToString(m_State)});
}

LocalPlayerProfile* LocalPlayerProfile::New()
{
    auto* profile = dorvan::New<LocalPlayerProfile>();
    profile->Ctor();
    return profile;
}

void LocalPlayerProfile::Ctor()
{
    // The qualified name is needed: a plain Ctor() would call this method again without end. The
    // friends list starts empty, not null.
    PlayerProfile::Ctor();
    m_Friends = dorvan::NewArrayOf<PlayerProfile*>(0);
    m_Authenticated = false;
    m_Underage = false;
}

AchievementProgress* AchievementProgress::New()
{
    auto* progress = dorvan::New<AchievementProgress>();
    progress->Ctor();
    return progress;
}

AchievementProgress* AchievementProgress::New(dorvan::String* id, double percent, bool completed, bool hidden, dorvan::DateTime lastReported)
{
    auto* progress = dorvan::New<AchievementProgress>();
    progress->CtorFull(id, percent, completed, hidden, lastReported);
    return progress;
}

void AchievementProgress::Ctor()
{
    // The constructors form a chain in which each adds defaults, so only CtorFull assigns the
    // fields.
    CtorWith(dorvan::NewString(kDefaultID), 0.0);
}

void AchievementProgress::CtorWith(dorvan::String* id, double percent)
{
    // Tick 0 stands for no report yet and is printed as 01/01/0001 00:00:00.
    CtorFull(id, percent, false, false, dorvan::DateTime::FromTicks(0));
}

// The percentage is neither limited nor compared with the completed flag, so 100.0 can stand
// beside a false flag; the caller has to keep them in step.
void AchievementProgress::CtorFull(dorvan::String* id, double percent, bool completed, bool hidden, dorvan::DateTime lastReported)
{
    m_ID = id;
    m_PercentCompleted = percent;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReported;
}

dorvan::String* AchievementProgress::ToString()
{
    return JoinedText({m_ID, dorvan::ToString(m_PercentCompleted), FlagText(m_Completed), FlagText(m_Hidden),
                       SocialDateText(m_LastReportedDate)});
}

AchievementInfo* AchievementInfo::New(dorvan::String* id, dorvan::String* title, Texture2D* image, dorvan::String* achieved,
                                      dorvan::String* unachieved, bool hidden, int32_t points)
{
    auto* info = dorvan::New<AchievementInfo>();
    info->Ctor(id, title, image, achieved, unachieved, hidden, points);
    return info;
}

void AchievementInfo::Ctor(dorvan::String* id, dorvan::String* title, Texture2D* image, dorvan::String* achieved,
                           dorvan::String* unachieved, bool hidden, int32_t points)
{
    m_ID = id;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achieved;
    m_UnachievedDescription = unachieved;
    m_Hidden = hidden;
    m_Points = points;
}

dorvan::String* AchievementInfo::ToString()
{
    // Both descriptions are printed, whether or not the achievement is hidden. The points come
    // before the hidden flag, and the image is left out.
    return JoinedText({m_ID, m_Title, m_AchievedDescription, m_UnachievedDescription, dorvan::ToString(m_Points), FlagText(m_Hidden)});
}

DORVAN_DEFINE_CLASS(PlayerProfile, "VornaEngine.SocialPlatforms", "PlayerProfile", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_UserName", &PlayerProfile::m_UserName, dorvan::kFieldPrivate);
    c.Field("m_ID", &PlayerProfile::m_ID, dorvan::kFieldPrivate);
    c.Field("m_IsFriend", &PlayerProfile::m_IsFriend, dorvan::kFieldPrivate);
    c.Field("m_State", &PlayerProfile::m_State, dorvan::kFieldPrivate);
    c.Field("m_Image", &PlayerProfile::m_Image, dorvan::kFieldPrivate);
    // Only the form without arguments is registered; CtorWith is reached from C++ through New.
    c.Constructor<&PlayerProfile::Ctor>();
    c.Method<&PlayerProfile::get_userName>("get_userName");
    c.Method<&PlayerProfile::get_id>("get_id");
    c.Method<&PlayerProfile::get_isFriend>("get_isFriend");
    c.Method<&PlayerProfile::get_state>("get_state");
    c.Method<&PlayerProfile::get_image>("get_image");
    c.Method<&PlayerProfile::SetUserName>("SetUserName");
    c.Method<&PlayerProfile::SetUserID>("SetUserID");
    c.Method<&PlayerProfile::SetImage>("SetImage");
    c.Method<&PlayerProfile::ToString>("ToString", dorvan::kMethodVirtual);
}

// PlayerProfile is named as the base here, so the name, identifier, state and ToString are not
// registered again. The text of a local player thus shows neither friends nor sign-in state.
DORVAN_DEFINE_CLASS(LocalPlayerProfile, "VornaEngine.SocialPlatforms", "LocalPlayerProfile", kEngineAssemblyName, PlayerProfile)
{
    c.Field("m_Friends", &LocalPlayerProfile::m_Friends, dorvan::kFieldPrivate);
    c.Field("m_Authenticated", &LocalPlayerProfile::m_Authenticated, dorvan::kFieldPrivate);
    c.Field("m_Underage", &LocalPlayerProfile::m_Underage, dorvan::kFieldPrivate);
    c.Constructor<&LocalPlayerProfile::Ctor>();
    c.Method<&LocalPlayerProfile::get_authenticated>("get_authenticated");
    c.Method<&LocalPlayerProfile::get_underage>("get_underage");
    c.Method<&LocalPlayerProfile::get_friends>("get_friends");
    c.Method<&LocalPlayerProfile::SetFriends>("SetFriends");
    c.Method<&LocalPlayerProfile::SetAuthenticated>("SetAuthenticated");
    c.Method<&LocalPlayerProfile::SetUnderage>("SetUnderage");
}

DORVAN_DEFINE_CLASS(AchievementProgress, "VornaEngine.SocialPlatforms", "AchievementProgress", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Completed", &AchievementProgress::m_Completed, dorvan::kFieldPrivate);
    c.Field("m_Hidden", &AchievementProgress::m_Hidden, dorvan::kFieldPrivate);
    c.Field("m_LastReportedDate", &AchievementProgress::m_LastReportedDate, dorvan::kFieldPrivate);
    c.Field("m_ID", &AchievementProgress::m_ID, dorvan::kFieldPrivate);
    c.Field("m_PercentCompleted", &AchievementProgress::m_PercentCompleted, dorvan::kFieldPrivate);
    c.Constructor<&AchievementProgress::Ctor>();
    c.Method<&AchievementProgress::get_id>("get_id");
    c.Method<&AchievementProgress::set_id>("set_id");
    c.Method<&AchievementProgress::get_percentCompleted>("get_percentCompleted");
    c.Method<&AchievementProgress::set_percentCompleted>("set_percentCompleted");
    // Completed, hidden and the report date have getters only, while identifier and percentage can
    // also be set.
    c.Method<&AchievementProgress::get_completed>("get_completed");
    c.Method<&AchievementProgress::get_hidden>("get_hidden");
    c.Method<&AchievementProgress::get_lastReportedDate>("get_lastReportedDate");
    c.Method<&AchievementProgress::ToString>("ToString", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(AchievementInfo, "VornaEngine.SocialPlatforms", "AchievementInfo", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Title", &AchievementInfo::m_Title, dorvan::kFieldPrivate);
    c.Field("m_Image", &AchievementInfo::m_Image, dorvan::kFieldPrivate);
    c.Field("m_AchievedDescription", &AchievementInfo::m_AchievedDescription, dorvan::kFieldPrivate);
    c.Field("m_UnachievedDescription", &AchievementInfo::m_UnachievedDescription, dorvan::kFieldPrivate);
    c.Field("m_Hidden", &AchievementInfo::m_Hidden, dorvan::kFieldPrivate);
    c.Field("m_Points", &AchievementInfo::m_Points, dorvan::kFieldPrivate);
    c.Field("m_ID", &AchievementInfo::m_ID, dorvan::kFieldPrivate);
    c.Constructor<&AchievementInfo::Ctor>();
    c.Method<&AchievementInfo::get_id>("get_id");
    c.Method<&AchievementInfo::set_id>("set_id");
    c.Method<&AchievementInfo::get_title>("get_title");
    c.Method<&AchievementInfo::get_image>("get_image");
    c.Method<&AchievementInfo::get_achievedDescription>("get_achievedDescription");
    c.Method<&AchievementInfo::get_unachievedDescription>("get_unachievedDescription");
    c.Method<&AchievementInfo::get_hidden>("get_hidden");
    c.Method<&AchievementInfo::get_points>("get_points");
    c.Method<&AchievementInfo::SetImage>("SetImage");
    c.Method<&AchievementInfo::ToString>("ToString", dorvan::kMethodVirtual);
}

// Its fields carry no private flag and need no accessors, unlike those of the classes above.
DORVAN_DEFINE_VALUE_TYPE(ScoreRange, "VornaEngine.SocialPlatforms", "ScoreRange", kEngineAssemblyName)
{
    c.Field("from", &ScoreRange::from);
    c.Field("count", &ScoreRange::count);
    c.Constructor<&ScoreRange::Ctor>();
}

void RegisterSocialProfileClasses()
{
    // PlayerProfile stands before LocalPlayerProfile, which derives from it.
    dorvan::RegisterClasses({&PlayerProfile::StaticClass, &LocalPlayerProfile::StaticClass, &AchievementProgress::StaticClass,
                             &AchievementInfo::StaticClass, &ScoreRange::StaticClass});
}
}  // namespace VornaEngine::SocialPlatforms
