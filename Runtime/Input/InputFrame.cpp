#include "Runtime/Input/InputFrame.h"

#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"

void UpdateInputForFrame()
{
    if (InputManager* input = GetInputManager())
        input->ProcessInput();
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
    GetGUIEventQueue().Clear();
}

void ResetInputAxes()
{
    if (InputManager* input = GetInputManager())
        input->ClearFrameState();
}
