#pragma once

// Game controllers as the host sees them: a list of connected pads in connection order, each read as
// an extended gamepad (two sticks, d-pad, four face buttons, shoulders and triggers) or a standard one
// (d-pad, face buttons and shoulders), and a pause button whose presses go to a handler set per pad.
// The windowed host installs SDL2's game controllers; otherwise scripted pads answer, which tests and
// scripted hosts connect and press. Main thread.

#include "Platform/Base/InstallSlot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace host
{
struct GamepadState
{
    bool extended = false;
    // Sticks and d-pad from -1 to 1, y up.
    float leftX = 0.0f, leftY = 0.0f;
    float rightX = 0.0f, rightY = 0.0f;
    float dpadX = 0.0f, dpadY = 0.0f;
    bool dpadUp = false, dpadRight = false, dpadDown = false, dpadLeft = false;
    bool a = false, b = false, x = false, y = false;
    bool leftShoulder = false, rightShoulder = false;
    bool leftTrigger = false, rightTrigger = false;
};

class GameControllerSource
{
public:
    // Called with the pad's identifier when its pause button is pressed.
    using PauseHandler = std::function<void(int64_t controller)>;

    virtual ~GameControllerSource() = default;
    // Loads the controller support; false when the host has none. Later calls answer the first result.
    virtual bool Load() = 0;
    // Takes in connections, disconnections and the pads' current state (and pause presses).
    virtual void Update() {}
    // Identifiers of the connected pads, in connection order.
    virtual std::vector<int64_t> GetControllers() = 0;
    virtual bool Read(int64_t controller, GamepadState& state) = 0;
    virtual bool HasPauseHandler(int64_t controller) = 0;
    virtual void SetPauseHandler(int64_t controller, PauseHandler handler) = 0;
};

class ScriptedGameControllers final : public GameControllerSource
{
public:
    void SetSupported(bool supported) { m_Supported = supported; }
    // A newly connected pad; its identifier.
    int64_t Connect(bool extended);
    void Disconnect(int64_t controller);
    // The state to report; `extended` is kept from the connection.
    void SetState(int64_t controller, const GamepadState& state);
    // Runs the pad's pause handler, as a press of its pause button does.
    void PressPause(int64_t controller);
    // Unsupported, no pads.
    void Reset();

    bool Load() override { return m_Supported; }
    std::vector<int64_t> GetControllers() override;
    bool Read(int64_t controller, GamepadState& state) override;
    bool HasPauseHandler(int64_t controller) override;
    void SetPauseHandler(int64_t controller, PauseHandler handler) override;

private:
    struct Pad
    {
        int64_t id;
        GamepadState state;
        PauseHandler pause;
    };
    Pad* Find(int64_t controller);

    bool m_Supported = false;
    int64_t m_NextId = 1;
    std::vector<Pad> m_Pads;
};

ScriptedGameControllers& GetScriptedGameControllers();
extern InstallSlot<GameControllerSource> gGameControllerSource;

// SDL2's game-controller support (SDL_INIT_GAMECONTROLLER): every joystick SDL knows as a game
// controller, read as an extended gamepad when it has a right stick and triggers; the start button is
// the pause button.
class SdlGameControllers final : public GameControllerSource
{
public:
    SdlGameControllers();
    ~SdlGameControllers() override;

    bool Load() override;
    void Update() override;
    std::vector<int64_t> GetControllers() override;
    bool Read(int64_t controller, GamepadState& state) override;
    bool HasPauseHandler(int64_t controller) override;
    void SetPauseHandler(int64_t controller, PauseHandler handler) override;

private:
    struct Pad;
    bool m_Tried = false;
    bool m_Loaded = false;
    std::vector<std::unique_ptr<Pad>> m_Pads;
};
}  // namespace host
