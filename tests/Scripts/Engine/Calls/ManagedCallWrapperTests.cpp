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

// The registry is the process's: the test puts back what the name had before it, so that a later run in
// the same process starts from no entry again (a name that had none is left with a null entry, which
// resolves as no entry does).
class RegisteredNameRestorer
{
public:
    explicit RegisteredNameRestorer(const char* name) : m_Name(name), m_Before(dorvan::ResolveInternalCall(name)) {}
    ~RegisteredNameRestorer()
    {
        const InternalCallBinding before[] = {{m_Name, m_Before}};
        RegisterInternalCalls(before);
    }
    RegisteredNameRestorer(const RegisteredNameRestorer&) = delete;
    RegisteredNameRestorer& operator=(const RegisteredNameRestorer&) = delete;

private:
    const char* m_Name;
    const void* m_Before;
};

TEST(ManagedCallWrapperTest, AnUnresolvedCallRaisesAndResolvesAgainAndAResolvedOneIsKept)
{
    const RegisteredNameRestorer restorer("Test.Farm.Seeds::get_planted");
    // A call site of its own: a wrapper kept from an earlier run would already hold its function.
    dorvan::InternalCall<int32_t()> call("Test.Farm.Seeds::get_planted()");
    ASSERT_EQ(dorvan::ResolveInternalCall("Test.Farm.Seeds::get_planted"), nullptr);
    EXPECT_TRUE(mathtest::Raises<dorvan::MissingMethodException>([&] { call(); }))
        << "no entry: nothing is called and the slot stays empty";
    const InternalCallBinding planted[] = {{"Test.Farm.Seeds::get_planted", reinterpret_cast<const void*>(&Planted)}};
    RegisterInternalCalls(planted);
    EXPECT_EQ(call(), 1) << "the next call resolves the registered name";
    const InternalCallBinding replanted[] = {
        {"Test.Farm.Seeds::get_planted", reinterpret_cast<const void*>(&Replanted)}};
    RegisterInternalCalls(replanted);
    EXPECT_EQ(call(), 1) << "later calls do not consult the registry";
    EXPECT_EQ(dorvan::ResolveInternalCall("Test.Farm.Seeds::get_planted(System.Int32)"),
              reinterpret_cast<const void*>(&Replanted))
        << "two wrapper texts that differ only in their parameter lists resolve to the same function";
}
}  // namespace
