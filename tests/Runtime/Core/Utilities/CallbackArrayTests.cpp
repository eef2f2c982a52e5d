/*
 * Registers small functions that each append a letter to a shared string, so one Invoke shows
 * which slots were called and in what order. Clear the string before each Invoke.
 */
#include "Runtime/Core/Utilities/CallbackArray.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    std::string gCalls;
    void A() { gCalls += 'a'; }
    void B() { gCalls += 'b'; }
    void C() { gCalls += 'c'; }

    TEST(CallbackArrayTest, AFullArrayDropsFurtherRegistrations)
    {
        CallbackArray array;
        // Six registrations fill the array, and repeats take a slot each. The seventh is dropped
        // silently.
        for (CallbackArrayFunction f : {A, B, A, B, A, B})
            array.Register(f);
        array.Register(C);
        gCalls.clear();
        array.Invoke();
        EXPECT_EQ(gCalls, "ababab");
    }

    TEST(CallbackArrayTest, UnregisterEmptiesEverySlotOfTheFunction)
    {
        CallbackArray array;
        array.Register(A);
        array.Register(B);
        array.Register(A);
        array.Unregister(A);
        EXPECT_EQ(array.GetSlot(0), nullptr);
        EXPECT_EQ(array.GetSlot(2), nullptr);
        // C takes the first empty slot, not the end, so it runs before B. Slot 2 stays empty and
        // Invoke skips it.
        array.Register(C);
        EXPECT_EQ(array.GetSlot(0), &C);
        gCalls.clear();
        array.Invoke();
        EXPECT_EQ(gCalls, "cb");
    }

    TEST(CallbackArrayTest, RuntimeArraysStartEmpty)
    {
        for (int i = 0; i < kRuntimeCallbackArrayCount; ++i)
        {
            for (int slot = 0; slot < CallbackArray::kSlotCount; ++slot)
                EXPECT_EQ(GetRuntimeCallbackArrays()[i].GetSlot(slot), nullptr);
        }
    }
}
