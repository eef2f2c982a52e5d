#pragma once

// The event camera's scene for the kit suites: an orthographic camera of one pixel per unit over a 128 px
// screen with its UICamera, a root panel, scripted touches and mouse frames, and a recorder that writes the
// notifications it gets, in order.

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <string>
#include <vector>

namespace kittest
{
using Kiru::UICamera;
using Kiru::UIElement;
using VornaEngine::GameObject;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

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
    void OnKeyPressed(int32_t key) { Put("key:" + std::to_string(key)); }
    void OnScrolled(float by) { Put("scroll:" + std::to_string(by).substr(0, 4)); }
    void OnTooltipChange(bool show) { Put(show ? "tooltip" : "untooltip"); }
    void OnScreenSizeChanged() { Put("resized"); }

private:
    static std::string Name(GameObject* o) { return o == nullptr ? "-" : dorvan::ToUtf8(o->GetName()); }
};


class EventCameraTest : public KitSceneTest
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
        // The resting mouse would show tooltips in between; the input suite turns them back on.
        UICamera::tooltipsEnabled = false;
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
        // Past the double-click window of a first click; the resting mouse then settles on the fallback target
        // (the camera's own object), which it finds once the camera has started.
        RunFrame(1.0);
        RunFrame(0.05);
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
}  // namespace kittest
