/*
 * Tracks whether the on-screen keyboard is up and announces each change with its final frame.
 * BecomeFirstResponder and ResignFirstResponder act only on a real change: they update m_Shown,
 * call the hook, then post two notifications. The screen size must be set beforehand, since the
 * frames are computed from it.
 */
#include "Platform/Host/SystemKeyboard.h"

#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/Screens.h"

#include <nlohmann/json.hpp>

namespace host
{
const char* const kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

namespace
{
float Height(float screenWidth, float screenHeight)
{
    // A square screen counts as portrait.
    return screenWidth > screenHeight ? SystemKeyboard::kLandscapeHeight : SystemKeyboard::kPortraitHeight;
}
}

void SystemKeyboard::SetScreenSize(float width, float height)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
}

void SystemKeyboard::Post(const char* name, float y) const
{
    const nlohmann::json info = {
        {"frameEnd", {0.0f, y, m_ScreenWidth, Height(m_ScreenWidth, m_ScreenHeight)}}};
    DefaultNotificationCenter().Post(name, &info);
}

void SystemKeyboard::BecomeFirstResponder()
{
    if (m_Shown)
        return;
    // Set before the hook and the posts, so an observer that asks for the keyboard again from
    // inside them returns at once.
    m_Shown = true;
    if (m_Hook)
        m_Hook(true);
    // On a 320 by 480 screen the top edge is 480 - 216 = 264; on 480 by 320 it is 320 - 162 = 158.
    const float y = m_ScreenHeight - Height(m_ScreenWidth, m_ScreenHeight);
    Post(kKeyboardDidChangeFrameNotification, y);
    Post(kKeyboardDidShowNotification, y);
}

void SystemKeyboard::ResignFirstResponder()
{
    if (!m_Shown)
        return;
    m_Shown = false;
    if (m_Hook)
        m_Hook(false);
    // A top edge equal to the screen height puts the whole frame just below the screen.
    Post(kKeyboardWillHideNotification, m_ScreenHeight);
    Post(kKeyboardDidChangeFrameNotification, m_ScreenHeight);
}

SystemKeyboard& GetSystemKeyboard()
{
    static SystemKeyboard keyboard = [] {
        SystemKeyboard made;
        const Screen screen = Screens().GetMainScreen();
        // Pixels become points: 640 pixels at scale 2 are 320 points. A scale that is not positive
        // counts as 1.
        const float scale = screen.scale > 0.0f ? screen.scale : 1.0f;
        made.SetScreenSize(static_cast<float>(screen.width) / scale, static_cast<float>(screen.height) / scale);
        return made;
    }();
    return keyboard;
}
} // namespace host
