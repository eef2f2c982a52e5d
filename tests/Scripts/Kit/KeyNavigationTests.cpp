// Keys on the kit's objects under a live event camera: key navigation's cone, weights, constraints and Tab
// order choosing the next selection, and key bindings pressing, clicking and selecting their objects from
// scripted key states (with a modifier, and held back while an input field takes the keys).

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Interaction/UIKeyBinding.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Text/Localization.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UILocalizedText.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Kiru::UICamera;
using Kiru::UIKeyBinding;
using Kiru::UIKeyNavigation;

// The same numbers go to SetKeyState, to UIKeyBinding::keyCode and to UIKeyNavigation::OnKey, so a
// key scripted here matches the one a component polls or is told about.
constexpr int32_t kTab = 9;
constexpr int32_t kLeftShift = 304;
constexpr int32_t kKeyK = 107;

// Records the press and click notifications its object gets.
class KeyRecorder : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(KeyRecorder)
public:
    // One log serves every recorder, so entries from different objects keep their overall order.
    // It outlives a test, which is why SetUp clears it and tests clear it again between steps.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    // An entry is the object's name, a colon and the event, so a click on the object "ok" is
    // logged as "ok:click".
    void Put(const std::string& what) { Log().push_back(dorvan::ToUtf8(GetGameObject()->GetName()) + ":" + what); }
    void OnPressChange(bool down) { Put(down ? "press" : "release"); }
    void OnClicked() { Put("click"); }
};

DORVAN_DEFINE_CLASS(KeyRecorder, "KitTest", "KeyRecorder", "KitTest", VornaEngine::ScriptBehaviour)
{
    // Notifications are sent by method name, as in the Dispatch calls below, so these strings must
    // match the names the kit sends or the recorder logs nothing.
    c.Method<&KeyRecorder::OnPressChange>("OnPressChange");
    c.Method<&KeyRecorder::OnClicked>("OnClicked");
}

// Fixture with one live UICamera and an input manager whose keys the tests set by hand. The
// camera, the navigation list and the root list are statics that outlive a scene, so they are
// cleared both before and after each test.
class KeyNavigationTest : public kittest::KitSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        KitSceneTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&KeyRecorder::StaticClass});
    }
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        InputManager::AddToClassRegistry();
    }
    void SetUp() override
    {
        KeyRecorder::Log().clear();
        KitSceneTest::SetUp();
        // A class that already has a script asset is skipped, so the list can overlap with what
        // the base fixture creates.
        for (dorvan::Class* klass : {KeyRecorder::StaticClass(), Kiru::UIInput::StaticClass(),
                                     UIKeyBinding::StaticClass(), UIKeyNavigation::StaticClass(),
                                     Kiru::UIButtonKeys::StaticClass(), Kiru::UIButton::StaticClass(),
                                     UICamera::StaticClass(), Kiru::UILabel::StaticClass(),
                                     Kiru::UILocalizedText::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        CreateScreenManager();
        Install<InputManager>(kInputManager);
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        UICamera::ResetShared();
        UIKeyNavigation::s_List = nullptr;
        // Roots of earlier tests' scenes must not hear this one's broadcasts.
        Kiru::UIRootScaler::s_RootList = nullptr;
        // The desktop platform: keys are polled.
        UICamera::s_PlatformOverride = 2;
        // An orthographic size of 64 is half the view height, so 128 pixels show 128 world units
        // and one unit is one pixel. Navigation targets placed at 100 lie outside this view and
        // are still expected to be found.
        GetScreenManager()->SetScreenSize(128, 128);
        VornaEngine::GameObject* eye = Make("eye");
        VornaEngine::Camera* camera = eye->AddComponent<VornaEngine::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(64.0f);
        eye->GetTransform()->SetPosition(VornaEngine::Vector3(0, 0, -100));
        Attach<UICamera>(eye);
        // The first frame gives the event camera a chance to start before a test relies on it. A
        // failed assertion here also stops the test body from running, so later reads of the
        // controller source need no null check.
        RunFrame(0.1);
        ASSERT_NE(UICamera::GetControllerSource(), nullptr);
    }
    void TearDown() override
    {
        UICamera::ResetShared();
        UICamera::s_PlatformOverride = -1;
        UIKeyNavigation::s_List = nullptr;
        Kiru::UIRootScaler::s_RootList = nullptr;
        ReleaseScreenManager();
        KitSceneTest::TearDown();
    }
    // Places the object before attaching the component, so the navigation never exists at a
    // position other than the one asked for.
    UIKeyNavigation* Nav(const char* name, float x, float y)
    {
        VornaEngine::GameObject* go = Make(name);
        go->GetTransform()->SetPosition(VornaEngine::Vector3(x, y, 0));
        return Attach<UIKeyNavigation>(go);
    }
    // A null object becomes "-", so "nothing selected" and "no neighbour" can be compared as plain
    // strings.
    static std::string Name(VornaEngine::GameObject* go) { return go == nullptr ? "-" : dorvan::ToUtf8(go->GetName()); }
    static std::string Selected() { return Name(UICamera::GetSelection()); }
    // One frame with the key held or not; its edges last for that frame only.
    void KeyFrame(int32_t key, bool held)
    {
        InputManager* input = GetInputManager();
        // The state is set only when it changes. Holding a key over two calls therefore gives a
        // down edge in the first frame and a plain held key in the second.
        if (input->GetKey(key) != held)
            input->SetKeyState(key, held);
        RunFrame(0.02);
        // Clears the edges after the frame has used them, otherwise the next frame would see the
        // same press or release again.
        input->ResetFrameInput();
    }
    void Press(int32_t key)
    {
        // A full press needs two frames, because the down and up edges must be seen in separate
        // ones.
        KeyFrame(key, true);
        KeyFrame(key, false);
    }
};

TEST_F(KeyNavigationTest, TheNearestControlInsideTheConeWinsWithOffAxisDistanceCountedTwice)
{
    // About 70.7, which puts the point (d, d) at distance 100 from the origin, as far away as the
    // point (100, 0).
    const float d = 100.0f / std::sqrt(2.0f);
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, VornaEngine::Vector3>> others;
        const char* right;
    };
    // The score is the squared distance with the off-axis part doubled first, and the lowest wins.
    // For "near" that is 80² + (2·30)² = 10000 against 200² = 40000 for "far". The tied pair both
    // score 50² + 20² = 2900. "steep" fails on angle: 60 / 92.2 is about 0.65, under the 0.707 of
    // 45 degrees.
    const Case cases[] = {
        {"straight ahead (10000) beats 45 degrees at the same distance (25000)",
         {{"straight", {100, 0, 0}}, {"diagonal", {d, d, 0}}},
         "straight"},
        {"45 degrees is still inside the cone", {{"diagonal", {d, d, 0}}}, "diagonal"},
        {"just outside the cone is never chosen", {{"steep", {60, 70, 0}}}, "-"},
        {"behind is never chosen", {{"behind", {-50, 0, 0}}}, "-"},
        {"a tie goes to the later one", {{"first", {50, 10, 0}}, {"second", {50, -10, 0}}}, "second"},
        {"nearer off-axis beats farther straight", {{"far", {200, 0, 0}}, {"near", {80, 30, 0}}}, "near"},
    };
    for (const Case& c : cases)
    {
        UIKeyNavigation* from = Nav("from", 0, 0);
        std::vector<VornaEngine::GameObject*> made = {from->GetGameObject()};
        for (const auto& [name, at] : c.others)
            made.push_back(Nav(name, at.x, at.y)->GetGameObject());
        EXPECT_EQ(Name(from->GetRight()), c.right) << c.what;
        // All cases share one scene, so the objects of this case must leave the navigation list or
        // they would compete as targets in the next one.
        for (VornaEngine::GameObject* go : made)
            go->SetActive(false);
        EXPECT_EQ(UIKeyNavigation::GetList()->count, 0) << "disabled navigations leave the list";
    }
}

TEST_F(KeyNavigationTest, ConstraintsExplicitNeighboursAndDisabledButtons)
{
    UIKeyNavigation* from = Nav("from", 0, 0);
    UIKeyNavigation* right = Nav("right", 100, 0);
    Nav("up", 0, 100);
    from->constraint = UIKeyNavigation::Vertical;
    EXPECT_EQ(Name(from->GetRight()), "-") << "vertical only";
    EXPECT_EQ(Name(from->GetUp()), "up");
    VornaEngine::GameObject* chosen = Make("chosen");
    from->onRight = chosen;
    EXPECT_EQ(Name(from->GetRight()), "chosen") << "an explicit neighbour always counts";
    chosen->SetActive(false);
    // The object "right" is still in place, but the vertical constraint rules out a search, so an
    // inactive explicit neighbour leaves nothing to choose.
    EXPECT_EQ(Name(from->GetRight()), "-") << "but only while active";
    from->constraint = UIKeyNavigation::Explicit;
    // "up" is still active above, yet under Explicit no search is made and onUp was never set.
    EXPECT_EQ(Name(from->GetUp()), "-");

    from->constraint = UIKeyNavigation::None;
    Attach<VornaEngine::BoxCollider>(right->GetGameObject());
    Kiru::UIButton* button = Attach<Kiru::UIButton>(right->GetGameObject());
    // onRight still points to the inactive "chosen". With the constraint lifted, the search runs
    // instead and finds "right".
    EXPECT_EQ(Name(from->GetRight()), "right");
    button->SetIsEnabled(false);
    EXPECT_EQ(Name(from->GetRight()), "-") << "a disabled button is no target";
}

TEST_F(KeyNavigationTest, ArrowsAndTabMoveTheSelectionAtTheEndOfTheFrame)
{
    UIKeyNavigation* centre = Nav("centre", 0, 0);
    Nav("left", -100, 0);
    Nav("below", 0, -100);
    Nav("above", 0, 100);
    centre->startsSelected = true;
    // Attaching the component enabled it while startsSelected was still false. Switching it off
    // and on lets the enabling step run again with the flag set.
    centre->SetEnabled(false);
    centre->SetEnabled(true);
    RunFrame(0.02);
    EXPECT_EQ(Selected(), "centre") << "starts selected when nothing is";
    EXPECT_EQ(UICamera::inputScheme, UICamera::kSchemeController);

    // Tab without shift: right, down, up, left; the first one found is taken.
    UICamera::Dispatch(centre->GetGameObject(), "OnKeyPressed", dorvan::BoxValue(kTab));
    EXPECT_EQ(Selected(), "centre") << "the change waits for the end of the frame";
    RunFrame(0.02);
    // Nothing lies to the right, since "above" and "below" are at 90 degrees and outside the cone,
    // so the search moves on to down.
    EXPECT_EQ(Selected(), "below");

    // With shift: left, up, down, right.
    InputManager* input = GetInputManager();
    input->SetKeyState(kLeftShift, true);
    // OnKey is called on centre directly, although "below" is now selected, so this move and the
    // later ones are all measured from centre. "left" comes first in the shifted order and wins
    // over "above" and "below".
    centre->OnKey(kTab);
    RunFrame(0.02);
    EXPECT_EQ(Selected(), "left");
    // Shift is let go and its up edge dropped, so the following frames start without a modifier.
    input->SetKeyState(kLeftShift, false);
    input->ResetFrameInput();

    centre->OnKey(273);
    RunFrame(0.02);
    EXPECT_EQ(Selected(), "above");
    centre->OnKey(65);
    RunFrame(0.02);
    EXPECT_EQ(Selected(), "above") << "other keys do nothing";

    // A click selects the click target.
    centre->onClick = Make("clicked");
    UICamera::Dispatch(centre->GetGameObject(), "OnClicked", nullptr);
    RunFrame(0.02);
    EXPECT_EQ(Selected(), "clicked");
}

TEST_F(KeyNavigationTest, LegacyButtonKeysMoveTheirReferencesIntoTheNavigation)
{
    VornaEngine::GameObject* target = Make("target");
    Kiru::UIButtonKeys* other = Attach<Kiru::UIButtonKeys>(target);
    VornaEngine::GameObject* holder = Make("holder");
    // The holder is inactive while its fields are filled in, so the move happens on activation,
    // when both the old references and the preset onUp are there.
    holder->SetActive(false);
    Kiru::UIButtonKeys* keys = Attach<Kiru::UIButtonKeys>(holder);
    keys->selectOnLeft = other;
    keys->selectOnUp = other;
    VornaEngine::GameObject* kept = Make("kept");
    keys->onUp = kept;
    holder->SetActive(true);
    EXPECT_EQ(keys->onLeft, target);
    // A reference that was moved is cleared, while selectOnUp below keeps its value because onUp
    // was already taken.
    EXPECT_EQ(keys->selectOnLeft, nullptr);
    EXPECT_EQ(keys->onUp, kept) << "a set target is not replaced";
    EXPECT_EQ(keys->selectOnUp, other);
}

TEST_F(KeyNavigationTest, ABoundKeyPressesReleasesAndClicksItsObject)
{
    VornaEngine::GameObject* go = Make("ok");
    Attach<KeyRecorder>(go);
    UIKeyBinding* binding = Attach<UIKeyBinding>(go);
    binding->keyCode = kKeyK;
    RunFrame(0.02);
    KeyFrame(kKeyK, true);
    EXPECT_EQ(KeyRecorder::Log(), (std::vector<std::string>{"ok:press"}));
    KeyFrame(kKeyK, true);
    KeyFrame(kKeyK, false);
    // The second held frame added no entry, and the click follows the release.
    EXPECT_EQ(KeyRecorder::Log(), (std::vector<std::string>{"ok:press", "ok:release", "ok:click"}));
    EXPECT_EQ(UICamera::GetControllerSource()->currentTarget, nullptr);

    // A release whose press the binding did not see: only the release.
    KeyRecorder::Log().clear();
    // The binding is off for the down edge and back on for the up edge, so it gets a release
    // without having recorded a press and must not click.
    binding->SetEnabled(false);
    KeyFrame(kKeyK, true);
    binding->SetEnabled(true);
    KeyFrame(kKeyK, false);
    EXPECT_EQ(KeyRecorder::Log(), (std::vector<std::string>{"ok:release"}));

    // With a modifier the key alone does nothing.
    KeyRecorder::Log().clear();
    binding->modifier = UIKeyBinding::Shift;
    Press(kKeyK);
    EXPECT_TRUE(KeyRecorder::Log().empty());
    // Shift is set outside KeyFrame. Only its edge is cleared after the first frame, so it stays
    // held through both frames of the press.
    GetInputManager()->SetKeyState(kLeftShift, true);
    Press(kKeyK);
    GetInputManager()->SetKeyState(kLeftShift, false);
    EXPECT_EQ(KeyRecorder::Log(), (std::vector<std::string>{"ok:press", "ok:release", "ok:click"}));
}

TEST_F(KeyNavigationTest, ASelectBindingSelectsOnReleaseUnlessAnInputFieldTakesTheKeys)
{
    VornaEngine::GameObject* go = Make("button");
    Attach<KeyRecorder>(go);
    UIKeyBinding* binding = Attach<UIKeyBinding>(go);
    binding->keyCode = kKeyK;
    // All combines both actions: the object gets press, release and click, which are the three
    // entries counted below, and is also selected.
    binding->action = UIKeyBinding::All;
    RunFrame(0.02);
    Press(kKeyK);
    // Selection changes are applied at the end of a frame, so one more is run before the result is
    // read.
    RunFrame(0.02);
    EXPECT_EQ(Selected(), "button");
    EXPECT_EQ(KeyRecorder::Log().size(), 3u);

    // A selected input field takes the keys: nothing is pressed or selected.
    VornaEngine::GameObject* field = Make("field");
    Attach<Kiru::UIInput>(field);
    UICamera::inputScheme = UICamera::kSchemeController;
    UICamera::ChangeSelection(field, UICamera::inputScheme);
    RunFrame(0.02);
    // Fatal on purpose: if the field were not selected, the checks that follow would not be
    // testing a field that holds the keys.
    ASSERT_EQ(Selected(), "field");
    KeyRecorder::Log().clear();
    Press(kKeyK);
    RunFrame(0.02);
    EXPECT_TRUE(KeyRecorder::Log().empty());
    EXPECT_EQ(Selected(), "field");
}

TEST_F(KeyNavigationTest, TheKeyThatSubmitsAFieldDoesNotReselectItOnRelease)
{
    VornaEngine::GameObject* field = Make("field");
    Kiru::UIInput* input = Attach<Kiru::UIInput>(field);
    UIKeyBinding* binding = Attach<UIKeyBinding>(field);
    binding->keyCode = 13;
    binding->action = UIKeyBinding::Select;
    // After this frame the binding has added itself to onSubmit and set isInput, both of which the
    // rest of the test depends on.
    RunFrame(0.02);
    ASSERT_EQ(input->onSubmit->Count(), 1) << "the binding listens to the field's submit";
    EXPECT_TRUE(binding->isInput);

    // The field submits on the key: its release selects nothing.
    UICamera::currentKeyCode = 13;
    Kiru::EventDelegate::Execute(input->onSubmit);
    UICamera::currentKeyCode = 0;
    EXPECT_TRUE(binding->ignoreUp);
    KeyFrame(13, true);
    KeyFrame(13, false);
    RunFrame(0.02);
    EXPECT_EQ(Selected(), "-");
    // The flag covers a single release and is used up by it, so the next full press selects as
    // usual.
    EXPECT_FALSE(binding->ignoreUp);
    // The next release selects the field.
    Press(13);
    RunFrame(0.02);
    EXPECT_EQ(Selected(), "field");
}

TEST_F(KeyNavigationTest, TheLocalizedLabelOfAnInputFieldSetsThePlaceholderAndKeepsTheTypedText)
{
    // The language data is static, so it is reset here and again at the end to keep other tests
    // from seeing this dictionary.
    Kiru::Localization::Reset();
    VornaEngine::GameObject* field = Make("field");
    Kiru::UIInput* input = Attach<Kiru::UIInput>(field);
    VornaEngine::GameObject* text = Make("text", field);
    Kiru::UILabel* label = Attach<Kiru::UILabel>(text);
    label->set_text(dorvan::NewStringUtf8("typed"));
    // This link decides where the localized text goes: while the field's label is the one on the
    // localized object, the translation becomes the placeholder.
    input->label = label;
    input->SetValue(dorvan::NewStringUtf8("typed"));
    Kiru::UILocalizedText* localized = Attach<Kiru::UILocalizedText>(text);
    localized->key = dorvan::NewStringUtf8("name");
    auto* pairs = Kiru::Localization::StringMap::New();
    pairs->Set(dorvan::NewStringUtf8("name"), dorvan::NewStringUtf8("Your name"));
    Kiru::Localization::Set(dorvan::NewStringUtf8("English"), pairs);
    RunFrame(0.02);
    EXPECT_EQ(dorvan::ToUtf8(input->GetPlaceholderText()), "Your name");
    EXPECT_EQ(dorvan::ToUtf8(label->get_text()), "typed");

    // A label that is not the field's own shows the text itself.
    input->label = nullptr;
    // Called directly because no language change follows the unlinking, so nothing else would
    // refresh the text at this point.
    localized->OnLocalize();
    EXPECT_EQ(dorvan::ToUtf8(label->get_text()), "Your name");
    Kiru::Localization::Reset();
}
}  // namespace
