// A leaderboard load from the managed call through the platform stand-in and back into the managed
// query, with the engine's own native side (registered with the engine's managed calls).

#include "Scripts/Engine/SocialPlatforms/GcLeaderboard.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Social/SocialServices.h"
#include "Classes/Social/GameCenterDeliveries.h"
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <thread>

namespace gcleaderboardtest
{
using dorvan::DateTime;
using VornaEngine::SocialPlatforms::LeaderboardQuery;
using VornaEngine::SocialPlatforms::ScoreEntry;
using VornaEngine::SocialPlatforms::GameCenter::GcLeaderboard;
using VornaEngine::SocialPlatforms::GameCenter::GcScoreData;

// Managed code that disposes the load from inside the first entry point the native side invokes; the
// native side must not touch the released record afterwards.
class DisposingLeaderboard : public GcLeaderboard
{
    DORVAN_CLASS(DisposingLeaderboard)
public:
    // Disposing first clears m_InternalLeaderboard while the completion that invoked this method
    // is still on the stack. The base call afterwards still works because it writes to the stored
    // query, which Dispose leaves in place.
    void SetScores(dorvan::Array<GcScoreData>* scoreDatas)
    {
        Dispose();
        GcLeaderboard::SetScores(scoreDatas);
    }
};
// The base class is passed here as well as in the C++ declaration.
DORVAN_DEFINE_CLASS(DisposingLeaderboard, "Test.Social", "DisposingLeaderboard", "Test.Social", GcLeaderboard)
{
    // The native side finds its entry points by name, so this registration is what makes a
    // completion run the disposing override. Without it the record would survive the delivery and
    // the test below would not exercise a release in mid-call.
    c.Method<&DisposingLeaderboard::SetScores>("SetScores");
}

namespace
{
// Tick count of 1970-01-01 00:00:00, the zero point of the platform's dates. A platform date of
// 86400 seconds therefore becomes kEpochTicks + 86400 * kTicksPerSecond, one day later.
constexpr int64_t kEpochTicks = 621355968000000000;
constexpr int64_t kTicksPerSecond = 10000000;

dorvan::String* S(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

// Null is given a visible text of its own, so a failed comparison can tell a missing string from
// an empty one.
std::string Text(const dorvan::String* text)
{
    return text != nullptr ? dorvan::ToUtf8(text) : std::string("<null>");
}

// Builds a score as the platform reports it: the date is in seconds from 1970 and may be negative
// or fractional, and an empty player means that no identifier was supplied. The formatted text is
// derived from the value, so 42 gives "42 bushels".
social::Score PlatformScore(int64_t value, double date, std::optional<std::string> player, int32_t rank)
{
    return social::Score{"farm.harvest", value, date, std::to_string(value) + " bushels", std::move(player), rank};
}

// The one platform leaderboard with a pending load.
social::Leaderboard* OnlyPendingLoad()
{
    const std::vector<social::Leaderboard*> pending = social::PendingLoadsForTesting();
    // Null stands for no pending load as well as for several. A non-null result thus proves that
    // exactly one load is pending, which the tests use to show that an older one has gone.
    return pending.size() == 1 ? pending[0] : nullptr;
}

TEST(GcLeaderboardTest, AFinishedLoadFillsTheQueryThroughTheEntryPointsInvokedByName)
{
    social::ScopedServicesForTesting available;
    LeaderboardQuery* query = dorvan::New<LeaderboardQuery>();
    GcLeaderboard* load = GcLeaderboard::New(query);
    EXPECT_FALSE(load->Loading()) << "nothing started yet";
    // The four numbers differ from each other so that a swapped argument shows up below: range
    // start 11, range length 5, player scope 1, time scope 2.
    load->Internal_LoadScores(S("farm.harvest"), 11, 5, 1, 2);
    ASSERT_NE(load->m_InternalLeaderboard, nullptr) << "the native record is kept in the managed object";
    EXPECT_TRUE(load->Loading());
    social::Leaderboard* platform = OnlyPendingLoad();
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->GetCategory(), "farm.harvest");
    EXPECT_EQ(platform->GetRangeLocation(), 11);
    EXPECT_EQ(platform->GetRangeLength(), 5);
    EXPECT_EQ(platform->GetPlayerScope(), 1);
    EXPECT_EQ(platform->GetTimeScope(), 2);

    social::LoadOutcome outcome;
    // The first value needs more than 32 bits, so it only survives if both halves are carried
    // over. The second score combines a negative value, a date before 1970 with a fraction, and no
    // player.
    outcome.scores = {PlatformScore(3000000000LL, 0.0, "p1", 1), PlatformScore(-1, -1.7, std::nullopt, 2)};
    outcome.localPlayerScore = PlatformScore(42, 86400.0, "me", 17);
    outcome.maxRange = 4000000000u;  // above the signed range: it travels as an unsigned value
    outcome.title = "Harvest";
    {
        ConsoleCapture console;
        // Completion runs within this call: it logs each score and fills the query before
        // returning. What remains for later is the queued callback.
        ASSERT_TRUE(social::FinishLoadForTesting(platform, outcome));
        EXPECT_TRUE(console.Contains("Nr 0: p1 - 3000000000 bushels - 1970-01-01 00:00:00 +0000"));
        // A missing player is logged as (null), and -1.7 seconds is cut towards zero to -1, giving
        // 23:59:59. Rounding down would have given 23:59:58.
        EXPECT_TRUE(console.Contains("Nr 1: (null) - -1 bushels - 1969-12-31 23:59:59 +0000"));
    }
    EXPECT_FALSE(load->Loading());
    // The results reach the query at once; the platform's callback is queued for the main thread.
    ASSERT_NE(query->m_Scores, nullptr) << "filled at completion";
    // The count is exact, so a callback left in the queue by earlier code would fail here. Tests
    // that finish a load also deliver its callback for this reason.
    EXPECT_EQ(QueuedGameCenterCallbackCount(), 1u);
    EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    EXPECT_FALSE(DeliverQueuedGameCenterCallback()) << "one queued entry";

    ASSERT_NE(query->m_Scores, nullptr);
    ASSERT_EQ(query->m_Scores->Length(), 2u);
    ScoreEntry* first = (*query->m_Scores)[0];
    ScoreEntry* second = (*query->m_Scores)[1];
    EXPECT_EQ(first->GetValue(), 3000000000LL);
    EXPECT_EQ(Text(first->GetLeaderboardID()), "farm.harvest");
    EXPECT_EQ(Text(first->m_UserID), "p1");
    EXPECT_EQ(Text(first->m_FormattedValue), "3000000000 bushels");
    EXPECT_EQ(first->m_Rank, 1);
    EXPECT_EQ(first->m_Date.Ticks(), kEpochTicks);
    EXPECT_EQ(first->m_Date.Kind(), dorvan::DateTimeKind::kUnspecified);
    EXPECT_EQ(second->GetValue(), -1);
    EXPECT_EQ(second->m_UserID, nullptr) << "no player identifier from the platform";
    // Same cut as in the log: -1.7 becomes -1 second, so the tick count is one second below the
    // epoch, not 1.7 or 2.
    EXPECT_EQ(second->m_Date.Ticks(), kEpochTicks - kTicksPerSecond) << "the platform date is cut to whole seconds";
    ASSERT_NE(query->m_LocalUserScore, nullptr);
    EXPECT_EQ(query->m_LocalUserScore->GetValue(), 42);
    EXPECT_EQ(query->m_LocalUserScore->m_Rank, 17);
    EXPECT_EQ(query->m_LocalUserScore->m_Date.Ticks(), kEpochTicks + 86400 * kTicksPerSecond);
    EXPECT_EQ(query->m_MaxRange, 4000000000u);
    EXPECT_EQ(Text(query->m_Title), "Harvest");

    load->Dispose();
    EXPECT_EQ(load->m_InternalLeaderboard, nullptr);
    load->Dispose();  // a second release does nothing
    // Loading must cope with a released record and answers false when there is none.
    EXPECT_FALSE(load->Loading());
}

TEST(GcLeaderboardTest, WithoutALocalPlayerScoreTheLocalScoreStaysAndAFailedLoadFillsNothing)
{
    social::ScopedServicesForTesting available;
    LeaderboardQuery* query = dorvan::New<LeaderboardQuery>();
    ScoreEntry* earlier = ScoreEntry::New(S("farm.harvest"), 7, S("me"), DateTime::FromTicks(kEpochTicks), S("7"), 3);
    // A score stored beforehand makes the difference visible between leaving the local score alone
    // and overwriting it with null.
    query->SetLocalUserScore(earlier);
    GcLeaderboard* load = GcLeaderboard::New(query);

    load->Internal_LoadScores(S("farm.harvest"), 1, 10, 0, 2);
    // Success with no scores and no local player score. The score array and title are still
    // delivered; the local score entry point has nothing to deliver.
    social::LoadOutcome empty;
    empty.title = "Harvest";
    ASSERT_TRUE(social::FinishLoadForTesting(OnlyPendingLoad(), empty));
    EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    ASSERT_NE(query->m_Scores, nullptr);
    EXPECT_EQ(query->m_Scores->Length(), 0u) << "an empty score array is stored";
    // Compares the object itself, so a copy with equal contents would fail too.
    EXPECT_EQ(query->m_LocalUserScore, earlier);
    EXPECT_EQ(Text(query->m_Title), "Harvest");

    // A fresh query is needed, since the first one already holds an array and a title and could
    // not show that nothing was written.
    LeaderboardQuery* failedQuery = dorvan::New<LeaderboardQuery>();
    GcLeaderboard* failed = GcLeaderboard::New(failedQuery);
    failed->Internal_LoadScores(S("farm.harvest"), 1, 10, 0, 2);
    social::LoadOutcome error;
    // Scores and a title accompany the error on purpose: the null checks below then prove that the
    // error suppresses them, not that there was nothing to deliver.
    error.scores = {PlatformScore(1, 0.0, "p1", 1)};
    error.title = "Harvest";
    error.error = "The network is down.";
    ConsoleCapture console;
    ASSERT_TRUE(social::FinishLoadForTesting(OnlyPendingLoad(), error));
    EXPECT_TRUE(console.Contains("Failed to load scores The network is down.\n"));
    EXPECT_TRUE(console.Reports().empty()) << "a log line, not an error report";
    // A failed load still queues its callback, so it has to be taken out here as after a success.
    EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    EXPECT_EQ(failedQuery->m_Scores, nullptr);
    EXPECT_EQ(failedQuery->m_Title, nullptr);
    load->Dispose();
    failed->Dispose();
}

TEST(GcLeaderboardTest, ALoadWithUsersAsksForTheFirstTenRanksOfThosePlayers)
{
    social::ScopedServicesForTesting available;
    GcLeaderboard* load = GcLeaderboard::New(dorvan::New<LeaderboardQuery>());
    // Index 1 is left null. It reaches the platform as an empty string instead of being dropped,
    // so the other players keep their positions.
    auto* players = dorvan::NewArrayOf<dorvan::String*>(3);
    (*players)[0] = S("p1");
    (*players)[2] = S("p3");
    load->Internal_LoadScoresWithUsers(S("farm.harvest"), 1, players);
    social::Leaderboard* platform = OnlyPendingLoad();
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->GetPlayerIDs(), (std::vector<std::string>{"p1", "", "p3"}));
    // The caller supplies no range or player scope in this form. The fixed request is start 1,
    // length 10 and player scope 0, while the middle argument is the time scope.
    EXPECT_EQ(platform->GetRangeLocation(), 1);
    EXPECT_EQ(platform->GetRangeLength(), 10);
    EXPECT_EQ(platform->GetPlayerScope(), 0);
    EXPECT_EQ(platform->GetTimeScope(), 1);

    // A second load replaces the first one's record; the first load is released and never completes.
    load->Internal_LoadScoresWithUsers(S("farm.harvest"), 0, nullptr);
    // The earlier pointer belongs to the replaced record, so it must be fetched again. Had the
    // first load stayed pending there would be two, and the helper would return null.
    platform = OnlyPendingLoad();
    ASSERT_NE(platform, nullptr);
    // A null player array is accepted and becomes an empty list.
    EXPECT_TRUE(platform->GetPlayerIDs().empty());
    load->Dispose();
    EXPECT_TRUE(social::PendingLoadsForTesting().empty());
}

TEST(GcLeaderboardTest, WhereTheServicesAreUnavailableNothingLoads)
{
    // No scoped services object is created in this test, and the check guards against one still
    // being active from elsewhere.
    ASSERT_FALSE(social::ServicesAvailable());
    GcLeaderboard* load = GcLeaderboard::New(dorvan::New<LeaderboardQuery>());
    load->Internal_LoadScores(S("farm.harvest"), 1, 10, 0, 2);
    // A record is created even though nothing can load, so Dispose is still required to release
    // it.
    EXPECT_NE(load->m_InternalLeaderboard, nullptr);
    EXPECT_FALSE(load->Loading());
    EXPECT_TRUE(social::PendingLoadsForTesting().empty());
    load->Dispose();
    load->Dispose();
    EXPECT_EQ(load->m_InternalLeaderboard, nullptr);
}

TEST(GcLeaderboardTest, DisposingFromInsideAnEntryPointEndsTheDeliveryThere)
{
    social::ScopedServicesForTesting available;
    LeaderboardQuery* query = dorvan::New<LeaderboardQuery>();
    auto* load = dorvan::New<DisposingLeaderboard>();
    // GcLeaderboard::New would create the base class, whose SetScores does not dispose. The
    // derived object is therefore allocated first and its constructor run by hand.
    load->Ctor(query);
    load->Internal_LoadScores(S("farm.harvest"), 1, 10, 0, 2);
    social::LoadOutcome outcome;
    outcome.scores = {PlatformScore(5, 0.0, "p1", 1)};
    outcome.localPlayerScore = outcome.scores[0];
    outcome.maxRange = 9;
    outcome.title = "Harvest";
    ConsoleCapture console;
    ASSERT_TRUE(social::FinishLoadForTesting(OnlyPendingLoad(), outcome));
    // Shows that the override really ran during the completion, because nothing else in this test
    // disposes the load.
    EXPECT_EQ(load->m_InternalLeaderboard, nullptr);
    EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    ASSERT_NE(query->m_Scores, nullptr);
    EXPECT_EQ(query->m_Scores->Length(), 1u);
    // The later entries come from what the record held before the first call.
    EXPECT_EQ(query->m_MaxRange, 9u);
    EXPECT_EQ(Text(query->m_Title), "Harvest");
}

TEST(GcLeaderboardTest, ALoadFinishingOnAnotherThreadFillsTheQuery)
{
    social::ScopedServicesForTesting available;
    LeaderboardQuery* query = dorvan::New<LeaderboardQuery>();
    GcLeaderboard* load = GcLeaderboard::New(query);
    load->Internal_LoadScores(S("farm.harvest"), 1, 10, 0, 2);
    social::Leaderboard* platform = OnlyPendingLoad();
    social::LoadOutcome outcome;
    outcome.scores = {PlatformScore(12, 60.0, "p1", 1)};
    outcome.title = "Harvest";
    bool finished = false;
    ConsoleCapture console;
    bool attachedThere = false;
    // The thread starts without being attached to the managed runtime. Its results go into locals
    // captured by reference and are checked after join, which also guarantees that the writes are
    // finished before the main thread reads them.
    std::thread([&] {
        finished = social::FinishLoadForTesting(platform, outcome);
        // Asked on the same thread, after the completion, since attachment is a property of the
        // calling thread.
        attachedThere = dorvan_thread_current() != nullptr;
    }).join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(attachedThere) << "the thread is detached again after the completion";
    ASSERT_NE(query->m_Scores, nullptr) << "filled on the completion's thread, attached for it";
    EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    ASSERT_EQ(query->m_Scores->Length(), 1u);
    EXPECT_EQ((*query->m_Scores)[0]->GetValue(), 12);
    EXPECT_EQ(dorvan_thread_current() != nullptr, true) << "the main thread stays attached";
    load->Dispose();
}

// Every completion is delivered: a load disposed after it finished keeps its results, and its queued
// callback still comes. A load disposed before it finished never completes.
TEST(GcLeaderboardTest, AFinishedLoadDisposedBeforeItsFrameKeepsItsResults)
{
    social::ScopedServicesForTesting available;
    // Starts from an empty queue, because the last check of this test expects no callback to be
    // left.
    ClearGameCenterCallbacks();
    LeaderboardQuery* query = dorvan::New<LeaderboardQuery>();
    GcLeaderboard* load = GcLeaderboard::New(query);
    load->Internal_LoadScores(S("farm.harvest"), 1, 10, 0, 2);
    social::LoadOutcome outcome;
    outcome.scores = {PlatformScore(12, 60.0, "p1", 1)};
    ConsoleCapture console;
    ASSERT_TRUE(social::FinishLoadForTesting(OnlyPendingLoad(), outcome));
    // Disposed between completion and delivery: the query has its scores by now and the callback
    // sits in the queue, so neither depends on the record.
    load->Dispose();
    EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    ASSERT_NE(query->m_Scores, nullptr);
    EXPECT_EQ(query->m_Scores->Length(), 1u);

    GcLeaderboard* unfinished = GcLeaderboard::New(dorvan::New<LeaderboardQuery>());
    unfinished->Internal_LoadScores(S("farm.harvest"), 1, 10, 0, 2);
    // Disposing before completion withdraws the load from the platform's pending list, so no
    // callback is queued for it.
    unfinished->Dispose();
    EXPECT_TRUE(social::PendingLoadsForTesting().empty());
    EXPECT_FALSE(DeliverQueuedGameCenterCallback());
}

TEST(GcLeaderboardTest, TheFinaliserReleasesAPendingLoad)
{
    social::ScopedServicesForTesting available;
    GcLeaderboard* load = GcLeaderboard::New(dorvan::New<LeaderboardQuery>());
    load->Internal_LoadScores(S("farm.harvest"), 1, 10, 0, 2);
    ASSERT_NE(OnlyPendingLoad(), nullptr);
    ASSERT_NE(GcLeaderboard::StaticClass()->finalizer, nullptr);
    // Called directly so that the test does not depend on when a collection happens. The record
    // must be cleared as Dispose does, or a later release would act on it twice.
    GcLeaderboard::StaticClass()->finalizer(load);
    EXPECT_EQ(load->m_InternalLeaderboard, nullptr);
    EXPECT_TRUE(social::PendingLoadsForTesting().empty());
}

TEST(GcLeaderboardTest, EntryPointsWithoutAStoredQueryDoNothing)
{
    // A load may be built without a query. Each entry point must then return before using its
    // argument, which is why the null array below raises nothing.
    GcLeaderboard* load = GcLeaderboard::New(nullptr);
    GcScoreData record{};
    record.m_Category = S("farm.harvest");
    load->SetScores(nullptr);  // not even looked at
    load->SetLocalScore(record);
    load->SetMaxRange(3);
    load->SetTitle(S("Harvest"));
    EXPECT_EQ(load->m_GenericLeaderboard, nullptr);

    LeaderboardQuery* query = dorvan::New<LeaderboardQuery>();
    GcLeaderboard* withQuery = GcLeaderboard::New(query);
    // With a query stored the array is read, so null raises, whereas the empty array that follows
    // is valid and is stored as an empty result.
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { withQuery->SetScores(nullptr); }));
    withQuery->SetScores(dorvan::NewArrayOf<GcScoreData>(0));
    ASSERT_NE(query->m_Scores, nullptr);
    EXPECT_EQ(query->m_Scores->Length(), 0u);
}

TEST(GcLeaderboardTest, ContainsIsReferenceEquality)
{
    LeaderboardQuery* query = dorvan::New<LeaderboardQuery>();
    query->SetTitle(S("Harvest"));
    LeaderboardQuery* twin = dorvan::New<LeaderboardQuery>();
    // The twin shares the very same title string, leaving object identity as the difference that
    // Contains can detect.
    twin->SetTitle(query->m_Title);
    GcLeaderboard* load = GcLeaderboard::New(query);
    EXPECT_TRUE(load->Contains(query));
    EXPECT_FALSE(load->Contains(twin)) << "equal but distinct";
    EXPECT_FALSE(load->Contains(nullptr));
}

TEST(GcScoreDataTest, ConvertsValueHalvesAndDatesToAScore)
{
    struct Case
    {
        int32_t low, high, date;
        int64_t value, ticks;
    };
    // The low half counts as unsigned and the high half carries the sign: low 5 with high 1 gives
    // 4294967296 + 5 = 4294967301. If the first case's low half were sign-extended, it would yield
    // -1294967296 instead of 3000000000. Dates are signed seconds around 1970, and both 32-bit
    // extremes must be multiplied in 64 bits: 2147483647 * 10000000 + kEpochTicks =
    // 642830804470000000.
    const Case cases[] = {
        {static_cast<int32_t>(0xB2D05E00u), 0, 0, 3000000000LL, kEpochTicks},  // low half with its top bit set
        {-1, -1, 1, -1, kEpochTicks + kTicksPerSecond},
        {0, INT32_MIN, -1, INT64_MIN, kEpochTicks - kTicksPerSecond},
        {-1, INT32_MAX, INT32_MAX, INT64_MAX, 642830804470000000},
        {5, 1, INT32_MIN, (int64_t(1) << 32) + 5, 599881131520000000},
    };
    for (const Case& c : cases)
    {
        GcScoreData record{};
        record.m_Category = S("farm.harvest");
        record.m_ValueLow = c.low;
        record.m_ValueHigh = c.high;
        record.m_Date = c.date;
        record.m_FormattedValue = S("shown");
        record.m_PlayerID = S("p1");
        record.m_Rank = 4;
        ScoreEntry* score = record.ToScore();
        // The streamed halves, and the date on the next check, identify the failing row, as all
        // cases share this one loop body.
        EXPECT_EQ(score->GetValue(), c.value) << c.low << "/" << c.high;
        EXPECT_EQ(score->m_Date.Ticks(), c.ticks) << c.date;
        EXPECT_EQ(Text(score->GetLeaderboardID()), "farm.harvest");
        EXPECT_EQ(Text(score->m_UserID), "p1");
        EXPECT_EQ(Text(score->m_FormattedValue), "shown");
        EXPECT_EQ(score->m_Rank, 4);
    }
}
}  // namespace
}  // namespace gcleaderboardtest
