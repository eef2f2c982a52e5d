/*
 * Checks how managed stack traces are cleaned and formatted, how an exception chain is turned into
 * a message and a trace, and what the engine's own exception sets in its constructors. Cleaning
 * depends on a static project folder, which the fixture sets before each of its tests and resets
 * to null afterwards. The traces are plain text written in the tests, so most expectations are
 * exact strings, including the newline that ends each kept line.
 */
#include "Scripts/Engine/Diagnostics/StackTraceUtility.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using dorvan::NewStringUtf8;
using dorvan::ToUtf8;
using VornaEngine::StackTraceUtility;

std::string Clean(const std::string& trace, bool strip)
{
    return ToUtf8(StackTraceUtility::PostprocessStacktrace(NewStringUtf8(trace), strip));
}

// The project folder is static and would outlive a test. Resetting it in TearDown keeps it from
// shortening paths in tests that run later in the same process.
class StackTraceTest : public ::testing::Test
{
protected:
    void SetUp() override { StackTraceUtility::SetProjectFolder(NewStringUtf8("/proj/")); }
    void TearDown() override { StackTraceUtility::s_ProjectFolder = nullptr; }
};

TEST_F(StackTraceTest, CleaningDropsRuntimeNoiseAndRewritesLocations)
{
    struct Case
    {
        const char* trace;
        bool strip;
        const char* cleaned;
    };
    // In the second case the leading "at " and the bracketed offset go, "in: /proj/Crop.cs:12"
    // turns into "(at Crop.cs:12)", and the project folder is cut from the path. With strip on, a
    // line in square brackets is dropped and the text ends at the end-of-stack marker. Of two
    // System lines in a row just the second stays, without its location, but a System line that
    // ends the trace keeps it. Backslashes in a path become forward slashes.
    const Case cases[] = {
        {"  \n\t\n", true, ""},
        {"at Farm.Crop:Grow() [0x0001c] in: /proj/Crop.cs:12", false, "Farm.Crop:Grow() (at Crop.cs:12)\n"},
        {"Farm.Crop:Grow() [0x0001c", false, "Farm.Crop:Grow() [0x0001c\n"},  // no closing bracket
        {"(native frame) foo\nFarm.A:B()", true, "Farm.A:B()\n"},
        {"Farm.A:B() (wrapper native-call)\nFarm.C:D() (missing method)\nFarm.E:F()", false, "Farm.E:F()\n"},
        {"[ignored frame]\nFarm.A:B()", true, "Farm.A:B()\n"},
        {"[ignored frame]\nFarm.A:B()", false, "[ignored frame]\nFarm.A:B()\n"},
        {"Farm.A:B()\n--- end of managed stack\nFarm.C:D()", true, "Farm.A:B()\n"},
        {"Farm.A:B()\n--- end of managed stack\nFarm.C:D()", false, "Farm.A:B()\n--- end of managed stack\nFarm.C:D()\n"},
        {"System.X:Y() (at a.cs:1)\nSystem.Z:W() (at b.cs:2)\nFarm.A:B()", true, "System.Z:W()\nFarm.A:B()\n"},
        {"Farm.A:B()\nSystem.Z:W() (at b.cs:2)", true, "Farm.A:B()\nSystem.Z:W() (at b.cs:2)\n"},  // last piece
        {"Farm.A:B() in: C:\\proj\\x.cs:3 <unknown file>", false, "Farm.A:B() (at C:/proj/x.cs:3)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Clean(c.trace, c.strip), c.cleaned) << c.trace;
    // A null trace gives an empty string, not null and not an exception.
    EXPECT_EQ(ToUtf8(StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");
}

TEST_F(StackTraceTest, CleaningBeforeTheProjectFolderIsSetLeavesFileNamesAlone)
{
    StackTraceUtility::s_ProjectFolder = nullptr;
    // With no folder to cut, the location is still rewritten to the "(at ...)" form but keeps its
    // full path.
    EXPECT_EQ(Clean("Farm.A:B() in: /proj/a.cs:1", false), "Farm.A:B() (at /proj/a.cs:1)\n");
}

dorvan::Exception* NewException(const char* message, dorvan::Exception* inner = nullptr)
{
    auto* exception = dorvan::CreateException(dorvan::InvalidOperationException::StaticClass(), message);
    exception->m_InnerException = inner;
    return exception;
}

TEST_F(StackTraceTest, AnExceptionChainGivesTheInnermostMessageAndTheInnerTracesFirst)
{
    // The inner exception carries the useful text and the outer one a blank message, so the result
    // shows that the message comes from the innermost one. The trace runs the same way: the inner
    // frames, a line naming the outer class, then the outer frames.
    dorvan::Exception* inner = NewException("rotten");
    inner->m_StackTrace = NewStringUtf8("Farm.Crop:Rot()");
    dorvan::Exception* outer = NewException("  ", inner);
    outer->m_StackTrace = NewStringUtf8("Farm.Barn:Store()");
    dorvan::String* message = nullptr;
    dorvan::String* trace = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, trace);
    EXPECT_EQ(ToUtf8(message), "InvalidOperationException: rotten");
    EXPECT_EQ(ToUtf8(trace), "Farm.Crop:Rot()\nRethrown as InvalidOperationException\nFarm.Barn:Store()\n")
        << "a blank message gives the class name alone; outside managed code the current stack is empty";

    StackTraceUtility::ExtractStringFromExceptionInternal(inner, message, trace);
    // The text form is the message line followed by the exception's own trace, with no rethrown
    // line because nothing wraps this one.
    EXPECT_EQ(ToUtf8(StackTraceUtility::ExceptionToText(inner)), "InvalidOperationException: rotten\nFarm.Crop:Rot()\n");
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>(
        [&] { StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, message, trace); }));
    // An object that is not an exception is refused with the same exception class as null.
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>(
        [&] { StackTraceUtility::ExtractStringFromExceptionInternal(NewStringUtf8("x"), message, trace); }));
}

TEST_F(StackTraceTest, FramesAreFormattedOnePerLineAndFrameworkLinesAreKnown)
{
    // "NoClass" has no colon between a class and a method, so it is left out and the frames around
    // it close up.
    EXPECT_EQ(StackTraceUtility::FormatStackFrames("Farm.Crop:Grow(System.Int32)\nNoClass\nFarm.Barn:Store()"),
              "Farm.Crop:Grow(System.Int32)\nFarm.Barn:Store()\n");
    EXPECT_TRUE(StackTraceUtility::IsFrameworkFrameLine(NewStringUtf8("System.String:Concat()")));
    EXPECT_FALSE(StackTraceUtility::IsFrameworkFrameLine(NewStringUtf8("Farm.A:B()")));
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([] { StackTraceUtility::IsFrameworkFrameLine(nullptr); }));

    // The engine's way in: a trace asked for from inside an invoked method leaves that method out.
    DorvanMethod* extract = reinterpret_cast<DorvanMethod*>(const_cast<dorvan::Method*>(
        dorvan::FindMethod(StackTraceUtility::StaticClass(), "ExtractStackTrace", 0, 0)));
    // Asserted, not just expected, because the method is invoked below.
    ASSERT_NE(extract, nullptr);
    // These methods take one, three and two parameters. The count of -1 leaves the number open, so
    // one loop can look all of them up by name.
    for (const char* name : {"SetProjectFolder", "ExtractStringFromExceptionInternal", "PostprocessStacktrace"})
        EXPECT_NE(dorvan::FindMethod(StackTraceUtility::StaticClass(), name, -1, 0), nullptr) << name;
    DorvanException* exception = nullptr;
    auto* trace = reinterpret_cast<dorvan::String*>(dorvan_runtime_invoke(extract, nullptr, nullptr, &exception));
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(ToUtf8(trace), "");
}

TEST(VornaExceptionTest, ConstructorsSetTheMessageAndInnerException)
{
    auto* plain = dorvan::New<VornaEngine::VornaException>();
    // New makes the object and the managed constructor is then called as an ordinary method, so a
    // test can choose which one runs.
    plain->CtorDefault();
    EXPECT_EQ(ToUtf8(plain->GetMessage()), VornaEngine::VornaException::kDefaultMessage);
    auto* wrapped = dorvan::New<VornaEngine::VornaException>();
    wrapped->CtorWithInner(NewStringUtf8("outer"), plain);
    EXPECT_EQ(wrapped->GetInnerException(), plain);
    // The code has its top bit set, so it is compared as unsigned. Both constructors have to leave
    // the same value.
    EXPECT_EQ(static_cast<uint32_t>(plain->m_HResult), 0x80004003u);
    EXPECT_EQ(static_cast<uint32_t>(wrapped->m_HResult), 0x80004003u);
    EXPECT_TRUE(dorvan::IsSubclassOf(VornaEngine::VornaException::StaticClass(), dorvan::Exception::StaticClass()));
}
}  // namespace
