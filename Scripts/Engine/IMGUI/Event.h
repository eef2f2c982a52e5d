#pragma once

// The managed face of one native GUI event record: what happened, where, with which modifiers, keys and
// characters. Event.current is the event the GUI passes of this moment work on; the engine makes its
// own master event current (by name) before it dispatches its events.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Vector.h"

#include <string>
#include <string_view>

namespace VornaEngine
{
// Event types as the native queue numbers them; other values pass through untouched.
namespace EventType
{
constexpr int32_t MouseDown = 0;
constexpr int32_t MouseUp = 1;
constexpr int32_t MouseMove = 2;
constexpr int32_t MouseDrag = 3;
constexpr int32_t KeyDown = 4;
constexpr int32_t KeyUp = 5;
constexpr int32_t ScrollWheel = 6;
constexpr int32_t Repaint = 7;
constexpr int32_t Layout = 8;
constexpr int32_t Ignore = 11;
constexpr int32_t Used = 12;
constexpr int32_t ValidateCommand = 13;
constexpr int32_t ExecuteCommand = 14;
}  // namespace EventType

// Modifier bits.
namespace EventModifiers
{
constexpr int32_t Shift = 1;
constexpr int32_t Control = 2;
constexpr int32_t Alt = 4;
constexpr int32_t Command = 8;
constexpr int32_t Numeric = 16;
constexpr int32_t CapsLock = 32;
constexpr int32_t FunctionKey = 64;
}  // namespace EventModifiers

class Event : public dorvan::Object
{
    DORVAN_CLASS(Event)
public:
    // The native record; owned: made by the constructors, released by the finaliser.
    void* m_Ptr;

    // A new record.
    void Ctor();
    // A copy of the other's record; a null other raises ArgumentException.
    void CtorCopy(Event* other);
    // Wraps an existing record.
    void CtorPtr(void* record);
    void Finalize();

    int32_t GetRawType();
    // The type as the native GUI state sees it (11 for a filtered event).
    int32_t GetType();
    void SetType(int32_t type);
    int32_t GetTypeForControl(int32_t controlID);
    Vector2 GetMousePosition();
    void SetMousePosition(Vector2 position);
    Vector2 GetDelta();
    void SetDelta(Vector2 delta);
    int32_t GetButton();
    void SetButton(int32_t button);
    int32_t GetModifiers();
    void SetModifiers(int32_t modifiers);
    float GetPressure();
    void SetPressure(float pressure);
    int32_t GetClickCount();
    void SetClickCount(int32_t count);
    char16_t GetCharacter();
    void SetCharacter(char16_t character);
    dorvan::String* GetCommandName();
    void SetCommandName(dorvan::String* name);
    int32_t GetKeyCode();
    void SetKeyCode(int32_t keyCode);

    bool GetShift() { return HasModifier(EventModifiers::Shift); }
    void SetShift(bool on) { SetModifier(EventModifiers::Shift, on); }
    bool GetControl() { return HasModifier(EventModifiers::Control); }
    void SetControl(bool on) { SetModifier(EventModifiers::Control, on); }
    bool GetAlt() { return HasModifier(EventModifiers::Alt); }
    void SetAlt(bool on) { SetModifier(EventModifiers::Alt, on); }
    bool GetCommand() { return HasModifier(EventModifiers::Command); }
    void SetCommand(bool on) { SetModifier(EventModifiers::Command, on); }
    bool GetNumeric() { return HasModifier(EventModifiers::Numeric); }
    void SetNumeric(bool on) { SetModifier(EventModifiers::Numeric, on); }
    bool GetCapsLock() { return HasModifier(EventModifiers::CapsLock); }
    void SetCapsLock(bool on) { SetModifier(EventModifiers::CapsLock, on); }
    bool GetFunctionKey() { return HasModifier(EventModifiers::FunctionKey); }
    bool GetIsKey();
    bool GetIsMouse();

    // Marks the event used (type 12).
    void Use();

    static Event* GetCurrent() { return s_Current; }
    // Null makes the master event current again.
    static void SetCurrent(Event* value);
    // The engine's entry: the master event (made on first need) becomes current.
    static void Internal_MakeMasterEventCurrent();
    static void Internal_SetNativeEvent(void* record);
    // Takes the next queued event into outEvent's record.
    static bool PopEvent(Event* outEvent);
    static int32_t GetEventCount();

    // A key-down event from a description: an optional prefix of "#" shift, "^" control, "&" alt and
    // "%" command, then a key name (see Event.cpp), one character, or a key code's name.
    static Event* KeyEventFromDescription(dorvan::String* description);

    bool Equals(dorvan::Object* other);
    int32_t GetHashCode();
    dorvan::String* ToString();

    static Event* s_Current;
    static Event* s_MasterEvent;
    static dorvan::Dictionary<dorvan::String*, int32_t>* s_KeyNames;

private:
    bool HasModifier(int32_t bit) { return (GetModifiers() & bit) != 0; }
    void SetModifier(int32_t bit, bool on);
};

// The name of an event type value ("Layout"), or the number for a value without a name.
std::string EventTypeName(int32_t type);
// The value of a key code's name (ignoring ASCII case), or -1 when no key code has that name.
int32_t KeyCodeFromName(std::u16string_view name);
}  // namespace VornaEngine
