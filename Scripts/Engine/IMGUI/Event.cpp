/*
 * Wraps the engine's native input event for managed code: construction, cleanup and property
 * access go through internal calls that pass the Event object, while parsing, comparison, hashing
 * and text output are done here on top of those accessors. The key-event parser turns a short text
 * such as "^f1" into a KeyDown event, using a lazily built name map first and the key code table
 * second. Two static references hold the current event and the master event that stands in for a
 * null one, and changing the current event also hands its record to the engine. An Event made with
 * dorvan::New needs one of the Ctor methods run on it before its properties are used.
 */
#include "Scripts/Engine/IMGUI/Event.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <bit>
#include <cstdio>
#include <iterator>
#include <string>

namespace VornaEngine
{
using dorvan::InternalCall;

Event* Event::s_Current = nullptr;
Event* Event::s_MasterEvent = nullptr;
dorvan::Dictionary<dorvan::String*, int32_t>* Event::s_KeyNames = nullptr;

namespace
{
// The key names of the description parser, by entry number (see ApplyKeyNameEntry).
constexpr const char* kEventKeyNames[49] = {
    "[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]", "[.]", "[/]", "[-]", "[+]", "[=]",
    "[equals]", "[enter]", "up", "down", "left", "right", "insert", "home", "end", "pgdown", "page up", "pgup",
    "page down", "backspace", "delete", "tab", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11",
    "f12", "f13", "f14", "f15", "[esc]", "return", "space"};

// A key code and its spelled-out name. The table is read both ways: KeyCodeFromName goes from name
// to code without regard to ASCII case, and EventKeyCodeText goes from code to name for ToString.
struct EventKeyCodeName
{
    const char* name;
    int32_t code;
};

// The names of the key codes that a description may spell out in full.
constexpr EventKeyCodeName kEventKeyCodeNames[] = {
    {"None", 0}, {"Backspace", 8}, {"Tab", 9}, {"Clear", 12}, {"Return", 13}, {"Pause", 19}, {"Escape", 27},
    {"Space", 32}, {"Exclaim", 33}, {"DoubleQuote", 34}, {"Hash", 35}, {"Dollar", 36}, {"Ampersand", 38},
    {"Quote", 39}, {"LeftParen", 40}, {"RightParen", 41}, {"Asterisk", 42}, {"Plus", 43}, {"Comma", 44},
    {"Minus", 45}, {"Period", 46}, {"Slash", 47}, {"Alpha0", 48}, {"Alpha1", 49}, {"Alpha2", 50}, {"Alpha3", 51},
    {"Alpha4", 52}, {"Alpha5", 53}, {"Alpha6", 54}, {"Alpha7", 55}, {"Alpha8", 56}, {"Alpha9", 57}, {"Colon", 58},
    {"Semicolon", 59}, {"Less", 60}, {"Equals", 61}, {"Greater", 62}, {"Question", 63}, {"At", 64},
    {"LeftBracket", 91}, {"Backslash", 92}, {"RightBracket", 93}, {"Caret", 94}, {"Underscore", 95},
    {"BackQuote", 96}, {"A", 97}, {"B", 98}, {"C", 99}, {"D", 100}, {"E", 101}, {"F", 102}, {"G", 103}, {"H", 104},
    {"I", 105}, {"J", 106}, {"K", 107}, {"L", 108}, {"M", 109}, {"N", 110}, {"O", 111}, {"P", 112}, {"Q", 113},
    {"R", 114}, {"S", 115}, {"T", 116}, {"U", 117}, {"V", 118}, {"W", 119}, {"X", 120}, {"Y", 121}, {"Z", 122},
    {"Delete", 127}, {"Keypad0", 256}, {"Keypad1", 257}, {"Keypad2", 258}, {"Keypad3", 259}, {"Keypad4", 260},
    {"Keypad5", 261}, {"Keypad6", 262}, {"Keypad7", 263}, {"Keypad8", 264}, {"Keypad9", 265},
    {"KeypadPeriod", 266}, {"KeypadDivide", 267}, {"KeypadMultiply", 268}, {"KeypadMinus", 269},
    {"KeypadPlus", 270}, {"KeypadEnter", 271}, {"KeypadEquals", 272}, {"UpArrow", 273}, {"DownArrow", 274},
    {"RightArrow", 275}, {"LeftArrow", 276}, {"Insert", 277}, {"Home", 278}, {"End", 279}, {"PageUp", 280},
    {"PageDown", 281}, {"F1", 282}, {"F2", 283}, {"F3", 284}, {"F4", 285}, {"F5", 286}, {"F6", 287}, {"F7", 288},
    {"F8", 289}, {"F9", 290}, {"F10", 291}, {"F11", 292}, {"F12", 293}, {"F13", 294}, {"F14", 295}, {"F15", 296},
    {"Numlock", 300}, {"CapsLock", 301}, {"ScrollLock", 302}, {"RightShift", 303}, {"LeftShift", 304},
    {"RightControl", 305}, {"LeftControl", 306}, {"RightAlt", 307}, {"LeftAlt", 308}, {"Mouse0", 323},
    {"Mouse1", 324}, {"Mouse2", 325}, {"Mouse3", 326}, {"Mouse4", 327}, {"Mouse5", 328}, {"Mouse6", 329}};

// Indexed directly by the event type number, so the order is fixed: MouseDown is 0 and
// ExecuteCommand is 14. A name inserted in the middle would shift the text of the types after it.
constexpr const char* kEventTypeNames[] = {"MouseDown",   "MouseUp",     "MouseMove", "MouseDrag",
                                           "KeyDown",     "KeyUp",       "ScrollWheel", "Repaint",
                                           "Layout",      "DragUpdated", "DragPerform", "Ignore",
                                           "Used",        "ValidateCommand", "ExecuteCommand"};

// Indexed by bit number, not by mask value: bit 0 is Shift and bit 6 is FunctionKey.
// EventModifiersName relies on there being exactly seven names.
constexpr const char* kEventModifierNames[] = {"Shift",   "Control",  "Alt",        "Command",
                                               "Numeric", "CapsLock", "FunctionKey"};

// Folds A to Z and returns other units unchanged, so matching does not depend on the locale and
// the text keeps its length.
char16_t AsciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit - u'A' + u'a') : unit;
}

std::u16string AsciiLowered(std::u16string_view text)
{
    std::u16string lowered(text);
    for (char16_t& unit : lowered)
        unit = AsciiLower(unit);
    return lowered;
}

// Builds the name map on first use and then returns the same one. The value stored for a name is
// its position in kEventKeyNames, which is what ApplyKeyNameEntry branches on, so that array and
// those ranges must change together.
dorvan::Dictionary<dorvan::String*, int32_t>* EventKeyNameMap()
{
    if (Event::s_KeyNames == nullptr)
    {
        auto* map = dorvan::Dictionary<dorvan::String*, int32_t>::New();
        for (int32_t entry = 0; entry < 49; ++entry)
            map->Add(dorvan::NewStringUtf8(kEventKeyNames[entry]), entry);
        // Stored after the loop, so the static field does not point to a half-filled map if an
        // allocation or Add raises.
        Event::s_KeyNames = map;
    }
    return Event::s_KeyNames;
}

// One row of the key-name table: the character (0 for none), the key code and what happens to the
// function-key flag (1 set, -1 clear, 0 unchanged).
void ApplyKeyNameEntry(Event* event, int32_t entry)
{
    char16_t character = 0;
    int32_t keyCode = 0;
    int32_t functionKey = 0;
    // Codes for entries 17 to 29 in the order of their names. Two spellings of one key repeat its
    // code: "pgdown" (24) and "page down" (27) both give 281, "page up" (25) and "pgup" (26) both
    // give 280.
    static constexpr int32_t kNavigation[] = {273, 274, 276, 275, 277, 278, 279, 281, 280, 280, 281, 8, 127};
    if (entry <= 9)
    {
        // Keypad digits: entry 7 gives the character '7' and key code 263, which is Keypad7 and
        // not Alpha7.
        character = char16_t(u'0' + entry);
        keyCode = 256 + entry;
    }
    else if (entry <= 16)
    {
        // Entries 10 to 16. "[=]" and "[equals]" are two names for one key, hence the doubled '='
        // and 272; "[enter]" yields a newline with the keypad code 271.
        static constexpr char16_t kCharacters[] = {u'.', u'/', u'-', u'+', u'=', u'=', u'\n'};
        static constexpr int32_t kCodes[] = {266, 267, 269, 270, 272, 272, 271};
        character = kCharacters[entry - 10];
        keyCode = kCodes[entry - 10];
    }
    else if (entry <= 29)
    {
        // Entry 19, "left", reads index 2 and gets 276, LeftArrow. Backspace and delete lie in
        // this range too, so they also get the function-key flag.
        keyCode = kNavigation[entry - 17];
        functionKey = 1;
    }
    else if (entry == 30)
        keyCode = 9;
    else if (entry <= 45)
    {
        // F1 to F15 have consecutive codes: "f10" is entry 40, so 282 + 9 = 291.
        keyCode = 282 + (entry - 31);
        functionKey = 1;
    }
    else if (entry == 46)
        keyCode = 27;
    else if (entry == 47)
    {
        character = u'\n';
        keyCode = 13;
        functionKey = -1;
    }
    else
    {
        character = u' ';
        keyCode = 32;
        functionKey = -1;
    }
    // Entries 17 to 46 have no character, so the event's character is left as it was instead of
    // being overwritten with 0.
    if (entry <= 16 || entry >= 47)
        event->SetCharacter(character);
    event->SetKeyCode(keyCode);
    // Reads the modifiers back from the event, so the caller must have stored the prefix modifiers
    // first; a later SetModifiers call would drop the flag set here.
    if (functionKey > 0)
        event->SetModifiers(event->GetModifiers() | EventModifiers::FunctionKey);
    else if (functionKey < 0)
        event->SetModifiers(event->GetModifiers() & ~EventModifiers::FunctionKey);
}

// Lists the set bits from lowest to highest: 5 becomes "Shift, Alt".
std::string EventModifiersName(int32_t modifiers)
{
    if (modifiers == 0)
        return "None";
    std::string text;
    for (int32_t bit = 0; bit < 7; ++bit)
    {
        if ((modifiers & (1 << bit)) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += kEventModifierNames[bit];
    }
    // Bits above the seven named ones are kept as one number, so 130 prints as "Control, 128" and
    // no set bit is silently lost.
    const int32_t unnamed = modifiers & ~0x7F;
    if (unnamed != 0)
        text += (text.empty() ? "" : ", ") + std::to_string(unnamed);
    return text;
}

// A code that is not in the table is printed as its decimal number.
std::string EventKeyCodeText(int32_t code)
{
    for (const EventKeyCodeName& entry : kEventKeyCodeNames)
        if (entry.code == code)
            return entry.name;
    return std::to_string(code);
}

std::string EventVectorText(Vector2 value)
{
    char buffer[64];
    // The floats are widened to double explicitly, as variadic arguments are. Output that does not
    // fit the buffer is cut off by snprintf and still terminated.
    std::snprintf(buffer, sizeof(buffer), "(%.1f, %.1f)", double(value.x), double(value.y));
    return buffer;
}
}  // namespace

// The lower bound matters as much as the upper one: a negative type would otherwise index before
// the array. Numbers outside the table are printed as decimals.
std::string EventTypeName(int32_t type)
{
    if (type >= 0 && type < int32_t(std::size(kEventTypeNames)))
        return kEventTypeNames[type];
    return std::to_string(type);
}

// Returns the key code, or -1 when the text is neither a known name nor a short decimal number.
// None is a valid result with code 0, so callers must test for a negative value, not for zero.
int32_t KeyCodeFromName(std::u16string_view name)
{
    const std::u16string lowered = AsciiLowered(name);
    for (const EventKeyCodeName& entry : kEventKeyCodeNames)
    {
        const std::string_view candidate = entry.name;
        // Comparing lengths first keeps the loop below within both strings.
        if (candidate.size() != lowered.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < candidate.size() && same; ++i)
            same = AsciiLower(char16_t(candidate[i])) == lowered[i];
        if (same)
            return entry.code;
    }
    // A number names the value itself.
    if (!lowered.empty() && lowered.size() <= 9)
    {
        int32_t value = 0;
        for (char16_t unit : lowered)
        {
            if (unit < u'0' || unit > u'9')
                return -1;
            value = value * 10 + (unit - u'0');
        }
        return value;
    }
    return -1;
}

void Event::Ctor()
{
    static InternalCall<void(Event*)> s_Call("VornaEngine.Event::Init()");
    s_Call(this);
}

void Event::CtorCopy(Event* other)
{
    // Checked before the internal call so that null surfaces as a managed exception.
    if (other == nullptr)
        dorvan::Raise<dorvan::ArgumentException>("Event to copy from is null.");
    static InternalCall<void(Event*, Event*)> s_Call("VornaEngine.Event::InitCopy(VornaEngine.Event)");
    s_Call(this, other);
}

void Event::CtorPtr(void* record)
{
    static InternalCall<void(Event*, void*)> s_Call("VornaEngine.Event::InitPtr(System.IntPtr)");
    s_Call(this, record);
}

void Event::Finalize()
{
    static InternalCall<void(Event*)> s_Call("VornaEngine.Event::Cleanup()");
    s_Call(this);
}

#define VORNA_EVENT_GETTER(Type, Method, Name) \
    Type Event::Method() \
    { \
        static InternalCall<Type(Event*)> s_Call("VornaEngine.Event::" Name "()"); \
        return s_Call(this); \
    }
// Enum properties travel as int32_t while the signature text names the managed enum type, so the
// C++ type and ManagedType are passed separately.
#define VORNA_EVENT_SETTER(Type, Method, Name, ManagedType) \
    void Event::Method(Type value) \
    { \
        static InternalCall<void(Event*, Type)> s_Call("VornaEngine.Event::" Name "(" ManagedType ")"); \
        s_Call(this, value); \
    }
VORNA_EVENT_GETTER(int32_t, GetRawType, "get_rawType")
VORNA_EVENT_GETTER(int32_t, GetType, "get_type")
VORNA_EVENT_SETTER(int32_t, SetType, "set_type", "VornaEngine.EventType")
VORNA_EVENT_GETTER(int32_t, GetButton, "get_button")
VORNA_EVENT_SETTER(int32_t, SetButton, "set_button", "System.Int32")
VORNA_EVENT_GETTER(int32_t, GetModifiers, "get_modifiers")
VORNA_EVENT_SETTER(int32_t, SetModifiers, "set_modifiers", "VornaEngine.EventModifiers")
VORNA_EVENT_GETTER(float, GetPressure, "get_pressure")
VORNA_EVENT_SETTER(float, SetPressure, "set_pressure", "System.Single")
VORNA_EVENT_GETTER(int32_t, GetClickCount, "get_clickCount")
VORNA_EVENT_SETTER(int32_t, SetClickCount, "set_clickCount", "System.Int32")
VORNA_EVENT_GETTER(dorvan::String*, GetCommandName, "get_commandName")
VORNA_EVENT_SETTER(dorvan::String*, SetCommandName, "set_commandName", "System.String")
VORNA_EVENT_GETTER(int32_t, GetKeyCode, "get_keyCode")
VORNA_EVENT_SETTER(int32_t, SetKeyCode, "set_keyCode", "VornaEngine.KeyCode")
#undef VORNA_EVENT_GETTER
#undef VORNA_EVENT_SETTER

char16_t Event::GetCharacter()
{
    // The character crosses the call as uint16_t and is converted to char16_t on this side.
    static InternalCall<uint16_t(Event*)> s_Call("VornaEngine.Event::get_character()");
    return char16_t(s_Call(this));
}

void Event::SetCharacter(char16_t character)
{
    static InternalCall<void(Event*, uint16_t)> s_Call("VornaEngine.Event::set_character(System.Char)");
    s_Call(this, uint16_t(character));
}

int32_t Event::GetTypeForControl(int32_t controlID)
{
    static InternalCall<int32_t(Event*, int32_t)> s_Call("VornaEngine.Event::GetTypeForControl(System.Int32)");
    return s_Call(this, controlID);
}

Vector2 Event::GetMousePosition()
{
    // The vector comes back through a pointer to a local, not as a return value; GetDelta does the
    // same.
    static InternalCall<void(Event*, Vector2*)> s_Call(
        "VornaEngine.Event::Internal_GetMousePosition(VornaEngine.Vector2&)");
    Vector2 value;
    s_Call(this, &value);
    return value;
}

void Event::SetMousePosition(Vector2 position)
{
    static InternalCall<void(Event*, Vector2*)> s_Call(
        "VornaEngine.Event::INTERNAL_CALL_Internal_SetMousePosition(VornaEngine.Event,VornaEngine.Vector2&)");
    s_Call(this, &position);
}

Vector2 Event::GetDelta()
{
    static InternalCall<void(Event*, Vector2*)> s_Call(
        "VornaEngine.Event::Internal_GetMouseDelta(VornaEngine.Vector2&)");
    Vector2 value;
    s_Call(this, &value);
    return value;
}

void Event::SetDelta(Vector2 delta)
{
    static InternalCall<void(Event*, Vector2*)> s_Call(
        "VornaEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta(VornaEngine.Event,VornaEngine.Vector2&)");
    s_Call(this, &delta);
}

// Changes just the bits in the mask and writes the rest back: with modifiers 5, turning off 4
// leaves 1.
void Event::SetModifier(int32_t bit, bool on)
{
    const int32_t modifiers = GetModifiers();
    SetModifiers(on ? modifiers | bit : modifiers & ~bit);
}

bool Event::GetIsKey()
{
    const int32_t type = GetType();
    return type == EventType::KeyDown || type == EventType::KeyUp;
}

// A range test that relies on the four mouse types being numbered consecutively from MouseDown to
// MouseDrag; ScrollWheel is not counted as a mouse event here.
bool Event::GetIsMouse()
{
    const int32_t type = GetType();
    return type >= EventType::MouseDown && type <= EventType::MouseDrag;
}

void Event::Use()
{
    static InternalCall<void(Event*)> s_Call("VornaEngine.Event::Use()");
    s_Call(this);
}

void Event::Internal_SetNativeEvent(void* record)
{
    static InternalCall<void(void*)> s_Call("VornaEngine.Event::Internal_SetNativeEvent(System.IntPtr)");
    s_Call(record);
}

// Null selects the master event. The managed reference and the engine's record are updated
// together, so the two sides agree on which event is current.
void Event::SetCurrent(Event* value)
{
    s_Current = value != nullptr ? value : s_MasterEvent;
    // Before the engine made the master event, null leaves no event behind.
    Internal_SetNativeEvent(s_Current != nullptr ? s_Current->m_Ptr : nullptr);
}

// Creates the master event on the first call and reuses it afterwards. It must have run before
// SetCurrent(null) has an event to fall back to.
void Event::Internal_MakeMasterEventCurrent()
{
    if (s_MasterEvent == nullptr)
    {
        Event* master = dorvan::New<Event>();
        master->Ctor();
        // Stored after Ctor, so if the constructor raises, the field stays null and the next call
        // tries again.
        s_MasterEvent = master;
    }
    s_Current = s_MasterEvent;
    Internal_SetNativeEvent(s_MasterEvent->m_Ptr);
}

bool Event::PopEvent(Event* outEvent)
{
    static InternalCall<int32_t(Event*)> s_Call("VornaEngine.Event::PopEvent(VornaEngine.Event)");
    return s_Call(outEvent) != 0;
}

int32_t Event::GetEventCount()
{
    static InternalCall<int32_t()> s_Call("VornaEngine.Event::GetEventCount()");
    return s_Call();
}

// Parses modifier prefixes (# Shift, ^ Control, & Alt, % Command) followed by a key name. The
// result is a KeyDown event in all cases, even when the text is empty or the key is unknown. The
// name is tried against the name map, then as a single character, then against the key code table.
Event* Event::KeyEventFromDescription(dorvan::String* description)
{
    Event* event = dorvan::New<Event>();
    event->Ctor();
    event->SetType(EventType::KeyDown);
    if (dorvan::IsNullOrEmpty(description))
        return event;
    std::u16string_view rest = dorvan::View(description);
    int32_t modifiers = 0;
    // Prefixes may come in any order and repeat harmlessly, since they are combined with OR. The
    // first other character ends the run: "#^a" leaves "a" with Shift and Control set.
    while (!rest.empty())
    {
        const char16_t prefix = rest.front();
        const int32_t bit = prefix == u'#'   ? EventModifiers::Shift
                            : prefix == u'^' ? EventModifiers::Control
                            : prefix == u'&' ? EventModifiers::Alt
                            : prefix == u'%' ? EventModifiers::Command
                                             : 0;
        if (bit == 0)
            break;
        modifiers |= bit;
        rest.remove_prefix(1);
    }
    // Must come before the name lookup, because ApplyKeyNameEntry adds or clears the function-key
    // flag on top of these modifiers.
    event->SetModifiers(modifiers);
    const std::u16string lowered = AsciiLowered(rest);
    int32_t entry = 0;
    if (EventKeyNameMap()->TryGetValue(dorvan::NewString(lowered), entry))
    {
        ApplyKeyNameEntry(event, entry);
        return event;
    }
    // Tested before KeyCodeFromName, which would read a lone digit as a raw value: "7" gives the
    // character '7' and code 55 here, not code 7.
    if (lowered.size() == 1)
    {
        event->SetCharacter(lowered[0]);
        event->SetKeyCode(int32_t(lowered[0]));
        // With a modifier the key code stays but the character is removed: "a" has character 'a'
        // and code 97, "^a" has character 0 and code 97.
        if (modifiers != 0)
            event->SetCharacter(0);
        return event;
    }
    const int32_t code = KeyCodeFromName(lowered);
    if (code < 0)
    {
        // The message uses the text after the prefixes in its original case. The event is still
        // returned, with its modifiers set but no key assigned. A description made of prefixes
        // alone also ends here, as its name is empty.
        Debug::LogLevel2(dorvan::NewStringUtf8("Unable to find a key named '" + dorvan::ToUtf8(dorvan::NewString(rest)) +
                                               "' in a key description"));
        return event;
    }
    event->SetKeyCode(code);
    return event;
}

bool Event::Equals(dorvan::Object* other)
{
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    // The exact class must match, which is what makes the cast below valid.
    if (other->GetClass() != GetClass())
        return false;
    Event* event = static_cast<Event*>(other);
    if (GetType() != event->GetType() || GetModifiers() != event->GetModifiers())
        return false;
    if (GetIsKey())
        return GetKeyCode() == event->GetKeyCode() && GetModifiers() == event->GetModifiers();
    if (GetIsMouse())
    {
        const Vector2 a = GetMousePosition();
        const Vector2 b = event->GetMousePosition();
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        // Compares the squared distance, so positions within about 0.00001 units of one another
        // count as the same.
        return dx * dx + dy * dy < 9.9999994e-11f;
    }
    // Events that are neither key nor mouse events, such as Layout or Repaint, equal only
    // themselves, through the identity test above.
    return false;
}

// Key events hash their key code, mouse events their position, and other types start from 1. For A
// with Control: 97 * 37 = 3589, and OR with 2 gives 3591.
int32_t Event::GetHashCode()
{
    int32_t value = 1;
    if (GetIsKey())
        value = int32_t(uint16_t(GetKeyCode()));
    if (GetIsMouse())
    {
        const Vector2 position = GetMousePosition();
        // Mixes the raw bits of the two floats. The shift here and the multiplication below run on
        // unsigned values, where wrapping is well defined.
        value = std::bit_cast<int32_t>(position.x) ^ int32_t(uint32_t(std::bit_cast<int32_t>(position.y)) << 2);
    }
    return int32_t(uint32_t(value) * 37u) | GetModifiers();
}

dorvan::String* Event::ToString()
{
    const int32_t type = GetType();
    std::string text;
    if (GetIsKey())
    {
        const char16_t character = GetCharacter();
        // The character is shown as its decimal number after "\0", so 'a' prints as "\097".
        // Without a character that part is left out.
        if (character == 0)
            text = "Event:" + EventTypeName(type) + "   Modifiers: " + EventModifiersName(GetModifiers()) +
                   "   KeyCode: " + EventKeyCodeText(GetKeyCode());
        else
            text = "Event:" + EventTypeName(type) + "   Character:\\0" + std::to_string(int32_t(character)) +
                   "   Modifiers: " + EventModifiersName(GetModifiers()) + "   KeyCode: " +
                   EventKeyCodeText(GetKeyCode());
    }
    else if (GetIsMouse())
        text = "Event: " + EventTypeName(type) + "   Position: " + EventVectorText(GetMousePosition()) +
               " Modifiers: " + EventModifiersName(GetModifiers());
    else if (type == EventType::ValidateCommand || type == EventType::ExecuteCommand)
        text = "Event: " + EventTypeName(type) + "  \"" + dorvan::ToUtf8(GetCommandName()) + "\"";
    else
        text = EventTypeName(type);
    return dorvan::NewStringUtf8(text);
}

// Describes the class to the managed runtime. The strings are the names managed code looks up, so
// they stay fixed even if the C++ methods are renamed; the three kMethodVirtual entries are the
// object methods that Event overrides.
DORVAN_DEFINE_CLASS(Event, "VornaEngine", "Event", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &Event::m_Ptr, dorvan::kFieldPrivate);
    c.StaticField("s_Current", &Event::s_Current, dorvan::kFieldPrivate);
    c.StaticField("s_MasterEvent", &Event::s_MasterEvent, dorvan::kFieldPrivate);
    c.StaticField("s_KeyNames", &Event::s_KeyNames, dorvan::kFieldPrivate);
    c.Constructor<&Event::Ctor>();
    c.Method<&Event::Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent");
    c.Method<&Event::GetCurrent>("get_current");
    c.Method<&Event::SetCurrent>("set_current");
    c.Method<&Event::KeyEventFromDescription>("KeyEventFromDescription");
    c.Method<&Event::Equals>("Equals", dorvan::kMethodVirtual);
    c.Method<&Event::GetHashCode>("GetHashCode", dorvan::kMethodVirtual);
    c.Method<&Event::ToString>("ToString", dorvan::kMethodVirtual);
    c.Finalizer<&Event::Finalize>();
}
}  // namespace VornaEngine
