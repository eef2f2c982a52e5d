// The interactive half of the input field: selection by the event camera, the on-screen keyboard and its
// mirror, typed characters and IME composition elsewhere, editing keys from GUI key events, the caret and
// selection by pointer, and the caret's blink.

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/UI/UIInput.h"
#include "Scripts/Kit/UI/UITextureWidget.h"

#include <algorithm>
#include <cmath>

namespace Kiru
{
namespace
{
using EditingObject = VornaEngine::Object;

// Null counts as length 0. The length is in UTF-16 units, the same unit the selection indices
// selStart and selEnd use.
int32_t EditingLength(dorvan::String* text)
{
    return text == nullptr ? 0 : static_cast<int32_t>(dorvan::View(text).size());
}

// Null and an empty string compare as equal, so a keyboard or composition text that goes from null
// to empty does not count as a change in Update.
bool EditingSame(dorvan::String* a, dorvan::String* b)
{
    const std::u16string_view left = a == nullptr ? std::u16string_view() : dorvan::View(a);
    const std::u16string_view right = b == nullptr ? std::u16string_view() : dorvan::View(b);
    return left == right;
}

// Engine key codes of the editing keys.
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyReturn = 13;
// A letter key's code is that of its lower-case letter: 97 is 'a', 120 is 'x'.
constexpr int32_t kKeyA = 97;
constexpr int32_t kKeyC = 99;
constexpr int32_t kKeyV = 118;
constexpr int32_t kKeyX = 120;
constexpr int32_t kKeyDelete = 127;
constexpr int32_t kKeyKeypadEnter = 271;
constexpr int32_t kKeyUpArrow = 273;
constexpr int32_t kKeyDownArrow = 274;
constexpr int32_t kKeyRightArrow = 275;
constexpr int32_t kKeyLeftArrow = 276;
constexpr int32_t kKeyHomeKey = 278;
constexpr int32_t kKeyEndKey = 279;
constexpr int32_t kKeyPageUp = 280;
constexpr int32_t kKeyPageDown = 281;
// The two shift keys are polled directly by OnPressChange, which has no GUI event to read
// modifiers from.
constexpr int32_t kKeyRightShift = 303;
constexpr int32_t kKeyLeftShift = 304;
constexpr int32_t kGuiKeyDown = 4;
// The IME mode is forced on by StartEditing and handed back to automatic by EndEditing.
constexpr int32_t kImeAutomatic = 0;
constexpr int32_t kImeOn = 1;

// The event camera's text-input flag, which keeps its key navigation off the keys while a field edits; the
// camera clears it when the selection goes, the field sets it when editing begins.
void EditingSetTextInputFocused(bool focused)
{
    UICamera::textInputFocused = focused;
}
}  // namespace

// --- Selection

void UIInput::OnSelectChange(bool selected)
{
    if (selected)
        BeginEditing();
    else
        EndEditing();
}

// Only marks the field as selected and notes the frame; Update does the real start through
// StartEditing. When the label is gone or the object inactive, selectFrame is not set here, so
// this call schedules no start.
void UIInput::BeginEditing()
{
    selectedInput = this;
    EditingSetTextInputFocused(true);
    if (needsInit)
        Init();
    // Editing starts in the next frame's update.
    if (EditingObject::IsAlive(label) && KiruTools::GetActive(this))
        selectFrame = VornaEngine::Time::GetFrameCount();
}

// Takes the final value, closes an open keyboard, and gives the label back its resting text, pivot
// and IME mode. Those steps need a live label and an active object; the selection is released in
// either case.
void UIInput::EndEditing()
{
    if (needsInit)
        Init();
    if (EditingObject::IsAlive(label) && KiruTools::GetActive(this))
    {
        storedValue = GetValue();
        if (keyboard != nullptr)
        {
            // The wait flag and the class-wide pointer are cleared together, so the next field to
            // be edited does not wait on this keyboard.
            waitingForKeyboard = false;
            keyboard->set_active(false);
            keyboard = nullptr;
        }
        // An empty value shows the placeholder in its own colour; otherwise the stored text is put
        // back.
        if (EditingLength(storedValue) == 0)
        {
            label->set_text(m_PlaceholderText);
            label->SetColor(placeholderColor);
        }
        else
        {
            label->set_text(storedValue);
        }
        VornaEngine::Input::SetImeCompositionMode(kImeAutomatic);
        ResetLabelPivot();
    }
    if (selectedInput == this)
        EditingSetTextInputFocused(false);
    selectedInput = nullptr;
    // Runs after selectedInput is cleared, so GetIsSelected is already false when the label is
    // redrawn.
    RefreshLabel();
}

// Runs once per selection, from Update. It selects the whole value, then either opens the
// on-screen keyboard or turns the IME on, not both. The caller has already checked that the label
// is alive, since it is used here without a test.
void UIInput::StartEditing()
{
    // -1 means no start is pending; without this reset Update would start editing again on the
    // next frame and select everything anew.
    selectFrame = -1;
    selStart = 0;
    selEnd = EditingLength(storedValue);
    scrollStart = 0;
    label->SetColor(typingColor);
    if (HasOnScreenKeyboard(UICamera::Platform()))
    {
        const bool hidden = HidesKeyboardText();
        dorvan::String* text = nullptr;
        int32_t type = keyboardType;
        VornaEngine::TouchScreenKeyboard::set_hideInput(hidden);
        if (hidden)
        {
            // With its text box hidden the keyboard holds only the marker, and the field keeps the
            // real text. Update reads each edit as a difference from that marker.
            text = dorvan::NewString(kKeyboardMarker);
        }
        else
        {
            if (inputKind == InputKind::Password)
                type = 0;
            text = storedValue;
            // Here the keyboard shows the value itself, so the selection collapses to a caret at
            // the end: a five-character value gives 5 and 5 instead of 0 and 5.
            selStart = selEnd;
        }
        // Set before the keyboard opens, because it may need some frames to appear. Update would
        // otherwise take a keyboard that is not yet active for one that was closed, and end
        // editing.
        waitingForKeyboard = true;
        const auto kind = static_cast<VornaEngine::TouchScreenKeyboardType>(type);
        if (inputKind == InputKind::Password)
            keyboard = VornaEngine::TouchScreenKeyboard::Open(text, kind, false, false, true);
        else
            keyboard = VornaEngine::TouchScreenKeyboard::Open(text, kind, !hidden && inputKind == InputKind::AutoCorrect,
                                                              label->get_isMultiLine() && !hideKeyboardInput, false, false,
                                                              m_PlaceholderText);
        return;
    }
    // The IME's candidate window opens under the label's bottom-left corner.
    VornaEngine::Vector3 corner = label->GetWorldCorners()->Data()[0];
    if (EditingObject::IsAlive(UICamera::currentHandler))
    {
        VornaEngine::Camera* camera = UICamera::currentHandler->GetCachedCamera();
        if (EditingObject::IsAlive(camera))
            corner = camera->WorldToScreenPoint(corner);
    }
    VornaEngine::Input::SetImeCompositionMode(kImeOn);
    // The height is subtracted because screen points count y from the bottom and the composition
    // cursor counts it from the top: on a screen 1080 high, y 300 becomes 780.
    VornaEngine::Input::SetCompositionCursorPos(
        Vector2(corner.x, static_cast<float>(VornaEngine::Screen::GetHeight()) - corner.y));
}

// --- Per frame

void UIInput::Update()
{
    if (!GetIsSelected())
        return;
    if (needsInit)
        Init();
    if (!EditingObject::IsAlive(label))
        return;
    if (waitingForKeyboard)
    {
        // A keyboard still on its way up holds back the whole update. Once it is active, or there
        // is none, the wait ends and a later inactive state means it was closed.
        if (keyboard != nullptr && !keyboard->get_active())
            return;
        waitingForKeyboard = false;
    }
    // The start waits for a frame other than the one that made the selection.
    if (selectFrame != -1 && selectFrame != VornaEngine::Time::GetFrameCount())
    {
        StartEditing();
        RefreshLabel();
        // If characters already arrived in this frame, the update goes on so that they are not
        // lost; otherwise the work begins in the next frame.
        if (EditingLength(VornaEngine::Input::GetInputString()) == 0)
            return;
    }

    if (keyboard != nullptr)
    {
        dorvan::String* typed = keyboard->get_text();
        if (HidesKeyboardText())
        {
            const std::u16string_view marker = kKeyboardMarker;
            const std::u16string_view units = typed == nullptr ? std::u16string_view() : dorvan::View(typed);
            if (units != marker)
            {
                // The marker being gone means backspace, and anything after it was typed: "|ab"
                // inserts "ab". The marker is then put back, so that the next frame does not apply
                // the same edit again.
                if (units.empty())
                    DeleteBackward();
                else
                    InsertText(dorvan::NewString(units.substr(1)));
                keyboard->set_text(dorvan::NewString(marker));
            }
        }
        else if (!EditingSame(keyboardText, typed))
        {
            // The comparison is with the keyboard's last text, not with the value. If SetValue
            // keeps something other than what was typed, the same text is still not set again
            // every frame.
            keyboardText = typed;
            SetValue(typed);
        }
        if (keyboard->get_done() || !keyboard->get_active())
        {
            // A cancelled keyboard ends editing without a submit.
            if (!keyboard->get_wasCanceled())
                SubmitValue();
            // Dropped before deselecting, so that EndEditing finds no keyboard left to close.
            keyboard = nullptr;
            SetIsSelected(false);
            keyboardText = dorvan::NewString(u"");
        }
    }
    else
    {
        dorvan::String* composition = VornaEngine::Input::GetCompositionString();
        dorvan::String* typed = VornaEngine::Input::GetInputString();
        // While a composition is running, typed characters are not inserted.
        if (EditingLength(composition) == 0 && EditingLength(typed) != 0)
        {
            // Control characters and the private-use codes some platforms send for the arrow keys are
            // not text; the keys themselves arrive as GUI key events.
            for (char16_t ch : std::u16string(dorvan::View(typed)))
            {
                // Backspace (8) and return (13) fall under the limit of 32; HandleKeyEvent deals
                // with them, and taking them here too would apply them twice.
                if (ch > 31 && !(ch >= 0xF700 && ch <= 0xF703))
                    InsertText(dorvan::NewString(std::u16string_view(&ch, 1)));
            }
        }
        if (!EditingSame(lastComposition, composition))
        {
            // During composition the caret sits past the stored text plus the composed text: 4
            // stored and 2 composed units give 6. When the composition ends, the selection
            // collapses to selStart.
            selEnd = EditingLength(composition) == 0 ? selStart : EditingLength(storedValue) + EditingLength(composition);
            lastComposition = composition;
            RefreshLabel();
            RaiseChange();
        }
    }

    const float now = RealTime::GetTime();
    if (EditingObject::IsAlive(m_Caret) && nextBlink < now)
    {
        // The next switch is counted from now, not from the missed time, so a long frame causes
        // one toggle and no burst to catch up.
        nextBlink = now + kBlinkSeconds;
        m_Caret->SetEnabled(!m_Caret->GetEnabled());
    }
    // The overlay's colours follow the label's fades.
    if (GetIsSelected() && EditingObject::IsAlive(label) && lastAlpha != label->finalAlpha)
        RefreshLabel();
}

// --- Keys

void UIInput::OnGUI()
{
    if (!GetIsSelected())
        return;
    VornaEngine::Event* event = VornaEngine::Event::GetCurrent();
    if (event != nullptr && event->GetRawType() == kGuiKeyDown)
        HandleKeyEvent(event);
}

// selStart is the anchor and selEnd the caret. From 2 and 2, an extending move to 3 selects 2 to
// 3; a plain move to 4 then leaves both at 4.
void UIInput::MoveCaret(int32_t caret, bool extend)
{
    selEnd = caret;
    if (!extend)
        selStart = selEnd;
    RefreshLabel();
}

// Returns true for the keys it knows, even for a letter pressed without the shortcut, which is
// left unused; its character reaches the field through the input string in Update.
bool UIInput::HandleKeyEvent(VornaEngine::Event* event)
{
    if (!EditingObject::IsAlive(label) || event == nullptr)
        return false;
    const int32_t modifiers = event->GetModifiers();
    const int32_t shortcut = UsesCommandKey(UICamera::Platform()) ? VornaEngine::EventModifiers::Command
                                                                   : VornaEngine::EventModifiers::Control;
    // Alt rules the shortcut out, so that character combinations reported as Ctrl+Alt are not
    // taken for commands.
    const bool ctrl = (modifiers & VornaEngine::EventModifiers::Alt) == 0 && (modifiers & shortcut) != 0;
    const bool shift = (modifiers & VornaEngine::EventModifiers::Shift) != 0;
    const int32_t length = EditingLength(GetValue());
    const int32_t key = event->GetKeyCode();
    // The event is used up even when the value is empty, but the caret then stays put.
    auto move = [&](int32_t caret) {
        event->Use();
        if (length > 0)
            MoveCaret(caret, shift);
        return true;
    };
    switch (key)
    {
        case kKeyBackspace:
            event->Use();
            DeleteBackward();
            return true;
        case kKeyDelete:
            event->Use();
            DeleteForward();
            return true;
        // The arrows stop at the ends: left from 0 stays at 0, and right from 5 in a
        // five-character value stays at 5.
        case kKeyLeftArrow: return move(std::max(selEnd - 1, 0));
        case kKeyRightArrow: return move(std::min(selEnd + 1, length));
        case kKeyPageUp: return move(0);
        case kKeyPageDown: return move(length);
        case kKeyHomeKey:
            return move(label->get_isMultiLine() && length > 0 ? label->GetCharacterIndexForKey(selEnd, UILabel::kKeyHome) : 0);
        case kKeyEndKey:
            return move(label->get_isMultiLine() && length > 0 ? label->GetCharacterIndexForKey(selEnd, UILabel::kKeyEnd)
                                                               : length);
        case kKeyUpArrow:
        {
            if (length == 0)
                return move(0);
            int32_t m = label->GetCharacterIndexForKey(selEnd, UILabel::kKeyUp);
            // The label's index counts from the first shown character, so scrollStart is added: 3
            // with scrollStart 10 gives 13. A result of 0 is kept as the start of the whole value.
            if (m != 0)
                m += scrollStart;
            return move(m);
        }
        case kKeyDownArrow:
        {
            if (length == 0)
                return move(0);
            const int32_t m = label->GetCharacterIndexForKey(selEnd, UILabel::kKeyDown);
            // Reaching the end of the label's wrapped text means the end of the value, whatever
            // the scroll.
            return move(m == EditingLength(label->get_wrappedText()) ? length : m + scrollStart);
        }
        case kKeyA:
            if (ctrl)
            {
                event->Use();
                selStart = 0;
                selEnd = length;
                RefreshLabel();
            }
            return true;
        case kKeyC:
            if (ctrl)
            {
                event->Use();
                KiruTools::SetClipboard(GetSelectedText());
            }
            return true;
        case kKeyV:
            if (ctrl)
            {
                event->Use();
                InsertText(KiruTools::GetClipboard());
            }
            return true;
        case kKeyX:
            if (ctrl)
            {
                event->Use();
                // Copied first, since inserting the empty string then replaces the selection with
                // nothing.
                KiruTools::SetClipboard(GetSelectedText());
                InsertText(dorvan::NewString(u""));
            }
            return true;
        case kKeyReturn:
        case kKeyKeypadEnter:
        {
            event->Use();
            // By default a line break needs a multi-line label that does not trim its content, no
            // validation, and no shortcut modifier; with the modifier held, return submits
            // instead.
            const bool newLine =
                returnKeyAction == ReturnKeyAction::NewLine ||
                (returnKeyAction == ReturnKeyAction::Default && !ctrl && label->get_isMultiLine() &&
                 label->get_overflowMethod() != UILabel::Overflow::TrimContent && validation == Validation::None);
            if (newLine)
            {
                InsertText(dorvan::NewString(kLineBreak));
            }
            else
            {
                UICamera::inputScheme = UICamera::kSchemeController;
                // The key code is set only around the submit, so handlers run by it can see which
                // key caused it.
                UICamera::currentKeyCode = key;
                SubmitValue();
                UICamera::currentKeyCode = 0;
            }
            return true;
        }
        default: return false;
    }
}

// --- Pointer

void UIInput::OnPressChange(bool pressed)
{
    if (!pressed || !GetIsSelected() || !EditingObject::IsAlive(label))
        return;
    if (UICamera::inputScheme != UICamera::kSchemeMouse && UICamera::inputScheme != UICamera::kSchemeTouch)
        return;
    // The caret moves first and the anchor then copies it, leaving no selection. With shift held
    // the anchor stays, so the click extends the selection.
    SetSelectionEnd(GetCharUnderPointer());
    if (!VornaEngine::Input::GetKeyInt(kKeyLeftShift) && !VornaEngine::Input::GetKeyInt(kKeyRightShift))
        SetSelectionStart(selEnd);
}

void UIInput::OnDragMove(Vector2)
{
    if (!EditingObject::IsAlive(label))
        return;
    if (UICamera::inputScheme != UICamera::kSchemeMouse && UICamera::inputScheme != UICamera::kSchemeTouch)
        return;
    SetSelectionEnd(GetCharUnderPointer());
}

int32_t UIInput::GetCharUnderPointer()
{
    if (!EditingObject::IsAlive(label))
        return 0;
    // The ray of the pointer being processed against the plane of the label's corners; outside the event
    // camera's polling there is no pointer and the ray is empty.
    const VornaEngine::Ray ray = UICamera::GetPointerRay();
    const VornaEngine::Vector3* corners = label->GetWorldCorners()->Data();
    const VornaEngine::Vector3 normal = VornaEngine::Vector3::Cross(corners[1] - corners[0], corners[2] - corners[0]);
    const float facing = VornaEngine::Vector3::Dot(normal, ray.direction);
    // A ray parallel to the label, or one with no direction, never meets the plane; the test also
    // keeps the division below from a near-zero divisor.
    if (std::fabs(facing) < 1e-6f)
        return 0;
    // The normal needs no unit length because its scale cancels out: a ray from 10 units in front,
    // pointing straight at the label, gives 10. A negative distance means the label lies behind
    // the ray's origin.
    const float distance = VornaEngine::Vector3::Dot(normal, corners[0] - ray.origin) / facing;
    if (distance < 0.0f)
        return 0;
    // The label's index is relative to the scrolled text, so scrollStart turns it into an index in
    // the value.
    return scrollStart + label->GetCharacterAtPosition(ray.GetPoint(distance), false);
}
}  // namespace Kiru
