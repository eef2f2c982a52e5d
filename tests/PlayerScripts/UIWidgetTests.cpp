// The UI library's widgets over the real canvas core and the managed runtime: the selectable's states
// and tints, canvas-group permission and navigation search; the button's click and submit fade on the
// scripted clock; toggles and their groups.

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/animator/AnimatorController.h"
#include "Runtime/Animation/animator/Avatar.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/Animation/Animator.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/RawImage.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/Button.h"
#include "Scripts/UI/Widgets/ScrollRect.h"
#include "Scripts/UI/Widgets/Scrollbar.h"
#include "Scripts/UI/Widgets/Slider.h"
#include "Scripts/UI/Widgets/Toggle.h"
#include "tests/PlayerScripts/UISceneObjects.h"
#include "tests/Scripts/ReplacedCalls.h"
#include "tests/support/ProgramOwningGfxDevice.h"
#include "tests/support/ScriptingSceneTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace uiwidgettests
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;

std::vector<float>& Values()
{
    static std::vector<float> values;
    return values;
}
void ToldValue(float value)
{
    Values().push_back(value);
}

std::vector<std::string>& Told()
{
    static std::vector<std::string> told;
    return told;
}
void ToldClick()
{
    Told().push_back("click");
}
UIL::Button* gLockedByListener = nullptr;
void LockTheButton()
{
    Told().push_back("click");
    gLockedByListener->set_allowInteraction(false);
}

class UiWidgetTest : public UISceneTest<ScriptingSceneTest>
{
public:
    void RegisterFixtureClasses() override
    {
        RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
    }
    void SetUp() override
    {
        ScriptingSceneTest::SetUp();
        SetGfxDevice(&m_Device);
        for (dorvan::Class* klass : {UIL::RawImage::StaticClass(), UIL::Selectable::StaticClass(), UIL::Button::StaticClass(), UIL::Slider::StaticClass(),
                                     UIL::Scrollbar::StaticClass(), UIL::ScrollRect::StaticClass(),
                                     UIL::Toggle::StaticClass(), UIL::ToggleGroup::StaticClass(), UIL::EventSystem::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->layoutQueue->Clear();
        queue->graphicQueue->Clear();
        UIL::UiGraphic::ForgetSharedAssets();
        UIL::Selectable::ActiveSelectables()->Clear();
        UIL::EventSystem::SetCurrent(nullptr);
        Told().clear();
        Values().clear();
        GameObject& events = MakeUI("events", nullptr);
        m_Events = Attach<UIL::EventSystem>(events);
        UIL::EventSystem::SetCurrent(m_Events);
        m_Canvas = &MakeUI("canvas", nullptr, {UI::Canvas::kClassID});
    }
    void TearDown() override
    {
        UIL::EventSystem::SetCurrent(nullptr);
        UIL::Selectable::ActiveSelectables()->Clear();
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->layoutQueue->Clear();
        queue->graphicQueue->Clear();
        ScriptingSceneTest::TearDown();
        SetGfxDevice(nullptr);
    }

    // The scroll bar and scroll view builders below take the fixture.
    using UISceneTest::MakeUI;
    using UISceneTest::ManagedOf;
    template<class T>
    static T* Attach(GameObject& gameObject)
    {
        return dorvan::Cast<T>(ManagedOf<VE::GameObject>(&gameObject)->AddComponent(VE::TypeOf<T>()));
    }
    // A widget of type T with a raw image as its target graphic, 100 x 100 at (x, y) under parent.
    template<class T>
    T* Widget(const char* name, GameObject* parent, float x = 0, float y = 0, GameObject** objectOut = nullptr)
    {
        GameObject& object = MakeUI(name, parent != nullptr ? parent : m_Canvas, {UI::CanvasRenderer::kClassID});
        auto* rect = ManagedOf<VE::RectTransform>(object.GetTransform());
        rect->SetSizeDelta(VE::Vector2(100, 100));
        rect->SetAnchoredPosition(VE::Vector2(x, y));
        Attach<UIL::RawImage>(object);
        T* widget = Attach<T>(object);
        if (objectOut != nullptr)
            *objectOut = &object;
        return widget;
    }
    UIL::PointerEventInfo* Pointer(UIL::PointerButton button = UIL::PointerButton::Left, VE::GameObject* pressed = nullptr)
    {
        auto* data = UIL::PointerEventInfo::New(m_Events);
        data->button = button;
        data->pressTarget = pressed;
        return data;
    }
    // Makes a canvas group on the object with the interactable and ignore-parents flags.
    static void Group(GameObject& object, bool interactable, bool ignoreParents)
    {
        AddComponentWithScriptClass(object, UI::CanvasGroup::kClassID);
        auto& group = *static_cast<UI::CanvasGroup*>(object.FindComponentOfExactClass(UI::CanvasGroup::kClassID));
        DynamicArray<uint8_t> state;
        WriteObjectToMemory(group, state, 0);
        const uint8_t pattern[] = {0x00, 0x00, 0x80, 0x3f, 0x01, 0x01, 0x00};  // alpha 1, interactable, blocks, ignore
        auto found = std::search(state.begin(), state.end(), std::begin(pattern), std::end(pattern));
        ASSERT_NE(state.end(), found);
        found[4] = interactable ? 1 : 0;
        found[6] = ignoreParents ? 1 : 0;
        ReadObjectFromMemory(group, state, 0);
        group.NotifyChanged();
    }

    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
    ProgramOwningGfxDevice m_Device;
    UIL::EventSystem* m_Events = nullptr;
    GameObject* m_Canvas = nullptr;
};

void ExpectColor(VE::Color expected, VE::Color actual, const char* what)
{
    EXPECT_NEAR(expected.r, actual.r, 1e-5f) << what;
    EXPECT_NEAR(expected.g, actual.g, 1e-5f) << what;
    EXPECT_NEAR(expected.b, actual.b, 1e-5f) << what;
    EXPECT_NEAR(expected.a, actual.a, 1e-5f) << what;
}

// The toggles a group's sequence of members that are on gives, walked to its end.
std::vector<UIL::Toggle*> MembersOn(UIL::ToggleGroup* group)
{
    std::vector<UIL::Toggle*> on;
    for (UIL::ToggleOnEnumerator* walk = group->MembersOn(); walk->MoveNext();)
        on.push_back(dorvan::Cast<UIL::Toggle>(walk->GetCurrent()));
    return on;
}

TEST_F(UiWidgetTest, PointerAndSelectionFlagsGiveTheStateAndItsTint)
{
    UIL::Selectable* widget = Widget<UIL::Selectable>("widget", nullptr);
    UIL::StateColors colors = UIL::StateColors::Defaults();
    EXPECT_NEAR(0.9607843f, colors.m_HighlightedColor.r, 1e-6f);
    EXPECT_NEAR(0.5019608f, colors.m_DisabledColor.a, 1e-6f);
    colors.m_FadeDuration = 0.0f;  // tints land at once
    colors.m_TintScale = 1.25f;
    widget->set_colors(colors);
    ASSERT_NE(nullptr, widget->m_HighlightGraphic) << "the graphic of the same object is the default target";
    const float pressed = 200.0f / 255.0f * 1.25f, highlighted = 245.0f / 255.0f * 1.25f;
    struct Step
    {
        const char* what;
        void (*act)(UiWidgetTest&, UIL::Selectable*);
        UIL::VisualState state;
        VE::Color tint;
    };
    const Step steps[] = {
        {"enter", [](UiWidgetTest& t, UIL::Selectable* s) { s->HandlePointerEnter(t.Pointer()); }, UIL::VisualState::Highlighted,
         VE::Color(highlighted, highlighted, highlighted, 1.25f)},
        {"right button down", [](UiWidgetTest& t, UIL::Selectable* s) { s->HandlePointerDown(t.Pointer(UIL::PointerButton::Right)); },
         UIL::VisualState::Highlighted, VE::Color(highlighted, highlighted, highlighted, 1.25f)},
        {"left button down", [](UiWidgetTest& t, UIL::Selectable* s) { s->HandlePointerDown(t.Pointer()); }, UIL::VisualState::Pressed,
         VE::Color(pressed, pressed, pressed, 1.25f)},
        // Dragged out while held: pressed here, so still highlighted.
        {"exit while held",
         [](UiWidgetTest& t, UIL::Selectable* s) { s->HandlePointerExit(t.Pointer(UIL::PointerButton::Left, s->GetGameObject())); },
         UIL::VisualState::Highlighted, VE::Color(highlighted, highlighted, highlighted, 1.25f)},
        // Released outside; the press selected it, so it stays highlighted until deselected.
        {"up outside", [](UiWidgetTest& t, UIL::Selectable* s) { s->HandlePointerUp(t.Pointer()); }, UIL::VisualState::Highlighted,
         VE::Color(highlighted, highlighted, highlighted, 1.25f)},
        {"deselect", [](UiWidgetTest& t, UIL::Selectable* s) { s->HandleDeselect(t.Pointer()); }, UIL::VisualState::Normal,
         VE::Color(1.25f, 1.25f, 1.25f, 1.25f)},
        // Pressed elsewhere and dragged over it: not highlighted.
        {"enter with another press",
         [](UiWidgetTest& t, UIL::Selectable* s) { s->HandlePointerEnter(t.Pointer(UIL::PointerButton::Left, ManagedOf<VE::GameObject>(t.m_Canvas))); },
         UIL::VisualState::Normal, VE::Color(1.25f, 1.25f, 1.25f, 1.25f)},
    };
    for (const Step& step : steps)
    {
        step.act(*this, widget);
        EXPECT_EQ(step.state, widget->currentState()) << step.what;
        ExpectColor(step.tint, widget->m_HighlightGraphic->get_canvasRenderer()->GetColor(), step.what);
    }
    EXPECT_TRUE(widget->selected == false);
    // The press selected it through the event system.
    widget->HandlePointerDown(Pointer());
    EXPECT_EQ(widget->GetGameObject(), m_Events->get_selection());

    // Not interactable: disabled colour, whatever the flags.
    widget->set_allowInteraction(false);
    ExpectColor(VE::Color(pressed, pressed, pressed, 128.0f / 255.0f * 1.25f), widget->m_HighlightGraphic->get_canvasRenderer()->GetColor(),
                "disabled");
    // Disabling the component resets to white at once (not the normal colour).
    widget->SetEnabled(false);
    ExpectColor(VE::Color(1, 1, 1, 1), widget->m_HighlightGraphic->get_canvasRenderer()->GetColor(), "reset");
    EXPECT_FALSE(widget->pointerInside || widget->pointerHeld || widget->selected);
}

TEST_F(UiWidgetTest, CanvasGroupsAboveGiveOrWithholdPermission)
{
    struct Case
    {
        const char* what;
        bool outerInteractable, innerInteractable, innerIgnoresParents;
        bool canInteract;
    };
    const Case cases[] = {
        {"both allow", true, true, false, true},
        {"outer forbids", false, true, false, false},
        {"inner forbids", true, false, false, false},
        {"inner ignores the forbidding outer", false, true, true, true},
    };
    for (const Case& c : cases)
    {
        GameObject& outer = MakeUI("outer", m_Canvas);
        GameObject& inner = MakeUI("inner", &outer);
        UIL::Selectable* widget = Widget<UIL::Selectable>("widget", &inner);
        UIL::StateColors colors = UIL::StateColors::Defaults();
        colors.m_FadeDuration = 0.0f;
        widget->set_colors(colors);
        Group(outer, c.outerInteractable, false);
        Group(inner, c.innerInteractable, c.innerIgnoresParents);
        widget->RefreshGroupPermission();
        EXPECT_EQ(c.canInteract, widget->CanInteract()) << c.what;
        EXPECT_EQ(c.canInteract ? 1.0f : 128.0f / 255.0f, widget->m_HighlightGraphic->get_canvasRenderer()->GetColor().a) << c.what;
        outer.SetActive(false);
    }
}

TEST_F(UiWidgetTest, NavigationFindsTheNearestNeighbourAheadOrTheExplicitTarget)
{
    UIL::Selectable* origin = Widget<UIL::Selectable>("origin", nullptr, 0, 0);
    UIL::Selectable* right = Widget<UIL::Selectable>("right", nullptr, 200, 0);
    UIL::Selectable* farRight = Widget<UIL::Selectable>("far right", nullptr, 400, 0);
    UIL::Selectable* up = Widget<UIL::Selectable>("up", nullptr, 0, 200);
    // Two at the same score below: the one enabled first wins.
    UIL::Selectable* downA = Widget<UIL::Selectable>("down a", nullptr, -150, -200);
    Widget<UIL::Selectable>("down b", nullptr, 150, -200);
    EXPECT_EQ(right, origin->NeighbourRight());
    EXPECT_EQ(up, origin->NeighbourUp());
    EXPECT_EQ(downA, origin->NeighbourDown());
    EXPECT_EQ(downA, origin->NeighbourLeft()) << "the only one with any leftward part, however far below";
    EXPECT_EQ(farRight, right->NeighbourRight());

    // A candidate exactly beside the origin edge (dot 0) is never taken, even alone.
    GameObject& lone = MakeUI("lone canvas", nullptr, {UI::Canvas::kClassID});
    UIL::Selectable::ActiveSelectables()->Clear();
    UIL::Selectable* a = Widget<UIL::Selectable>("a", &lone, 0, 0);
    Widget<UIL::Selectable>("beside", &lone, 50, 150);  // straight above a's right edge point
    EXPECT_EQ(nullptr, a->FindNeighbour(VE::Vector3(1, 0, 0)));

    // Vertical mode: no left or right; explicit mode with a null target: nothing, and the selection stays.
    UIL::Navigation vertical = UIL::Navigation::standard();
    vertical.navMode = UIL::NavigationMode::Vertical;
    origin->set_navigation(vertical);
    EXPECT_EQ(nullptr, origin->NeighbourRight());
    UIL::Navigation explicitTargets = UIL::Navigation::standard();
    explicitTargets.navMode = UIL::NavigationMode::Explicit;
    explicitTargets.leftTarget = farRight;
    origin->set_navigation(explicitTargets);
    EXPECT_EQ(farRight, origin->NeighbourLeft());
    EXPECT_EQ(nullptr, origin->NeighbourUp());
    m_Events->SelectObject(origin->GetGameObject());
    auto* move = UIL::AxisEventInfo::New(m_Events);
    move->moveDir = UIL::MoveDir::Up;
    origin->HandleMove(move);
    EXPECT_EQ(origin->GetGameObject(), m_Events->get_selection());
    move->moveDir = UIL::MoveDir::Left;
    origin->HandleMove(move);
    EXPECT_EQ(farRight->GetGameObject(), m_Events->get_selection());
}

TEST_F(UiWidgetTest, ButtonClicksAndSubmitsRaiseItsEventAndTheSubmitFadeLastsItsDuration)
{
    UIL::Button* button = Widget<UIL::Button>("button", nullptr);
    button->get_onClick()->AddListener(VE::SerializedEvent::Action::Bind<&ToldClick>());
    auto* right = Pointer(UIL::PointerButton::Right);
    button->HandlePointerClick(right);
    EXPECT_TRUE(Told().empty()) << "a right click does nothing";
    button->HandlePointerClick(Pointer());
    EXPECT_EQ(1u, Told().size());
    button->set_allowInteraction(false);
    button->HandlePointerClick(Pointer());
    button->HandleSubmit(Pointer());
    EXPECT_EQ(1u, Told().size()) << "not interactable: no event";
    button->set_allowInteraction(true);

    // The pressed look after a submit lasts until the unscaled frame times reach the fade duration.
    // (The first frames of the scripted clock advance no unscaled time.)
    for (int i = 0; i < 4; ++i)
        RunFrame(0.03);
    ExpectColor(VE::Color(1, 1, 1, 1), button->m_HighlightGraphic->get_canvasRenderer()->GetColor(),
                "interactable again in the frame it was taken: the fade to the disabled colour stopped");
    const VE::Color pressed = button->m_Colors.m_PressedColor;
    button->HandleSubmit(Pointer());
    EXPECT_EQ(2u, Told().size());
    std::vector<float> reds;
    for (int i = 0; i < 8; ++i)
    {
        RunFrame(0.03);
        reds.push_back(button->m_HighlightGraphic->get_canvasRenderer()->GetColor().r);
    }
    // The pressed tint fades in over 0.1 s; the submit fade's unscaled times (0.03 in the submit frame's
    // first step, then 0.03 a frame) reach 0.1 at the fourth resumption, which fades back to normal.
    const float step = (1.0f - pressed.r) * 0.3f;
    const float expected[] = {1.0f - 2 * step, 1.0f - 3 * step, pressed.r, pressed.r + step, pressed.r + 2 * step, pressed.r + 3 * step, 1.0f, 1.0f};
    for (size_t i = 0; i < reds.size(); ++i)
        EXPECT_NEAR(expected[i], reds[i], 1e-4f) << "frame " << i;

    // A listener that takes the interaction away: the event was raised, the pressed look is not shown.
    gLockedByListener = button;
    auto* locked = UIL::ButtonClickEvent::New();
    locked->AddListener(VE::SerializedEvent::Action::Bind<&LockTheButton>());
    button->set_onClick(locked);
    UIL::StateColors instant = button->colors();
    instant.m_FadeDuration = 0.0f;
    button->set_colors(instant);
    button->HandleSubmit(Pointer());
    EXPECT_EQ(3u, Told().size());
    EXPECT_NEAR(128.0f / 255.0f, button->m_HighlightGraphic->get_canvasRenderer()->GetColor().a, 1e-5f) << "disabled, not pressed";
}

TEST_F(UiWidgetTest, ToggleGroupsKeepOneMemberOnUnlessSwitchingOffIsAllowed)
{
    GameObject& groupObject = MakeUI("group", m_Canvas);
    auto* group = Attach<UIL::ToggleGroup>(groupObject);
    GameObject* checkA = nullptr;
    UIL::Toggle* a = Widget<UIL::Toggle>("a", nullptr, 0, 0, &checkA);
    UIL::Toggle* b = Widget<UIL::Toggle>("b", nullptr, 0, 200);
    for (UIL::Toggle* toggle : {a, b})
    {
        toggle->m_Checkmark = toggle->m_HighlightGraphic;
        toggle->m_ShowMode = UIL::ToggleShowMode::Snap;
        toggle->set_ownerGroup(group);
    }
    a->set_switchedOn(true);
    EXPECT_TRUE(a->switchedOn());
    EXPECT_EQ(1.0f, a->m_Checkmark->get_canvasRenderer()->GetColor().a) << "snap: shown at once";
    // B on: A switches off first, then B's listeners hear true.
    b->set_switchedOn(true);
    EXPECT_FALSE(a->switchedOn());
    EXPECT_TRUE(b->switchedOn());
    EXPECT_EQ(0.0f, a->m_Checkmark->get_canvasRenderer()->GetColor().a);
    // Switching the only member that is on off leaves it on.
    b->set_switchedOn(false);
    EXPECT_TRUE(b->switchedOn());
    ASSERT_EQ(std::vector<UIL::Toggle*>{b}, MembersOn(group));
    // Clicks: right does nothing, left and submit flip.
    a->HandlePointerClick(Pointer(UIL::PointerButton::Right));
    EXPECT_FALSE(a->switchedOn());
    a->HandleSubmit(Pointer());
    EXPECT_TRUE(a->switchedOn());
    EXPECT_FALSE(b->switchedOn());

    group->SwitchAllOff();
    EXPECT_FALSE(group->AnyOn());
    EXPECT_FALSE(group->allowNone()) << "restored after switching all off";
    group->set_allowNone(true);
    a->set_switchedOn(true);
    a->set_switchedOn(false);
    EXPECT_FALSE(group->AnyOn());
    EXPECT_TRUE(MembersOn(group).empty());

    // The sequence is read as it is walked: members switched on after it was asked for are in it.
    UIL::ToggleOnEnumerator* walk = group->MembersOn();
    b->set_switchedOn(true);
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(b, walk->GetCurrent());
    EXPECT_FALSE(walk->MoveNext());
    EXPECT_FALSE(walk->MoveNext());
    b->set_switchedOn(false);

    // A toggle that is not a member cannot be announced.
    UIL::Toggle* stranger = Widget<UIL::Toggle>("stranger", nullptr, 300, 300);
    EXPECT_THROW(group->NotifyOn(stranger), dorvan::ManagedThrow);
}
TEST_F(UiWidgetTest, SliderValuesBoundsAndSteps)
{
    UIL::Slider* slider = Widget<UIL::Slider>("slider", nullptr);
    EXPECT_EQ(1.0f, slider->current());
    EXPECT_EQ(1.0f, slider->fraction());
    slider->changed()->AddListener(UIL::SliderValueChangedEvent::Action::Bind<&ToldValue>());
    slider->set_current(1.0f);
    EXPECT_TRUE(Values().empty()) << "the same value tells nothing";
    EXPECT_FLOAT_EQ(0.1f, slider->StepSize());

    struct Case
    {
        float lowest, highest;
        bool integersOnly;
        float set, stored;
    };
    const Case cases[] = {
        {0, 10, true, 2.5f, 2.0f}, {0, 10, true, 3.5f, 4.0f}, {0, 10, true, -3.0f, 0.0f}, {0, 10, false, 12.0f, 10.0f},
        {5, 5, false, 3.0f, 5.0f}, {5, 5, false, 9.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        slider->set_lowest(c.lowest);
        slider->set_highest(c.highest);
        slider->set_integersOnly(c.integersOnly);
        slider->set_current(c.set);
        EXPECT_EQ(c.stored, slider->current()) << c.set;
        if (c.lowest == c.highest)
            EXPECT_EQ(0.0f, slider->fraction());
    }
    EXPECT_EQ(0.0f, slider->StepSize()) << "bounds 5..5";
    slider->set_integersOnly(true);
    EXPECT_EQ(1.0f, slider->StepSize());
}

TEST_F(UiWidgetTest, SliderFillHandlePressesDragsAndArrows)
{
    // A 200 x 20 slider at the origin; its area child spans it and holds a fill and a 20-unit handle.
    GameObject* sliderObject = nullptr;
    UIL::Slider* slider = Widget<UIL::Slider>("slider", nullptr, 0, 0, &sliderObject);
    ManagedOf<VE::RectTransform>(sliderObject->GetTransform())->SetSizeDelta(VE::Vector2(200, 20));
    GameObject& area = MakeUI("area", sliderObject);
    ManagedOf<VE::RectTransform>(area.GetTransform())->SetSizeDelta(VE::Vector2(200, 20));
    GameObject& fill = MakeUI("fill", &area);
    GameObject& handle = MakeUI("handle", &area);
    auto* handleRect = ManagedOf<VE::RectTransform>(handle.GetTransform());
    handleRect->SetSizeDelta(VE::Vector2(20, 0));
    auto* fillRect = ManagedOf<VE::RectTransform>(fill.GetTransform());
    slider->set_fill(fillRect);
    slider->set_handle(handleRect);
    slider->changed()->AddListener(UIL::SliderValueChangedEvent::Action::Bind<&ToldValue>());

    slider->set_orientation(UIL::SliderOrientation::IncreasingLeft);
    slider->set_fraction(0.25f);
    EXPECT_EQ(0.75f, fillRect->GetAnchorMin().x);
    EXPECT_EQ(1.0f, fillRect->GetAnchorMax().x);
    EXPECT_EQ(0.75f, handleRect->GetAnchorMin().x);
    slider->set_orientation(UIL::SliderOrientation::IncreasingRight);
    EXPECT_EQ(0.0f, fillRect->GetAnchorMin().x);
    EXPECT_EQ(0.25f, fillRect->GetAnchorMax().x);

    // Pressing beside the handle moves the value to the pointer; pressing on it keeps the value and
    // drags from where it was grabbed.
    auto* press = Pointer();
    press->position = VE::Vector2(50, 0);
    slider->HandlePointerDown(press);
    EXPECT_FLOAT_EQ(0.75f, slider->current());
    EXPECT_EQ(slider->GetGameObject(), m_Events->get_selection());
    press->position = VE::Vector2(55, 0);  // 5 right of the handle's centre, now at 50
    slider->HandlePointerDown(press);
    EXPECT_FLOAT_EQ(0.75f, slider->current());
    press->position = VE::Vector2(75, 0);
    slider->HandleDrag(press);
    EXPECT_FLOAT_EQ(0.85f, slider->current());
    press->position = VE::Vector2(500, 0);
    slider->HandleDrag(press);
    EXPECT_EQ(1.0f, slider->current());
    press->button = UIL::PointerButton::Right;
    press->position = VE::Vector2(-100, 0);
    slider->HandleDrag(press);
    EXPECT_EQ(1.0f, slider->current()) << "only the left button drags";
    EXPECT_EQ((std::vector<float>{0.25f, 0.75f, 0.85f, 1.0f}), Values());

    // Arrows along the axis step the value; across it they navigate.
    UIL::Button* above = Widget<UIL::Button>("above", nullptr, 0, 100);
    auto* move = UIL::AxisEventInfo::New(m_Events);
    move->moveDir = UIL::MoveDir::Left;
    slider->HandleMove(move);
    EXPECT_FLOAT_EQ(0.9f, slider->current());
    move->moveDir = UIL::MoveDir::Right;
    slider->HandleMove(move);
    EXPECT_FLOAT_EQ(1.0f, slider->current());
    EXPECT_EQ(slider->GetGameObject(), m_Events->get_selection());
    move->moveDir = UIL::MoveDir::Up;
    slider->HandleMove(move);
    EXPECT_FLOAT_EQ(1.0f, slider->current());
    EXPECT_EQ(above->GetGameObject(), m_Events->get_selection());
}
// A scrollbar at the origin whose handle's parent (the track) is 200 x 40, as the scrollbar's own rect.
UIL::Scrollbar* MakeScrollbar(UiWidgetTest& t, UIL::ScrollbarOrientation orientation, VE::Vector2 size, VE::RectTransform** thumbOut)
{
    GameObject* object = nullptr;
    UIL::Scrollbar* bar = t.Widget<UIL::Scrollbar>("bar", nullptr, 0, 0, &object);
    UiWidgetTest::ManagedOf<VE::RectTransform>(object->GetTransform())->SetSizeDelta(size);
    GameObject& track = t.MakeUI("track", object);
    UiWidgetTest::ManagedOf<VE::RectTransform>(track.GetTransform())->SetSizeDelta(size);
    GameObject& thumb = t.MakeUI("thumb", &track);
    auto* thumbRect = UiWidgetTest::ManagedOf<VE::RectTransform>(thumb.GetTransform());
    thumbRect->SetSizeDelta(VE::Vector2(0, 0));
    bar->set_orientation(orientation);
    bar->set_thumb(thumbRect);
    *thumbOut = thumbRect;
    return bar;
}

TEST_F(UiWidgetTest, ScrollbarStepsThumbPlacementAndStoredSizes)
{
    VE::RectTransform* thumb = nullptr;
    UIL::Scrollbar* bar = MakeScrollbar(*this, UIL::ScrollbarOrientation::TowardRight, VE::Vector2(200, 40), &thumb);
    bar->get_valueChangedEvent()->AddListener(UIL::ScrollbarValueChangedEvent::Action::Bind<&ToldValue>());
    struct StepCase
    {
        float raw, read;
    };
    bar->set_stepCount(5);
    EXPECT_TRUE(Values().empty()) << "1.0 stays 1.0";
    for (const StepCase& c : {StepCase{0.6f, 0.5f}, StepCase{0.625f, 0.5f}, StepCase{0.875f, 1.0f}, StepCase{0.1f, 0.0f}})
    {
        bar->rawValue = c.raw;
        EXPECT_EQ(c.read, bar->get_value()) << c.raw;
    }
    bar->set_stepCount(0);
    bar->SetValue(0.6f, true);
    Values().clear();
    bar->set_stepCount(5);
    EXPECT_EQ((std::vector<float>{0.5f}), Values()) << "re-snapped: 0.6 reads 0.5 and is told";

    bar->set_thumbSize(1.5f);
    EXPECT_EQ(1.0f, bar->get_thumbSize());
    bar->set_thumbSize(0.25f);
    bar->SetValue(0.0f, false);
    EXPECT_EQ(0.0f, thumb->GetAnchorMin().x);
    EXPECT_EQ(0.25f, thumb->GetAnchorMax().x);
    bar->SetValue(1.0f, false);
    EXPECT_EQ(0.75f, thumb->GetAnchorMin().x);
    // A thumb size stored outside 0..1 is clamped after load.
    for (float stored : {3.0f, -2.0f, std::nanf("")})
    {
        bar->m_ThumbSize = stored;
        bar->OnAfterDeserialize();
        EXPECT_TRUE(bar->get_thumbSize() >= 0.0f && bar->get_thumbSize() <= 1.0f) << stored;
    }

    // Toward the bottom at 0: the handle at the top.
    VE::RectTransform* downThumb = nullptr;
    UIL::Scrollbar* down = MakeScrollbar(*this, UIL::ScrollbarOrientation::TowardBottom, VE::Vector2(40, 200), &downThumb);
    down->set_thumbSize(0.2f);
    down->SetValue(0.0f, false);
    EXPECT_FLOAT_EQ(0.8f, downThumb->GetAnchorMin().y);
    EXPECT_FLOAT_EQ(1.0f, downThumb->GetAnchorMax().y);
    EXPECT_EQ(0.0f, downThumb->GetAnchorMin().x);

    // Without a track nothing is placed and nothing drags.
    UIL::Scrollbar* bare = Widget<UIL::Scrollbar>("bare", nullptr, 300, 300);
    auto* drag = Pointer();
    drag->position = VE::Vector2(300, 300);
    bare->HandleDrag(drag);
    EXPECT_EQ(1.0f, bare->get_value());
}

TEST_F(UiWidgetTest, ScrollbarDragsTrackPressesAndArrows)
{
    VE::RectTransform* thumb = nullptr;
    UIL::Scrollbar* bar = MakeScrollbar(*this, UIL::ScrollbarOrientation::TowardRight, VE::Vector2(200, 40), &thumb);
    bar->set_thumbSize(0.2f);
    bar->SetValue(0.0f, false);
    // The handle spans -100..-60. Grabbed 5 right of its centre and dragged 80 on: 80 of the 160 free.
    auto* drag = Pointer();
    drag->position = VE::Vector2(-75, 0);
    bar->HandleDragBegin(drag);
    drag->position = VE::Vector2(5, 0);
    bar->HandleDrag(drag);
    EXPECT_FLOAT_EQ(0.5f, bar->get_value());
    // Size 1: no length to drag along.
    bar->set_thumbSize(1.0f);
    drag->position = VE::Vector2(90, 0);
    bar->HandleDrag(drag);
    EXPECT_FLOAT_EQ(0.5f, bar->get_value());

    // Held on the track above the handle of a bar toward the top: a thumb size a frame until it is under
    // the pointer.
    VE::RectTransform* upThumb = nullptr;
    UIL::Scrollbar* up = MakeScrollbar(*this, UIL::ScrollbarOrientation::TowardTop, VE::Vector2(40, 200), &upThumb);
    up->set_thumbSize(0.2f);
    up->SetValue(0.0f, false);
    for (int i = 0; i < 3; ++i)
        RunFrame(0.03);
    auto* press = Pointer();
    press->position = VE::Vector2(0, 70);  // the handle at 0.75..0.95 of the height covers it
    up->HandlePointerDown(press);
    std::vector<float> values{up->get_value()};
    for (int i = 0; i < 5; ++i)
    {
        RunFrame(0.03);
        values.push_back(up->get_value());
    }
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(std::min(0.2f * static_cast<float>(i + 1), 1.0f), values[i], 1e-5f) << i;
    up->HandlePointerUp(press);
    up->SetValue(0.0f, false);
    RunFrame(0.03);
    EXPECT_EQ(0.0f, up->get_value()) << "released: no more steps";

    // Arrows: along a vertical bar they step by 0.1; on a horizontal one up moves the selection.
    auto* move = UIL::AxisEventInfo::New(m_Events);
    move->moveDir = UIL::MoveDir::Up;
    up->set_thumbSize(0.2f);
    up->HandleMove(move);
    EXPECT_FLOAT_EQ(0.1f, up->get_value());
    dorvan::As<VE::RectTransform>(up->Component::GetTransform())->SetAnchoredPosition(VE::Vector2(0, 300));
    m_Events->SelectObject(bar->GetGameObject());
    bar->HandleMove(move);
    EXPECT_EQ(up->GetGameObject(), m_Events->get_selection()) << "the vertical bar lies above";
}

// On a slider and a scrollbar alone, an arrow along the axis steps the value (0.1 on both): right and up
// add the step, left and down take it away, the other way round on a reversed axis; an arrow across the
// axis leaves the value. Turned with its rect layouts, the widget's rect swaps its axes when the axis
// changes and mirrors its pivot when the direction does.
TEST_F(UiWidgetTest, ArrowsAlongEveryOrientationAndTurnsWithTheRectLayout)
{
    using UIL::MoveDir;
    struct Case
    {
        int orientation;  // right, left, up, down: both widgets' orientations in this order
        MoveDir arrow;
        float value;
    };
    const Case cases[] = {
        {0, MoveDir::Right, 0.6f}, {0, MoveDir::Left, 0.4f}, {1, MoveDir::Right, 0.4f}, {1, MoveDir::Left, 0.6f},
        {2, MoveDir::Up, 0.6f},    {2, MoveDir::Down, 0.4f}, {3, MoveDir::Up, 0.4f},    {3, MoveDir::Down, 0.6f},
        {0, MoveDir::Up, 0.5f},    {2, MoveDir::Right, 0.5f}, {1, MoveDir::None, 0.5f},
    };
    UIL::Slider* slider = Widget<UIL::Slider>("slider", nullptr);
    VE::RectTransform* thumb = nullptr;
    UIL::Scrollbar* bar = MakeScrollbar(*this, UIL::ScrollbarOrientation::TowardRight, VE::Vector2(200, 40), &thumb);
    auto* move = UIL::AxisEventInfo::New(m_Events);
    for (const Case& c : cases)
    {
        move->moveDir = c.arrow;
        slider->set_orientation(static_cast<UIL::SliderOrientation>(c.orientation));
        slider->SetValue(0.5f, false);
        slider->HandleMove(move);
        EXPECT_FLOAT_EQ(c.value, slider->current()) << "slider, orientation " << c.orientation << ", arrow " << int(c.arrow);
        bar->set_orientation(static_cast<UIL::ScrollbarOrientation>(c.orientation));
        bar->SetValue(0.5f, false);
        bar->HandleMove(move);
        EXPECT_FLOAT_EQ(c.value, bar->get_value()) << "scrollbar, orientation " << c.orientation << ", arrow " << int(c.arrow);
    }

    auto* sliderRect = dorvan::As<VE::RectTransform>(slider->Component::GetTransform());
    auto* barRect = dorvan::As<VE::RectTransform>(bar->Component::GetTransform());
    for (VE::RectTransform* rect : {sliderRect, barRect})
    {
        rect->SetSizeDelta(VE::Vector2(200, 20));
        rect->SetPivot(VE::Vector2(0.25f, 0.5f));
    }
    slider->set_orientation(UIL::SliderOrientation::IncreasingRight);
    bar->set_orientation(UIL::ScrollbarOrientation::TowardRight);
    slider->SetOrientation(UIL::SliderOrientation::IncreasingUp, true);
    bar->SetOrientation(UIL::ScrollbarOrientation::TowardTop, true);
    for (VE::RectTransform* rect : {sliderRect, barRect})
    {
        EXPECT_EQ(VE::Vector2(20, 200), rect->GetSizeDelta()) << "the axes swapped";
        EXPECT_EQ(VE::Vector2(0.5f, 0.25f), rect->GetPivot());
    }
    slider->SetOrientation(UIL::SliderOrientation::IncreasingDown, true);
    bar->SetOrientation(UIL::ScrollbarOrientation::TowardBottom, true);
    for (VE::RectTransform* rect : {sliderRect, barRect})
    {
        EXPECT_EQ(VE::Vector2(20, 200), rect->GetSizeDelta());
        EXPECT_EQ(VE::Vector2(0.5f, 0.75f), rect->GetPivot()) << "mirrored on the vertical axis";
    }
    slider->SetOrientation(UIL::SliderOrientation::IncreasingUp, false);
    EXPECT_EQ(VE::Vector2(0.5f, 0.75f), sliderRect->GetPivot()) << "without the rect layouts the rect stays";
}
// A 300 x 300 view at the origin with a content of the size, centred on the view's centre line and its
// top at the view's top.
UIL::ScrollRect* MakeScrollView(UiWidgetTest& t, VE::Vector2 contentSize, VE::RectTransform** contentOut)
{
    GameObject& view = t.MakeUI("view", t.m_Canvas);
    UiWidgetTest::ManagedOf<VE::RectTransform>(view.GetTransform())->SetSizeDelta(VE::Vector2(300, 300));
    GameObject& content = t.MakeUI("content", &view);
    auto* rect = UiWidgetTest::ManagedOf<VE::RectTransform>(content.GetTransform());
    rect->SetSizeDelta(contentSize);
    rect->SetAnchoredPosition(VE::Vector2(0, 150 - contentSize.y / 2));
    auto* scroll = UiWidgetTest::Attach<UIL::ScrollRect>(view);
    scroll->content = rect;
    *contentOut = rect;
    return scroll;
}

TEST_F(UiWidgetTest, ScrollRectStretchesPastTheEdgesAndCarriesOnWithInertia)
{
    EXPECT_NEAR(46.48f, UIL::ScrollRect::Stretch(100.0f, 300.0f), 0.01f);
    VE::RectTransform* content = nullptr;
    UIL::ScrollRect* scroll = MakeScrollView(*this, VE::Vector2(300, 600), &content);
    for (int i = 0; i < 3; ++i)
        RunFrame(0.1);
    // Dragged 100 down from the top edge: shown 46.48 past it.
    auto* drag = Pointer();
    drag->position = VE::Vector2(0, 0);
    scroll->HandleDragBegin(drag);
    drag->position = VE::Vector2(0, -100);
    scroll->HandleDrag(drag);
    EXPECT_NEAR(-150.0f - 46.48f, content->GetAnchoredPosition().y, 0.01f);
    // Released: springs back over about the spring time.
    scroll->HandleDragEnd(drag);
    for (int i = 0; i < 20; ++i)
        RunFrame(0.1);
    EXPECT_NEAR(-150.0f, content->GetAnchoredPosition().y, 0.5f);

    // Released inside the bounds at 1000 units a second: 0.135 of it left a second later, none once
    // below 1 unit a second.
    VE::RectTransform* tall = nullptr;
    UIL::ScrollRect* long_ = MakeScrollView(*this, VE::Vector2(300, 100000), &tall);
    long_->horizontal = false;
    RunFrame(0.1);
    tall->SetAnchoredPosition(VE::Vector2(0, 0));
    long_->velocity = VE::Vector2(0, 1000);
    for (int i = 0; i < 10; ++i)
        RunFrame(0.1);
    EXPECT_NEAR(135.0f, long_->velocity.y, 0.5f);
    float travelled = 0.0f, speed = 1000.0f;
    for (int i = 0; i < 10; ++i)
    {
        speed *= std::pow(0.135f, 0.1f);
        travelled += speed * 0.1f;
    }
    EXPECT_NEAR(travelled, tall->GetAnchoredPosition().y, 0.5f);
    for (int i = 0; i < 30; ++i)
        RunFrame(0.1);
    EXPECT_EQ(0.0f, long_->velocity.y);
    // A press with any button stops the moving content.
    long_->velocity = VE::Vector2(0, 800);
    auto* rightPress = Pointer();
    rightPress->button = UIL::PointerButton::Right;
    long_->HandleDragPrepare(rightPress);
    EXPECT_EQ(0.0f, long_->velocity.y);

    // A stored slowdown below 0 reads as 0: the speed is gone after one frame, not NaN.
    long_->slowdown = -0.5f;
    long_->velocity = VE::Vector2(0, 500);
    RunFrame(0.1);
    EXPECT_EQ(0.0f, long_->velocity.y);
    EXPECT_TRUE(std::isfinite(tall->GetAnchoredPosition().y));
    // A frame of no unscaled time while dragging measures no velocity (no division by 0).
    auto* hold = Pointer();
    long_->HandleDragBegin(hold);
    hold->position = VE::Vector2(0, 30);
    long_->HandleDrag(hold);
    RunFrame(0.0);
    EXPECT_TRUE(std::isfinite(long_->velocity.y)) << long_->velocity.y;
    EXPECT_TRUE(std::isfinite(tall->GetAnchoredPosition().y));
}

TEST_F(UiWidgetTest, ScrollRectWheelRelativePositionsAndMissingContent)
{
    VE::RectTransform* content = nullptr;
    UIL::ScrollRect* scroll = MakeScrollView(*this, VE::Vector2(600, 600), &content);
    scroll->horizontal = false;
    // In the frame it was enabled: the wheel first runs the canvases' update, which measures it.
    const float startY = content->GetAnchoredPosition().y;
    auto* wheel = Pointer();
    wheel->scrollDelta = VE::Vector2(0, 1);
    EXPECT_FALSE(scroll->measured);
    scroll->HandleScroll(wheel);
    EXPECT_TRUE(scroll->measured);
    EXPECT_FLOAT_EQ(startY - 1.0f, content->GetAnchoredPosition().y);
    wheel->scrollDelta = VE::Vector2(3, 1);  // mostly sideways: vertical only takes it as vertical
    scroll->HandleScroll(wheel);
    EXPECT_FLOAT_EQ(startY + 2.0f, content->GetAnchoredPosition().y);
    EXPECT_EQ(0.0f, content->GetAnchoredPosition().x);

    // Half way: the hidden 300 split evenly; the same value again leaves the velocity alone.
    scroll->horizontal = true;
    scroll->set_relativeX(0.5f);
    EXPECT_NEAR(0.0f, content->GetAnchoredPosition().x, 1e-3f);
    EXPECT_NEAR(0.5f, scroll->get_relativeX(), 1e-5f);
    scroll->velocity = VE::Vector2(7, 7);
    scroll->set_relativeX(0.5f);
    EXPECT_EQ(7.0f, scroll->velocity.x);
    scroll->set_relativeX(0.0f);
    EXPECT_NEAR(150.0f, content->GetAnchoredPosition().x, 1e-3f);
    EXPECT_EQ(0.0f, scroll->velocity.x);

    // Content smaller than the view: 0 or 1 only, and setting moves nothing.
    VE::RectTransform* small = nullptr;
    UIL::ScrollRect* little = MakeScrollView(*this, VE::Vector2(100, 100), &small);
    small->SetAnchoredPosition(VE::Vector2(0, 0));  // where its pivot puts it in the view
    const VE::Vector2 before = small->GetAnchoredPosition();
    const float read = little->get_relativeY();
    EXPECT_TRUE(read == 0.0f || read == 1.0f) << read;
    little->set_relativeY(0.3f);
    EXPECT_EQ(before.y, small->GetAnchoredPosition().y);

    // Without content: inactive, drags and the wheel ignored.
    little->content = nullptr;
    EXPECT_FALSE(little->IsActive());
    little->HandleDragBegin(wheel);
    EXPECT_FALSE(little->dragging);
    little->HandleScroll(wheel);

    // A drag in the frame a scroll rect is enabled.
    VE::RectTransform* fresh = nullptr;
    UIL::ScrollRect* freshView = MakeScrollView(*this, VE::Vector2(300, 900), &fresh);
    auto* drag = Pointer();
    freshView->HandleDragBegin(drag);
    drag->position = VE::Vector2(0, 40);
    freshView->HandleDrag(drag);
    EXPECT_FLOAT_EQ(150.0f - 450.0f + 40.0f, fresh->GetAnchoredPosition().y);
    RunFrame(0.1);
    EXPECT_TRUE(freshView->measured);
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
    EXPECT_FALSE(Reports().Contains("rebuild")) << Reports().Text();
}
// The animation transition: stand-ins of the animator's trigger calls record what a selectable asks of
// its animator; the controller it reports is a real controller asset, or none.
std::vector<std::string>& AnimatorCalls()
{
    static std::vector<std::string> calls;
    return calls;
}
VE::RuntimeAnimatorController* gReportedController = nullptr;
void SetTriggerStandIn(VE::Animator*, dorvan::String* name)
{
    AnimatorCalls().push_back("set " + dorvan::ToUtf8(name));
}
void ResetTriggerStandIn(VE::Animator*, dorvan::String* name)
{
    AnimatorCalls().push_back("reset " + dorvan::ToUtf8(name));
}
VE::RuntimeAnimatorController* ControllerStandIn(VE::Animator*)
{
    return gReportedController;
}

const testcalls::ReplacedCalls kAnimatorStandIns{
    testcalls::Replace<&SetTriggerStandIn>("VornaEngine.Animator::SetTriggerString"),
    testcalls::Replace<&ResetTriggerStandIn>("VornaEngine.Animator::ResetTriggerString"),
    testcalls::Replace<&ControllerStandIn>("VornaEngine.Animator::get_runtimeAnimatorController"),
};

class UiAnimatedWidgetTest : public UiWidgetTest
{
public:
    void RegisterFixtureClasses() override
    {
        UiWidgetTest::RegisterFixtureClasses();
        RegisterAnimatorAssetClasses();
    }
    void SetUp() override
    {
        UiWidgetTest::SetUp();
        AnimatorCalls().clear();
        gReportedController = NewController();
    }
    void TearDown() override
    {
        gReportedController = nullptr;
        UiWidgetTest::TearDown();
    }
    VE::RuntimeAnimatorController* NewController() { return ManagedOf<VE::RuntimeAnimatorController>(Produce<AnimatorController>()); }
    static std::string TakeCalls()
    {
        std::string text;
        for (const std::string& call : AnimatorCalls())
            text += (text.empty() ? "" : ", ") + call;
        AnimatorCalls().clear();
        return text;
    }

    testcalls::ScopedReplacement m_StandIns{kAnimatorStandIns};
};

TEST_F(UiAnimatedWidgetTest, EachStateChangeResetsTheFourTriggersThenSetsItsOwn)
{
    GameObject* object = nullptr;
    UIL::Selectable* widget = Widget<UIL::Selectable>("widget", nullptr, 0, 0, &object);
    auto& animator = *static_cast<Animator*>(AddComponentWithScriptClass(*object, Animator::kClassID));
    auto* triggers = widget->animationTriggers();
    triggers->m_HighlightedTrigger = dorvan::NewStringUtf8("Glow");
    widget->set_transition(UIL::TransitionKind::Animation);
    const std::string resets = "reset Normal, reset Pressed, reset Glow, reset Disabled, ";
    EXPECT_EQ(resets + "set Normal", TakeCalls()) << "choosing the transition shows the current state";

    struct Step
    {
        const char* what;
        void (*act)(UiAnimatedWidgetTest&, UIL::Selectable*);
        std::vector<std::string> sets;  // the triggers set in turn; none when nothing reaches the animator
    };
    const Step steps[] = {
        {"enter", [](UiAnimatedWidgetTest& t, UIL::Selectable* s) { s->HandlePointerEnter(t.Pointer()); }, {"Glow"}},
        {"down", [](UiAnimatedWidgetTest& t, UIL::Selectable* s) { s->HandlePointerDown(t.Pointer()); }, {"Glow", "Pressed"}},  // selected, then pressed
        {"up", [](UiAnimatedWidgetTest& t, UIL::Selectable* s) { s->HandlePointerUp(t.Pointer()); }, {"Glow"}},
        {"not interactable", [](UiAnimatedWidgetTest&, UIL::Selectable* s) { s->set_allowInteraction(false); }, {"Disabled"}},
        {"interactable", [](UiAnimatedWidgetTest&, UIL::Selectable* s) { s->set_allowInteraction(true); }, {"Glow"}},
        // No controller: nothing reaches the animator.
        {"no controller", [](UiAnimatedWidgetTest& t, UIL::Selectable* s) {
             gReportedController = nullptr;
             s->HandlePointerDown(t.Pointer());
         }, {}},
        {"controller back", [](UiAnimatedWidgetTest& t, UIL::Selectable* s) {
             gReportedController = t.NewController();
             s->HandlePointerUp(t.Pointer());
         }, {"Glow"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act(*this, widget);
        std::string expected;
        for (const std::string& set : step.sets)
            expected += (expected.empty() ? "" : ", ") + resets + "set " + set;
        EXPECT_EQ(expected, TakeCalls());
    }

    // A disabled animator, an empty trigger name or a transition other than animation fire nothing.
    animator.SetEnabled(false);
    widget->HandlePointerExit(Pointer());
    EXPECT_EQ("", TakeCalls());
    animator.SetEnabled(true);
    triggers->m_NormalTrigger = dorvan::NewStringUtf8("");
    widget->ResetToNormalNow();
    EXPECT_EQ("", TakeCalls());
    triggers->m_NormalTrigger = dorvan::NewStringUtf8("Normal");
    widget->ResetToNormalNow();
    EXPECT_EQ(resets + "set Normal", TakeCalls()) << "returning to normal fires the normal trigger";
    widget->set_transition(UIL::TransitionKind::Color);
    widget->HandlePointerEnter(Pointer());
    EXPECT_EQ("", TakeCalls());
    EXPECT_FALSE(Reports().Contains("Exception")) << Reports().Text();
}
}  // namespace uiwidgettests
