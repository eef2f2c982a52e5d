/*
 * Pins the network wire format down to bits and bytes, and checks that reading gives back what
 * writing put in. Values go into a net::BitStream, whose bit count or bytes are compared with
 * worked-out numbers, and several tests then read from that same stream. The state packer adds a
 * second path: a cache of the previous state goes in and a new cache comes out, and sender and
 * receiver must end up with equal caches, since the next delta is measured against them. The view
 * ID allocator is checked apart from the stream, by asking who owns given IDs.
 */
#include "Platform/Net/NetBitStream.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/NetworkStatePacker.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Networking/NetworkViewIDAllocator.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Copies whole bytes, so a stream that ends inside a byte shows its unfilled low bits too: 2 bits
// give one byte, 34 bits give five.
std::vector<uint8_t> Bytes(const net::BitStream& stream)
{
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.NumberOfBytes());
}

NetworkViewID ViewID(uint32_t type, uint32_t id, uint32_t prefix = 0)
{
    NetworkViewID viewID;
    viewID.type = type;
    viewID.id = id;
    viewID.levelPrefix = prefix;
    return viewID;
}

TEST(NetworkMessages, AddressIsInvertedOctetsThenPort)
{
    net::BitStream stream;
    // The octets are inverted one by one: 127 (0x7F) becomes 0x80, 0 becomes 0xFF and 1 becomes
    // 0xFE. The port is not inverted and goes high byte first: 25000 is 0x61A8.
    WriteNetworkAddress(stream, *net::ParseAddress("127.0.0.1:25000"));
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0x80, 0xFF, 0xFF, 0xFE, 0x61, 0xA8}));
    net::Address back;
    ASSERT_TRUE(ReadNetworkAddress(stream, back));
    EXPECT_EQ(back.ToString(), "127.0.0.1:25000");
    // The first read used up the six bytes, so a second one has to report failure.
    EXPECT_FALSE(ReadNetworkAddress(stream, back));
}

TEST(NetworkMessages, IdentifierSitsBehindATimestampOfTenBytesOrMore)
{
    // One timestamp ID and eight bytes of time put the real identifier at index 9, so ten bytes
    // are the least that can hold it. With nine, the timestamp's own ID is returned, and an empty
    // packet gives 0.
    std::vector<uint8_t> stamped = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, ID_VIEW_STATE};
    EXPECT_EQ(GetPacketIdentifier(stamped.data(), stamped.size()), ID_VIEW_STATE);
    EXPECT_EQ(GetPacketIdentifier(stamped.data(), 9), ID_TIMESTAMP);
    EXPECT_EQ(GetPacketIdentifier(stamped.data() + 9, 1), ID_VIEW_STATE);
    EXPECT_EQ(GetPacketIdentifier(nullptr, 0), 0);
}

TEST(NetworkViewID, PacksIntoTheFirstFormWhoseLimitsItMeets)
{
    struct Case
    {
        NetworkViewID value;
        size_t bits;
        NetworkViewID readBack;
    };
    // The short scene form has 4 bits of prefix and 10 of ID, hence the limits 15 and 1023; the
    // long one holds 15 and 14 bits, hence 32767 and 16383. Allocated IDs carry no prefix and get
    // 14 bits, or 29 in the long form, whose largest ID is 536870911. One past a long limit,
    // nothing is written and the expected size is 0.
    const Case cases[] = {
        {ViewID(1, 1023, 15), 16, ViewID(1, 1023, 15)},
        {ViewID(1, 1024, 0), 32, ViewID(1, 1024, 0)},
        {ViewID(1, 5, 16), 32, ViewID(1, 5, 16)},
        {ViewID(1, 16383, 32767), 32, ViewID(1, 16383, 32767)},
        {ViewID(1, 16384, 0), 0, {}},
        {ViewID(1, 1, 32768), 0, {}},
        {ViewID(2, 7, 3), 16, ViewID(1, 7, 3)},    // any nonzero type packs as a scene ID
        {ViewID(0, 16383), 16, ViewID(0, 16383)},
        {ViewID(0, 16384), 32, ViewID(0, 16384)},
        {ViewID(0, 536870911), 32, ViewID(0, 536870911)},
        {ViewID(0, 536870912), 0, {}},
    };
    for (const Case& c : cases)
    {
        net::BitStream stream;
        c.value.Write(stream);
        EXPECT_EQ(stream.NumberOfBits(), c.bits) << c.value.ToString();
        EXPECT_EQ(c.value.IsPackable(), c.bits != 0);
        if (c.bits == 0)
            continue;
        // Starts from a value that no case expects, so a Read that left a field alone would show
        // up in the comparison.
        NetworkViewID back = ViewID(9, 9, 9);
        EXPECT_TRUE(back.Read(stream));
        EXPECT_EQ(back, c.readBack) << c.value.ToString();
        EXPECT_EQ(stream.UnreadBits(), 0u);
    }
    // Golden bits: scene 1023/15 is 0,0 then 1111 then ten ones; allocated 16384 is 1,0,1 then 29 bits.
    net::BitStream stream;
    ViewID(1, 1023, 15).Write(stream);
    ViewID(0, 16384).Write(stream);
    // The first value fills 16 bits, 0x3FFF. The second starts on the next byte: 1,0,1 followed by
    // 16384 in 29 bits is 0xA0004000.
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0x3F, 0xFF, 0xA0, 0x00, 0x40, 0x00}));
}

TEST(NetworkViewID, ReadRefusesShortStreamsAndSkipsTheFieldlessForm)
{
    net::BitStream shortStream;
    // The bits 0,1 announce a short allocated ID with 14 bits to follow, but only 6 are there. The
    // failed read also resets the value, which held 1, 2, 3 before.
    shortStream.WriteU8(0x40);
    NetworkViewID value = ViewID(1, 2, 3);
    EXPECT_FALSE(value.Read(shortStream));
    EXPECT_EQ(value, NetworkViewID());

    net::BitStream longHeader;    // the 32-bit form with only 16 bits present
    longHeader.WriteU16(0xA000);
    EXPECT_FALSE(value.Read(longHeader));

    net::BitStream wide;
    // After these three header bits no field is read: the offset stops at 3, the other 61 bits
    // stay unread, and the read still succeeds with ID 0.
    wide.WriteU64(0xE000000000000000ull);    // 1, 1, kind 1
    EXPECT_TRUE(value.Read(wide));
    EXPECT_EQ(value, ViewID(0, 0, 0));
    EXPECT_EQ(wide.ReadOffset(), 3u);
}

// Only type 1 prints as a scene ID. Type 2 prints as allocated here, although Write packs it in
// the scene form.
TEST(NetworkViewID, TextFormFollowsTheTypeExactly)
{
    EXPECT_EQ(ViewID(1, 4, 2).ToString(), "SceneID: 4 Level Prefix: 2");
    EXPECT_EQ(ViewID(0, 120).ToString(), "AllocatedID: 120");
    EXPECT_EQ(ViewID(2, 9).ToString(), "AllocatedID: 9");
}

TEST(NetworkViewIDAllocator, FindsOwnersOnServerAndClient)
{
    NetworkViewIDAllocator server;
    // Batches hold 50 IDs and are handed out in call order: player 0 gets 0 to 49, player 1 gets
    // 50 to 99 and player 7 gets 100 to 149. ID 150 is in no batch yet, so it has no owner (-1).
    server.Clear(50, 100, 0, 0);
    for (int player : {0, 1, 7})
        server.AllocateBatch(player);
    EXPECT_EQ(server.FindOwner(ViewID(0, 120)), 7);
    EXPECT_EQ(server.FindOwner(ViewID(0, 49)), 0);
    EXPECT_EQ(server.FindOwner(ViewID(0, 150)), -1);
    // A scene ID belongs to 0 even when its number lies inside a player's batch.
    EXPECT_EQ(server.FindOwner(ViewID(1, 120)), 0);

    NetworkViewIDAllocator client;
    client.Clear(50, 100, 0, 4);
    // Batch n starts at n * 50, so batches 3 and 4 cover 150 to 249. The client, player 4, knows
    // just its own ranges and attributes ID 120, outside them, to 0.
    client.FeedAvailableBatch(3);
    client.FeedAvailableBatch(4);
    EXPECT_EQ(client.FindOwner(ViewID(0, 120)), 0);
    EXPECT_EQ(client.FindOwner(ViewID(0, 150)), 4);
    EXPECT_EQ(client.FindOwner(ViewID(0, 249)), 4);
    EXPECT_EQ(client.GetAvailableRanges()[1], (std::pair<uint32_t, uint32_t>(200, 50)));

    NetworkViewIDAllocator zero;
    // With a batch size of 0 there is no range to divide by, yet the lookup must still return the
    // player of the one batch.
    zero.Clear(0, 100, 0, 0);
    zero.AllocateBatch(5);
    EXPECT_EQ(zero.FindOwner(ViewID(0, 999)), 5);
}

// A cache of int values in host order.
std::vector<uint8_t> Cache(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> cache;
    for (int32_t value : values)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        cache.insert(cache.end(), bytes, bytes + 4);
    }
    return cache;
}

TEST(NetworkStatePacker, DeltaSendsOneBitForEachUnchangedValue)
{
    std::vector<uint8_t> previous = Cache({5, 5});
    std::vector<uint8_t> next;
    net::BitStream stream;
    // A non-null next cache selects delta mode. The packer fills it with the state that the
    // following delta will compare against, so it must be complete even when nothing was sent.
    NetworkStatePacker packer(stream, &next, previous.data(), previous.size(), false);
    int32_t value = 5;
    packer.Serialize(value);
    packer.Serialize(value);
    EXPECT_EQ(stream.NumberOfBits(), 2u);
    EXPECT_EQ(Bytes(stream), std::vector<uint8_t>{0x00});
    EXPECT_FALSE(packer.HasChanged());
    EXPECT_EQ(next, previous);

    // An empty previous state counts as zeros: 0 is unchanged, 5 changed.
    std::vector<uint8_t> fresh;
    net::BitStream first;
    NetworkStatePacker fromZero(first, &fresh, nullptr, 0, false);
    int32_t zero = 0, five = 5;
    fromZero.Serialize(zero);
    fromZero.Serialize(five);
    EXPECT_EQ(first.NumberOfBits(), 34u);
    // Bit 0 for the unchanged zero, bit 1 for the change, then 5 in 32 bits, high bits first: 1 +
    // 1 + 32 = 34.
    EXPECT_EQ(Bytes(first), (std::vector<uint8_t>{0x40, 0x00, 0x00, 0x01, 0x40}));
    EXPECT_TRUE(fromZero.HasChanged());
    EXPECT_EQ(fresh, Cache({0, 5}));
}

TEST(NetworkStatePacker, FloatThresholdKeepsTheLastSentValue)
{
    std::vector<uint8_t> previous = Cache({0});
    struct Case
    {
        float value;
        bool sent;
    };
    // A difference equal to the threshold is sent, and the sign does not matter. A sent value
    // costs 1 + 32 bits.
    for (Case c : {Case{0.0005f, false}, Case{0.001f, true}, Case{-0.002f, true}})
    {
        std::vector<uint8_t> next;
        net::BitStream stream;
        NetworkStatePacker packer(stream, &next, previous.data(), previous.size(), false);
        float value = c.value;
        packer.Serialize(value, 0.001f);
        EXPECT_EQ(stream.NumberOfBits(), c.sent ? 33u : 1u) << c.value;
        EXPECT_EQ(packer.HasChanged(), c.sent);
        float cached;
        std::memcpy(&cached, next.data(), 4);
        // An unsent value must not enter the cache. If it did, small steps below the threshold
        // could add up without ever being sent.
        EXPECT_EQ(cached, c.sent ? c.value : 0.0f);

        // The receiver rebuilds the same cache from the same previous state.
        std::vector<uint8_t> received;
        NetworkStatePacker reader(stream, &received, previous.data(), previous.size(), true);
        // A start value that neither outcome produces, which proves that an unsent float is
        // replaced by the cached one.
        float read = 42.0f;
        reader.Serialize(read, 0.001f);
        EXPECT_TRUE(reader.IsReadOk());
        EXPECT_EQ(read, cached);
        EXPECT_EQ(received, next);
    }
}

TEST(NetworkStatePacker, FlagsCostOneBitInEveryMode)
{
    for (bool delta : {false, true})
    {
        std::vector<uint8_t> previous = {1, 1};
        std::vector<uint8_t> next;
        net::BitStream stream;
        // A null next cache turns delta mode off even though a previous state is passed, so the
        // first flag counts as changed there. In delta mode the flag's own bit is enough, with no
        // change bit before it, and the cache keeps one byte per flag.
        NetworkStatePacker packer(stream, delta ? &next : nullptr, previous.data(), previous.size(), false);
        bool flag = true;
        packer.Serialize(flag);
        EXPECT_EQ(stream.NumberOfBits(), 1u);
        EXPECT_EQ(packer.HasChanged(), !delta) << "an equal flag leaves the changed flag in delta mode";
        flag = false;
        packer.Serialize(flag);
        EXPECT_EQ(stream.NumberOfBits(), 2u);
        EXPECT_TRUE(packer.HasChanged());
        if (delta)
        {
            EXPECT_EQ(next, (std::vector<uint8_t>{1, 0}));
        }
    }
}

TEST(NetworkStatePacker, RoundTripsEveryKindAndReportsShortStreams)
{
    net::BitStream stream;
    {
        NetworkStatePacker writer(stream, false);
        bool flag = true;
        uint8_t byte = 200;
        int32_t number = -7;
        Vector3f position(1.0f, -2.0f, 3.5f);
        Quaternionf rotation(0.0f, 0.5f, 0.0f, 0.75f);
        NetworkViewID viewID = ViewID(1, 4, 2);
        uint8_t block[3] = {9, 8, 7};
        writer.Serialize(flag);
        writer.Serialize(byte);
        writer.Serialize(number);
        writer.Serialize(position, 0.0f);
        writer.Serialize(rotation, 0.0f);
        writer.Serialize(viewID);
        writer.Serialize(block, 3);
        EXPECT_TRUE(writer.HasChanged());
        // The view ID takes 16 bits because ID 4 and prefix 2 fit the short scene form. The fields
        // follow one another without padding, so the reader must ask for them in the same order.
        EXPECT_EQ(stream.NumberOfBits(), 1u + 8 + 32 + 96 + 128 + 16 + 24);
    }
    NetworkStatePacker reader(stream, true);
    bool flag = false;
    uint8_t byte = 0;
    int32_t number = 0;
    Vector3f position;
    Quaternionf rotation;
    NetworkViewID viewID;
    uint8_t block[3] = {};
    reader.Serialize(flag);
    reader.Serialize(byte);
    reader.Serialize(number);
    reader.Serialize(position, 0.0f);
    reader.Serialize(rotation, 0.0f);
    reader.Serialize(viewID);
    reader.Serialize(block, 3);
    EXPECT_TRUE(reader.IsReadOk());
    EXPECT_TRUE(flag);
    EXPECT_EQ(byte, 200);
    EXPECT_EQ(number, -7);
    EXPECT_EQ(position.y, -2.0f);
    EXPECT_EQ(rotation.w, 0.75f);
    EXPECT_EQ(viewID, ViewID(1, 4, 2));
    EXPECT_EQ(block[2], 7);
    // A failed read outside delta mode leaves the variable as it was, unlike the delta case below,
    // which falls back to the cached value.
    int32_t untouched = 11;
    reader.Serialize(untouched);
    EXPECT_FALSE(reader.IsReadOk());
    EXPECT_EQ(untouched, 11);

    // Delta mode with nothing left takes the previous value.
    std::vector<uint8_t> previous = Cache({33}), next;
    net::BitStream empty;
    NetworkStatePacker deltaReader(empty, &next, previous.data(), previous.size(), true);
    int32_t value = 0;
    deltaReader.Serialize(value);
    EXPECT_FALSE(deltaReader.IsReadOk());
    EXPECT_EQ(value, 33);
}

TEST(NetworkStatePacker, AViewIDPastTheLimitsIsReportedAndMarksTheWriteFailed)
{
    ConsoleCapture console;
    net::BitStream stream;
    NetworkStatePacker packer(stream, false);
    // 536870912 is 2 to the 29th, one more than the long allocated form can hold. The capture has
    // to exist before Serialize, which reports the ID.
    NetworkViewID tooLarge = ViewID(0, 536870912);
    packer.Serialize(tooLarge);
    EXPECT_FALSE(packer.IsWriteOk());
    EXPECT_NE(console.Text().find("AllocatedID: 536870912"), std::string::npos);
}
}
