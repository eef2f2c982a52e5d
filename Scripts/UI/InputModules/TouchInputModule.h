#pragma once

// Touches, and the left mouse button in their place where touch is not supported.

#include "Scripts/UI/InputModules/PointerInputModuleBase.h"

namespace VornaEngine::UI
{
class TouchInputModule : public PointerInputModuleBase
{
    DORVAN_CLASS(TouchInputModule)
public:
    Vector2 m_LastMousePosition;
    Vector2 m_MousePosition;
    bool activeOnDesktop;

    void Ctor();

    bool get_activeOnDesktop() const { return StoredBool(activeOnDesktop); }
    void set_activeOnDesktop(bool value) { activeOnDesktop = value; }

    void Tick() override;
    bool IsSupportedHere() override;
    bool WantsActivation() override;
    void EndUse() override;
    void Process() override;

    // Asks only the input system, so the answer does not depend on activeOnDesktop, which affects
    // just whether the module is supported.
    static bool SimulatesTouch();
    void HandleSimulatedTouch();
    void HandleTouches();
    void HandleTouchPress(PointerEventInfo* data, bool pressed, bool released);
    dorvan::String* ToString() override;
};
}  // namespace VornaEngine::UI
