/*
 * Update drains the peer and answers the two request identifiers as m_Answer and m_NatType direct,
 * dropping any other packet, including the results of its own connections back.
 */
#include "Platform/Net/NetTesterService.h"

namespace net
{
void TesterService::Update()
{
    while (std::optional<Packet> packet = m_Peer.Receive())
    {
        if (packet->data.empty())
            continue;
        const uint8_t id = packet->data[0];
        if (id == kIdNatTypeDetectionRequest)
        {
            ++m_Requests;
            if (m_Answer == kStaySilent)
                continue;
            const uint8_t answer[2] = {kIdNatTypeDetectionResult, m_NatType};
            m_Peer.Send(answer, sizeof answer, kHighPriority, kReliableOrdered, 0, packet->sender, false);
        }
        else if (id == kIdTesterRequest)
        {
            // Counted before the checks below, so malformed requests and those met with silence
            // count too.
            ++m_Requests;
            BitStream stream(packet->data.data(), packet->data.size());
            uint8_t skipped = 0;
            int32_t port = 0;
            // The range check has to precede the cast to 16 bits below, which would turn 70000
            // into 4464.
            if (!stream.ReadU8(skipped) || !stream.ReadI32(port) || port <= 0 || port > 0xFFFF || m_Answer == kStaySilent)
                continue;
            if (m_Answer == kReachBack)
                m_Peer.ConnectTo(packet->sender.ToString(false), static_cast<uint16_t>(port), nullptr, 0, 4, 250);
            else
            {
                const uint8_t answer[1] = {kIdTesterResult};
                m_Peer.Send(answer, sizeof answer, kHighPriority, kReliableOrdered, 0, packet->sender, false);
            }
        }
    }
}
}  // namespace net
