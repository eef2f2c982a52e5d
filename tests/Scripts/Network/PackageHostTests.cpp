#include "Scripts/Network/Schema/PackageHost.h"

#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "tests/Scripts/Network/TypedJson.h"

#include <gtest/gtest.h>

using namespace GameNet;

namespace
{
// A client and a server over one schema text, as the game and the test server use it.
constexpr const char* kSchema = R"(
.package {
    type 0 : integer
    session 1 : integer
}
ask 1 {
    request {
        text 0 : string
    }
    response {
        answer 0 : string
    }
}
tell 2 {
    request {
        text 0 : string
    }
}
ping 3 {
}
notice 101 {
    request {
        level 0 : integer
    }
    response {
        seen 0 : boolean
    }
}
)";

class PackageHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dorvan::String* text = dorvan::NewStringUtf8(kSchema);
        PackageHost* client = nettest::NewHost(text);
        PackageHost* server = nettest::NewHost(text);
        // The fixture lives in native memory, which the collector does not scan: hold through handles.
        m_ClientHandle = dorvan::Handle<PackageHost>(client);
        m_ServerHandle = dorvan::Handle<PackageHost>(server);
        m_Client = client;
        m_Server = server;
    }

    static MessageNode* Text(const char* key, const std::string& value)
    {
        MessageNode* tree = MessageNode::New();
        tree->Add(dorvan::NewStringUtf8(key), dorvan::NewStringUtf8(value));
        return tree;
    }
    static std::string TextOf(DecodedPackage* package, const char16_t* key)
    {
        MessageNode* child = package && package->m_Tree ? package->m_Tree->Get(key) : nullptr;
        return child ? dorvan::ToUtf8(child->AsString()) : "<none>";
    }
    static PackBuffer* Frame(PackBuffer* packed)
    {
        packed->SetPosition(packed->Start());
        return packed;
    }

    dorvan::Handle<PackageHost> m_ClientHandle;
    dorvan::Handle<PackageHost> m_ServerHandle;
    PackageHost* m_Client = nullptr;  // kept alive by the handles
    PackageHost* m_Server = nullptr;
};

TEST_F(PackageHostTest, RequestsAndResponsesMatchBySession)
{
    DecodedPackage* request = m_Server->Dispatch(m_Client->RequestPacked(u"ask", Text("text", "why"), 5));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_Kind, kPackageRequest);
    EXPECT_EQ(request->m_Session, 5);
    EXPECT_EQ(TextOf(request, u"text"), "why");
    EXPECT_TRUE(m_Client->IsSessionOpen(5));

    DecodedPackage* response = m_Client->Dispatch(m_Server->Response(5, Text("answer", "because")));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->m_Kind, kPackageResponse);
    EXPECT_EQ(response->m_Session, 5);
    EXPECT_EQ(dorvan::ToUtf8(response->m_Protocol->m_Name), "ask");
    EXPECT_EQ(TextOf(response, u"answer"), "because");
    EXPECT_FALSE(m_Client->IsSessionOpen(5));
    EXPECT_TRUE(m_Server->IsSessionOpen(5));  // a response leaves the answering side's session alone

    // The same response again finds no open session.
    DecodedPackage* again = m_Client->Dispatch(m_Server->Response(5, Text("answer", "because")));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_Kind, kPackageUnmatched);
    EXPECT_EQ(again->m_Session, 0);
    EXPECT_EQ(again->m_Protocol, nullptr);
}

TEST_F(PackageHostTest, SessionZeroIsNeitherSentNorRemembered)
{
    PackBuffer* unpacked = m_Client->Request(u"ask", Text("text", "x"), 0);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(nettest::HexOf(unpacked).substr(0, 8), "01000400");  // one word: protocol tag 1
    EXPECT_FALSE(m_Client->IsSessionOpen(0));
    DecodedPackage* response = m_Client->Dispatch(m_Server->Response(0, nullptr));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->m_Kind, kPackageUnmatched);
}

TEST_F(PackageHostTest, ALaterRequestTakesOverItsSession)
{
    ASSERT_NE(m_Client->Request(u"ask", Text("text", "x"), 9), nullptr);
    ASSERT_NE(m_Client->Request(u"ping", nullptr, 9), nullptr);
    DecodedPackage* response = m_Client->Dispatch(m_Server->Response(9, nullptr));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(dorvan::ToUtf8(response->m_Protocol->m_Name), "ping");
    EXPECT_EQ(response->m_Kind, kPackageResponse);
    EXPECT_EQ(response->m_Tree, nullptr);  // ping has no response type
    EXPECT_FALSE(m_Client->IsSessionOpen(9));
}

// A package the peer sends under a session opens it in the one session map: it takes over a request of
// this side that awaits its response under the same session, and this side answers it against the
// peer's protocol.
TEST_F(PackageHostTest, PushesFromThePeerOpenTheirSessionInTheSameMap)
{
    ASSERT_NE(m_Client->Request(u"ask", Text("text", "x"), 12), nullptr);
    MessageNode* level = MessageNode::New();
    level->Add(dorvan::NewStringUtf8("level"), dorvan::BoxValue<int32_t>(3));
    DecodedPackage* push = m_Client->Dispatch(m_Server->RequestPacked(u"notice", level, 12));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->m_Kind, kPackageRequest);
    EXPECT_EQ(push->m_Tree->Get(u"level")->AsInteger(), 3);
    SchemaProtocol* open = nullptr;
    ASSERT_TRUE(m_Client->m_Sessions->TryGetValue(12, open));
    EXPECT_EQ(dorvan::ToUtf8(open->m_Name), "notice") << "the push took over this side's request";

    // This side answers the peer's package against the peer's protocol; the session stays open.
    MessageNode* seen = MessageNode::New();
    seen->Add(dorvan::NewStringUtf8("seen"), dorvan::BoxValue<bool>(true));
    DecodedPackage* answer = m_Server->Dispatch(m_Client->Response(12, seen));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->m_Kind, kPackageResponse);
    EXPECT_EQ(dorvan::ToUtf8(answer->m_Protocol->m_Name), "notice");
    EXPECT_TRUE(answer->m_Tree->Get(u"seen")->AsBool());
    EXPECT_TRUE(m_Client->IsSessionOpen(12));
}

TEST_F(PackageHostTest, AResponseHeaderAlwaysCarriesItsSession)
{
    PackBuffer* packed = m_Server->Response(0, nullptr);
    ASSERT_NE(packed, nullptr);
    PackBuffer* unpacked = packed->UnpackToNew();
    ASSERT_NE(unpacked, nullptr);
    // Two words: the skip over the absent tag 0, then session 0 inline (stored as 2 * (0 + 1)).
    EXPECT_EQ(nettest::HexOf(unpacked).substr(0, 12), "020001000200");
}

TEST_F(PackageHostTest, RequestsThatCannotBeBuiltGiveNothing)
{
    EXPECT_EQ(m_Client->Request(u"unknown", nullptr, 1), nullptr);
    EXPECT_EQ(m_Client->Request(u"ping", MessageNode::New(), 2), nullptr);  // a tree but no request type
    EXPECT_FALSE(m_Client->IsSessionOpen(2));
    EXPECT_EQ(PackageHost::Create(ProtocolSchema::New()), nullptr);  // no header type
    PackageHost* unattached = PackageHost::Create(dorvan::NewStringUtf8(kSchema));
    EXPECT_EQ(unattached->Request(u"ask", nullptr, 1), nullptr);
}

TEST_F(PackageHostTest, LargeBodiesMoveToABufferOfTheNeededSize)
{
    std::string text(3000, 'q');
    PackBuffer* unpacked = m_Client->Request(u"tell", Text("text", text), 4);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_GE(unpacked->End(), unpacked->Length());
    EXPECT_EQ(unpacked->End() % 8, 0);
    DecodedPackage* got = m_Server->Dispatch(m_Client->RequestPacked(u"tell", Text("text", text), 4));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(TextOf(got, u"text"), text);

    PackBuffer* into = PackBuffer::New(16);
    EXPECT_FALSE(m_Client->RequestPackedInto(u"tell", Text("text", text), 4, into));
    PackBuffer* roomy = PackBuffer::New(4096);
    EXPECT_TRUE(m_Client->RequestPackedInto(u"tell", Text("text", "short"), 4, roomy));
    EXPECT_EQ(TextOf(m_Server->Dispatch(Frame(roomy)), u"text"), "short");
}

TEST_F(PackageHostTest, MalformedFramesGiveNoPackageAndKeepSessions)
{
    ASSERT_NE(m_Client->Request(u"ask", Text("text", "x"), 3), nullptr);
    EXPECT_EQ(m_Client->Dispatch(nettest::BufferOf("ff05" "0102")), nullptr);  // does not unpack
    EXPECT_EQ(m_Client->Dispatch(nullptr), nullptr);
    struct Case
    {
        const char* what;
        const char* unpacked;
    } cases[] = {
        {"header field of tag 2", "0200" "0300" "0400"},
        {"protocol tag 99, unknown to the host schema", "0100" "c800"},
        {"64-bit session", "0200" "0100" "0000" "08000000" "0300000000000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_Client->Dispatch(nettest::BufferOf(c.unpacked)->PackToNew()), nullptr);
    }
    EXPECT_TRUE(m_Client->IsSessionOpen(3));
    // An answer to session 3 whose body ends early closes the session and carries no tree.
    DecodedPackage* cut = m_Client->Dispatch(nettest::BufferOf("0200" "0100" "0800" "0100" "0000" "10000000" "61")->PackToNew());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->m_Kind, kPackageResponse);
    EXPECT_EQ(cut->m_Session, 3);
    EXPECT_EQ(dorvan::ToUtf8(cut->m_Protocol->m_Name), "ask");
    EXPECT_EQ(cut->m_Tree, nullptr);
    EXPECT_FALSE(m_Client->IsSessionOpen(3));
}

TEST_F(PackageHostTest, MutatedFramesNeverReadPastTheirBytes)
{
    // Every byte of a valid frame replaced by a few values, and every truncation: each dispatch gives a
    // package or nothing. (Reads past the data would raise or crash instead.)
    PackBuffer* frame = m_Client->RequestPacked(u"ask", Text("text", "a question of some length"), 77);
    ASSERT_NE(frame, nullptr);
    const std::string hex = nettest::HexOf(frame);
    int32_t packages = 0;
    for (size_t at = 0; at < hex.size(); at += 2)
    {
        for (const char* value : {"00", "01", "7f", "80", "fe", "ff"})
        {
            std::string mutated = hex;
            mutated.replace(at, 2, value);
            packages += m_Server->Dispatch(nettest::BufferOf(mutated)) != nullptr;
        }
        packages += m_Server->Dispatch(nettest::BufferOf(hex.substr(0, at))) != nullptr;
    }
    EXPECT_GT(packages, 0);
}
}  // namespace
