/*
 * Installs argument lists through a fixture and checks how options and their values are read back.
 * The command line is process-wide state that refers to the fixture's array, so each test sets it
 * up first and the teardown clears it.
 */
#include "Runtime/Core/Utilities/CommandLine.h"

#include <gtest/gtest.h>

namespace
{
// Each test installs its own arguments; the store keeps the array itself, so it lives in the fixture.
class CommandLineTest : public ::testing::Test
{
protected:
    void Use(std::vector<const char*> arguments)
    {
        // Stored in the member before its data pointer is handed over. Changing the vector
        // afterwards could leave the store with a dangling pointer.
        m_Arguments = std::move(arguments);
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    // Runs before the members are destroyed, so the store never outlives the array it points to.
    void TearDown() override { SetupCommandLine(0, nullptr); }

    std::vector<const char*> m_Arguments;
};

TEST_F(CommandLineTest, BatchModeAndAutomatedMakeTheSessionNonInteractive)
{
    const struct
    {
        std::vector<const char*> arguments;
        bool interactive;
    } cases[] = {
        { { "prog" }, true },
        { { "prog", "-BatchMode" }, false },
        { { "prog", "-automated" }, false },
        { { "prog", "-AUTOMATED", "-x" }, false },
        { { "prog", "batchmode" }, true },   // an option needs its "-"
        { { "prog", "--batchmode" }, true },
        { { "-batchmode" }, false },         // the program path is an argument too
    };
    for (const auto& c : cases)
    {
        Use(c.arguments);
        EXPECT_EQ(IsInteractiveSession(), c.interactive) << c.arguments.back();
    }
}

TEST_F(CommandLineTest, ValuesRunUntilTheNextOption)
{
    Use({ "prog", "-logFile", "a.txt", "b.txt", "-x", "c" });
    // Names are compared without regard to case but in full, so "log" does not match "-logFile".
    EXPECT_TRUE(HasCommandLineArgument("LOGFILE"));
    EXPECT_FALSE(HasCommandLineArgument("log"));
    EXPECT_EQ(GetCommandLineValues("logfile"), (std::vector<std::string>{ "a.txt", "b.txt" }));
    EXPECT_EQ(GetCommandLineValue("x"), "c");
    EXPECT_EQ(GetCommandLineValue("y"), "");
    EXPECT_TRUE(GetCommandLineValues("y").empty());
}

TEST_F(CommandLineTest, EdgesOfValueParsing)
{
    Use({ "prog", "-n", "-5", "-flag", "-port", "1", "-port", "2" });
    EXPECT_TRUE(GetCommandLineValues("n").empty());  // a value starting with "-" ends the values
    EXPECT_TRUE(GetCommandLineValues("flag").empty());
    EXPECT_EQ(GetCommandLineValues("port"), std::vector<std::string>{ "1" });  // the second one is not read
    EXPECT_EQ(GetCommandLineValue("flag"), "");
}

TEST_F(CommandLineTest, EmptyCommandLineAnswersNothing)
{
    // A null array is accepted with a count of 0, and a session without arguments counts as
    // interactive.
    SetupCommandLine(0, nullptr);
    EXPECT_FALSE(HasCommandLineArgument("batchmode"));
    EXPECT_TRUE(GetCommandLineValues("x").empty());
    EXPECT_TRUE(IsInteractiveSession());
}
}
