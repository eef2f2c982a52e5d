/*
 * Keeps the handlers of the unhandled-exception event as one combined delegate in a static field
 * and calls it when an exception is raised to it. Adding and removing replace that static with the
 * result of Combine or Remove. The descriptions at the end give the event and its arguments their
 * managed names.
 */
#include "Platform/Dorvan/CoreLibrary/AppDomain.h"

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/RuntimeInternal.h"

#include <string>

namespace dorvan
{
UnhandledExceptionEventHandler* AppDomain::s_UnhandledException = nullptr;

void AppDomain::AddUnhandledException(UnhandledExceptionEventHandler* handler)
{
    StaticClass();  // describes the class, which registers the static with the collector
    s_UnhandledException = Combine(s_UnhandledException, handler);
}

void AppDomain::RemoveUnhandledException(UnhandledExceptionEventHandler* handler)
{
    s_UnhandledException = Remove(s_UnhandledException, handler);
}

void AppDomain::RaiseUnhandledException(Object* exception, bool terminating)
{
    // Read once, so the null test and the call use the same delegate even if a handler adds or
    // removes another meanwhile.
    UnhandledExceptionEventHandler* handlers = s_UnhandledException;
    if (handlers == nullptr)
        return;
    try
    {
        // Created inside the try, so a managed exception raised here is reported like one from a
        // handler.
        auto* args = New<UnhandledExceptionEventArgs>();
        args->m_ExceptionObject = exception;
        args->m_IsTerminating = terminating;
        handlers->Invoke(nullptr, args);
    }
    catch (const ManagedThrow& thrown)
    {
        Exception* raised = thrown.Get();
        const std::string message = "Exception in an unhandled-exception handler: " +
                                    raised->GetClass()->FullName() + ": " + ToUtf8(raised->GetMessage());
        // Reported rather than thrown on, as this code already serves an exception that nobody
        // caught.
        ReportDiagnostic(platform::StatusCode::kFailed, message);
    }
}

DORVAN_DEFINE_CLASS(UnhandledExceptionEventArgs, "System", "UnhandledExceptionEventArgs", kCoreLibraryName, Object)
{
    c.Field("_exception", &UnhandledExceptionEventArgs::m_ExceptionObject, kFieldPrivate);
    c.Field("_isTerminating", &UnhandledExceptionEventArgs::m_IsTerminating, kFieldPrivate);
    c.Method<&UnhandledExceptionEventArgs::GetExceptionObject>("get_ExceptionObject");
}

DORVAN_DEFINE_CLASS(AppDomain, "System", "AppDomain", kCoreLibraryName, Object)
{
    c.StaticField("UnhandledException", &AppDomain::s_UnhandledException, kFieldPrivate);
    c.Method<&AppDomain::AddUnhandledException>("add_UnhandledException");
    c.Method<&AppDomain::RemoveUnhandledException>("remove_UnhandledException");
}
}  // namespace dorvan
