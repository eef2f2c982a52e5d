// The event camera driven by scripted touches and mouse buttons: hits found through widget colliders by
// widget depth, and the press, drag, drop and click machine's notifications, recorded in order.

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Internal/KiruTools.h"
#include "Scripts/Kit/Internal/UIElement.h"
#include "Scripts/Kit/Internal/UIPanel.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Kiru::UICamera;
using Kiru::UIElement;
using VornaEngine::GameObject;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

using kittest::ScriptedTouches;

// Writes every notification it gets as "<object>:<notification>[:<argument>]".
class EventRecorder : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(EventRecorder)
public:
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    void Put(const std::string& what) { Log().push_back(std::string(dorvan::ToUtf8(GetGameObject()->GetName())) + ":" + what); }
    void OnPressChange(bool down) { Put(down ? "press" : "release"); }
    void OnClicked() { Put("click"); }
    void OnDoubleClicked() { Put("double"); }
    void OnSelectChange(bool on) { Put(on ? "select" : "deselect"); }
    void OnHoverChange(bool on) { Put(on ? "hover" : "unhover"); }
    void OnDragStart() { Put("dragstart"); }
    void OnDragMove(Vector2 delta) { Put("dragmove"); (void)delta; }
    void OnDragOver(GameObject* other) { Put("over:" + Name(other)); }
    void OnDragOut(GameObject* other) { Put("out:" + Name(other)); }
    void OnDragEnd() { Put("dragend"); }
    void OnDropped(GameObject* other) { Put("dropped:" + Name(other)); }

private:
    static std::string Name(GameObject* o) { return o == nullptr ? "-" : dorvan::ToUtf8(o->GetName()); }
};

DORVAN_DEFINE_CLASS(EventRecorder, "KitTest", "EventRecorder", "KitTest", VornaEngine::ScriptBehaviour)
{
    c.Method<&EventRecorder::OnPressChange>("OnPressChange");
    c.Method<&EventRecorder::OnClicked>("OnClicked");
    c.Method<&EventRecorder::OnDoubleClicked>("OnDoubleClicked");
    c.Method<&EventRecorder::OnSelectChange>("OnSelectChange");
    c.Method<&EventRecorder::OnHoverChange>("OnHoverChange");
    c.Method<&EventRecorder::OnDragStart>("OnDragStart");
    c.Method<&EventRecorder::OnDragMove>("OnDragMove");
    c.Method<&EventRecorder::OnDragOver>("OnDragOver");
    c.Method<&EventRecorder::OnDragOut>("OnDragOut");
    c.Method<&EventRecorder::OnDragEnd>("OnDragEnd");
    c.Method<&EventRecorder::OnDropped>("OnDropped");
}

class EventCameraTest : public kittest::KitSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        KitSceneTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&EventRecorder::StaticClass});
    }
    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        InputManager::AddToClassRegistry();
    }
    void SetUp() override
    {
        ScriptedTouches().clear();
        EventRecorder::Log().clear();
        KitSceneTest::SetUp();
        CreateScreenManager();
        Install<InputManager>(kInputManager);
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        UICamera::ResetShared();
        Kiru::UIPanel::s_PanelList = nullptr;
        UICamera::s_PlatformOverride = 8;
        GetScreenManager()->SetScreenSize(128, 128);
        // One pixel per unit, the screen centre at the origin.
        GameObject* eye = Make("eye");
        camera = eye->AddComponent<VornaEngine::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(64.0f);
        eye->GetTransform()->SetPosition(Vector3(0, 0, -100));
        events = Attach<UICamera>(eye);
        if (UICamera::eventCameras == nullptr || UICamera::eventCameras->Count() == 0)
        {
            EXPECT_NO_THROW(events->Awake()) << "awake";
            EXPECT_NO_THROW(events->OnEnable()) << "enable";
        }
        ASSERT_EQ(UICamera::eventCameras->Count(), 1);
        // Past the double-click window of a first click.
        RunFrame(1.0);
        root = Make("root");
        Attach<Kiru::UIPanel>(root);
    }
    void TearDown() override
    {
        ScriptedTouches().clear();
        UICamera::ResetShared();
        UICamera::s_PlatformOverride = -1;
        Kiru::UIPanel::s_PanelList = nullptr;
        ReleaseScreenManager();
        KitSceneTest::TearDown();
    }
    // A widget with a collider and a recorder, centred at the screen point.
    UIElement* Button(const char* name, float x, float y, int32_t depth, int32_t size = 60)
    {
        GameObject* object = Make(name, root);
        UIElement* widget = Attach<UIElement>(object);
        widget->SetDimensions(size, size);
        widget->SetDepth(depth);
        object->GetTransform()->SetLocalPosition(Vector3(x - 64.0f, y - 64.0f, 0));
        Kiru::KiruTools::AddWidgetCollider(object);
        Attach<EventRecorder>(object);
        return widget;
    }
    void Touch(int32_t finger, float x, float y, VornaEngine::TouchPhase phase, int32_t taps = 1)
    {
        VornaEngine::Touch t{};
        t.m_FingerId = finger;
        t.m_Position = Vector2(x, y);
        t.m_RawPosition = t.m_Position;
        t.m_TapCount = taps;
        t.m_Phase = static_cast<int32_t>(phase);
        ScriptedTouches().push_back(t);
    }
    // One frame with the given touches, then none.
    void Frame()
    {
        RunFrame(0.02);
        ScriptedTouches().clear();
    }
    void Tap(float x, float y, int32_t taps = 1)
    {
        Touch(0, x, y, VornaEngine::TouchPhase::Began, taps);
        Frame();
        Touch(0, x, y, VornaEngine::TouchPhase::Ended, taps);
        Frame();
    }
    std::vector<std::string> Recorded() { return EventRecorder::Log(); }
    // One frame with the mouse at (x, y), bottom-left origin, and button 0 held or not; the button's edges last
    // for that frame only, as the player's input step clears them.
    void MouseFrame(float x, float y, bool held)
    {
        InputManager* input = GetInputManager();
        ASSERT_NE(input, nullptr);
        input->SetMousePosition({x, y});
        if (held != input->GetMouseButton(0))
            input->SetMouseButton(0, held);
        RunFrame(0.02);
        input->ResetFrameInput();
    }

    VornaEngine::Camera* camera = nullptr;
    UICamera* events = nullptr;
    GameObject* root = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(EventCameraTest, TapPressesReleasesClicksAndSelectsTheWidgetUnderTheFinger)
{
    Button("a", 30, 30, 1, 40);
    Button("b", 100, 100, 1, 40);
    Frame();
    ASSERT_EQ(UICamera::eventCameras->Count(), 1);
    EXPECT_EQ(UICamera::GetMainCamera(), events);
    ASSERT_TRUE(UICamera::Raycast(Vector3(35, 25, 0)));
    Tap(35, 25);
    ASSERT_EQ(Recorded(), (Events{"a:press", "a:select", "a:release", "a:click"}));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::GetSelection()->GetName()), "a");
    EXPECT_EQ(UICamera::GetTouchSourceCount(), 0) << "the touch is forgotten at its release";

    // Nothing under the finger: no notification.
    EventRecorder::Log().clear();
    Tap(64, 110);
    EXPECT_EQ(Recorded(), (Events{"a:deselect"})) << "a press on nothing selects nothing";
}

TEST_F(EventCameraTest, OneFrameTapStaysSelected)
{
    Button("a", 50, 50, 1);
    Frame();
    Touch(0, 50, 50, VornaEngine::TouchPhase::Ended);
    Frame();
    Frame();
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:release", "a:select", "a:click"}));
    ASSERT_NE(UICamera::GetSelection(), nullptr);
    EXPECT_EQ(dorvan::ToUtf8(UICamera::GetSelection()->GetName()), "a");
}

TEST_F(EventCameraTest, TopmostWidgetByDepthTakesTheTouchAndAClippedOneIsSkipped)
{
    Button("low", 64, 64, 1);
    Button("high", 64, 64, 5);
    Frame();
    EXPECT_TRUE(UICamera::Raycast(Vector3(64, 64, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "high");

    // A panel clipping to a small square around (40, 40) hides its widget outside the square.
    GameObject* clipHolder = Make("clip", root);
    Kiru::UIPanel* clip = Attach<Kiru::UIPanel>(clipHolder);
    clip->SetClipping(Kiru::UIPanel::Soft);
    clip->SetBaseClipRegion(VornaEngine::Vector4(-44, -44, 20, 20));
    GameObject* hidden = Make("hidden", clipHolder);
    UIElement* w = Attach<UIElement>(hidden);
    w->SetDimensions(100, 100);
    w->SetDepth(50);
    Kiru::KiruTools::AddWidgetCollider(hidden);
    Frame();
    EXPECT_TRUE(UICamera::Raycast(Vector3(64, 64, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "high") << "clipped away at the centre";
    EXPECT_TRUE(UICamera::Raycast(Vector3(20, 20, 0)));
    EXPECT_EQ(dorvan::ToUtf8(UICamera::hitObject->GetName()), "hidden") << "shown inside its clip";
}

TEST_F(EventCameraTest, TouchThresholdsDecideDragAndClick)
{
    struct Case
    {
        float move;
        Events expected;
    };
    const Case cases[] = {
        {40, {"a:press", "a:select", "a:release", "a:click"}},
        {41, {"a:press", "a:dragstart", "a:over:a", "a:dragmove", "a:out:a", "a:dragend", "a:release"}},
    };
    Button("a", 64, 64, 1, 120);
    Frame();
    for (const Case& c : cases)
    {
        EventRecorder::Log().clear();
        Touch(0, 10, 64, VornaEngine::TouchPhase::Began);
        Frame();
        Touch(0, 10 + c.move, 64, VornaEngine::TouchPhase::Moved);
        Frame();
        Touch(0, 10 + c.move, 64, VornaEngine::TouchPhase::Ended);
        Frame();
        EXPECT_EQ(Recorded(), c.expected) << "moved " << c.move;
        RunFrame(1.0);
    }
}

TEST_F(EventCameraTest, DoubleTapWithinTheWindowAndDropFromOneWidgetOntoAnother)
{
    Button("a", 30, 64, 1, 50);
    Button("b", 100, 64, 1, 50);
    Frame();
    Tap(30, 64);
    Tap(30, 64, 2);
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:select", "a:release", "a:click", "a:press", "a:release", "a:click", "a:double"}));

    EventRecorder::Log().clear();
    RunFrame(1.0);
    Touch(3, 30, 64, VornaEngine::TouchPhase::Began);
    Frame();
    Touch(3, 100, 64, VornaEngine::TouchPhase::Moved);
    Frame();
    Touch(3, 100, 64, VornaEngine::TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:dragstart", "a:over:a", "a:out:a", "b:over:a", "a:dragmove", "b:out:a",
                          "a:dragend", "a:release", "b:dropped:a"}));
}

TEST_F(EventCameraTest, TwoFingersAreTrackedApartAndAPauseReleasesEveryPressWithoutAClick)
{
    Button("a", 30, 64, 1, 50);
    Button("b", 100, 64, 1, 50);
    Frame();
    Touch(1, 30, 64, VornaEngine::TouchPhase::Began);
    Touch(2, 100, 64, VornaEngine::TouchPhase::Began);
    Frame();
    EXPECT_EQ(UICamera::GetTouchSourceCount(), 2);
    EXPECT_EQ(Recorded(), (Events{"a:press", "b:press", "b:select"})) << "the later press wins the frame's selection";
    Touch(1, 30, 64, VornaEngine::TouchPhase::Stationary);
    Touch(2, 100, 64, VornaEngine::TouchPhase::Stationary);
    Frame();

    EventRecorder::Log().clear();
    events->OnApplicationPause(true);
    EXPECT_EQ(Recorded(), (Events{"a:release", "a:select", "b:release", "b:select"})) << "no click";
    EXPECT_EQ(UICamera::GetTouchSourceCount(), 0);
}

TEST_F(EventCameraTest, MouseHoversPressesReleasesAndClicksTheWidgetUnderThePointer)
{
    Button("a", 30, 30, 1, 40);
    Button("b", 100, 100, 1, 40);
    Frame();
    MouseFrame(30, 100, false);
    EXPECT_EQ(Recorded(), Events{}) << "nothing under the pointer";
    MouseFrame(32, 28, false);
    EXPECT_EQ(Recorded(), (Events{"a:hover"}));
    EXPECT_EQ(UICamera::inputScheme, UICamera::kSchemeMouse);
    MouseFrame(32, 28, true);
    MouseFrame(34, 28, true);
    MouseFrame(34, 28, false);
    // A mouse release hovers its target again before the click.
    EXPECT_EQ(Recorded(), (Events{"a:hover", "a:press", "a:select", "a:release", "a:hover", "a:click"}));

    // Bottom-left origin: (100, 100) is b at the top right, and leaving a hovers it off first.
    EventRecorder::Log().clear();
    MouseFrame(100, 100, false);
    EXPECT_EQ(Recorded(), (Events{"a:unhover", "b:hover"}));

    // A press dragged off past the mouse click distance ends in no click.
    EventRecorder::Log().clear();
    RunFrame(1.0);
    MouseFrame(100, 100, true);
    MouseFrame(100, 89, true);
    MouseFrame(100, 89, false);
    const Events got = Recorded();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "b:press");
    EXPECT_EQ(std::count(got.begin(), got.end(), "b:click"), 0) << "moved 11 px";
    EXPECT_EQ(std::count(got.begin(), got.end(), "b:release"), 1);

    // A tap takes the scheme to touch; a widget then appearing under the resting mouse is still hovered, since an
    // idle mouse is raycast again every 0.02 s.
    MouseFrame(64, 64, false);
    Tap(30, 30);
    EXPECT_EQ(UICamera::inputScheme, UICamera::kSchemeTouch);
    EventRecorder::Log().clear();
    Button("c", 64, 64, 1, 20);
    MouseFrame(64, 64, false);
    MouseFrame(64, 64, false);
    EXPECT_EQ(Recorded(), (Events{"a:unhover", "c:hover"})) << "the tap's release left a as the hovered object";
}

TEST_F(EventCameraTest, AButtonUnderATapIsPressedThenReleasedAndRunsItsClick)
{
    UIElement* widget = Button("a", 64, 64, 1, 40);
    Kiru::UIButton* button = Attach<Kiru::UIButton>(widget->GetGameObject());
    Frame();
    Touch(0, 64, 64, VornaEngine::TouchPhase::Began);
    Frame();
    EXPECT_EQ(button->GetState(), Kiru::UITintButton::Pressed);
    Touch(0, 64, 64, VornaEngine::TouchPhase::Ended);
    Frame();
    EXPECT_EQ(button->GetState(), Kiru::UITintButton::Normal) << "a touch release under the touch scheme";
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:select", "a:release", "a:click"}));
}

TEST_F(EventCameraTest, WithoutTouchTheMouseIsReadEvenWhileFingersAreDown)
{
    Button("a", 64, 64, 1, 40);
    events->acceptTouch = false;
    Frame();
    Touch(0, 10, 10, VornaEngine::TouchPhase::Began);
    MouseFrame(64, 64, true);
    Touch(0, 10, 10, VornaEngine::TouchPhase::Ended);
    MouseFrame(64, 64, false);
    ScriptedTouches().clear();
    EXPECT_EQ(Recorded(), (Events{"a:press", "a:select", "a:release", "a:hover", "a:click"}));
}

}  // namespace
