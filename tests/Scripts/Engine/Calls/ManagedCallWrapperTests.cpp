// The wrapper of a managed call as the engine API's classes use it: resolved by its full name on first
// use, kept from then on.

#include "Platform/Dorvan/InternalCall.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

namespace
{
int32_t Planted()
{
    return 1;
}

int32_t Replanted()
{
    return 2;
}

TEST(ManagedCallWrapperTest, AnUnresolvedCallRaisesAndResolvesAgainAndAResolvedOneIsKept)
{
    static dorvan::InternalCall<int32_t()> s_Call("Test.Farm.Seeds::get_planted()");
    EXPECT_TRUE(mathtest::Raises<dorvan::MissingMethodException>([] { s_Call(); }))
        << "no entry: nothing is called and the slot stays empty";
    const InternalCallBinding planted[] = {{"Test.Farm.Seeds::get_planted", reinterpret_cast<const void*>(&Planted)}};
    RegisterInternalCalls(planted);
    EXPECT_EQ(s_Call(), 1) << "the next call resolves the registered name";
    const InternalCallBinding replanted[] = {
        {"Test.Farm.Seeds::get_planted", reinterpret_cast<const void*>(&Replanted)}};
    RegisterInternalCalls(replanted);
    EXPECT_EQ(s_Call(), 1) << "later calls do not consult the registry";
    EXPECT_EQ(dorvan::ResolveInternalCall("Test.Farm.Seeds::get_planted(System.Int32)"),
              reinterpret_cast<const void*>(&Replanted))
        << "two wrapper texts that differ only in their parameter lists resolve to the same function";
}
}  // namespace
