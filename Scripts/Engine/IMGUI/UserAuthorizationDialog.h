#pragma once

// The window that asks the user for the authorization the application requested. The engine puts it
// into the scene while a request is pending and sends it the GUI events alone; its three buttons
// answer the request (refuse; grant and remember for this application; grant once). A screen smaller
// than the window refuses the request at once. It draws with a skin of its own, made on every pass.

#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class Texture2D;

class UserAuthorizationDialog : public ScriptBehaviour
{
    DORVAN_CLASS(UserAuthorizationDialog)
public:
    static constexpr int32_t kWidth = 385;
    static constexpr int32_t kHeight = 155;
    static constexpr const char* kIconName = "WarningSign.psd";
    static constexpr const char* kBoxBackgroundName = "GameSkin/box.png";
    static constexpr const char* kButtonBackgroundName = "GameSkin/button.png";
    static constexpr const char* kButtonHoverName = "GameSkin/button hover.png";
    static constexpr const char* kButtonActiveName = "GameSkin/button active.png";
    static constexpr const char* kWindowBackgroundName = "GameSkin/window.png";
    static constexpr const char* kTitle = "Authorization Request";
    static constexpr const char* kDenyCaption = "Deny";
    static constexpr const char* kAlwaysAllowCaption = "Always Allow";
    static constexpr const char* kAllowCaption = "Allow";
    static constexpr const char* kScreenTooSmall =
        "The screen is too small for the user authorization dialog; the request is refused";

    // The question shown for a request mode (1 camera, 2 microphone, 3 both).
    static const char* RequestText(int32_t mode);

    void Start();
    void OnGUI();
    void DrawWindow(int32_t id);

    Rect m_WindowRect;
    Texture2D* m_Icon;
};

void RegisterUserAuthorizationDialogClass();
}  // namespace VornaEngine
