#pragma once

// The social platform's data classes that scripts receive: a loaded score and the leaderboard query
// that a load fills.

#include "Platform/Dorvan/CoreLibrary/DateTime.h"
#include "Platform/Dorvan/Runtime.h"

#include <cstdint>

namespace VornaEngine::SocialPlatforms
{
class ScoreEntry : public dorvan::Object
{
    DORVAN_CLASS(ScoreEntry)
public:
    dorvan::DateTime m_Date;
    dorvan::String* m_FormattedValue;
    dorvan::String* m_UserID;
    int32_t m_Rank;
    dorvan::String* m_LeaderboardID;
    int64_t m_Value;

    static ScoreEntry* New(dorvan::String* leaderboardID, int64_t value, dorvan::String* userID, dorvan::DateTime date,
                           dorvan::String* formattedValue, int32_t rank);
    void Ctor(dorvan::String* leaderboardID, int64_t value, dorvan::String* userID, dorvan::DateTime date,
              dorvan::String* formattedValue, int32_t rank);

    dorvan::String* GetLeaderboardID() const { return m_LeaderboardID; }
    void SetLeaderboardID(dorvan::String* leaderboardID) { m_LeaderboardID = leaderboardID; }
    int64_t GetValue() const { return m_Value; }
    void SetValue(int64_t value) { m_Value = value; }
};

// What a leaderboard load fills in; the setters are for the engine's managed API only.
class LeaderboardQuery : public dorvan::Object
{
    DORVAN_CLASS(LeaderboardQuery)
public:
    ScoreEntry* m_LocalUserScore;
    uint32_t m_MaxRange;
    dorvan::Array<ScoreEntry*>* m_Scores;
    dorvan::String* m_Title;

    void SetLocalUserScore(ScoreEntry* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
    void SetScores(dorvan::Array<ScoreEntry*>* scores) { m_Scores = scores; }
    void SetTitle(dorvan::String* title) { m_Title = title; }
};

void RegisterSocialPlatformClasses();
}  // namespace VornaEngine::SocialPlatforms
