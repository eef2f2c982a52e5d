#include "Platform/Host/ApplicationLifeCycle.h"

namespace host
{
void ApplicationLifeCycle::Activate()
{
    EnterForeground();
    if (m_Active || m_Terminated)
        return;
    m_Active = true;
    m_Delegate.DidBecomeActive();
}

void ApplicationLifeCycle::Deactivate()
{
    if (!m_Active || m_Terminated)
        return;
    m_Active = false;
    m_Delegate.WillResignActive();
}

void ApplicationLifeCycle::EnterBackground()
{
    Deactivate();
    if (m_InBackground || m_Terminated)
        return;
    m_InBackground = true;
    m_Delegate.DidEnterBackground();
}

void ApplicationLifeCycle::EnterForeground()
{
    if (!m_InBackground || m_Terminated)
        return;
    m_InBackground = false;
    m_Delegate.WillEnterForeground();
}

void ApplicationLifeCycle::MemoryWarning()
{
    if (!m_Terminated)
        m_Delegate.DidReceiveMemoryWarning();
}

void ApplicationLifeCycle::Terminate()
{
    if (m_Terminated)
        return;
    m_Terminated = true;
    m_Delegate.WillTerminate();
}
} // namespace host
