// The scripts' social platform end to end: the managed platform's operations, the managed calls, the native
// side over the game services' stand-in (made available and answered by the tests), its two paths back to
// managed code (cache entries and array results at once on the completion's thread, the rest through the
// queue the player loop empties on the main thread), and the callbacks the scripts gave.

#include "Classes/Social/GameCenterPlatform.h"
#include "Platform/Social/GameServices.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Classes/Social/GameCenterDeliveries.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/SocialPlatforms/GameCenterPlatform.h"
#include "Scripts/Engine/SocialPlatforms/SocialPlatformData.h"
#include "Scripts/Engine/SocialPlatforms/SocialProfiles.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <thread>
#include <vector>

namespace gamecentertests
{
namespace SP = VornaEngine::SocialPlatforms;
namespace GC = VornaEngine::SocialPlatforms::GameCenter;

std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
void HeardA(bool value)
{
    Heard().push_back(std::string("A ") + (value ? "true" : "false"));
}
void HeardB(bool value)
{
    Heard().push_back(std::string("B ") + (value ? "true" : "false"));
}
dorvan::Array<SP::PlayerProfile*>* gProfiles = nullptr;
void HeardProfiles(dorvan::Array<SP::PlayerProfile*>* profiles)
{
    Heard().push_back("profiles " + std::to_string(profiles->Length()));
    gProfiles = profiles;
}
dorvan::Array<SP::ScoreEntry*>* gScores = nullptr;
void HeardScores(dorvan::Array<SP::ScoreEntry*>* scores)
{
    Heard().push_back("scores " + std::to_string(scores->Length()));
    gScores = scores;
}
dorvan::Array<SP::AchievementInfo*>* gInfos = nullptr;
void HeardInfos(dorvan::Array<SP::AchievementInfo*>* infos)
{
    Heard().push_back("descriptions " + std::to_string(infos->Length()));
    gInfos = infos;
}
dorvan::Array<SP::AchievementProgress*>* gAchievements = nullptr;
void HeardAchievements(dorvan::Array<SP::AchievementProgress*>* achievements)
{
    Heard().push_back("achievements " + std::to_string(achievements->Length()));
    gAchievements = achievements;
}

std::string Text(dorvan::String* text)
{
    return text != nullptr ? dorvan::ToUtf8(text) : "(null)";
}

// A w x h PNG of one colour.
social::Picture PictureOf(int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 200);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    social::Picture picture{width, height, std::vector<uint8_t>(size)};
    png_image_write_to_memory(&image, picture.png.data(), &size, 0, pixels.data(), 0, nullptr);
    return picture;
}

class GameCenterPlatformTest : public ScriptingSceneTest
{
protected:
    void RegisterFixtureClasses() override { RegisterTextureClasses(); }
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        SetGfxDevice(&m_Device);
        Reset();
        m_Platform = dorvan::New<GC::GameCenterPlatform>();
    }
    void TearDown() override
    {
        Reset();
        ScriptingSceneTest::TearDown();
        SetGfxDevice(nullptr);
    }
    static void Reset()
    {
        social::ResetGameServicesForTesting();
        GetGameCenterPlatform().ResetForTesting();
        GC::GameCenterPlatform::ResetState();
        ClearGameCenterCallbacks();
        Heard().clear();
        gProfiles = nullptr;
        gScores = nullptr;
        gAchievements = nullptr;
        gInfos = nullptr;
    }
    static GC::BoolCallback* A() { return GC::BoolCallback::Bind<&HeardA>(); }
    static GC::BoolCallback* B() { return GC::BoolCallback::Bind<&HeardB>(); }
    static std::string Taken()
    {
        std::string text;
        for (const std::string& line : Heard())
            text += (text.empty() ? "" : "; ") + line;
        Heard().clear();
        return text;
    }
    static std::vector<std::string> Pending(social::RequestKind kind)
    {
        std::vector<std::string> subjects;
        for (const social::PendingRequest& request : social::PendingRequestsForTesting())
            if (request.kind == kind)
                subjects.push_back(request.subject);
        return subjects;
    }
    static int DeliverAll()
    {
        int frames = 0;
        while (DeliverQueuedGameCenterCallback())
            ++frames;
        return frames;
    }
    void SignIn()
    {
        social::SetSignedInPlayerForTesting(social::LocalPlayer{"Farmer Ann", "G:1001", false});
        m_Platform->Authenticate(m_Platform->get_LocalPlayer(), A());  // signed in already: true at once
        ASSERT_EQ("A true", Taken());
    }

    ProgramOwningGfxDevice m_Device;
    GC::GameCenterPlatform* m_Platform = nullptr;
};

TEST_F(GameCenterPlatformTest, SigningIn)
{
    // Without the services the answer is false at once, and the local player has no name, identifier or
    // age limit whoever the platform knows.
    social::SetSignedInPlayerForTesting(social::LocalPlayer{"Farmer Ann", "G:1001", true});
    EXPECT_EQ("", Text(GC::GameCenterPlatform::Internal_UserName()));
    EXPECT_EQ("", Text(GC::GameCenterPlatform::Internal_UserID()));
    EXPECT_FALSE(GC::GameCenterPlatform::Internal_Underage());
    social::SetSignedInPlayerForTesting(std::nullopt);
    m_Platform->Authenticate(m_Platform->get_LocalPlayer(), A());
    EXPECT_EQ("A false", Taken());
    EXPECT_FALSE(m_Platform->get_LocalPlayer()->get_authenticated());

    social::ScopedServicesForTesting available;
    m_Platform->Authenticate(m_Platform->get_LocalPlayer(), A());
    EXPECT_EQ(1u, Pending(social::RequestKind::kSignIn).size());
    // The platform first shows its sign-in screen; the request goes on.
    social::Answer screen;
    screen.presentScreen = true;
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kSignIn, screen));
    EXPECT_EQ(std::vector<std::string>{"sign-in"}, social::TakeShownScreensForTesting());
    EXPECT_EQ(0, DeliverAll());
    EXPECT_EQ("", Taken());
    // The player signs in; the photo loads on another thread; the answer reaches the script on the main
    // thread, with the local player refreshed.
    social::SetSignedInPlayerForTesting(social::LocalPlayer{"Farmer Ann", "G:1001", true});
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kSignIn, {}));
    social::Answer photo;
    photo.picture = PictureOf(4, 2);
    std::thread([&] { EXPECT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kPhoto, photo)); }).join();
    EXPECT_EQ("", Taken()) << "not on the answering thread";
    EXPECT_EQ(1, DeliverAll());
    EXPECT_EQ("A true", Taken());
    SP::LocalPlayerProfile* user = m_Platform->get_LocalPlayer();
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_TRUE(user->get_underage());
    EXPECT_EQ("Farmer Ann", Text(user->get_userName()));
    EXPECT_EQ("G:1001", Text(user->get_id()));
    ASSERT_NE(nullptr, user->get_image());
    EXPECT_EQ(4, user->get_image()->get_width());
    EXPECT_EQ(2, user->get_image()->get_height());

    // Signed in already: true at once, without asking the platform.
    m_Platform->Authenticate(user, B());
    EXPECT_EQ("B true", Taken());
    EXPECT_TRUE(social::PendingRequestsForTesting().empty());

    // A failed sign-in answers false. The slot holds the last request's callback: both results reach it.
    social::SetSignedInPlayerForTesting(std::nullopt);
    m_Platform->Authenticate(user, nullptr);
    m_Platform->Authenticate(user, A());
    social::Answer failed;
    failed.error = "cancelled";
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kSignIn, failed));
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kSignIn, failed));
    EXPECT_EQ(2, DeliverAll());
    EXPECT_EQ("A false; A false", Taken());

    // An answer with an error while the player is signed in still loads the photo and answers true.
    m_Platform->Authenticate(user, A());
    social::SetSignedInPlayerForTesting(social::LocalPlayer{"Farmer Ann", "G:1001", true});
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kSignIn, failed));
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kPhoto, photo));
    EXPECT_EQ(1, DeliverAll());
    EXPECT_EQ("A true", Taken());

    // A photo whose bytes are no image gets the decoder's 8x8 error image, and nothing is reported.
    social::SetSignedInPlayerForTesting(std::nullopt);
    m_Platform->Authenticate(user, A());
    social::SetSignedInPlayerForTesting(social::LocalPlayer{"Farmer Ann", "G:1001", true});
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kSignIn, {}));
    social::Answer garbled;
    garbled.picture = social::Picture{6, 3, std::vector<uint8_t>(40, 0x5a)};
    {
        ConsoleCapture console;
        ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kPhoto, garbled));
        EXPECT_EQ(1, DeliverAll());
        EXPECT_TRUE(console.Reports().empty()) << console.Text();
    }
    EXPECT_EQ("A true", Taken());
    ASSERT_NE(nullptr, user->get_image());
    EXPECT_EQ(8, user->get_image()->get_width());
    EXPECT_EQ(8, user->get_image()->get_height());
}

// Signed out, the failure goes to the callback without a test for none: none raises the runtime's
// null-reference exception, and no request is made.
TEST_F(GameCenterPlatformTest, ASignedOutRequestWithoutACallbackRaises)
{
    social::ScopedServicesForTesting available;
    const auto raises = [](auto&& request) {
        try
        {
            request();
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            return std::string(thrown.Get()->GetClass()->name) == "NullReferenceException";
        }
        return false;
    };
    EXPECT_TRUE(raises([&] { m_Platform->ReportScore(1, dorvan::NewStringUtf8("farm.harvest"), nullptr); }));
    EXPECT_TRUE(raises([&] { m_Platform->ReportProgress(dorvan::NewStringUtf8("barn"), 10.0, nullptr); }));
    EXPECT_TRUE(raises([&] { m_Platform->LoadAchievements(nullptr); }));
    EXPECT_TRUE(raises([&] { m_Platform->LoadScores(dorvan::NewStringUtf8("farm.harvest"), nullptr); }));
    EXPECT_TRUE(social::PendingRequestsForTesting().empty());
}

TEST_F(GameCenterPlatformTest, FriendsAndPlayersWithTheirPhotos)
{
    social::ScopedServicesForTesting available;
    // Signed out: false at once.
    m_Platform->LoadFriends(m_Platform->get_LocalPlayer(), A());
    EXPECT_EQ("A false", Taken());
    SignIn();

    // No friends: true, and the friends stay empty.
    m_Platform->LoadFriends(m_Platform->get_LocalPlayer(), A());
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kFriends, {}));
    EXPECT_TRUE(Pending(social::RequestKind::kPlayers).empty()) << "no players to load";
    EXPECT_EQ(1, DeliverAll());
    EXPECT_EQ("A true", Taken());
    EXPECT_EQ(0u, m_Platform->get_LocalPlayer()->get_friends()->Length());

    // Players by identifier, each with a photo: one photo loads, the other fails and gets the placeholder.
    auto* ids = dorvan::NewArrayOf<dorvan::String*>(2);
    (*ids)[0] = dorvan::NewStringUtf8("G:7");
    (*ids)[1] = dorvan::NewStringUtf8("G:8");
    m_Platform->LoadUsers(ids, GC::ProfilesCallback::Bind<&HeardProfiles>());
    EXPECT_EQ(std::vector<std::string>{"G:7 G:8"}, Pending(social::RequestKind::kPlayers));
    social::Answer players;
    players.players = {social::Player{"Bo", "G:7", true}, social::Player{std::nullopt, "G:8", false}};
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kPlayers, players));
    EXPECT_EQ((std::vector<std::string>{"G:7", "G:8"}), Pending(social::RequestKind::kPhoto));
    EXPECT_EQ(2u, GC::GameCenterPlatform::s_UsersCache->Length()) << "the cache is filled at once";
    EXPECT_EQ("Bo", Text((*GC::GameCenterPlatform::s_UsersCache)[0]->get_userName()));
    EXPECT_EQ(nullptr, (*GC::GameCenterPlatform::s_UsersCache)[0]->get_image()) << "no image before its photo";
    social::Answer photo;
    photo.picture = PictureOf(3, 5);
    // A photo's image is set at once on the thread its answer comes on, which is attached for the call.
    std::thread([&] { EXPECT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kPhoto, photo)); }).join();
    ASSERT_NE(nullptr, (*GC::GameCenterPlatform::s_UsersCache)[0]->get_image());
    EXPECT_EQ(3, (*GC::GameCenterPlatform::s_UsersCache)[0]->get_image()->get_width());
    EXPECT_EQ(0, DeliverAll()) << "the trigger waits for every photo";
    social::Answer noPhoto;
    noPhoto.error = "no photo";
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kPhoto, noPhoto));
    EXPECT_EQ("", Taken()) << "the trigger is queued";
    EXPECT_EQ(1, DeliverAll());
    EXPECT_EQ("profiles 2", Taken());
    ASSERT_NE(nullptr, gProfiles);
    SP::PlayerProfile* bo = (*gProfiles)[0];
    SP::PlayerProfile* unnamed = (*gProfiles)[1];
    EXPECT_EQ("Bo", Text(bo->get_userName()));
    EXPECT_EQ("G:7", Text(bo->get_id()));
    EXPECT_TRUE(bo->get_isFriend());
    EXPECT_EQ(3, bo->get_image()->get_width());
    EXPECT_EQ("(null)", Text(unnamed->get_userName()));
    EXPECT_FALSE(unnamed->get_isFriend());
    EXPECT_EQ(76, unnamed->get_image()->get_width()) << "the placeholder";

    // An answer without players clears the cache to none before the trigger.
    m_Platform->LoadUsers(ids, GC::ProfilesCallback::Bind<&HeardProfiles>());
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kPlayers, {}));
    EXPECT_EQ(0u, GC::GameCenterPlatform::s_UsersCache->Length());
    EXPECT_EQ(1, DeliverAll());
    EXPECT_EQ("profiles 0", Taken());
}

TEST_F(GameCenterPlatformTest, AchievementsAndProgressReports)
{
    social::ScopedServicesForTesting available;
    m_Platform->ReportProgress(dorvan::NewStringUtf8("harvest.100"), 50.0, A());
    EXPECT_EQ("A false", Taken()) << "signed out";
    SignIn();

    m_Platform->LoadAchievements(GC::AchievementsCallback::Bind<&HeardAchievements>());
    social::Answer loaded;
    loaded.achievements = {social::Achievement{"harvest.100", 60.0, false, false, 86400.0},
                           social::Achievement{"barn", 100.0, true, true, 0.0}};
    {
        ConsoleCapture console;
        // The array result is invoked at once on the answering thread, attached for the call.
        std::thread([&] { EXPECT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kAchievements, loaded)); }).join();
        EXPECT_TRUE(console.Contains("Nr 0: harvest.100 - 0 - 1970-01-02 00:00:00 +0000"));
    }
    EXPECT_EQ("achievements 2", Taken());
    EXPECT_EQ(0, DeliverAll()) << "nothing queued";
    ASSERT_NE(nullptr, gAchievements);
    EXPECT_EQ("harvest.100", Text((*gAchievements)[0]->get_id()));
    EXPECT_DOUBLE_EQ(60.0, (*gAchievements)[0]->get_percentCompleted());
    EXPECT_TRUE((*gAchievements)[1]->get_completed());
    EXPECT_TRUE((*gAchievements)[1]->get_hidden());
    EXPECT_EQ("01/02/1970 00:00:00", Text(SP::SocialDateText((*gAchievements)[0]->get_lastReportedDate())));

    // With the achievements known a report is made against them at once and again after they are loaded
    // anew: not above the known percent, or an achievement already complete, is false without asking the
    // platform. The second result of each comes after its load.
    m_Platform->ReportProgress(dorvan::NewStringUtf8("harvest.100"), 60.0, A());
    m_Platform->ReportProgress(dorvan::NewStringUtf8("barn"), 100.0, B());
    EXPECT_TRUE(Pending(social::RequestKind::kReportAchievement).empty());
    EXPECT_EQ(2u, Pending(social::RequestKind::kAchievements).size()) << "each report loads the achievements again";
    DeliverAll();
    EXPECT_EQ("B false; B false", Taken()) << "both first results, to the last request's callback";
    {
        ConsoleCapture console;
        ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kAchievements, loaded));
        ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kAchievements, loaded));
    }
    DeliverAll();
    EXPECT_EQ("B false; B false", Taken()) << "every result reaches the last request's callback";
    // Above it: reported, with the banner setting; the report after the load finds the percent it set.
    m_Platform->ShowDefaultAchievementBanner(true);
    m_Platform->ReportProgress(dorvan::NewStringUtf8("harvest.100"), 80.0, A());
    EXPECT_EQ(std::vector<std::string>{"harvest.100 80 banner"}, Pending(social::RequestKind::kReportAchievement));
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kReportAchievement, {}));
    {
        ConsoleCapture console;
        ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kAchievements, loaded));
    }
    EXPECT_TRUE(Pending(social::RequestKind::kReportAchievement).empty());
    DeliverAll();
    EXPECT_EQ("A true; A false", Taken());
    // A load that fails answers nothing.
    m_Platform->ReportProgress(dorvan::NewStringUtf8("harvest.100"), 90.0, A());
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kReportAchievement, {}));
    social::Answer failed;
    failed.error = "offline";
    {
        ConsoleCapture console;
        ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kAchievements, failed));
    }
    DeliverAll();
    EXPECT_EQ("A true", Taken());
}

// The descriptions fill the cache at once as the answer and each picture come; the trigger is queued after
// the last picture. A failed load queues the clear and the trigger, one a frame.
TEST_F(GameCenterPlatformTest, AchievementDescriptionsFillTheCacheAtOnceAndTriggerAfterTheLastPicture)
{
    social::ScopedServicesForTesting available;
    SignIn();
    m_Platform->LoadAchievementDescriptions(GC::AchievementInfosCallback::Bind<&HeardInfos>());
    social::Answer answer;
    answer.descriptions = {social::AchievementDescription{"barn", "Barn raiser", "Raised", "Raise a barn", false, 20},
                           social::AchievementDescription{"mill", "Miller", "Milled", "Mill", true, 5}};
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kDescriptions, answer));
    dorvan::Array<SP::AchievementInfo*>* cache = GC::GameCenterPlatform::s_AchievementDescriptionsCache;
    ASSERT_EQ(2u, cache->Length());
    EXPECT_EQ(20, (*cache)[0]->get_points());
    EXPECT_TRUE((*cache)[1]->get_hidden());
    EXPECT_EQ((std::vector<std::string>{"barn", "mill"}), Pending(social::RequestKind::kDescriptionImage));
    social::Answer picture;
    picture.picture = PictureOf(2, 2);
    std::thread([&] { EXPECT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kDescriptionImage, picture)); }).join();
    ASSERT_NE(nullptr, (*cache)[0]->get_image()) << "set at once on the answering thread";
    EXPECT_EQ(0, DeliverAll());
    social::Answer failed;
    failed.error = "no picture";
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kDescriptionImage, failed));
    EXPECT_EQ(nullptr, (*cache)[1]->get_image()) << "a failed picture gives no image";
    EXPECT_EQ(1, DeliverAll());
    EXPECT_EQ("descriptions 2", Taken());

    m_Platform->LoadAchievementDescriptions(GC::AchievementInfosCallback::Bind<&HeardInfos>());
    {
        ConsoleCapture console;
        social::Answer offline;
        offline.error = "offline";
        ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kDescriptions, offline));
        EXPECT_TRUE(console.Contains("Failed to load achievement descriptions offline\n")) << console.Text();
        EXPECT_TRUE(console.Reports().empty()) << "a log line, not an error report";
        EXPECT_EQ(2u, QueuedGameCenterCallbackCount());
        EXPECT_TRUE(DeliverQueuedGameCenterCallback());
        EXPECT_EQ(0u, GC::GameCenterPlatform::s_AchievementDescriptionsCache->Length()) << "the clear, in the first frame";
        EXPECT_EQ("", Taken());
        EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    }
    EXPECT_EQ("descriptions 0", Taken());
}

// Two reports made before either result: both results call the second request's callback, one a frame.
// The callback stays stored: a later result calls it again.
TEST_F(GameCenterPlatformTest, BothScoreReportsReachTheLastRequestsCallbackOneAFrame)
{
    social::ScopedServicesForTesting available;
    SignIn();
    m_Platform->ReportScore(3000000000LL, dorvan::NewStringUtf8("farm.harvest"), A());
    m_Platform->ReportScore(-1, dorvan::NewStringUtf8("farm.harvest"), B());
    EXPECT_EQ((std::vector<std::string>{"farm.harvest 3000000000", "farm.harvest -1"}), Pending(social::RequestKind::kReportScore));
    social::Answer refused;
    refused.error = "offline";
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kReportScore, refused));
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kReportScore, {}));
    EXPECT_EQ(2u, QueuedGameCenterCallbackCount());
    EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    EXPECT_EQ("B false", Taken()) << "the first frame";
    EXPECT_TRUE(DeliverQueuedGameCenterCallback());
    EXPECT_EQ("B true", Taken()) << "the next frame";
    GC::GameCenterPlatform::ScoreCallbackWrapper(true);
    EXPECT_EQ("B true", Taken()) << "called again by a later result";
}

// A load by leaderboard identifier asks for the first place of all time; scores that need more than 32
// bits, and negative ones, arrive whole through their two halves.
TEST_F(GameCenterPlatformTest, ScoresLoadThroughTheirHalves)
{
    social::ScopedServicesForTesting available;
    SignIn();
    m_Platform->LoadScores(dorvan::NewStringUtf8("farm.harvest"), GC::ScoresCallback::Bind<&HeardScores>());
    const std::vector<social::Leaderboard*> loads = social::PendingLoadsForTesting();
    ASSERT_EQ(1u, loads.size());
    EXPECT_EQ("farm.harvest", loads[0]->GetCategory());
    EXPECT_EQ(1, loads[0]->GetRangeLocation());
    EXPECT_EQ(1, loads[0]->GetRangeLength());
    EXPECT_EQ(2, loads[0]->GetTimeScope());
    social::LoadOutcome outcome;
    social::Score big;
    big.category = "farm.harvest";
    big.value = 3000000000LL;
    big.rank = 1;
    social::Score negative = big;
    negative.value = -1;
    negative.rank = 2;
    outcome.scores = {big, negative};
    big.playerID = "G:1";
    big.formattedValue = "3,000,000,000";
    outcome.scores[0] = big;
    {
        ConsoleCapture console;
        ASSERT_TRUE(social::FinishLoadForTesting(loads[0], outcome));
        // One log line per score, as it arrives.
        EXPECT_TRUE(console.Contains("Nr 0: G:1 - 3,000,000,000 - 1970-01-01 00:00:00 +0000\n")) << console.Text();
        EXPECT_TRUE(console.Contains("Nr 1: (null) - ")) << console.Text();
    }
    EXPECT_EQ("scores 2", Taken()) << "the array result is invoked at once";
    EXPECT_EQ(0, DeliverAll());
    ASSERT_NE(nullptr, gScores);
    EXPECT_EQ(3000000000LL, (*gScores)[0]->GetValue());
    EXPECT_EQ(-1, (*gScores)[1]->GetValue());

    // Through a leaderboard query: its scores, then the query's callback.
    SP::LeaderboardQuery* query = m_Platform->CreateLeaderboard();
    query->set_id(dorvan::NewStringUtf8("farm.harvest"));
    EXPECT_FALSE(m_Platform->IsLoading(query)) << "never loaded";
    m_Platform->LoadScoresOfQuery(query, A());
    EXPECT_TRUE(m_Platform->IsLoading(query));
    {
        ConsoleCapture console;
        ASSERT_TRUE(social::FinishLoadForTesting(social::PendingLoadsForTesting().at(0), outcome));
    }
    DeliverAll();
    EXPECT_EQ("A true", Taken());
    ASSERT_NE(nullptr, query->m_Scores);
    EXPECT_EQ(3000000000LL, (*query->m_Scores)[0]->GetValue());
    EXPECT_FALSE(m_Platform->IsLoading(query));
}

TEST_F(GameCenterPlatformTest, ScreensAndResetGoToThePlatform)
{
    // Without the services the screens and the reset do nothing and answer nothing.
    m_Platform->ShowAchievementsUI();
    m_Platform->ShowLeaderboardUIFor(dorvan::NewStringUtf8("farm.harvest"), 1);
    m_Platform->ResetAllAchievements(A());
    EXPECT_TRUE(social::TakeShownScreensForTesting().empty());
    EXPECT_EQ(0, DeliverAll());
    EXPECT_EQ("", Taken());

    social::ScopedServicesForTesting available;
    m_Platform->ShowAchievementsUI();
    m_Platform->ShowLeaderboardUI();
    m_Platform->ShowLeaderboardUIFor(dorvan::NewStringUtf8("farm.harvest"), 1);
    m_Platform->ShowLeaderboardUIFor(dorvan::NewStringUtf8(""), 1);
    EXPECT_EQ((std::vector<std::string>{"achievements", "leaderboard", "leaderboard farm.harvest 1", "leaderboard"}),
              social::TakeShownScreensForTesting());
    m_Platform->ResetAllAchievements(A());
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kResetAchievements, {}));
    DeliverAll();
    EXPECT_EQ("A true", Taken());
}

// The exchange records' conversions and the data classes' text forms.
TEST_F(GameCenterPlatformTest, RecordsConvertIntoTheDataClasses)
{
    GC::GcUserProfileData profile{};
    profile.userName = dorvan::NewStringUtf8("Bo");
    profile.userID = dorvan::NewStringUtf8("G:7");
    profile.isFriend = 2;  // only 1 counts
    SP::PlayerProfile* converted = GC::ToProfile(profile);
    EXPECT_FALSE(converted->get_isFriend());
    EXPECT_EQ(3, converted->get_state());
    EXPECT_EQ("G:7 - Bo - False - 3", Text(converted->ToString()));

    auto* array = dorvan::NewArrayOf<SP::PlayerProfile*>(1);
    {
        ConsoleCapture console;
        GC::AddToArray(profile, array, -1);
        GC::AddToArray(profile, array, 1);
        EXPECT_EQ(nullptr, (*array)[0]) << "outside the array: nothing stored";
    }
    GC::AddToArray(profile, array, 0);
    EXPECT_NE(nullptr, (*array)[0]);

    GC::GcAchievementData achievement{};
    achievement.m_Identifier = dorvan::NewStringUtf8("barn");
    achievement.m_PercentCompleted = 12.5;
    achievement.m_Hidden = 2;  // any nonzero counts
    achievement.m_LastReportedDate = 0;
    SP::AchievementProgress* progress = GC::ToAchievementProgress(achievement);
    EXPECT_TRUE(progress->get_hidden());
    EXPECT_FALSE(progress->get_completed());
    EXPECT_EQ("barn - 12.5 - False - True - 01/01/1970 00:00:00", Text(progress->ToString()));

    GC::GcAchievementDescriptionData description{};
    description.m_Identifier = dorvan::NewStringUtf8("barn");
    description.m_Title = dorvan::NewStringUtf8("Barn raiser");
    description.m_Hidden = 0;
    description.m_Points = 20;
    SP::AchievementInfo* info = GC::ToAchievementInfo(description);
    EXPECT_EQ(20, info->get_points());
    EXPECT_FALSE(info->get_hidden());

    SP::LeaderboardQuery* query = SP::LeaderboardQuery::New();
    EXPECT_EQ(1, query->get_range().from);
    EXPECT_EQ(10, query->get_range().count);
    EXPECT_EQ(2, query->get_timeScope());
    EXPECT_EQ(-1, query->m_LocalUserScore->m_Rank);
}
// The player loop hands the queued results to scripts at the end of each frame, one a frame.
class GameCenterPlayerLoopTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        social::ResetGameServicesForTesting();
        GetGameCenterPlatform().ResetForTesting();
        GC::GameCenterPlatform::ResetState();
        ClearGameCenterCallbacks();
        Heard().clear();
    }
    void TearDown() override
    {
        social::ResetGameServicesForTesting();
        GetGameCenterPlatform().ResetForTesting();
        GC::GameCenterPlatform::ResetState();
        ClearGameCenterCallbacks();
        PlayerFrameTest::TearDown();
    }
};

TEST_F(GameCenterPlayerLoopTest, TwoQueuedResultsReachScriptsInTwoFrames)
{
    social::ScopedServicesForTesting available;
    social::SetSignedInPlayerForTesting(social::LocalPlayer{"Farmer Ann", "G:1001", false});
    auto* platform = dorvan::New<GC::GameCenterPlatform>();
    platform->ResetAllAchievements(GC::BoolCallback::Bind<&HeardA>());
    platform->ResetAllAchievements(GC::BoolCallback::Bind<&HeardB>());
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kResetAchievements, {}));
    ASSERT_TRUE(social::AnswerRequestForTesting(social::RequestKind::kResetAchievements, {}));
    // Both results go to the callback stored last.
    Frame();
    EXPECT_EQ(std::vector<std::string>{"B true"}, Heard());
    Frame();
    EXPECT_EQ((std::vector<std::string>{"B true", "B true"}), Heard());
    Frame();
    EXPECT_EQ(2u, Heard().size());
}
}  // namespace gamecentertests
