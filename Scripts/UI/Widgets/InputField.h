#pragma once

// The text entry field: a selectable that edits one string and shows it through a separate text label.
// Where the platform has an on-screen keyboard, focusing opens it and the field mirrors the keyboard's
// text into its own every frame, filtered character by character; elsewhere the field edits in place
// from the frame's queued key events (caret, selection, word moves, clipboard).
//
// Positions count UTF-16 units; caret moves, deletions and the cut at the character limit step over a
// surrogate pair as a whole, so that the text never holds half of one.

#include "Platform/Base/InstallSlot.h"
#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/Selectable.h"

namespace VornaEngine
{
class Camera;
class CanvasRenderer;
class Coroutine;
class Event;
class RectTransform;
class TextGenerator;
class TouchScreenKeyboard;
}  // namespace VornaEngine

namespace VornaEngine::UI
{
enum class InputContentKind : int32_t
{
    PlainText = 0,
    AutoCorrecting = 1,
    WholeNumber = 2,
    RealNumber = 3,
    LettersDigits = 4,
    PersonName = 5,
    MailAddress = 6,
    Secret = 7,
    SecretDigits = 8,
    Manual = 9,
};
enum class InputKind : int32_t
{
    PlainText = 0,
    AutoCorrecting = 1,
    Secret = 2,
};
enum class InputLineMode : int32_t
{
    OneLine = 0,
    ManyLinesSubmit = 1,
    ManyLinesNewline = 2,
};
enum class InputValidationKind : int32_t
{
    Off = 0,
    WholeNumber = 1,
    RealNumber = 2,
    LettersDigits = 3,
    PersonName = 4,
    MailAddress = 5,
};
enum class InputEditResult : int32_t
{
    KeepEditing = 0,
    StopEditing = 1,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::InputContentKind)
DORVAN_DECLARE_ENUM(VornaEngine::UI::InputKind)
DORVAN_DECLARE_ENUM(VornaEngine::UI::InputLineMode)
DORVAN_DECLARE_ENUM(VornaEngine::UI::InputValidationKind)
DORVAN_DECLARE_ENUM(VornaEngine::UI::InputEditResult)

namespace VornaEngine::UI
{
class Text;

// Whether the platform has an on-screen keyboard. Tests install their own answer to run both paths.
using KeyboardSupportQuery = bool();
extern constinit InstallSlot<KeyboardSupportQuery> gKeyboardSupportQuery;
bool PlatformHasOnScreenKeyboard();

class InputEndEditEvent : public SerializedEventOf<dorvan::String*>
{
    DORVAN_CLASS(InputEndEditEvent)
public:
    static InputEndEditEvent* New();
};

class InputValueChangedEvent : public SerializedEventOf<dorvan::String*>
{
    DORVAN_CLASS(InputValueChangedEvent)
public:
    static InputValueChangedEvent* New();
};

// (current text, insertion index, character) -> the character to insert, 0 for none. Every delegate of a
// multicast chain runs; the last one's answer counts.
using InputValidateHandler = dorvan::DelegateOf<char16_t(dorvan::String*, int32_t, char16_t)>;

class InputField;

// Blinks the caret of a focused field with a positive blink rate: visible for the first half of each
// period counted from the moment the caret was last shown, hidden for the second.
class InputCaretBlink : public dorvan::Object
{
    DORVAN_CLASS(InputCaretBlink)
public:
    InputField* m_Field;
    int32_t m_Step;

    static InputCaretBlink* New(InputField* field);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return nullptr; }
    [[noreturn]] void Reset();
};

// While a selecting drag stays outside the label, moves the selection's moving end one character (one
// line in a many-line field) towards the pointer every 0.05 s (0.1 s), scrolling the drawn window with it.
class InputDragScroll : public dorvan::Object
{
    DORVAN_CLASS(InputDragScroll)
public:
    InputField* m_Field;
    PointerEventInfo* m_EventData;
    dorvan::Object* m_Current;

    static InputDragScroll* New(InputField* field, PointerEventInfo* eventData);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    [[noreturn]] void Reset();
};

class InputField : public Selectable,
                   public IUpdateSelectedReceiver,
                   public IPointerClickReceiver,
                   public IDragBeginReceiver,
                   public IDragReceiver,
                   public IDragEndReceiver,
                   public ISubmitReceiver,
                   public IRebuildElement
{
    DORVAN_CLASS(InputField)
public:
    using InputKind = VornaEngine::UI::InputKind;
    using ValidateHandler = InputValidateHandler;
    using ValueChangedEvent = InputValueChangedEvent;
    using EndEditEvent = InputEndEditEvent;
    using ValidationKind = InputValidationKind;
    using LineMode = InputLineMode;
    using ContentKind = InputContentKind;
    // The punctuation an address's local part may hold besides letters, digits and '.'.
    static constexpr std::u16string_view kMailSpecials = u"!#$%&'*+-/=?^_`{|}~";
    static constexpr std::u16string_view kWordSeparators = u" .,";

    // Serialized, in declaration order.
    Text* labelText;
    UiGraphic* emptyHint;
    InputContentKind contentKind;
    InputKind inputKind;
    char16_t maskChar;
    int32_t keyboardKind;
    InputLineMode lineMode;
    bool hideMobileInput;
    InputValidationKind validationKind;
    int32_t characterLimit;
    InputEndEditEvent* endEditEvent;
    InputValueChangedEvent* valueChangedEvent;
    InputValidateHandler* validateHandler;
    Color selectionColor;
    dorvan::String* textValue;
    float blinkRate;

    // Run-time state.
    int32_t caretPos;
    int32_t focusPos;
    bool editing;
    bool activatePending;
    bool cancelled;
    bool focusTransitionShown;
    dorvan::String* textAtActivation;
    Event* keyEvent;
    // The drawn window [windowStart, windowEnd) of the display string; the whole string while not editing.
    int32_t windowStart;
    int32_t windowEnd;
    bool caretShown;
    // Unscaled time at which the caret was last shown: the blink's phase starts there.
    float blinkEpoch;
    Coroutine* blinkHandle;
    // A selecting drag is under way, and its pointer is outside the label (the window then scrolls).
    bool dragActive;
    bool dragOutside;
    Coroutine* dragHandle;
    // Set while the field's own generator lays out the whole display string.
    bool labelUpdateGuard;
    // Lays out the whole display string for scrolling and line moves; made on first use.
    TextGenerator* ownGenerator;
    // The caret and selection quads draw on a child of the label's parent, made on the first geometry
    // rebuild that finds the label.
    RectTransform* caretRect;
    CanvasRenderer* caretRenderer;
    dorvan::List<UIVertex>* caretVertices;

    // Appended to the field's object name to name the caret object.
    static constexpr std::u16string_view kCaretObjectSuffix = u" Input Caret";

    static TouchScreenKeyboard* activeKeyboard;

    void Ctor();

    // Properties.
    Text* get_labelText() const { return labelText; }
    void set_labelText(Text* value);
    UiGraphic* get_emptyHint() const { return emptyHint; }
    void set_emptyHint(UiGraphic* value);
    InputContentKind get_contentKind() const { return contentKind; }
    void set_contentKind(InputContentKind value);
    InputKind get_inputKind() const { return inputKind; }
    void set_inputKind(InputKind value);
    char16_t get_maskChar() const { return maskChar; }
    void set_maskChar(char16_t value);
    int32_t get_keyboardKind() const { return keyboardKind; }
    void set_keyboardKind(int32_t value);
    InputLineMode get_lineMode() const { return lineMode; }
    void set_lineMode(InputLineMode value);
    bool get_hideMobileInput() const { return StoredBool(hideMobileInput); }
    void set_hideMobileInput(bool value);
    InputValidationKind get_validationKind() const { return validationKind; }
    void set_validationKind(InputValidationKind value);
    int32_t get_characterLimit() const { return characterLimit; }
    void set_characterLimit(int32_t value);
    InputEndEditEvent* get_endEditEvent() const { return endEditEvent; }
    void set_endEditEvent(InputEndEditEvent* value);
    InputValueChangedEvent* get_valueChangedEvent() const { return valueChangedEvent; }
    void set_valueChangedEvent(InputValueChangedEvent* value);
    InputValidateHandler* get_validateHandler() const { return validateHandler; }
    void set_validateHandler(InputValidateHandler* value);
    Color get_selectionColor() const { return selectionColor; }
    void set_selectionColor(Color value);
    float get_blinkRate() const { return blinkRate; }
    void set_blinkRate(float value);

    dorvan::String* get_text();
    void set_text(dorvan::String* value);
    bool keyboardTextHidden() const;
    bool manyLines() const { return lineMode == InputLineMode::ManyLinesSubmit || lineMode == InputLineMode::ManyLinesNewline; }
    bool get_editing() const { return StoredBool(editing); }
    bool get_cancelled() const { return StoredBool(cancelled); }
    int32_t get_caretIndex() { return InternalFocus(); }
    void set_caretIndex(int32_t value);
    int32_t get_anchorIndex() { return InternalCaret(); }
    void set_anchorIndex(int32_t value);
    int32_t get_focusIndex() { return InternalFocus(); }
    void set_focusIndex(int32_t value);

    static dorvan::String* get_copyBuffer();
    static void set_copyBuffer(dorvan::String* value);

    // Operations.
    void BeginEditing();
    void EndEditing();
    void HandleKeyEvent(Event* e) { HandleKey(e); }
    InputEditResult HandleKey(Event* e);
    void CaretToStart(bool shift);
    void CaretToEnd(bool shift);
    void CaretLeft(bool shift, bool word);
    void CaretRight(bool shift, bool word);
    void CaretUp(bool shift, bool toStart);
    void CaretDown(bool shift, bool toEnd);
    virtual void AddInput(dorvan::String* s);
    virtual void AddInput(char16_t c);
    char16_t ValidateChar(dorvan::String* text, int32_t pos, char16_t ch);
    char16_t Filter(dorvan::String* text, int32_t pos, char16_t ch);
    void InsertChar(char16_t c);
    void DeleteSelection();
    void DeleteBackward();
    void ForwardDelete();
    dorvan::String* SelectedText();
    void SelectWhole();
    bool IsShowableChar(char16_t c);
    void ApplyContentKind();
    void MarkManual();
    void MarkManualUnless(std::initializer_list<InputContentKind> allowed);
    void NotifyValueChanged();
    void NotifyEndEdit();
    // The label shows the window of the display string (the text with the input method's composition at
    // the caret, one mask character per character for a secret field) that keeps the caret in view; the
    // empty hint is shown only while the display string is empty.
    void RefreshLabel();
    TextGenerator* GetOwnGenerator();
    // Queues the caret and selection quads for the next graphic rebuild.
    void MarkCaretDirty();
    void RebuildCaretGeometry();
    // Gives the caret object the label's placement whenever any part of it differs.
    void CopyLabelLayout();
    // The caret quad while the caret and focus meet, else the selection quads; nothing while not editing.
    void FillCaretVertices(dorvan::List<UIVertex>* vertices);
    // A screen point in the label's local space (x and y), through the label's canvas and its camera.
    Vector2 ScreenToLabel(Vector2 screenPoint);
    // The index into the drawn window of the caret position nearest a label-local point.
    int32_t CharacterAtLabelPoint(Vector2 localPoint);
    // Shows the caret at once and restarts the blink from now.
    void ShowCaretNow();
    void StartBlinking();
    // The label's local point under a screen position, through the label's plane seen by the camera.
    Vector2 LabelPointThrough(Vector2 screenPoint, Camera* camera);
    void BeginEditingNow();
    void MirrorKeyboard();
    bool CanDragSelect(PointerEventInfo* eventData);

    // Handlers and messages.
    void HandleSelect(EventDataBase* eventData) override;
    void HandleDeselect(EventDataBase* eventData) override;
    void HandlePointerClick(PointerEventInfo* eventData) override;
    void HandleSubmit(EventDataBase* eventData) override;
    void HandleSelectedTick(EventDataBase* eventData) override;
    void HandlePointerDown(PointerEventInfo* eventData) override;
    void HandleDragBegin(PointerEventInfo* eventData) override;
    void HandleDrag(PointerEventInfo* eventData) override;
    void HandleDragEnd(PointerEventInfo* eventData) override;
    void ShowState(VisualState state, bool instant) override;
    void LateUpdate();
    void OnEnable() override;
    void OnDisable() override;

    void Rebuild(RebuildStage stage) override;
    Transform* GetTransform() override { return Component::GetTransform(); }
    bool IsDead() override { return !VornaEngine::Object::IsAlive(this); }

private:
    int32_t CompositionLength();
    int32_t InternalCaret() { return caretPos + CompositionLength(); }
    int32_t InternalFocus() { return focusPos + CompositionLength(); }
    void SetInternalCaret(int32_t value);
    void SetInternalFocus(int32_t value);
    int32_t ClampToText(int32_t value);
    int32_t TextLength() const { return textValue != nullptr ? textValue->Length() : 0; }
    bool HasSelection() { return InternalCaret() != InternalFocus(); }
    int32_t NextWordStart();
    void BuildCaretObject();
    int32_t PrevWordStart();
};
}  // namespace VornaEngine::UI
