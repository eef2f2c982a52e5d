#pragma once

// The social platform's data classes that scripts receive: a loaded score and the leaderboard query
// that a load fills.

#include "Platform/Dorvan/CoreLibrary/DateTime.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/SocialPlatforms/SocialProfiles.h"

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
    // The default player identifier, the current local time, no formatted value, rank -1.
    static ScoreEntry* New(dorvan::String* leaderboardID, int64_t value);
    void CtorShort(dorvan::String* leaderboardID, int64_t value);
    dorvan::String* ToString();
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
    static constexpr std::u16string_view kDefaultID = u"Invalid";

    bool m_Loading;
    ScoreEntry* m_LocalUserScore;
    uint32_t m_MaxRange;
    dorvan::Array<ScoreEntry*>* m_Scores;
    dorvan::String* m_Title;
    dorvan::Array<dorvan::String*>* m_UserIDs;  // the player filter
    dorvan::String* m_ID;
    int32_t m_UserScope;
    ScoreRange m_Range;
    int32_t m_TimeScope;

    static LeaderboardQuery* New();
    // Identifier and title the default literal, range (1, 10), player scope 0, time scope 2 (all time).
    void Ctor();
    dorvan::String* get_id() const { return m_ID; }
    void set_id(dorvan::String* value) { m_ID = value; }
    int32_t get_userScope() const { return m_UserScope; }
    void set_userScope(int32_t value) { m_UserScope = value; }
    ScoreRange get_range() const { return m_Range; }
    void set_range(ScoreRange value) { m_Range = value; }
    int32_t get_timeScope() const { return m_TimeScope; }
    void set_timeScope(int32_t value) { m_TimeScope = value; }
    void SetUserFilter(dorvan::Array<dorvan::String*>* userIDs) { m_UserIDs = userIDs; }
    dorvan::String* ToString();

    void SetLocalUserScore(ScoreEntry* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
    void SetScores(dorvan::Array<ScoreEntry*>* scores) { m_Scores = scores; }
    void SetTitle(dorvan::String* title) { m_Title = title; }
};

void RegisterSocialPlatformClasses();
}  // namespace VornaEngine::SocialPlatforms
