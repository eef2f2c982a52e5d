// The start-up components on the player's frame: the start-up wait loads the next scene after 3
// seconds of game time, the home key quits on the device (the escape key does not), with or without a
// network client, the connection-lost panel, the music starter, the entry screen's intro wait, the
// root references and the text check.

#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Game/Screens/EntryScreen.h"
#include "Scripts/Game/Screens/RootRefs.h"
#include "Scripts/Game/Accounts/TextValidator.h"
#include "Scripts/Game/Screens/BackKeyQuit.h"
#include "Scripts/Game/Screens/ConnectionLostPanel.h"
#include "Scripts/Game/Screens/StartupLoader.h"
#include "Scripts/Game/Sound/MusicStarter.h"
#include "Scripts/Game/Sound/SoundManager.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Network/Client/NetManager.h"
#include "tests/Scripts/Game/GameSceneTest.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace FarmGame;
using VornaEngine::GameObject;
namespace Literals = FarmGame::Literals;

class StartupComponentsTest : public gametest::GameSceneTest
{
protected:
    // The input manager must be in the class registry before SetUp installs one.
    void RegisterFixtureClasses() override
    {
        GameSceneTest::RegisterFixtureClasses();
        InputManager::AddToClassRegistry();
    }
    void SetUp() override
    {
        GameSceneTest::SetUp();
        Install<InputManager>(kInputManager);
        // The quit request is global to the process, so it is cleared before a test and again
        // after it; otherwise one test's quit would satisfy or break the next test's check.
        SetQuitRequested(false);
    }
    void TearDown() override
    {
        SetQuitRequested(false);
        // These static pointers and the init hook outlive the scene and would otherwise lead the
        // next test to objects of this one.
        SoundManager::Instance = nullptr;
        ConnectionLostPanel::Instance = nullptr;
        RootRefs::Instance = nullptr;
        RootRefs::s_MainViewInit = nullptr;
        GameSceneTest::TearDown();
    }
    // The expected text must match the player's report exactly. The level is asked for by name, so
    // the index in it is -1.
    std::string LoadReport(const char* level) { return std::string("Level '") + level + "' (-1) couldn't be loaded"; }
};

TEST_F(StartupComponentsTest, TheStartupSceneLoadsTheNextAfterThreeSeconds)
{
    auto* loader = AddTo<StartupLoader>(Make("Startup"));
    loader->levelName = dorvan::NewStringUtf8(Literals::kGameLevel);
    EXPECT_EQ(StartupLoader::Instance, loader);
    RunFrame(0.1);  // the start hook begins the wait
    RunFrames(29, 0.1);  // 2.9 s
    EXPECT_EQ(Logged(LoadReport(Literals::kGameLevel)), 0);
    // Two more frames reach 3.1 s. The spare frame keeps the check clear of the rounding in a sum
    // of thirty steps of 0.1.
    RunFrames(2, 0.1);
    // The test scene has no build settings: the load is asked for and reported as missing.
    EXPECT_EQ(Logged(LoadReport(Literals::kGameLevel)), 1);
}

TEST_F(StartupComponentsTest, OnTheDeviceTheHomeKeyQuitsAndTheEscapeKeyDoesNot)
{
    AddTo<BackKeyQuit>(Make("Quit"));
    GameNet::NetManager::s_Instance = nullptr;  // never connected
    InputManager* input = GetInputManager();
    // Runs a first frame without any key, so that the component has started before input arrives.
    RunFrame();
    input->SetKeyState(BackKeyQuit::kEscapeKey, true);
    RunFrame();
    // Key presses last for one frame. Clearing them after the frame and then releasing the key
    // keeps the escape press out of the home key's frame.
    input->ResetFrameInput();
    input->SetKeyState(BackKeyQuit::kEscapeKey, false);
    // Checked before the home key is pressed, because the request stays set once made and would
    // hide which key caused it.
    EXPECT_FALSE(IsQuitRequested());
    input->SetKeyState(BackKeyQuit::kHomeKey, true);
    RunFrame();
    input->ResetFrameInput();
    EXPECT_TRUE(IsQuitRequested());
}

TEST_F(StartupComponentsTest, TheConnectionLostPanelShowsAndQuitsFromItsButton)
{
    // The component finds its panel and button by name, so the objects must be named and nested as
    // the literals say. The panel starts hidden, so that Show has something to change.
    GameObject* root = Make(Literals::kUiRootName);
    GameObject* panel = Make(Literals::kConnectionLostPath, root);
    GameObject* quit = Make(Literals::kConnectionLostQuitButton, panel);
    panel->SetActive(false);
    AddTo<ConnectionLostPanel>(Make("Lost"));
    // The panel is shown only after a frame, which gives the component's start hook time to run.
    RunFrame();
    ASSERT_NE(ConnectionLostPanel::Instance, nullptr);
    ConnectionLostPanel::Instance->Show();
    EXPECT_TRUE(panel->GetActiveSelf());
    // Calls the click handler through the button's relay, without a touch or a camera. The handler
    // hides the panel, logs the line and asks for the quit.
    Kiru::UIEventRelay::Get(quit)->OnClick();
    EXPECT_FALSE(panel->GetActiveSelf());
    EXPECT_EQ(Logged(Literals::kQuitLogLine), 1);
    EXPECT_TRUE(IsQuitRequested());
}

TEST_F(StartupComponentsTest, TheMusicStarterPlaysItsClipAtTheStoredEffectVolume)
{
    Attach<VornaEngine::AudioListener>(Make("Listener"));
    GameObject* holder = Make("Sound");
    Attach<VornaEngine::AudioSource>(holder);
    auto* sound = AddTo<SoundManager>(holder);
    dorvan::ClassOf<dorvan::Array<VornaEngine::AudioClip*>>();
    sound->clips = dorvan::NewArrayOf<VornaEngine::AudioClip*>(1);
    auto* clip = dorvan::Cast<VornaEngine::AudioClip>(ConstantClip(0.5f, 44100));
    clip->SetName(dorvan::NewStringUtf8(Literals::kChimeClip));
    sound->clips->Data()[0] = clip;
    sound->LoadClips();
    VornaEngine::PlayerPrefs::SetFloat(dorvan::NewStringUtf8(Literals::kEffectVolumeKey), 0.5f);
    // The starter plays from its first frame, so the clip table and the stored volume have to be
    // in place before it is added.
    auto* starter = AddTo<MusicStarter>(Make("Starter"));
    EXPECT_EQ(dorvan::ToUtf8(starter->clipName), Literals::kChimeClip);
    RunFrame();
    float peak = 0.0f;
    for (float sample : Mix(256))
        peak = std::max(peak, std::fabs(sample));
    // The clip's 0.5 at the stored effect volume of 0.5; at full volume the peak would be 0.5.
    EXPECT_NEAR(peak, 0.25f, 1e-3f);
}

TEST_F(StartupComponentsTest, TheEntryScreenShowsItsNextObjectAfterTheIntro)
{
    GameObject* intro = Make("Intro");
    auto* tween = Attach<Kiru::TweenPosition>(intro);
    // The tween's own end, delay included, would be at 0.5 + 1.0 = 1.5 s, but the next object is
    // due after 1.2 s. The frames below bracket that: still hidden at 1.1 s, shown by 1.3 s.
    tween->duration = 1.0f;
    tween->delay = 0.5f;
    GameObject* next = Make("Next");
    next->SetActive(false);
    auto* entry = AddTo<EntryScreen>(Make("Entry"));
    entry->introObject = intro;
    entry->nextObject = next;
    RunFrame(0.1);  // the start hook begins the wait
    RunFrames(11, 0.1);  // 1.1 s
    EXPECT_FALSE(next->GetActiveSelf());
    RunFrames(2, 0.1);
    EXPECT_TRUE(next->GetActiveSelf()) << "after 1.2 s";
}

TEST_F(StartupComponentsTest, TheRootReferencesFindTheRootAndStartTheMusic)
{
    GameObject* root = Make(Literals::kUiRootName);
    GameObject* child = Make(Literals::kRootChildName, root);
    GameObject* holder = Make("Sound");
    Attach<VornaEngine::AudioSource>(holder);
    AddTo<SoundManager>(holder);
    // The hook takes a lambda without captures, so its counter has to be static, and it is set
    // back to 0 for the case that the test runs more than once in a process.
    static int s_Inits = 0;
    s_Inits = 0;
    RootRefs::s_MainViewInit = [] { ++s_Inits; };
    auto* refs = AddTo<RootRefs>(Make("Refs"));
    // The instance and both references are resolved as soon as the component is added; other
    // scripts can use them before the first frame.
    EXPECT_EQ(RootRefs::Instance, refs);
    EXPECT_TRUE(VornaEngine::Object::OpEquality(refs->uiRoot, root));
    EXPECT_TRUE(VornaEngine::Object::OpEquality(refs->rootChild, child));
    RunFrame();
    // No clips loaded: the music object exists without a clip, the failure logged.
    EXPECT_TRUE(VornaEngine::Object::IsAlive(
        GameObject::Find(SoundManager::MusicObjectName(dorvan::NewStringUtf8(Literals::kMainMusicClip)))));
    EXPECT_EQ(s_Inits, 1);
}

TEST(TextValidator, MatchesThePatternSomewhere)
{
    // The pattern may match anywhere, which is why blanks around "abcd" do no harm. It needs an
    // unbroken run, though: four letters are enough, two are not, and "a-b-c-d" fails because its
    // letters stand alone.
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {{"farmer_1", true}, {"  abcd  ", true}, {"ab", false}, {"a-b-c-d", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TextValidator::IsValid(dorvan::NewStringUtf8(c.text)), c.valid) << c.text;
    // A null text is answered with false and does not raise an exception.
    EXPECT_FALSE(TextValidator::IsValid(nullptr));
}
}  // namespace

namespace
{
TEST_F(StartupComponentsTest, TheEntryScreensSceneOperations)
{
    GameObject* intro = Make("Intro");
    Attach<Kiru::TweenPosition>(intro);
    auto* second = Attach<Kiru::TweenPosition>(intro);
    // Two behaviours of one type sit on the intro object. ShowAll must reach the second of them,
    // so that one starts disabled.
    second->SetEnabled(false);
    GameObject* start = Make("Start");
    auto* button = Attach<Kiru::UIButton>(start);
    auto* collider = Attach<VornaEngine::BoxCollider>(start);
    auto* entry = AddTo<EntryScreen>(Make("Entry"));
    entry->introObject = intro;
    entry->startButton = start;
    dorvan::ClassOf<dorvan::Array<GameObject*>>();
    entry->shownObjects = dorvan::NewArrayOf<GameObject*>(3);
    for (int i = 0; i < 3; ++i)
    {
        entry->shownObjects->Data()[i] = Make("Shown");
        entry->shownObjects->Data()[i]->SetActive(false);
    }

    entry->DisableStartButton();
    EXPECT_FALSE(button->GetEnabled());
    EXPECT_FALSE(collider->GetEnabled());
    // Turning the collider back on leaves the button disabled: the two are switched together when
    // disabling but separately when enabling.
    entry->EnableStartCollider();
    EXPECT_TRUE(collider->GetEnabled());
    EXPECT_FALSE(button->GetEnabled());

    entry->ShowAll();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(entry->shownObjects->Data()[i]->GetActiveSelf());
    EXPECT_TRUE(second->GetEnabled()) << "the intro object's second behaviour";

    entry->StartLoading();
    RunFrame();
    EXPECT_EQ(Logged(std::to_string(Literals::kStartLoadingLogValue)), 1);
    EXPECT_EQ(Logged(LoadReport(Literals::kStartupLevel)), 1) << "the load is asked for (not in this scene's build)";
    // The start button's load goes to the start-up level, not straight to the game's level.
    EXPECT_EQ(Logged(LoadReport(Literals::kGameLevel)), 0);
}

TEST_F(StartupComponentsTest, AnEntryScreenWithoutAnIntroTweenStopsBeforeTheWait)
{
    GameObject* next = Make("Next");
    next->SetActive(false);
    auto* entry = AddTo<EntryScreen>(Make("Entry"));
    entry->introObject = Make("Bare Intro");
    entry->nextObject = next;
    // Three seconds is well past the 1.2 s wait, so the next object would be visible by now if the
    // wait had begun.
    RunFrames(30, 0.1);
    EXPECT_FALSE(next->GetActiveSelf());
    // The missing tween raises once and ends the entry screen's start; it is not tried again on
    // later frames.
    EXPECT_EQ(Reports().LinesContaining("NullReferenceException"), 1) << Reports().Text();
}
}  // namespace
