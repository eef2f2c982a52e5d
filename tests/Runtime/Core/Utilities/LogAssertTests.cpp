/*
 * Checks the text, kind and routing of error reports and console prints. The fixture installs
 * ConsoleRecorder's hook in gConsolePrintCallback, so whatever the print functions write lands in
 * one static list that the tests read back. The hook is a plain function with no object to keep
 * state in, which is why the recorder's state is static and has to be reset before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Records every console write (kind and formatted text) and decides whether it also reaches stdout.
struct ConsoleRecorder
{
    struct Line
    {
        int kind;
        std::string text;
    };
    static inline std::vector<Line> lines;
    // What the hook returns: 1 lets the text go on to standard output, 0 keeps it from there.
    static inline int answer = 0;
    static inline bool reportFromHook = false;

    static int Hook(int kind, const char* format, va_list args)
    {
        // The arguments can be read only during this call, so the text is formatted now and kept
        // as a string.
        lines.push_back({kind, VFormatToString(format, args)});
        // Reports while the outer report is still being printed. The outer line is already
        // recorded, so a nested report that got through would show up as a second line.
        if (reportFromHook)
            LogDiagnostic("nested", 0, "", 1, kLogModeError, 0, 0);
        return answer;
    }
};

class LogAssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConsoleRecorder::lines.clear();
        ConsoleRecorder::answer = 0;
        ConsoleRecorder::reportFromHook = false;
    }

    // Being a member, the hook is taken out again when the fixture is destroyed, also after a
    // failed ASSERT has left the test early.
    ScopedInstall<ConsolePrintCallback> m_Record{gConsolePrintCallback, &ConsoleRecorder::Hook};
};

TEST_F(LogAssertTest, ReportTextIsByteExact)
{
    LogDiagnostic("Failed", 0, "", 42, kLogModeError, 0, 0);
    // Only the error number differs from the report above: 0 leaves the "Error:" part out, 5 puts
    // "Error: 5" before the file name.
    LogDiagnostic("Failed", 5, "", 42, kLogModeError, 0, 0);
    LogDiagnostic("Bad", 0, "Source.cpp", -3, kLogModeError, 0, 0);
    ASSERT_EQ(ConsoleRecorder::lines.size(), 3u);
    EXPECT_EQ(ConsoleRecorder::lines[0].text, "Failed\n \n(Filename:  Line: 42)\n\n");
    EXPECT_EQ(ConsoleRecorder::lines[0].kind, kConsoleError);
    EXPECT_EQ(ConsoleRecorder::lines[1].text, "Failed\n \n(Error: 5 Filename:  Line: 42)\n\n");
    EXPECT_EQ(ConsoleRecorder::lines[2].text, "Bad\n \n(Filename: Source.cpp Line: -3)\n\n");
}

TEST_F(LogAssertTest, ReportReachesStandardOutputUnlessTheHookHandlesIt)
{
    ConsoleRecorder::answer = 1;
    testing::internal::CaptureStdout();
    LogDiagnostic("Failed", 0, "", 42, kLogModeError, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed\n \n(Filename:  Line: 42)\n\n");

    ConsoleRecorder::answer = 0;
    testing::internal::CaptureStdout();
    LogDiagnostic("Failed", 0, "", 42, kLogModeError, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ConsoleRecorder::lines.size(), 2u);
}

TEST(LogAssert, ConsoleKindFromModeFlags)
{
    struct Case
    {
        uint32_t mode;
        ConsoleKind kind;
    };
    // Flags can be combined, so the cases also fix which one wins: 0x202 joins the assert bit 0x2
    // and the warning bit 0x200 and counts as a warning, 0x204 joins the log bit 0x4 and the same
    // warning bit and counts as a log. No flag at all is an error.
    const Case cases[] = {
        {0x1, kConsoleError},   {0x11, kConsoleError},   {0x8011, kConsoleError}, {0x0, kConsoleError},
        {0x2, kConsoleAssert},  {0x200, kConsoleWarning}, {0x80, kConsoleWarning}, {0x202, kConsoleWarning},
        {0x4, kConsoleLog},     {0x400, kConsoleLog},     {0x204, kConsoleLog},    {0x804, kConsoleLog},
        {0x20104, kConsoleLog}, {0x4002, kConsoleAssert},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConsoleKindForMode(c.mode), c.kind) << std::hex << c.mode;
}

TEST_F(LogAssertTest, LogEntryHookAddsTraceAndMovesLineButCannotChangeMessage)
{
    ScopedInstall hook(gLogEntryCallback, [](std::string& message, std::string&, std::string& stackTrace, int,
                                             std::string& file, int& line, uint32_t, int) {
        message = "changed";
        stackTrace = "Trace.Method ()";
        file = "Script.cs";
        line = 7;
    });
    LogDiagnostic("Failed", 0, "", 42, kLogModeWarning, 12, 0);
    ASSERT_EQ(ConsoleRecorder::lines.size(), 1u);
    // The trace stands between the first line break and the space, which is why a report with an
    // empty trace has a line holding just a space.
    EXPECT_EQ(ConsoleRecorder::lines[0].text, "Failed\nTrace.Method () \n(Filename: Script.cs Line: 7)\n\n");
    EXPECT_EQ(ConsoleRecorder::lines[0].kind, kConsoleWarning);
}

TEST_F(LogAssertTest, ReportFromInsideAReportIsDropped)
{
    ConsoleRecorder::reportFromHook = true;
    LogDiagnostic("outer", 0, "", 1, kLogModeError, 0, 0);
    ASSERT_EQ(ConsoleRecorder::lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with "outer".
    EXPECT_EQ(ConsoleRecorder::lines[0].text.rfind("outer", 0), 0u);

    // The flag is cleared afterwards: the next report prints.
    ConsoleRecorder::reportFromHook = false;
    LogDiagnostic("next", 0, "", 1, kLogModeError, 0, 0);
    EXPECT_EQ(ConsoleRecorder::lines.size(), 2u);
}

TEST_F(LogAssertTest, PrintLogEntryWithoutStackTraceEndsAtMessage)
{
    // With a null trace the line break after the message goes too, so the text is "Exception \n"
    // and not "Exception\n \n" as with an empty one.
    PrintLogEntry("Exception", "", nullptr, 0, "", 0, kLogModeScriptException, 0, 0);
    ASSERT_EQ(ConsoleRecorder::lines.size(), 1u);
    EXPECT_EQ(ConsoleRecorder::lines[0].text, "Exception \n(Filename:  Line: 0)\n\n");
    EXPECT_EQ(ConsoleRecorder::lines[0].kind, kConsoleLog);
}

TEST_F(LogAssertTest, PrintConsoleIsPlainKind)
{
    PrintConsole("value %d", 3);
    ASSERT_EQ(ConsoleRecorder::lines.size(), 1u);
    EXPECT_EQ(ConsoleRecorder::lines[0].kind, kConsolePlain);
    EXPECT_EQ(ConsoleRecorder::lines[0].text, "value 3");
}

TEST_F(LogAssertTest, PrintTextByLinesSkipsEmptyLinesAndCutsLongOnes)
{
    PrintTextByLines("\r\nfirst line\n\nsecond\r\n", -1);
    ASSERT_EQ(ConsoleRecorder::lines.size(), 2u);
    EXPECT_EQ(ConsoleRecorder::lines[0].text, "first line\n");
    EXPECT_EQ(ConsoleRecorder::lines[1].text, "second\n");

    ConsoleRecorder::lines.clear();
    // Each piece holds up to 1023 characters and a line break, 1024 in all. Two pieces take 2046
    // of the 3000, and the remaining 954 with their break make 955.
    PrintTextByLines(std::string(3000, 'x').c_str(), -1);
    ASSERT_EQ(ConsoleRecorder::lines.size(), 3u);
    EXPECT_EQ(ConsoleRecorder::lines[0].text.size(), 1024u);
    EXPECT_EQ(ConsoleRecorder::lines[1].text.size(), 1024u);
    EXPECT_EQ(ConsoleRecorder::lines[2].text.size(), 955u);

    // A cut goes on right after the cut, also when a line break follows the cut.
    ConsoleRecorder::lines.clear();
    PrintTextByLines("abcd\nef", 2);
    ASSERT_EQ(ConsoleRecorder::lines.size(), 3u);
    EXPECT_EQ(ConsoleRecorder::lines[0].text, "ab\n");
    EXPECT_EQ(ConsoleRecorder::lines[1].text, "cd\n");
    EXPECT_EQ(ConsoleRecorder::lines[2].text, "ef\n");

    ConsoleRecorder::lines.clear();
    PrintTextByLines("\n\r\n", -1);
    EXPECT_TRUE(ConsoleRecorder::lines.empty());
}

// Plays the hook that was there before the captures. Its trace in a recorded line proves that it
// still ran.
void AddTrace(std::string&, std::string&, std::string& stackTrace, int, std::string&, int&, uint32_t, int)
{
    stackTrace = "Trace.Method ()";
}

// The tests' console capture: nested captures record in the innermost one, a log-entry hook installed
// before them still runs once per report, and each capture puts back the hooks it found.
TEST_F(LogAssertTest, ConsoleCapturesNestAndPutThePreviousHooksBack)
{
    ScopedInstall addTrace(gLogEntryCallback, &AddTrace);
    {
        ConsoleCapture outer;
        {
            ConsoleCapture inner;
            ReportWarning("inner", 1);
            ASSERT_EQ(inner.Reports().size(), 1u);
            EXPECT_EQ(inner.Reports()[0].message, "inner");
            EXPECT_EQ(inner.Reports()[0].mode, uint32_t(kLogModeWarning));
            EXPECT_EQ(inner.Lines(), std::vector<std::string>{"inner\nTrace.Method () \n(Filename:  Line: 1)\n\n"});
        }
        ReportError("outer", 2);
        // One line only: the report made within the inner capture was recorded there and not here
        // as well.
        EXPECT_EQ(outer.LinesContaining("Trace.Method ()"), 1);
        ASSERT_EQ(outer.Reports().size(), 1u);
        EXPECT_EQ(outer.Reports()[0].message, "outer");
    }
    EXPECT_EQ(gConsolePrintCallback.Get(), &ConsoleRecorder::Hook);
    EXPECT_EQ(gLogEntryCallback.Get(), &AddTrace);
    // The captures kept their lines to themselves, so nothing reached the fixture's recorder
    // underneath.
    EXPECT_TRUE(ConsoleRecorder::lines.empty());
}

TEST(FormatString, CapsLongResults)
{
    std::string longText(20000, 'a');
    std::string result = FormatToString("%s", longText.c_str());
    // A result that is too long is cut to its first 10239 characters, not dropped.
    EXPECT_EQ(result.size(), 10239u);
    EXPECT_EQ(result, longText.substr(0, 10239));
    EXPECT_EQ(FormatToString("%d-%s", 12, "x"), "12-x");
}

TEST(FormatString, IntToString)
{
    EXPECT_EQ(IntToString(0), "0");
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value has no
    // plain int literal.
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToString(2147483647), "2147483647");
}
}
