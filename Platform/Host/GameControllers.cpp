/*
 * Two sources of game controllers stand behind one interface. The scripted one keeps its pads in a
 * process-wide object that callers fill by hand, and gGameControllerSource starts out on a
 * stateless forwarder to it. The SDL one polls: Load starts the subsystem, then each Update drops
 * detached pads, opens new ones and runs pause handlers on a fresh press of start. GetControllers
 * and the handler calls work on the pad list the last Update left, so an SDL pad is unknown until
 * Update has run after a successful Load.
 */
#include "Platform/Host/GameControllers.h"

#include <SDL.h>

#include <algorithm>

namespace host
{
// --- scripted pads ---

int64_t ScriptedGameControllers::Connect(bool extended)
{
    // Identifiers count up from 1 and are not handed out again, even after Reset, so a stale
    // identifier cannot match a later pad.
    Pad pad{m_NextId++, GamepadState(), nullptr};
    pad.state.extended = extended;
    m_Pads.push_back(pad);
    return pad.id;
}

void ScriptedGameControllers::Disconnect(int64_t controller)
{
    m_Pads.erase(std::remove_if(m_Pads.begin(), m_Pads.end(), [controller](const Pad& pad) { return pad.id == controller; }),
                 m_Pads.end());
}

// The pointer goes into m_Pads, so it holds only until Connect, Disconnect or Reset changes the
// vector.
ScriptedGameControllers::Pad* ScriptedGameControllers::Find(int64_t controller)
{
    for (Pad& pad : m_Pads)
        if (pad.id == controller)
            return &pad;
    return nullptr;
}

void ScriptedGameControllers::SetState(int64_t controller, const GamepadState& state)
{
    if (Pad* pad = Find(controller))
    {
        // The whole struct is overwritten below, and a caller's GamepadState has extended false by
        // default, so the pad's own flag is saved first and put back.
        const bool extended = pad->state.extended;
        pad->state = state;
        pad->state.extended = extended;
    }
}

void ScriptedGameControllers::PressPause(int64_t controller)
{
    Pad* pad = Find(controller);
    if (pad != nullptr && pad->pause)
    {
        // Calling a copy lets the handler disconnect its pad or replace itself without destroying
        // the function that is running.
        PauseHandler handler = pad->pause;
        handler(controller);
    }
}

void ScriptedGameControllers::Reset()
{
    m_Supported = false;
    // m_NextId is left as it is, so numbering goes on where it stopped.
    m_Pads.clear();
}

std::vector<int64_t> ScriptedGameControllers::GetControllers()
{
    std::vector<int64_t> ids;
    for (const Pad& pad : m_Pads)
        ids.push_back(pad.id);
    return ids;
}

bool ScriptedGameControllers::Read(int64_t controller, GamepadState& state)
{
    const Pad* pad = Find(controller);
    // For an unknown identifier the caller's state stays untouched and the result is false.
    if (pad != nullptr)
        state = pad->state;
    return pad != nullptr;
}

bool ScriptedGameControllers::HasPauseHandler(int64_t controller)
{
    const Pad* pad = Find(controller);
    return pad != nullptr && static_cast<bool>(pad->pause);
}

void ScriptedGameControllers::SetPauseHandler(int64_t controller, PauseHandler handler)
{
    // An empty handler clears the old one; for an unknown pad the handler is dropped.
    if (Pad* pad = Find(controller))
        pad->pause = std::move(handler);
}

ScriptedGameControllers& GetScriptedGameControllers()
{
    // Built on first use, so code running during static initialisation can already call this.
    static ScriptedGameControllers pads;
    return pads;
}

namespace
{
// Looks the scripted object up on each call instead of storing it, which leaves nothing to
// construct at run time and allows constinit below. Update stays the base's empty one, as it does
// for the scripted pads.
class ScriptedPadsForwarder final : public GameControllerSource
{
public:
    bool Load() override { return GetScriptedGameControllers().Load(); }
    std::vector<int64_t> GetControllers() override { return GetScriptedGameControllers().GetControllers(); }
    bool Read(int64_t controller, GamepadState& state) override
    {
        return GetScriptedGameControllers().Read(controller, state);
    }
    bool HasPauseHandler(int64_t controller) override { return GetScriptedGameControllers().HasPauseHandler(controller); }
    void SetPauseHandler(int64_t controller, PauseHandler handler) override
    {
        GetScriptedGameControllers().SetPauseHandler(controller, std::move(handler));
    }
};
constinit ScriptedPadsForwarder gScriptedPadsForwarder;
}  // namespace

// Constant initialisation means the slot already holds a source before any dynamic initialiser
// runs.
constinit InstallSlot<GameControllerSource> gGameControllerSource(&gScriptedPadsForwarder);

// --- SDL2 game controllers ---

struct SdlGameControllers::Pad
{
    // Owned by the pad: closed by Update once detached, otherwise by the destructor.
    SDL_GameController* controller = nullptr;
    SDL_JoystickID instance = -1;
    bool startWasDown = false;
    PauseHandler pause;
};

// Defined here because Pad is only declared in the header, and the vector of unique_ptr needs the
// complete type.
SdlGameControllers::SdlGameControllers() = default;

SdlGameControllers::~SdlGameControllers()
{
    for (const auto& pad : m_Pads)
        SDL_GameControllerClose(pad->controller);
    m_Pads.clear();
    // SDL counts subsystem starts, so only a successful one may be matched by a quit, after the
    // controllers are closed.
    if (m_Loaded)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlGameControllers::Load()
{
    // One attempt only: after a failure later calls return false without trying again.
    if (!m_Tried)
    {
        m_Tried = true;
        m_Loaded = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    return m_Loaded;
}

void SdlGameControllers::Update()
{
    if (!m_Loaded)
        return;
    SDL_GameControllerUpdate();
    // Pads that went away are dropped; new ones are added at the end, keeping connection order.
    m_Pads.erase(std::remove_if(m_Pads.begin(), m_Pads.end(),
                                [](const std::unique_ptr<Pad>& pad) {
                                    if (SDL_GameControllerGetAttached(pad->controller))
                                        return false;
                                    // remove_if tests each pad exactly once, so a detached
                                    // controller is closed once, just before its entry is dropped.
                                    SDL_GameControllerClose(pad->controller);
                                    return true;
                                }),
                 m_Pads.end());
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index)
    {
        if (!SDL_IsGameController(index))
            continue;
        // Device indexes shift as joysticks come and go; the instance identifier stays with the
        // connection, so pads are matched by it.
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        const bool known = std::any_of(m_Pads.begin(), m_Pads.end(),
                                       [instance](const std::unique_ptr<Pad>& pad) { return pad->instance == instance; });
        if (known)
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        // A controller that fails to open is not recorded, so the next Update tries it again.
        if (controller == nullptr)
            continue;
        auto pad = std::make_unique<Pad>();
        pad->controller = controller;
        pad->instance = instance;
        // Start already held when the pad is found does not count as a press.
        pad->startWasDown = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_START) != 0;
        m_Pads.push_back(std::move(pad));
    }
    // A press of start since the last update runs the pad's pause handler.
    for (const auto& pad : m_Pads)
    {
        const bool down = SDL_GameControllerGetButton(pad->controller, SDL_CONTROLLER_BUTTON_START) != 0;
        // Only the change from up to down counts: up, down, down, up over four updates gives one
        // press.
        const bool pressed = down && !pad->startWasDown;
        pad->startWasDown = down;
        if (pressed && pad->pause)
        {
            PauseHandler handler = pad->pause;
            handler(pad->instance);
        }
    }
}

std::vector<int64_t> SdlGameControllers::GetControllers()
{
    std::vector<int64_t> ids;
    for (const auto& pad : m_Pads)
        ids.push_back(pad->instance);
    return ids;
}

namespace
{
float StickValue(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    // The axis runs from -32768 to 32767, so the lowest value divides to slightly below -1 and is
    // clamped.
    return std::max(-1.0f, static_cast<float>(SDL_GameControllerGetAxis(controller, axis)) / 32767.0f);
}

bool ButtonDown(SDL_GameController* controller, SDL_GameControllerButton button)
{
    return SDL_GameControllerGetButton(controller, button) != 0;
}
}  // namespace

bool SdlGameControllers::Read(int64_t id, GamepadState& state)
{
    for (const auto& pad : m_Pads)
    {
        if (pad->instance != id)
            continue;
        SDL_GameController* c = pad->controller;
        state = GamepadState();
        state.extended = SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_RIGHTX) &&
                         SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        // SDL's sticks grow downwards; the pad's y grows upwards.
        state.leftX = StickValue(c, SDL_CONTROLLER_AXIS_LEFTX);
        // Fully up reads -32768, which becomes -1 and is negated to 1.
        state.leftY = -StickValue(c, SDL_CONTROLLER_AXIS_LEFTY);
        state.rightX = StickValue(c, SDL_CONTROLLER_AXIS_RIGHTX);
        state.rightY = -StickValue(c, SDL_CONTROLLER_AXIS_RIGHTY);
        state.dpadUp = ButtonDown(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
        state.dpadRight = ButtonDown(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        state.dpadDown = ButtonDown(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        state.dpadLeft = ButtonDown(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        // Opposite directions held together cancel to 0.
        state.dpadX = (state.dpadRight ? 1.0f : 0.0f) - (state.dpadLeft ? 1.0f : 0.0f);
        state.dpadY = (state.dpadUp ? 1.0f : 0.0f) - (state.dpadDown ? 1.0f : 0.0f);
        state.a = ButtonDown(c, SDL_CONTROLLER_BUTTON_A);
        state.b = ButtonDown(c, SDL_CONTROLLER_BUTTON_B);
        state.x = ButtonDown(c, SDL_CONTROLLER_BUTTON_X);
        state.y = ButtonDown(c, SDL_CONTROLLER_BUTTON_Y);
        state.leftShoulder = ButtonDown(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        state.rightShoulder = ButtonDown(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        // A trigger counts as pressed past half its travel.
        state.leftTrigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384;
        state.rightTrigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384;
        return true;
    }
    return false;
}

bool SdlGameControllers::HasPauseHandler(int64_t id)
{
    for (const auto& pad : m_Pads)
        if (pad->instance == id)
            return static_cast<bool>(pad->pause);
    return false;
}

// Instance identifiers are unique in m_Pads, so the handler is moved from at most once.
void SdlGameControllers::SetPauseHandler(int64_t id, PauseHandler handler)
{
    for (const auto& pad : m_Pads)
        if (pad->instance == id)
            pad->pause = std::move(handler);
}
}  // namespace host
