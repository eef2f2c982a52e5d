#pragma once

#include "Platform/Host/Views.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>
#include <string>

// The on-screen keyboard as a text-entry model: one edit at a time, with an editing field of the
// shell's own above the system keyboard, and the three states that scripts poll each frame (active,
// done, cancelled). While its editor is up it holds the host's system keyboard, whose news place the
// field. The host drives it: the SDL host from its text-input events, the headless host by scripted
// typing, Done and Cancel. Main thread only.

struct KeyboardShowParams
{
    std::string text;
    std::string placeholder;
    int64_t keyboardType = 0;        // 0 default ... 7 e-mail address
    int64_t autocorrectionType = 0;  // 0 default, 1 none
    int64_t appearance = 0;          // 0 default, 1 alert
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate
{
public:
    static constexpr float kToolbarHeight = 48.0f;
    static constexpr float kTextFieldMargin = 154.0f;  // the Done and Cancel buttons beside the field

    // The process's keyboard; Initialize a second time is reported and keeps the first.
    static void Initialize();
    static KeyboardDelegate& Instance();
    static bool Exists();
    static void Destroy();
    // The main view, which the editing view joins while the editor is up; null for none.
    static void SetMainView(host::View* mainView);

    KeyboardDelegate();
    ~KeyboardDelegate();
    KeyboardDelegate(const KeyboardDelegate&) = delete;
    KeyboardDelegate& operator=(const KeyboardDelegate&) = delete;

    // Starts a new edit, finishing an active one first. The editor comes up on the next turn of the main
    // run loop, unless the edit has ended by then.
    void Show(const KeyboardShowParams& params);
    // Finishes the edit: done.
    void Hide();

    // From the system keyboard; frames in main-view points.
    void KeyboardDidShow(const Rectf& endFrame);
    void KeyboardDidChangeFrame(const Rectf& endFrame, float mainViewHeight);
    void KeyboardWillHide();

    // From the user.
    void TypeText(const std::string& utf8);
    // Removes the last character (a whole UTF-8 sequence).
    void DeleteBackward();
    void PressReturn();  // in the single-line field: Done
    void PressDone() { Hide(); }
    void PressCancel();

    // The keyboard's rectangle, with the editing field when that is shown.
    Rectf QueryArea() const;
    // After a cancel: the text the edit started with.
    std::string GetText() const;
    void SetText(const std::string& text);
    // Hides the editing field (only the keyboard shows) for keyboards with a return key.
    void ShouldHideInput(bool hide);
    // The engine's request, kept for later edits and applied now to an active one.
    static void SetInputHidden(bool hide);

    bool IsActive() const { return m_Active; }
    bool IsDone() const { return m_Done; }
    bool WasCanceled() const { return m_Canceled; }
    bool IsEditorUp() const { return m_EditorUp; }
    bool IsInputHidden() const { return m_InputHidden; }
    bool IsEditViewHidden() const { return m_EditViewHidden; }
    bool IsMultiline() const { return m_Multiline; }
    const Rectf& GetEditViewFrame() const { return m_EditViewFrame; }
    // The view placed above the keyboard: the text view of a multi-line edit, else the toolbar with the
    // single-line field, whose touches the engine does not track.
    const host::View& GetEditView() const { return m_Multiline ? m_TextView : m_FieldToolbar; }
    // Identifies the current edit: every Show starts a new one.
    uint64_t GetEditID() const { return m_EditID; }

    // Around an interface rotation the editing UI is taken down and brought back.
    static void StartReorientation();
    static void FinishReorientation();

private:
    void ShowUI();
    void HideUI();
    void SystemHideKeyboard();
    void PositionInput(const Rectf& keyboard);
    void UpdateInputHidden();
    // The edit view shows the frame and the hidden state of the model.
    void SyncEditView();

    std::string m_Text;
    std::string m_InitialText;
    std::string m_Placeholder;
    int64_t m_KeyboardType = 0;
    bool m_Multiline = false;
    bool m_HasEdit = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    bool m_Rotating = false;
    bool m_EditorUp = false;  // the editor has the system keyboard
    bool m_EditViewHidden = true;
    Rectf m_Area;
    Rectf m_EditViewFrame;
    uint64_t m_EditID = 0;
    host::View m_TextView;
    host::View m_FieldToolbar;
    // The system keyboard's news this object follows.
    uint64_t m_Observers[3] = {};
};

// The engine's side. The queries answer false, and hiding does nothing, while no keyboard exists.
void KeyboardShow(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                  const std::string& text, const std::string& placeholder);
void KeyboardHide();
void KeyboardSetText(const std::string& text);
std::string KeyboardGetText();
bool KeyboardIsActive();
bool KeyboardIsDone();
bool KeyboardWasCanceled();
void KeyboardSetInputHidden(bool hide);

// The engine object behind one managed touch-screen keyboard.
class TouchKeyboard
{
public:
    TouchKeyboard(const std::string& text, int keyboardType, bool autocorrection, bool multiline, bool secure,
                  bool alert, const std::string& placeholder);
    // Frees only the object's own settings: the edit it started goes on.
    ~TouchKeyboard() = default;
    TouchKeyboard(const TouchKeyboard&) = delete;
    TouchKeyboard& operator=(const TouchKeyboard&) = delete;

    bool IsActive() const;
    bool IsDone() const;
    bool WasCanceled() const;
    void SetInputHidden(bool hide) { KeyboardSetInputHidden(hide); }
    std::string GetText() const { return KeyboardGetText(); }
    void SetText(const std::string& text) { KeyboardSetText(text); }
    // True shows the keyboard again with these settings and an empty text; false hides it.
    void SetActive(bool active);

private:
    void ShowWith(const std::string& text);

    int m_KeyboardType;
    std::string m_Placeholder;
    bool m_Autocorrection;
    bool m_Multiline;
    bool m_Secure;
    bool m_Alert;
};

// At the start of a level load.
void HideTouchKeyboard();
