#include "Classes/Vorna/ShellPlayerServices.h"

#include "Classes/Vorna/PlayerShellEngine.h"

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
