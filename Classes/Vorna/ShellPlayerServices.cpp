#include "Classes/Vorna/ShellPlayerServices.h"

#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/PlatformInputStores.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Runtime/Camera/CameraFrameSteps.h"
#include "Runtime/Input/InputFrame.h"

void ShellPlayerServices::UpdateInput()
{
    UpdateInputForFrame();
}

bool ShellPlayerServices::IsInputResetRequested()
{
    return ::IsInputResetRequested();
}

void ShellPlayerServices::ResetInputFrameState()
{
    ::ResetInputFrameState();
}

void ShellPlayerServices::ResetInputAxes()
{
    ::ResetInputAxes();
}

void ShellPlayerServices::HideKeyboard()
{
    HideTouchKeyboard();
}

void ShellPlayerServices::StopMotionServices()
{
    ShutdownPlatformServices();
}

void ShellPlayerServices::DeliverPlatformEvents()
{
    m_Engine.DeliverPlatformEvents();
}

void ShellPlayerServices::DeliverNativeMessages()
{
    m_Engine.DeliverNativeMessages();
}

void ShellPlayerServices::PresentFrame()
{
    m_Engine.PresentClearedFrame();
}

void ShellPlayerServices::UpdateQueuedRenderers()
{
    ::UpdateQueuedRenderers();
}

void ShellPlayerServices::NotifyInvisibleRenderers()
{
    ::NotifyInvisibleRenderers();
}

void ShellPlayerServices::RenderCameras()
{
    RenderAllCameras();
}

void ShellPlayerServices::DestroyIntermediateRenderers()
{
    DestroySceneIntermediateRenderers();
}
