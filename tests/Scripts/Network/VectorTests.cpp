// The shared table of tools/farmserver/tests/vectors.json, which the test server checks in Python:
// every tree must encode to its bytes and the bytes must decode back, byte for byte, in both codecs.

#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "Scripts/Network/Wire/PackageCodec.h"
#include "tests/Scripts/Network/TypedJson.h"

#include <gtest/gtest.h>

using namespace GameNet;
using nlohmann::json;

namespace
{
// Loads the vector table once for the whole suite and lets its tests read it through one static
// pointer. The suite's set-up creates the object and its tear-down deletes it, so the pointer is
// valid only while the suite runs, and tests must treat the table as read-only.
class SharedVectors : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_Vectors = new json(nettest::LoadVectors()); }
    static void TearDownTestSuite()
    {
        delete s_Vectors;
        s_Vectors = nullptr;
    }
    static json* s_Vectors;
};
json* SharedVectors::s_Vectors = nullptr;

TEST_F(SharedVectors, StructsEncodeAndDecodeByteForByte)
{
    const json& vectors = *s_Vectors;
    ProtocolSchema* schema = ProtocolSchema::FromText(dorvan::NewStringUtf8(vectors["schema"].get<std::string>()));
    for (const json& vector : vectors["structs"])
    {
        SCOPED_TRACE(vector["name"].get<std::string>());
        const std::string typeUtf8 = vector["type"];
        // Widening byte by byte is enough for ASCII type names; a name with other characters would
        // need a real conversion.
        const std::u16string typeName(typeUtf8.begin(), typeUtf8.end());
        MessageNode* tree = nettest::FromTypedJson(vector["tree"]);
        PackBuffer* encoded = schema->Codec()->EncodeToNew(typeName, tree);
        ASSERT_NE(encoded, nullptr);
        EXPECT_EQ(nettest::HexOf(encoded), vector["bytes"].get<std::string>());

        // Decoding starts from the vector's bytes and not from the encoder's output, so matching
        // mistakes in both directions cannot cancel each other out.
        MessageNode* decoded = schema->Codec()->Decode(schema->GetType(typeName), nettest::BufferOf(vector["bytes"]));
        ASSERT_NE(decoded, nullptr);
        // A vector carries its own "decoded" tree where decoding does not give back the encoded
        // tree; otherwise the input tree is expected.
        EXPECT_EQ(nettest::ToTypedJson(decoded), vector.contains("decoded") ? vector["decoded"] : vector["tree"]);
    }
}

TEST_F(SharedVectors, ZeroPackingRoundTrips)
{
    for (const json& vector : (*s_Vectors)["packing"])
    {
        SCOPED_TRACE(vector["name"].get<std::string>());
        PackBuffer* packed = nettest::BufferOf(vector["unpacked"])->PackToNew();
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(nettest::HexOf(packed), vector["packed"].get<std::string>());

        PackBuffer* unpacked = nettest::BufferOf(vector["packed"])->UnpackToNew();
        ASSERT_NE(unpacked, nullptr);
        std::string expected = vector["unpacked"].get<std::string>();
        // Sixteen hex digits are 8 bytes. Three bytes are 6 digits, so 16 - 6 = 10 zeros are
        // added; the outer remainder turns 16 into 0 for a text that already ends on a whole
        // group.
        expected.append((16 - expected.size() % 16) % 16, '0');  // padded to whole 8-byte groups
        EXPECT_EQ(nettest::HexOf(unpacked), expected);
    }
}

TEST_F(SharedVectors, FramedPackagesMatchAndDispatch)
{
    const json& vectors = *s_Vectors;
    dorvan::String* text = dorvan::NewStringUtf8(nettest::ReadSourceFile(vectors["packages_schema"]));
    // Both hosts live through the whole loop, so sessions noted for one vector are still there
    // when the next one runs.
    PackageHost* client = nettest::NewHost(text);
    PackageHost* server = nettest::NewHost(text);
    for (const json& vector : vectors["packages"])
    {
        SCOPED_TRACE(vector["name"].get<std::string>());
        std::string nameUtf8 = vector["protocol"];
        std::u16string name(nameUtf8.begin(), nameUtf8.end());
        // A missing tree is passed as a null pointer, because FromTypedJson would make an empty
        // node of it.
        MessageNode* tree = vector["tree"].is_null() ? nullptr : nettest::FromTypedJson(vector["tree"]);
        int32_t session = vector["session"];
        std::string role = vector["role"];
        PackageHost* receiver;
        int32_t kind;
        PackBuffer* packed;
        if (role == "request" || role == "push")
        {
            // A push travels from server to client, the reverse of a request, yet it is packed by
            // the same method and arrives with the same kind.
            PackageHost* sender = role == "request" ? client : server;
            receiver = role == "request" ? server : client;
            kind = kPackageRequest;
            packed = sender->RequestPacked(name, tree, session);
        }
        else
        {
            // The receiver sent the request that this answers; the server saw it arrive.
            ASSERT_NE(client->Request(name, name == u"handshake" ? nullptr : MessageNode::NewTable(), session), nullptr);
            // The request is not dispatched to the server here, so the session is entered by hand;
            // Response gets nothing but the session number and the tree, and needs the entry to
            // know the protocol.
            server->m_Sessions->Set(session, server->m_HostSchema->GetProtocol(name));
            receiver = client;
            kind = kPackageResponse;
            packed = server->Response(session, tree);
        }
        ASSERT_NE(packed, nullptr);
        int32_t length = packed->Length();
        // The frame begins with the length in two bytes, high byte first: a length of 300 is
        // 0x012c and gives 01 2c. Lengths above 65535 would not fit.
        uint8_t prefix[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        EXPECT_EQ(nettest::ToHex(prefix, 2) + nettest::HexOf(packed), vector["frame"].get<std::string>());

        // Four hex digits are the two length bytes, which are removed because Dispatch expects the
        // package alone.
        DecodedPackage* got = receiver->Dispatch(nettest::BufferOf(vector["frame"].get<std::string>().substr(4)));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->m_Kind, kind);
        EXPECT_EQ(got->m_Session, session);
        ASSERT_NE(got->m_Protocol, nullptr);
        EXPECT_EQ(dorvan::ToUtf8(got->m_Protocol->m_Name), nameUtf8);
        EXPECT_EQ(nettest::ToTypedJson(got->m_Tree), vector.contains("decoded") ? vector["decoded"] : vector["tree"]);
    }
}
}  // namespace
