#pragma once

// System.AppDomain's unhandled-exception event: handlers added to it hear of every managed exception
// that no managed code caught and that no native caller took through an exception-out argument. They
// run on the thread whose exception went unhandled, after the runtime's own report.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"

namespace dorvan
{
class UnhandledExceptionEventArgs : public Object
{
    DORVAN_CLASS(UnhandledExceptionEventArgs)
public:
    Object* m_ExceptionObject;
    bool m_IsTerminating;

    Object* GetExceptionObject() const { return m_ExceptionObject; }
};

using UnhandledExceptionEventHandler = DelegateOf<void(Object* sender, UnhandledExceptionEventArgs* args)>;

class AppDomain : public Object
{
    DORVAN_CLASS(AppDomain)
public:
    // The event's handlers; a registered static, so the collector sees them.
    static UnhandledExceptionEventHandler* s_UnhandledException;

    static void AddUnhandledException(UnhandledExceptionEventHandler* handler);
    static void RemoveUnhandledException(UnhandledExceptionEventHandler* handler);
    // Calls the handlers with (null, the event arguments). An exception a handler raises is reported
    // and ends the calls.
    static void RaiseUnhandledException(Object* exception, bool terminating);
};
}  // namespace dorvan
