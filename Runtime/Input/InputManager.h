#pragma once

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Input/InputClassList.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

class InputManager;

// One named input axis. Keys are stored as key codes and serialized by name (KeyNames.h).
struct InputAxis
{
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2
    };

    InputAxis() = default;
    explicit InputAxis(std::string axisName) : name(std::move(axisName)) {}

    // Moves the value for one frame of dt scaled seconds from the manager's current state.
    void Update(float dt, const InputManager& input);
    // The reading before smoothing: rawValue for key axes, value for the others.
    float GetValueRaw() const { return type == kKeyOrMouseButton ? rawValue : value; }

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::string name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;  // 0 all joysticks combined, 1-11 one joystick
    int32_t type = kKeyOrMouseButton;  // any other value: the axis never changes
    float value = 0.0f;
    float rawValue = 0.0f;
    int32_t axis = 0;
    float gravity = 0.0f;  // units per second back towards 0 (key axes)
    float dead = 0.001f;
    float sensitivity = 0.1f;  // key axes: units per second; mouse and joystick axes: a scale
    bool snap = false;
    bool invert = false;
};

template<>
struct SerializeTraits<InputAxis>
{
    static const char* GetTypeString() { return InputAxis::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    // Seven string lengths, three floats, two bools aligned and three ints: bounds the count read.
    static constexpr size_t kMinimumSerializedSize = 7 * 4 + 3 * 4 + 4 + 3 * 4;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(InputAxis& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// The global manager of slot 1: the project's input axes and the input state of the current frame.
// The platform layer writes key states, joystick values and the mouse; once per frame the player loop
// runs ProcessInput before the scripts and ResetFrameInput after rendering. Main thread only.
class InputManager : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(InputManager)
    static constexpr int kJoystickCount = 12;  // row 0 combines rows 1-11
    static constexpr int kJoystickAxisCount = 20;
    static constexpr int kMouseButtonCount = 7;

    explicit InputManager(MemoryLabel label);
    ~InputManager() override {}
    int GetClassID() const override { return kClassID; }
    void CheckConsistency() override { ClearFrameState(); }
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // Axis queries by exact name: the value of largest magnitude among the axes of that name (the
    // earlier axis on a tie), 0 when none has it.
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;

    // A code outside 0-569 is ignored.
    void SetKeyState(int32_t keyCode, bool down);
    // Held means down now or pressed during this frame, so a tap within one frame still counts.
    bool GetKey(int32_t keyCode) const;
    bool GetKeyDown(int32_t keyCode) const;
    bool GetKeyUp(int32_t keyCode) const;
    bool GetMouseButton(int button) const { return GetKey(MouseButtonKeyCode(button)); }
    bool GetMouseButtonDown(int button) const { return GetKeyDown(MouseButtonKeyCode(button)); }
    bool GetMouseButtonUp(int button) const { return GetKeyUp(MouseButtonKeyCode(button)); }
    void SetMouseButton(int button, bool down) { SetKeyState(MouseButtonKeyCode(button), down); }
    // -1 (no key) for a button outside 0-6.
    static int32_t MouseButtonKeyCode(int button);

    // Out-of-range indices are ignored on write and read as 0.
    void SetJoystickAxis(int joystick, int axis, float value);
    float GetJoystickAxis(int joystick, int axis) const;

    // Pixels, origin at the bottom-left of the screen.
    struct Vector2
    {
        float x = 0.0f;
        float y = 0.0f;
        bool operator==(const Vector2&) const = default;
    };
    const Vector2& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(Vector2 position) { m_MousePosition = position; }
    const Vector2& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(Vector2 delta) { m_MouseDelta = delta; }
    const Vector2& GetScrollDelta() const { return m_ScrollDelta; }
    void SetScrollDelta(Vector2 delta) { m_ScrollDelta = delta; }

    const std::string& GetInputString() const { return m_InputString; }
    const std::string& GetCompositionString() const { return m_CompositionString; }
    const Vector2& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(Vector2 position) { m_CompositionCursorPos = position; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }

    bool GetResetAxesRequested() const { return m_ResetAxesRequested; }
    void ClearResetAxesRequested() { m_ResetAxesRequested = false; }
    // The application's quit request (VornaEngine.Application::Quit); the player's quit request is
    // this flag of the loaded manager (QuitRequestOfLoadedManager, installed at class registration).
    bool GetQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool quit) { m_QuitRequested = quit; }
    static bool* QuitRequestOfLoadedManager();
    // Whether the platform layer sets the mouse buttons from the touches.
    bool GetMouseFromTouches() const { return m_MouseFromTouches; }
    void SetMouseFromTouches(bool enabled) { m_MouseFromTouches = enabled; }

    // Once per frame before the scripts: combines the joysticks into row 0, then updates every axis
    // in list order with the time manager's frame delta.
    void ProcessInput();
    // At the end of every frame: what lasts one frame (pressed, released, deltas, typed text).
    void ResetFrameInput();
    // Axis values, key sets, joystick values and deltas to 0; the mouse position and texts stay.
    void ClearFrameState();

    void MakeDefaultAxes();
    // Appends "Submit", "Submit" and "Cancel" to the list.
    static void AddSubmitCancelAxes(std::vector<InputAxis>& axes);

    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }
    std::vector<InputAxis>& GetAxes() { return m_Axes; }

private:
    using KeySet = std::bitset<kKeyCodeCount>;

    std::vector<InputAxis> m_Axes;
    KeySet m_KeysHeld;
    KeySet m_KeysPressed;
    KeySet m_KeysReleased;
    Vector2 m_MouseDelta;
    Vector2 m_ScrollDelta;
    Vector2 m_MousePosition;
    float m_JoystickAxes[kJoystickCount][kJoystickAxisCount] = {};
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2 m_CompositionCursorPos;
    bool m_ResetAxesRequested = false;
    int32_t m_IMECompositionMode = 0;
    bool m_QuitRequested = false;
    bool m_MouseFromTouches = true;
};

// The manager of slot 1; null while the global managers are not loaded.
InputManager* GetInputManager();
