#pragma once

// A leaderboard load of the platform's social services for one leaderboard query: the managed calls
// start it and report whether it is still running; when it finishes, the native side fills the query
// through the entry points that it invokes by name (SetScores, SetLocalScore, SetMaxRange, SetTitle).

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"

#include <cstdint>

namespace VornaEngine::SocialPlatforms
{
class LeaderboardQuery;
}

namespace VornaEngine::SocialPlatforms::GameCenter
{
class GcLeaderboard : public dorvan::Object
{
    DORVAN_CLASS(GcLeaderboard)
public:
    void* m_InternalLeaderboard;  // the native record; null before a load and after Dispose
    LeaderboardQuery* m_GenericLeaderboard;

    static GcLeaderboard* New(LeaderboardQuery* board);
    void Ctor(LeaderboardQuery* board) { m_GenericLeaderboard = board; }
    // Reference equality: an equal but distinct query is not contained.
    bool Contains(LeaderboardQuery* board) const { return m_GenericLeaderboard == board; }

    // Without a stored query these do nothing (SetScores then does not look at the array; with a query,
    // a null array raises NullReferenceException).
    void SetScores(dorvan::Array<GcScoreData>* scoreDatas);
    void SetLocalScore(GcScoreData scoreData);
    void SetMaxRange(uint32_t maxRange);
    void SetTitle(dorvan::String* title);

    void Internal_LoadScores(dorvan::String* category, int32_t from, int32_t count, int32_t playerScope,
                             int32_t timeScope);
    void Internal_LoadScoresWithUsers(dorvan::String* category, int32_t timeScope, dorvan::Array<dorvan::String*>* userIDs);
    bool Loading();
    void Dispose();
    // Disposes; System.Object's finaliser, which would run next, does nothing.
    void Finalize();
};
}  // namespace VornaEngine::SocialPlatforms::GameCenter
