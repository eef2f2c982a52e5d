/*
 * Introduces two peers through a facilitator and turns the introduction into a success packet.
 * OpenNAT sends the target's identifier; FacilitatorService::Update looks it up among its members
 * and sends both sides a 68 packet; HandleIntroduction, given that packet, probes the other
 * address and builds the 74 result. A peer can be found only after Update has processed its
 * connection event, so the target has to be linked to the facilitator before anyone asks for it.
 */
#include "Platform/Net/NetPunchThrough.h"

namespace net
{
namespace
{
void WritePunchAddress(BitStream& stream, const Address& address)
{
    stream.WriteU32(~address.ip);
    stream.WriteU16(address.port);
}

bool ReadPunchAddress(BitStream& stream, Address& address)
{
    uint32_t inverted = 0;
    uint16_t port = 0;
    if (!stream.ReadU32(inverted) || !stream.ReadU16(port))
        return false;
    address = Address::FromIPv4(~inverted, port);
    return true;
}
}  // namespace

bool NatPunchthroughClient::OpenNAT(Peer& peer, uint64_t target, const Address& facilitator)
{
    BitStream request;
    request.WriteU8(kIdNatPunchRequest);
    request.WriteU64(target);
    // True speaks only for the send; the outcome arrives later as a packet from the facilitator.
    return peer.Send(request, kHighPriority, kReliableOrdered, 0, facilitator, false);
}

std::optional<Packet> NatPunchthroughClient::HandleIntroduction(Peer& peer, const Packet& packet,
                                                                const Address& facilitator)
{
    if (packet.sender != facilitator || packet.data.empty() || packet.data[0] != kIdNatPunchIntroduction)
        return std::nullopt;
    BitStream in(packet.data.data(), packet.data.size());
    Address other;
    uint64_t guid = 0;
    uint8_t initiator = 0;
    // Every field must be present: 1 identifier byte, 6 of address, 8 of guid and 1 initiator
    // byte, 16 in all.
    if (!in.IgnoreBytes(1) || !ReadPunchAddress(in, other) || !in.ReadU64(guid) || !in.ReadU8(initiator) ||
        other.IsUnassigned() || other.ip == 0)
        return std::nullopt;
    // The probe comes before the result, so a caller that connects on success does so after this
    // side's attempt to open its translator.
    peer.SendProbe(other);
    Packet result;
    result.sender = other;
    result.senderGuid = guid;
    result.data = {kIdNatPunchthroughSucceeded, static_cast<uint8_t>(initiator != 0 ? 1 : 0)};
    return result;
}

void FacilitatorService::Update()
{
    while (std::optional<Packet> packet = m_Peer.Receive())
    {
        if (packet->data.empty())
            continue;
        const uint8_t id = packet->data[0];
        if (id == kIdNewIncomingConnection)
            m_Members[packet->senderGuid] = packet->sender;
        else if (id == kIdDisconnectionNotification || id == kIdConnectionLost)
        {
            // Members are keyed by guid, so the lost link has to be searched for by its address.
            for (auto it = m_Members.begin(); it != m_Members.end();)
                it = it->second == packet->sender ? m_Members.erase(it) : std::next(it);
        }
        else if (id == kIdNatPunchRequest)
        {
            BitStream in(packet->data.data(), packet->data.size());
            uint64_t target = 0;
            if (!in.IgnoreBytes(1) || !in.ReadU64(target))
                continue;
            auto member = m_Members.find(target);
            // A peer that names itself gets the same answer as one that names an unknown target.
            if (member == m_Members.end() || member->second == packet->sender)
            {
                BitStream answer;
                answer.WriteU8(kIdNatTargetNotConnected);
                answer.WriteU64(target);
                m_Peer.Send(answer, kHighPriority, kReliableOrdered, 0, packet->sender, false);
                continue;
            }
            ++m_Introductions;
            // Each side gets the other's details: if guid 5 asks for guid 9, the target receives
            // the asker's address, 5 and 0, and the asker receives the target's address, 9 and 1.
            BitStream toTarget;
            toTarget.WriteU8(kIdNatPunchIntroduction);
            WritePunchAddress(toTarget, packet->sender);
            toTarget.WriteU64(packet->senderGuid);
            toTarget.WriteU8(0);
            m_Peer.Send(toTarget, kHighPriority, kReliableOrdered, 0, member->second, false);
            BitStream toAsker;
            toAsker.WriteU8(kIdNatPunchIntroduction);
            WritePunchAddress(toAsker, member->second);
            toAsker.WriteU64(target);
            toAsker.WriteU8(1);
            m_Peer.Send(toAsker, kHighPriority, kReliableOrdered, 0, packet->sender, false);
        }
    }
}
}  // namespace net
