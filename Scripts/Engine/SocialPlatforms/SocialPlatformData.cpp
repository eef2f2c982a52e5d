/*
 * Builds the scores and leaderboard queries that scripts hold, formats them as text, and describes
 * them and the native records to the runtime. A loaded score arrives as a GcScoreData, becomes a
 * ScoreEntry in ToScore, and is then stored in a LeaderboardQuery by its GcLeaderboard. A query
 * starts with placeholder values, so it can be read or printed before any load has filled it.
 * Construction has two steps, allocation by New and then a constructor method, because the runtime
 * is given those constructor methods separately.
 */
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/SocialPlatforms/GcLeaderboard.h"
#include "Scripts/Engine/SocialPlatforms/GameCenterPlatform.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <utility>

namespace VornaEngine::SocialPlatforms
{
ScoreEntry* ScoreEntry::New(dorvan::String* leaderboardID, int64_t value, dorvan::String* userID, dorvan::DateTime date,
                            dorvan::String* formattedValue, int32_t rank)
{
    ScoreEntry* score = dorvan::New<ScoreEntry>();
    score->Ctor(leaderboardID, value, userID, date, formattedValue, rank);
    return score;
}

// Keeps the references as given, with no copy and no check, so a null string stays null in the
// score.
void ScoreEntry::Ctor(dorvan::String* leaderboardID, int64_t value, dorvan::String* userID, dorvan::DateTime date,
                      dorvan::String* formattedValue, int32_t rank)
{
    m_LeaderboardID = leaderboardID;
    m_Value = value;
    m_UserID = userID;
    m_Date = date;
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

ScoreEntry* ScoreEntry::New(dorvan::String* leaderboardID, int64_t value)
{
    ScoreEntry* score = dorvan::New<ScoreEntry>();
    score->CtorShort(leaderboardID, value);
    return score;
}

// For a score that did not come from the platform: the missing values are filled in and passed to
// the full constructor, which stays the one place that sets the fields.
void ScoreEntry::CtorShort(dorvan::String* leaderboardID, int64_t value)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // localtime_r writes into the caller's own struct, so another thread's conversion cannot
    // overwrite the parts as it could with the shared buffer of localtime.
    localtime_r(&now, &parts);
    // The C struct counts years from 1900 and months from 0: 124 and 0 become 2024 and 1. Its
    // seconds can reach 60 in a leap second, so they are capped at 59. The date is marked as local
    // time, unlike the dates that ToScore makes.
    const dorvan::DateTime date = dorvan::DateTime::FromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                                                              parts.tm_min, std::min(parts.tm_sec, 59), 0, dorvan::DateTimeKind::kLocal);
    Ctor(leaderboardID, value, dorvan::NewString(PlayerProfile::kDefaultID), date, dorvan::NewString(u""), -1);
}

namespace
{
// Appends label and value in turn. A label also carries the punctuation that closes the value
// before it, which is why the labels of the callers begin with a quote or bracket.
dorvan::String* LabelledText(std::initializer_list<std::pair<std::u16string_view, dorvan::String*>> parts)
{
    dorvan::String* text = dorvan::NewString(u"");
    for (const auto& [label, value] : parts)
        text = dorvan::Concat(dorvan::Concat(text, dorvan::NewString(label)), value);
    return text;
}
}  // namespace

dorvan::String* ScoreEntry::ToString()
{
    // A new score of 1500 on board main begins with Rank: '-1' Value: '1500' Category: 'main'. The
    // formatted value does not appear in the text.
    return LabelledText({{u"Rank: '", dorvan::ToString(m_Rank)},
                         {u"' Value: '", dorvan::ToString(m_Value)},
                         {u"' Category: '", m_LeaderboardID},
                         {u"' PlayerID: '", m_UserID},
                         {u"' Date: '", SocialDateText(m_Date)}});
}

LeaderboardQuery* LeaderboardQuery::New()
{
    LeaderboardQuery* query = dorvan::New<LeaderboardQuery>();
    query->Ctor();
    return query;
}

void LeaderboardQuery::Ctor()
{
    m_ID = dorvan::NewString(kDefaultID);
    // Both fields refer to the same string at first. A later set_id replaces only the identifier,
    // so the title stays at the placeholder until SetTitle is called.
    m_Title = m_ID;
    m_Range.Ctor(1, 10);
    m_UserScope = 0;
    m_TimeScope = 2;
    m_Loading = false;
    // A placeholder score rather than null: value 0, rank -1 and the time at which the query was
    // made.
    m_LocalUserScore = ScoreEntry::New(dorvan::NewString(kDefaultID), 0);
    m_MaxRange = 0;
    // Empty arrays let a reader take the length without a null test as long as nobody stores null
    // through SetScores or SetUserFilter.
    m_Scores = dorvan::NewArrayOf<ScoreEntry*>(0);
    m_UserIDs = dorvan::NewArrayOf<dorvan::String*>(0);
}

dorvan::String* LeaderboardQuery::ToString()
{
    // The lengths are size_t, while the number is printed as a 32-bit integer.
    const auto count = [](size_t n) { return dorvan::ToString(static_cast<int32_t>(n)); };
    // The setters accept null arrays, so a missing score list or player filter is printed as 0.
    // The maximum range is widened to 64 bits because it is unsigned: 4294967295 would otherwise
    // be printed as -1. The last pair has an empty value and only adds the closing quote.
    return LabelledText({{u"ID: '", m_ID},
                         {u"' Title: '", m_Title},
                         {u"' Loading: '", dorvan::NewString(m_Loading ? u"True" : u"False")},
                         {u"' Range: [", dorvan::ToString(m_Range.from)},
                         {u",", dorvan::ToString(m_Range.count)},
                         {u"] MaxRange: '", dorvan::ToString(static_cast<int64_t>(m_MaxRange))},
                         {u"' Scores: '", count(m_Scores != nullptr ? m_Scores->Length() : 0)},
                         {u"' UserScope: '", dorvan::ToString(m_UserScope)},
                         {u"' TimeScope: '", dorvan::ToString(m_TimeScope)},
                         {u"' UserFilter: '", count(m_UserIDs != nullptr ? m_UserIDs->Length() : 0)},
                         {u"'", dorvan::NewString(u"")}});
}

DORVAN_DEFINE_CLASS(ScoreEntry, "VornaEngine.SocialPlatforms", "ScoreEntry", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Date", &ScoreEntry::m_Date, dorvan::kFieldPrivate);
    c.Field("m_FormattedValue", &ScoreEntry::m_FormattedValue, dorvan::kFieldPrivate);
    c.Field("m_UserID", &ScoreEntry::m_UserID, dorvan::kFieldPrivate);
    c.Field("m_Rank", &ScoreEntry::m_Rank, dorvan::kFieldPrivate);
    c.Field("m_LeaderboardID", &ScoreEntry::m_LeaderboardID, dorvan::kFieldPrivate);
    c.Field("m_Value", &ScoreEntry::m_Value, dorvan::kFieldPrivate);
    // The two constructors are told apart by their parameter lists: six values for a complete
    // score, two for a short one.
    c.Constructor<&ScoreEntry::Ctor>();
    c.Constructor<&ScoreEntry::CtorShort>();
    c.Method<&ScoreEntry::ToString>("ToString", dorvan::kMethodVirtual);
    c.Method<&ScoreEntry::GetLeaderboardID>("get_leaderboardID");
    c.Method<&ScoreEntry::SetLeaderboardID>("set_leaderboardID");
    c.Method<&ScoreEntry::GetValue>("get_value");
    c.Method<&ScoreEntry::SetValue>("set_value");
}

DORVAN_DEFINE_CLASS(LeaderboardQuery, "VornaEngine.SocialPlatforms", "LeaderboardQuery", kEngineAssemblyName,
                    dorvan::Object)
{
    c.Field("m_Loading", &LeaderboardQuery::m_Loading, dorvan::kFieldPrivate);
    c.Field("m_LocalUserScore", &LeaderboardQuery::m_LocalUserScore, dorvan::kFieldPrivate);
    c.Field("m_MaxRange", &LeaderboardQuery::m_MaxRange, dorvan::kFieldPrivate);
    c.Field("m_Scores", &LeaderboardQuery::m_Scores, dorvan::kFieldPrivate);
    c.Field("m_Title", &LeaderboardQuery::m_Title, dorvan::kFieldPrivate);
    c.Field("m_UserIDs", &LeaderboardQuery::m_UserIDs, dorvan::kFieldPrivate);
    c.Field("m_ID", &LeaderboardQuery::m_ID, dorvan::kFieldPrivate);
    c.Field("m_UserScope", &LeaderboardQuery::m_UserScope, dorvan::kFieldPrivate);
    c.Field("m_Range", &LeaderboardQuery::m_Range, dorvan::kFieldPrivate);
    c.Field("m_TimeScope", &LeaderboardQuery::m_TimeScope, dorvan::kFieldPrivate);
    c.Constructor<&LeaderboardQuery::Ctor>();
    c.Method<&LeaderboardQuery::get_id>("get_id");
    c.Method<&LeaderboardQuery::set_id>("set_id");
    c.Method<&LeaderboardQuery::get_userScope>("get_userScope");
    c.Method<&LeaderboardQuery::set_userScope>("set_userScope");
    // The range is a value type, so get_range hands out a copy. Changing that copy leaves the
    // query as it was until set_range stores it back.
    c.Method<&LeaderboardQuery::get_range>("get_range");
    c.Method<&LeaderboardQuery::set_range>("set_range");
    c.Method<&LeaderboardQuery::get_timeScope>("get_timeScope");
    c.Method<&LeaderboardQuery::set_timeScope>("set_timeScope");
    c.Method<&LeaderboardQuery::SetUserFilter>("SetUserFilter");
    c.Method<&LeaderboardQuery::ToString>("ToString", dorvan::kMethodVirtual);
    // What a load delivers has registered setters but no registered getters, while the request
    // settings above have both, apart from the player filter.
    c.Method<&LeaderboardQuery::SetLocalUserScore>("SetLocalUserScore");
    c.Method<&LeaderboardQuery::SetMaxRange>("SetMaxRange");
    c.Method<&LeaderboardQuery::SetScores>("SetScores");
    c.Method<&LeaderboardQuery::SetTitle>("SetTitle");
}

// One call covers the whole social platform: it also runs the registration of the profile classes
// and of the platform class, so a caller need not call those two as well.
void RegisterSocialPlatformClasses()
{
    RegisterSocialProfileClasses();
    dorvan::RegisterClasses(
        {&ScoreEntry::StaticClass, &LeaderboardQuery::StaticClass, &GameCenter::GcLeaderboard::StaticClass});
    GameCenter::RegisterGameCenterPlatformClasses();
}
}  // namespace VornaEngine::SocialPlatforms

namespace VornaEngine::SocialPlatforms::GameCenter
{
// Dates travel as whole seconds since 1970-01-01 00:00:00, of no particular time zone.
ScoreEntry* GcScoreData::ToScore() const
{
    // Computed on the first conversion and then kept, since the epoch is the same for every score.
    static const int64_t kEpochTicks = dorvan::DateTime::FromParts(1970, 1, 1, 0, 0, 0).Ticks();
    // A date field of 86400 gives 1970-01-02 00:00:00, and a negative one gives a date before
    // 1970.
    const dorvan::DateTime date = dorvan::DateTime::FromTicks(kEpochTicks).AddSeconds(m_Date);
    // Value() joins the halves: high 1 and low -1 give 4294967296 + 4294967295 = 8589934591,
    // because the low half is taken as unsigned. The strings are shared with the record, not
    // copied.
    return ScoreEntry::New(m_Category, Value(), m_PlayerID, date, m_FormattedValue, m_Rank);
}

// The native side fills these records by memory layout, so a moved or resized field must stop the
// build instead of shifting the data. The figures assume 8-byte pointers: two strings and a 4-byte
// flag end at 20, and 4 bytes of padding put the image at 24.
static_assert(sizeof(GcUserProfileData) == 32 && offsetof(GcUserProfileData, image) == 24, "profile record");
static_assert(sizeof(GcAchievementDescriptionData) == 48 && offsetof(GcAchievementDescriptionData, m_Points) == 44,
              "description record");
static_assert(sizeof(GcAchievementData) == 32 && offsetof(GcAchievementData, m_LastReportedDate) == 24,
              "achievement record");
// Three 4-byte fields after the first string end at 20, so padding precedes the formatted value at
// 24. The rank at 40 is followed by 4 more bytes of padding, which makes 48.
static_assert(sizeof(GcScoreData) == 48 && offsetof(GcScoreData, m_FormattedValue) == 24 &&
                  offsetof(GcScoreData, m_Rank) == 40,
              "score record");

DORVAN_DEFINE_VALUE_TYPE(GcUserProfileData, "VornaEngine.SocialPlatforms.GameCenter", "GcUserProfileData",
                         kEngineAssemblyName)
{
    c.Field("userName", &GcUserProfileData::userName);
    c.Field("userID", &GcUserProfileData::userID);
    // The flag is a 32-bit integer, not a bool, and takes four bytes in the record.
    c.Field("isFriend", &GcUserProfileData::isFriend);
    c.Field("image", &GcUserProfileData::image);
}

DORVAN_DEFINE_VALUE_TYPE(GcAchievementDescriptionData, "VornaEngine.SocialPlatforms.GameCenter",
                         "GcAchievementDescriptionData", kEngineAssemblyName)
{
    c.Field("m_Identifier", &GcAchievementDescriptionData::m_Identifier);
    c.Field("m_Title", &GcAchievementDescriptionData::m_Title);
    c.Field("m_Image", &GcAchievementDescriptionData::m_Image);
    c.Field("m_AchievedDescription", &GcAchievementDescriptionData::m_AchievedDescription);
    c.Field("m_UnachievedDescription", &GcAchievementDescriptionData::m_UnachievedDescription);
    c.Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden);
    c.Field("m_Points", &GcAchievementDescriptionData::m_Points);
}

DORVAN_DEFINE_VALUE_TYPE(GcAchievementData, "VornaEngine.SocialPlatforms.GameCenter", "GcAchievementData",
                         kEngineAssemblyName)
{
    c.Field("m_Identifier", &GcAchievementData::m_Identifier);
    c.Field("m_PercentCompleted", &GcAchievementData::m_PercentCompleted);
    c.Field("m_Completed", &GcAchievementData::m_Completed);
    c.Field("m_Hidden", &GcAchievementData::m_Hidden);
    c.Field("m_LastReportedDate", &GcAchievementData::m_LastReportedDate);
}

DORVAN_DEFINE_VALUE_TYPE(GcScoreData, "VornaEngine.SocialPlatforms.GameCenter", "GcScoreData", kEngineAssemblyName)
{
    c.Field("m_Category", &GcScoreData::m_Category);
    // The halves are registered as they lie in the record; only Value() puts them together.
    c.Field("m_ValueLow", &GcScoreData::m_ValueLow);
    c.Field("m_ValueHigh", &GcScoreData::m_ValueHigh);
    c.Field("m_Date", &GcScoreData::m_Date);
    c.Field("m_FormattedValue", &GcScoreData::m_FormattedValue);
    c.Field("m_PlayerID", &GcScoreData::m_PlayerID);
    c.Field("m_Rank", &GcScoreData::m_Rank);
}
}  // namespace VornaEngine::SocialPlatforms::GameCenter
