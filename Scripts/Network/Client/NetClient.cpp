/*
 * Carries packages between the game server and the game. Connect opens the socket, builds the
 * PackageHost from the schema, sends the opening request and starts receiving. Outgoing trees go
 * through Send, which encodes, packs and frames them. Incoming bytes reach OnReceive on the I/O
 * thread; the FrameReader cuts them into bodies, the host decodes these, and the packages wait in
 * m_Queue under m_QueueLock. Pump takes one package per call from there and hands it to OnResponse
 * or OnRequest, so handlers run on the thread that pumps.
 */
#include "Scripts/Network/Client/NetClient.h"

#include "Platform/Dorvan/CoreLibrary/Socket.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Network/Client/FrameReader.h"
#include "Scripts/Network/Client/GameScreens.h"
#include "Scripts/Network/Client/HostResolver.h"
#include "Scripts/Network/Client/NetLog.h"
#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageDump.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"

#include <exception>

namespace GameNet
{
using dorvan::Object;
using dorvan::String;

namespace
{
constexpr int32_t kPlatformIOS = 8;
constexpr const char* kMask = "******";

// A copy of the tree whose credential values are replaced by the mask, for the logs.
// A command's payload is a list written as text; a password change carries the new password in it
// (["password", "..."]), so a payload that names the credential key is masked whole. The server's
// answer to it names the field as its action and carries the new password as its payload.
bool CarriesCredential(String* name, MessageNode* child, bool credentialAction)
{
    if (dorvan::View(name) != u"payload" || !child->IsString() || child->AsString() == nullptr)
        return false;
    if (credentialAction)
        return true;
    // The key is searched for with its quotes, as it stands in a list written as text; the bare
    // word inside a longer text does not match.
    std::u16string quoted = u"\"";
    quoted.append(NetClient::kCredentialKey);
    quoted.push_back(u'"');
    return dorvan::View(child->AsString()).find(quoted) != std::u16string_view::npos;
}

// Looks through the whole table up front, because the action may stand after the payload it
// explains.
bool NamesCredentialAction(MessageTable* table)
{
    for (int32_t i = 0; i < table->Count(); ++i)
    {
        String* name = dorvan::As<String>(table->KeyAt(i));
        MessageNode* child = table->NodeAt(i);
        if (name && dorvan::View(name) == u"action" && child && child->IsString() && child->AsString() &&
            dorvan::View(child->AsString()) == NetClient::kCredentialKey)
            return true;
    }
    return false;
}

// Copies tables level by level and returns other nodes as they are. The original stays untouched,
// which matters because Pump logs a tree just before handing it to its handler.
MessageNode* Masked(MessageNode* node)
{
    MessageTable* table = node ? node->AsTable() : nullptr;
    if (!table)
        return node;
    const bool credentialAction = NamesCredentialAction(table);
    MessageNode* copy = MessageNode::NewTable();
    for (int32_t i = 0; i < table->Count(); ++i)
    {
        Object* key = table->KeyAt(i);
        MessageNode* child = table->NodeAt(i);
        String* name = dorvan::As<String>(key);
        if (name && child && !child->IsTable() &&
            (dorvan::View(name) == NetClient::kCredentialKey || CarriesCredential(name, child, credentialAction)))
            copy->AddNew(key, MessageNode::FromUtf8(kMask));
        else
            copy->AddNew(key, Masked(child));
    }
    return copy;
}

void ReceiveCallback(Object* state, int32_t count)
{
    // The state is the client that StartReceive passed along; the cast does not check it, so
    // nothing else may be registered with this callback.
    static_cast<NetClient*>(state)->OnReceive(count);
}
}  // namespace

std::string MaskedTreeText(MessageNode* node)
{
    return dorvan::ToUtf8(MessageDump::DumpTree(Masked(node), 0));
}

NetClient* NetClient::New(String* host, int32_t port)
{
    NetClient* client = dorvan::New<NetClient>();
    client->CtorHostPort(host, port);
    return client;
}

// The buffer, reader and queue have to exist before Connect, which already sends a request and
// starts the receive that uses them.
void NetClient::CtorHostPort(String* host, int32_t port)
{
    m_RequestSchemaText = GameSchemaText();
    m_ServerSchemaText = m_RequestSchemaText;
    // Made for IPv4 at first; Connect replaces it when the resolver reports another family.
    m_Socket = dorvan::Socket::New(dorvan::kAddressFamilyIPv4);
    m_FrameBuffer = PackBuffer::New(PackBuffer::kStandardSize);
    m_Reader = FrameReader::New();
    m_Queue = dorvan::List<DecodedPackage*>::New();
    Connect(host, port);
}

// A failure in the try block leaves m_Host unset, and Send then refuses requests instead of
// writing to a dead socket.
void NetClient::Connect(String* host, int32_t port)
{
    try
    {
        static dorvan::InternalCall<int32_t()> s_Platform("VornaEngine.Application::get_platform");
        String* address = host;
        // The resolver is asked on iOS only. On other platforms the host has to be a text that
        // IPAddress::Parse accepts.
        if (s_Platform() == kPlatformIOS)
        {
            int32_t family = dorvan::kAddressFamilyIPv4;
            ResolveHost(host, dorvan::NewStringUtf8(std::to_string(port)), address, family);
            NetLog::Info("Game server address: " + dorvan::ToUtf8(address));
            // A socket's family is fixed when it is made, so a different one needs a new socket.
            if (family != m_Socket->m_Family)
            {
                m_Socket->Close();
                m_Socket = dorvan::Socket::New(family);
            }
        }
        m_Socket->Connect(dorvan::IPAddress::Parse(address), port);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        NetLog::Error("Cannot connect to the game server: " + dorvan::ToUtf8(thrown.Get()->GetMessage()));
        return;
    }
    m_Host = m_ServerSchemaText ? PackageHost::Create(m_ServerSchemaText) : nullptr;
    if (!m_Host)
    {
        NetLog::Error("The game's protocol schema is missing or has no package header");
        m_Socket->Close();
        return;
    }
    m_Host->Attach(m_RequestSchemaText);
    Send(kOpeningRequest, nullptr);
    // Started last: received bodies are decoded through m_Host on the I/O thread, so it has to be
    // complete by now.
    StartReceive();
}

void NetClient::ResolveHost(String* host, String* port, String*& address, int32_t& family)
{
    // The defaults are set first, so each early return leaves the caller with the given host and
    // IPv4.
    address = host;
    family = dorvan::kAddressFamilyIPv4;
    try
    {
        String* answer = HostResolver::GetHostAddressAndFamily(host, port);
        const std::string text = dorvan::ToUtf8(answer);
        if (text.empty())
            return;
        static const std::string kSeparator = "&&";
        const size_t first = text.find(kSeparator);
        if (first == std::string::npos)
            return;
        // The family word ends at a second separator or at the end of the text. In "abc&&ipv6&&x"
        // the first separator is at 3, the word starts at 5 and the next separator is at 9, which
        // gives "ipv6".
        const size_t familyAt = first + kSeparator.size();
        const size_t second = text.find(kSeparator, familyAt);
        const std::string familyWord = text.substr(familyAt, second == std::string::npos ? std::string::npos : second - familyAt);
        const std::string resolved = text.substr(0, first);
        // Connect to what the resolver found for either family: the host text may be a name that
        // the address parser does not take.
        if (familyWord == "ipv6" && !resolved.empty())
        {
            address = dorvan::NewStringUtf8(resolved);
            family = dorvan::kAddressFamilyIPv6;
        }
        else if (familyWord == "ipv4" && !resolved.empty())
            address = dorvan::NewStringUtf8(resolved);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        NetLog::Error("Resolving the game server's host failed: " + dorvan::ToUtf8(thrown.Get()->GetMessage()));
        // Set back in case the address was changed before the raise.
        address = host;
        family = dorvan::kAddressFamilyIPv4;
    }
}

int32_t NetClient::Request(std::u16string_view name, dorvan::Array<Object*>* pairs)
{
    NetLog::Info("Request " + dorvan::ToUtf8(dorvan::NewString(name)));
    return Send(name, MessageNode::FromArray(1, pairs));
}

// Returns what the socket reports as sent, or 0 when the request was not sent. A request that
// cannot be built or packed raises instead, as that is a matter of the calling code and not of the
// connection.
int32_t NetClient::Send(std::u16string_view name, MessageNode* tree)
{
    m_FrameBuffer->Reset();
    // Counted before the checks below, so a request that is refused uses up its number too.
    ++m_Session;
    const std::string nameText = dorvan::ToUtf8(dorvan::NewString(name));
    NetLog::Info("Send " + nameText + " session " + std::to_string(m_Session));
    if (tree)
        NetLog::Info(MaskedTreeText(tree));
    if (!m_Host)
    {
        // Not connected: there is nothing to frame against and nowhere to send.
        NetLog::Error("Not connected to the game server; " + nameText + " is not sent");
        return 0;
    }

    PackBuffer* unpacked = m_Host->Request(name, tree, m_Session);
    if (!unpacked)
        dorvan::Raise<dorvan::InvalidOperationException>(("The request " + nameText + " cannot be built").c_str());
    // Unused request fields are a mistake of the caller that the encoder passes over silently.
    if (tree && tree->IsTable())
    {
        SchemaProtocol* protocol = m_Host->m_AttachedSchema->GetProtocol(name);
        MessageTable* table = tree->AsTable();
        // Only logs the unknown fields; the request still goes out.
        for (int32_t i = 0; i < table->Count(); ++i)
        {
            String* key = dorvan::As<String>(table->KeyAt(i));
            if (!key || !protocol->m_Request || !protocol->m_Request->FieldByName(key))
                NetLog::Info("The request " + nameText + " has no field " + (key ? dorvan::ToUtf8(key) : "<not a name>"));
        }
    }
    unpacked->SetPosition(unpacked->Start());
    PackBuffer* packed = unpacked->PackToNew();
    if (!packed)
        dorvan::Raise<dorvan::InvalidOperationException>(("The request " + nameText + " cannot be packed").c_str());
    // Tested before anything is written, since the length has to fit the two bytes in front of the
    // body.
    if (packed->Length() > kMaxFrameBody)
    {
        // What the player typed made it too long: it is refused here, before anything goes out, and the
        // player is told (a screen may have put the waiting indicator up for its reply).
        NetLog::Error("The request " + nameText + " is too large for a frame; it is not sent");
        Screens().WaitingIndicatorHide();
        Screens().RequestTooLarge();
        return 0;
    }
    const int32_t body = packed->Length();
    // The length goes high byte first: a body of 300 bytes gives 1 and 44, and the frame is 302
    // bytes long.
    m_FrameBuffer->WriteByte(static_cast<uint8_t>(body >> 8));
    m_FrameBuffer->WriteByte(static_cast<uint8_t>(body & 0xFF));
    m_FrameBuffer->WriteRaw(packed->Data(), body);
    const int32_t n = m_FrameBuffer->Length();
    try
    {
        return m_Socket->Send(m_FrameBuffer->Bytes(), m_FrameBuffer->Start(), n);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        // No reply will come for a request that failed to go out, so the indicator is taken down
        // before the reconnect panel appears.
        Screens().WaitingIndicatorHide();
        Screens().ReconnectPanelShow();
        NetLog::Error(std::string(kSendFailedLogLine) + ": " + dorvan::ToUtf8(thrown.Get()->GetMessage()));
        return 0;
    }
}

int32_t NetClient::Request10(String* value)
{
    MessageNode* tree = MessageNode::NewTable();
    tree->Add(dorvan::NewString(kProbeKey), value);
    return Send(kProbeRequest, tree);
}

void NetClient::SendHeartbeat()
{
    // The test uses the count from before this call. With a limit of 3, the counts 0 to 3 still
    // send, and the call that finds 4 disconnects without sending.
    const int32_t before = m_HeartbeatCounter++;
    if (before > kMaxUnansweredHeartbeats)
    {
        Disconnect();
        return;
    }
    MessageNode* tree = MessageNode::NewTable();
    tree->AddNew(dorvan::NewString(kHeartbeatKey), MessageNode::FromInt32(0));
    Send(kHeartbeatRequest, tree);
}

void NetClient::OnHeartbeatReply()
{
    NetLog::Info("Heartbeat reply; unanswered " + std::to_string(m_HeartbeatCounter));
    // Clears the whole count, whereas the heartbeat branch of GameNetClient takes off one for each
    // reply.
    m_HeartbeatCounter = 0;
}

void NetClient::Disconnect()
{
    // Set before the socket is closed, so that a receive ending because of the close returns at
    // once from OnReceive and is not reported as a lost connection.
    m_Disconnected = true;
    OnDisconnect();
    if (m_Socket && m_Socket->GetConnected())
        NetLog::Info("Disconnecting from the game server");
    // Closed also when the receive ended on its own, so that the I/O thread is let go.
    if (m_Socket)
        m_Socket->Close();
}

bool NetClient::GetConnected() const
{
    return m_Socket && m_Socket->GetConnected();
}

int32_t NetClient::QueuedCount()
{
    // The I/O thread adds to the list under the same lock.
    std::lock_guard<std::mutex> lock(m_QueueLock);
    return m_Queue->Count();
}

void NetClient::Pump()
{
    DecodedPackage* package = nullptr;
    {
        // The lock covers just the removal. The handler runs without it, so the I/O thread can go
        // on queueing, and a handler may call QueuedCount without blocking itself.
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_Queue->Count() > 0)
        {
            package = m_Queue->Get(0);
            m_Queue->RemoveAt(0);
        }
    }
    if (!package)
        return;
    // A package without a protocol, a match or a tree is dropped, and it still uses up this call.
    if (!package->m_Protocol || package->m_Kind == kPackageUnmatched)
        return;
    if (!package->m_Tree)
        return;
    LogTree(package->m_Tree);
    // A handler that fails loses only its package; the next call hands on the next one.
    try
    {
        if (package->m_Kind == kPackageResponse)
            OnResponse(package->m_Protocol->m_Name, package->m_Tree);
        else
            OnRequest(package->m_Protocol->m_Name, package->m_Tree);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        NetLog::Error("Handling " + dorvan::ToUtf8(package->m_Protocol->m_Name) +
                      " failed: " + dorvan::ToUtf8(thrown.Get()->GetMessage()));
    }
}

void NetClient::LogTree(MessageNode* node)
{
    NetLog::Info(MaskedTreeText(node));
}

void NetClient::LogValue(Object* value)
{
    VornaEngine::Debug::Log(value);
}

void NetClient::StartReceive()
{
    using Callback = dorvan::SocketReceiveCallback;
    // Receives straight into the free part of the reader's buffer, so the offset and the room are
    // asked for anew each time.
    m_Socket->BeginReceive(m_Reader->m_Bytes, m_Reader->FreeOffset(), m_Reader->FreeCount(),
                           Callback::Bind<&ReceiveCallback>(), this);
}

void NetClient::EndReceive(const std::string& why)
{
    NetLog::Warning(std::string(kLostLogLine) + " " + why);
    // Records the end without closing the socket; that is left to Disconnect.
    m_ReceiveEnded.store(true);
}

bool NetClient::TakeReceived(int32_t count)
{
    // A count of 0 is how a stream socket reports that the other side has closed.
    if (count == 0)
    {
        EndReceive("The game server closed the connection");
        return false;
    }
    // Tested before Take, which would otherwise count bytes beyond the room that was offered.
    if (count < 0 || count > m_Reader->FreeCount())
    {
        EndReceive("Receiving from the game server failed");
        return false;
    }
    const FrameReader::Status status = m_Reader->Take(count, [this](PackBuffer* body) {
        DecodedPackage* package = m_Host ? m_Host->Dispatch(body) : nullptr;
        if (!package)
        {
            NetLog::Warning("Dropped a package from the game server that does not decode (" +
                            std::to_string(body->Length()) + " bytes)");
            // Leaves the lambda only: one undecodable body costs its own package, and the
            // connection goes on.
            return;
        }
        // Taken after the decoding, so Pump waits for no more than the append.
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_Queue->Add(package);
    });
    if (status == FrameReader::kStatusOversized)
    {
        EndReceive("The game server sent a frame longer than " + std::to_string(FrameReader::kMaxBody) +
                   " bytes; closing the connection");
        return false;
    }
    return true;
}

void NetClient::OnReceive(int32_t count)
{
    // Every path re-arms the receive or ends it; nothing escapes to the I/O thread.
    try
    {
        if (m_Disconnected)
            return;
        // False means that EndReceive has run already, so no further receive is started.
        if (TakeReceived(count))
            StartReceive();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        EndReceive("Receiving from the game server failed: " + dorvan::ToUtf8(thrown.Get()->GetMessage()));
    }
    catch (const std::exception& error)
    {
        EndReceive(std::string("Receiving from the game server failed: ") + error.what());
    }
}

DORVAN_DEFINE_CLASS(NetClient, "GameNet", "NetClient", "Assembly-CSharp", dorvan::Object)
{
    // The fields are registered by name for the runtime; those holding managed objects keep the
    // socket, buffers, host and queue visible to the collector.
    c.Field("requestSchemaText", &NetClient::m_RequestSchemaText, dorvan::kFieldPrivate);
    c.Field("serverSchemaText", &NetClient::m_ServerSchemaText, dorvan::kFieldPrivate);
    c.Field("socket", &NetClient::m_Socket, dorvan::kFieldPrivate);
    c.Field("frameBuffer", &NetClient::m_FrameBuffer, dorvan::kFieldPrivate);
    c.Field("reader", &NetClient::m_Reader, dorvan::kFieldPrivate);
    c.Field("session", &NetClient::m_Session, dorvan::kFieldPrivate);
    c.Field("host", &NetClient::m_Host, dorvan::kFieldPrivate);
    c.Field("queue", &NetClient::m_Queue, dorvan::kFieldPrivate);
    c.Field("heartbeatCounter", &NetClient::m_HeartbeatCounter, dorvan::kFieldPrivate);
    c.Constructor<&NetClient::Ctor>();
    c.Method<&NetClient::SendHeartbeat>("SendHeartbeat");
    c.Method<&NetClient::Disconnect>("Disconnect");
    c.Method<&NetClient::GetConnected>("get_Connected");
    c.Method<&NetClient::Pump>("Pump");
}
}  // namespace GameNet
