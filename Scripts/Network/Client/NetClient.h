#pragma once

// The game's one connection to its server: frames of a 2-byte big-endian body length and one
// zero-packed package. Requests are numbered with sessions and sent synchronously from the main
// thread; frames are received on the socket's I/O thread, decoded there and queued; Pump hands one
// queued package per call to the handlers on the main thread. The heartbeat counter counts the
// heartbeats that are still unanswered.
//
// The server is outside input: frames split across or coalesced into receives are put together, a
// frame that does not decode is dropped with a log line, and a frame longer than the receive array,
// a closed connection or a failing receive ends the receives; the next Pump reports the disconnect.

#include "Platform/Dorvan/CoreLibrary/List.h"

#include <atomic>
#include <mutex>
#include <string>

namespace dorvan
{
class Socket;
}

namespace GameNet
{
class DecodedPackage;
class FrameReader;
class MessageNode;
class PackBuffer;
class PackageHost;

class NetClient : public dorvan::Object
{
    DORVAN_CLASS(NetClient)
public:
    // The game's fixed texts of the protocol.
    static constexpr std::u16string_view kOpeningRequest = u"handshake";
    static constexpr std::u16string_view kHeartbeatRequest = u"heartbeat";
    static constexpr std::u16string_view kHeartbeatKey = u"tick";
    static constexpr std::u16string_view kCredentialKey = u"password";
    static constexpr std::u16string_view kProbeRequest = u"probe";
    static constexpr std::u16string_view kProbeKey = u"value";
    // Heartbeats that may stay unanswered; the tick after more disconnects.
    static constexpr int32_t kMaxUnansweredHeartbeats = 4;
    static constexpr int32_t kMaxFrameBody = 2048;  // what the frame buffer holds behind the length
    // The start of the line logged, on the I/O thread, when the receives end: the connection is gone.
    static constexpr const char* kLostLogLine = "Lost the connection to the game server.";
    // The start of the line a send that fails logs, after the reconnect panel is up.
    static constexpr const char* kSendFailedLogLine = "Sending to the game server failed";

    dorvan::String* m_RequestSchemaText;
    dorvan::String* m_ServerSchemaText;
    dorvan::Socket* m_Socket;
    PackBuffer* m_FrameBuffer;
    FrameReader* m_Reader;  // the receive bytes and the count of those held between receives
    int32_t m_Session;
    PackageHost* m_Host;
    dorvan::List<DecodedPackage*>* m_Queue;
    int32_t m_HeartbeatCounter;
    std::mutex m_QueueLock;          // plain memory (zero is unlocked); never copied or destroyed
    std::atomic<bool> m_ReceiveEnded;  // set on the I/O thread: the connection is gone
    std::atomic<bool> m_Disconnected;  // Disconnect ran (main thread)

    // The schema texts are the game's; the connection is made at once (see Connect).
    static NetClient* New(dorvan::String* host, int32_t port);
    void CtorHostPort(dorvan::String* host, int32_t port);

    // Resolves the host where the engine reports iOS, connects (blocking), creates the package host,
    // sends the opening request and starts receiving. Any failure is logged and leaves the client
    // without package host.
    void Connect(dorvan::String* host, int32_t port);
    // The address text to connect to and its socket family (2 IPv4, 23 IPv6); never raises.
    static void ResolveHost(dorvan::String* host, dorvan::String* port, dorvan::String*& address, int32_t& family);

    // Logs the name and sends the pairs key, value, ... as the content tree.
    int32_t Request(std::u16string_view name, dorvan::Array<dorvan::Object*>* pairs);
    // Frames and sends one request; answers the bytes sent, 0 when nothing was sent. Raises
    // InvalidOperationException for a request the schema does not know or that cannot be encoded. One
    // whose packed form exceeds the frame is not sent: the screens hear of it (RequestTooLarge).
    int32_t Send(std::u16string_view name, MessageNode* tree);
    // The probe request: the text under its one key, sent without the request's log line.
    int32_t Request10(dorvan::String* value);

    void SendHeartbeat();
    void Disconnect();
    bool GetConnected() const;
    // Hands the oldest queued package to its handler; once the queue is empty, a connection that the
    // server ended (or that carried a frame too long to read) is shown to the player as lost, once,
    // and closed.
    void Pump();
    void OnHeartbeatReply();
    static void LogTree(MessageNode* node);
    static void LogValue(dorvan::Object* value);

    // The handlers: nothing here; the game's client overrides them.
    virtual void OnDisconnect() {}
    virtual void OnResponse(dorvan::String* name, MessageNode* tree) {}
    virtual void OnRequest(dorvan::String* name, MessageNode* tree) {}

    // The completed receive of count bytes (0: closed, below 0: failed), on the I/O thread.
    void OnReceive(int32_t count);
    // Cuts the count bytes that a receive wrote into the reader's free space into frames and queues
    // their packages; false when the receives must end (the connection closed, failed or broke the
    // framing).
    bool TakeReceived(int32_t count);
    int32_t QueuedCount();

    void Ctor() {}

private:
    void StartReceive();
    void EndReceive(const std::string& why);
};

// The tree's text with the credential's value masked.
std::string MaskedTreeText(MessageNode* node);
}  // namespace GameNet
