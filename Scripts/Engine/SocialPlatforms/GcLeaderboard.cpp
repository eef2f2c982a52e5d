/*
 * Connects one LeaderboardQuery with the native leaderboard loader. Requests go out through
 * InternalCall objects, which are bound by a full signature text and take the GcLeaderboard itself
 * as first argument. Results come back through the setters, which turn native score records into
 * ScoreEntry objects and replace what the query held. The query is fixed at construction, and the
 * setters skip their work when it is null. Finalize falls back on Dispose, so a native record is
 * also released when nobody disposed the object by hand.
 */
#include "Scripts/Engine/SocialPlatforms/GcLeaderboard.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"

namespace VornaEngine::SocialPlatforms::GameCenter
{
using dorvan::Array;
using dorvan::InternalCall;
using dorvan::String;

GcLeaderboard* GcLeaderboard::New(LeaderboardQuery* board)
{
    GcLeaderboard* leaderboard = dorvan::New<GcLeaderboard>();
    // Ctor sets only the query; the native pointer keeps the value that dorvan::New gave it.
    leaderboard->Ctor(board);
    return leaderboard;
}

void GcLeaderboard::SetScores(Array<GcScoreData>* scoreDatas)
{
    if (m_GenericLeaderboard == nullptr)
        return;
    dorvan::NullCheck(scoreDatas);
    const size_t length = scoreDatas->Length();
    // The query receives the new array only after the loop has filled it, in the order of the
    // records. No records give an empty array, not null, and earlier scores are replaced rather
    // than extended.
    Array<ScoreEntry*>* scores = dorvan::NewArrayOf<ScoreEntry*>(length);
    for (size_t i = 0; i < length; ++i)
        (*scores)[i] = (*scoreDatas)[i].ToScore();
    m_GenericLeaderboard->SetScores(scores);
}

void GcLeaderboard::SetLocalScore(GcScoreData scoreData)
{
    // The test also saves building a ScoreEntry that nobody would hold.
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetLocalUserScore(scoreData.ToScore());
}

void GcLeaderboard::SetMaxRange(uint32_t maxRange)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetMaxRange(maxRange);
}

void GcLeaderboard::SetTitle(String* title)
{
    // Replaces the placeholder title that the query's constructor set.
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(String* category, int32_t from, int32_t count, int32_t playerScope,
                                        int32_t timeScope)
{
    // Built on the first call and reused. The quoted parameter list has to agree with the
    // arguments after the instance, which the text does not mention.
    static InternalCall<void(GcLeaderboard*, String*, int32_t, int32_t, int32_t, int32_t)> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores(System.String,System.Int32,"
        "System.Int32,System.Int32,System.Int32)");
    s_Call(dorvan::NullCheck(this), category, from, count, playerScope, timeScope);
}

void GcLeaderboard::Internal_LoadScoresWithUsers(String* category, int32_t timeScope, Array<String*>* userIDs)
{
    static InternalCall<void(GcLeaderboard*, String*, int32_t, Array<String*>*)> s_Call(
        "VornaEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers(System.String,"
        "System.Int32,System.String[])");
    s_Call(dorvan::NullCheck(this), category, timeScope, userIDs);
}

bool GcLeaderboard::Loading()
{
    static InternalCall<bool(GcLeaderboard*)> s_Call("VornaEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading()");
    // Asks the native side on each call; the query's own m_Loading is neither read nor updated
    // here.
    return s_Call(dorvan::NullCheck(this));
}

void GcLeaderboard::Dispose()
{
    static InternalCall<void(GcLeaderboard*)> s_Call("VornaEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose()");
    s_Call(dorvan::NullCheck(this));
}

void GcLeaderboard::Finalize()
{
    // No managed flag records an earlier Dispose, so an object disposed by hand makes the native
    // call a second time here.
    Dispose();
}

DORVAN_DEFINE_CLASS(GcLeaderboard, "VornaEngine.SocialPlatforms.GameCenter", "GcLeaderboard", kEngineAssemblyName,
                    dorvan::Object)
{
    c.Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard, dorvan::kFieldPrivate);
    c.Field("m_GenericLeaderboard", &GcLeaderboard::m_GenericLeaderboard, dorvan::kFieldPrivate);
    c.Constructor<&GcLeaderboard::Ctor>();
    c.Method<&GcLeaderboard::Contains>("Contains");
    // The native side finds the four setters by these strings, so renaming one here breaks the
    // delivery of results.
    c.Method<&GcLeaderboard::SetScores>("SetScores");
    c.Method<&GcLeaderboard::SetLocalScore>("SetLocalScore");
    c.Method<&GcLeaderboard::SetMaxRange>("SetMaxRange");
    c.Method<&GcLeaderboard::SetTitle>("SetTitle");
    c.Method<&GcLeaderboard::Internal_LoadScores>("Internal_LoadScores");
    c.Method<&GcLeaderboard::Internal_LoadScoresWithUsers>("Internal_LoadScoresWithUsers");
    c.Method<&GcLeaderboard::Loading>("Loading");
    c.Method<&GcLeaderboard::Dispose>("Dispose");
    c.Finalizer<&GcLeaderboard::Finalize>();
}
}  // namespace VornaEngine::SocialPlatforms::GameCenter
