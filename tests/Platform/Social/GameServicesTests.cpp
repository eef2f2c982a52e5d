/*
 * Checks how game service requests are refused, held, answered and dropped, using testing hooks in
 * place of a real platform. While the services are available, a request with a handler stays
 * pending until an answer of its kind arrives or a reset drops it. Handlers run inside the call
 * that answers them, so results are checked right afterwards without waiting.
 */
#include "Platform/Social/GameServices.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using social::Answer;
using social::RequestKind;

struct GameServicesTest : ::testing::Test
{
    // The services keep their state outside the fixture, so without this reset pending requests
    // would leak into the next test.
    void TearDown() override { social::ResetGameServicesForTesting(); }
};

TEST_F(GameServicesTest, WithoutTheServicesEveryRequestIsRefusedAtOnce)
{
    std::vector<std::string> errors;
    // The refusal must reach the handler before StartRequest returns, as errors is compared on the
    // next statement.
    social::StartRequest(RequestKind::kReportScore, "farm.harvest 5", [&](const Answer& answer) {
        errors.push_back(answer.error.value_or("none"));
    });
    EXPECT_EQ((std::vector<std::string>{"The game services are not available."}), errors);
    EXPECT_TRUE(social::PendingRequestsForTesting().empty());
    social::SetSignedInPlayerForTesting(social::LocalPlayer{"Ann", "G:1", false});
    EXPECT_FALSE(social::SignedInPlayer().has_value()) << "nobody is signed in where there are no services";
    social::ShowScreen("achievements");
    EXPECT_TRUE(social::TakeShownScreensForTesting().empty());
}

TEST_F(GameServicesTest, RequestsWaitUntilAnsweredOnAnyThreadOldestOfAKindFirst)
{
    // The services count as available while this object lives, so it has to be a named local that
    // lasts the whole test.
    social::ScopedServicesForTesting available;
    std::vector<std::string> heard;
    social::StartRequest(RequestKind::kReportScore, "a 1", [&](const Answer&) { heard.push_back("a"); });
    social::StartRequest(RequestKind::kFriends, "", [&](const Answer& answer) { heard.push_back("friends " + std::to_string(answer.playerIDs.size())); });
    social::StartRequest(RequestKind::kReportScore, "b 2", [&](const Answer&) { heard.push_back("b"); });
    social::StartRequest(RequestKind::kPhoto, "G:1", nullptr);  // no handler: nothing waits
    const std::vector<social::PendingRequest> pending = social::PendingRequestsForTesting();
    ASSERT_EQ(3u, pending.size());
    EXPECT_EQ("b 2", pending[2].subject);
    EXPECT_TRUE(heard.empty());
    Answer friends;
    friends.playerIDs = {"G:2", "G:3"};
    // The first score answer goes to "a", the older of the two score requests, leaving "b" for the
    // one after the join. Joining at once also lets both threads append to heard without a lock.
    std::thread([&] {
        EXPECT_TRUE(social::AnswerRequestForTesting(RequestKind::kReportScore, {}));
        EXPECT_TRUE(social::AnswerRequestForTesting(RequestKind::kFriends, friends));
    }).join();
    EXPECT_TRUE(social::AnswerRequestForTesting(RequestKind::kReportScore, {}));
    EXPECT_FALSE(social::AnswerRequestForTesting(RequestKind::kReportScore, {})) << "each answers once";
    EXPECT_EQ((std::vector<std::string>{"a", "friends 2", "b"}), heard);
}

TEST_F(GameServicesTest, ASignInAskingForItsScreenWaitsForItsFinalAnswer)
{
    social::ScopedServicesForTesting available;
    int answers = 0;
    social::StartRequest(RequestKind::kSignIn, "", [&](const Answer&) { ++answers; });
    Answer screen;
    // An answer with presentScreen set calls the handler but keeps the request pending. The final
    // answer calls it again and removes it, hence two calls for one request.
    screen.presentScreen = true;
    EXPECT_TRUE(social::AnswerRequestForTesting(RequestKind::kSignIn, screen));
    EXPECT_EQ(1u, social::PendingRequestsForTesting().size());
    EXPECT_TRUE(social::AnswerRequestForTesting(RequestKind::kSignIn, {}));
    EXPECT_TRUE(social::PendingRequestsForTesting().empty());
    EXPECT_EQ(2, answers);
    // Dropped requests never answer.
    social::StartRequest(RequestKind::kSignIn, "", [&](const Answer&) { ++answers; });
    // The reset discards the request without calling its handler, so the count stays at 2 and no
    // sign-in is left to answer.
    social::ResetGameServicesForTesting();
    EXPECT_FALSE(social::AnswerRequestForTesting(RequestKind::kSignIn, {}));
    EXPECT_EQ(2, answers);
}
}  // namespace
