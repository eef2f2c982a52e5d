/*
 * Checks InstallSlot, which holds one replaceable pointer, for both an interface and a plain
 * function type. Get answers what is installed or else the neutral value, and Install hands back
 * what it replaced so that ScopedInstall can restore it.
 */
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <gtest/gtest.h>

namespace
{
class Greeter
{
public:
    virtual ~Greeter() = default;
    virtual const char* Greet() { return "neutral"; }
};

class NamedGreeter : public Greeter
{
public:
    explicit NamedGreeter(const char* name) : m_Name(name) {}
    const char* Greet() override { return m_Name; }

private:
    const char* m_Name;
};

Greeter gNeutralGreeter;

TEST(InstallSlot, InterfaceSlotAnswersTheNeutralValueWhileNothingIsInstalled)
{
    InstallSlot<Greeter> slot(&gNeutralGreeter);
    EXPECT_STREQ(slot.Get()->Greet(), "neutral");
    NamedGreeter farmer("farmer");
    EXPECT_EQ(slot.Install(&farmer), nullptr) << "nothing was installed before";
    EXPECT_STREQ(slot.Get()->Greet(), "farmer");
    // Installing null empties the slot, so Get falls back to the neutral object.
    EXPECT_EQ(slot.Install(nullptr), &farmer);
    EXPECT_STREQ(slot.Get()->Greet(), "neutral");
}

int Seven()
{
    return 7;
}

int Eight()
{
    return 8;
}

TEST(InstallSlot, ScopedInstallsNestAndPutBackWhatWasThere)
{
    InstallSlot<int()> slot;
    EXPECT_EQ(slot.Get(), nullptr) << "a function slot without a neutral value answers null";
    slot.Install(Seven);
    {
        ScopedInstall outer(slot, Eight);
        EXPECT_EQ(slot.Get()(), 8);
        EXPECT_EQ(outer.Previous(), &Seven);
        {
            // A null install counts as a level of its own: it hides Eight until this scope ends,
            // and then Eight comes back.
            ScopedInstall inner(slot, nullptr);
            EXPECT_EQ(slot.Get(), nullptr);
            EXPECT_EQ(inner.Previous(), &Eight);
        }
        EXPECT_EQ(slot.Get()(), 8);
    }
    EXPECT_EQ(slot.Get()(), 7);
}
} // namespace
