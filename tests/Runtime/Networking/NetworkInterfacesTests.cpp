// The interface address list and service hosts resolved on first use.

#include "Runtime/Networking/NetworkInterfaces.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{
// Every counted slot is a dotted IPv4 text other than 127.0.0.1, zero-terminated; the rest are zero.
TEST(NetworkInterfaces, AddressListHoldsUpIPv4AddressesWithoutLoopback)
{
    char slots[kInterfaceAddressSlots * kInterfaceAddressSlotBytes];
    // Fills the buffer with a nonzero value, so that a terminator or a cleared slot found later
    // must have been written by GetIPAddresses.
    std::memset(slots, 0x55, sizeof slots);
    const int count = GetIPAddresses(slots);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, kInterfaceAddressSlots);
    for (int i = 0; i < kInterfaceAddressSlots; ++i)
    {
        const char* slot = slots + i * kInterfaceAddressSlotBytes;
        // Comes before inet_pton, which reads up to the terminator. ASSERT ends the test here, so
        // an unterminated slot is not read past its end.
        ASSERT_NE(std::memchr(slot, 0, kInterfaceAddressSlotBytes), nullptr) << "slot " << i;
        if (i < count)
        {
            in_addr parsed;
            EXPECT_EQ(inet_pton(AF_INET, slot, &parsed), 1) << slot;
            EXPECT_STRNE(slot, "127.0.0.1");
        }
        else
        {
            for (int b = 0; b < kInterfaceAddressSlotBytes; ++b)
                ASSERT_EQ(slot[b], 0) << "slot " << i;
        }
    }
}

TEST(NetworkInterfaces, ServiceAddressIsResolvedOnlyWhenUnset)
{
    ConsoleCapture reports;
    net::Address set = net::Address::FromIPv4(0x0A000001, 23466);
    // An ip other than 0 counts as set and is kept; a lookup of localhost would have replaced it
    // with a loopback address.
    EXPECT_TRUE(ResolveServiceAddress(set, "localhost", nullptr, "unused"));
    EXPECT_EQ(set.ip, 0x0A000001u);

    // An ip of 0 means unset, whatever the port. Resolving fills in the ip and keeps the port.
    net::Address unset = net::Address::FromIPv4(0, 23466);
    EXPECT_TRUE(ResolveServiceAddress(unset, "127.0.0.1", nullptr, "unused"));
    EXPECT_EQ(unset.ip, 0x7F000001u);
    EXPECT_EQ(unset.port, 23466);

    net::Address nowhere = net::Address::FromIPv4(0, 10746);
    // A failed lookup returns false, reports the last argument and leaves the ip at 0, so the
    // address still counts as unset.
    EXPECT_FALSE(ResolveServiceAddress(nowhere, "", nullptr, "Cannot resolve the service"));
    EXPECT_EQ(nowhere.ip, 0u);
    EXPECT_TRUE(reports.Contains("Cannot resolve the service")) << reports.Text();
}

}  // namespace
