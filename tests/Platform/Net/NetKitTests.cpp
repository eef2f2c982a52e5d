/*
 * Checks the network layer from the bottom up: bits in a stream, address text, two live peers on
 * the loopback, then tables and their requests. The peer tests run a server and a client in one
 * process; PumpUntil moves arrived packets into two inboxes, and the tests judge those inboxes.
 * The inboxes accumulate across pumps, so an old packet still satisfies a later predicate unless
 * the test clears them. A server must be started before its client connects, because the client
 * needs the port the server was given.
 */
#include "Platform/Net/NetHostTable.h"
#include "Platform/Net/NetPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace net;

namespace
{
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.NumberOfBytes());
}

TEST(NetBitStream, WritesBigEndianAtBitPositionsAndReadsBack)
{
    BitStream stream;
    stream.WriteBit(true);
    // The single leading bit pushes both following values off the byte boundary. A 1 followed by
    // 0x1234 reads 1000 1001 0001 1010 0, hence 0x89 and 0x1A, and the total is 1 + 16 + 32 = 49
    // bits in seven bytes.
    stream.WriteU16(0x1234);
    stream.WriteFloat(1.0f);
    EXPECT_EQ(stream.NumberOfBits(), 49u);
    // 1, then 0x1234 and 0x3F800000 shifted right by one bit.
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0x89, 0x1A, 0x1F, 0xC0, 0x00, 0x00, 0x00}));

    bool bit = false;
    uint16_t half = 0;
    float value = 0;
    ASSERT_TRUE(stream.ReadBit(bit) && stream.ReadU16(half) && stream.ReadFloat(value));
    EXPECT_TRUE(bit);
    EXPECT_EQ(half, 0x1234);
    EXPECT_EQ(value, 1.0f);
    // All 49 bits are consumed, and the padding in the last byte does not count as data. The 7 is
    // a marker that would change if a failed read wrote to its target.
    uint32_t more = 7;
    EXPECT_FALSE(stream.ReadU32(more));
    EXPECT_EQ(more, 7u) << "a short read leaves the target";
}

TEST(NetBitStream, RightAlignedBitsTakeTheLowBitsOfALittleEndianField)
{
    uint32_t field = 0x3FF;    // ten bits set
    BitStream stream;
    stream.WriteBits(reinterpret_cast<const uint8_t*>(&field), 10);
    // Whole bytes of the field go first, then the low bits of the byte that is left: ten bits give
    // 0xFF and 11. The next two bits, 11 again, land right behind them, so twelve bits end as
    // 0xFF, 0xF0.
    stream.WriteBits(reinterpret_cast<const uint8_t*>(&field), 2);
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0xFF, 0xF0}));
    // Starting from all ones shows that the read clears the six bits above the ten it fills. Two
    // of the twelve bits are then left, too few for the last read of eight.
    uint32_t back = 0xFFFFFFFF;
    ASSERT_TRUE(stream.ReadBits(reinterpret_cast<uint8_t*>(&back), 10));
    EXPECT_EQ(back & 0xFFFF, 0x3FFu);
    EXPECT_FALSE(stream.ReadBits(reinterpret_cast<uint8_t*>(&back), 8));
}

TEST(NetAddress, ParsesAndPrintsDottedTextWithPort)
{
    std::optional<Address> address = ParseAddress("127.0.0.1:25000");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->ip, 0x7F000001u);
    EXPECT_EQ(address->port, 25000);
    EXPECT_EQ(address->ToString(), "127.0.0.1:25000");
    EXPECT_EQ(address->ToString(false), "127.0.0.1");
    EXPECT_EQ(ParseAddress("10.0.0.2", 7)->port, 7);
    // ParseAddress takes numbers only, so "host:80" is refused and names are left to
    // DomainNameToIP. A colon must be followed by a port, and 70000 does not fit into 16 bits.
    for (const char* bad : {"", "1.2.3", "1.2.3.4:", "1.2.3.4:70000", "1.2.3.4:x", "host:80"})
        EXPECT_FALSE(ParseAddress(bad)) << bad;
    EXPECT_EQ(DomainNameToIP("127.0.0.1").value_or(""), "127.0.0.1");
    EXPECT_EQ(DomainNameToIP("localhost").value_or(""), "127.0.0.1");
    EXPECT_FALSE(DomainNameToIP(""));
}

// Pumps both peers until the predicate holds or about two seconds pass; packets go to the two inboxes.
struct LoopbackPair
{
    Peer server, client;
    std::vector<Packet> atServer, atClient;

    template <typename Done>
    bool PumpUntil(Done done)
    {
        uint64_t end = GetTimeMS() + 3000;
        while (GetTimeMS() < end)
        {
            // Both peers are drained before the predicate runs, the server first in each pass. The
            // predicates capture the inboxes by reference, so they see everything received so far.
            while (std::optional<Packet> packet = server.Receive())
                atServer.push_back(std::move(*packet));
            while (std::optional<Packet> packet = client.Receive())
                atClient.push_back(std::move(*packet));
            if (done())
                return true;
            SleepMilliseconds(2);
        }
        return false;
    }
    static bool Has(const std::vector<Packet>& inbox, uint8_t id)
    {
        for (const Packet& packet : inbox)
            if (!packet.data.empty() && packet.data[0] == id)
                return true;
        return false;
    }
};

TEST(NetPeer, HandshakeChecksThePasswordAndReportsBothSides)
{
    struct Case
    {
        const char* serverPassword;
        const char* clientPassword;
        uint8_t clientEvent;
    };
    for (Case c : {Case{"", "", kIdConnectionAccepted}, Case{"secret", "secret", kIdConnectionAccepted},
                   Case{"secret", "wrong", kIdInvalidPassword}, Case{"", "extra", kIdInvalidPassword}})
    {
        LoopbackPair pair;
        // Port 0 lets the system choose a free port, which keeps test runs from clashing;
        // OwnAddress tells which one.
        ASSERT_TRUE(pair.server.Start(4, 0));
        ASSERT_TRUE(pair.client.Start(1, 0));
        pair.server.SetAccessPassword(c.serverPassword, std::strlen(c.serverPassword));
        ASSERT_TRUE(pair.client.ConnectTo("127.0.0.1", pair.server.OwnAddress().port, c.clientPassword,
                                          std::strlen(c.clientPassword), 4, 250));
        ASSERT_TRUE(pair.PumpUntil([&] { return LoopbackPair::Has(pair.atClient, c.clientEvent); }))
            << c.clientPassword;
        bool accepted = c.clientEvent == kIdConnectionAccepted;
        // The pump ends on the client's event alone, so the server must have reported its side by
        // then. In a refused case it must stay silent and hold no connection.
        EXPECT_EQ(LoopbackPair::Has(pair.atServer, kIdNewIncomingConnection), accepted);
        EXPECT_EQ(pair.server.ConnectionCount(), accepted ? 1u : 0u);
        if (accepted)
        {
            EXPECT_EQ(pair.atClient.front().senderGuid, pair.server.Guid());
            EXPECT_EQ(pair.atServer.front().senderGuid, pair.client.Guid());
            EXPECT_EQ(pair.atServer.front().sender.ip, 0x7F000001u);
        }
    }
}

TEST(NetPeer, RefusesPastTheLimitAndReportsFailureWithNoServer)
{
    LoopbackPair pair;
    ASSERT_TRUE(pair.server.Start(0, 0));
    ASSERT_TRUE(pair.client.Start(1, 0));
    ASSERT_TRUE(pair.client.ConnectTo("127.0.0.1", pair.server.OwnAddress().port, "", 0, 4, 250));
    EXPECT_TRUE(pair.PumpUntil([&] { return LoopbackPair::Has(pair.atClient, kIdNoFreeIncomingConnections); }));
    EXPECT_FALSE(LoopbackPair::Has(pair.atServer, kIdNewIncomingConnection));

    // The port is read while the server still runs; after Stop no server answers there, so the
    // next attempt has to end in a failure.
    uint16_t closedPort = pair.server.OwnAddress().port;
    pair.server.Stop(0);
    pair.atClient.clear();
    ASSERT_TRUE(pair.client.ConnectTo("127.0.0.1", closedPort, "", 0, 2, 100));
    EXPECT_TRUE(pair.PumpUntil([&] { return LoopbackPair::Has(pair.atClient, kIdConnectionFailed); }));
}

TEST(NetPeer, DeliversMessagesAndCallsAndReportsAnOrderlyDisconnect)
{
    LoopbackPair pair;
    ASSERT_TRUE(pair.server.Start(4, 0));
    ASSERT_TRUE(pair.client.Start(1, 0));
    pair.server.EnablePeriodicPing(true);
    ASSERT_TRUE(pair.client.ConnectTo("localhost", pair.server.OwnAddress().port, "", 0));
    ASSERT_TRUE(pair.PumpUntil([&] { return LoopbackPair::Has(pair.atServer, kIdNewIncomingConnection); }));
    Address clientAddress = pair.atServer.front().sender;
    EXPECT_EQ(pair.client.OwnAddress(), clientAddress) << "a host bound to every interface answers on the loopback";
    EXPECT_TRUE(pair.server.IsLinked(clientAddress));

    std::vector<std::string> calls;
    pair.client.RegisterCall("Greet", [&](const uint8_t* data, size_t bits, const Address&, const std::string& name,
                                          uint64_t timestamp) {
        calls.push_back(name + ":" + std::to_string(bits) + ":" + std::to_string(data[0]) + ":" +
                        std::to_string(timestamp));
    });
    BitStream message;
    message.WriteU8(200);
    message.WriteU32(42);
    ASSERT_TRUE(pair.server.Send(message, kHighPriority, kReliableOrdered, 0, clientAddress, false));
    // No receiver is named here; with the last argument true the message still has to reach the
    // linked client, so two copies are expected.
    ASSERT_TRUE(pair.server.Send(message, kHighPriority, kUnreliableSequenced, 0, Address::Unassigned(), true));
    BitStream arguments;
    arguments.WriteU8(9);
    arguments.WriteBit(true);
    // Eight bits and one more make nine, and the handler must see that exact count, not a rounded
    // sixteen. With first byte 9 and timestamp 77 the recorded text is Greet:9:9:77.
    ASSERT_TRUE(pair.server.Call("Greet", arguments, kHighPriority, kReliableOrdered, 0, clientAddress, false, 77));
    ASSERT_TRUE(pair.server.Call("Nobody", arguments, kHighPriority, kReliableOrdered, 0, clientAddress, false, {}));
    size_t users = 0;
    ASSERT_TRUE(pair.PumpUntil([&] {
        // The whole inbox is counted anew on each pass, hence the reset. Five packets are the
        // acceptance, two copies of the message and two calls; one call alone is not enough, as
        // the second may still be on its way.
        users = 0;
        for (const Packet& packet : pair.atClient)
            users += packet.data[0] == 200 ? 1 : 0;
        return users == 2 && LoopbackPair::Has(pair.atClient, kIdRemoteCall) && pair.atClient.size() >= 5;
    }));
    for (const Packet& packet : pair.atClient)
    {
        if (packet.data[0] == 200)
        {
            EXPECT_EQ(packet.data, (std::vector<uint8_t>{200, 0, 0, 0, 42}));
        }
        if (packet.data[0] != kIdRemoteCall)
            continue;
        const platform::Status status = pair.client.ExecuteCallPacket(packet.data.data(), packet.data.size(),
                                                                       packet.sender);
        if (!status.IsOk())
        {
            EXPECT_EQ(status, platform::StatusCode::kNotFound);
            EXPECT_NE(status.Text().find("Nobody"), std::string::npos);
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"Greet:9:9:77"}));
    // The packet ends before the call does. That must give kReadFailed, distinct from the
    // kNotFound that a complete packet with an unknown name gives.
    uint8_t truncated[] = {kIdRemoteCall, 5, 'G'};
    const platform::Status truncatedStatus = pair.client.ExecuteCallPacket(truncated, sizeof truncated, clientAddress);
    EXPECT_EQ(truncatedStatus, platform::StatusCode::kReadFailed);
    EXPECT_EQ(truncatedStatus.Text(), "Malformed remote call packet");

    pair.client.Stop(200);
    EXPECT_TRUE(pair.PumpUntil([&] { return LoopbackPair::Has(pair.atServer, kIdDisconnectionNotification); }));
    EXPECT_EQ(pair.server.ConnectionCount(), 0u);
}
}

// The table protocol: a table and each request round-trip; every cut of them, and counts or lengths past
// the bytes that are there, are refused.
TEST(NetHostTable, TablesAndRequestsRoundTripAndCutsAreRefused)
{
    // The binary cell has a zero byte inside, so its length must travel with it: a terminator
    // would cut it after the a. The empty row added next must survive too.
    net::Table table;
    table.rows.push_back({net::TableCell::Numeric(25000), net::TableCell::Text("Valley"), net::TableCell::Binary(std::string("a\0b", 3)),
                          net::TableCell()});
    table.rows.push_back({});
    net::BitStream written;
    net::WriteTable(written, table);
    net::Table read;
    ASSERT_TRUE(net::ReadTable(written.Data(), written.NumberOfBytes(), read));
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0], table.rows[0]);
    EXPECT_TRUE(read.rows[1].empty());
    for (size_t cut = 0; cut < written.NumberOfBytes(); ++cut)
        EXPECT_FALSE(net::ReadTable(written.Data(), cut, read)) << cut;

    net::TableRequest update;
    update.id = net::kIdTableRowUpdate;
    update.version[0] = 2;
    update.table = "farm";
    update.rowID = 12;
    update.updateMode = 1;
    update.cells = table.rows[0];
    update.columnNames = {"Port", "Game name", "IP address", ""};
    net::BitStream request;
    net::WriteTableRequest(request, update);
    net::TableRequest back;
    ASSERT_TRUE(net::ReadTableRequest(request.Data(), request.NumberOfBytes(), back));
    EXPECT_EQ(back.table, "farm");
    EXPECT_EQ(back.rowID, 12);
    EXPECT_EQ(back.cells, update.cells);
    EXPECT_EQ(back.columnNames, update.columnNames);
    for (size_t cut = 0; cut < request.NumberOfBytes(); ++cut)
        EXPECT_FALSE(net::ReadTableRequest(request.Data(), cut, back)) << cut;

    // A row count of four billion and a cell length of 65535 in a few bytes (counts are big-endian), and a
    // cell kind that does not exist.
    const uint8_t rows[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    // A reader that reserved rows by the count alone would ask for four billion of them, so it has
    // to hold the count against the bytes left.
    EXPECT_FALSE(net::ReadTable(rows, sizeof rows, read));
    const uint8_t cell[] = {0, 0, 0, 1, 0, 1, net::TableCell::kText, 0xFF, 0xFF, 'x'};
    EXPECT_FALSE(net::ReadTable(cell, sizeof cell, read));
    const uint8_t kind[] = {0, 0, 0, 1, 0, 1, 9};
    EXPECT_FALSE(net::ReadTable(kind, sizeof kind, read));
}
