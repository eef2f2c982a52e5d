/*
 * Carries script calls to the native input state. The Input calls look up the input manager each
 * time and answer with a neutral value while none is loaded. The Event calls work on a native
 * record whose pointer sits in the managed event, and a locked table remembers which event must
 * free which record. Init, InitCopy and InitPtr first let go of the old record and then store the
 * new one; the accessors reach it through RecordOf, which raises when there is none.
 */
#include "Runtime/Input/InputInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
// Shared by the three key calls, which differ only in the member function they pass. The code is
// checked before the manager is looked up, so an invalid code raises even while no manager is
// loaded.
int32_t KeyState(int32_t keyCode, bool (InputManager::*read)(int32_t) const)
{
    if (keyCode == 0)
        return 0;
    if (keyCode < 1 || keyCode >= kKeyCodeCount)
        RaiseVornaException("Invalid KeyCode enum.");
    const InputManager* input = GetInputManager();
    return input != nullptr && (input->*read)(keyCode) ? 1 : 0;
}

// Unlike KeyState this never raises: button -1 becomes key code -1, which the manager's getters
// refuse, so the answer is 0.
int32_t MouseButtonState(int32_t button, bool (InputManager::*read)(int32_t) const)
{
    // InputManager::MouseButtonKeyCode answers -1 for a button outside the key state, which reads false.
    const InputManager* input = GetInputManager();
    return input != nullptr && (input->*read)(InputManager::MouseButtonKeyCode(button)) ? 1 : 0;
}

ScriptingStringPtr NewString(const std::string& text)
{
    return ScriptingStringNewWithLength(text.data(), text.size());
}

// The event record a managed VornaEngine.Event holds in its first field.
InputEvent*& RecordField(ScriptingObjectPtr event)
{
    // Returns a reference into the managed object, so assigning to the result changes the event's
    // own field.
    return ScriptingNativeRecord<InputEvent>(event);
}

InputEvent& RecordOf(ScriptingObjectPtr event)
{
    // The event is tested first because reading the field of a null event would go through a null
    // pointer.
    if (event == nullptr || RecordField(event) == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *RecordField(event);
}

// The records Init and InitCopy made, each with the managed event that owns it: only the owner's Cleanup
// frees a record (another event may hold the same record through InitPtr). Finalisers may run on the
// collector's thread.
std::mutex s_OwnedLock;
// Callers must hold s_OwnedLock for as long as they use the table or an iterator into it.
std::unordered_map<const InputEvent*, ScriptingObjectPtr>& OwnedRecords()
{
    static std::unordered_map<const InputEvent*, ScriptingObjectPtr> owned;
    return owned;
}

// Expects the event's previous record to have been released already; the field is overwritten here
// without freeing what it held.
void Adopt(ScriptingObjectPtr self, InputEvent* record)
{
    {
        std::lock_guard<std::mutex> lock(s_OwnedLock);
        OwnedRecords()[record] = self;
    }
    RecordField(self) = record;
}

// Lets go of the record the event holds, freeing it when the event made it.
void Release(ScriptingObjectPtr self)
{
    InputEvent* record = RecordField(self);
    RecordField(self) = nullptr;
    if (record == nullptr)
        return;
    bool owned = false;
    {
        std::lock_guard<std::mutex> lock(s_OwnedLock);
        auto found = OwnedRecords().find(record);
        // Both the record and the owner must match. An event that was handed the record through
        // InitPtr finds another owner here, or no entry, and leaves the table as it is.
        if (found != OwnedRecords().end() && found->second == self)
        {
            // Erased before the delete, since a later record may be allocated at the same address
            // and must not meet a stale entry.
            OwnedRecords().erase(found);
            owned = true;
        }
    }
    // By now the entry is gone, so the record can be freed without holding the lock.
    if (owned)
        delete record;
}
}  // namespace

int32_t Input_CUSTOM_GetKeyInt(int32_t keyCode)
{
    return KeyState(keyCode, &InputManager::GetKey);
}

int32_t Input_CUSTOM_GetKeyDownInt(int32_t keyCode)
{
    return KeyState(keyCode, &InputManager::GetKeyDown);
}

int32_t Input_CUSTOM_GetKeyUpInt(int32_t keyCode)
{
    return KeyState(keyCode, &InputManager::GetKeyUp);
}

int32_t Input_CUSTOM_GetMouseButton(int32_t button)
{
    return MouseButtonState(button, &InputManager::GetKey);
}

int32_t Input_CUSTOM_GetMouseButtonDown(int32_t button)
{
    return MouseButtonState(button, &InputManager::GetKeyDown);
}

int32_t Input_CUSTOM_GetMouseButtonUp(int32_t button)
{
    return MouseButtonState(button, &InputManager::GetKeyUp);
}

// A name that no axis carries reads 0, just as a missing manager does.
float Input_CUSTOM_GetAxis(ScriptingStringPtr axisName)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxis(ScriptingStringToCpp(axisName)) : 0.0f;
}

float Input_CUSTOM_GetAxisRaw(ScriptingStringPtr axisName)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxisRaw(ScriptingStringToCpp(axisName)) : 0.0f;
}

// Asks for key presses behind the named axes, not for axis values, so joystick and mouse movement
// axes never answer true.
int32_t Input_CUSTOM_GetButtonDown(ScriptingStringPtr buttonName)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetButtonDown(ScriptingStringToCpp(buttonName)) ? 1 : 0;
}

// The position is two-dimensional; z is fixed at 0 to fill the Vector3 the caller passes in.
void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* result)
{
    const InputManager* input = GetInputManager();
    const InputManager::Vector2 position = input != nullptr ? input->GetMousePosition() : InputManager::Vector2();
    *result = Vector3f(position.x, position.y, 0.0f);
}

void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector3f* result)
{
    const InputManager* input = GetInputManager();
    const InputManager::Vector2 delta = input != nullptr ? input->GetScrollDelta() : InputManager::Vector2();
    *result = Vector3f(delta.x, delta.y, 0.0f);
}

ScriptingStringPtr Input_Get_Custom_PropInputString()
{
    const InputManager* input = GetInputManager();
    return NewString(input != nullptr ? input->GetInputString() : std::string());
}

void Input_Set_Custom_PropImeCompositionMode(int32_t mode)
{
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(mode);
}

ScriptingStringPtr Input_Get_Custom_PropCompositionString()
{
    const InputManager* input = GetInputManager();
    return NewString(input != nullptr ? input->GetCompositionString() : std::string());
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const ManagedVector2* position)
{
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(InputManager::Vector2{position->x, position->y});
}

void Event_CUSTOM_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // A repeated Init thus frees the record the event made before.
    Release(self);
    Adopt(self, new InputEvent());
}

void Event_CUSTOM_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // Checked before anything is allocated, so a refused copy leaks nothing.
    const InputEvent& source = RecordOf(other);
    // Copied before the release, because other may be self or may share the record self owns;
    // releasing first would leave source dangling.
    auto* record = new InputEvent(source);
    Release(self);
    Adopt(self, record);
}

// Stores the record without entering it in the ownership table, which is what keeps Cleanup from
// deleting it. A null record is accepted, and the accessors then raise until the event gets
// another one.
void Event_CUSTOM_InitPtr(ScriptingObjectPtr self, InputEvent* record)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    Release(self);
    RecordField(self) = record;
}

void Event_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    // A null event is ignored here rather than raised.
    if (self != nullptr)
        Release(self);
}

// Gives code outside this unit the same checked access as RecordOf, which is local to it.
InputEvent& EventRecordOrRaise(ScriptingObjectPtr event)
{
    return RecordOf(event);
}

int32_t Event_Get_Custom_PropRawType(ScriptingObjectPtr self)
{
    // The stored type as it stands, narrowed from the record's 64-bit field and not filtered by
    // any GUI state.
    return static_cast<int32_t>(RecordOf(self).type);
}

void Event_Set_Custom_PropType(ScriptingObjectPtr self, int32_t type)
{
    // Stored without a check against InputEvent::Type, so a number outside the enum is kept too.
    RecordOf(self).type = type;
}

void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectPtr self, ManagedVector2* result)
{
    const InputEvent& record = RecordOf(self);
    *result = ManagedVector2{record.mousePositionX, record.mousePositionY};
}

void Event_CUSTOM_INTERNAL_CALL_Internal_SetMousePosition(ScriptingObjectPtr self, const ManagedVector2* value)
{
    // The record is resolved before value is read, so a null event raises and nothing is written.
    InputEvent& record = RecordOf(self);
    record.mousePositionX = value->x;
    record.mousePositionY = value->y;
}

void Event_CUSTOM_Internal_GetMouseDelta(ScriptingObjectPtr self, ManagedVector2* result)
{
    const InputEvent& record = RecordOf(self);
    *result = ManagedVector2{record.deltaX, record.deltaY};
}

void Event_CUSTOM_INTERNAL_CALL_Internal_SetMouseDelta(ScriptingObjectPtr self, const ManagedVector2* value)
{
    InputEvent& record = RecordOf(self);
    record.deltaX = value->x;
    record.deltaY = value->y;
}

int32_t Event_Get_Custom_PropButton(ScriptingObjectPtr self)
{
    return RecordOf(self).button;
}

void Event_Set_Custom_PropButton(ScriptingObjectPtr self, int32_t value)
{
    RecordOf(self).button = value;
}

int32_t Event_Get_Custom_PropModifiers(ScriptingObjectPtr self)
{
    return RecordOf(self).modifiers;
}

void Event_Set_Custom_PropModifiers(ScriptingObjectPtr self, int32_t value)
{
    RecordOf(self).modifiers = value;
}

float Event_Get_Custom_PropPressure(ScriptingObjectPtr self)
{
    return RecordOf(self).pressure;
}

void Event_Set_Custom_PropPressure(ScriptingObjectPtr self, float value)
{
    RecordOf(self).pressure = value;
}

int32_t Event_Get_Custom_PropClickCount(ScriptingObjectPtr self)
{
    return RecordOf(self).clickCount;
}

void Event_Set_Custom_PropClickCount(ScriptingObjectPtr self, int32_t value)
{
    RecordOf(self).clickCount = value;
}

uint16_t Event_Get_Custom_PropCharacter(ScriptingObjectPtr self)
{
    return RecordOf(self).character;
}

void Event_Set_Custom_PropCharacter(ScriptingObjectPtr self, uint16_t value)
{
    RecordOf(self).character = value;
}

int32_t Event_Get_Custom_PropKeyCode(ScriptingObjectPtr self)
{
    return RecordOf(self).keyCode;
}

void Event_Set_Custom_PropKeyCode(ScriptingObjectPtr self, int32_t value)
{
    // Keeps the low 16 bits only: 569 is stored unchanged, while 65537 would be stored as 1.
    RecordOf(self).keyCode = static_cast<uint16_t>(value);
}

ScriptingStringPtr Event_Get_Custom_PropCommandName(ScriptingObjectPtr self)
{
    const InputEvent& record = RecordOf(self);
    // A record without a command name and one with an empty name look the same to the script.
    return NewString(record.commandName.value_or(std::string()));
}

void Event_Set_Custom_PropCommandName(ScriptingObjectPtr self, ScriptingStringPtr)
{
    RecordOf(self);
}

void Event_CUSTOM_Use(ScriptingObjectPtr self)
{
    // Only the type changes; position, button and the other fields stay readable after the event
    // is used.
    RecordOf(self).type = InputEvent::kUsed;
}

int32_t Event_CUSTOM_PopEvent(ScriptingObjectPtr outEvent)
{
    // Resolved before the queue is touched, so a null event raises without losing a queued one.
    // With an empty queue the record keeps its old contents.
    InputEvent& record = RecordOf(outEvent);
    return GetGUIEventQueue().PopEvent(record) ? 1 : 0;
}

int32_t Event_CUSTOM_GetEventCount()
{
    return static_cast<int32_t>(GetGUIEventQueue().GetCount());
}

namespace
{
const InternalCallBinding kInputCalls[] = {
#include "Runtime/Input/InputInternalCalls.calls.inc"
};
}  // namespace

// constinit makes the compiler reject any run-time initialisation, so the table is usable whatever
// order static objects are constructed in.
constinit const InternalCallBindings kInputInternalCalls = kInputCalls;

namespace
{
void RegisterInputManagedCalls()
{
    AddModuleInternalCalls(kInputInternalCalls);
}
}  // namespace

void InstallInputModule()
{
    // Hands over two functions, one for the engine class and one for the managed calls, without
    // calling either here.
    RegisterModule({&InputManager::AddToClassRegistry, &RegisterInputManagedCalls});
}
