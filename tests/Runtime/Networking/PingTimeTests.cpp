// The echo request's bytes and a ping measurement that cannot be made.

#include "Runtime/Networking/PingTime.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
// Type 8, code 0, identifier and sequence 0, 55 bytes 'X', a final 0, and a checksum that makes the
// one's-complement sum of the whole request 0xFFFF.
TEST(PingTime, EchoRequestBytes)
{
    uint8_t packet[64];
    BuildEchoRequest(packet);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(packet[i], 0);
    for (int i = 8; i < 63; ++i)
        ASSERT_EQ(packet[i], 'X');
    EXPECT_EQ(packet[63], 0);
    uint32_t sum = 0;
    for (int i = 0; i < 64; i += 2)
    {
        uint16_t word;
        std::memcpy(&word, packet + i, 2);
        sum += word;
    }
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sum, 0xFFFFu);
}

// A record with no address, or one that is not an IPv4 text, ends the measurement before a request is
// sent: the time stays -1 and the record is not done.
TEST(PingTime, PingEndedBeforeSendingIsNotDone)
{
    ConsoleCapture reports;
    for (const char* address : {"", "not-an-address"})
    {
        PingTime* record = new PingTime(address);
        record->AddReference();  // the measurement's own
        PingAddress(record);
        EXPECT_FALSE(record->IsDone()) << address;
        EXPECT_EQ(record->GetTime(), -1) << address;
        record->Release();
    }
    EXPECT_TRUE(reports.Contains("No IP present in PingTime structure.")) << reports.Text();
}

}  // namespace
