#pragma once

// The social platform's data classes that scripts receive: a loaded score and the leaderboard query
// that a load fills.

#include "Platform/Dorvan/CoreLibrary/DateTime.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/SocialPlatforms/SocialProfiles.h"

#include <cstdint>

namespace VornaEngine
{
class Texture2D;
}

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

namespace VornaEngine::SocialPlatforms::GameCenter
{
// Records in which the native social-platform side hands players, achievements and scores over. Dates are
// whole seconds since 1970-01-01 00:00:00; a 64-bit score travels as two 32-bit halves.
struct GcUserProfileData
{
    DORVAN_CLASS(GcUserProfileData)
public:
    dorvan::String* userName;
    dorvan::String* userID;
    int32_t isFriend;  // 1 for a friend of the local player
    Texture2D* image;
};

struct GcAchievementDescriptionData
{
    DORVAN_CLASS(GcAchievementDescriptionData)
public:
    dorvan::String* m_Identifier;
    dorvan::String* m_Title;
    Texture2D* m_Image;
    dorvan::String* m_AchievedDescription;
    dorvan::String* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;
};

struct GcAchievementData
{
    DORVAN_CLASS(GcAchievementData)
public:
    dorvan::String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate;
};

struct GcScoreData
{
    DORVAN_CLASS(GcScoreData)
public:
    dorvan::String* m_Category;
    int32_t m_ValueLow;
    int32_t m_ValueHigh;
    int32_t m_Date;
    dorvan::String* m_FormattedValue;
    dorvan::String* m_PlayerID;
    int32_t m_Rank;

    // The high half's top bit is the sign; the low half counts as unsigned.
    int64_t Value() const
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(m_ValueHigh)) << 32) |
                                    static_cast<uint32_t>(m_ValueLow));
    }
    // The score that scripts receive; the date is 1970-01-01 00:00:00 plus the date field.
    ScoreEntry* ToScore() const;
};
}  // namespace VornaEngine::SocialPlatforms::GameCenter
