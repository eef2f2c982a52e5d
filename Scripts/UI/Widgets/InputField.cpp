/*
 * Edits one string from key events or an on-screen keyboard and keeps a label, a caret and a
 * selection in step with it. Selecting, clicking or submitting mostly just sets a flag, and
 * LateUpdate then starts the editing. Keys go through HandleKey, Filter and InsertChar, while
 * MirrorKeyboard takes over the on-screen keyboard's text. Both routes change textValue and the
 * two ends caretPos and focusPos. RefreshLabel lays out the whole text, shows the part from
 * windowStart to windowEnd and queues the caret's rebuild, so drawing code subtracts windowStart
 * from text indices.
 */
#include "Scripts/UI/Widgets/InputField.h"

#include "Platform/Dorvan/CoreLibrary/CharTests.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/Canvas.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/IMGUI/TextEditState.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Text/TextGenerator.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/Layout/LayoutCore.h"
#include "Scripts/UI/Utility/PropertySetter.h"
#include "Scripts/UI/Widgets/InputFieldLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace VornaEngine::UI
{
namespace
{
bool PlatformKeyboardSupport()
{
    return TouchScreenKeyboard::get_isSupported();
}

// UTF-16 writes a character above U+FFFF as two units, a high half and then a low half: U+1F600 is
// D83D DE00. Text positions in this class count units, so the editing code has to keep the halves
// together.
bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Null gives an empty view. The view points at the string's own characters, so code that edits the
// text copies it into a std::u16string first.
std::u16string_view Units(const dorvan::String* s)
{
    return s == nullptr ? std::u16string_view() : std::u16string_view(s->Chars(), static_cast<size_t>(s->Length()));
}

// True when index lies between the two halves of a surrogate pair of s.
bool InsidePair(std::u16string_view s, int32_t index)
{
    // Both ends of the string and positions outside it answer false, so callers may pass an index
    // they have not clamped yet.
    return index > 0 && index < static_cast<int32_t>(s.size()) && IsHighSurrogate(s[index - 1]) && IsLowSurrogate(s[index]);
}

// The length to cut s to so that at most limit units remain and no pair is split.
int32_t CutLength(std::u16string_view s, int32_t limit)
{
    // For a letter followed by a pair (3 units) and a limit of 2, index 2 lies inside the pair and
    // the cut drops to 1.
    int32_t cut = std::min<int32_t>(limit, static_cast<int32_t>(s.size()));
    if (InsidePair(s, cut))
        --cut;
    return cut;
}

template<class T>
std::span<const T> ListSpan(dorvan::List<T>* list)
{
    // The item array can be longer than the list, so the span is bounded by Count. A missing list
    // or array gives an empty span.
    if (list == nullptr || list->m_Items == nullptr)
        return {};
    return std::span<const T>(list->m_Items->Data(), static_cast<size_t>(list->Count()));
}

// The generator's records as its last generation left them.
InputTextLayout LayoutOf(TextGenerator* generator, bool manyLines)
{
    // The two spans look into the generator's own lists, so a layout is built for each use, after
    // the generation it describes, and not kept.
    InputTextLayout layout;
    layout.characters = ListSpan(generator->get_characters());
    layout.lines = ListSpan(generator->get_lines());
    layout.visibleCount = generator->get_visibleCharacterCount();
    layout.manyLines = manyLines;
    return layout;
}

bool AsciiLetterOrDigit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}
}  // namespace

// The slot starts with the platform's own answer. It is asked again on each call, so a query
// installed later takes effect from the next call on.
constinit InstallSlot<KeyboardSupportQuery> gKeyboardSupportQuery{&PlatformKeyboardSupport};

bool PlatformHasOnScreenKeyboard()
{
    return gKeyboardSupportQuery.Get()();
}

// One keyboard is shared by the input fields. BeginEditingNow opens it; EndEditing deactivates it
// and sets this back to null.
TouchScreenKeyboard* InputField::activeKeyboard = nullptr;

InputEndEditEvent* InputEndEditEvent::New()
{
    auto* event = dorvan::New<InputEndEditEvent>();
    event->Ctor();
    return event;
}

InputValueChangedEvent* InputValueChangedEvent::New()
{
    auto* event = dorvan::New<InputValueChangedEvent>();
    event->Ctor();
    return event;
}

InputCaretBlink* InputCaretBlink::New(InputField* field)
{
    auto* blink = dorvan::New<InputCaretBlink>();
    blink->m_Field = field;
    return blink;
}

// The first step shows the caret, and later ones derive its visibility from the clock. The
// coroutine ends by itself once editing stops or the rate is no longer positive.
bool InputCaretBlink::MoveNext()
{
    InputField* field = m_Field;
    if (m_Step == 0)
    {
        m_Step = 1;
        field->caretShown = true;
        return true;
    }
    if (field->get_editing() && field->blinkRate > 0.0f)
    {
        // The caret shows in the first half of each period, counted from blinkEpoch. At a rate of
        // 2 the period is 0.5 s; 0.6 s after the epoch the remainder is 0.1, below 0.25, so it is
        // visible.
        const float period = 1.0f / field->blinkRate;
        const bool visible = std::fmod(Time::GetUnscaledTime() - field->blinkEpoch, period) < period * 0.5f;
        // The geometry is rebuilt when the visibility flips, not at each step.
        if (visible != StoredBool(field->caretShown))
        {
            field->caretShown = visible;
            field->RebuildCaretGeometry();
        }
        return true;
    }
    // StartBlinking starts a coroutine only when this is null, so a finished blink has to clear
    // it.
    field->blinkHandle = nullptr;
    return false;
}

void InputCaretBlink::Reset()
{
    dorvan::Raise<dorvan::NotSupportedException>("A caret blink cannot be reset.");
}

InputDragScroll* InputDragScroll::New(InputField* field, PointerEventInfo* eventData)
{
    auto* scroll = dorvan::New<InputDragScroll>();
    scroll->m_Field = field;
    scroll->m_EventData = eventData;
    return scroll;
}

// Moves the focus by one character or line per step while a drag is held outside the label, so the
// selection can grow past the shown window.
bool InputDragScroll::MoveNext()
{
    InputField* field = m_Field;
    // Ends when the drag is over, the pointer is back inside the label or the label is gone.
    // Clearing the handle lets HandleDrag start another scroll.
    if (!StoredBool(field->dragActive) || !StoredBool(field->dragOutside) || field->labelText == nullptr)
    {
        field->dragHandle = nullptr;
        return false;
    }
    // The event object is kept and its position read at each step, so scrolling goes on without
    // further drag events.
    const Vector2 local = field->LabelPointThrough(m_EventData->position, m_EventData->pressCamera());
    const Rect r = field->labelText->get_rectTransform()->GetRect();
    const bool manyLines = field->manyLines();
    // Shift is passed as true to keep the anchor in place and move the focus alone. Many lines
    // scroll vertically, one line horizontally, and a pointer outside in the other direction moves
    // nothing.
    if (manyLines)
    {
        if (local.y > r.yMax())
            field->CaretUp(true, true);
        else if (local.y < r.yMin())
            field->CaretDown(true, true);
    }
    else
    {
        if (local.x < r.xMin())
            field->CaretLeft(true, false);
        else if (local.x > r.xMax())
            field->CaretRight(true, false);
    }
    // The caret moves above only change positions; the refresh slides the window after the focus
    // and shows the result.
    field->RefreshLabel();
    // At most about 10 lines or 20 characters per second.
    m_Current = WaitForSeconds::New(manyLines ? 0.1f : 0.05f);
    return true;
}

void InputDragScroll::Reset()
{
    dorvan::Raise<dorvan::NotSupportedException>("A drag scroll cannot be reset.");
}

void InputField::Ctor()
{
    contentKind = InputContentKind::PlainText;
    inputKind = InputKind::PlainText;
    maskChar = u'*';
    keyboardKind = 0;
    lineMode = InputLineMode::OneLine;
    validationKind = InputValidationKind::Off;
    characterLimit = 0;
    endEditEvent = InputEndEditEvent::New();
    valueChangedEvent = InputValueChangedEvent::New();
    // Colour components run from 0 to 1, so byte values are divided by 255; the alpha of 192
    // becomes about 0.75.
    selectionColor = Color(168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f);
    textValue = dorvan::NewString(u"");
    blinkRate = 1.7f;
    textAtActivation = dorvan::NewString(u"");
    Selectable::Ctor();
}

void InputField::set_labelText(Text* value)
{
    PropertySetter::SetReference(labelText, value);
}
void InputField::set_emptyHint(UiGraphic* value)
{
    PropertySetter::SetReference(emptyHint, value);
}
void InputField::set_contentKind(InputContentKind value)
{
    if (PropertySetter::SetValue(contentKind, value))
        ApplyContentKind();
}
void InputField::set_inputKind(InputKind value)
{
    // Once a detailed setting is changed by hand, the content kind no longer describes the field,
    // so it turns to Manual.
    if (PropertySetter::SetValue(inputKind, value))
        MarkManual();
}
void InputField::set_maskChar(char16_t value)
{
    PropertySetter::SetValue(maskChar, value);
}
void InputField::set_keyboardKind(int32_t value)
{
    if (PropertySetter::SetValue(keyboardKind, value))
        MarkManual();
}
void InputField::set_lineMode(InputLineMode value)
{
    // PlainText and AutoCorrecting leave the line mode free, as their presets do not set it, so a
    // change keeps those kinds. The other kinds turn to Manual.
    if (PropertySetter::SetValue(lineMode, value))
        MarkManualUnless({InputContentKind::PlainText, InputContentKind::AutoCorrecting});
}
void InputField::set_hideMobileInput(bool value)
{
    // The stored flag is read through StoredBool, so the comparison works on a plain bool copy and
    // the field is written only on a change.
    bool stored = StoredBool(hideMobileInput);
    if (PropertySetter::SetValue(stored, value))
        hideMobileInput = stored;
}
void InputField::set_validationKind(InputValidationKind value)
{
    if (PropertySetter::SetValue(validationKind, value))
        MarkManual();
}
void InputField::set_characterLimit(int32_t value)
{
    // Zero or less means no limit. The limit is applied by InsertChar and MirrorKeyboard when text
    // comes in, so lowering it does not shorten text already held.
    PropertySetter::SetValue(characterLimit, value);
}
void InputField::set_endEditEvent(InputEndEditEvent* value)
{
    PropertySetter::SetReference(endEditEvent, value);
}
void InputField::set_valueChangedEvent(InputValueChangedEvent* value)
{
    PropertySetter::SetReference(valueChangedEvent, value);
}
void InputField::set_validateHandler(InputValidateHandler* value)
{
    PropertySetter::SetReference(validateHandler, value);
}
void InputField::set_selectionColor(Color value)
{
    PropertySetter::SetColor(selectionColor, value);
}
void InputField::set_blinkRate(float value)
{
    // A running blink reads the rate at each step by itself. The call is needed when the rate
    // rises from zero, as no coroutine is running then, and when it drops to zero, where the caret
    // is to stay shown.
    if (PropertySetter::SetValue(blinkRate, value) && get_editing())
        StartBlinking();
}

void InputField::ShowCaretNow()
{
    if (!get_editing())
        return;
    // Moving the epoch to now puts the blink at the start of its visible half, so the caret does
    // not vanish right after an edit or a move.
    caretShown = true;
    blinkEpoch = Time::GetUnscaledTime();
    StartBlinking();
}

void InputField::StartBlinking()
{
    if (!get_editing())
        return;
    if (blinkRate > 0.0f)
    {
        // The handle keeps this to one blink coroutine at a time, however often the caret is shown
        // anew.
        if (blinkHandle == nullptr)
            blinkHandle = StartCoroutine(InputCaretBlink::New(this));
    }
    else
        caretShown = true;
}

void InputField::ApplyContentKind()
{
    struct Preset
    {
        bool setsLineMode;
        InputKind input;
        int32_t keyboard;
        InputValidationKind validation;
    };
    // Indexed by the value of InputContentKind, so the rows must stay in the enum's order.
    // SecretDigits, value 8, takes the last row: masked input, keyboard 4 and whole-number
    // validation, on one line.
    static constexpr Preset kPresets[] = {
        {false, InputKind::PlainText, 0, InputValidationKind::Off},
        {false, InputKind::AutoCorrecting, 0, InputValidationKind::Off},
        {true, InputKind::PlainText, 4, InputValidationKind::WholeNumber},
        {true, InputKind::PlainText, 2, InputValidationKind::RealNumber},
        {true, InputKind::PlainText, 1, InputValidationKind::LettersDigits},
        {true, InputKind::PlainText, 0, InputValidationKind::PersonName},
        {true, InputKind::PlainText, 7, InputValidationKind::MailAddress},
        {true, InputKind::Secret, 0, InputValidationKind::Off},
        {true, InputKind::Secret, 4, InputValidationKind::WholeNumber},
    };
    // Manual is 9 and the table has 9 rows, so it returns here and leaves the settings as they
    // are.
    const int32_t kind = static_cast<int32_t>(contentKind);
    if (kind < 0 || kind >= static_cast<int32_t>(std::size(kPresets)))
        return;
    const Preset& preset = kPresets[kind];
    if (preset.setsLineMode)
        lineMode = InputLineMode::OneLine;
    // Written straight to the fields: the setters would call MarkManual and undo the kind that was
    // just chosen.
    inputKind = preset.input;
    keyboardKind = preset.keyboard;
    validationKind = preset.validation;
}

void InputField::MarkManual()
{
    // The setter runs ApplyContentKind, which has no row for Manual, so the detailed setting that
    // led here survives.
    if (contentKind != InputContentKind::Manual)
        set_contentKind(InputContentKind::Manual);
}

void InputField::MarkManualUnless(std::initializer_list<InputContentKind> allowed)
{
    if (contentKind == InputContentKind::Manual)
        return;
    if (std::find(allowed.begin(), allowed.end(), contentKind) != allowed.end())
        return;
    MarkManual();
}

bool InputField::keyboardTextHidden() const
{
    // On these three platforms the hideMobileInput setting decides; elsewhere the answer is true.
    // The answer goes to the keyboard when it opens and decides whether this field draws a caret
    // at all.
    const int32_t platform = Application::GetPlatform();
    if (platform == 8 || platform == 11 || platform == 22)
        return StoredBool(hideMobileInput);
    return true;
}

dorvan::String* InputField::get_text()
{
    // While this field is selected and the keyboard is active, the keyboard holds the newest text;
    // textValue catches up when LateUpdate calls MirrorKeyboard.
    EventSystem* events = EventSystem::current();
    if (activeKeyboard != nullptr && activeKeyboard->get_active() && PlatformHasOnScreenKeyboard() && events != nullptr &&
        VornaEngine::Object::CompareBaseObjects(events->get_selection(), GetGameObject()))
        return activeKeyboard->get_text();
    return textValue;
}

void InputField::set_text(dorvan::String* value)
{
    // Equal text changes nothing and raises no event. The comparison uses get_text, so with a
    // keyboard in use it is made against the keyboard's text.
    if (dorvan::StringEquals(get_text(), value))
        return;
    textValue = value != nullptr ? value : dorvan::NewString(u"");
    if (activeKeyboard != nullptr)
        activeKeyboard->set_text(textValue);
    // A caret beyond the new end takes both ends of the selection there: caret 10 with a new text
    // of 4 units puts both at 4.
    if (caretPos > TextLength())
        caretPos = focusPos = TextLength();
    // Listeners run before the refresh, so text set by one of them is what the label ends up
    // showing.
    NotifyValueChanged();
    RefreshLabel();
}

int32_t InputField::CompositionLength()
{
    // The text an input method is still composing. It is drawn in the label but is not yet part of
    // textValue.
    dorvan::String* composition = Input::GetCompositionString();
    return composition != nullptr ? composition->Length() : 0;
}

int32_t InputField::ClampToText(int32_t value)
{
    // The length itself is a valid position, the one after the last unit: a text of 3 units allows
    // 0 to 3.
    return std::clamp(value, 0, TextLength());
}

void InputField::SetInternalCaret(int32_t value)
{
    caretPos = ClampToText(value);
}

void InputField::SetInternalFocus(int32_t value)
{
    focusPos = ClampToText(value);
}

void InputField::set_anchorIndex(int32_t value)
{
    // While a composition is under way the request is ignored. SetInternalCaret and
    // SetInternalFocus have no such test, as the field's own editing must be able to move the ends
    // at that time.
    if (CompositionLength() != 0)
        return;
    caretPos = ClampToText(value);
}

void InputField::set_focusIndex(int32_t value)
{
    if (CompositionLength() != 0)
        return;
    focusPos = ClampToText(value);
}

void InputField::set_caretIndex(int32_t value)
{
    // With both ends on the same index no range stays selected.
    set_anchorIndex(value);
    set_focusIndex(value);
}

char16_t InputField::ValidateChar(dorvan::String* text, int32_t pos, char16_t ch)
{
    // Returns the unit to insert, perhaps with its case changed, or 0 to refuse it. Text is the
    // content before the insertion. A disabled field lets everything through.
    if (validationKind == InputValidationKind::Off || !GetEnabled())
        return ch;
    const std::u16string_view t = Units(text);
    const int32_t length = static_cast<int32_t>(t.size());
    switch (validationKind)
    {
        case InputValidationKind::WholeNumber:
        case InputValidationKind::RealNumber:
            // Nothing may go in front of a leading minus: typing 3 at the start of -5 would give
            // 3-5, so it is refused.
            if (pos == 0 && length > 0 && t[0] == u'-')
                return 0;
            if (ch >= u'0' && ch <= u'9')
                return ch;
            if (ch == u'-' && pos == 0)
                return ch;
            // Only a real number takes a dot, and only one: 1.5 refuses a second.
            if (ch == u'.' && validationKind == InputValidationKind::RealNumber && t.find(u'.') == std::u16string_view::npos)
                return ch;
            return 0;
        case InputValidationKind::LettersDigits:
            return AsciiLetterOrDigit(ch) ? ch : 0;
        case InputValidationKind::PersonName:
        {
            // Empty text counts as following a space, so the first letter typed becomes a capital.
            // At the end of a text both indices clamp to its last character: for 3 units and pos 3
            // both read index 2.
            const char16_t prev = length > 0 ? t[std::clamp(pos, 0, length - 1)] : u' ';
            const char16_t next = length > 0 ? t[std::clamp(pos + 1, 0, length - 1)] : u'\n';
            if (dorvan::CharIsLetter(ch))
            {
                if (dorvan::CharIsLower(ch) && prev == u' ')
                    return dorvan::CharToUpper(ch);
                // Lower-case letters pass unchanged here. A capital stays after a space or an
                // apostrophe and is lowered otherwise: D typed at the end of Mc becomes d, while B
                // at the end of O' stays.
                if (!dorvan::CharIsUpper(ch))
                    return ch;
                if (prev == u' ' || prev == u'\'')
                    return ch;
                return dorvan::CharToLower(ch);
            }
            if (ch == u' ')
                return prev != u' ' && prev != u'\'' && next != u' ' && next != u'\'' ? ch : 0;
            // One apostrophe is allowed in the whole text, and not at its start, where prev counts
            // as a space.
            if (ch == u'\'')
                return prev != u' ' && prev != u'\'' && next != u'\'' && t.find(u'\'') == std::u16string_view::npos ? ch : 0;
            return 0;
        }
        case InputValidationKind::MailAddress:
        {
            if (AsciiLetterOrDigit(ch))
                return ch;
            // A second @ is refused.
            if (ch == u'@' && t.find(u'@') == std::u16string_view::npos)
                return ch;
            if (kMailSpecials.find(ch) != std::u16string_view::npos)
                return ch;
            // Dots may not stand side by side: after a trailing dot, prev is that dot and another
            // is refused.
            if (ch == u'.')
            {
                const char16_t prev = length > 0 ? t[std::clamp(pos, 0, length - 1)] : u' ';
                const bool nextIsDot = length > 0 && t[std::clamp(pos + 1, 0, length - 1)] == u'.';
                return prev != u'.' && !nextIsDot ? ch : 0;
            }
            return 0;
        }
        // Off has already returned above, so this is met by a value outside the enum, which lets
        // nothing in.
        default:
            return 0;
    }
}

char16_t InputField::Filter(dorvan::String* text, int32_t pos, char16_t ch)
{
    // A handler replaces the built-in validation altogether. Like ValidateChar, it refuses a unit
    // by answering 0.
    if (validateHandler != nullptr)
        return validateHandler->Invoke(text, pos, ch);
    if (validationKind != InputValidationKind::Off)
        return ValidateChar(text, pos, ch);
    return ch;
}

void InputField::AddInput(dorvan::String* s)
{
    // With an on-screen keyboard, text comes in through MirrorKeyboard instead.
    if (PlatformHasOnScreenKeyboard())
        return;
    const std::u16string_view units = Units(s);
    // Walks a copy, since each accepted unit replaces textValue and runs the change listeners.
    // Units below the space, such as tabs and line breaks, are left out of inserted strings.
    for (char16_t c : std::u16string(units))
        if (c >= u' ')
            AddInput(c);
}

void InputField::AddInput(char16_t c)
{
    if (PlatformHasOnScreenKeyboard())
        return;
    // Filtering comes before InsertChar, so a refused character leaves the current selection in
    // place.
    c = Filter(textValue, InternalCaret(), c);
    if (c == 0)
        return;
    InsertChar(c);
}

void InputField::InsertChar(char16_t c)
{
    // The selection goes first so that the room it frees counts: with a limit of 5, a full text
    // with 2 units selected shrinks to 3 and the new character fits. It also replaces textValue,
    // so the view below must be taken afterwards.
    DeleteSelection();
    const std::u16string_view t = Units(textValue);
    const int32_t length = static_cast<int32_t>(t.size());
    if (characterLimit > 0 && length >= characterLimit)
        return;
    // For the test below: with a limit of 5 and 4 units held, a first half is refused, as the
    // whole pair would make 6.
    const int32_t at = std::clamp(caretPos, 0, length);
    // Half a pair is never stored: a first half needs room for both, a second half needs its first.
    if (IsHighSurrogate(c) && characterLimit > 0 && length + 2 > characterLimit)
        return;
    // InsidePair also turns away a second half that would land between the halves of a complete
    // pair.
    if (IsLowSurrogate(c) && (at == 0 || !IsHighSurrogate(t[at - 1]) || InsidePair(t, at)))
        return;
    std::u16string next(t);
    next.insert(next.begin() + at, c);
    // Stored before the caret moves, because the setters clamp to the text's length; with the old
    // text a caret at the end could not advance.
    textValue = dorvan::NewString(next);
    const int32_t caret = InternalCaret() + 1;
    SetInternalCaret(caret);
    SetInternalFocus(caret);
    // The label is not refreshed here: HandleSelectedTick does that once after the waiting keys,
    // so a long paste is laid out once.
    NotifyValueChanged();
}

void InputField::DeleteSelection()
{
    // Changes the text and the positions only. Raising the event and refreshing the label are left
    // to the callers.
    if (!HasSelection())
        return;
    const int32_t caret = InternalCaret(), focus = InternalFocus();
    // Either end may be the larger one, so they are ordered, and clamped so that the erase stays
    // within the text.
    const int32_t from = std::clamp(std::min(caret, focus), 0, TextLength());
    const int32_t to = std::clamp(std::max(caret, focus), 0, TextLength());
    std::u16string next(Units(textValue));
    next.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    textValue = dorvan::NewString(next);
    // Both ends collapse onto the lower one by moving the higher: caret 2 and focus 5 erase units
    // 2 to 4 and set the focus to 2.
    if (caret < focus)
        SetInternalFocus(caret);
    else
        SetInternalCaret(focus);
}

void InputField::DeleteBackward()
{
    if (HasSelection())
        DeleteSelection();
    else
    {
        const int32_t caret = std::clamp(InternalCaret(), 0, TextLength());
        // At the start there is nothing to delete, and no event is raised.
        if (caret == 0)
            return;
        std::u16string next(Units(textValue));
        // A pair goes as a whole.
        const int32_t count = InsidePair(next, caret - 1) ? 2 : 1;
        // For a letter and a pair with the caret at 3, index 2 lies inside the pair, so units 1
        // and 2 go and the caret lands on 1.
        next.erase(static_cast<size_t>(caret - count), static_cast<size_t>(count));
        textValue = dorvan::NewString(next);
        SetInternalCaret(caret - count);
        SetInternalFocus(caret - count);
    }
    NotifyValueChanged();
    RefreshLabel();
}

void InputField::ForwardDelete()
{
    if (HasSelection())
        DeleteSelection();
    else
    {
        const int32_t caret = InternalCaret();
        // With nothing after the caret it returns without an event.
        if (caret >= TextLength() || caret < 0)
            return;
        std::u16string next(Units(textValue));
        // If the position after the next unit lies inside a pair, both halves are removed. The
        // caret stays, since only text behind it goes.
        const int32_t count = InsidePair(next, caret + 1) ? 2 : 1;
        next.erase(static_cast<size_t>(caret), static_cast<size_t>(count));
        textValue = dorvan::NewString(next);
    }
    NotifyValueChanged();
    RefreshLabel();
}

dorvan::String* InputField::SelectedText()
{
    if (!HasSelection())
        return dorvan::NewString(u"");
    const int32_t from = std::clamp(std::min(InternalCaret(), InternalFocus()), 0, TextLength());
    const int32_t to = std::clamp(std::max(InternalCaret(), InternalFocus()), 0, TextLength());
    return dorvan::NewString(Units(textValue).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

void InputField::SelectWhole()
{
    // The anchor goes to the end and the focus to the start. RefreshLabel fits its window to the
    // focus, so the beginning of the text is what is shown.
    SetInternalCaret(TextLength());
    SetInternalFocus(0);
}

dorvan::String* InputField::get_copyBuffer()
{
    // A temporary editor state does the clipboard work: it pastes into its own content, which is
    // then read out.
    auto* state = dorvan::New<TextEditState>();
    state->Ctor();
    state->Paste();
    return state->content->GetText();
}

void InputField::set_copyBuffer(dorvan::String* value)
{
    auto* state = dorvan::New<TextEditState>();
    state->Ctor();
    state->content = GUIContent::New(value);
    state->OnFocus();
    state->Copy();
}

bool InputField::IsShowableChar(char16_t c)
{
    if (c == 127)
        return false;
    // Tab and line break need no glyph. Other units must exist in the label's font, so without a
    // label or a font they are refused.
    if (c == u'\t' || c == u'\n')
        return true;
    if (labelText == nullptr || labelText->get_font() == nullptr)
        return false;
    return labelText->get_font()->HasCharacter(c);
}

int32_t InputField::NextWordStart()
{
    const std::u16string_view t = Units(textValue);
    // With a separator at index 3 and the focus at 0, the search starts at 1, finds 3 and answers
    // 4, the unit after the separator. With none left it answers the end of the text.
    const int32_t from = InternalFocus() + 1;
    if (from >= static_cast<int32_t>(t.size()))
        return static_cast<int32_t>(t.size());
    const size_t found = t.find_first_of(kWordSeparators, static_cast<size_t>(std::max(from, 0)));
    return found == std::u16string_view::npos ? static_cast<int32_t>(t.size()) : static_cast<int32_t>(found) + 1;
}

int32_t InputField::PrevWordStart()
{
    const std::u16string_view t = Units(textValue);
    // Starting two units back steps over the separator right before the focus: with the focus at 4
    // and a separator at 3, the search begins at 2 and, finding none, answers 0.
    const int32_t from = InternalFocus() - 2;
    if (from < 0)
        return 0;
    const size_t found = t.find_last_of(kWordSeparators, static_cast<size_t>(std::min<int32_t>(from, static_cast<int32_t>(t.size()) - 1)));
    return found == std::u16string_view::npos ? 0 : static_cast<int32_t>(found) + 1;
}

void InputField::CaretLeft(bool shift, bool word)
{
    // Without Shift a selection collapses to its lower end, and that is the whole move.
    if (HasSelection() && !shift)
    {
        const int32_t low = std::min(InternalCaret(), InternalFocus());
        SetInternalCaret(low);
        SetInternalFocus(low);
        return;
    }
    // At the start of the text p is -1; InsidePair answers false for it and the setters clamp it
    // to 0.
    int32_t p = word ? PrevWordStart() : InternalFocus() - 1;
    // A landing between two halves goes on in the same direction: from 2, behind a pair at the
    // start, p is 1 and becomes 0.
    if (InsidePair(Units(textValue), p))
        --p;
    SetInternalFocus(p);
    if (!shift)
        SetInternalCaret(p);
}

void InputField::CaretRight(bool shift, bool word)
{
    // The mirror of CaretLeft: the selection collapses to its upper end.
    if (HasSelection() && !shift)
    {
        const int32_t high = std::max(InternalCaret(), InternalFocus());
        SetInternalCaret(high);
        SetInternalFocus(high);
        return;
    }
    int32_t p = word ? NextWordStart() : InternalFocus() + 1;
    // From 0, before a pair, p is 1, inside it, and becomes 2.
    if (InsidePair(Units(textValue), p))
        ++p;
    SetInternalFocus(p);
    if (!shift)
        SetInternalCaret(p);
}

// Line moves read the field's own layout of the whole display string, as the last label refresh left it.
void InputField::CaretUp(bool shift, bool toStart)
{
    // Unlike in CaretLeft, the move goes on after the collapse, from the selection's lower end.
    if (HasSelection() && !shift)
    {
        const int32_t low = std::min(InternalCaret(), InternalFocus());
        SetInternalCaret(low);
        SetInternalFocus(low);
    }
    // A one-line field, or one that has not been laid out yet, jumps to the start of the text. The
    // label is left to the caller to refresh.
    const int32_t target = manyLines() && ownGenerator != nullptr ? CharAbove(LayoutOf(ownGenerator, true), InternalFocus(), toStart) : 0;
    SetInternalFocus(target);
    if (!shift)
        SetInternalCaret(InternalFocus());
}

void InputField::CaretDown(bool shift, bool toEnd)
{
    if (HasSelection() && !shift)
    {
        const int32_t high = std::max(InternalCaret(), InternalFocus());
        SetInternalCaret(high);
        SetInternalFocus(high);
    }
    // Without lines to move between, the focus jumps to the end of the text.
    const int32_t target = manyLines() && ownGenerator != nullptr ? CharBelow(LayoutOf(ownGenerator, true), InternalFocus(), toEnd, TextLength())
                                                                  : TextLength();
    SetInternalFocus(target);
    if (!shift)
        SetInternalCaret(InternalFocus());
}

void InputField::CaretToStart(bool shift)
{
    // With Shift only the focus moves and the anchor stays, which selects the text between them.
    // Without it both ends go to the start.
    if (shift)
        focusPos = ClampToText(0);
    else
    {
        caretPos = 0;
        SetInternalFocus(InternalCaret());
    }
    RefreshLabel();
}

void InputField::CaretToEnd(bool shift)
{
    if (shift)
        focusPos = TextLength();
    else
    {
        caretPos = TextLength();
        SetInternalFocus(InternalCaret());
    }
    RefreshLabel();
}

InputEditResult InputField::HandleKey(Event* e)
{
    const int32_t modifiers = e->GetModifiers();
    const int32_t platform = Application::GetPlatform();
    // Shortcuts use Command on these three platforms and Control on the others.
    const int32_t actionBit = (platform == 0 || platform == 1 || platform == 3) ? EventModifiers::Command : EventModifiers::Control;
    const bool action = (modifiers & actionBit) != 0;
    const bool shift = (modifiers & EventModifiers::Shift) != 0;
    // Select all, copy, paste and cut need the action key without Alt or Shift; otherwise their
    // keys fall through to the character handling below.
    const bool actionOnly = action && (modifiers & EventModifiers::Alt) == 0 && !shift;
    // A case that returns has dealt with the key. One that breaks goes on to the character
    // handling.
    switch (e->GetKeyCode())
    {
        case 8:
            DeleteBackward();
            return InputEditResult::KeepEditing;
        case 127:
            ForwardDelete();
            return InputEditResult::KeepEditing;
        case 278:
            CaretToStart(shift);
            return InputEditResult::KeepEditing;
        case 279:
            CaretToEnd(shift);
            return InputEditResult::KeepEditing;
        case 97:
            if (actionOnly)
            {
                SelectWhole();
                return InputEditResult::KeepEditing;
            }
            break;
        case 99:
            if (actionOnly)
            {
                set_copyBuffer(SelectedText());
                return InputEditResult::KeepEditing;
            }
            break;
        case 118:
            if (actionOnly)
            {
                AddInput(get_copyBuffer());
                return InputEditResult::KeepEditing;
            }
            break;
        case 120:
            if (actionOnly)
            {
                // Copied before the deletion takes the selection away. DeleteSelection raises no
                // event, so the notification follows here.
                set_copyBuffer(SelectedText());
                DeleteSelection();
                NotifyValueChanged();
                RefreshLabel();
                return InputEditResult::KeepEditing;
            }
            break;
        case 276:
            // The action key turns a move by one character into a move by a word.
            CaretLeft(shift, action);
            return InputEditResult::KeepEditing;
        case 275:
            CaretRight(shift, action);
            return InputEditResult::KeepEditing;
        case 273:
            CaretUp(shift, true);
            return InputEditResult::KeepEditing;
        case 274:
            CaretDown(shift, true);
            return InputEditResult::KeepEditing;
        case 13:
        case 271:
            // Only ManyLinesNewline lets these keys through to be typed as a line break; in the
            // other modes they end the editing.
            if (lineMode != InputLineMode::ManyLinesNewline)
                return InputEditResult::StopEditing;
            break;
        case 27:
            // EndEditing reads this flag and puts back the text from before the editing.
            cancelled = true;
            return InputEditResult::StopEditing;
        default:
            break;
    }
    char16_t c = e->GetCharacter();
    if (!manyLines() && c == u'\t')
        return InputEditResult::KeepEditing;
    // Both codes are stored as a line feed, so the text holds one kind of line break.
    if (c == u'\r' || c == 3)
        c = u'\n';
    if (IsShowableChar(c))
        AddInput(c);
    // A step of a composition can come without a character; the label must still show the
    // composition as it now stands.
    if (c == 0 && CompositionLength() != 0)
        RefreshLabel();
    return InputEditResult::KeepEditing;
}

void InputField::HandleSelectedTick(EventDataBase* eventData)
{
    if (!get_editing())
        return;
    // Made on first need: a field is also constructed where there are no engine events (the data builder).
    if (keyEvent == nullptr)
    {
        keyEvent = dorvan::New<Event>();
        keyEvent->Ctor();
    }
    bool consumed = false;
    // All waiting events are drained in one tick, using one event object again and again. Those
    // with another raw type are taken from the queue and dropped.
    while (Event::PopEvent(keyEvent))
    {
        if (keyEvent->GetRawType() != 4)
            continue;
        consumed = true;
        if (HandleKey(keyEvent) == InputEditResult::StopEditing)
        {
            // The loop stops here, so events queued behind this key are not consumed by this
            // field.
            EndEditing();
            break;
        }
    }
    // One refresh covers all the keys of this tick. After EndEditing it also resets the window to
    // the whole text.
    if (consumed)
        RefreshLabel();
    eventData->Use();
}

void InputField::NotifyValueChanged()
{
    if (valueChangedEvent != nullptr)
        valueChangedEvent->Invoke(get_text());
}

void InputField::NotifyEndEdit()
{
    // EndEditing has already let go of the keyboard at this point, so textValue is the final text.
    if (endEditEvent != nullptr)
        endEditEvent->Invoke(textValue);
}

void InputField::RefreshLabel()
{
    // This method is also a listener on the label's redraws. The guard makes a call that arrives
    // during Populate below return at once.
    if (labelText == nullptr || labelText->get_font() == nullptr || StoredBool(labelUpdateGuard))
        return;
    std::u16string display(Units(get_text()));
    dorvan::String* composition = Input::GetCompositionString();
    if (!dorvan::IsNullOrEmpty(composition))
    {
        // The composition is inserted at the caret in the displayed copy only; textValue does not
        // change until characters arrive.
        const size_t at = static_cast<size_t>(std::clamp(caretPos, 0, static_cast<int32_t>(display.size())));
        display.insert(at, std::u16string_view(composition->Chars(), static_cast<size_t>(composition->Length())));
    }
    const bool isEmpty = display.empty();
    // One mask character per unit, so the masked string has the length of the real one and the
    // same indices fit both.
    std::u16string shown = inputKind == InputKind::Secret ? std::u16string(display.size(), maskChar) : display;
    // The hint shows only when nothing is displayed; a composition already hides it.
    if (emptyHint != nullptr)
        emptyHint->SetEnabled(isEmpty);
    // Outside editing the label starts at the beginning of the text again.
    if (!get_editing())
    {
        windowStart = 0;
        windowEnd = TextLength();
    }
    if (!isEmpty)
    {
        const Rect r = labelText->get_rectTransform()->GetRect();
        TextLayoutSettings settings = labelText->GenerationSettings(Vector2(r.width, r.height));
        // The whole text is laid out, also what does not fit the rect, because the window and the
        // line moves need positions beyond the shown part.
        settings.includeOutOfBounds = true;
        TextGenerator* generator = GetOwnGenerator();
        dorvan::String* shownString = dorvan::NewString(shown);
        labelUpdateGuard = true;
        generator->Populate(shownString, settings);
        labelUpdateGuard = false;
        const InputTextLayout layout = LayoutOf(generator, manyLines());
        // The last window goes in and is fitted anew around the focus.
        FitDrawRange(layout, generator->get_rectExtents(), InternalFocus(), windowStart, windowEnd);
        const int32_t length = static_cast<int32_t>(shown.size());
        // The window may reach past the string: 3 to 8 on a text of 6 units gives from 3 and count
        // 3.
        const int32_t from = std::clamp(windowStart, 0, length);
        const int32_t count = std::max(0, std::min(windowEnd, length) - from);
        shown = shown.substr(static_cast<size_t>(from), static_cast<size_t>(count));
        ShowCaretNow();
    }
    labelText->set_text(dorvan::NewString(shown));
    MarkCaretDirty();
}

void InputField::MarkCaretDirty()
{
    // Only queued here: the geometry is made in Rebuild at the stage before rendering, so several
    // changes in a frame can share one rebuild.
    CanvasUpdateQueue::QueueGraphicRebuild(this);
}

void InputField::Rebuild(RebuildStage stage)
{
    if (stage == RebuildStage::LateBeforeRender)
        RebuildCaretGeometry();
}

void InputField::BuildCaretObject()
{
    std::u16string name(Units(GetGameObject()->GetName()));
    name += kCaretObjectSuffix;
    GameObject* caret = GameObject::New(dorvan::NewString(name));
    caret->SetHideFlags(4);
    Transform* caretTransform = caret->GetTransform();
    // The caret object becomes a sibling of the label, so CopyLabelLayout can take over the
    // label's local values unchanged.
    caretTransform->SetParent(labelText->GetTransform()->GetParent(), true);
    caretTransform->SetAsFirstSibling();
    caret->SetLayer(GetGameObject()->GetLayer());
    caretRect = caret->AddComponent<RectTransform>();
    caretRenderer = caret->AddComponent<CanvasRenderer>();
    caretRenderer->SetMaterial(UiGraphic::DefaultUiMaterial(), nullptr);
    // Keeps layout groups of the label's parent from placing the caret object.
    if (LayoutElement* element = caret->AddComponent<LayoutElement>())
        element->SetExcludeFromLayout(true);
    // The new rect has to be laid over the label before anything is drawn in it.
    CopyLabelLayout();
}

void InputField::CopyLabelLayout()
{
    if (labelText == nullptr || caretRect == nullptr)
        return;
    RectTransform* label = labelText->get_rectTransform();
    // LateUpdate comes here each frame while an on-screen keyboard is in use, so the values are
    // compared first and nothing is written when they agree.
    const bool differs = label->GetLocalPosition() != caretRect->GetLocalPosition() ||
                         label->GetLocalRotation() != caretRect->GetLocalRotation() ||
                         label->GetLocalScale() != caretRect->GetLocalScale() || label->GetAnchorMin() != caretRect->GetAnchorMin() ||
                         label->GetAnchorMax() != caretRect->GetAnchorMax() ||
                         label->GetAnchoredPosition() != caretRect->GetAnchoredPosition() ||
                         label->GetSizeDelta() != caretRect->GetSizeDelta() || label->GetPivot() != caretRect->GetPivot();
    if (!differs)
        return;
    caretRect->SetLocalPosition(label->GetLocalPosition());
    caretRect->SetLocalRotation(label->GetLocalRotation());
    caretRect->SetLocalScale(label->GetLocalScale());
    caretRect->SetAnchorMin(label->GetAnchorMin());
    caretRect->SetAnchorMax(label->GetAnchorMax());
    caretRect->SetAnchoredPosition(label->GetAnchoredPosition());
    caretRect->SetSizeDelta(label->GetSizeDelta());
    caretRect->SetPivot(label->GetPivot());
}

void InputField::RebuildCaretGeometry()
{
    // Where the keyboard's own input is not hidden, this field draws neither caret nor selection.
    if (!keyboardTextHidden())
        return;
    // The caret object is made at the first rebuild that has a label.
    if (caretRenderer == nullptr && labelText != nullptr)
        BuildCaretObject();
    if (caretRenderer == nullptr)
        return;
    if (caretVertices == nullptr)
        caretVertices = dorvan::List<UIVertex>::New();
    FillCaretVertices(caretVertices);
    // An empty result is sent to the renderer too; without that the last caret or selection would
    // stay on screen.
    if (caretVertices->Count() == 0)
        caretRenderer->SetVerticesArray(nullptr, 0);
    else
        caretRenderer->SetVerticesArray(caretVertices->m_Items, caretVertices->Count());
    // The list object is kept for the next rebuild; only its contents go.
    caretVertices->Clear();
}

void InputField::FillCaretVertices(dorvan::List<UIVertex>* vertices)
{
    // Leaving the list empty is what removes the caret once editing has ended.
    if (!get_editing() || labelText == nullptr)
        return;
    const Rect r = labelText->get_rectTransform()->GetRect();
    const Vector2 pivot = Text::AnchorPivot(labelText->m_FontSettings.m_Alignment);
    // The point of the rect that the text is aligned to: for x from 0 to 200 and a pivot of 0.5 it
    // is 100. Its shift when snapped to pixels goes into the offset given to the quads below.
    const Vector2 reference(r.xMin() + (r.xMax() - r.xMin()) * pivot.x, r.yMin() + (r.yMax() - r.yMin()) * pivot.y);
    const Vector2 offset = PixelAlignOffset(reference, labelText->SnapPointToPixels(reference), r.size(), pivot);
    // The label's generator knows only the shown window, so text indices are reduced by
    // windowStart: position 12 with a window from 10 is its character 2.
    TextGenerator* drawn = labelText->get_drawGenerator();
    const InputTextLayout layout = LayoutOf(drawn, manyLines());
    const float pixelsPerUnit = labelText->get_pixelsPerUnit();
    float height = static_cast<float>(labelText->m_FontSettings.m_FontSize);
    // The fitted size is divided by the pixels per unit to get rect units: 28 at 2 pixels per unit
    // gives 14.
    if (StoredBool(labelText->m_FontSettings.m_AutoSize))
        height = static_cast<float>(drawn->get_fontSizeUsedForBestFit()) / pixelsPerUnit;

    // With both ends together there is no selection, and a single caret quad is drawn if the blink
    // has it visible.
    if (InternalCaret() == InternalFocus())
    {
        if (!StoredBool(caretShown))
            return;
        Vector2 corners[4];
        Vector2 start;
        CaretQuad(layout, InternalCaret() - windowStart, height, pixelsPerUnit, r.xMax(), offset, corners, start);
        const Color32 color(labelText->get_color());
        for (const Vector2& corner : corners)
            vertices->Add(UiGraphic::MakeVertex(corner.x, corner.y, color, Vector2(0.0f, 0.0f)));
        // The y axis is turned over for the composition cursor: at a screen height of 1080 a y of
        // 300 becomes 780.
        Input::SetCompositionCursorPos(Vector2(start.x, static_cast<float>(Screen::GetHeight()) - start.y));
        return;
    }

    // A selection takes its height from the first line of the full layout, once there is one,
    // instead of the font size.
    if (ownGenerator != nullptr && ownGenerator->get_lineCount() > 0)
    {
        dorvan::List<UILineInfo>* lines = ownGenerator->get_lines();
        height = static_cast<float>((*lines)[0].height);
        if (StoredBool(labelText->m_FontSettings.m_AutoSize))
            height = static_cast<float>(ownGenerator->get_fontSizeUsedForBestFit());
    }
    std::vector<Vector2> corners;
    // An end outside the window is passed on as it is: an anchor at 4 with a window from 10 gives
    // -6.
    SelectionQuads(layout, InternalCaret() - windowStart, InternalFocus() - windowStart, height, pixelsPerUnit, r.xMin(), r.xMax(), offset,
                   corners);
    const Color32 color(selectionColor);
    for (const Vector2& corner : corners)
        vertices->Add(UiGraphic::MakeVertex(corner.x, corner.y, color, Vector2(0.0f, 0.0f)));
}

TextGenerator* InputField::GetOwnGenerator()
{
    // Kept apart from the label's generator, which holds only the visible part; this one holds the
    // whole text.
    if (ownGenerator == nullptr)
    {
        auto* generator = dorvan::New<TextGenerator>();
        generator->Ctor();
        ownGenerator = generator;
    }
    return ownGenerator;
}

void InputField::BeginEditing()
{
    if (labelText == nullptr || labelText->get_font() == nullptr || !IsActive() || !CanInteract())
        return;
    // Still editing, but the keyboard has gone inactive: the same keyboard is woken with the
    // current text instead of starting over.
    if (get_editing() && activeKeyboard != nullptr && !activeKeyboard->get_active())
    {
        activeKeyboard->set_active(true);
        activeKeyboard->set_text(textValue);
        return;
    }
    // The start is left to LateUpdate, outside the event being handled now.
    activatePending = true;
}

void InputField::BeginEditingNow()
{
    EventSystem* events = EventSystem::current();
    // Selecting can lead back through HandleSelect to BeginEditing and set activatePending again.
    // The next LateUpdate clears it and, with editing already true, does not start a second time.
    if (events != nullptr && !VornaEngine::Object::CompareBaseObjects(events->get_selection(), GetGameObject()))
        events->SelectObject(GetGameObject(), events->get_sharedEventData());
    if (PlatformHasOnScreenKeyboard())
    {
        // Set before the keyboard opens, so it opens in the wanted form.
        TouchScreenKeyboard::set_hideInput(keyboardTextHidden());
        const bool secret = inputKind == InputKind::Secret;
        activeKeyboard = TouchScreenKeyboard::Open(textValue, static_cast<TouchScreenKeyboardType>(keyboardKind),
                                                   inputKind == InputKind::AutoCorrecting, manyLines(), secret);
    }
    else
    {
        Input::SetImeCompositionMode(1);
        // The whole text is selected, so the first character typed replaces it.
        SelectWhole();
    }
    // Must be set before ShowCaretNow, which does nothing unless the field is being edited.
    editing = true;
    // Kept so that a cancelled edit can be undone.
    textAtActivation = get_text();
    cancelled = false;
    ShowCaretNow();
    RefreshLabel();
}

void InputField::EndEditing()
{
    // The field's own code and the deselect event can both ask for the end, so a second call does
    // nothing.
    if (!get_editing())
        return;
    focusTransitionShown = false;
    // Cleared before any listener runs, so a listener that leads back here is stopped by the test
    // above, and a refresh shows the text from its start.
    editing = false;
    if (labelText != nullptr && CanInteract())
    {
        // The old text is restored before NotifyEndEdit, so the end event carries that text and
        // not the abandoned one.
        if (get_cancelled())
            set_text(textAtActivation);
        if (activeKeyboard != nullptr)
        {
            activeKeyboard->set_active(false);
            activeKeyboard = nullptr;
        }
        caretPos = focusPos = 0;
        NotifyEndEdit();
        Input::SetImeCompositionMode(0);
    }
    // The queued rebuild finds no editing and clears the caret.
    MarkCaretDirty();
}

void InputField::MirrorKeyboard()
{
    dorvan::String* keyboardText = activeKeyboard->get_text();
    if (dorvan::StringEquals(keyboardText, textValue))
        return;
    // The text is built up again from nothing, so Filter sees each unit against what has been
    // accepted so far. For a whole number, 12-3 loses its minus, which is not at position 0, and
    // becomes 123.
    textValue = dorvan::NewString(u"");
    std::u16string result;
    for (char16_t c : std::u16string(Units(keyboardText)))
    {
        if (c == u'\r' || c == 3)
            c = u'\n';
        c = Filter(textValue, static_cast<int32_t>(result.size()), c);
        // In this mode a line break means submit: the keyboard gets the text accepted before it
        // and the editing ends.
        if (lineMode == InputLineMode::ManyLinesSubmit && c == u'\n')
        {
            activeKeyboard->set_text(textValue);
            HandleDeselect(nullptr);
            return;
        }
        if (c != 0)
        {
            result.push_back(c);
            textValue = dorvan::NewString(result);
        }
    }
    // The limit is applied to the finished text, and the cut does not split a pair.
    if (characterLimit > 0 && static_cast<int32_t>(result.size()) > characterLimit)
    {
        result.resize(static_cast<size_t>(CutLength(result, characterLimit)));
        textValue = dorvan::NewString(result);
    }
    // The caret follows the end of the text on this route.
    focusPos = ClampToText(TextLength());
    caretPos = ClampToText(TextLength());
    // Written back only if the filter or the limit changed something, so the keyboard shows what
    // the field holds.
    if (!dorvan::StringEquals(textValue, keyboardText))
        activeKeyboard->set_text(textValue);
    NotifyValueChanged();
    RefreshLabel();
}

void InputField::LateUpdate()
{
    if (StoredBool(activatePending))
    {
        // Cleared before the start, so a request made while editing begins is kept for the next
        // frame.
        activatePending = false;
        if (!get_editing())
        {
            BeginEditingNow();
            return;
        }
    }
    // What follows concerns the on-screen keyboard only; hardware keys come through
    // HandleSelectedTick.
    if (!PlatformHasOnScreenKeyboard() || !get_editing())
        return;
    CopyLabelLayout();
    if (activeKeyboard == nullptr || !activeKeyboard->get_active())
    {
        // The flag must be set before HandleDeselect, because EndEditing inside it decides whether
        // to restore the old text.
        if (activeKeyboard != nullptr && activeKeyboard->get_wasCanceled())
            cancelled = true;
        HandleDeselect(nullptr);
        return;
    }
    MirrorKeyboard();
    // A submitting line break or a listener may have ended the editing, and then there is nothing
    // left to finish.
    if (!get_editing())
        return;
    if (activeKeyboard != nullptr && activeKeyboard->get_done())
    {
        if (activeKeyboard->get_wasCanceled())
            cancelled = true;
        HandleDeselect(nullptr);
    }
}

void InputField::HandleSelect(EventDataBase* eventData)
{
    Selectable::HandleSelect(eventData);
    BeginEditing();
}

void InputField::HandleDeselect(EventDataBase* eventData)
{
    // Also called by the field itself with null event data when the keyboard closes or submits.
    EndEditing();
    Selectable::HandleDeselect(eventData);
}

void InputField::HandlePointerClick(PointerEventInfo* eventData)
{
    if (eventData->button == PointerButton::Left)
        BeginEditing();
}

void InputField::HandleSubmit(EventDataBase*)
{
    if (IsActive() && CanInteract() && !get_editing())
        activatePending = true;
}

bool InputField::CanDragSelect(PointerEventInfo* eventData)
{
    // No selecting by pointer while an on-screen keyboard is held.
    return IsActive() && CanInteract() && eventData->button == PointerButton::Left && labelText != nullptr && activeKeyboard == nullptr;
}

void InputField::HandlePointerDown(PointerEventInfo* eventData)
{
    if (!CanDragSelect(eventData))
        return;
    EventSystem* events = EventSystem::current();
    if (events != nullptr)
        events->SelectObject(GetGameObject(), eventData);
    // Taken before the base handler runs. Only a press on a field already being edited places the
    // caret; the first press leaves that to the start of editing.
    const bool wasEditing = get_editing();
    Selectable::HandlePointerDown(eventData);
    // With an on-screen keyboard that is missing or inactive, the press asks for editing directly
    // and places no caret.
    if (PlatformHasOnScreenKeyboard() && (activeKeyboard == nullptr || !activeKeyboard->get_active()))
    {
        HandleSelect(eventData);
        return;
    }
    if (wasEditing)
    {
        // The hit index counts from the start of the shown window: character 3 with a window from
        // 10 is text position 13.
        const int32_t index = ClampToText(CharacterAtLabelPoint(ScreenToLabel(eventData->position)) + windowStart);
        caretPos = index;
        focusPos = index;
    }
    RefreshLabel();
    eventData->Use();
}

void InputField::HandleDragBegin(PointerEventInfo* eventData)
{
    if (CanDragSelect(eventData))
        dragActive = true;
}

void InputField::HandleDragEnd(PointerEventInfo* eventData)
{
    // A running drag scroll sees this at its next step and ends.
    if (CanDragSelect(eventData))
        dragActive = false;
}

Vector2 InputField::LabelPointThrough(Vector2 screenPoint, Camera* camera)
{
    Vector2 local;
    (void)RectTransformUtility::ScreenToLocalOnRectPlane(labelText->get_rectTransform(), screenPoint, camera, local);
    return local;
}

void InputField::HandleDrag(PointerEventInfo* eventData)
{
    if (!CanDragSelect(eventData))
        return;
    Camera* camera = eventData->pressCamera();
    // Only the focus follows the pointer; the anchor stays where it was, so the text between is
    // selected.
    focusPos = ClampToText(CharacterAtLabelPoint(LabelPointThrough(eventData->position, camera)) + windowStart);
    MarkCaretDirty();
    dragOutside = !RectTransformUtility::RectangleContainsScreenPoint(labelText->get_rectTransform(), eventData->position, camera);
    // Outside the label a coroutine takes over the scrolling, one at a time, and dragOutside tells
    // it when the pointer is back.
    if (StoredBool(dragOutside) && dragHandle == nullptr)
        dragHandle = StartCoroutine(InputDragScroll::New(this, eventData));
    eventData->Use();
}

Vector2 InputField::ScreenToLabel(Vector2 screenPoint)
{
    Canvas* canvas = labelText->get_canvas();
    if (canvas == nullptr)
        return screenPoint;
    Transform* label = labelText->GetTransform();
    // In this mode the screen point is used as a world point with z 0, and no camera is needed.
    if (canvas->GetRenderMode() == 0)
    {
        const Vector3 local = label->InverseTransformPoint(Vector3(screenPoint.x, screenPoint.y, 0.0f));
        return Vector2(local.x, local.y);
    }
    Camera* camera = canvas->GetWorldCamera();
    if (!VornaEngine::Object::IsAlive(camera))
        return Vector2(0.0f, 0.0f);
    // Otherwise the point is where the camera's ray through the pixel meets the label's plane,
    // taken into the label's local space.
    const Ray ray = camera->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0.0f));
    const Plane plane(label->GetForward(), label->GetPosition());
    // The hit distance also behind the camera; 0 for a ray along the plane.
    float distance = 0.0f;
    (void)plane.Raycast(ray, distance);
    const Vector3 local = label->InverseTransformPoint(ray.GetPoint(distance));
    return Vector2(local.x, local.y);
}

int32_t InputField::CharacterAtLabelPoint(Vector2 localPoint)
{
    // The answer counts within the drawn window; callers add windowStart to get a text position.
    const InputTextLayout layout = LayoutOf(labelText->get_drawGenerator(), manyLines());
    return CharAtLocalPoint(layout, labelText->get_rectTransform()->GetRect().yMax(), localPoint, labelText->get_pixelsPerUnit());
}

void InputField::ShowState(VisualState state, bool instant)
{
    // After the first pressed look, other states are shown as highlighted until EndEditing clears
    // the flag, so the field keeps its focused look while it is edited.
    if (StoredBool(focusTransitionShown))
        state = VisualState::Highlighted;
    else if (state == VisualState::Pressed)
        focusTransitionShown = true;
    Selectable::ShowState(state, instant);
}

// The label's own redraws (a new font texture, a changed size or colour) redraw the caret and refresh the
// shown window.
void InputField::OnEnable()
{
    Selectable::OnEnable();
    if (textValue == nullptr)
        textValue = dorvan::NewString(u"");
    windowStart = 0;
    windowEnd = TextLength();
    if (labelText != nullptr)
    {
        labelText->AddVerticesDirtyListener(DirtyAction::Bind<&InputField::MarkCaretDirty>(this));
        labelText->AddVerticesDirtyListener(DirtyAction::Bind<&InputField::RefreshLabel>(this));
        RefreshLabel();
    }
}

void InputField::OnDisable()
{
    blinkHandle = nullptr;
    // Comes before the listeners are removed and the queue is left, since ending the edit can
    // refresh the label and queues a rebuild.
    EndEditing();
    if (labelText != nullptr)
    {
        // These must name the same methods and target as the listeners added in OnEnable.
        labelText->RemoveVerticesDirtyListener(DirtyAction::Bind<&InputField::MarkCaretDirty>(this));
        labelText->RemoveVerticesDirtyListener(DirtyAction::Bind<&InputField::RefreshLabel>(this));
    }
    // Has to follow EndEditing, whose MarkCaretDirty has just queued this field.
    CanvasUpdateQueue::DequeueRebuild(this);
    // With the rebuild taken from the queue, the caret's vertices are removed directly.
    if (caretRenderer != nullptr)
        caretRenderer->SetVerticesArray(nullptr, 0);
    Selectable::OnDisable();
}

DORVAN_DEFINE_CLASS(InputEndEditEvent, "VornaEngine.UI", "InputField.EndEditEvent", kUIAssemblyName, SerializedEventOf<dorvan::String*>)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&InputEndEditEvent::Ctor>();
}

DORVAN_DEFINE_CLASS(InputValueChangedEvent, "VornaEngine.UI", "InputField.ValueChangedEvent", kUIAssemblyName, SerializedEventOf<dorvan::String*>)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&InputValueChangedEvent::Ctor>();
}

DORVAN_DEFINE_CLASS(InputCaretBlink, "VornaEngine.UI", "InputCaretBlink", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_Field", &InputCaretBlink::m_Field, dorvan::kFieldPrivate);
    c.Field("m_Step", &InputCaretBlink::m_Step, dorvan::kFieldPrivate);
    c.Method<&InputCaretBlink::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&InputCaretBlink::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&InputCaretBlink::Reset>("Reset", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(InputDragScroll, "VornaEngine.UI", "InputDragScroll", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_Field", &InputDragScroll::m_Field, dorvan::kFieldPrivate);
    c.Field("m_EventData", &InputDragScroll::m_EventData, dorvan::kFieldPrivate);
    c.Field("m_Current", &InputDragScroll::m_Current, dorvan::kFieldPrivate);
    c.Method<&InputDragScroll::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&InputDragScroll::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&InputDragScroll::Reset>("Reset", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(InputField, "VornaEngine.UI", "InputField", kUIAssemblyName, Selectable)
{
    c.Implements<IUpdateSelectedReceiver>();
    c.Implements<IPointerClickReceiver>();
    c.Implements<IDragBeginReceiver>();
    c.Implements<IDragReceiver>();
    c.Implements<IDragEndReceiver>();
    c.Implements<ISubmitReceiver>();
    c.Implements<IRebuildElement>();
    // The fields marked with SerializeField from here to blinkRate are the field's settings and
    // its text.
    c.Field("labelText", &InputField::labelText, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("text");
    c.Field("emptyHint", &InputField::emptyHint, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("contentKind", &InputField::contentKind, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("inputKind", &InputField::inputKind, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("inputType");
    c.Field("maskChar", &InputField::maskChar, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("asteriskChar");
    c.Field("keyboardKind", &InputField::keyboardKind, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("keyboardType");
    c.Field("lineMode", &InputField::lineMode, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("hideMobileInput", &InputField::hideMobileInput, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("validationKind", &InputField::validationKind, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("validation");
    c.Field("characterLimit", &InputField::characterLimit, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("endEditEvent", &InputField::endEditEvent, dorvan::kFieldPrivate)
        .Attribute<SerializeField>()
        .FormerName("m_OnSubmit")
        .FormerName("onSubmit");
    c.Field("valueChangedEvent", &InputField::valueChangedEvent, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("onValueChange");
    c.Field("validateHandler", &InputField::validateHandler, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("onValidateInput");
    c.Field("selectionColor", &InputField::selectionColor, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("textValue", &InputField::textValue, dorvan::kFieldPrivate).Attribute<SerializeField>().FormerName("mValue");
    c.Field("blinkRate", &InputField::blinkRate, dorvan::kFieldPrivate).Attribute<SerializeField>();
    // From here on the fields are editing state without the SerializeField attribute.
    c.Field("caretPos", &InputField::caretPos, dorvan::kFieldPrivate);
    c.Field("focusPos", &InputField::focusPos, dorvan::kFieldPrivate);
    c.Field("editing", &InputField::editing, dorvan::kFieldPrivate);
    c.Field("activatePending", &InputField::activatePending, dorvan::kFieldPrivate);
    c.Field("cancelled", &InputField::cancelled, dorvan::kFieldPrivate);
    c.Field("focusTransitionShown", &InputField::focusTransitionShown, dorvan::kFieldPrivate);
    c.Field("textAtActivation", &InputField::textAtActivation, dorvan::kFieldPrivate);
    c.Field("keyEvent", &InputField::keyEvent, dorvan::kFieldPrivate);
    c.Field("windowStart", &InputField::windowStart, dorvan::kFieldPrivate);
    c.Field("windowEnd", &InputField::windowEnd, dorvan::kFieldPrivate);
    c.Field("caretShown", &InputField::caretShown, dorvan::kFieldPrivate);
    c.Field("blinkEpoch", &InputField::blinkEpoch, dorvan::kFieldPrivate);
    c.Field("blinkHandle", &InputField::blinkHandle, dorvan::kFieldPrivate);
    c.Field("dragActive", &InputField::dragActive, dorvan::kFieldPrivate);
    c.Field("dragOutside", &InputField::dragOutside, dorvan::kFieldPrivate);
    c.Field("dragHandle", &InputField::dragHandle, dorvan::kFieldPrivate);
    c.Field("labelUpdateGuard", &InputField::labelUpdateGuard, dorvan::kFieldPrivate);
    c.Field("ownGenerator", &InputField::ownGenerator, dorvan::kFieldPrivate);
    c.Field("caretRect", &InputField::caretRect, dorvan::kFieldPrivate);
    c.Field("caretRenderer", &InputField::caretRenderer, dorvan::kFieldPrivate);
    c.Field("caretVertices", &InputField::caretVertices, dorvan::kFieldPrivate);
    c.Constructor<&InputField::Ctor>();
    c.Method<&InputField::HandleSelect>("HandleSelect", dorvan::kMethodVirtual);
    c.Method<&InputField::HandleDeselect>("HandleDeselect", dorvan::kMethodVirtual);
    c.Method<&InputField::HandlePointerClick>("HandlePointerClick", dorvan::kMethodVirtual);
    c.Method<&InputField::HandleSubmit>("HandleSubmit", dorvan::kMethodVirtual);
    c.Method<&InputField::HandleSelectedTick>("HandleSelectedTick", dorvan::kMethodVirtual);
    c.Method<&InputField::HandlePointerDown>("HandlePointerDown", dorvan::kMethodVirtual);
    c.Method<&InputField::HandleDragBegin>("HandleDragBegin", dorvan::kMethodVirtual);
    c.Method<&InputField::HandleDrag>("HandleDrag", dorvan::kMethodVirtual);
    c.Method<&InputField::HandleDragEnd>("HandleDragEnd", dorvan::kMethodVirtual);
    c.Method<&InputField::MarkCaretDirty>("MarkCaretDirty");
    c.Method<&InputField::RefreshLabel>("RefreshLabel");
    c.Method<&InputField::ShowState>("ShowState", dorvan::kMethodVirtual);
    c.Method<&InputField::LateUpdate>("LateUpdate");
    c.Method<&InputField::Rebuild>("Rebuild", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI


// The numbers 0 to 8 pick rows of the preset table in ApplyContentKind, so a new or moved kind
// must be matched there; Manual has to stay outside the table.
DORVAN_DEFINE_ENUM(VornaEngine::UI::InputContentKind, "VornaEngine.UI", "InputField.ContentKind", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("PlainText", 0, dorvan::kFieldPublic);
    c.Constant("AutoCorrecting", 1, dorvan::kFieldPublic);
    c.Constant("WholeNumber", 2, dorvan::kFieldPublic);
    c.Constant("RealNumber", 3, dorvan::kFieldPublic);
    c.Constant("LettersDigits", 4, dorvan::kFieldPublic);
    c.Constant("PersonName", 5, dorvan::kFieldPublic);
    c.Constant("MailAddress", 6, dorvan::kFieldPublic);
    c.Constant("Secret", 7, dorvan::kFieldPublic);
    c.Constant("SecretDigits", 8, dorvan::kFieldPublic);
    c.Constant("Manual", 9, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(VornaEngine::UI::InputKind, "VornaEngine.UI", "InputField.InputKind", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("PlainText", 0, dorvan::kFieldPublic);
    c.Constant("AutoCorrecting", 1, dorvan::kFieldPublic);
    c.Constant("Secret", 2, dorvan::kFieldPublic);
}

// The return keys type a line break only in ManyLinesNewline; in the other two modes they end the
// editing.
DORVAN_DEFINE_ENUM(VornaEngine::UI::InputLineMode, "VornaEngine.UI", "InputField.LineMode", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("OneLine", 0, dorvan::kFieldPublic);
    c.Constant("ManyLinesSubmit", 1, dorvan::kFieldPublic);
    c.Constant("ManyLinesNewline", 2, dorvan::kFieldPublic);
}

// These numbers do not match the content kinds: WholeNumber is 1 here and 2 there, so one cannot
// be cast to the other.
DORVAN_DEFINE_ENUM(VornaEngine::UI::InputValidationKind, "VornaEngine.UI", "InputField.ValidationKind", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Off", 0, dorvan::kFieldPublic);
    c.Constant("WholeNumber", 1, dorvan::kFieldPublic);
    c.Constant("RealNumber", 2, dorvan::kFieldPublic);
    c.Constant("LettersDigits", 3, dorvan::kFieldPublic);
    c.Constant("PersonName", 4, dorvan::kFieldPublic);
    c.Constant("MailAddress", 5, dorvan::kFieldPublic);
}

// The answer of HandleKey; StopEditing makes HandleSelectedTick end the edit and leave its loop.
DORVAN_DEFINE_ENUM(VornaEngine::UI::InputEditResult, "VornaEngine.UI", "InputEditResult", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("KeepEditing", 0, dorvan::kFieldPublic);
    c.Constant("StopEditing", 1, dorvan::kFieldPublic);
}
