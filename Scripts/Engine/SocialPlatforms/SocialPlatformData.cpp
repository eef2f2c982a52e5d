#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Records/ExchangeRecords.h"
#include "Scripts/Engine/SocialPlatforms/GcLeaderboard.h"

namespace VornaEngine::SocialPlatforms
{
ScoreEntry* ScoreEntry::New(dorvan::String* leaderboardID, int64_t value, dorvan::String* userID, dorvan::DateTime date,
                            dorvan::String* formattedValue, int32_t rank)
{
    ScoreEntry* score = dorvan::New<ScoreEntry>();
    score->Ctor(leaderboardID, value, userID, date, formattedValue, rank);
    return score;
}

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

DORVAN_DEFINE_CLASS(ScoreEntry, "VornaEngine.SocialPlatforms", "ScoreEntry", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Date", &ScoreEntry::m_Date, dorvan::kFieldPrivate);
    c.Field("m_FormattedValue", &ScoreEntry::m_FormattedValue, dorvan::kFieldPrivate);
    c.Field("m_UserID", &ScoreEntry::m_UserID, dorvan::kFieldPrivate);
    c.Field("m_Rank", &ScoreEntry::m_Rank, dorvan::kFieldPrivate);
    c.Field("m_LeaderboardID", &ScoreEntry::m_LeaderboardID, dorvan::kFieldPrivate);
    c.Field("m_Value", &ScoreEntry::m_Value, dorvan::kFieldPrivate);
    c.Constructor<&ScoreEntry::Ctor>();
    c.Method<&ScoreEntry::GetLeaderboardID>("get_leaderboardID");
    c.Method<&ScoreEntry::SetLeaderboardID>("set_leaderboardID");
    c.Method<&ScoreEntry::GetValue>("get_value");
    c.Method<&ScoreEntry::SetValue>("set_value");
}

DORVAN_DEFINE_CLASS(LeaderboardQuery, "VornaEngine.SocialPlatforms", "LeaderboardQuery", kEngineAssemblyName,
                    dorvan::Object)
{
    c.Field("m_LocalUserScore", &LeaderboardQuery::m_LocalUserScore, dorvan::kFieldPrivate);
    c.Field("m_MaxRange", &LeaderboardQuery::m_MaxRange, dorvan::kFieldPrivate);
    c.Field("m_Scores", &LeaderboardQuery::m_Scores, dorvan::kFieldPrivate);
    c.Field("m_Title", &LeaderboardQuery::m_Title, dorvan::kFieldPrivate);
    c.Method<&LeaderboardQuery::SetLocalUserScore>("SetLocalUserScore");
    c.Method<&LeaderboardQuery::SetMaxRange>("SetMaxRange");
    c.Method<&LeaderboardQuery::SetScores>("SetScores");
    c.Method<&LeaderboardQuery::SetTitle>("SetTitle");
}

void RegisterSocialPlatformClasses()
{
    dorvan::RegisterClasses(
        {&ScoreEntry::StaticClass, &LeaderboardQuery::StaticClass, &GameCenter::GcLeaderboard::StaticClass});
}
}  // namespace VornaEngine::SocialPlatforms

namespace VornaEngine::SocialPlatforms::GameCenter
{
// Dates travel as whole seconds since 1970-01-01 00:00:00, of no particular time zone.
ScoreEntry* GcScoreData::ToScore() const
{
    static const int64_t kEpochTicks = dorvan::DateTime::FromParts(1970, 1, 1, 0, 0, 0).Ticks();
    const dorvan::DateTime date = dorvan::DateTime::FromTicks(kEpochTicks).AddSeconds(m_Date);
    return ScoreEntry::New(m_Category, Value(), m_PlayerID, date, m_FormattedValue, m_Rank);
}
}  // namespace VornaEngine::SocialPlatforms::GameCenter
