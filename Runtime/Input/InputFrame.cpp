/*
 * Connects the player loop to the input manager, screen manager and GUI event queue, looking each
 * manager up on every call so that a missing one simply skips its step.
 */
#include "Runtime/Input/InputFrame.h"

#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Graphics/ScreenManager.h"

void UpdateInputForFrame()
{
    if (InputManager* input = GetInputManager())
        input->ProcessInput();
}

void UpdateMouseInsideScreen()
{
    ScreenManager* screen = GetScreenManager();
    const InputManager* input = GetInputManager();
    if (screen == nullptr || input == nullptr)
        return;
    const auto& mouse = input->GetMousePosition();
    // On a 1920 wide screen x = 1920 still counts as inside and 1921 does not.
    screen->SetMouseInsideScreen(mouse.x >= 0.0f && mouse.x <= float(screen->GetWidth()) && mouse.y >= 0.0f &&
                                 mouse.y <= float(screen->GetHeight()));
}

bool IsInputResetRequested()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetResetAxesRequested();
}

void ResetInputFrameState()
{
    if (InputManager* input = GetInputManager())
        input->ResetFrameInput();
    // The queue exists without an input manager, so it is emptied either way.
    GetGUIEventQueue().Clear();
}

void ResetInputAxes()
{
    if (InputManager* input = GetInputManager())
        input->ClearFrameState();
}
