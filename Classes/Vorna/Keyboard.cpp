/*
 * Runs one text edit at a time behind a set of plain functions for the engine. Show records the
 * edit and posts ShowUI to the main run loop, which takes the system keyboard; that keyboard's
 * notifications then place the editing view through PositionInput. Hide and PressCancel end the
 * edit, but its text and state can still be read until the next Show. The keyboard lives in
 * gKeyboard, while the hide-input request, the edit counter and the main view are kept beside it
 * and outlive it.
 */
#include "Classes/Vorna/Keyboard.h"

#include "Classes/Vorna/TouchInput.h"
#include "Platform/Host/NotificationCenter.h"
#include "Platform/Host/RunLoop.h"
#include "Platform/Host/SystemKeyboard.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace
{
// Not destroyed at exit: the keyboard leaves the touch table and the notification center on its way
// out, and those may be gone by then. Destroy frees it while they live.
KeyboardDelegate* gKeyboard = nullptr;
// The engine's last hide-input request, applied when the next edit places its field.
bool gHideInputRequested = false;
// Set by SetInputHidden and cleared by UpdateInputHidden, so a request made while no keyboard is
// active waits for the next placement.
bool gHideInputPending = false;
// Process-wide, so that an edit of a keyboard made later never takes an earlier edit's number.
uint64_t gLastEditID = 0;
// Not owned. Kept outside the keyboard, so it can be set before one exists and stays set after
// Destroy.
host::View* gMainView = nullptr;

// The editing field's height above the keyboard for multi-line edits, points.
const float kDenseTextViewHeight = 75.0f;
const float kTextViewHeight = 100.0f;
const float kDenseScreenDPI = 300.0f;
// No status bar covers the main view on this host.
const float kStatusBarHeight = 0.0f;

// For the other types ShouldHideInput ignores a hide request and the editing field stays in view.
bool HasReturnKey(int64_t keyboardType)
{
    return keyboardType == 0 || keyboardType == 1 || keyboardType == 2 || keyboardType == 3 || keyboardType == 7;
}

// The keyboard's end frame of a system keyboard notification, in the main view's points; false when the
// notification has none.
bool EndFrameInMainView(const host::Notification& notification, Rectf& frame)
{
    if (notification.userInfo == nullptr)
        return false;
    const auto found = notification.userInfo->find("frameEnd");
    if (found == notification.userInfo->end() || !found->is_array() || found->size() != 4)
        return false;
    // All four values are checked before the first get, which throws on a value of the wrong type.
    // The caller's frame is untouched when the answer is false.
    for (const auto& value : *found)
    {
        if (!value.is_number())
            return false;
    }
    frame = Rectf((*found)[0].get<float>(), (*found)[1].get<float>(), (*found)[2].get<float>(),
                  (*found)[3].get<float>());
    // The frame arrives in screen coordinates. With the main view at screen y 20, a keyboard at y
    // 500 is at 480 in the view. Without a main view the frame stays in screen coordinates.
    if (gMainView != nullptr)
    {
        frame.x -= gMainView->ScreenX();
        frame.y -= gMainView->ScreenY();
    }
    return true;
}

// The smallest rectangle around both. A zero-sized rectangle still counts with its corner, so an
// empty one stretches the result to the origin.
Rectf Union(const Rectf& a, const Rectf& b)
{
    const float left = std::min(a.x, b.x);
    const float top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width);
    const float bottom = std::max(a.y + a.height, b.y + b.height);
    return Rectf(left, top, right - left, bottom - top);
}
}

KeyboardDelegate::KeyboardDelegate()
{
    // gKeyboard is assigned only after the constructor returns, so the first keyboard passes this
    // check.
    if (gKeyboard != nullptr)
        ReportAssert("You can have only one instance of KeyboardDelegate", __LINE__);
    m_TextView.kind = "textView";
    m_TextView.hidden = true;
    m_FieldToolbar.kind = "fieldToolbar";
    m_FieldToolbar.hidden = true;
    // The hosts draw neither the system keyboard nor the editing views above it (the text is typed on
    // the computer's keyboard), so a touch where they would be is meant for the game the player sees:
    // the views pass their touches to the main view, which takes them at their place on it.
    GetTouchInput().SetViewTouchProcessing(&m_TextView, TouchInput::kMainViewCoordinates);
    GetTouchInput().SetViewTouchProcessing(&m_FieldToolbar, TouchInput::kMainViewCoordinates);
    host::NotificationCenter& center = host::DefaultNotificationCenter();
    // The callbacks capture this, so the destructor has to remove all three observers.
    m_Observers[0] = center.AddObserver(host::kKeyboardDidShowNotification, [this](const host::Notification& n) {
        Rectf frame;
        if (EndFrameInMainView(n, frame))
            KeyboardDidShow(frame);
    });
    m_Observers[1] = center.AddObserver(host::kKeyboardWillHideNotification,
                                        [this](const host::Notification&) { KeyboardWillHide(); });
    m_Observers[2] =
        center.AddObserver(host::kKeyboardDidChangeFrameNotification, [this](const host::Notification& n) {
            Rectf frame;
            if (!EndFrameInMainView(n, frame))
            {
                m_Active = true;  // a change of frame means the keyboard is there; without a frame nothing moves
                return;
            }
            // Without a main view the frame was left in screen coordinates, so it is measured
            // against the screen's height.
            const float viewHeight =
                gMainView != nullptr ? gMainView->height : host::GetSystemKeyboard().GetScreenHeight();
            KeyboardDidChangeFrame(frame, viewHeight);
        });
}

// The observers go first, so that a notification caused by giving up the system keyboard cannot
// call into an object being destroyed.
KeyboardDelegate::~KeyboardDelegate()
{
    for (uint64_t observer : m_Observers)
        host::DefaultNotificationCenter().RemoveObserver(observer);
    if (m_EditorUp)
        host::GetSystemKeyboard().ResignFirstResponder();
    GetTouchInput().ResetViewTouchProcessing(&m_TextView);
    GetTouchInput().ResetViewTouchProcessing(&m_FieldToolbar);
}

void KeyboardDelegate::SetMainView(host::View* mainView)
{
    gMainView = mainView;
}

// Copies the model to the view of the current edit kind only; the other view keeps its old values.
// Call it after changing m_EditViewFrame or m_EditViewHidden, or the view goes stale.
void KeyboardDelegate::SyncEditView()
{
    host::View& edit = m_Multiline ? m_TextView : m_FieldToolbar;
    edit.originX = m_EditViewFrame.x;
    edit.originY = m_EditViewFrame.y;
    edit.width = m_EditViewFrame.width;
    edit.height = m_EditViewFrame.height;
    edit.hidden = m_EditViewHidden;
}

void KeyboardDelegate::Initialize()
{
    if (gKeyboard != nullptr)
    {
        ReportAssert("[KeyboardDelegate Initialize] called after creating keyboard", __LINE__);
        return;
    }
    gKeyboard = new KeyboardDelegate();
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (gKeyboard == nullptr)
        gKeyboard = new KeyboardDelegate();
    return *gKeyboard;
}

bool KeyboardDelegate::Exists()
{
    return gKeyboard != nullptr;
}

void KeyboardDelegate::Destroy()
{
    // The pointer is cleared before the delete, so code that runs during destruction finds no
    // keyboard instead of a half-destroyed one.
    KeyboardDelegate* keyboard = gKeyboard;
    gKeyboard = nullptr;
    delete keyboard;
}

void KeyboardDelegate::Show(const KeyboardShowParams& params)
{
    if (m_Active)
        Hide();
    m_InitialText = params.text;
    m_Text = params.text;
    m_Placeholder = params.multiline ? std::string() : params.placeholder;
    m_Multiline = params.multiline;
    m_KeyboardType = params.keyboardType;
    m_HasEdit = true;
    // Reads m_KeyboardType, so it must come after the new type is stored.
    ShouldHideInput(gHideInputRequested);
    m_Done = false;
    m_Canceled = false;
    // Active from here on, although the editor comes up later: a script that polls right after
    // Show already sees the edit.
    m_Active = true;
    const uint64_t edit = m_EditID = ++gLastEditID;
    // A show queued before a hide must not bring the keyboard back: it belongs to its own edit only.
    host::MainRunLoop().Post([edit] {
        // Looked up again rather than captured, because the keyboard may have been destroyed or
        // replaced by now. With two Shows in one turn, the task of edit 1 finds m_EditID at 2 and
        // does nothing.
        KeyboardDelegate* keyboard = gKeyboard;
        if (keyboard != nullptr && keyboard->m_EditID == edit && keyboard->m_Active && !keyboard->m_Done)
            keyboard->ShowUI();
    });
}

void KeyboardDelegate::ShowUI()
{
    // The view joins the main view hidden, since its place is unknown until the system keyboard
    // reports a frame.
    m_EditViewHidden = true;
    m_EditorUp = true;
    SyncEditView();
    if (gMainView != nullptr)
        gMainView->AddSubview(m_Multiline ? m_TextView : m_FieldToolbar);
    host::GetSystemKeyboard().BecomeFirstResponder();
}

void KeyboardDelegate::HideUI()
{
    // Cleared before the system keyboard is given up: SystemHideKeyboard copies this flag to
    // m_Active, so the hide notification then ends the active state.
    m_EditorUp = false;
    m_EditViewHidden = true;
    m_TextView.RemoveFromSuperview();
    m_FieldToolbar.RemoveFromSuperview();
    SyncEditView();
    host::GetSystemKeyboard().ResignFirstResponder();
}

// Leaves m_Active alone; that falls when the system keyboard reports that it is hiding.
void KeyboardDelegate::Hide()
{
    HideUI();
    m_Done = true;
}

void KeyboardDelegate::PressReturn()
{
    if (!m_Multiline)
        Hide();
    else
        m_Text += '\n';
}

void KeyboardDelegate::PressCancel()
{
    // A cancelled edit is also done. The typed text stays in m_Text, but GetText answers the
    // initial text from here on.
    m_Canceled = true;
    Hide();
}

// Typing is dropped while the editor is down, both before ShowUI has run and after the edit has
// ended.
void KeyboardDelegate::TypeText(const std::string& utf8)
{
    if (m_EditorUp)
        m_Text += utf8;
}

void KeyboardDelegate::DeleteBackward()
{
    if (!m_EditorUp || m_Text.empty())
        return;
    // Steps back to the lead byte of the last character. For "aé" (61 C3 A9) end goes from 2 to 1,
    // and the erase leaves "a". The end > 0 test stops the walk in a text made only of
    // continuation bytes.
    size_t end = m_Text.size() - 1;
    // Continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(m_Text[end]) & 0xC0) == 0x80)
        --end;
    m_Text.erase(end);
}

void KeyboardDelegate::KeyboardDidShow(const Rectf& endFrame)
{
    // m_HasEdit is set by the first Show and never cleared, so this only ignores a keyboard that
    // appears before any edit.
    if (!m_HasEdit)
        return;
    PositionInput(endFrame);
    m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(const Rectf& endFrame, float mainViewHeight)
{
    // SystemHideKeyboard may overwrite this below, so it has to be set first.
    m_Active = true;
    // A keyboard moved to or past the bottom edge is gone.
    if (endFrame.y >= mainViewHeight)
        SystemHideKeyboard();
    else
        PositionInput(endFrame);
}

void KeyboardDelegate::KeyboardWillHide()
{
    SystemHideKeyboard();
}

void KeyboardDelegate::SystemHideKeyboard()
{
    // If the system keyboard goes away while the editor is still up, the edit stays active; after
    // HideUI it does not.
    m_Active = m_EditorUp;
    m_EditViewHidden = true;
    m_Area = Rectf();
    SyncEditView();
}

void KeyboardDelegate::PositionInput(const Rectf& keyboard)
{
    // The field sits directly on the keyboard's top edge. For a keyboard at y 500 the toolbar
    // starts at 452; a multi-line view starts at 425 above 300 dpi and at 400 otherwise, exactly
    // 300 included.
    if (m_Multiline)
    {
        const float height = DeviceScreenDPI() > kDenseScreenDPI ? kDenseTextViewHeight : kTextViewHeight;
        m_EditViewFrame = Rectf(0.0f, keyboard.y - height, keyboard.width, height);
    }
    else if (m_HasEdit)
        m_EditViewFrame = Rectf(0.0f, keyboard.y - kToolbarHeight - kStatusBarHeight, keyboard.width, kToolbarHeight);
    m_Area = keyboard;
    UpdateInputHidden();
}

// Changes only the wish; the view follows in UpdateInputHidden.
void KeyboardDelegate::ShouldHideInput(bool hide)
{
    m_InputHidden = hide && HasReturnKey(m_KeyboardType);
}

void KeyboardDelegate::UpdateInputHidden()
{
    if (gHideInputPending)
    {
        ShouldHideInput(gHideInputRequested);
        gHideInputPending = false;
    }
    // During a rotation a placement still moves the frame, but the view's hidden state stays as it
    // is.
    if (!m_Rotating)
        m_EditViewHidden = m_InputHidden;
    SyncEditView();
}

void KeyboardDelegate::SetInputHidden(bool hide)
{
    gHideInputRequested = hide;
    gHideInputPending = true;
    if (gKeyboard != nullptr && gKeyboard->m_Active)
        gKeyboard->UpdateInputHidden();
}

// A keyboard at (0, 500, 400, 300) with a toolbar above it at (0, 452, 400, 48) gives (0, 452,
// 400, 348).
Rectf KeyboardDelegate::QueryArea() const
{
    return m_EditViewHidden ? m_Area : Union(m_Area, m_EditViewFrame);
}

std::string KeyboardDelegate::GetText() const
{
    return m_Canceled ? m_InitialText : m_Text;
}

// Works with the editor down too, and leaves m_InitialText alone, so a cancel still answers the
// text given to Show.
void KeyboardDelegate::SetText(const std::string& text)
{
    m_Text = text;
}

void KeyboardDelegate::StartReorientation()
{
    if (gKeyboard == nullptr || !gKeyboard->m_Active)
        return;
    // HideUI rather than Hide: the edit must not become done, and it keeps its text.
    gKeyboard->HideUI();
    gKeyboard->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    // Tests m_Rotating, not m_Active, because the hide notification during the rotation may have
    // cleared m_Active.
    if (gKeyboard == nullptr || !gKeyboard->m_Rotating)
        return;
    gKeyboard->ShowUI();
    gKeyboard->m_Rotating = false;
}

void KeyboardShow(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                  const std::string& text, const std::string& placeholder)
{
    KeyboardShowParams params;
    params.text = text;
    params.placeholder = placeholder;
    params.keyboardType = keyboardType;
    params.autocorrectionType = autocorrection ? 0 : 1;
    params.appearance = alert ? 1 : 0;
    params.multiline = multiline;
    params.secure = secure;
    // Instance creates the keyboard on first use. The functions below test Exists first, so that a
    // query or a hide never creates one.
    KeyboardDelegate::Instance().Show(params);
}

void KeyboardHide()
{
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().Hide();
}

void KeyboardSetText(const std::string& text)
{
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().SetText(text);
}

std::string KeyboardGetText()
{
    return KeyboardDelegate::Exists() ? KeyboardDelegate::Instance().GetText() : std::string();
}

bool KeyboardIsActive()
{
    return KeyboardDelegate::Exists() && KeyboardDelegate::Instance().IsActive();
}

bool KeyboardIsDone()
{
    return KeyboardDelegate::Exists() && KeyboardDelegate::Instance().IsDone();
}

bool KeyboardWasCanceled()
{
    return KeyboardDelegate::Exists() && KeyboardDelegate::Instance().WasCanceled();
}

void KeyboardSetInputHidden(bool hide)
{
    KeyboardDelegate::SetInputHidden(hide);
}

TouchKeyboard::TouchKeyboard(const std::string& text, int keyboardType, bool autocorrection, bool multiline,
                             bool secure, bool alert, const std::string& placeholder)
    : m_KeyboardType(keyboardType), m_Placeholder(placeholder), m_Autocorrection(autocorrection),
      m_Multiline(multiline), m_Secure(secure), m_Alert(alert)
{
    // The text is not kept in the object, which is why SetActive(true) starts empty.
    ShowWith(text);
}

void TouchKeyboard::ShowWith(const std::string& text)
{
    KeyboardShow(m_KeyboardType, m_Autocorrection, m_Multiline, m_Secure, m_Alert, text, m_Placeholder);
}

// Answers for the shared keyboard, not for this object: with two TouchKeyboards, both report the
// latest edit.
bool TouchKeyboard::IsActive() const
{
    return KeyboardIsActive();
}

bool TouchKeyboard::IsDone() const
{
    return KeyboardIsDone();
}

bool TouchKeyboard::WasCanceled() const
{
    return KeyboardWasCanceled();
}

void TouchKeyboard::SetActive(bool active)
{
    if (active)
        ShowWith(std::string());
    else
        KeyboardHide();
}

void HideTouchKeyboard()
{
    KeyboardHide();
}
