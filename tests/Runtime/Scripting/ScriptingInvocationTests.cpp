/*
 * Runs ScriptingInvocation against the test image's Farmer class, from finding a method by name
 * through collecting arguments to reading the result. A value result comes back boxed, and null
 * stands for several outcomes: the method threw, returned nothing or was not called. Farmer's
 * methods therefore count their calls in s_Calls, which the fixture zeroes, and a test reads that
 * count to tell a skipped call from one that ran. Exceptions are looked for in the caller's
 * pointer, in the invocation itself and in the console.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "tests/Runtime/Scripting/ScriptingTestSupport.h"

#include <string>

using namespace scriptingtest;

namespace
{
class ScriptingInvocationTest : public ScriptingBridgeTest
{
protected:
    void SetUp() override
    {
        ScriptingBridgeTest::SetUp();
        LoadManager();
        m_Farmer = dorvan::Handle<>(ScriptingObjectToRuntimeObject(ScriptingObjectNew(Farmer::StaticClass())));
    }
    // Finds the method by name on Farmer and takes the target from the handle at the time of the
    // call, so the invocations of one test share the same object.
    ScriptingInvocation Call(const char* method)
    {
        ScriptingInvocation invocation(Farmer::StaticClass(), method);
        invocation.object = m_Farmer.Get();
        return invocation;
    }
    dorvan::Handle<> m_Farmer;  // the fixture lives in native memory
};

TEST_F(ScriptingInvocationTest, ArgumentsAndResultsPassThroughTheRuntime)
{
    // The source is cleared after the copy is made, so 40 + 2 = 42 shows that the count and the
    // values travelled with the copy.
    ScriptingInvocation prepared = Call("Add");
    prepared.arguments.AddInt(40);
    prepared.arguments.AddInt(2);
    ScriptingInvocation add = prepared;  // a copy passes its own values
    prepared.arguments.Clear();
    ScriptingObjectPtr sum = add.InvokeNoExceptionOut();
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(dorvan::UnboxValue<int32_t>(ScriptingObjectToRuntimeObject(sum)), 42);

    // This form looks the method up by assembly, namespace, class and method name. A string result
    // is already an object, so it is cast and not unboxed.
    ScriptingInvocation greet("Game.dll", "Game", "Farmer", "Greet");
    greet.object = m_Farmer.Get();
    greet.arguments.AddString("Mara");
    EXPECT_EQ(ScriptingStringToCpp(static_cast<ScriptingStringPtr>(greet.InvokeNoExceptionOut())), "Hello Mara");

    // Sum has ten parameters, as many as the argument list holds, so the checked call accepts a
    // full list: 1 + 2 + ... + 10 = 55.
    ScriptingInvocation sumOfTen = Call("Sum");
    for (int i = 1; i <= ScriptingArguments::kMaxArguments; ++i)
        sumOfTen.arguments.AddInt(i);
    EXPECT_EQ(dorvan::UnboxValue<int32_t>(ScriptingObjectToRuntimeObject(sumOfTen.InvokeChecked())), 55);
}

TEST_F(ScriptingInvocationTest, AnEleventhArgumentIsRefusedAndTheCallIsNotMade)
{
    // After the refusal the count is still 10, which matches Sum's parameters, so a count check
    // alone would let the call run without the lost argument. The list has to remember the refusal
    // until Clear().
    ScriptingInvocation sum = Call("Sum");
    for (int i = 1; i <= ScriptingArguments::kMaxArguments; ++i)
        sum.arguments.AddInt(i);
    ConsoleCapture reports;
    sum.arguments.AddInt(11);
    EXPECT_EQ(sum.arguments.GetCount(), ScriptingArguments::kMaxArguments);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_NE(reports.Reports()[0].message.find("at most 10 arguments"), std::string::npos);
    EXPECT_EQ(sum.InvokeNoExceptionOut(), nullptr);
    EXPECT_EQ(Farmer::s_Calls, 0);
    sum.arguments.Clear();
    EXPECT_FALSE(sum.arguments.HasRefusedArguments());
}

TEST_F(ScriptingInvocationTest, AThrowingMethodGivesNullKeepsTheExceptionAndLogsOneEntryUnlessToldNot)
{
    // Switching logging off changes only the console output. The exception reaches both the
    // caller's pointer and the invocation's own field in either case.
    for (bool logException : {true, false})
    {
        ScriptingInvocation harvest = Call("Harvest");
        harvest.logContext = 1234;
        harvest.logException = logException;
        ConsoleCapture console;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(harvest.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(harvest.exception, exception);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "ArgumentException");
        EXPECT_EQ(console.LinesContaining("no crops"), logException ? 1 : 0);
        if (logException)
            EXPECT_TRUE(console.Contains("(Filename: currently not available on dorvan Line: -1)")) << console.Text();
    }
}

TEST_F(ScriptingInvocationTest, NoPlaceForTheExceptionStillKeepsAndLogsIt)
{
    // With no pointer passed, the invocation's field is the one place left to read the exception
    // from. Logging is on unless it is switched off.
    ScriptingInvocation harvest = Call("Harvest");
    ConsoleCapture console;
    EXPECT_EQ(harvest.Invoke(nullptr), nullptr);
    ASSERT_NE(harvest.exception, nullptr);
    EXPECT_EQ(console.LinesContaining("no crops"), 1);
}

TEST_F(ScriptingInvocationTest, CheckedInvocationSkipsAMethodWithAnotherParameterCount)
{
    // IsRipe takes one argument and gets two. The call count of 0 shows that the null result comes
    // from skipping the call.
    ScriptingInvocation ripe = Call("IsRipe");
    ripe.arguments.AddBoolean(true);
    ripe.arguments.AddBoolean(true);
    EXPECT_FALSE(ripe.Check());
    EXPECT_EQ(ripe.InvokeChecked(), nullptr);
    EXPECT_EQ(Farmer::s_Calls, 0);

    struct Case
    {
        const char* method;
        int argumentsGiven;
        int argumentsLeft;
    };
    // Surplus arguments are dropped, but missing ones are not made up: Rest takes none, so 1
    // becomes 0; Add takes two, so 3 becomes 2 while 1 stays 1.
    const Case cases[] = {{"Rest", 1, 0}, {"Add", 1, 1}, {"Add", 3, 2}};
    for (const Case& test : cases)
    {
        ScriptingInvocation invocation = Call(test.method);
        for (int i = 0; i < test.argumentsGiven; ++i)
            invocation.arguments.AddInt(i);
        invocation.AdjustArgumentCount();
        EXPECT_EQ(invocation.arguments.GetCount(), test.argumentsLeft) << test.method << " " << test.argumentsGiven;
    }
}

TEST_F(ScriptingInvocationTest, ReturnsBoolIsTrueOnlyForABoxedTrue)
{
    struct Case
    {
        const char* method;
        int ripe;  // -1: no argument
        bool expected;
    };
    // The false rows differ in cause: a boxed false, a void method, a null result, a boxed integer
    // 1 that is not a boolean, and a thrown exception.
    const Case cases[] = {
        {"IsRipe", 1, true}, {"IsRipe", 0, false}, {"Rest", -1, false},
        {"Nothing", -1, false}, {"Count", -1, false}, {"Harvest", -1, false},
    };
    for (const Case& test : cases)
    {
        ScriptingInvocation invocation = Call(test.method);
        invocation.logException = false;
        if (test.ripe >= 0)
            invocation.arguments.AddBoolean(test.ripe != 0);
        EXPECT_EQ(invocation.InvokeReturnsBool(), test.expected) << test.method;
    }
}

TEST_F(ScriptingInvocationTest, BooleansPassAsOneOrZeroAndNullMethodsInvokeNothing)
{
    // The 7 becomes true in the cast and is stored as 1. Reading each argument as a 32-bit integer
    // checks the whole slot and not just its first byte.
    ScriptingArguments arguments;
    arguments.AddBoolean(static_cast<bool>(7));
    arguments.AddBoolean(false);
    EXPECT_EQ(*static_cast<int32_t*>(arguments.GetArgumentPointers()[0]), 1);
    EXPECT_EQ(*static_cast<int32_t*>(arguments.GetArgumentPointers()[1]), 0);
    EXPECT_EQ(arguments.GetKind(0), ScriptingArguments::kBoolean);

    // A failed lookup leaves a null method. Invoking it gives null without raising, so a caller
    // that must know the difference has to test IsNull().
    ScriptingInvocation missing("VornaEngine.dll", "Game", "NoSuchClass", "Update");
    EXPECT_TRUE(missing.method.IsNull());
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(missing.Invoke(&exception), nullptr);
    EXPECT_EQ(exception, nullptr);
}
}  // namespace
