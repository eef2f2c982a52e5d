#include "Scripts/Engine/Diagnostics/UnhandledExceptionHandler.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Runtime/Core/Threads/Thread.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace
{
using VornaEngine::UnhandledExceptionHandler;

class Thrower : public dorvan::Object
{
    DORVAN_CLASS(Thrower)
public:
    static void Fail() { dorvan::Raise<dorvan::FormatException>("not a number"); }
};
DORVAN_DEFINE_CLASS(Thrower, "Game", "Thrower", "Game", dorvan::Object)
{
    c.Method<&Thrower::Fail>("Fail");
}

int g_Heard = 0;
void Hear(dorvan::Object*, dorvan::UnhandledExceptionEventArgs* args)
{
    if (dorvan::IsInstanceOf(args->GetExceptionObject(), dorvan::FormatException::StaticClass()))
        ++g_Heard;
}

dorvan::Exception* Chain()
{
    auto* innermost = dorvan::CreateException(dorvan::ArgumentException::StaticClass(), "no seed");
    auto* middle = dorvan::CreateException(dorvan::InvalidOperationException::StaticClass(), "cannot sow");
    middle->m_InnerException = innermost;
    auto* outer = dorvan::CreateException(dorvan::NotSupportedException::StaticClass(), "field closed");
    outer->m_InnerException = middle;
    return outer;
}

// The domain's event for the time of a test, empty at its start: the handlers other tests installed (every
// script manager's start registers the engine's catcher, which ends the process on the main thread) are
// put back when it ends.
class UnhandledExceptionEventScope
{
public:
    UnhandledExceptionEventScope() : m_Saved(std::exchange(dorvan::AppDomain::s_UnhandledException, nullptr)) {}
    ~UnhandledExceptionEventScope() { dorvan::AppDomain::s_UnhandledException = m_Saved; }
    UnhandledExceptionEventScope(const UnhandledExceptionEventScope&) = delete;
    UnhandledExceptionEventScope& operator=(const UnhandledExceptionEventScope&) = delete;

private:
    dorvan::UnhandledExceptionEventHandler* m_Saved;
};

// An uncaught exception on a worker thread goes through the runtime's event to the handler, which logs
// the chain and returns there (only the main thread ends the process).
TEST(UnhandledExceptionHandlerTest, AWorkerThreadsExceptionChainIsLoggedAndTheProcessGoesOn)
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    UnhandledExceptionEventScope event;
    UnhandledExceptionHandler::RegisterUECatcher();
    ConsoleCapture capture;
    std::thread worker([] {
        DorvanThread* attached = dorvan_thread_attach(dorvan_current_domain());
        {
            auto* args = dorvan::New<dorvan::UnhandledExceptionEventArgs>();
            args->m_ExceptionObject = Chain();
            dorvan::AppDomain::s_UnhandledException->Invoke(nullptr, args);
            args->m_ExceptionObject = dorvan::NewStringUtf8("not an exception");
            dorvan::AppDomain::s_UnhandledException->Invoke(nullptr, args);
        }
        dorvan_thread_detach(attached);
    });
    worker.join();
    EXPECT_EQ(capture.LinesContaining("Unhandled Exception: System.NotSupportedException: field closed"), 1);
    EXPECT_EQ(capture.LinesContaining("Inner Exception: System.InvalidOperationException: cannot sow"), 1);
    EXPECT_EQ(capture.LinesContaining("Inner Exception: System.ArgumentException: no seed"), 1);
    EXPECT_EQ(capture.LinesContaining("Exception"), 3) << "an object that is not an exception is not logged";
}

// Each script manager's start registers the catcher again (an engine restarted in the same process): it stays
// on the event once, beside the handlers others added, and reports an exception once.
TEST(UnhandledExceptionHandlerTest, RegisteringAgainKeepsOneCatcherOnTheEvent)
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    g_Heard = 0;
    UnhandledExceptionEventScope event;
    UnhandledExceptionHandler::RegisterUECatcher();
    dorvan::AppDomain::AddUnhandledException(dorvan::UnhandledExceptionEventHandler::Bind<&Hear>());
    UnhandledExceptionHandler::RegisterUECatcher();
    UnhandledExceptionHandler::RegisterUECatcher();
    ConsoleCapture capture;
    std::thread worker([] {
        DorvanThread* attached = dorvan_thread_attach(dorvan_current_domain());
        {
            auto* args = dorvan::New<dorvan::UnhandledExceptionEventArgs>();
            args->m_ExceptionObject = dorvan::CreateException(dorvan::FormatException::StaticClass(), "not a number");
            dorvan::AppDomain::s_UnhandledException->Invoke(nullptr, args);
        }
        dorvan_thread_detach(attached);
    });
    worker.join();
    EXPECT_EQ(capture.LinesContaining("Unhandled Exception: System.FormatException: not a number"), 1);
    EXPECT_EQ(g_Heard, 1) << "the other handler stays";
}

TEST(UnhandledExceptionHandlerTest, TheRuntimeRaisesTheEventForAnExceptionNobodyTakes)
{
    g_Heard = 0;
    UnhandledExceptionEventScope event;
    dorvan::AppDomain::AddUnhandledException(dorvan::UnhandledExceptionEventHandler::Bind<&Hear>());
    ConsoleCapture capture;
    DorvanMethod* fail = reinterpret_cast<DorvanMethod*>(
        const_cast<dorvan::Method*>(dorvan::FindMethod(Thrower::StaticClass(), "Fail", 0, 0)));
    ASSERT_NE(fail, nullptr);
    dorvan_runtime_invoke(fail, nullptr, nullptr, nullptr);  // no exception-out argument, no managed caller
    EXPECT_EQ(g_Heard, 1);
}
}  // namespace
