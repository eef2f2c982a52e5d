/*
 * Checks that GenericStateStack can be found by name, built and used through the runtime's C
 * interface, with Push and Pop coming from its base class. The first test goes through runtime
 * lookups and invocations, where exceptions come back in an out pointer. The second calls the C++
 * methods directly, where the same kind of exception is thrown.
 */
#include "Scripts/Engine/Records/GenericStateStack.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

namespace
{
using VornaEngine::GenericStateStack;

// The GUI code makes the stack by class name and uses the base class's operations on it.
TEST(GenericStateStackTest, ConstructedByNameItIsAnEmptyStackWithTheBaseOperations)
{
    DorvanClass* klass = dorvan_class_from_name(dorvan_class_get_image(GenericStateStack::StaticClass()),
                                                "VornaEngine", "GenericStateStack");
    ASSERT_EQ(klass, GenericStateStack::StaticClass());
    EXPECT_TRUE(dorvan::IsSubclassOf(klass, dorvan::Stack::StaticClass()));
    DorvanObject* stack = dorvan_object_new(dorvan_current_domain(), klass);
    DorvanException* exception = nullptr;
    // Creation and initialisation are separate steps; the count is read only after this one has
    // succeeded.
    dorvan_runtime_object_init(stack, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<GenericStateStack*>(stack)->Count(), 0);

    dorvan::String* outer = dorvan::NewStringUtf8("outer");
    dorvan::String* inner = dorvan::NewStringUtf8("inner");
    // The last argument is the parameter count, which is part of the lookup.
    DorvanMethod* push = dorvan_class_get_method_from_name(klass, "Push", 1);
    DorvanMethod* pop = dorvan_class_get_method_from_name(klass, "Pop", 0);
    ASSERT_NE(push, nullptr) << "found on the base class";
    ASSERT_NE(pop, nullptr);
    for (dorvan::String* state : {outer, inner})
    {
        void* arguments[] = {state};
        dorvan_runtime_invoke(push, stack, arguments, &exception);
        ASSERT_EQ(exception, nullptr);
    }
    // Last in, first out: inner was pushed second and leaves first.
    EXPECT_EQ(dorvan_runtime_invoke(pop, stack, nullptr, &exception), inner);
    EXPECT_EQ(dorvan_runtime_invoke(pop, stack, nullptr, &exception), outer);
    EXPECT_EQ(exception, nullptr);
    // The result is null and the exception is set. The pointer was still null just before, so the
    // exception belongs to this call.
    EXPECT_EQ(dorvan_runtime_invoke(pop, stack, nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr) << "popping the empty stack raises";
    EXPECT_EQ(dorvan_object_get_class(exception), dorvan::InvalidOperationException::StaticClass());
}

TEST(GenericStateStackTest, PeekOnAnEmptyStackRaises)
{
    GenericStateStack* stack = GenericStateStack::New();
    EXPECT_TRUE(mathtest::Raises<dorvan::InvalidOperationException>([&] { stack->Peek(); }, "Stack empty."));
    // Null is a valid element, so a null from Peek does not mean the stack is empty; only the
    // count or the raise shows that.
    stack->Push(nullptr);
    EXPECT_EQ(stack->Peek(), nullptr);
    EXPECT_EQ(stack->Count(), 1);
}
}  // namespace
