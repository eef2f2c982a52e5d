#pragma once

// The engine's peer protocol over the networking kit: message identifiers, the address encoding inside
// messages and the timestamp prefix.

#include "Platform/Net/NetAddress.h"

#include <cstddef>
#include <cstdint>

namespace net { class BitStream; }

enum NetworkMessageID : uint8_t
{
    ID_TIMESTAMP = 27,
    ID_VIEW_STATE = 127,
    ID_VIEW_STATE_FULL = 128,
    ID_PEER_SETUP = 129,
    ID_DROP_BUFFERED_RPCS = 130,
    ID_PEER_SETUP_REQUEST = 131,
    ID_PROXIED_SETUP_REQUEST = 132,
    ID_PROXIED_VIEW_STATE = 133,
    ID_RELAY_TO_PEER = 134,
    ID_RELAYED_FROM_PEER = 135,
    ID_PROXY_SERVICE = 136,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    ID_MASTER_IDENTIFIER = 200,
    ID_MASTER_REDIRECT = 201,
    ID_MASTER_NOTICE = 202,
    ID_TESTER_REQUEST = 253,
    ID_TESTER_RESULT = 254,
};

// The protocol version a client announces in its setup request; the server logs what it is told.
constexpr int32_t kNetworkProtocolVersion = 1;

// The identifier of a packet: its first byte, or byte 9 behind a timestamp prefix when the packet holds at
// least 10 bytes (a shorter timestamped packet keeps 27). An empty packet answers 0.
uint8_t GetPacketIdentifier(const uint8_t* data, size_t size);

// An address inside a message: the IPv4 octets inverted, first octet first, then the port (16 bits).
void WriteNetworkAddress(net::BitStream& stream, const net::Address& address);
bool ReadNetworkAddress(net::BitStream& stream, net::Address& address);
