#pragma once

// The kit's text input field: it makes a label editable. The field keeps its own text (`value`), shows a
// placeholder while it is empty and not selected, validates every character by kind, limits the length,
// masks passwords and draws a blinking caret and a selection highlight over the label (two texture
// widgets under the label, made on first need). On platforms with an on-screen keyboard it opens the
// engine's keyboard and mirrors its text; elsewhere it takes the frame's typed characters, the IME's
// composition and editing keys from GUI key events. It runs its change list on every edit and its submit
// list when editing ends with return or the keyboard's done key, and can remember its value: plain
// values in the player preferences, a password only in the host's credential store. One field is edited
// at a time (the class-wide state). Main thread only.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

#include "Platform/Dorvan/CoreLibrary/Delegate.h"

#include <string>
#include <string_view>

namespace VornaEngine
{
class Event;
class GameObject;
class Texture2D;
class TouchScreenKeyboard;
}  // namespace VornaEngine

namespace Kiru
{
class UILabel;
class UITextureWidget;

class UIInput : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIInput)
public:
    using Color = VornaEngine::Color;
    using Vector2 = VornaEngine::Vector2;

    enum class InputKind : int32_t
    {
        Plain = 0,
        AutoCorrect = 1,
        Password = 2,
    };
    enum class ReturnKeyAction : int32_t
    {
        Default = 0,
        Submit = 1,
        NewLine = 2,
    };
    enum class Validation : int32_t
    {
        None = 0,
        Integer = 1,
        Decimal = 2,
        Alphanumeric = 3,
        LowerAlphanumeric = 4,
        PersonName = 5,
    };
    // (text so far, position, character) -> the character to take, 0 to drop it.
    using ValidateHandler = dorvan::DelegateOf<char16_t(dorvan::String*, int32_t, char16_t)>;

    // What a password shows per character, and what it shows when the label's bitmap font has no '*'.
    static constexpr std::u16string_view kMaskText = u"*";
    static constexpr std::u16string_view kFallbackMaskText = u"\u2022";
    static constexpr const char* kHighlightName = "Input Highlight";
    static constexpr const char* kCaretName = "Input Caret";
    // Stored and remembered values write a line break as this escape; Start and restoring turn it back.
    static constexpr std::u16string_view kEscapedLineBreak = u"\\n";
    static constexpr std::u16string_view kLineBreak = u"\n";
    // Each may occur once: the minus of a whole or decimal number, the decimal point, a name's apostrophe.
    static constexpr std::u16string_view kMinusGuard = u"-";
    static constexpr std::u16string_view kDecimalGuard = u".";
    static constexpr std::u16string_view kNameGuard = u"'";
    // On platform 22 a value given to the field has its typographic apostrophes made plain first.
    static constexpr std::u16string_view kPlatformReplaced = u"\u2019";
    static constexpr std::u16string_view kPlatformReplacement = u"'";
    // The one character kept in a keyboard whose own text box is hidden: what follows it was typed, and
    // its disappearance is a backspace.
    static constexpr std::u16string_view kKeyboardMarker = u"|";
    // The caret's half period: shown this long, hidden this long.
    static constexpr float kBlinkSeconds = 0.5f;

    // Platform codes: with an on-screen keyboard; whose shortcut modifier is the command key.
    static bool HasOnScreenKeyboard(int32_t platform);
    static bool UsesCommandKey(int32_t platform);

    // Stored settings.
    UILabel* label;
    InputKind inputKind;
    ReturnKeyAction returnKeyAction;
    int32_t keyboardType;
    bool hideKeyboardInput;
    Validation validation;
    int32_t characterLimit;
    dorvan::String* prefsKey;
    VornaEngine::GameObject* tabTarget;
    Color typingColor;
    Color caretColor;
    Color selectionColor;
    EventDelegate::EntryList* onSubmit;
    EventDelegate::EntryList* onChange;
    ValidateHandler* customValidator;
    dorvan::String* storedValue;

    // Run-time state.
    dorvan::String* m_PlaceholderText;
    Color placeholderColor;
    bool needsInit;
    Kiru::Pivot savedPivot;
    bool loadSavedValue;
    int32_t selStart;
    int32_t selEnd;
    UITextureWidget* highlight;
    UITextureWidget* m_Caret;
    VornaEngine::Texture2D* blankTexture;
    float nextBlink;
    float lastAlpha;
    dorvan::String* keyboardText;
    int32_t selectFrame;

    // Class-wide state: one field is edited at a time.
    static UIInput* current;
    static UIInput* selectedInput;
    static int32_t scrollStart;
    static dorvan::String* lastComposition;
    static VornaEngine::TouchScreenKeyboard* keyboard;
    static bool waitingForKeyboard;

    void Ctor();

    // Value and selection.
    dorvan::String* GetValue();
    void SetValue(dorvan::String* value);
    [[deprecated("Use UIInput.value instead")]] dorvan::String* GetText() { return GetValue(); }
    [[deprecated("Use UIInput.value instead")]] void SetText(dorvan::String* value) { SetValue(value); }
    bool GetIsSelected() { return selectedInput == this; }
    void SetIsSelected(bool selected);
    [[deprecated("Use UIInput.isSelected instead")]] bool GetSelected() { return GetIsSelected(); }
    [[deprecated("Use UIInput.isSelected instead")]] void SetSelected(bool selected) { SetIsSelected(selected); }
    dorvan::String* GetPlaceholderText() { return m_PlaceholderText; }
    void SetPlaceholderText(dorvan::String* text);
    UITextureWidget* GetCaret() { return m_Caret; }
    int32_t GetCaretIndex();
    void SetCaretIndex(int32_t index);
    int32_t GetSelectionStart();
    void SetSelectionStart(int32_t index);
    int32_t GetSelectionEnd() { return GetCaretIndex(); }
    void SetSelectionEnd(int32_t index) { SetCaretIndex(index); }
    bool HidesKeyboardText();
    bool InKeyboardMirrorMode();

    // Editing.
    dorvan::String* ValidateText(dorvan::String* text);
    char16_t ValidateChar(dorvan::String* text, int32_t position, char16_t ch);
    virtual void InsertText(dorvan::String* text);
    void DeleteBackward();
    void DeleteForward();
    dorvan::String* GetSelectedText();
    void RefreshLabel();
    void Deselect() { SetIsSelected(false); }
    void SubmitValue();
    void StoreValue();
    void RestoreSavedValue();
    virtual void HideOverlay();

    // Hooks and notifications.
    void Start();
    void OnDisable() { HideOverlay(); }
    void Update();
    void OnGUI();
    void OnSelectChange(bool selected);
    void OnPressChange(bool pressed);
    void OnDragMove(Vector2 delta);
    virtual bool HandleKeyEvent(VornaEngine::Event* event);
    int32_t GetCharUnderPointer();

    void Init();
    void ResetLabelPivot();
    void PinLabelLeft() { PinLabel(0.0f); }
    void PinLabelRight() { PinLabel(1.0f); }
    void RaiseChange();
    void SaveToPrefs(dorvan::String* value);

private:
    void BeginEditing();
    void EndEditing();
    void StartEditing();
    void PinLabel(float column);
    UITextureWidget* PrepareOverlay(UITextureWidget* widget, const char* name);
    char16_t ValidateOne(const std::u16string& text, char16_t ch);
    // A move of the caret by key: the new caret, the anchor kept when shift extends the selection.
    void MoveCaret(int32_t caret, bool extend);
};

// The kit's door to the host's protected credential store: remembered secrets (passwords) by account,
// never in the plain preferences.
class KiruCredentials : public dorvan::Object
{
    DORVAN_CLASS(KiruCredentials)
public:
    // Null when none is kept for the account.
    static dorvan::String* GetSecret(dorvan::String* account);
    static bool SetSecret(dorvan::String* account, dorvan::String* secret);
    static bool HasSecret(dorvan::String* account);
    static bool DeleteSecret(dorvan::String* account);
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIInput::InputKind)
DORVAN_DECLARE_ENUM(Kiru::UIInput::ReturnKeyAction)
DORVAN_DECLARE_ENUM(Kiru::UIInput::Validation)
