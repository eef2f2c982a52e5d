/*
 * Turns raw key, mouse and joystick state into the values scripts read. Setters record the state
 * as it arrives; ProcessInput merges the joysticks and updates each axis from it, and the getters
 * by name then search the axis list. Keys live in three sets: held, pressed and released, and
 * ResetFrameInput empties the last two. ProcessInput therefore has to run after the input has
 * arrived and before that reset, or a mouse axis would see a zero delta. Registering the class
 * also hooks the per-frame steps into the player loop.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Input/InputFrame.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// Code 0, which stands for no key in the axes, passes this test and reads its own bit in the sets.
bool IsValidKeyCode(int32_t keyCode)
{
    return keyCode >= 0 && keyCode < kKeyCodeCount;
}

// A key stored by name: written as its name, read back as its code (0 for a name without a code).
template<class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& keyCode, const char* fieldName)
{
    std::string name;
    // Reading and writing are tested separately, so a transfer that does neither still visits the
    // field, with an empty name.
    if constexpr (TransferFunction::IsWriting())
        name = KeyCodeToName(keyCode);
    transfer.Transfer(name, fieldName, 0x800);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        keyCode = KeyNameToCode(name);
}

void UpdateJoystickAxis(InputAxis& axis, const InputManager& input)
{
    const float reading = input.GetJoystickAxis(axis.joyNum, axis.axis);
    axis.rawValue = reading;
    const float v = axis.sensitivity * reading;
    if (v > 1.0f)
        axis.value = 1.0f;
    else if (v < -1.0f)
        axis.value = -1.0f;
    else if (-axis.dead < v && v < axis.dead)
        axis.value = 0.0f;
    else if (v > 0.0f)
        axis.value = (v - axis.dead) / (1.0f - axis.dead);
    else
        axis.value = -((-v - axis.dead) / (1.0f - axis.dead));
}

// A movement is already an amount per frame, so it is neither scaled by dt nor clamped: a delta of
// 12 at sensitivity 0.1 gives 1.2.
void UpdateMouseAxis(InputAxis& axis, const InputManager& input)
{
    float delta;
    switch (axis.axis)
    {
        case 0: delta = input.GetMouseDelta().x; break;
        case 1: delta = input.GetMouseDelta().y; break;
        case 3: delta = input.GetScrollDelta().x; break;
        // Axis 2, which the default scroll wheel row uses, lands here along with any other number.
        default: delta = input.GetScrollDelta().y; break;
    }
    axis.rawValue = delta;
    axis.value = axis.sensitivity * delta;
}

// Moves the value gradually from where the last update left it, while the raw value jumps straight
// to -1, 0 or 1. With dt 0.02 and sensitivity 3 a held key adds 0.06 per update and reaches 1 on
// the 17th.
void UpdateKeyAxis(InputAxis& axis, float dt, const InputManager& input)
{
    const bool positive = input.GetKey(axis.positiveButton) || input.GetKey(axis.altPositiveButton);
    const bool negative = input.GetKey(axis.negativeButton) || input.GetKey(axis.altNegativeButton);
    axis.rawValue = 0.0f;
    // With both directions held, the value stays where it was and only the raw value drops to 0.
    if (positive && negative)
        return;
    if (positive)
    {
        // Snapping spends this update on returning to 0; the climb to the other side starts with
        // the next one.
        if (axis.snap && axis.value < 0.0f)
            axis.value = 0.0f;
        else
        {
            // While the value is still on the opposite side, gravity helps it back. At dt 0.02
            // with sensitivity and gravity 3, -0.5 goes to -0.44 and then to -0.38.
            axis.value += dt * axis.sensitivity;
            if (axis.value < 0.0f)
                axis.value += dt * axis.gravity;
        }
        // std::min would hand a NaN in its first argument straight back, and the axis would then
        // stay NaN in later updates, so it is replaced by the full value.
        axis.value = std::isnan(axis.value) ? 1.0f : std::min(axis.value, 1.0f);
        axis.rawValue = 1.0f;
    }
    else if (negative)
    {
        if (axis.snap && axis.value > 0.0f)
            axis.value = 0.0f;
        else
        {
            axis.value -= dt * axis.sensitivity;
            if (axis.value > 0.0f)
                axis.value -= dt * axis.gravity;
        }
        axis.value = std::isnan(axis.value) ? -1.0f : std::max(axis.value, -1.0f);
        axis.rawValue = -1.0f;
    }
    else if (axis.gravity != 0.0f)
    {
        // With no key held the value falls towards 0 and stops there, so a large step cannot carry
        // it past. Zero gravity skips this branch and the value stays put.
        const float fall = dt * axis.gravity;
        if (axis.value > 0.0f)
            axis.value = std::max(axis.value - fall, 0.0f);
        else if (axis.value < 0.0f)
            axis.value = std::min(axis.value + fall, 0.0f);
    }
}

// One row of the default list; key names are turned into codes when the list is built.
struct DefaultAxis
{
    // The tables below fill these fields by position, so a field inserted or moved here shifts the
    // values of the rows.
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    int32_t axis;
    // Of the three axis updates, only the key one uses gravity and snap, only the joystick one
    // uses dead, and all three use sensitivity.
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
};

InputAxis MakeAxis(const DefaultAxis& row)
{
    InputAxis axis(row.name);
    axis.type = row.type;
    axis.positiveButton = KeyNameToCode(row.positive);
    axis.negativeButton = KeyNameToCode(row.negative);
    axis.altPositiveButton = KeyNameToCode(row.altPositive);
    axis.altNegativeButton = KeyNameToCode(row.altNegative);
    axis.axis = row.axis;
    axis.gravity = row.gravity;
    axis.dead = row.dead;
    axis.sensitivity = row.sensitivity;
    axis.snap = row.snap;
    axis.invert = row.invert;
    return axis;
}

// "" is no key (code 0).
const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 0, 3.0f, 0.001f, 3.0f, true, false},
    {"Vertical", 0, "up", "down", "w", "s", 0, 3.0f, 0.001f, 3.0f, true, false},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Fire3", 0, "left cmd", "", "mouse 2", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Jump", 0, "space", "", "", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Mouse X", 1, "", "", "", "", 0, 0.0f, 0.0f, 0.1f, false, false},
    {"Mouse Y", 1, "", "", "", "", 1, 0.0f, 0.0f, 0.1f, false, false},
    {"Mouse ScrollWheel", 1, "", "", "", "", 2, 0.0f, 0.0f, 0.1f, false, false},
    {"Horizontal", 2, "", "", "", "", 0, 0.0f, 0.19f, 1.0f, false, false},
    {"Vertical", 2, "", "", "", "", 1, 0.0f, 0.19f, 1.0f, false, true},
    {"Fire1", 0, "joystick button 0", "", "", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Fire2", 0, "joystick button 1", "", "", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Fire3", 0, "joystick button 2", "", "", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Jump", 0, "joystick button 3", "", "", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
};

// Submit takes two rows because one row has room for just two positive keys and four are wanted.
const DefaultAxis kSubmitCancelAxes[] = {
    {"Submit", 0, "return", "", "joystick button 0", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Submit", 0, "enter", "", "space", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 0, 1000.0f, 0.001f, 1000.0f, false, false},
};

// Among the axes of that name, the reading of largest magnitude; the earlier axis wins a tie.
template<class Reading>
float StrongestReading(const std::vector<InputAxis>& axes, const std::string& name, Reading reading)
{
    // Starting from 0 means an unknown name reads 0. A NaN reading never wins, since comparisons
    // with it are false. With the keys at 0.6 and the stick at -0.9 the result is -0.9, sign kept.
    float best = 0.0f;
    for (const InputAxis& axis : axes)
    {
        if (axis.name != name)
            continue;
        const float candidate = reading(axis);
        if (std::fabs(candidate) > std::fabs(best))
            best = candidate;
    }
    return best;
}
}

// The type-specific updates work on the value before inversion. Without the flip at the start, a
// key axis stored as -0.4 would continue from the wrong side of 0.
void InputAxis::Update(float dt, const InputManager& input)
{
    // The previous update stored an inverted axis negated.
    if (invert)
        value = -value;
    switch (type)
    {
        case kJoystickAxis: UpdateJoystickAxis(*this, input); break;
        case kMouseMovement: UpdateMouseAxis(*this, input); break;
        case kKeyOrMouseButton: UpdateKeyAxis(*this, dt, input); break;
        default: break;
    }
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// Only the settings are transferred; value and rawValue are left out. The order of the fields and
// Align calls forms the stored layout, so moving one changes the format.
template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(name, "m_Name");
    transfer.Align();
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Align();
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    transfer.Align();
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", 0x800);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", 0x800);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

InputManager::InputManager(MemoryLabel label) : GlobalGameManager(label)
{
    MakeDefaultAxes();
}

void InputManager::AddToClassRegistry()
{
    // These hooks let the player loop run the input steps, each of which looks the manager up
    // itself and so may be installed before one exists.
    gPlayerLoopHooks.UpdateMouseInsideScreen.Install(&UpdateMouseInsideScreen);
    gPlayerLoopHooks.UpdateInput.Install(&UpdateInputForFrame);
    gPlayerLoopHooks.InputResetRequested.Install(&IsInputResetRequested);
    gPlayerLoopHooks.ResetInputFrameState.Install(&ResetInputFrameState);
    gPlayerLoopHooks.ResetInputAxes.Install(&ResetInputAxes);
    RegisterClassCallbacks(kClassID, &InputManager::RegisterClass, &BuildKeyNameTables, nullptr, nullptr);
}

void InputManager::RegisterClass()
{
    RegisterClassAfterBase<InputManager, GlobalGameManager>(&ProduceObjectOfClass<InputManager>, false);
    gQuitRequestFlag.Install(&InputManager::QuitRequestOfLoadedManager);
}

// Gives the address of the flag inside the current manager, or null without one. It is looked up
// per call because a stored address would dangle once that manager was destroyed.
bool* InputManager::QuitRequestOfLoadedManager()
{
    InputManager* input = GetInputManager();
    return input != nullptr ? &input->m_QuitRequested : nullptr;
}

IMPLEMENT_OBJECT_TRANSFER(InputManager)

// Reading replaces the whole list, default axes included.
template<class TransferFunction>
void InputManager::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
}

// Returns to the state of a new manager as far as axes and composition text go; key and joystick
// state are not touched.
void InputManager::ResetToDefaults()
{
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::MakeDefaultAxes()
{
    // Cleared first, so that building the list again does not double it. The result is 15 general
    // rows followed by 3 for Submit and Cancel, 18 in all.
    m_Axes.clear();
    for (const DefaultAxis& row : kDefaultAxes)
        m_Axes.push_back(MakeAxis(row));
    AddSubmitCancelAxes(m_Axes);
}

// Appends without looking for rows of the same name; a repeated name is allowed and gives that
// name further keys.
void InputManager::AddSubmitCancelAxes(std::vector<InputAxis>& axes)
{
    for (const DefaultAxis& row : kSubmitCancelAxes)
        axes.push_back(MakeAxis(row));
}

float InputManager::GetAxis(const std::string& name) const
{
    return StrongestReading(m_Axes, name, [](const InputAxis& axis) { return axis.value; });
}

float InputManager::GetAxisRaw(const std::string& name) const
{
    return StrongestReading(m_Axes, name, [](const InputAxis& axis) { return axis.GetValueRaw(); });
}

bool InputManager::GetButtonDown(const std::string& name) const
{
    // Goes through each key axis of that name, so a press on any row counts. Keys are read
    // directly, which makes the answer independent of ProcessInput.
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.name != name || axis.type != InputAxis::kKeyOrMouseButton)
            continue;
        if (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
            GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton))
            return true;
    }
    return false;
}

void InputManager::SetKeyState(int32_t keyCode, bool down)
{
    // Platform entries pass codes from outside; one past the table would write past the sets.
    if (!IsValidKeyCode(keyCode))
        return;
    if (down)
    {
        // Only a change from up to down counts as a press, so repeated down reports for a held key
        // do not set it again.
        if (!m_KeysHeld.test(keyCode))
            m_KeysPressed.set(keyCode);
        m_KeysHeld.set(keyCode);
    }
    else
    {
        // A release is noted only for a key that was held. A tap within one frame leaves both the
        // pressed and the released bit set.
        if (m_KeysHeld.test(keyCode))
            m_KeysReleased.set(keyCode);
        m_KeysHeld.reset(keyCode);
    }
}

bool InputManager::GetKey(int32_t keyCode) const
{
    // The pressed set is included so that a key tapped and let go within one frame still reads as
    // down for that frame.
    return IsValidKeyCode(keyCode) && (m_KeysHeld.test(keyCode) || m_KeysPressed.test(keyCode));
}

bool InputManager::GetKeyDown(int32_t keyCode) const
{
    return IsValidKeyCode(keyCode) && m_KeysPressed.test(keyCode);
}

bool InputManager::GetKeyUp(int32_t keyCode) const
{
    return IsValidKeyCode(keyCode) && m_KeysReleased.test(keyCode);
}

int32_t InputManager::MouseButtonKeyCode(int button)
{
    // The -1 for an unknown button fails IsValidKeyCode, so the key getters read it as false.
    return button >= 0 && button < kMouseButtonCount ? kFirstMouseButtonKeyCode + button : -1;
}

void InputManager::SetJoystickAxis(int joystick, int axis, float value)
{
    if (joystick >= 0 && joystick < kJoystickCount && axis >= 0 && axis < kJoystickAxisCount)
        m_JoystickAxes[joystick][axis] = value;
}

float InputManager::GetJoystickAxis(int joystick, int axis) const
{
    if (joystick >= 0 && joystick < kJoystickCount && axis >= 0 && axis < kJoystickAxisCount)
        return m_JoystickAxes[joystick][axis];
    return 0.0f;
}

void InputManager::ProcessInput()
{
    // Slot 0 is no device of its own: it is rebuilt here as the strongest reading per axis of the
    // other slots. With joystick 1 at 0.3 and joystick 2 at -0.8 it holds -0.8. This precedes the
    // axis updates because an axis with joyNum 0 reads it.
    float* combined = m_JoystickAxes[0];
    std::fill(combined, combined + kJoystickAxisCount, 0.0f);
    for (int joystick = 1; joystick < kJoystickCount; ++joystick)
    {
        for (int i = 0; i < kJoystickAxisCount; ++i)
        {
            if (std::fabs(m_JoystickAxes[joystick][i]) > std::fabs(combined[i]))
                combined[i] = m_JoystickAxes[joystick][i];
        }
    }
    const TimeManager* time = GetTimeManager();
    // Without a time manager dt is 0: key axes stop ramping and falling, while joystick and mouse
    // axes still follow their input.
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(dt, *this);
}

// Held keys, joystick readings and axis values survive, since they last until new input changes
// them.
void InputManager::ResetFrameInput()
{
    m_KeysPressed.reset();
    m_KeysReleased.reset();
    m_MouseDelta = Vector2();
    m_ScrollDelta = Vector2();
    m_InputString.clear();
}

void InputManager::ClearFrameState()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    // A key still physically down reads as up from here on, and the next down report for it counts
    // as a new press.
    m_KeysHeld.reset();
    m_KeysPressed.reset();
    m_KeysReleased.reset();
    for (auto& row : m_JoystickAxes)
        std::fill(row, row + kJoystickAxisCount, 0.0f);
    m_MouseDelta = Vector2();
    m_ScrollDelta = Vector2();
}

InputManager* GetInputManager()
{
    return GetManagerOfClass<InputManager>(kInputManager);
}
