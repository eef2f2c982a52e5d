// Buttons driven by the notifications the kit's event camera sends, called directly.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tween/TweenColor.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
using Kiru::UIButton;
using Kiru::UITintButton;
using VornaEngine::Color;

// The click callbacks are plain functions without state, so they share this list; SetUp empties it
// for each test.
std::vector<std::string>& ButtonClicks()
{
    static std::vector<std::string> clicks;
    return clicks;
}

// When set, a recorded click also clicks this button from inside the running one.
UIButton* g_InnerButton = nullptr;

// Logs the name of the button that is current during the call, which shows what listeners see
// while the list runs.
void RecordButtonClick()
{
    ButtonClicks().push_back(UIButton::s_Current == nullptr ? "none" : dorvan::ToUtf8(UIButton::s_Current->GetGameObject()->GetName()));
    // Happens while the outer button is still current, so the inner click must be ignored.
    if (g_InnerButton != nullptr)
        g_InnerButton->OnClick();
}

// Writes a fixed word, so a one-shot entry can be told from the lasting one in the same list.
void RecordButtonClickOnce()
{
    ButtonClicks().push_back("once");
}

// The event camera's state while a pointer of the scheme is over the button (and holds it when pressed).
void PointerOn(UIButton* button, Kiru::UICamera::InputScheme scheme, bool pressed)
{
    // A new source for each call, so no press target from an earlier step is left in it.
    auto* source = Kiru::UICameraInputSource::New();
    source->currentTarget = button->GetGameObject();
    // A null press target describes a pointer that is over the button but did not press it.
    source->pressTarget = pressed ? button->GetGameObject() : nullptr;
    Kiru::UICamera::currentSource = source;
    Kiru::UICamera::inputScheme = scheme;
    Kiru::UICamera::hitObject = button->GetGameObject();
}

void TouchOn(UIButton* button)
{
    PointerOn(button, Kiru::UICamera::kSchemeTouch, true);
}

void ExpectColor(Color actual, Color expected, const char* what)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-4) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-4) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-4) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-4) << what;
}

class ButtonTest : public kittest::KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        // Adds script assets only for those of the button, tween and widget classes that do not
        // have one yet.
        for (dorvan::Class* klass : {UITintButton::StaticClass(), UIButton::StaticClass(),
                                     Kiru::TweenColor::StaticClass(), Kiru::UITextureWidget::StaticClass(),
                                     Kiru::UISpriteWidget::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        ButtonClicks().clear();
        // Would otherwise still point at a button from an earlier test's scene, and the recorder
        // would click it.
        g_InnerButton = nullptr;
        UIButton::s_Current = nullptr;
        for (int i = 0; i < 4; ++i)
            RunFrame(0.25);
    }
    // A button with a box collider tinting a texture widget on its own object.
    UIButton* Button(const char* name, Kiru::UITextureWidget** widget = nullptr)
    {
        VornaEngine::GameObject* go = Make(name);
        Kiru::UITextureWidget* w = Attach<Kiru::UITextureWidget>(go);
        // The button takes its normal colour from the widget, so white is set before the button is
        // attached.
        w->SetColor(Color(1, 1, 1, 1));
        // Without a collider the button reports itself disabled, so the usual test button gets one
        // first.
        Attach<VornaEngine::BoxCollider>(go);
        // The widget is handed out only to callers that ask for it.
        if (widget != nullptr)
            *widget = w;
        return Attach<UIButton>(go);
    }
};

TEST_F(ButtonTest, StatesTintTheTargetWithAShortTween)
{
    Kiru::UITextureWidget* w = nullptr;
    UIButton* b = Button("ok", &w);
    // The button picks up its target and normal colour during this frame, so the checks have to
    // follow it.
    RunFrame(0.25);
    EXPECT_EQ(b->GetState(), UITintButton::Normal);
    ExpectColor(b->GetDefaultColor(), Color(1, 1, 1, 1), "the normal colour comes from the widget");
    EXPECT_EQ(b->tweenTarget, b->GetGameObject());

    struct Step
    {
        const char* name;
        void (*act)(UIButton*);
        UITintButton::ButtonState state;
        Color colour;
    };
    // Dividing by 255.0f keeps the fractions: 225 / 255 is about 0.882, while whole-number
    // division would give 0.
    const Color hover(225 / 255.0f, 200 / 255.0f, 150 / 255.0f, 1);
    const Color pressed(183 / 255.0f, 163 / 255.0f, 123 / 255.0f, 1);
    // The steps run in order on one button, each from the state the step before left. TouchOn
    // comes before a press because a press without a current source is ignored, and before a
    // release so that touch decides the outcome.
    const Step steps[] = {
        {"hover", [](UIButton* x) { x->OnHover(true); }, UITintButton::Hover, hover},
        {"press", [](UIButton* x) { TouchOn(x); x->OnPress(true); }, UITintButton::Pressed, pressed},
        {"release under touch", [](UIButton* x) { TouchOn(x); x->OnPress(false); }, UITintButton::Normal, Color(1, 1, 1, 1)},
        {"select away", [](UIButton* x) { x->OnHover(true); x->OnSelect(false); }, UITintButton::Normal,
         Color(1, 1, 1, 1)},
    };
    for (const Step& s : steps)
    {
        s.act(b);
        EXPECT_EQ(b->GetState(), s.state) << s.name;
        RunFrame(0.1);
        // Half way through the 0.2 s tween, then there.
        RunFrame(0.25);
        ExpectColor(w->GetColor(), s.colour, s.name);
    }

    // A new normal colour while hovered is stored; the hover colour stays until the state returns.
    b->OnHover(true);
    // Two frames of 0.25 s outlast the 0.2 s tween, so the colour is settled when it is next
    // changed or checked.
    RunFrame(0.25);
    RunFrame(0.25);
    b->SetDefaultColor(Color(0, 0, 1, 1));
    RunFrame(0.25);
    RunFrame(0.25);
    ExpectColor(w->GetColor(), hover, "still hovered");
    b->OnHover(false);
    RunFrame(0.25);
    RunFrame(0.25);
    ExpectColor(w->GetColor(), Color(0, 0, 1, 1), "the new normal colour");
    // Goes back to the white the button started with, although blue has been the normal colour
    // since.
    b->ResetDefaultColor();
    RunFrame(0.25);
    RunFrame(0.25);
    ExpectColor(w->GetColor(), Color(1, 1, 1, 1), "back to the starting colour");

    // Disabling the component snaps to the normal colour at once and stops the tween.
    b->OnHover(true);
    b->SetEnabled(false);
    EXPECT_EQ(b->GetState(), UITintButton::Normal);
    ExpectColor(w->GetColor(), Color(1, 1, 1, 1), "disabled component");
    EXPECT_FALSE(b->GetGameObject()->GetComponent<Kiru::TweenColor>()->GetEnabled());
}

// What the event camera's scheme and sources make of a release, a selection, a drag and re-enabling.
TEST_F(ButtonTest, TheEventCamerasStateDecidesHoverPressAndDrag)
{
    using Kiru::UICamera;
    // One release per row: mouseOnButton says whether the pointer is still over the button when it
    // is let go.
    struct Case
    {
        const char* what;
        UICamera::InputScheme scheme;
        bool mouseOnButton;
        UITintButton::ButtonState afterRelease;
    };
    // In the touch row the hit object is still the button, so the normal state after the release
    // comes from the scheme alone. The two mouse rows differ only in the hit object.
    const Case cases[] = {
        {"touch: a lifted finger never hovers", UICamera::kSchemeTouch, true, UITintButton::Normal},
        {"mouse still over the button", UICamera::kSchemeMouse, true, UITintButton::Hover},
        {"mouse gone elsewhere", UICamera::kSchemeMouse, false, UITintButton::Normal},
        {"controller", UICamera::kSchemeController, true, UITintButton::Hover},
    };
    UIButton* b = Button("b");
    VornaEngine::GameObject* elsewhere = Make("elsewhere");
    RunFrame(0.25);
    for (const Case& c : cases)
    {
        PointerOn(b, c.scheme, true);
        b->OnPress(true);
        EXPECT_EQ(b->GetState(), UITintButton::Pressed) << c.what;
        // The pointer moves away between press and release, so the press itself still lands on the
        // button.
        if (!c.mouseOnButton)
            UICamera::hitObject = elsewhere;
        b->OnPress(false);
        EXPECT_EQ(b->GetState(), c.afterRelease) << c.what;
        // Returned to normal at once, so no state carries over into the next row.
        b->SetState(UITintButton::Normal, true);
    }

    UICamera::currentSource = nullptr;
    b->OnPress(true);
    EXPECT_EQ(b->GetState(), UITintButton::Normal) << "a press without a current source is ignored";

    // Selection: the controller hovers the selection; other schemes only drop hover on a deselection,
    // and not while two presses are held.
    UICamera::inputScheme = UICamera::kSchemeController;
    b->OnSelect(true);
    EXPECT_EQ(b->GetState(), UITintButton::Hover);
    b->OnSelect(false);
    EXPECT_EQ(b->GetState(), UITintButton::Normal);
    UICamera::inputScheme = UICamera::kSchemeTouch;
    b->OnSelect(true);
    EXPECT_EQ(b->GetState(), UITintButton::Normal);
    b->OnHover(true);
    // Both touches hold some other object, so what keeps the hover is the number of held presses
    // and not a press on this button.
    UICamera::GetTouchSource(1, true)->pressTarget = elsewhere;
    UICamera::GetTouchSource(2, true)->pressTarget = elsewhere;
    b->OnSelect(false);
    EXPECT_EQ(b->GetState(), UITintButton::Hover) << "two held presses keep it";
    // One held press is left, which is no longer enough to keep the hover.
    UICamera::RemoveTouchSource(2);
    b->OnSelect(false);
    EXPECT_EQ(b->GetState(), UITintButton::Normal);

    // A drag passing over: only the touch that pressed this button, or highlightWhileDragging, shows it.
    PointerOn(b, UICamera::kSchemeTouch, false);
    // The source is over the button but has no press target, so this drag began elsewhere.
    b->OnDragOver();
    EXPECT_EQ(b->GetState(), UITintButton::Normal) << "pressed elsewhere";
    PointerOn(b, UICamera::kSchemeTouch, true);
    b->OnDragOver();
    EXPECT_EQ(b->GetState(), UITintButton::Pressed);
    b->OnDragOut();
    EXPECT_EQ(b->GetState(), UITintButton::Normal);
    // With no source to tell who pressed, only highlightWhileDragging can explain the pressed
    // state that follows.
    UICamera::currentSource = nullptr;
    b->highlightWhileDragging = true;
    b->OnDragOver();
    EXPECT_EQ(b->GetState(), UITintButton::Pressed);

    // Re-enabled: hovered when the mouse is on it, normal under touch.
    PointerOn(b, UICamera::kSchemeMouse, false);
    // With the source gone, the hover after re-enabling must come from the scheme and the hit
    // object, which PointerOn has just set.
    UICamera::currentSource = nullptr;
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_EQ(b->GetState(), UITintButton::Hover);
    // The hit object is still the button; only the scheme changes, and that alone turns hover into
    // normal.
    UICamera::inputScheme = UICamera::kSchemeTouch;
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_EQ(b->GetState(), UITintButton::Normal);
}

TEST_F(ButtonTest, TheColliderCarriesTheEnabledState)
{
    Kiru::UITextureWidget* w = nullptr;
    UIButton* b = Button("gate", &w);
    RunFrame(0.25);
    EXPECT_TRUE(b->GetIsEnabled());
    b->SetIsEnabled(false);
    EXPECT_FALSE(b->GetGameObject()->GetComponent<VornaEngine::Collider>()->GetEnabled());
    EXPECT_EQ(b->GetState(), UITintButton::Disabled);
    // Provides a valid source, so the press below is refused because the button is disabled and
    // not because the source is missing.
    TouchOn(b);
    b->OnHover(true);
    b->OnPress(true);
    b->OnClick();
    EXPECT_EQ(b->GetState(), UITintButton::Disabled) << "a disabled button ignores notifications";
    RunFrame(0.25);
    RunFrame(0.25);
    ExpectColor(w->GetColor(), Color(0.5f, 0.5f, 0.5f, 1), "disabled grey");
    b->SetIsEnabled(true);
    EXPECT_EQ(b->GetState(), UITintButton::Normal);

    // Without any collider the button reports disabled; setting it only touches the component's own flag.
    VornaEngine::GameObject* bare = Make("bare");
    Attach<Kiru::UITextureWidget>(bare);
    UIButton* loose = Attach<UIButton>(bare);
    RunFrame(0.25);
    EXPECT_FALSE(loose->GetIsEnabled());
    EXPECT_EQ(loose->GetState(), UITintButton::Disabled) << "Start found it disabled";
    // The enabled state as reported needs an enabled collider as well, so the component's flag
    // turns true while the button still counts as disabled.
    loose->SetIsEnabled(true);
    EXPECT_TRUE(loose->GetEnabled());
    EXPECT_FALSE(loose->GetIsEnabled());
    EXPECT_EQ(loose->GetState(), UITintButton::Disabled);

    // A target with nothing to tint is dropped; the button still works.
    VornaEngine::GameObject* plain = Make("plain");
    // This object has a collider but no widget, so the button is enabled and has nothing to
    // colour; hovering must then add no colour tween.
    Attach<VornaEngine::BoxCollider>(plain);
    UIButton* untinted = Attach<UIButton>(plain);
    RunFrame(0.25);
    EXPECT_EQ(untinted->tweenTarget, nullptr);
    untinted->OnHover(true);
    EXPECT_EQ(plain->GetComponent<Kiru::TweenColor>(), nullptr);
}

TEST_F(ButtonTest, AClickRunsTheListWithTheButtonAsCurrentAndIgnoresClicksInside)
{
    UIButton* outer = Button("outer");
    UIButton* inner = Button("inner");
    RunFrame(0.25);
    Kiru::EventDelegate::Add(outer->onClick, Kiru::EventDelegate::Callback::Bind<&RecordButtonClick>());
    Kiru::EventDelegate::Add(inner->onClick, Kiru::EventDelegate::Callback::Bind<&RecordButtonClick>());
    // The last argument makes this entry one-shot: it runs on the next click and is then removed
    // from the list.
    Kiru::EventDelegate::Add(outer->onClick, Kiru::EventDelegate::Callback::Bind<&RecordButtonClickOnce>(), true);
    // From here the recorder clicks the inner button while the outer list runs. Were that click
    // accepted, the log would hold a further entry between "outer" and "once".
    g_InnerButton = inner;
    outer->OnClick();
    EXPECT_EQ(ButtonClicks(), (std::vector<std::string>{"outer", "once"})) << "the inner click was ignored";
    EXPECT_EQ(UIButton::s_Current, nullptr);
    g_InnerButton = nullptr;
    // The outer button now logs only its name, and the inner one works again, so the refused click
    // left no lasting effect.
    outer->OnClick();
    inner->OnClick();
    EXPECT_EQ(ButtonClicks(), (std::vector<std::string>{"outer", "once", "outer", "inner"})) << "one-shot entry gone";
}

TEST_F(ButtonTest, SpritesFollowTheStateAndEmptyNamesLeaveTheSprite)
{
    VornaEngine::GameObject* go = Make("sprite");
    Kiru::UISpriteWidget* s = Attach<Kiru::UISpriteWidget>(go);
    // Set before the first frame, as the button takes its normal sprite from what the widget shows
    // then.
    s->SetSpriteName(dorvan::NewStringUtf8("idle"));
    Attach<VornaEngine::BoxCollider>(go);
    UIButton* b = Attach<UIButton>(go);
    b->hoverSprite = dorvan::NewStringUtf8("lit");
    b->disabledSprite = dorvan::NewStringUtf8("off");
    RunFrame(0.25);
    EXPECT_EQ(dorvan::ToUtf8(b->GetNormalSprite()), "idle");
    struct Step
    {
        UITintButton::ButtonState state;
        const char* shown;
    };
    // The order matters: no pressed sprite was set, so Pressed must keep the "lit" left by Hover.
    const Step steps[] = {{UITintButton::Hover, "lit"},
                          {UITintButton::Pressed, "lit"},
                          {UITintButton::Disabled, "off"},
                          {UITintButton::Normal, "idle"}};
    for (const Step& step : steps)
    {
        b->SetState(step.state, false);
        EXPECT_EQ(dorvan::ToUtf8(s->GetSpriteName()), step.shown) << step.state;
    }
    // The same state again still re-applies the sprite.
    s->SetSpriteName(dorvan::NewStringUtf8("other"));
    b->SetState(UITintButton::Normal, false);
    EXPECT_EQ(dorvan::ToUtf8(s->GetSpriteName()), "idle");
    // A new normal sprite shows at once while the normal one is showing.
    b->SetNormalSprite(dorvan::NewStringUtf8("rest"));
    EXPECT_EQ(dorvan::ToUtf8(s->GetSpriteName()), "rest");
    b->SetState(UITintButton::Hover, false);
    // While another state's sprite shows, the new normal name is only stored; it appears on the
    // return to Normal below.
    b->SetNormalSprite(dorvan::NewStringUtf8("calm"));
    EXPECT_EQ(dorvan::ToUtf8(s->GetSpriteName()), "lit");
    b->SetState(UITintButton::Normal, false);
    EXPECT_EQ(dorvan::ToUtf8(s->GetSpriteName()), "calm");
}
}  // namespace

namespace
{
// Fixture for the depth helpers, which need only texture widgets; a script asset is made for that
// class if it has none.
class WidgetDepthTest : public kittest::KitSceneTest
{
protected:
    void SetUp() override
    {
        KitSceneTest::SetUp();
        if (manager->FindScriptAssetForClass(Kiru::UITextureWidget::StaticClass()) == nullptr)
            CreateScriptAssetForClass(Kiru::UITextureWidget::StaticClass());
    }
    // Puts each widget on its own child object, so that a collider can be added to one of them
    // alone.
    Kiru::UITextureWidget* Widget(VornaEngine::GameObject* parent, int32_t depth)
    {
        Kiru::UITextureWidget* w = Attach<Kiru::UITextureWidget>(Make("w", parent));
        w->SetDepth(depth);
        return w;
    }
};

TEST_F(WidgetDepthTest, NextDepthRaycastDepthAndRenumbering)
{
    VornaEngine::GameObject* root = Make("root");
    // A root without widgets gives 0 for both helpers, unlike a root whose widgets are all
    // disabled, which is checked further down.
    EXPECT_EQ(Kiru::KiruTools::CalculateNextDepth(root), 0);
    EXPECT_EQ(Kiru::KiruTools::CalculateRaycastDepth(root), 0);
    // The highest depth is 20, so the next is 21. Two widgets share depth 5 so that renumbering
    // can be tested with a tie.
    Kiru::UITextureWidget* a = Widget(root, 20);
    Kiru::UITextureWidget* b = Widget(root, 5);
    Kiru::UITextureWidget* c = Widget(root, 9);
    Kiru::UITextureWidget* d = Widget(root, 5);
    EXPECT_EQ(Kiru::KiruTools::CalculateNextDepth(root), 21);
    // With the widget at 20 skipped, the highest left is 9, so the next depth becomes 10.
    Attach<VornaEngine::BoxCollider>(a->GetGameObject());
    EXPECT_EQ(Kiru::KiruTools::CalculateNextDepth(root, true), 10) << "the widget with a collider is left out";
    {
        VornaEngine::GameObject* below = Make("below");
        Widget(below, -5);
        Widget(below, -3);
        // The highest depth is -3, and one more is -2; a search that started from 0 would give 1
        // instead.
        EXPECT_EQ(Kiru::KiruTools::CalculateNextDepth(below), -2) << "only negative depths";
    }
    // b has the lowest depth, 5, which it shares with d, so the result for the root is the
    // smallest raycast depth below it.
    EXPECT_EQ(Kiru::KiruTools::CalculateRaycastDepth(root), b->GetRaycastDepth());
    for (Kiru::UITextureWidget* w : {a, b, c, d})
        w->SetEnabled(false);
    EXPECT_EQ(Kiru::KiruTools::CalculateRaycastDepth(root), INT_MAX) << "only disabled widgets";
    // Enabled again so that the renumbering below works on the full set.
    for (Kiru::UITextureWidget* w : {a, b, c, d})
        w->SetEnabled(true);
    // The distinct depths 5, 9 and 20 become 0, 1 and 2. Their order is kept, and the two widgets
    // at 5 still share one number.
    Kiru::KiruTools::NormalizeWidgetDepths(root);
    EXPECT_EQ(a->GetDepth(), 2);
    EXPECT_EQ(b->GetDepth(), 0);
    EXPECT_EQ(c->GetDepth(), 1);
    EXPECT_EQ(d->GetDepth(), 0);
}
}  // namespace
