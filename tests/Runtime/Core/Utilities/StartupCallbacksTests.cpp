/*
 * Checks the order in which a StartupCallbackTable runs its callbacks. Each template instance is a
 * function of its own that adds its letter to gCalls, lower case for startup and upper case for
 * shutdown, so one string shows what ran and when.
 */
#include "Runtime/Core/Utilities/StartupCallbacks.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Callbacks take no arguments, so they record into one shared log that each test clears.
std::string gCalls;

template <char Name>
void Startup()
{
    gCalls += Name;
}

template <char Name>
void Shutdown()
{
    gCalls += static_cast<char>(Name - 'a' + 'A');
}

class StartupCallbackTableTest : public ::testing::Test
{
protected:
    void SetUp() override { gCalls.clear(); }
    StartupCallbackTable m_Table;
};

TEST_F(StartupCallbackTableTest, RunsByOrderThenShutsDownInReverse)
{
    // Sorted, the table reads a, e, b, c, d. Startup skips e and shutdown skips d, whose callbacks
    // there are null.
    m_Table.Register(&Startup<'c'>, &Shutdown<'c'>, 5);
    m_Table.Register(&Startup<'a'>, &Shutdown<'a'>, -1);
    m_Table.Register(&Startup<'d'>, nullptr, 5);
    m_Table.Register(nullptr, &Shutdown<'e'>, 0);
    m_Table.Register(&Startup<'b'>, &Shutdown<'b'>, 0);

    m_Table.RunStartup();
    EXPECT_EQ(gCalls, "abcd");  // equal orders keep their registration order
    gCalls.clear();
    m_Table.RunShutdown();
    EXPECT_EQ(gCalls, "CBEA");  // exactly the reverse of the sorted table
}

TEST_F(StartupCallbackTableTest, EmptyTableRunsNothing)
{
    m_Table.RunStartup();
    m_Table.RunShutdown();
    EXPECT_EQ(gCalls, "");
}

TEST_F(StartupCallbackTableTest, RegistrationPastCapacityIsRefused)
{
    for (int i = 0; i < StartupCallbackTable::kCapacity; ++i)
        ASSERT_TRUE(m_Table.Register(&Startup<'a'>, nullptr, 0));
    // Order -100 would put z first, so the run below also shows that the refused entry left
    // nothing behind.
    EXPECT_FALSE(m_Table.Register(&Startup<'z'>, &Shutdown<'z'>, -100));
    EXPECT_EQ(m_Table.GetCount(), StartupCallbackTable::kCapacity);

    m_Table.RunStartup();
    EXPECT_EQ(gCalls, std::string(StartupCallbackTable::kCapacity, 'a'));
}
}
