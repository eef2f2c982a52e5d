// The button effects driven by the notifications the event camera sends, called directly: the transform
// tweens on hover and press (with their eased timing, start values and the snap back when disabled), the
// sprite per state, activation on a click and the message sent on a chosen trigger; and the event trigger's
// lists and the legacy forwarder.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButtonEffects.h"
#include "Scripts/Kit/Interaction/UIEventTrigger.h"
#include "Scripts/Kit/Tween/TweenPosition.h"
#include "Scripts/Kit/Tween/TweenRotation.h"
#include "Scripts/Kit/Tween/TweenSize.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Kiru::UICamera;

// Writes the messages its object gets, with the sender's name.
class MessageCatcher : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(MessageCatcher)
public:
    // One log shared by all catchers, so the order of messages across different objects is
    // visible. It outlives a test, which is why SetUp clears it.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    void Put(const std::string& what) { Log().push_back(dorvan::ToUtf8(GetGameObject()->GetName()) + ":" + what); }
    void Ring(VornaEngine::GameObject* from) { Put("ring from " + (from == nullptr ? std::string("-") : dorvan::ToUtf8(from->GetName()))); }
    void OnPressChange(bool down) { Put(down ? "press" : "release"); }
    void OnClicked() { Put("click"); }
    // The cast drops the fraction, so a scroll of 3.0 is logged as "scroll 3".
    void OnScrolled(float by) { Put("scroll " + std::to_string(static_cast<int>(by))); }
    void OnSubmit() { Put("submit"); }
};

// Messages are delivered by name, so these strings must match the ones given to SendMessage and to
// the message component's functionName.
DORVAN_DEFINE_CLASS(MessageCatcher, "KitTest", "MessageCatcher", "KitTest", VornaEngine::ScriptBehaviour)
{
    c.Method<&MessageCatcher::Ring>("Ring");
    c.Method<&MessageCatcher::OnPressChange>("OnPressChange");
    c.Method<&MessageCatcher::OnClicked>("OnClicked");
    c.Method<&MessageCatcher::OnScrolled>("OnScrolled");
    c.Method<&MessageCatcher::OnSubmit>("OnSubmit");
}

// Compares each component within 1e-4, since tweened values pass through float arithmetic; the
// text names the step that failed.
void ExpectVector(VornaEngine::Vector3 actual, VornaEngine::Vector3 expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << what;
}

class ButtonEffectTest : public kittest::KitSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        KitSceneTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&MessageCatcher::StaticClass});
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        // Creates a script asset only for a class that has none, so classes the base fixture
        // already covers are not given a second one.
        for (dorvan::Class* klass :
             {MessageCatcher::StaticClass(), Kiru::UIButtonActivate::StaticClass(), Kiru::UIButtonOffset::StaticClass(),
              Kiru::UIButtonRotation::StaticClass(), Kiru::UIButtonScale::StaticClass(), Kiru::UIImageButton::StaticClass(),
              Kiru::UIButtonMessage::StaticClass(), Kiru::UIEventTrigger::StaticClass(), Kiru::UIForwardEvents::StaticClass(),
              Kiru::TweenPosition::StaticClass(), Kiru::TweenRotation::StaticClass(), Kiru::TweenScale::StaticClass(),
              Kiru::UISpriteWidget::StaticClass(), Kiru::UISpriteAtlas::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UICamera::ResetShared();
        // Touch is the starting scheme for each test, so a release goes back to the normal state
        // unless the test switches the scheme.
        UICamera::inputScheme = UICamera::kSchemeTouch;
        Kiru::UIEventTrigger::s_Current = nullptr;
        MessageCatcher::Log().clear();
        RunFrame(0.1);
    }
    // Frames enough for a 0.2 s tween to finish.
    void Settle()
    {
        // Three frames of 0.1 s make 0.3 s, which leaves a margin of one frame over the tween.
        for (int i = 0; i < 3; ++i)
            RunFrame(0.1);
    }
    void TearDown() override
    {
        // The shared statics can refer to objects of this test's scene, so they are reset before
        // the base class tears it down.
        UICamera::ResetShared();
        Kiru::UIEventTrigger::s_Current = nullptr;
        KitSceneTest::TearDown();
    }
};

TEST_F(ButtonEffectTest, AScaleEffectTweensToItsPressAndHoverScalesInAFifthOfASecondEased)
{
    VornaEngine::GameObject* go = Make("button");
    // A start scale other than one tells a multiplied scale from an absolute one: 1.05 times (2,
    // 2, 1) is (2.1, 2.1, 1.05).
    go->GetTransform()->SetLocalScale(VornaEngine::Vector3(2, 2, 1));
    Kiru::UIButtonScale* effect = Attach<Kiru::UIButtonScale>(go);
    // The effect records its start scale in this frame, so the scale has to be set before it.
    RunFrame(0.02);
    ExpectVector(effect->startScale, VornaEngine::Vector3(2, 2, 1), "the start scale is taken at start");
    VornaEngine::Transform* t = go->GetTransform();

    // Each change restarts the target's one scale tween from where it is: 0.2 s, eased in and out.
    effect->OnPress(true);
    Kiru::TweenScale* tween = go->GetComponent<Kiru::TweenScale>();
    ASSERT_NE(tween, nullptr);
    EXPECT_EQ(tween->easing, Kiru::UITween::EaseInOut);
    EXPECT_FLOAT_EQ(tween->duration, 0.2f);
    ExpectVector(tween->from, VornaEngine::Vector3(2, 2, 1), "from the current scale");
    ExpectVector(tween->to, VornaEngine::Vector3(2.1f, 2.1f, 1.05f), "to 1.05 times the start");
    Settle();
    ExpectVector(t->GetLocalScale(), VornaEngine::Vector3(2.1f, 2.1f, 1.05f), "pressed");
    EXPECT_FALSE(tween->GetEnabled()) << "finished";

    // Released under touch nothing is highlighted: back to the start.
    effect->OnPress(false);
    EXPECT_TRUE(tween->GetEnabled());
    ExpectVector(tween->from, VornaEngine::Vector3(2.1f, 2.1f, 1.05f), "from the pressed scale");
    EXPECT_EQ(go->GetComponents<Kiru::TweenScale>()->Length(), 1u) << "one tween, restarted";
    Settle();
    ExpectVector(t->GetLocalScale(), VornaEngine::Vector3(2, 2, 1), "released");

    // Hovered, then pressed: 1.1 times, then 1.05 times.
    effect->OnHover(true);
    Settle();
    ExpectVector(t->GetLocalScale(), VornaEngine::Vector3(2.2f, 2.2f, 1.1f), "hovered");
    // The press scale is taken from the start, not from the hovered scale: 2 x 1.05 = 2.1, where
    // 2.2 x 1.05 would give 2.31.
    effect->OnPress(true);
    Settle();
    ExpectVector(t->GetLocalScale(), VornaEngine::Vector3(2.1f, 2.1f, 1.05f), "pressed after hover");
    // Released under the mouse over the object: back to the hover scale.
    UICamera::inputScheme = UICamera::kSchemeMouse;
    // Under the mouse scheme the release looks at what the pointer is over, so both the scheme and
    // the hit object have to be set before OnPress(false).
    UICamera::hitObject = go;
    effect->OnPress(false);
    Settle();
    ExpectVector(t->GetLocalScale(), VornaEngine::Vector3(2.2f, 2.2f, 1.1f), "released under the mouse");

    // A selection counts only under the controller; a deselection always returns.
    UICamera::hitObject = nullptr;
    // The mouse scheme set above still applies, so this selection must leave the hover scale
    // alone.
    effect->OnSelect(true);
    Settle();
    ExpectVector(t->GetLocalScale(), VornaEngine::Vector3(2.2f, 2.2f, 1.1f), "selected under the mouse: no change");
    effect->OnSelect(false);
    Settle();
    ExpectVector(t->GetLocalScale(), VornaEngine::Vector3(2, 2, 1), "deselected");

    // Disabled mid-tween: the start scale at once.
    effect->OnPress(true);
    // Sampling at one half places the scale between start and pressed without running a frame, so
    // the disable below has something to snap back from.
    tween->Sample(0.5f, false);
    effect->SetEnabled(false);
    ExpectVector(t->GetLocalScale(), VornaEngine::Vector3(2, 2, 1), "disabled");
    EXPECT_FALSE(tween->GetEnabled());
    // A direct call reaches the method even when the component is disabled, so the effect has to
    // check its own enabled state.
    effect->OnPress(true);
    EXPECT_FALSE(tween->GetEnabled()) << "a disabled effect ignores presses";
}

TEST_F(ButtonEffectTest, OffsetAndRotationShareTheSchemeOnAnotherTarget)
{
    VornaEngine::GameObject* go = Make("button");
    VornaEngine::GameObject* moved = Make("moved");
    moved->GetTransform()->SetLocalPosition(VornaEngine::Vector3(10, 20, 0));
    Kiru::UIButtonOffset* offset = Attach<Kiru::UIButtonOffset>(go);
    // The target is set before the first frame, because the start position (10, 20, 0) is read
    // from it then. Offsets are added to that start: pressed gives 10 + 2 and 20 - 2, hover gives
    // 20 + 5.
    offset->tweenTarget = moved->GetTransform();
    offset->hover = VornaEngine::Vector3(0, 5, 0);
    RunFrame(0.02);
    offset->OnPress(true);
    Settle();
    ExpectVector(moved->GetTransform()->GetLocalPosition(), VornaEngine::Vector3(12, 18, 0), "pressed offset (2, -2)");
    offset->OnPress(false);
    Settle();
    ExpectVector(moved->GetTransform()->GetLocalPosition(), VornaEngine::Vector3(10, 20, 0), "a touch release returns to the start");
    offset->OnHover(true);
    Settle();
    ExpectVector(moved->GetTransform()->GetLocalPosition(), VornaEngine::Vector3(10, 25, 0), "hover offset");
    EXPECT_EQ(go->GetComponent<Kiru::TweenPosition>(), nullptr) << "the tween sits on the target";

    VornaEngine::GameObject* turned = Make("turned");
    Kiru::UIButtonRotation* rotation = Attach<Kiru::UIButtonRotation>(turned);
    rotation->pressed = VornaEngine::Vector3(0, 0, 30);
    RunFrame(0.02);
    rotation->OnPress(true);
    // Places the turn midway without running frames.
    turned->GetComponent<Kiru::TweenRotation>()->Sample(0.5f, false);
    const float halfway = turned->GetTransform()->GetLocalRotation().eulerAngles().z;
    // Only checks that the angle lies clearly between the start at 0 and the pressed 30, so the
    // exact shape of the easing is not fixed here.
    EXPECT_GT(halfway, 1.0f);
    EXPECT_LT(halfway, 29.0f);
    // Disabled mid-tween: snapped back to the start rotation.
    rotation->SetEnabled(false);
    EXPECT_NEAR(turned->GetTransform()->GetLocalRotation().eulerAngles().z, 0.0f, 1e-3);
    // After the snap back the effect has to work again from the same start, reaching the full 30
    // degrees and not a value shifted by the interrupted tween.
    rotation->SetEnabled(true);
    rotation->OnPress(true);
    Settle();
    EXPECT_NEAR(turned->GetTransform()->GetLocalRotation().eulerAngles().z, 30.0f, 1e-2);
}

TEST_F(ButtonEffectTest, AnImageButtonShowsTheSpriteOfItsStateWhenTheAtlasHasIt)
{
    Kiru::UISpriteAtlas* atlas = Attach<Kiru::UISpriteAtlas>(Make("atlas"));
    // Only the names matter to this test, so all four sprites share one 4 x 4 rectangle.
    for (const char* name : {"up", "over", "down", "off"})
    {
        Kiru::UISpriteInfo* info = Kiru::UISpriteInfo::New();
        info->name = dorvan::NewStringUtf8(name);
        info->SetRect(0, 0, 4, 4);
        atlas->sprites->Add(info);
    }
    VornaEngine::GameObject* go = Make("image");
    Kiru::UISpriteWidget* sprite = Attach<Kiru::UISpriteWidget>(go);
    sprite->SetAtlas(atlas);
    sprite->SetSpriteName(dorvan::NewStringUtf8("up"));
    Attach<VornaEngine::BoxCollider>(go);
    // The object is inactive while the button is attached and configured, so the button's enabling
    // step runs only at SetActive(true), when the sprite names are already in place.
    go->SetActive(false);
    Kiru::UIImageButton* button = Attach<Kiru::UIImageButton>(go);
    button->normalSprite = dorvan::NewStringUtf8("up");
    button->hoverSprite = dorvan::NewStringUtf8("over");
    button->pressedSprite = dorvan::NewStringUtf8("down");
    button->disabledSprite = dorvan::NewStringUtf8("off");
    button->pixelPerfect = false;
    go->SetActive(true);
    EXPECT_EQ(button->target, sprite) << "found on enabling";
    // Reads the name from the widget and not from the button, so the checks see what would be
    // drawn.
    auto shown = [&] { return dorvan::ToUtf8(sprite->GetSpriteName()); };
    button->OnHover(true);
    EXPECT_EQ(shown(), "over");
    button->OnPress(true);
    EXPECT_EQ(shown(), "down");
    button->OnPress(false);
    EXPECT_EQ(shown(), "up") << "released under touch";
    // Disabling goes through the collider as well as the sprite, as the check on the collider
    // below shows.
    button->SetIsEnabled(false);
    EXPECT_EQ(shown(), "off");
    EXPECT_FALSE(go->GetComponent<VornaEngine::Collider>()->GetEnabled());
    button->OnHover(true);
    EXPECT_EQ(shown(), "off") << "a disabled button does not hover";
    button->SetIsEnabled(true);
    // The button is back on "up" at this point; a name the atlas does not have must leave that
    // sprite showing.
    button->SetSprite(dorvan::NewStringUtf8("not in the atlas"));
    EXPECT_EQ(shown(), "up");
}

TEST_F(ButtonEffectTest, ActivateAndMessageActOnTheirTriggers)
{
    VornaEngine::GameObject* panel = Make("panel");
    VornaEngine::GameObject* child = Make("child", panel);
    // The child is switched off on its own, so activating only the panel would leave the child's
    // own flag false and the check below would fail.
    child->SetActive(false);
    panel->SetActive(false);
    VornaEngine::GameObject* go = Make("button");
    Kiru::UIButtonActivate* activate = Attach<Kiru::UIButtonActivate>(go);
    activate->target = panel;
    activate->OnClick();
    EXPECT_TRUE(panel->GetActiveSelf());
    EXPECT_TRUE(child->GetActiveSelf()) << "children are activated too";
    activate->state = false;
    activate->OnClick();
    EXPECT_FALSE(panel->GetActiveSelf());

    Kiru::UIButtonMessage* message = Attach<Kiru::UIButtonMessage>(go);
    message->OnClick();
    EXPECT_EQ(message->target, nullptr) << "no function name: nothing sent, no target taken";
    message->functionName = dorvan::NewStringUtf8("Ring");
    VornaEngine::GameObject* bell = Make("bell");
    Attach<MessageCatcher>(bell);
    // A second catcher below the target shows whether a message stays on the target or also
    // reaches its children.
    Attach<MessageCatcher>(Make("small bell", bell));
    message->target = bell;
    // One row per trigger and notification. The lambdas capture nothing, so they convert to plain
    // function pointers.
    struct Step
    {
        Kiru::UIButtonMessage::MessageTrigger trigger;
        void (*act)(Kiru::UIButtonMessage*);
        bool sends;
    };
    // Triggers appear with a notification that fires them and, for some, with one that must not:
    // Press ignores the release, and HoverOut ignores the pointer's arrival. The last row shows
    // that losing the selection also counts as hovering out.
    const Step steps[] = {
        {Kiru::UIButtonMessage::Click, [](Kiru::UIButtonMessage* m) { m->OnClick(); }, true},
        {Kiru::UIButtonMessage::Click, [](Kiru::UIButtonMessage* m) { m->OnDoubleClick(); }, false},
        {Kiru::UIButtonMessage::DoubleClick, [](Kiru::UIButtonMessage* m) { m->OnDoubleClick(); }, true},
        {Kiru::UIButtonMessage::Press, [](Kiru::UIButtonMessage* m) { m->OnPress(true); }, true},
        {Kiru::UIButtonMessage::Press, [](Kiru::UIButtonMessage* m) { m->OnPress(false); }, false},
        {Kiru::UIButtonMessage::Release, [](Kiru::UIButtonMessage* m) { m->OnPress(false); }, true},
        {Kiru::UIButtonMessage::HoverOver, [](Kiru::UIButtonMessage* m) { m->OnHover(true); }, true},
        {Kiru::UIButtonMessage::HoverOut, [](Kiru::UIButtonMessage* m) { m->OnHover(true); }, false},
        {Kiru::UIButtonMessage::HoverOut, [](Kiru::UIButtonMessage* m) { m->OnSelect(false); }, true},
    };
    for (const Step& s : steps)
    {
        // Cleared for each row, so a message from an earlier row cannot satisfy a later one.
        MessageCatcher::Log().clear();
        message->trigger = s.trigger;
        s.act(message);
        // Compares the whole log, so a sending row must produce exactly one message, and none from
        // the child, as includeChildren is still off.
        EXPECT_EQ(MessageCatcher::Log(), s.sends ? std::vector<std::string>{"bell:ring from button"} : std::vector<std::string>{})
            << "trigger " << s.trigger;
    }
    MessageCatcher::Log().clear();
    message->trigger = Kiru::UIButtonMessage::Click;
    message->includeChildren = true;
    message->OnClick();
    // The target gets the message before its child.
    EXPECT_EQ(MessageCatcher::Log(), (std::vector<std::string>{"bell:ring from button", "small bell:ring from button"}));
}

TEST_F(ButtonEffectTest, TriggersRunTheirListsOneAtATimeAndForwardersPassNotificationsOn)
{
    VornaEngine::GameObject* go = Make("trigger");
    Kiru::UIEventTrigger* trigger = Attach<Kiru::UIEventTrigger>(go);
    kittest::Probe* probe = Attach<kittest::Probe>(Make("probe"));
    // The probe's two methods write to a shared call list, so using Ping for press and click and
    // Pong for release shows which list ran and in what order.
    Kiru::EventDelegate::Add(trigger->onPress, Kiru::EventDelegate::New(probe, dorvan::NewStringUtf8("Ping")));
    Kiru::EventDelegate::Add(trigger->onRelease, Kiru::EventDelegate::New(probe, dorvan::NewStringUtf8("Pong")));
    Kiru::EventDelegate::Add(trigger->onClick, Kiru::EventDelegate::New(probe, dorvan::NewStringUtf8("Ping")));
    // A single message serves two lists: its boxed flag selects onPress when true and onRelease
    // when false. RequireReceiver states that the object is expected to handle it.
    go->SendMessage(dorvan::NewStringUtf8("OnPressChange"), dorvan::BoxValue(true), VornaEngine::SendMessageOptions::RequireReceiver);
    go->SendMessage(dorvan::NewStringUtf8("OnPressChange"), dorvan::BoxValue(false), VornaEngine::SendMessageOptions::RequireReceiver);
    go->SendMessage(dorvan::NewStringUtf8("OnClicked"), nullptr, VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(kittest::Calls(), (std::vector<std::string>{"Ping", "Pong", "Ping"}));
    EXPECT_EQ(Kiru::UIEventTrigger::s_Current, nullptr);
    // While another trigger's list runs, nothing runs here.
    Kiru::UIEventTrigger::s_Current = Attach<Kiru::UIEventTrigger>(Make("other"));
    trigger->OnClick();
    EXPECT_EQ(kittest::Calls().size(), 3u);
    // Set back by hand, because it was also set by hand and no run will clear it.
    Kiru::UIEventTrigger::s_Current = nullptr;

    VornaEngine::GameObject* from = Make("from");
    Kiru::UIForwardEvents* forward = Attach<Kiru::UIForwardEvents>(from);
    forward->OnClick();  // no target: nothing
    VornaEngine::GameObject* to = Make("to");
    Attach<MessageCatcher>(to);
    forward->target = to;
    // Forwarding is chosen per notification. The click flag stays off on purpose, so the click
    // sent below must not arrive.
    forward->onPress = true;
    forward->onScroll = true;
    forward->onSubmit = true;
    // The messages go to the source object; what the catcher on the other object logs can only
    // have come through the forwarder.
    from->SendMessage(dorvan::NewStringUtf8("OnPressChange"), dorvan::BoxValue(true), VornaEngine::SendMessageOptions::RequireReceiver);
    from->SendMessage(dorvan::NewStringUtf8("OnClicked"), nullptr, VornaEngine::SendMessageOptions::RequireReceiver);
    from->SendMessage(dorvan::NewStringUtf8("OnScrolled"), dorvan::BoxValue(3.0f), VornaEngine::SendMessageOptions::RequireReceiver);
    from->SendMessage(dorvan::NewStringUtf8("OnSubmit"), nullptr, VornaEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(MessageCatcher::Log(), (std::vector<std::string>{"to:press", "to:scroll 3", "to:submit"})) << "clicks are not chosen";
}
}  // namespace
