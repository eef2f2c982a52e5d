/*
 * Lets the OpenGL ES devices move the main display's context between threads: acquiring finds it
 * through the display manager, releasing drops whichever context the calling thread holds.
 */
#include "Classes/Vorna/GLESContextHooks.h"

#include "Classes/Vorna/DisplayManager.h"
#include "Platform/Host/GLContext.h"

namespace
{
// Null without a display manager, and acquiring then does nothing.
host::GLContext* MainDisplayContext()
{
    const DisplayManager* manager = gDisplayManager.Get();
    return manager != nullptr ? manager->GetMainDisplay().GetLayer() : nullptr;
}
}

bool PlatformIsGfxDeviceValid()
{
    return true;
}

bool PlatformCheckGfxDeviceReset(bool* resetNeeded)
{
    *resetNeeded = false;
    return true;
}

void GLESAcquireContextForThread()
{
    if (host::GLContext* context = MainDisplayContext())
        context->MakeCurrent();
}

void GLESReleaseContextForThread()
{
    if (host::GLContext* context = host::GLContext::GetCurrent())
        context->ReleaseCurrent();
}

void PlatformGLESNoOpHook(void*)
{
}
