#pragma once

// Wraps every package in a header struct (the protocol's tag and the session) and matches responses to
// the requests that opened their sessions. The host schema describes the header type and the packages
// the peer sends on its own; the attached schema the requests this side sends. Request, Response and
// Dispatch each hold the host's lock for their whole run: they share the schemas' codecs and the
// session map between the main thread and the receive thread.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"

#include <mutex>
#include <string_view>

namespace dorvan
{
class MemoryStream;
}

namespace GameNet
{
class MessageNode;
class PackBuffer;
class ProtocolSchema;
class SchemaProtocol;
class SchemaType;

enum PackageKind : int32_t
{
    kPackageRequest = 0,    // sent by the peer on its own
    kPackageResponse = 1,   // answers a request of this side
    kPackageUnmatched = 2,  // a response to no open session
};

class DecodedPackage : public dorvan::Object
{
    DORVAN_CLASS(DecodedPackage)
public:
    int32_t m_Session;
    SchemaProtocol* m_Protocol;
    int32_t m_Kind;
    MessageNode* m_Tree;

    static DecodedPackage* New(int32_t kind, int32_t session, SchemaProtocol* protocol, MessageNode* tree);

    void Ctor() { m_Kind = kPackageUnmatched; }
};

class PackageHost : public dorvan::Object
{
    DORVAN_CLASS(PackageHost)
public:
    // The fixed texts of the package header.
    static constexpr std::u16string_view kHeaderTypeName = u"package";
    static constexpr std::u16string_view kTypeKey = u"type";
    static constexpr std::u16string_view kSessionKey = u"session";

    ProtocolSchema* m_HostSchema;
    ProtocolSchema* m_AttachedSchema;
    SchemaType* m_HeaderType;
    // Every open session: this side's requests that await a response and the peer's packages that opened
    // one (answered by Response), in one map, a later entry replacing an earlier one of the same session.
    dorvan::Dictionary<int32_t, SchemaProtocol*>* m_Sessions;
    dorvan::String* m_TypeKey;
    dorvan::String* m_SessionKey;
    std::mutex m_Lock;  // plain memory (zero is unlocked); never copied or destroyed

    // Null when the schema has no type of the header name.
    static PackageHost* Create(ProtocolSchema* schema, std::u16string_view headerTypeName = kHeaderTypeName);
    static PackageHost* Create(dorvan::String* schemaText, std::u16string_view headerTypeName = kHeaderTypeName);
    static PackageHost* Create(dorvan::MemoryStream* schemaStream, std::u16string_view headerTypeName = kHeaderTypeName);

    // Parses the text into the schema of this side's requests.
    void Attach(dorvan::String* schemaText);
    void Attach(ProtocolSchema* schema) { m_AttachedSchema = schema; }

    // The unpacked package (header, then the request's body when a tree is given), positioned at its
    // end; null for an unknown protocol, a tree for a protocol without request type, or a failing
    // encoding. A session other than 0 is remembered until its response arrives.
    PackBuffer* Request(std::u16string_view name, MessageNode* tree, int32_t session);
    // The same, zero-packed into a new buffer (positioned at its end), or into the given buffer.
    PackBuffer* RequestPacked(std::u16string_view name, MessageNode* tree, int32_t session);
    bool RequestPackedInto(std::u16string_view name, MessageNode* tree, int32_t session, PackBuffer* destination);

    // The packed answer to a session that the peer opened (header, then the tree against the
    // protocol's response type), positioned at 0; null when the encoding fails. The header always
    // carries the session, 0 included.
    PackBuffer* Response(int32_t session, MessageNode* tree);

    // The package of a packed frame body. Null when the frame does not unpack, its header or body does
    // not decode, or a request from the peer names a protocol the host schema does not know.
    DecodedPackage* Dispatch(PackBuffer* frame);

    bool IsSessionOpen(int32_t session);  // the session map holds it

    void Ctor() {}

private:
    PackBuffer* RequestLocked(std::u16string_view name, MessageNode* tree, int32_t session);
    MessageNode* NewHeader(int32_t tag, bool withTag, int32_t session, bool withZeroSession);
};
}  // namespace GameNet
