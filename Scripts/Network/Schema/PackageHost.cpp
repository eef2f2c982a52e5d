/*
 * Builds outgoing packages as a header followed by an optional body, and takes incoming ones apart
 * in the same order. The header alone tells the two directions of an exchange apart: one with a
 * type is a request, one without is a response. A response does not name its protocol, so the
 * session map filled by earlier requests supplies it. A host comes from Create, and Attach must
 * have supplied a schema before Request can succeed.
 */
#include "Scripts/Network/Schema/PackageHost.h"

#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "Scripts/Network/Wire/PackageCodec.h"

namespace GameNet
{
using dorvan::String;

DecodedPackage* DecodedPackage::New(int32_t kind, int32_t session, SchemaProtocol* protocol, MessageNode* tree)
{
    DecodedPackage* package = dorvan::New<DecodedPackage>();
    package->m_Kind = kind;
    package->m_Session = session;
    package->m_Protocol = protocol;
    package->m_Tree = tree;
    return package;
}

// Looks the header type up once and makes the two key strings once, for use in all later headers.
// The text and stream overloads end here, so a null schema from either yields a null host.
PackageHost* PackageHost::Create(ProtocolSchema* schema, std::u16string_view headerTypeName)
{
    if (!schema)
        return nullptr;
    SchemaType* header = schema->GetType(headerTypeName);
    if (!header)
        return nullptr;
    PackageHost* host = dorvan::New<PackageHost>();
    host->m_HostSchema = schema;
    host->m_HeaderType = header;
    host->m_Sessions = dorvan::Dictionary<int32_t, SchemaProtocol*>::New();
    host->m_TypeKey = dorvan::NewString(kTypeKey);
    host->m_SessionKey = dorvan::NewString(kSessionKey);
    return host;
}

PackageHost* PackageHost::Create(String* schemaText, std::u16string_view headerTypeName)
{
    return Create(ProtocolSchema::FromText(schemaText), headerTypeName);
}

PackageHost* PackageHost::Create(dorvan::MemoryStream* schemaStream, std::u16string_view headerTypeName)
{
    return Create(ProtocolSchema::FromStream(schemaStream), headerTypeName);
}

void PackageHost::Attach(String* schemaText)
{
    // Parsed before the lock is taken, so a long schema text does not hold up another thread
    // inside Request or Dispatch.
    ProtocolSchema* schema = ProtocolSchema::FromText(schemaText);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_AttachedSchema = schema;
}

bool PackageHost::IsSessionOpen(int32_t session)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Sessions->ContainsKey(session);
}

// Fields are left out rather than zeroed where that carries meaning. A request with tag 5 and
// session 0 gets a type and no session, which Dispatch reads back as 0; a response gets a session,
// even 0, and no type, which marks it as a response.
MessageNode* PackageHost::NewHeader(int32_t tag, bool withTag, int32_t session, bool withZeroSession)
{
    MessageNode* header = MessageNode::New();
    if (withTag)
        header->AddNew(m_TypeKey, MessageNode::FromInt32(tag));
    if (session != 0 || withZeroSession)
        header->AddNew(m_SessionKey, MessageNode::FromInt32(session));
    return header;
}

namespace
{
// Encodes the body behind the header already in the buffer; when it does not fit, the header and the
// body once more into a buffer of the needed size. Null when the body cannot be encoded.
PackBuffer* EncodeBehindHeader(PackageCodec* headerCodec, SchemaType* headerType, MessageNode* header,
                               PackBuffer* buffer, PackageCodec* bodyCodec, SchemaType* bodyType, MessageNode* body)
{
    // The body codec takes over the buffer where the header's encoding stopped, so the body
    // follows the header directly.
    bodyCodec->SetBuffer(buffer);
    if (bodyCodec->Encode(bodyType, body) && !buffer->Overflowed())
        return buffer;
    // The position keeps counting past the end on overflow, which gives the size needed. With an
    // end of 64, a position of 70 means a second run in a larger buffer, while 40 means the body
    // itself was refused and more room would not help.
    int32_t needed = buffer->Position();
    if (needed <= buffer->End() || needed > PackBuffer::kMaxSize)
        return nullptr;
    PackBuffer* larger = PackBuffer::New(RoundUp8(needed));
    // The new buffer starts empty, so the header has to be written again before the body.
    if (!headerCodec->EncodeToNew(headerType, header, larger))
        return nullptr;
    return bodyCodec->EncodeToNew(bodyType, body, larger) ? larger : nullptr;
}
}  // namespace

PackBuffer* PackageHost::Request(std::u16string_view name, MessageNode* tree, int32_t session)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return RequestLocked(name, tree, session);
}

// Expects m_Lock to be held. The public request methods take the lock and call this one instead of
// each other, because a std::mutex must not be locked twice by the same thread.
PackBuffer* PackageHost::RequestLocked(std::u16string_view name, MessageNode* tree, int32_t session)
{
    if (!m_AttachedSchema || !m_HostSchema || !m_HeaderType)
        return nullptr;
    SchemaProtocol* protocol = m_AttachedSchema->GetProtocol(name);
    if (!protocol)
        return nullptr;
    MessageNode* header = NewHeader(protocol->m_Tag, true, session, false);
    // The header is written against the host schema and the body against the attached one, hence
    // two codecs on one buffer.
    PackageCodec* headerCodec = m_HostSchema->Codec();
    PackBuffer* buffer = headerCodec->EncodeToNew(m_HeaderType, header);
    if (!buffer)
        return nullptr;
    if (tree)
    {
        buffer = EncodeBehindHeader(headerCodec, m_HeaderType, header, buffer, m_AttachedSchema->Codec(),
                                    protocol->m_Request, tree);
        if (!buffer)
            return nullptr;
    }
    // Remembered only after the encoding succeeded, so a failed request leaves no open session
    // behind. Session 0 expects no answer and never enters the map.
    if (session != 0)
        m_Sessions->Set(session, protocol);
    return buffer;
}

PackBuffer* PackageHost::RequestPacked(std::u16string_view name, MessageNode* tree, int32_t session)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    PackBuffer* unpacked = RequestLocked(name, tree, session);
    if (!unpacked)
        return nullptr;
    unpacked->SetPosition(unpacked->Start());
    return unpacked->PackToNew();
}

bool PackageHost::RequestPackedInto(std::u16string_view name, MessageNode* tree, int32_t session,
                                    PackBuffer* destination)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    PackBuffer* unpacked = RequestLocked(name, tree, session);
    if (!unpacked || !destination)
        return false;
    unpacked->SetPosition(unpacked->Start());
    return unpacked->Pack(destination);
}

PackBuffer* PackageHost::Response(int32_t session, MessageNode* tree)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_HostSchema || !m_HeaderType)
        return nullptr;
    MessageNode* header = NewHeader(0, false, session, true);
    PackageCodec* codec = m_HostSchema->Codec();
    PackBuffer* buffer = codec->EncodeToNew(m_HeaderType, header);
    if (!buffer)
        return nullptr;
    // The header also goes alone when the tree is null, the session is 0 or the map does not hold
    // it. A tree that is tried and does not encode fails the whole response instead.
    SchemaProtocol* protocol = nullptr;
    // A tree for a protocol without response type has nothing to be written against: the header goes
    // alone, as for a protocol that answers with no fields.
    if (tree && session != 0 && m_Sessions->TryGetValue(session, protocol) && protocol->m_Response)
    {
        buffer = EncodeBehindHeader(codec, m_HeaderType, header, buffer, codec, protocol->m_Response, tree);
        if (!buffer)
            return nullptr;
    }
    PackBuffer* packed = buffer->PackToNew();
    if (packed)
        packed->SetPosition(packed->Start());
    return packed;
}

DecodedPackage* PackageHost::Dispatch(PackBuffer* frame)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!frame || !m_HostSchema || !m_HeaderType)
        return nullptr;
    PackBuffer* unpacked = frame->UnpackToNew();
    if (!unpacked)
        return nullptr;
    unpacked->SetPosition(unpacked->Start());
    PackageCodec* hostCodec = m_HostSchema->Codec();
    // Decoding the header leaves the position at the body, which the later Decode calls rely on.
    MessageNode* header = hostCodec->Decode(m_HeaderType, unpacked);
    if (!header)
        return nullptr;
    MessageNode* sessionChild = header->Get(m_SessionKey);
    MessageNode* typeChild = header->Get(m_TypeKey);
    if ((sessionChild && !sessionChild->IsInt32()) || (typeChild && !typeChild->IsInt32()))
        return nullptr;  // the header's integers are 32-bit
    const int32_t session = sessionChild ? sessionChild->AsInteger() : 0;

    if (typeChild)
    {
        SchemaProtocol* protocol = m_HostSchema->GetProtocolByTag(typeChild->AsInteger());
        if (!protocol)
            return nullptr;
        MessageNode* tree = nullptr;
        // A protocol without request type passes with a null tree; a body that should be there but
        // does not decode drops the package before the map is touched.
        if (protocol->m_Request && !(tree = hostCodec->Decode(protocol->m_Request, unpacked)))
            return nullptr;
        // Kept so that Response can find the response type when this side answers.
        if (session != 0)
            m_Sessions->Set(session, protocol);
        return DecodedPackage::New(kPackageRequest, session, protocol, tree);
    }

    SchemaProtocol* protocol = nullptr;
    // Session 0 always ends here, as it is never stored. So does a second answer to session 7, the
    // first having removed it; the result then reports session 0, not 7.
    if (!m_Sessions->TryGetValue(session, protocol))
        return DecodedPackage::New(kPackageUnmatched, 0, nullptr, nullptr);
    // The answer closes its session; one whose body does not decode carries no tree.
    m_Sessions->Remove(session);
    MessageNode* tree = nullptr;
    if (protocol->m_Response)
    {
        // Requests of this side come from the attached schema, so their responses are decoded with
        // its codec; the host's serves when none is attached.
        PackageCodec* bodyCodec = m_AttachedSchema ? m_AttachedSchema->Codec() : hostCodec;
        tree = bodyCodec->Decode(protocol->m_Response, unpacked);
    }
    return DecodedPackage::New(kPackageResponse, session, protocol, tree);
}

DORVAN_DEFINE_CLASS(DecodedPackage, "GameNet", "DecodedPackage", "Assembly-CSharp", dorvan::Object)
{
    c.Field("session", &DecodedPackage::m_Session);
    c.Field("protocol", &DecodedPackage::m_Protocol);
    c.Field("kind", &DecodedPackage::m_Kind);
    c.Field("tree", &DecodedPackage::m_Tree);
    c.Constructor<&DecodedPackage::Ctor>();
}

// The registered names are those the runtime knows the fields by, without the m_ prefix. The lock
// is not listed, being plain memory and no managed field.
DORVAN_DEFINE_CLASS(PackageHost, "GameNet", "PackageHost", "Assembly-CSharp", dorvan::Object)
{
    c.Field("hostSchema", &PackageHost::m_HostSchema, dorvan::kFieldPrivate);
    c.Field("attachedSchema", &PackageHost::m_AttachedSchema, dorvan::kFieldPrivate);
    c.Field("headerType", &PackageHost::m_HeaderType, dorvan::kFieldPrivate);
    c.Field("sessions", &PackageHost::m_Sessions, dorvan::kFieldPrivate);
    c.Field("typeKey", &PackageHost::m_TypeKey, dorvan::kFieldPrivate);
    c.Field("sessionKey", &PackageHost::m_SessionKey, dorvan::kFieldPrivate);
    c.Constructor<&PackageHost::Ctor>();
}
}  // namespace GameNet
