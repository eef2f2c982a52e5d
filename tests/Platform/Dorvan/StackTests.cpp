/*
 * Checks the managed Stack twice over: through its C++ methods, and by name through reflection and
 * dorvan_runtime_invoke as managed code would reach it. The direct tests push and pop assets and
 * nulls, and check that an empty stack raises InvalidOperationException however it became empty.
 * Through the invoke boundary the same exception arrives in an out parameter and is not thrown.
 */
#include "Platform/Dorvan/CoreLibrary/Stack.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "tests/Platform/Dorvan/TestClasses.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dorvan;
using namespace dorvantest;

namespace
{
// Compares the exact class and the message, so an InvalidOperationException raised for another
// reason does not count.
bool RaisesInvalidOperation(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const ManagedThrow& thrown)
    {
        return thrown.Get()->GetClass() == InvalidOperationException::StaticClass() &&
               ToUtf8(thrown.Get()->GetMessage()) == "Stack empty.";
    }
    return false;
}

TEST(Stack, PopsInReverseOrderAcrossGrowthAndKeepsNullItems)
{
    Stack* stack = Stack::New();
    Asset* assets[25];
    for (int32_t i = 0; i < 25; ++i)
    {
        // Item 7 is null, so a null must be counted and popped in its place like any other item.
        assets[i] = i == 7 ? nullptr : New<Asset>();
        stack->Push(assets[i]);
    }
    EXPECT_EQ(stack->Count(), 25);
    EXPECT_EQ(stack->Peek(), assets[24]);
    EXPECT_EQ(stack->Count(), 25) << "peeking leaves the item";
    // Stops at the first mismatch, since the items after it would be out of step too.
    for (int32_t i = 24; i >= 0; --i)
        ASSERT_EQ(stack->Pop(), assets[i]) << "item " << i;
    EXPECT_EQ(stack->Count(), 0);
}

TEST(Stack, EmptyStackRaisesOnPopAndPeek)
{
    // Three ways to be empty: never filled, cleared after two pushes, and popped back to nothing.
    // Functions are stored so that the stack is made when its case runs.
    const std::function<Stack*()> emptyStacks[] = {
        [] { return Stack::New(); },
        [] {
            Stack* stack = Stack::New();
            stack->Push(New<Asset>());
            stack->Push(New<Asset>());
            stack->Clear();
            return stack;
        },
        [] {
            Stack* stack = Stack::New();
            stack->Push(nullptr);
            stack->Pop();
            return stack;
        },
    };
    for (size_t i = 0; i < std::size(emptyStacks); ++i)
    {
        Stack* stack = emptyStacks[i]();
        EXPECT_EQ(stack->Count(), 0) << "case " << i;
        EXPECT_TRUE(RaisesInvalidOperation([&] { stack->Pop(); })) << "case " << i;
        EXPECT_TRUE(RaisesInvalidOperation([&] { stack->Peek(); })) << "case " << i;
        // Even a null brings the count to 1, so emptiness depends on the count and not on the
        // item.
        stack->Push(nullptr);
        EXPECT_EQ(stack->Count(), 1) << "usable again, case " << i;
    }
}

// Managed code finds the operations by name and gets the exception through the invoke boundary.
TEST(Stack, OperationsAreInvokedByName)
{
    Class* klass = dorvan_class_from_name(dorvan_get_core_library_image(), "System.Collections", "Stack");
    ASSERT_NE(klass, nullptr);
    DorvanObject* stack = dorvan_object_new(dorvan_current_domain(), klass);
    DorvanException* exception = nullptr;
    // dorvan_object_new runs no constructor, so this must come before the first Push.
    dorvan_runtime_object_init(stack, &exception);
    ASSERT_EQ(exception, nullptr);
    Asset* asset = New<Asset>();
    // For a reference type the entry is the object pointer itself, not the address of a variable
    // holding it.
    void* pushArguments[] = {asset};
    dorvan_runtime_invoke(dorvan_class_get_method_from_name(klass, "Push", 1), stack, pushArguments, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(dorvan_runtime_invoke(dorvan_class_get_method_from_name(klass, "Pop", 0), stack, nullptr, &exception),
              asset);
    // Pop has removed the single item, so Peek raises.
    dorvan_runtime_invoke(dorvan_class_get_method_from_name(klass, "Peek", 0), stack, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(dorvan_object_get_class(exception), InvalidOperationException::StaticClass());
}
}  // namespace
