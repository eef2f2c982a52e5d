#pragma once

#include <functional>

namespace host
{
// Posted on the default notification center as the system keyboard comes and goes, with the user info
// {"frameEnd": [x, y, width, height]}: where the keyboard ends up, in screen points (below the screen
// when it hides).
extern const char* const kKeyboardDidShowNotification;
extern const char* const kKeyboardWillHideNotification;
extern const char* const kKeyboardDidChangeFrameNotification;

// The system's on-screen keyboard: it comes up at the bottom of the screen while an editor is the first
// responder, and its news are posted synchronously. A host whose window takes typed text only while the
// keyboard is up hears of each change. Main thread.
class SystemKeyboard
{
public:
    // Standard heights of the keyboard, points.
    static constexpr float kPortraitHeight = 216.0f;
    static constexpr float kLandscapeHeight = 162.0f;

    // The screen the keyboard comes up on, points.
    void SetScreenSize(float width, float height);
    // An editor becomes the first responder: the keyboard shows (once).
    void BecomeFirstResponder();
    // The editor gives the keyboard up: it hides.
    void ResignFirstResponder();
    bool IsShown() const { return m_Shown; }
    float GetScreenHeight() const { return m_ScreenHeight; }

    // Hears true when the keyboard shows, false when it hides.
    using TextInputHook = std::function<void(bool shown)>;
    void SetTextInputHook(TextInputHook hook) { m_Hook = std::move(hook); }

private:
    void Post(const char* name, float y) const;

    float m_ScreenWidth = 0.0f;
    float m_ScreenHeight = 0.0f;
    bool m_Shown = false;
    TextInputHook m_Hook;
};

SystemKeyboard& GetSystemKeyboard();
} // namespace host
