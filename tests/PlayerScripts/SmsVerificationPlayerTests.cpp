// The SMS binding on the player's own frame: the component on its game object sends requests through the
// plug-in to the service stand-in, whose answers come back through the native-to-script queue and the
// player loop's message delivery to `_callBack`, and from there to the screen's handler.

#include "Platform/SmsService/SmsService.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Network/Sms/SmsVerification.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A screen's handler: records "complete <action> <result>" and "error <action> <result>".
class SmsScreenHandler : public dorvan::Object, public GameNet::SmsVerificationHandler
{
    DORVAN_CLASS(SmsScreenHandler)
public:
    // The list is shared by all handler instances, so tests can read it without keeping the
    // handler. It is emptied in SetUp and again each time the results are taken.
    static std::vector<std::string>& Heard()
    {
        static std::vector<std::string> heard;
        return heard;
    }
    void OnComplete(int32_t action, dorvan::Object* result) override { Record("complete", action, result); }
    void OnError(int32_t action, dorvan::Object* result) override { Record("error", action, result); }

private:
    // The result is taken as a managed string, so action 1 with "getCodeSuccess" is kept as
    // "complete 1 getCodeSuccess".
    static void Record(const char* kind, int32_t action, dorvan::Object* result)
    {
        Heard().push_back(std::string(kind) + " " + std::to_string(action) + " " +
                          dorvan::ToUtf8(dorvan::As<dorvan::String>(result)));
    }
};

// The interface is declared to the managed class as well as in the C++ base list.
DORVAN_DEFINE_CLASS(SmsScreenHandler, "Game", "SmsScreenHandler", "Game", dorvan::Object)
{
    c.Implements<GameNet::SmsVerificationHandler>();
}

// The service is one shared instance, so its registration and outbox would carry over between
// tests; it is reset on both sides of each one.
class SmsVerificationPlayerTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        sms::SmsService::Shared().ResetForTesting();
        SmsScreenHandler::Heard().clear();
    }
    void TearDown() override
    {
        sms::SmsService::Shared().ResetForTesting();
        PlayerFrameTest::TearDown();
    }
    std::vector<std::string> AssemblyNames() const override
    {
        return {"VornaEngine.dll", "", "Game.dll", "Assembly-CSharp.dll"};
    }
    void RegisterManagedClasses() override { dorvan::RegisterClasses({&SmsScreenHandler::StaticClass}); }

    // The name matters: native messages find their target by game object name, and the table test
    // below sends to "SmsHolder".
    GameNet::SmsVerification* PlaceVerification(const char* name)
    {
        auto* gameObject = VornaEngine::GameObject::New(dorvan::NewStringUtf8(name));
        return dorvan::As<GameNet::SmsVerification>(
            gameObject->AddComponent(dorvan::GetReflectionType(GameNet::SmsVerification::StaticClass())));
    }
    // On an inactive game object, which does not wake it.
    GameNet::SmsVerification* PlaceSleepingVerification()
    {
        // The last argument keeps the game object inactive; the managed component is then taken
        // from the native behaviour's instance.
        ScriptBehaviour* behaviour = AddScript(GameNet::SmsVerification::StaticClass(), nullptr, false);
        return dorvan::As<GameNet::SmsVerification>(reinterpret_cast<dorvan::Object*>(behaviour->GetInstance()));
    }

    // The service's answers to what was asked, delivered by the next frame.
    std::vector<std::string> AnswersAfterFrame()
    {
        // Waiting comes first, so that the answers are already queued when the frame delivers
        // them. The exchange empties the list, so a later call returns just what was heard since
        // this one.
        sms::SmsService::Shared().WaitUntilIdle();
        Frame();
        return std::exchange(SmsScreenHandler::Heard(), {});
    }

    static dorvan::String* S(const char* text) { return dorvan::NewStringUtf8(text); }
};

// Walks one verification through in order: register, ask for a code, commit a wrong one, then
// commit the right one. The last step depends on the code taken from the outbox after the second.
TEST_F(SmsVerificationPlayerTest, RequestsReachTheServiceAndResultsReachTheHandler)
{
    GameNet::SmsVerification* verification = PlaceVerification("SmsHolder");
    ASSERT_NE(verification, nullptr);
    auto* handler = dorvan::New<SmsScreenHandler>();
    verification->SetHandler(handler);
    verification->Init(verification->appKey, verification->appSecret, verification->flag);
    EXPECT_TRUE(sms::SmsService::Shared().IsRegistered());

    verification->GetVerificationCode(0, S("13800000000"), S("86"));
    EXPECT_EQ(AnswersAfterFrame(), std::vector<std::string>{"complete 1 getCodeSuccess"});
    ASSERT_EQ(sms::SmsService::Shared().Outbox().size(), 1u);
    // The code is made by the service, so the test reads it from the outbox to have a right value
    // to commit later.
    const std::string code = sms::SmsService::Shared().Outbox()[0].code;

    verification->CommitVerificationCode(S("0"), S("13800000000"), S("86"));
    std::vector<std::string> wrong = AnswersAfterFrame();
    ASSERT_EQ(wrong.size(), 1u);
    // With a start position of 0, rfind matches at the front or not at all, so this is a prefix
    // check. The result is JSON text, of which just the opening and the code 468 are held fixed.
    EXPECT_EQ(wrong[0].rfind("error 2 {", 0), 0u) << wrong[0];
    EXPECT_NE(wrong[0].find("\"code\":468"), std::string::npos) << wrong[0];

    // Requests are fire-and-forget: the version answers at once, the commit when the service is done,
    // so the two may arrive in either order.
    verification->CommitVerificationCode(S(code.c_str()), S("13800000000"), S("86"));
    verification->GetVersion();
    std::vector<std::string> answers = AnswersAfterFrame();
    // Sorting removes the arrival order from the comparison: "complete 2 ..." comes before
    // "complete 6 ..." whichever answer was first.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers,
              (std::vector<std::string>{"complete 2 commitVerificationCode", "complete 6 " + std::string(sms::kVersion)}));
}

// SetHandler is never called, so the answer reaches the component with nobody to pass it to, and
// the frame must still run through.
TEST_F(SmsVerificationPlayerTest, WithoutAHandlerResultsAreDropped)
{
    GameNet::SmsVerification* verification = PlaceVerification("SmsHolder");
    verification->GetVersion();
    EXPECT_TRUE(AnswersAfterFrame().empty());
}

// Status 1 goes to OnComplete, 2 to OnError, and 3 to neither. Numbers are converted loosely: the
// action "3" given as text becomes 3, and the status 1.4 counts as 1. Messages that are empty,
// null or of the wrong type must leave the handler uncalled.
TEST_F(SmsVerificationPlayerTest, ResultMessagesOfEveryShape)
{
    GameNet::SmsVerification* verification = PlaceVerification("SmsHolder");
    verification->SetHandler(dorvan::New<SmsScreenHandler>());
    struct Case
    {
        const char* message;
        const char* heard;  // "" for nothing
    } cases[] = {
        {R"({"action":1,"status":1,"res":"getCodeSuccess"})", "complete 1 getCodeSuccess"},
        {R"({"action":2,"status":2,"res":"{\"code\":468}"})", "error 2 {\"code\":468}"},
        {R"({"action":"3","status":1.4,"res":"x"})", "complete 3 x"},
        {R"({"action":1,"status":3,"res":"x"})", ""},
        {R"({})", ""},
        {"null", ""},
        {"", ""},
        {"[1]", ""},  // not an object: an invalid cast, which the delivery reports
        {R"({"status":"one"})", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // The message goes straight to the component's callback by object and method name, so
        // shapes the service itself would not send can be tried.
        SendNativeMessage("SmsHolder", "_callBack", c.message);
        Frame();
        std::vector<std::string> heard = std::exchange(SmsScreenHandler::Heard(), {});
        // An empty expected text is turned into an empty list, so these cases check that nothing
        // at all was recorded, not that an empty entry was.
        EXPECT_EQ(heard, *c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{});
    }
}

// The component exists but its game object never became active. Init must then leave the service
// unregistered, and the version request must bring no answer.
TEST_F(SmsVerificationPlayerTest, OperationsBeforeWakingDoNothing)
{
    GameNet::SmsVerification* verification = PlaceSleepingVerification();
    ASSERT_NE(verification, nullptr);
    verification->Init(S("key"), S("secret"), true);
    verification->GetVersion();
    EXPECT_FALSE(sms::SmsService::Shared().IsRegistered());
    EXPECT_TRUE(AnswersAfterFrame().empty());
}
}  // namespace
