/*
 * Checks how native code raises managed exceptions, how a caught exception becomes log text, and
 * how managed stack traces get attached to log entries. The trace helpers that the bridge calls
 * are the test image's own classes, so a test sets fields of the shared Behaviour() state first
 * and then looks at what the bridge made of the answer. Results are read from the caught
 * exception, from output strings or from a ConsoleCapture, which has to exist before the call it
 * listens to. The trap test at the end uses no fixture: it ends a process and depends only on
 * which thread counts as the main one.
 */
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/UnhandledExceptionInternalCalls.h"
#include "tests/Runtime/Scripting/ScriptingTestSupport.h"

#include <csignal>
#include <functional>
#include <string>
#include <thread>

using namespace scriptingtest;

namespace
{
class ScriptingExceptionsTest : public ScriptingBridgeTest
{
protected:
    void SetUp() override
    {
        // The base set-up starts the runtime and registers the test image, so it has to come
        // before the manager is loaded.
        ScriptingBridgeTest::SetUp();
        LoadManager();
    }
    // The class name and message of what the call raised; empty names when it raised nothing.
    static std::pair<std::string, std::string> Raised(const std::function<void()>& call)
    {
        // Only a ManagedThrow is turned into a result; a C++ exception of another type passes
        // through and fails the test.
        try
        {
            call();
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            dorvan::Exception* exception = thrown.Get();
            return {ScriptingClassGetName(ScriptingObjectGetClass(exception)), dorvan::ToUtf8(exception->GetMessage())};
        }
        return {};
    }
};

TEST_F(ScriptingExceptionsTest, EachRaiseThrowsItsClassWithTheFormattedMessage)
{
    // The text holds format specifiers to show that an argument is copied literally. Used as a
    // format itself, its %s and %d would read arguments that were never passed and its %n would
    // write through one.
    const std::string scriptText = "%s%n%d";
    struct Case
    {
        const char* what;
        std::function<void()> raise;
        const char* className;
        std::string message;
    };
    // The rows cover both ways of raising: directly with a format or a message, and through the
    // null checks, whose message is the literal text "(null)".
    const Case cases[] = {
        {"engine", [] { RaiseVornaException("%s", ""); }, "VornaException", ""},
        {"null format", [] { RaiseNullReferenceExceptionFormat("no %s", "crop"); }, "NullReferenceException", "no crop"},
        {"argument", [&] { RaiseArgumentException("bad name %s", scriptText.c_str()); }, "ArgumentException",
         "bad name %s%n%d"},
        {"null", [] { RaiseNullReferenceException(nullptr); }, "NullReferenceException", ""},
        {"null check", [] { ScriptingNullCheck(nullptr); }, "NullReferenceException", "(null)"},
        {"null value check", [] { ScriptingNullCheckValue(nullptr); }, "NullReferenceException", "(null)"},
    };
    for (const Case& test : cases)
    {
        const auto raised = Raised(test.raise);
        EXPECT_EQ(raised.first, test.className) << test.what;
        EXPECT_EQ(raised.second, test.message) << test.what;
    }
    // A pointer that is not null comes back unchanged, so the check can wrap an expression in
    // place.
    int value = 3;
    EXPECT_EQ(ScriptingNullCheckValue(&value), &value);
}

TEST_F(ScriptingExceptionsTest, ALongMessageIsCutToTheBuffer)
{
    // The text is 100 characters longer than the buffer. The terminator takes one place, so buffer
    // size minus one characters remain.
    const std::string longText(kScriptingExceptionMessageBufferSize + 100, 'x');
    const auto raised = Raised([&] { RaiseArgumentException("%s", longText.c_str()); });
    EXPECT_EQ(raised.second.size(), size_t(kScriptingExceptionMessageBufferSize - 1));
}

TEST_F(ScriptingExceptionsTest, ALoggedExceptionShowsItsMessageAndPostprocessedTrace)
{
    // The exception is created but never thrown; its trace is the fixed "Farmer.Harvest ()" that
    // the test image answers for any exception.
    ScriptingExceptionPtr exception = dorvan_create_exception_by_name(ScriptingGetCorlibImage(), "System",
                                                                      "ArgumentException", "weeds");
    ConsoleCapture console;
    LogScriptingException(exception, 7, "Harvest failed: ");
    EXPECT_TRUE(console.Contains("Harvest failed: weeds\nFarmer.Harvest ()")) << console.Text();
    EXPECT_TRUE(console.Contains("(Filename: currently not available on dorvan Line: -1)")) << console.Text();
    // The fixture zeroes this count before the manager loads, so the 1 covers loading and logging
    // together.
    EXPECT_EQ(Behaviour().setProjectFolderCalls, 1);
    EXPECT_EQ(Behaviour().projectFolder, "DORVANTOBEIMPLEMENTED");

    // This second extraction from the same exception must not hand the folder over again. It also
    // shows the raw and the processed trace kept side by side.
    ScriptingExceptionInfo info;
    ScriptingExtractExceptionInfo(exception, info);
    EXPECT_EQ(info.message, "weeds");
    EXPECT_EQ(info.stackTrace, "Farmer.Harvest ()");
    EXPECT_EQ(info.processedStackTrace, "processed: Farmer.Harvest ()");
    EXPECT_EQ(Behaviour().setProjectFolderCalls, 1) << "the project folder is handed over once";
}

TEST_F(ScriptingExceptionsTest, FailuresInsideTheTraceMachineryAreReportedNotRaised)
{
    ScriptingExceptionPtr exception = dorvan_create_exception_by_name(ScriptingGetCorlibImage(), "System",
                                                                      "ArgumentException", "weeds");
    Behaviour().failExtractString = true;
    {
        // The enclosing block ends this capture before the second failure is set up, so each
        // capture sees the output of one failure.
        ConsoleCapture console;
        ScriptingExceptionInfo info;
        ScriptingExtractExceptionInfo(exception, info);
        EXPECT_EQ(info.message, "");
        EXPECT_EQ(info.line, -1);
        // The class named in the report is that of the exception raised during extraction, not the
        // ArgumentException being examined.
        EXPECT_EQ(console.LinesContaining("Couldn't extract exception string from exception (another exception of "
                                          "class 'NotSupportedException' was thrown while processing the stack trace)"),
                  1);
    }
    // Extraction is made to work again so that postprocessing is the only step that can fail
    // below.
    Behaviour().failExtractString = false;
    Behaviour().failPostprocess = true;
    ConsoleCapture console;
    // The output starts with a known text, so a write on the failure path would show.
    std::string processed = "unchanged";
    ScriptingPostprocessStackTrace("trace", processed);
    EXPECT_EQ(processed, "unchanged");
    EXPECT_TRUE(console.Contains("Failed to postprocess stacktrace\n"));
}

TEST_F(ScriptingExceptionsTest, TheLogHookAttachesTheManagedTraceOnTheMainThreadOnly)
{
    Behaviour().currentStackTrace = "Farmer.Update ()";
    struct Case
    {
        const char* what;
        uint32_t mode;
        bool onMainThread;
        const char* stackTrace;
        const char* processed;
    };
    const Case cases[] = {
        {"engine error", kLogModeError, true, "Farmer.Update ()\n[Fields.cpp line 12]",
         "processed: Farmer.Update ()\n[Fields.cpp line 12]"},
        {"script log", kLogModeLogAlt | kLogModeDontAddFileLine, true, "Farmer.Update ()", "processed: Farmer.Update ()"},
        {"no trace wanted", kLogModeError | kLogModeDontExtractStackTrace, true, "", ""},
        {"other thread", kLogModeError, false, "", ""},
    };
    for (const Case& test : cases)
    {
        std::string message = "msg";
        std::string processed;
        std::string stackTrace;
        std::string file = "Fields.cpp";
        int line = 12;
        // The hook captures the locals by reference. On the other thread this works because join()
        // returns before the strings are read or go out of scope.
        auto hook = [&] { ExtractStackTraceForLog(message, processed, stackTrace, 0, file, line, test.mode, 0); };
        if (test.onMainThread)
            hook();
        else
            std::thread(hook).join();
        EXPECT_EQ(stackTrace, test.stackTrace) << test.what;
        EXPECT_EQ(processed, test.processed) << test.what;
    }

    // A trace longer than an exception message's buffer keeps all of it and its suffix.
    const std::string deep(6000, 'x');
    Behaviour().currentStackTrace = deep;
    std::string message = "msg", processed, stackTrace, file = "Fields.cpp";
    int line = 12;
    ExtractStackTraceForLog(message, processed, stackTrace, 0, file, line, kLogModeError, 0);
    EXPECT_EQ(stackTrace, deep + "\n[Fields.cpp line 12]");
}

TEST_F(ScriptingExceptionsTest, AnEmptyOrFailedTraceLeavesTheEntryAlone)
{
    // The fixture reset currentStackTrace, so the first call gets an empty managed trace. The text
    // in processed shows whether the hook wrote to it.
    std::string message = "msg";
    std::string processed = "before";
    std::string stackTrace;
    std::string file;
    int line = 0;
    ExtractStackTraceForLog(message, processed, stackTrace, 0, file, line, kLogModeError, 0);
    EXPECT_EQ(processed, "before");
    EXPECT_EQ(stackTrace, "");

    // The managed helper now raises. The hook has to catch that and report it, since an escaping
    // ManagedThrow would fail the test.
    Behaviour().failExtractStackTrace = true;
    ConsoleCapture console;
    ExtractStackTraceForLog(message, processed, stackTrace, 0, file, line, kLogModeError, 0);
    EXPECT_EQ(processed, "before");
    EXPECT_TRUE(console.Contains("Failed to extract dorvan stacktrace from Log message\n"));
}

// A managed exception that reached the top of the main thread ends the process with a trap; on any other
// thread the handler returns.
TEST(UnhandledExceptionHandlerDeathTest, TrapsOnTheMainThreadOnly)
{
    // Reaching the next statement is the check here: a trap on this thread would end the whole
    // test process.
    std::thread([] { UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler(); }).join();
    // The statement runs in a child process, so the main thread ID set in it does not change the
    // parent's. It is set to the thread that then calls the handler, which makes the trap apply.
    EXPECT_EXIT(
        {
            Thread::SetMainThreadID(Thread::GetCurrentThreadID());
            UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();
        },
        testing::KilledBySignal(SIGILL), "");
}

}  // namespace
