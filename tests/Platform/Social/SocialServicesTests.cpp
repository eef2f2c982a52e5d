/*
 * Drives leaderboard score loads from start to finish with the tests playing the platform.
 * ScopedServicesForTesting makes the services available for a scope, LoadScores puts the board
 * among the pending loads, and FinishLoadForTesting answers with a LoadOutcome. That answer fills
 * the board's properties and runs the completion the test gave, which copies its arguments into a
 * Received record or counts the call. A load can be finished once, and only while its board
 * exists.
 */
#include "Platform/Social/SocialServices.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using social::Leaderboard;

TEST(SocialServicesTest, UnavailableServicesMakeNoLeaderboard)
{
    EXPECT_FALSE(social::ServicesAvailable());
    EXPECT_EQ(Leaderboard::Create(), nullptr);
    EXPECT_EQ(Leaderboard::CreateWithPlayerIDs({"p1"}), nullptr);
    {
        // Has to be a named object: an unnamed temporary would be destroyed at the end of this
        // statement, and the checks below would run without the services.
        social::ScopedServicesForTesting available;
        EXPECT_TRUE(social::ServicesAvailable());
        EXPECT_NE(Leaderboard::Create(), nullptr);
    }
    EXPECT_FALSE(social::ServicesAvailable()) << "only for the scope";
}

// What a completion was given. The flag is kept apart from the text so that a null error pointer
// differs from an empty message.
struct Received
{
    int calls = 0;
    std::vector<social::Score> scores;
    std::string error;
    bool hadError = false;
};

TEST(SocialServicesTest, AFinishedLoadSetsTheLeaderboardAndRunsItsCompletionOnce)
{
    social::ScopedServicesForTesting available;
    std::unique_ptr<Leaderboard> board = Leaderboard::CreateWithPlayerIDs({"p1", "p2"});
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetPlayerIDs(), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_FALSE(board->IsLoading());
    Received received;
    board->LoadScores([&](const std::vector<social::Score>& scores, const std::string* error) {
        ++received.calls;
        received.scores = scores;
        received.hadError = error != nullptr;
    });
    EXPECT_TRUE(board->IsLoading());
    EXPECT_EQ(social::PendingLoadsForTesting(), (std::vector<Leaderboard*>{board.get()}));

    social::LoadOutcome outcome;
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so narrowing the score
    // anywhere on its way would fail the value check below.
    outcome.scores.push_back(social::Score{"farm.harvest", 3000000000LL, 86400.5, "3,000,000,000", "p1", 1});
    outcome.localPlayerScore = outcome.scores[0];
    outcome.maxRange = 120;
    outcome.title = "Harvest";
    EXPECT_TRUE(social::FinishLoadForTesting(board.get(), outcome));
    EXPECT_FALSE(board->IsLoading());
    EXPECT_EQ(received.calls, 1);
    ASSERT_EQ(received.scores.size(), 1u);
    EXPECT_EQ(received.scores[0].value, 3000000000LL);
    EXPECT_FALSE(received.hadError);
    EXPECT_EQ(board->GetMaxRange(), 120u);
    EXPECT_EQ(board->GetTitle(), "Harvest");
    ASSERT_TRUE(board->GetLocalPlayerScore().has_value());
    EXPECT_EQ(board->GetLocalPlayerScore()->rank, 1);
    EXPECT_FALSE(social::FinishLoadForTesting(board.get(), outcome)) << "nothing pending any more";
    EXPECT_EQ(received.calls, 1);
}

TEST(SocialServicesTest, AFailedLoadGivesTheErrorAndNoScores)
{
    social::ScopedServicesForTesting available;
    std::unique_ptr<Leaderboard> board = Leaderboard::Create();
    Received received;
    board->LoadScores([&](const std::vector<social::Score>& scores, const std::string* error) {
        ++received.calls;
        received.scores = scores;
        received.hadError = error != nullptr;
        if (error)
            received.error = *error;
    });
    social::LoadOutcome outcome;
    outcome.scores.resize(3);  // ignored: a failed load has no scores
    outcome.error = "The network is down.";
    // The platform may finish a load on any thread.
    std::thread([&] { EXPECT_TRUE(social::FinishLoadForTesting(board.get(), outcome)); }).join();
    // The join orders the other thread's writes to received before these reads, so no lock is
    // needed.
    EXPECT_EQ(received.calls, 1);
    EXPECT_TRUE(received.hadError);
    EXPECT_EQ(received.error, "The network is down.");
    EXPECT_TRUE(received.scores.empty());
}

TEST(SocialServicesTest, ALeaderboardGoneBeforeItsLoadFinishedNeverCompletes)
{
    social::ScopedServicesForTesting available;
    int calls = 0;
    std::unique_ptr<Leaderboard> kept = Leaderboard::Create();
    std::unique_ptr<Leaderboard> released = Leaderboard::Create();
    kept->LoadScores([&](const std::vector<social::Score>&, const std::string*) { ++calls; });
    // Adds 100 where the kept board adds 1, so the sum tells which completions ran: 1, 100 or 101.
    released->LoadScores([&](const std::vector<social::Score>&, const std::string*) { calls += 100; });
    // Taken before the reset, after which get() gives null. From then on it points to no live
    // board, and the test only passes it on without dereferencing it.
    Leaderboard* releasedAddress = released.get();
    released.reset();
    EXPECT_EQ(social::PendingLoadsForTesting(), (std::vector<Leaderboard*>{kept.get()}));
    EXPECT_FALSE(social::FinishLoadForTesting(releasedAddress, social::LoadOutcome{}));
    EXPECT_TRUE(social::FinishLoadForTesting(kept.get(), social::LoadOutcome{}));
    EXPECT_EQ(calls, 1);
}
}  // namespace
