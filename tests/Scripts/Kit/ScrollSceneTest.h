#pragma once

// The event camera's kit scene (EventCameraScene.h) driven by the mouse alone: the scroll, slider and centring
// suites press, drag and release through the event camera as a player with a mouse would, with the mouse's
// drag threshold, placing widgets and the pointer in world units with the screen centre at the origin.

#include "tests/Scripts/Kit/EventCameraScene.h"

#include <gtest/gtest.h>

namespace kittest
{
class ScrollSceneTest : public EventCameraTest
{
protected:
    static constexpr int kScreen = 128;

    void SetUp() override
    {
        EventCameraTest::SetUp();
        events->acceptTouch = false;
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
};
}  // namespace kittest
