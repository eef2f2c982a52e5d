#pragma once

// A kit scene under an orthographic event camera, one pixel per unit with the screen centre at the origin,
// driven by the mouse: the scroll, slider and centring suites press, drag and release through the event camera
// as a player would. The camera reads only the mouse (its touch polling needs the shell's touch calls).

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Internal/KiruTools.h"
#include "Scripts/Kit/Internal/UIElement.h"
#include "Scripts/Kit/Internal/UIPanel.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

namespace kittest
{
class ScrollSceneTest : public KitSceneTest
{
protected:
    static constexpr int kScreen = 128;

    void RegisterFixtureClasses() override
    {
        KitSceneTest::RegisterFixtureClasses();
        InputManager::AddToClassRegistry();
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        CreateScreenManager();
        Install<InputManager>(kInputManager);
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        Kiru::UICamera::ResetShared();
        Kiru::UIPanel::s_PanelList = nullptr;
        Kiru::UICamera::s_PlatformOverride = 8;
        GetScreenManager()->SetScreenSize(kScreen, kScreen);
        VornaEngine::GameObject* eye = Make("eye");
        camera = eye->AddComponent<VornaEngine::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kScreen / 2.0f);
        eye->GetTransform()->SetPosition(VornaEngine::Vector3(0, 0, -100));
        events = Attach<Kiru::UICamera>(eye);
        if (Kiru::UICamera::eventCameras == nullptr || Kiru::UICamera::eventCameras->Count() == 0)
        {
            events->Awake();
            events->OnEnable();
        }
        events->acceptTouch = false;
        RunFrame(1.0);
        root = Make("root");
        Attach<Kiru::UIPanel>(root);
    }
    void TearDown() override
    {
        Kiru::UICamera::ResetShared();
        Kiru::UICamera::s_PlatformOverride = -1;
        Kiru::UIPanel::s_PanelList = nullptr;
        ReleaseScreenManager();
        KitSceneTest::TearDown();
    }
    // A widget of the size centred at the world point, with a collider fitted to it.
    Kiru::UIElement* Widget(const char* name, VornaEngine::GameObject* parent, float x, float y, int32_t width,
                            int32_t height, int32_t depth = 1)
    {
        VornaEngine::GameObject* object = Make(name, parent);
        Kiru::UIElement* widget = Attach<Kiru::UIElement>(object);
        widget->SetDimensions(width, height);
        widget->SetDepth(depth);
        object->GetTransform()->SetLocalPosition(VornaEngine::Vector3(x, y, 0));
        Kiru::KiruTools::AddWidgetCollider(object);
        return widget;
    }
    // One frame with the mouse at the world point (x, y) and the left button held or not; the button's edges
    // last for that frame only.
    void Mouse(float x, float y, bool held, double seconds = 0.02)
    {
        InputManager* input = GetInputManager();
        input->SetMousePosition({x + kScreen / 2.0f, y + kScreen / 2.0f});
        if (held != input->GetMouseButton(0))
            input->SetMouseButton(0, held);
        RunFrame(seconds);
        input->ResetFrameInput();
    }
    // Press at the point, move by (dx, dy) in the given number of equal steps, one frame each, and hold there.
    void PressAndDrag(float x, float y, float dx, float dy, int steps)
    {
        Mouse(x, y, true);
        for (int i = 1; i <= steps; ++i)
            Mouse(x + dx * i / steps, y + dy * i / steps, true);
    }

    VornaEngine::Camera* camera = nullptr;
    Kiru::UICamera* events = nullptr;
    VornaEngine::GameObject* root = nullptr;
};
}  // namespace kittest
