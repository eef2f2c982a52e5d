/*
 * Checks calls that cross between native and managed code. The compile-time part compares function
 * signatures; the tests then call methods through dorvan_runtime_invoke, directly with raw
 * argument slots or through the variant that takes boxed objects. Farmland goes back out through
 * internal calls into native functions that raise, which shows how an exception unwinds both kinds
 * of frame and where it ends up. Registered internal calls and gCleanups are shared between tests,
 * so each test sets what it depends on first.
 */
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Platform/Dorvan/ManagedCallTypes.h"
#include "Platform/Dorvan/Runtime.h"
#include "tests/Platform/Dorvan/FreshStack.h"
#include "tests/Platform/Dorvan/TestClasses.h"

#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <optional>

using namespace dorvan;
using namespace dorvantest;

namespace
{
// A stub and its native function agree when every value travels the same way, whatever each side
// calls its types; a stub that would read its answer or arguments from the wrong place does not.
namespace shapes
{
using managedcall::kAgree;
using managedcall::Pointer;
// Left incomplete, since only pointers to it appear in the signatures.
struct ManagedCamera;
struct NativeColor
{
    float r, g, b, a;
};
struct ManagedColor
{
    float r, g, b, a;
};
enum class SortMode : int32_t
{
    Default
};
enum class Tiny : uint8_t
{
    None
};

// These checks run at compile time, so a wrong answer stops the build.
static_assert(kAgree<float(void*), float(ManagedCamera*)>);
// A reference travels as a pointer, and const makes no difference.
static_assert(kAgree<void(void*, const NativeColor*), void(ManagedCamera*, ManagedColor&)>);
static_assert(kAgree<void(void*, int32_t), void(Pointer, SortMode)>);
// Two distinct structs agree because both hold four floats.
static_assert(kAgree<NativeColor(int), ManagedColor(int32_t)>);
// noexcept is ignored, and both parameter types are unsigned 16-bit integers.
static_assert(kAgree<bool(char16_t) noexcept, bool(uint16_t)>);
static_assert(kAgree<void(intptr_t), void(long)>);
static_assert(!kAgree<float(void*), double(void*)>);
static_assert(!kAgree<void(float), void(double)>);
static_assert(!kAgree<bool(void*), int32_t(void*)>);
static_assert(!kAgree<void(void*, bool), void(void*, int32_t)>);
// An enum counts as its underlying type: Tiny is one byte, so it matches uint8_t and not int32_t.
static_assert(kAgree<void(uint8_t), void(Tiny)>);
static_assert(!kAgree<void(int32_t), void(Tiny)>);
static_assert(!kAgree<void(intptr_t, int32_t, int32_t, int32_t), void(void*)>);
// A pointer-sized integer is not taken for a pointer, although the two have the same size.
static_assert(!kAgree<void(intptr_t), void(void*)>);
static_assert(!kAgree<int32_t(), int32_t(void*)>);
// Signedness counts even at equal width.
static_assert(!kAgree<int32_t(uint32_t), int32_t(int32_t)>);
// A struct returned by value and a pointer to one come back in different ways.
static_assert(!kAgree<NativeColor(), ManagedColor*()>);
}  // namespace shapes

// The count of -1 is used here for methods with one parameter and with two, so the name alone
// selects the method.
Method* CalculatorMethod(const char* name)
{
    return dorvan_class_get_method_from_name(Calculator::StaticClass(), name, -1);
}

// Invokes a Calculator method, on a new instance if no target is given. A slot holds the address
// of a value-type argument, but the object itself for a reference type. A raised exception only
// marks the test as failed and the null result is still returned, so callers that go on to read it
// should check it first.
Object* InvokeOrFail(const char* name, void** arguments, Object* target = nullptr)
{
    DorvanException* exception = nullptr;
    Object* result = dorvan_runtime_invoke(CalculatorMethod(name), target ? target : New<Calculator>(), arguments, &exception);
    EXPECT_EQ(exception, nullptr) << name << ": " << (exception ? ToUtf8(static_cast<Exception*>(exception)->GetMessage()) : "");
    return result;
}

TEST(Invoke, EveryArgumentKindArrivesAndResultsComeBoxed)
{
    int32_t yes = 7;  // any non-zero 32-bit slot reads as true
    void* negateArgs[] = {&yes};
    Object* negated = InvokeOrFail("Negate", negateArgs);
    ASSERT_NE(negated, nullptr);
    EXPECT_EQ(negated->GetClass(), CoreClass(kTypeBoolean));
    // Reads the raw byte, so only a stored 0 passes.
    EXPECT_EQ(*static_cast<uint8_t*>(Unbox(negated)), 0);

    int32_t a = 40, b = 2;
    void* addArgs[] = {&a, &b};
    EXPECT_EQ(UnboxValue<int32_t>(InvokeOrFail("Add", addArgs)), 42);

    float value = 1.25f;
    void* scaleArgs[] = {&value};
    EXPECT_EQ(UnboxValue<float>(InvokeOrFail("Scale", scaleArgs)), 2.5f);

    double half = 5;
    void* halfArgs[] = {&half};
    EXPECT_EQ(UnboxValue<double>(InvokeOrFail("Half", halfArgs)), 2.5);

    // The slot is the string itself, not the address of a variable holding it.
    void* greetArgs[] = {NewStringUtf8("farmer")};
    EXPECT_EQ(ToUtf8(static_cast<String*>(InvokeOrFail("Greet", greetArgs))), "Hello farmer");

    Plant* plant = New<Plant>();
    void* echoArgs[] = {plant};
    EXPECT_EQ(InvokeOrFail("Echo", echoArgs), plant) << "objects are not boxed";

    Vec2 vector{1, 2};
    void* stretchArgs[] = {&vector};
    EXPECT_EQ(InvokeOrFail("Stretch", stretchArgs), nullptr) << "void gives null";
    // Stretch wrote through the address in the slot, so the caller's own vector changed from 2 to
    // 4.
    EXPECT_EQ(vector.y, 4.0f) << "a value-type pointer passes by reference";

    float x = 3, y = 4;
    void* makeArgs[] = {&x, &y};
    Object* made = InvokeOrFail("MakeVec", makeArgs);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClass(), Vec2::StaticClass());
    EXPECT_EQ(UnboxValue<Vec2>(made).x, 3.0f);

    void* sumArgs[] = {&vector};
    // The vector is {2, 4} after Stretch, hence 6; this check depends on that earlier call.
    EXPECT_EQ(UnboxValue<float>(InvokeOrFail("SumVec", sumArgs)), 6.0f);

    // Only the address is used, so the variable needs no value. A pointer argument is the slot
    // itself, not the address of a pointer.
    int marker;
    void* pointerArgs[] = {&marker};
    Object* pointer = dorvan_runtime_invoke(CalculatorMethod("PassPointer"), nullptr, pointerArgs, nullptr);
    EXPECT_EQ(UnboxValue<void*>(pointer), &marker) << "static methods need no target";

    // 3 * 3 + 4 * 4 is 25. The target is the bare struct, with no box around it.
    Vec2 measured{3, 4};
    EXPECT_EQ(UnboxValue<float>(dorvan_runtime_invoke(dorvan_class_get_method_from_name(Vec2::StaticClass(), "Length2", 0),
                                                      &measured, nullptr, nullptr)),
              25.0f)
        << "value-type methods take the value's address as target";
}

TEST(Invoke, ConvertingInvokeUnboxesAndChecksArguments)
{
    Calculator* calculator = New<Calculator>();
    DorvanException* exception = nullptr;
    // This variant takes objects, so value types are boxed first, and it gets the argument count
    // to check against the method.
    Object* addArgs[] = {BoxValue<int32_t>(5), BoxValue<int32_t>(6)};
    Object* sum = dorvan_runtime_invoke_convert_args(CalculatorMethod("Add"), calculator, addArgs, 2, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(UnboxValue<int32_t>(sum), 11);

    Object* stretchArgs[] = {BoxValue(Vec2{1, 1})};
    dorvan_runtime_invoke_convert_args(CalculatorMethod("Stretch"), calculator, stretchArgs, 1, &exception);
    EXPECT_EQ(UnboxValue<Vec2>(stretchArgs[0]).x, 2.0f) << "by-reference results land in the boxed argument";

    // The missing first number counts as 0, so the sum is 0 + 3.
    Object* nullArgs[] = {nullptr, BoxValue<int32_t>(3)};
    EXPECT_EQ(UnboxValue<int32_t>(dorvan_runtime_invoke_convert_args(CalculatorMethod("Add"), calculator, nullArgs, 2, &exception)), 3)
        << "null for a value type is its zero value";

    struct Refusal
    {
        const char* method;
        std::vector<Object*> arguments;
    } refusals[] = {
        {"Add", {BoxValue<int32_t>(1)}},                            // count
        {"Add", {BoxValue<float>(1), BoxValue<int32_t>(1)}},        // value type mismatch
        {"Greet", {New<Plant>()}},                                  // reference type mismatch
    };
    for (Refusal& refusal : refusals)
    {
        // Cleared for each row, so that an exception left from the row before cannot satisfy the
        // checks.
        exception = nullptr;
        Object* result = dorvan_runtime_invoke_convert_args(CalculatorMethod(refusal.method), calculator, refusal.arguments.data(),
                                                            static_cast<int>(refusal.arguments.size()), &exception);
        EXPECT_EQ(result, nullptr);
        ASSERT_NE(exception, nullptr) << refusal.method;
        // Accepts classes derived from ArgumentException too, unlike the GetClass comparisons
        // elsewhere.
        EXPECT_TRUE(IsInstanceOf(exception, ArgumentException::StaticClass())) << refusal.method;
    }
}

TEST(Invoke, BadTargetsRaiseInsteadOfCallingThrough)
{
    // Not cleared between the three calls. Each expects a different class, so a leftover exception
    // would fail the class check.
    DorvanException* exception = nullptr;
    int32_t a = 1, b = 2;
    void* args[] = {&a, &b};
    EXPECT_EQ(dorvan_runtime_invoke(CalculatorMethod("Add"), nullptr, args, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), NullReferenceException::StaticClass());

    dorvan_runtime_invoke(CalculatorMethod("Add"), New<Plant>(), args, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), InvalidCastException::StaticClass()) << "a Plant is no Calculator";

    // An interface method has no body of its own to call.
    Method* abstractGrow = dorvan_class_get_method_from_name(IGrowable::StaticClass(), "Grow", 1);
    dorvan_runtime_invoke(abstractGrow, New<Plant>(), args, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), MissingMethodException::StaticClass());
}

// An exception raised two native frames below a managed method.
int gCleanups = 0;

// Counts the native frames that unwind. The destructor is implicitly noexcept, so an exception
// leaving it would end the process.
struct Cleanup
{
    ~Cleanup()
    {
        ++gCleanups;
        CollectGarbage();  // the exception object must survive a collection while frames unwind
    }
};

// The message buffer is destroyed while this frame unwinds, so the exception needs its own copy of
// the text; the tests read it long after.
void NativeInner(int32_t value)
{
    Cleanup cleanup;
    std::string message = "bad crop " + std::to_string(value);
    Raise<ArgumentException>(message.c_str());
}

void NativeOuter(int32_t value)
{
    Cleanup cleanup;
    NativeInner(value);
}

// Managed side of the exception tests. Harvest goes out to native code, Irrigate reaches Harvest
// through the runtime, and Plough names a function that is never registered.
class Farmland : public Object
{
    DORVAN_CLASS(Farmland)
public:
    void Harvest(int32_t value)
    {
        // The name carries its parameter list, while the tests register it without one; resolution
        // cuts the list off before matching. Being static, the object is built once, on the first
        // call.
        static InternalCall<void(int32_t)> s_Harvest("Test.Game.Farmland::INTERNAL_Harvest(System.Int32)");
        s_Harvest(value);
    }
    // Calls Harvest through the runtime, so that both methods are on the shadow stack.
    // Without an out argument, as managed code calls: the exception goes on to this method's caller.
    void Irrigate(int32_t value)
    {
        void* args[] = {&value};
        dorvan_runtime_invoke(dorvan_class_get_method_from_name(StaticClass(), "Harvest", 1), this, args, nullptr);
    }
    void Plough()
    {
        static InternalCall<void()> s_Plough("Test.Game.Farmland::Plough_Unregistered()");
        s_Plough();
    }
};

DORVAN_DEFINE_CLASS(Farmland, "Test.Game", "Farmland", "Test.Game", Object)
{
    c.Method<&Farmland::Harvest>("Harvest");
    c.Method<&Farmland::Plough>("Plough");
    c.Method<&Farmland::Irrigate>("Irrigate");
}

TEST(Invoke, ExceptionCrossesNativeFramesAndComesBackThroughTheOutArgument)
{
    dorvan_register_internal_call("Test.Game.Farmland::INTERNAL_Harvest", reinterpret_cast<const void*>(&NativeOuter));
    // The counter is global and other tests raise it too, so it must start from 0 here.
    gCleanups = 0;
    int32_t value = 3;
    void* args[] = {&value};
    DorvanException* exception = nullptr;
    Object* result = dorvan_runtime_invoke(dorvan_class_get_method_from_name(Farmland::StaticClass(), "Harvest", 1), New<Farmland>(),
                                           args, &exception);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(gCleanups, 2) << "both native frames ran their clean-ups";
    ASSERT_NE(exception, nullptr);
    Exception* managed = static_cast<Exception*>(exception);
    EXPECT_EQ(managed->GetClass(), ArgumentException::StaticClass());
    EXPECT_EQ(ToUtf8(managed->GetMessage()), "bad crop 3");
    // Only the managed method is listed; the two native frames below it leave no line.
    EXPECT_EQ(ToUtf8(managed->GetStackTrace()), "Test.Game.Farmland:Harvest(System.Int32)\n");
    EXPECT_EQ(CurrentStackTraceText(), "") << "the shadow stack unwound with the frames";
}

TEST(Invoke, ExceptionWithoutOutArgumentAndNoManagedCallerIsReported)
{
    dorvan_register_internal_call("Test.Game.Farmland::INTERNAL_Harvest", reinterpret_cast<const void*>(&NativeOuter));
    // Has to exist before the call, as it collects what is reported while it is alive.
    StatusRecorder recorder;
    int32_t value = 4;
    void* args[] = {&value};
    Object* result = dorvan_runtime_invoke(dorvan_class_get_method_from_name(Farmland::StaticClass(), "Harvest", 1),
                                           New<Farmland>(), args, nullptr);
    EXPECT_EQ(result, nullptr);
    // Exactly one report: with no out argument and no managed method above, the exception ends
    // here and the caller just gets null.
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.Texts()[0], "Unhandled managed exception: System.ArgumentException: bad crop 4");
}

TEST(Invoke, StackTraceListsNestedInvocationsInnermostFirst)
{
    dorvan_register_internal_call("Test.Game.Farmland::INTERNAL_Harvest", reinterpret_cast<const void*>(&NativeOuter));
    int32_t value = 1;
    void* args[] = {&value};
    DorvanException* exception = nullptr;
    // Irrigate passes no out argument to its inner call, so the exception travels on through it to
    // this outer call, which has one. That differs from the test above, where no managed caller
    // was waiting.
    dorvan_runtime_invoke(dorvan_class_get_method_from_name(Farmland::StaticClass(), "Irrigate", 1), New<Farmland>(), args,
                          &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ToUtf8(static_cast<Exception*>(exception)->GetStackTrace()),
              "Test.Game.Farmland:Harvest(System.Int32)\nTest.Game.Farmland:Irrigate(System.Int32)\n");
}

TEST(Invoke, UnresolvedInternalCallRaisesMissingMethod)
{
    DorvanException* exception = nullptr;
    dorvan_runtime_invoke(dorvan_class_get_method_from_name(Farmland::StaticClass(), "Plough", 0), New<Farmland>(), nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), MissingMethodException::StaticClass());
    // The message quotes the name as it was asked for, parameter list included.
    EXPECT_EQ(ToUtf8(static_cast<Exception*>(exception)->GetMessage()),
              "Method not found: 'Test.Game.Farmland::Plough_Unregistered()'.");
}

// The bodies do not matter; the two functions only supply addresses to register.
void First() {}
void Second() {}

TEST(InternalCalls, ResolutionCutsTheParameterListAndTheLastRegistrationWins)
{
    dorvan_register_internal_call("VornaEngine.Time::get_time", reinterpret_cast<const void*>(&First));
    dorvan_register_internal_call("VornaEngine.Time::get_time", reinterpret_cast<const void*>(&Second));
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("VornaEngine.Time::get_time()"), reinterpret_cast<const void*>(&Second));
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("VornaEngine.Time::get_time"), reinterpret_cast<const void*>(&Second));
    // The whole name has to match: one character short finds nothing, and neither does a longer
    // name that begins with a registered one.
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("VornaEngine.Time::get_tim"), nullptr);
    EXPECT_EQ(dorvan_codegen_resolve_internal_call("VornaEngine.Time::get_timeScale()"), nullptr);
    EXPECT_EQ(dorvan_codegen_resolve_internal_call(nullptr), nullptr);
}

TEST(Exceptions, CreatedByNameOnlyForExceptionClasses)
{
    DorvanImage* core = dorvan_get_core_library_image();
    DorvanException* exception = dorvan_create_exception_by_name(core, "System", "InvalidOperationException", "not now");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ToUtf8(static_cast<Exception*>(exception)->GetMessage()), "not now");
    // Int32 exists but is no exception class. It gives null, just as an unknown name does, and
    // nothing is raised.
    EXPECT_EQ(dorvan_create_exception_by_name(core, "System", "Int32", "x"), nullptr);
    EXPECT_EQ(dorvan_create_exception_by_name(core, "System", "NoSuchException", "x"), nullptr);
    try
    {
        dorvan_raise_exception(exception);
    }
    catch (const ManagedThrow& thrown)
    {
        // The throw carries the very object that was passed in, not a copy.
        EXPECT_EQ(thrown.Get(), exception);
    }
}

TEST(Exceptions, ThrownExceptionStaysAliveWhileOnlyTheThrowHoldsIt)
{
    if (!HeapCollects())
        GTEST_SKIP() << "the arena back end never frees";
    // Optional, so that the throw can be destroyed at a chosen point by reset instead of at the
    // end of the test.
    std::optional<ManagedThrow> pending;
    uint32_t weak = 0;
    // Every step that touches the object, the collections included, runs on a fresh stack; the main
    // thread never holds the object, so only the throw's handle can keep it.
    RunOnFreshStack([&] {
        Exception* exception = CreateException(OverflowException::StaticClass(), "too many carrots");
        pending.emplace(exception);
        // A weak handle does not keep its target alive; it gives null once the object has been
        // collected.
        weak = NewWeakHandle(exception);
    });
    RunOnFreshStack([] { CollectGarbage(); });
    RunOnFreshStack([&] {
        // A failed ASSERT leaves only this lambda, so the steps after it still run.
        ASSERT_NE(HandleTarget(weak), nullptr);
        EXPECT_EQ(ToUtf8(pending->Get()->GetMessage()), "too many carrots");
    });
    // Drops the last thing that held the exception, so the next collection may free it.
    pending.reset();
    RunOnFreshStack([] { CollectGarbage(); });
    // Only a bool comes back from the other stack. Calling HandleTarget here could leave the
    // object's address on the main stack.
    bool collected = false;
    RunOnFreshStack([&] { collected = HandleTarget(weak) == nullptr; });
    EXPECT_TRUE(collected);
    // The handle is still taken after its target has gone, so it is freed separately.
    FreeHandle(weak);
}
}  // namespace
