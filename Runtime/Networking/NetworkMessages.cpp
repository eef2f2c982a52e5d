/*
 * Finds a packet's message identifier and carries IPv4 addresses in messages, the reader undoing
 * the inversion that the writer applies.
 */
#include "Runtime/Networking/NetworkMessages.h"

#include "Platform/Net/NetBitStream.h"

uint8_t GetPacketIdentifier(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Byte 0 is the prefix and bytes 1 to 8 hold the 64-bit time, so the identifier follows at
    // index 9.
    if (data[0] == ID_TIMESTAMP && size >= 10)
        return data[9];
    return data[0];
}

void WriteNetworkAddress(net::BitStream& stream, const net::Address& address)
{
    stream.WriteU32(~address.ip);
    stream.WriteU16(address.port);
}

bool ReadNetworkAddress(net::BitStream& stream, net::Address& address)
{
    uint32_t inverted = 0;
    uint16_t port = 0;
    if (!stream.ReadU32(inverted) || !stream.ReadU16(port))
        return false;
    address = net::Address::FromIPv4(~inverted, port);
    return true;
}
