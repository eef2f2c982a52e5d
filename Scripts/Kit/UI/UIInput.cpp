/*
 * Holds the text of an input field and turns it into what the label, caret and selection show.
 * SetValue and InsertText are the two ways in: each filters the text through the validators,
 * stores it in storedValue, calls RefreshLabel and then RaiseChange. Init runs lazily from the
 * first call that needs it, because the label's own text must be kept as the placeholder before
 * the field overwrites it. Selection ends belong to each field, while the scroll offset, the
 * on-screen keyboard and the running-callback marker are static and shared. Values are remembered
 * in the preferences, passwords in the credential store.
 */
#include "Scripts/Kit/UI/UIInput.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/Metadata.h"
#include "Platform/Unicode/Unicode.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/IMGUI/Event.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/UIFont.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/UI/UITextureWidget.h"

#include <algorithm>

namespace Kiru
{
// The field whose onChange or onSubmit entries are running, null otherwise. It also serves as the
// guard against nested notifications.
UIInput* UIInput::current = nullptr;
UIInput* UIInput::selectedInput = nullptr;
// How many leading units of the text are scrolled out of view. One value serves all fields, so
// SetValue on one field resets it for whichever is selected.
int32_t UIInput::scrollStart = 0;
dorvan::String* UIInput::lastComposition = nullptr;
VornaEngine::TouchScreenKeyboard* UIInput::keyboard = nullptr;
bool UIInput::waitingForKeyboard = false;

namespace
{
using InputObject = VornaEngine::Object;

std::u16string InputUnits(dorvan::String* text)
{
    // Null reads as empty, so comparisons made through this helper treat a null string and an
    // empty one as equal.
    return text == nullptr ? std::u16string() : std::u16string(dorvan::View(text));
}

int32_t InputLength(dorvan::String* text)
{
    // Lengths and caret positions count UTF-16 units, so a character outside the basic plane
    // counts as two.
    return text == nullptr ? 0 : static_cast<int32_t>(dorvan::View(text).size());
}

bool InputEmpty(dorvan::String* text)
{
    return InputLength(text) == 0;
}

void InputReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to)
{
    // An empty pattern would match at every position and the loop would not end.
    if (from.empty())
        return;
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: with "a" to "aa", "ab" becomes "aab" and the search goes on from index
    // 2.
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Whether units at - 1 and at of the text are one surrogate pair, which a deletion takes together.
bool InputPairAt(std::u16string_view text, int32_t at)
{
    // Both units must lie inside the text. For "a" followed by a surrogate pair, index 2 is a pair
    // and index 1 is not.
    if (at < 1 || at >= static_cast<int32_t>(text.size()))
        return false;
    const unicode::Decoded decoded = unicode::DecodeUtf16(text.substr(size_t(at) - 1, 2));
    return decoded.valid && decoded.length == 2;
}

bool InputContains(const std::u16string& text, std::u16string_view part)
{
    return text.find(part) != std::u16string::npos;
}

// Asks the event camera for a new selection at the end of the frame, under the current input scheme.
void InputRequestSelection(VornaEngine::GameObject* target)
{
    UICamera::ChangeSelection(target, UICamera::inputScheme);
}

// The key navigation component belongs to the kit's interaction share; the field reaches it by name, so
// that a tab target works wherever that component is built in.
constexpr const char* kKeyNavigationClass = "UIKeyNavigation";
constexpr const char* kKeyNavigationDownField = "onDown";
}  // namespace

bool UIInput::HasOnScreenKeyboard(int32_t platform)
{
    return platform == 8 || platform == 11 || (platform >= 18 && platform <= 22);
}

bool UIInput::UsesCommandKey(int32_t platform)
{
    return platform == 0 || platform == 1 || platform == 3;
}

void UIInput::Ctor()
{
    inputKind = InputKind::Plain;
    returnKeyAction = ReturnKeyAction::Default;
    validation = Validation::None;
    typingColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    caretColor = Color(1.0f, 1.0f, 1.0f, 0.8f);
    selectionColor = Color(1.0f, 223.0f / 255.0f, 141.0f / 255.0f, 0.5f);
    onSubmit = EventDelegate::EntryList::New();
    onChange = EventDelegate::EntryList::New();
    storedValue = dorvan::NewString(u"");
    m_PlaceholderText = dorvan::NewString(u"");
    placeholderColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    needsInit = true;
    // Cleared by SetValue once it stores a new value, so text set before Start is not overwritten
    // by the remembered one.
    loadSavedValue = true;
    keyboardText = dorvan::NewString(u"");
    selectFrame = -1;
}

// --- Value and selection

void UIInput::Init()
{
    // Without a live label needsInit stays set, and a later call tries again.
    if (!needsInit || !InputObject::IsAlive(label))
        return;
    // Cleared before RefreshLabel, which calls Init while the flag is set; the two would otherwise
    // call each other without end.
    needsInit = false;
    // Text and colour are taken while the label still shows what it was set up with; RefreshLabel
    // below replaces both.
    m_PlaceholderText = label->get_text();
    placeholderColor = label->GetColor();
    label->set_encodingEnabled(false);
    if (label->get_alignment() == KiruText::Alignment::Justified)
    {
        label->set_alignment(KiruText::Alignment::Left);
        VornaEngine::Debug::LogLevel1(
            dorvan::NewStringUtf8("An input field's label cannot be justified: it is aligned left instead"), this);
    }
    // Scrolling changes the label's pivot, and ResetLabelPivot returns to this one.
    savedPivot = label->GetPivot();
    RefreshLabel();
}

dorvan::String* UIInput::GetValue()
{
    if (needsInit)
        Init();
    // A null value is turned into an empty string here, so callers need no check of their own.
    if (storedValue == nullptr)
        storedValue = dorvan::NewString(u"");
    return storedValue;
}

// Replaces the whole value. The order matters: the text is validated first, an open keyboard is
// brought in line next, and only a real difference from storedValue leads to saving, redrawing and
// notifying.
void UIInput::SetValue(dorvan::String* value)
{
    if (needsInit)
        Init();
    scrollStart = 0;
    if (UICamera::Platform() == 22)
    {
        std::u16string units = InputUnits(value);
        InputReplaceAll(units, kPlatformReplaced, kPlatformReplacement);
        value = dorvan::NewString(units);
    }
    dorvan::String* v = ValidateText(value);
    // Done before the equality test below, because the keyboard can differ from the field even
    // when the value does not change. With "12" stored and "12a" in keyboardText, setting "12"
    // still corrects the keyboard.
    if (GetIsSelected() && keyboard != nullptr && InputUnits(keyboardText) != InputUnits(v))
    {
        keyboard->set_text(v);
        keyboardText = v;
    }
    // An unchanged value ends here: no save, no redraw, no onChange, and loadSavedValue keeps its
    // state.
    if (InputUnits(v) == InputUnits(storedValue))
        return;
    storedValue = v;
    loadSavedValue = false;
    // A selected field is still being edited, so the caret goes to the end and saving is left to
    // SubmitValue or StoreValue.
    if (GetIsSelected())
        selStart = selEnd = InputLength(v);
    else
        SaveToPrefs(v);
    RefreshLabel();
    RaiseChange();
}

void UIInput::SetIsSelected(bool selected)
{
    // Deselecting acts only when this field holds the selection; otherwise it would take the
    // selection from another object.
    if (selected)
        InputRequestSelection(GetGameObject());
    else if (GetIsSelected())
        InputRequestSelection(nullptr);
}

void UIInput::SetPlaceholderText(dorvan::String* text)
{
    if (needsInit)
        Init();
    m_PlaceholderText = text;
    RefreshLabel();
}

bool UIInput::HidesKeyboardText()
{
    // A password field or a label of more than one line keeps the keyboard's own text box, even
    // with hideKeyboardInput set.
    return hideKeyboardInput && InputObject::IsAlive(label) && label->get_maxLines() == 1 &&
           inputKind != InputKind::Password;
}

// In this mode the on-screen keyboard shows and edits the text. The field then reports the caret
// at the end, ignores attempts to move the caret or selection start, and draws no caret or
// highlight.
bool UIInput::InKeyboardMirrorMode()
{
    return keyboard != nullptr && !HidesKeyboardText();
}

int32_t UIInput::GetCaretIndex()
{
    if (GetIsSelected() && !InKeyboardMirrorMode())
        return selEnd;
    return InputLength(GetValue());
}

void UIInput::SetCaretIndex(int32_t index)
{
    if (!GetIsSelected() || InKeyboardMirrorMode())
        return;
    // Only the end moves, so the selection stretches: with selStart at 5, an index of 8 selects
    // three units. The index is stored unchecked; InsertText and GetSelectedText limit it when
    // they use it.
    selEnd = index;
    RefreshLabel();
}

int32_t UIInput::GetSelectionStart()
{
    if (InKeyboardMirrorMode())
        return 0;
    if (GetIsSelected())
        return selStart;
    return InputLength(GetValue());
}

void UIInput::SetSelectionStart(int32_t index)
{
    if (!GetIsSelected() || InKeyboardMirrorMode())
        return;
    selStart = index;
    RefreshLabel();
}

// --- Validation

char16_t UIInput::ValidateChar(dorvan::String* text, int32_t position, char16_t ch)
{
    // The result is the character to store, possibly in another case, or 0 to reject it. A
    // disabled field lets every character through.
    if (validation == Validation::None || !GetEnabled())
        return ch;
    const std::u16string so = InputUnits(text);
    const bool digit = ch >= u'0' && ch <= u'9';
    const bool lower = ch >= u'a' && ch <= u'z';
    const bool upper = ch >= u'A' && ch <= u'Z';
    switch (validation)
    {
        case Validation::Integer:
            if (digit)
                return ch;
            // ValidateOne passes the length of the accepted text as the position, so position 0
            // means that nothing has been accepted yet.
            if (ch == u'-' && position == 0 && !InputContains(so, kMinusGuard))
                return ch;
            return 0;
        case Validation::Decimal:
            if (digit)
                return ch;
            if (ch == u'-' && position == 0 && !InputContains(so, kMinusGuard))
                return ch;
            if (ch == u'.' && !InputContains(so, kDecimalGuard))
                return ch;
            return 0;
        case Validation::Alphanumeric:
            return digit || lower || upper ? ch : 0;
        case Validation::LowerAlphanumeric:
            if (digit || lower)
                return ch;
            // Capitals are converted rather than rejected.
            return upper ? static_cast<char16_t>(ch - u'A' + u'a') : 0;
        case Validation::PersonName:
        {
            // While typing the position is the length, so both neighbours are the last character.
            const int32_t length = static_cast<int32_t>(so.size());
            // An empty text counts as ending in a space, which makes the first letter a capital
            // and drops a leading space.
            const char16_t last = length == 0 ? u' ' : so[static_cast<size_t>(std::min(position, length - 1))];
            const char16_t next = length == 0 ? u'\n' : so[static_cast<size_t>(std::min(position + 1, length - 1))];
            // A letter after a space is raised and others are lowered, so "mARY" comes out as
            // "Mary". A capital right after an apostrophe is kept as typed.
            if (lower)
                return last == u' ' ? static_cast<char16_t>(ch - u'a' + u'A') : ch;
            if (upper)
                return last != u' ' && last != u'\'' ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
            if (ch == u'\'')
                return last != u' ' && last != u'\'' && next != u'\'' && !InputContains(so, kNameGuard) ? ch : 0;
            // Drops a second space in a row and a space after an apostrophe.
            if (ch == u' ')
                return last != u' ' && last != u'\'' && next != u'\'' && next != u' ' ? ch : 0;
            return 0;
        }
        case Validation::None: break;
    }
    return ch;
}

char16_t UIInput::ValidateOne(const std::u16string& text, char16_t ch)
{
    // A custom validator replaces the built-in rule entirely, and it also applies while the field
    // is disabled.
    if (customValidator != nullptr)
        return customValidator->Invoke(dorvan::NewString(text), static_cast<int32_t>(text.size()), ch);
    if (validation != Validation::None)
        return ValidateChar(dorvan::NewString(text), static_cast<int32_t>(text.size()), ch);
    return ch;
}

dorvan::String* UIInput::ValidateText(dorvan::String* text)
{
    if (InputEmpty(text))
        return dorvan::NewString(u"");
    std::u16string accepted;
    for (char16_t ch : dorvan::View(text))
    {
        // Each character is judged against what has been accepted so far, not against the raw
        // text. Under Integer, "a5-3" gives "53": the letter is dropped, and the minus arrives at
        // position 1.
        const char16_t taken = ValidateOne(accepted, ch);
        if (taken != 0)
            accepted.push_back(taken);
    }
    // The limit is applied after filtering, so rejected characters do not use it up.
    if (characterLimit > 0 && static_cast<int32_t>(accepted.size()) > characterLimit)
        accepted.resize(static_cast<size_t>(characterLimit));
    return dorvan::NewString(accepted);
}

// --- Editing

void UIInput::InsertText(dorvan::String* text)
{
    // Builds the value again from the part left of the selection, the accepted new text and the
    // part right of it. With units 1 to 3 of "hello" selected, inserting "X" gives "hXlo". An
    // empty text simply deletes the selection, which is how both delete methods work.
    const std::u16string value = InputUnits(GetValue());
    const int32_t length = static_cast<int32_t>(value.size());
    const int32_t low = std::min(selStart, selEnd);
    const int32_t high = std::max(selStart, selEnd);
    // The selection ends may lie outside the text, so each cut is limited to its length; an empty
    // value gives two empty parts.
    std::u16string builder = length == 0 || low < 0 ? std::u16string() : value.substr(0, static_cast<size_t>(std::min(low, length)));
    const std::u16string right = length == 0 || high >= length ? std::u16string() : value.substr(static_cast<size_t>(std::max(high, 0)));
    for (char16_t ch : InputUnits(text))
    {
        // A backspace in pasted or keyboard text takes back the last character assembled so far.
        if (ch == u'\b')
        {
            // A surrogate pair takes two pops, the first here and the second below. The builder
            // starts with the text left of the caret, so a backspace can remove that too; on an
            // empty builder it does nothing.
            if (InputPairAt(builder, static_cast<int32_t>(builder.size()) - 1))
                builder.pop_back();
            if (!builder.empty())
                builder.pop_back();
            continue;
        }
        // The right part counts towards the limit, so new text gives way and existing text stays.
        // With a limit of 5 and the caret in the middle of "abcd", inserting "xyz" takes only the
        // "x".
        if (characterLimit > 0 && static_cast<int32_t>(builder.size() + right.size()) >= characterLimit)
            break;
        const char16_t taken = ValidateOne(builder, ch);
        if (taken != 0)
            builder.push_back(taken);
    }
    // Set before the right part is appended, so the caret ends up just behind the inserted text.
    selStart = selEnd = static_cast<int32_t>(builder.size());
    for (char16_t ch : right)
    {
        // The right part is checked again because the text before it has changed. Under
        // PersonName, deleting the space in "Ann Lee" gives "Annlee", as the "L" no longer follows
        // a space.
        const char16_t taken = ValidateOne(builder, ch);
        if (taken != 0)
            builder.push_back(taken);
    }
    // Unlike SetValue, this path refreshes and notifies even when the text comes out the same, and
    // it does not save the value.
    storedValue = dorvan::NewString(builder);
    RefreshLabel();
    RaiseChange();
}

void UIInput::DeleteBackward()
{
    if (InputEmpty(GetValue()))
        return;
    if (selStart == selEnd)
    {
        if (selEnd <= 0)
            return;
        // With nothing selected, the selection is widened over the character before the caret for
        // InsertText to remove. After "a" and a surrogate pair the caret is at 3 and selStart
        // becomes 1, so the pair is not split.
        selStart = InputPairAt(dorvan::View(GetValue()), selEnd - 1) ? selEnd - 2 : selEnd - 1;
    }
    InsertText(dorvan::NewString(u""));
}

void UIInput::DeleteForward()
{
    const int32_t length = InputLength(GetValue());
    if (length == 0)
        return;
    if (selStart == selEnd)
    {
        if (selEnd >= length)
            return;
        // The mirror of DeleteBackward: selEnd moves forward, over both units when a pair follows
        // the caret.
        selEnd = InputPairAt(dorvan::View(GetValue()), selEnd + 1) ? selEnd + 2 : selEnd + 1;
    }
    InsertText(dorvan::NewString(u""));
}

dorvan::String* UIInput::GetSelectedText()
{
    const std::u16string value = InputUnits(GetValue());
    const int32_t length = static_cast<int32_t>(value.size());
    if (length == 0 || selStart == selEnd)
        return dorvan::NewString(u"");
    // The selection may run in either direction and past the text, so its ends are sorted and
    // limited before the cut.
    const int32_t low = std::clamp(std::min(selStart, selEnd), 0, length);
    const int32_t high = std::clamp(std::max(selStart, selEnd), 0, length);
    return dorvan::NewString(value.substr(static_cast<size_t>(low), static_cast<size_t>(high - low)));
}

// --- Display

void UIInput::ResetLabelPivot()
{
    if (InputObject::IsAlive(label) && label->GetPivot() != savedPivot)
        label->SetPivot(savedPivot);
}

void UIInput::PinLabel(float column)
{
    if (!InputObject::IsAlive(label))
        return;
    // Only the horizontal part of the pivot changes; the vertical part comes from savedPivot, so a
    // scrolled line keeps its height.
    const Vector2 offset = KiruMathUtil::GetPivotOffset(savedPivot);
    label->SetPivot(KiruMathUtil::GetPivot(Vector2(column, offset.y)));
}

// Returns the widget that draws the caret or highlight, creating it under the label when there is
// no live one. The caller must store the result, or the next refresh would create another.
// blankTexture has to exist by then.
UITextureWidget* UIInput::PrepareOverlay(UITextureWidget* widget, const char* name)
{
    if (!InputObject::IsAlive(widget))
    {
        VornaEngine::GameObject* parent = label->GetGameObject();
        widget = KiruTools::AddChild<UITextureWidget>(parent);
        widget->GetGameObject()->SetName(dorvan::NewStringUtf8(name));
        widget->SetDepth(KiruTools::CalculateNextDepth(parent));
        widget->SetMainTexture(blankTexture);
        // The field fills the geometry itself, in the label's space.
        widget->fillGeometry = false;
        widget->SetRawPivot(label->GetPivot());
        widget->SetAnchor(label->GetCachedTransform());
        return widget;
    }
    // Pivot and texture are set again on a reused widget, because scrolling may have moved the
    // label's pivot and HideOverlay destroys the old texture.
    widget->SetRawPivot(label->GetPivot());
    widget->SetMainTexture(blankTexture);
    widget->MarkAsChanged();
    widget->SetEnabled(true);
    return widget;
}

// Rebuilds everything visible from the stored value: colour, text or placeholder, scroll position,
// then caret and highlight. Code that changes the value, the selection or the placeholder has to
// call it afterwards, since nothing here watches those fields.
void UIInput::RefreshLabel()
{
    if (!InputObject::IsAlive(label))
        return;
    if (needsInit)
        Init();
    const bool selected = GetIsSelected();
    const std::u16string full = InputUnits(GetValue());
    const std::u16string composition = InputUnits(VornaEngine::Input::GetCompositionString());
    // Text still being composed by an input method counts as content, so the placeholder does not
    // return during composition.
    const bool empty = full.empty() && composition.empty();
    label->SetColor(empty && !selected ? placeholderColor : typingColor);

    std::u16string shown;
    if (empty)
    {
        if (!selected)
            shown = InputUnits(m_PlaceholderText);
        ResetLabelPivot();
    }
    else
    {
        if (inputKind == InputKind::Password)
        {
            // A bitmap font without glyph 42 gets the fallback mask.
            std::u16string_view mask = kMaskText;
            UIFont* font = label->get_bitmapFont();
            if (InputObject::IsAlive(font))
            {
                BitmapFontData* data = font->get_bmFont();
                if (data != nullptr && data->GetGlyph(42) == nullptr)
                    mask = kFallbackMaskText;
            }
            for (size_t i = 0; i < full.size(); ++i)
                shown += mask;
        }
        else
        {
            shown = full;
        }
        // The caret may still point past a value that has since become shorter.
        const int32_t pos = selected ? std::clamp(GetCaretIndex(), 0, static_cast<int32_t>(shown.size())) : 0;
        // The composition is spliced in at the caret for display only; storedValue does not
        // contain it until it is inserted.
        if (selected)
            shown = shown.substr(0, static_cast<size_t>(pos)) + composition + shown.substr(static_cast<size_t>(pos));
        if (selected && label->get_overflowMethod() == UILabel::Overflow::TrimContent && label->get_maxLines() == 1)
        {
            // A scrolling one-line field keeps the caret's character in view.
            const int32_t off = label->CalculateOffsetToFit(dorvan::NewString(shown));
            // CalculateOffsetToFit gives the number of leading units to cut for the text to fit.
            // Zero means that it all fits, so scrolling ends.
            if (off == 0)
            {
                scrollStart = 0;
                ResetLabelPivot();
            }
            else if (pos < scrollStart)
            {
                // The caret has moved left of the visible part, so the view starts at the caret.
                scrollStart = pos;
                PinLabelLeft();
            }
            else if (off < scrollStart)
            {
                // The text has become shorter and less needs cutting: with scrollStart at 10 and
                // an offset of 6, the view moves back to 6 and fills the line again.
                scrollStart = off;
                PinLabelLeft();
            }
            else
            {
                // Measures only the text up to the caret. If 8 units must go for the caret to fit
                // and scrollStart is 5, the view moves to 8. If none of these cases applies, the
                // caret is already in view and the scroll stays put.
                const int32_t before = label->CalculateOffsetToFit(dorvan::NewString(shown.substr(0, static_cast<size_t>(pos))));
                if (before > scrollStart)
                {
                    scrollStart = before;
                    PinLabelRight();
                }
            }
            // The cut is limited to the text's length, since substr throws on a start past the
            // end.
            if (scrollStart != 0)
                shown = shown.substr(static_cast<size_t>(std::min(scrollStart, static_cast<int32_t>(shown.size()))));
        }
        else
        {
            scrollStart = 0;
            ResetLabelPivot();
        }
    }
    label->set_text(dorvan::NewString(shown));

    if (!selected || InKeyboardMirrorMode())
    {
        HideOverlay();
        return;
    }
    const int32_t s = selStart, e = selEnd, d = scrollStart;
    if (!InputObject::IsAlive(blankTexture))
    {
        // A small white texture for both overlays, so that the caret and selection colours show
        // unchanged. It is made on demand because HideOverlay destroys it.
        blankTexture = dorvan::New<VornaEngine::Texture2D>();
        blankTexture->CtorWithFormat(2, 2, VornaEngine::TextureFormat::ARGB32, false);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                blankTexture->SetPixel(x, y, Color(1.0f, 1.0f, 1.0f, 1.0f));
        blankTexture->Apply();
    }
    if (s != e)
        highlight = PrepareOverlay(highlight, kHighlightName);
    m_Caret = PrepareOverlay(m_Caret, kCaretName);
    if (s == e)
    {
        // Positions are given relative to the shown text, which has lost its first d units: caret
        // 12 with scroll 8 is drawn at 4.
        label->BuildCaretAndSelection(s - d, s - d, m_Caret->geometry, nullptr, caretColor, selectionColor);
        if (InputObject::IsAlive(highlight))
            highlight->SetEnabled(false);
    }
    else
    {
        label->BuildCaretAndSelection(s - d, e - d, m_Caret->geometry, highlight->geometry, caretColor, selectionColor);
        // A selection that produced no vertices has nothing to draw, so its widget is switched
        // off.
        highlight->SetEnabled(highlight->geometry->GetHasVertices());
    }
    // Every refresh shows the caret for a whole half period.
    nextBlink = RealTime::GetTime() + kBlinkSeconds;
    lastAlpha = label->finalAlpha;
}

void UIInput::HideOverlay()
{
    if (InputObject::IsAlive(highlight))
        highlight->SetEnabled(false);
    if (InputObject::IsAlive(m_Caret))
        m_Caret->SetEnabled(false);
    // The widgets are only disabled, for reuse, but the texture is destroyed. Clearing the pointer
    // lets the next RefreshLabel of a selected field make a new one.
    if (InputObject::IsAlive(blankTexture))
        KiruTools::Destroy(blankTexture);
    blankTexture = nullptr;
}

// --- Notifications and remembering

void UIInput::RaiseChange()
{
    // While any field's callbacks run, no further onChange is raised. A callback may therefore
    // call SetValue on this field without looping; the value changes, but quietly.
    if (current != nullptr || !EventDelegate::IsValid(onChange))
        return;
    current = this;
    EventDelegate::Execute(onChange);
    current = nullptr;
}

void UIInput::SubmitValue()
{
    if (!KiruTools::GetActive(this))
        return;
    if (needsInit)
        Init();
    // Called from inside a running callback, this skips onSubmit but still saves below.
    if (current == nullptr)
    {
        current = this;
        EventDelegate::Execute(onSubmit);
        current = nullptr;
    }
    // Read after the callbacks, so a value that an onSubmit entry has corrected is the one saved.
    SaveToPrefs(storedValue);
}

void UIInput::StoreValue()
{
    // Saves without running onSubmit and without asking whether the field is active.
    SaveToPrefs(storedValue);
}

void UIInput::SaveToPrefs(dorvan::String* value)
{
    // A field without a key is not remembered.
    if (InputEmpty(prefsKey))
        return;
    // A password never reaches the plain preferences.
    if (inputKind == InputKind::Password)
    {
        if (InputEmpty(value))
            KiruCredentials::DeleteSecret(prefsKey);
        else
            KiruCredentials::SetSecret(prefsKey, value);
        return;
    }
    // An empty value removes the key, so the next RestoreSavedValue falls back to the field's own
    // starting text.
    if (InputEmpty(value))
        VornaEngine::PlayerPrefs::DeleteKey(prefsKey);
    else
        VornaEngine::PlayerPrefs::SetString(prefsKey, value);
}

void UIInput::RestoreSavedValue()
{
    if (InputEmpty(prefsKey))
        return;
    std::u16string fallback = InputUnits(storedValue);
    InputReplaceAll(fallback, kEscapedLineBreak, kLineBreak);
    // Emptied so that SetValue sees a difference and does its full work, even when the remembered
    // text equals the current one.
    storedValue = dorvan::NewString(u"");
    dorvan::String* remembered = nullptr;
    if (inputKind == InputKind::Password)
        remembered = KiruCredentials::GetSecret(prefsKey);
    else if (VornaEngine::PlayerPrefs::HasKey(prefsKey))
        remembered = VornaEngine::PlayerPrefs::GetString(prefsKey);
    // The fallback goes through validation as well. On an unselected field SetValue then saves it,
    // so a non-empty starting text becomes the remembered one.
    SetValue(remembered != nullptr ? remembered : dorvan::NewString(fallback));
}

void UIInput::Start()
{
    // The tab target is passed on only to a navigation component added here; an existing one keeps
    // its own setup. The reference is cleared in either case.
    if (InputObject::IsAlive(tabTarget))
    {
        dorvan::Class* navigation = dorvan::FindClass(dorvan::FindImage(kKitAssemblyName), "", kKeyNavigationClass);
        if (navigation != nullptr)
        {
            dorvan::ReflectionType* type = dorvan::GetReflectionType(navigation);
            VornaEngine::GameObject* self = GetGameObject();
            VornaEngine::Component* existing = self->GetComponent(type);
            if (!InputObject::IsAlive(existing))
            {
                existing = self->AddComponent(type);
                if (const dorvan::Field* down = dorvan::FindField(navigation, kKeyNavigationDownField))
                    dorvan::SetFieldValue(existing, down, tabTarget);
            }
        }
        tabTarget = nullptr;
    }
    // loadSavedValue is already false if SetValue stored a new text before Start.
    if (loadSavedValue && !InputEmpty(prefsKey))
    {
        RestoreSavedValue();
        return;
    }
    // Passing the starting text through SetValue validates it and turns escaped line breaks into
    // real ones. If nothing changes, SetValue returns early and no onChange is raised.
    std::u16string start = InputUnits(storedValue);
    InputReplaceAll(start, kEscapedLineBreak, kLineBreak);
    SetValue(dorvan::NewString(start));
}

// --- The credential store

dorvan::String* KiruCredentials::GetSecret(dorvan::String* account)
{
    // The binding is a function-local static, so it is constructed at the first call and reused by
    // later ones.
    static dorvan::InternalCall<dorvan::String*(dorvan::String*)> s_Call("KiruCredentials::GetSecret");
    return s_Call(account);
}

bool KiruCredentials::SetSecret(dorvan::String* account, dorvan::String* secret)
{
    static dorvan::InternalCall<int32_t(dorvan::String*, dorvan::String*)> s_Call("KiruCredentials::SetSecret");
    // The native call answers with a 32-bit integer; any value but zero is returned as true.
    return s_Call(account, secret) != 0;
}

bool KiruCredentials::HasSecret(dorvan::String* account)
{
    static dorvan::InternalCall<int32_t(dorvan::String*)> s_Call("KiruCredentials::HasSecret");
    return s_Call(account) != 0;
}

bool KiruCredentials::DeleteSecret(dorvan::String* account)
{
    static dorvan::InternalCall<int32_t(dorvan::String*)> s_Call("KiruCredentials::DeleteSecret");
    return s_Call(account) != 0;
}

DORVAN_DEFINE_CLASS(KiruCredentials, "", "KiruCredentials", kKitAssemblyName, dorvan::Object)
{
    c.Method<&KiruCredentials::GetSecret>("GetSecret");
    c.Method<&KiruCredentials::SetSecret>("SetSecret");
    c.Method<&KiruCredentials::HasSecret>("HasSecret");
    c.Method<&KiruCredentials::DeleteSecret>("DeleteSecret");
}

DORVAN_DEFINE_CLASS(UIInput, "", "UIInput", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("label", &UIInput::label);
    c.Field("inputKind", &UIInput::inputKind);
    c.Field("returnKeyAction", &UIInput::returnKeyAction);
    c.Field("keyboardType", &UIInput::keyboardType);
    c.Field("hideKeyboardInput", &UIInput::hideKeyboardInput);
    c.Field("validation", &UIInput::validation);
    c.Field("characterLimit", &UIInput::characterLimit);
    c.Field("prefsKey", &UIInput::prefsKey);
    c.Field("tabTarget", &UIInput::tabTarget);
    c.Field("typingColor", &UIInput::typingColor);
    c.Field("caretColor", &UIInput::caretColor);
    c.Field("selectionColor", &UIInput::selectionColor);
    c.Field("onSubmit", &UIInput::onSubmit);
    c.Field("onChange", &UIInput::onChange);
    // Not serialized, so code has to assign the validator again each time the field is loaded.
    c.Field("customValidator", &UIInput::customValidator, dorvan::kFieldNotSerialized);
    // Private but serialized through the attribute: this is the starting text that Start passes
    // on.
    c.Field("storedValue", &UIInput::storedValue, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>();
    c.Field("placeholderText", &UIInput::m_PlaceholderText, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("placeholderColor", &UIInput::placeholderColor, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("needsInit", &UIInput::needsInit, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("savedPivot", &UIInput::savedPivot, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("loadSavedValue", &UIInput::loadSavedValue, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("selStart", &UIInput::selStart, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("selEnd", &UIInput::selEnd, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("highlight", &UIInput::highlight, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("caret", &UIInput::m_Caret, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("blankTexture", &UIInput::blankTexture, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("nextBlink", &UIInput::nextBlink, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("lastAlpha", &UIInput::lastAlpha, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("keyboardText", &UIInput::keyboardText, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("selectFrame", &UIInput::selectFrame, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("current", &UIInput::current);
    c.StaticField("selectedInput", &UIInput::selectedInput);
    c.StaticField("scrollStart", &UIInput::scrollStart, dorvan::kFieldPrivate);
    c.StaticField("lastComposition", &UIInput::lastComposition, dorvan::kFieldPrivate);
    c.StaticField("keyboard", &UIInput::keyboard, dorvan::kFieldPrivate);
    c.StaticField("waitingForKeyboard", &UIInput::waitingForKeyboard, dorvan::kFieldPrivate);
    c.Constructor<&UIInput::Ctor>();
    // Accessors are registered under get_ and set_ names, so lookups by name must use those and
    // not the C++ names.
    c.Method<&UIInput::GetValue>("get_value");
    c.Method<&UIInput::SetValue>("set_value");
    c.Method<&UIInput::GetIsSelected>("get_isSelected");
    c.Method<&UIInput::SetIsSelected>("set_isSelected");
    c.Method<&UIInput::GetPlaceholderText>("get_placeholderText");
    c.Method<&UIInput::SetPlaceholderText>("set_placeholderText");
    c.Method<&UIInput::GetCaret>("get_caret");
    c.Method<&UIInput::GetCaretIndex>("get_caretIndex");
    c.Method<&UIInput::SetCaretIndex>("set_caretIndex");
    c.Method<&UIInput::GetSelectionStart>("get_selectionStart");
    c.Method<&UIInput::SetSelectionStart>("set_selectionStart");
    c.Method<&UIInput::GetSelectionEnd>("get_selectionEnd");
    c.Method<&UIInput::SetSelectionEnd>("set_selectionEnd");
    c.Method<&UIInput::ValidateText>("ValidateText");
    c.Method<&UIInput::ValidateChar>("ValidateChar");
    c.Method<&UIInput::InsertText>("InsertText", dorvan::kMethodVirtual);
    c.Method<&UIInput::DeleteBackward>("DeleteBackward");
    c.Method<&UIInput::GetSelectedText>("GetSelectedText");
    c.Method<&UIInput::RefreshLabel>("RefreshLabel");
    c.Method<&UIInput::Deselect>("Deselect");
    c.Method<&UIInput::SubmitValue>("SubmitValue");
    c.Method<&UIInput::StoreValue>("StoreValue");
    c.Method<&UIInput::RestoreSavedValue>("RestoreSavedValue");
    c.Method<&UIInput::HideOverlay>("HideOverlay", dorvan::kMethodVirtual);
    c.Method<&UIInput::HandleKeyEvent>("HandleKeyEvent", dorvan::kMethodVirtual);
    c.Method<&UIInput::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIInput::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIInput::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UIInput::OnGUI>("OnGUI", dorvan::kMethodPrivate);
    c.Method<&UIInput::OnSelectChange>("OnSelectChange", dorvan::kMethodPrivate);
    c.Method<&UIInput::OnPressChange>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIInput::OnDragMove>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIInput::GetCharUnderPointer>("GetCharUnderPointer");
}
}  // namespace Kiru

// These numbers are written out rather than taken from the C++ enum, so the two must be kept
// equal. The field that uses them is serialized, and renumbering would change the meaning of saved
// data.
DORVAN_DEFINE_ENUM(Kiru::UIInput::InputKind, "UIInput", "InputKind", Kiru::kKitAssemblyName)
{
    c.Constant("Plain", 0, dorvan::kFieldPublic);
    c.Constant("AutoCorrect", 1, dorvan::kFieldPublic);
    c.Constant("Password", 2, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(Kiru::UIInput::ReturnKeyAction, "UIInput", "ReturnKeyAction", Kiru::kKitAssemblyName)
{
    c.Constant("Default", 0, dorvan::kFieldPublic);
    c.Constant("Submit", 1, dorvan::kFieldPublic);
    c.Constant("NewLine", 2, dorvan::kFieldPublic);
}

// ValidateChar switches on these values; a new rule needs a case there as well as an entry here,
// or its characters pass unfiltered.
DORVAN_DEFINE_ENUM(Kiru::UIInput::Validation, "UIInput", "Validation", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Integer", 1, dorvan::kFieldPublic);
    c.Constant("Decimal", 2, dorvan::kFieldPublic);
    c.Constant("Alphanumeric", 3, dorvan::kFieldPublic);
    c.Constant("LowerAlphanumeric", 4, dorvan::kFieldPublic);
    c.Constant("PersonName", 5, dorvan::kFieldPublic);
}
