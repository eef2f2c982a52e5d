#pragma once

// A sample script with an immediate-mode GUI: two labels and a button placed by the automatic layout,
// a box and a window at fixed rectangles, all in the default skin. The layout options fix every
// placed size, so where things land follows from the layout rules and the skin's margins alone. A
// press of the button logs one line.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaSample
{
class GUIPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(GUIPanel)
public:
    static constexpr float kLabelHeight = 20.0f;
    static constexpr float kButtonWidth = 120.0f;
    static constexpr float kButtonHeight = 40.0f;
    static constexpr VornaEngine::Rect kBoxRect{200.0f, 300.0f, 160.0f, 100.0f};
    static constexpr VornaEngine::Rect kWindowRect{400.0f, 420.0f, 200.0f, 150.0f};
    static constexpr int32_t kWindowID = 7;
    static constexpr const char* kPressedMessage = "GUIPanel button pressed";

    void OnGUI();
    void DrawWindow(int32_t id);
};
}  // namespace VornaSample
