// The reverse direction of the shared vectors: what the C++ codec encodes, packs and frames is decoded
// by the test server's Python codec, and both sides must read the same trees.

#include "VornaTestPaths.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "Scripts/Network/Wire/PackageCodec.h"
#include "tests/Scripts/Network/TypedJson.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace GameNet;
using nlohmann::json;

namespace
{
// Builds the typed-JSON form of a table, a list of [key, node] pairs instead of a JSON object, so
// that integer keys such as 9 or -1 stay integers and the order of entries is kept.
json Table(std::initializer_list<std::pair<json, json>> pairs)
{
    // Starts as an explicit array so that an empty table gives {"table": []} and not {"table":
    // null}.
    json list = json::array();
    for (const auto& [key, node] : pairs)
        list.push_back({key, node});
    return {{"table", list}};
}

// Trees of our own beside those of the shared table: keyed arrays, long arrays, wide text.
std::vector<std::pair<std::string, json>> ExtraStructs()
{
    json longInts = json::array(), longStrings = json::array(), longBools = json::array();
    // Entry 10, for example, holds 10000030, "kkk" (10 % 7 = 3 letters, 'a' + 10) and false. Each
    // seventh string, from entry 0 on, is empty, and the largest integer, 299 * 1000003, still
    // fits 32 bits.
    for (int i = 0; i < 300; ++i)
    {
        longInts.push_back({i, {{"i32", i * 1000003}}});
        longStrings.push_back({i, {{"str", std::string(static_cast<size_t>(i % 7), 'a' + i % 26)}}});
        longBools.push_back({i, {{"bool", i % 3 == 0}}});
    }
    // Beside the long arrays these hold the lowest 32-bit integer, written as a subtraction
    // because its positive digits overflow an int literal, text with two-, three- and four-byte
    // UTF-8 sequences, an empty table, and tables that leave out fields.
    return {
        {"All", Table({{"k", Table({{9, Table({{"id", {{"i32", 9}}}, {"name", {{"str", "nine"}}}})},
                                   {-1, Table({{"id", {{"i32", -1}}}})},
                                   {40000, Table({{"id", {{"i32", 40000}}}})}})}})},
        {"All", Table({{"e", {{"table", longInts}}}, {"g", {{"table", longStrings}}}, {"f", {{"table", longBools}}}})},
        {"All", Table({{"a", {{"i32", -2147483647 - 1}}}, {"c", {{"str", "\xc3\xa9t\xc3\xa9 \xe6\xbc\xa2\xf0\x9f\x8c\xbe"}}},
                       {"d", Table({{"id", {{"i32", 32766}}}})}, {"h", Table({})}})},
        {"Node", Table({{"next", Table({{"next", Table({{"value", {{"i64", 1}}}})}, {"value", {{"i32", 2}}}})}})},
    };
}

// One package to send. The role picks the host that writes it and the receiver that reads it: the
// client writes requests, the server writes responses and pushes.
struct Frame
{
    const char* role;
    const char* protocol;
    int32_t session;
    // JSON null means that no message is passed at all, which differs from Table({}), a message
    // without fields.
    json tree;
};

std::vector<Frame> Frames()
{
    return {
        {"request", "handshake", 1, nullptr},
        {"request", "login", 2, Table({{"account", {{"str", "farmer01"}}}, {"password", {{"str", "p\xc3\xa4ss"}}}})},
        {"request", "detail", 3, Table({})},
        {"request", "command", 4, Table({{"action", {{"str", "plant"}}}, {"payload", {{"str", "[\"3\",\"5\"]"}}}})},
        {"response", "heartbeat", 5, Table({{"tick", {{"i32", 123456}}}})},
        {"response", "handshake", 6, nullptr},
        {"push", "slot", 0, Table({{"id", {{"i32", 3}}}, {"kind", {{"i32", 5}}}, {"count", {{"i32", 1}}}, {"text", {{"str", "1"}}}})},
        {"push", "counters", 7, Table({{"icon1", {{"i32", 70000}}}, {"icon4", {{"i32", 0}}}})},
    };
}

// Widens byte by byte without decoding UTF-8, so it suits only ASCII type and protocol names.
// Message text goes through FromTypedJson instead.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

TEST(CrossCheck, ThePythonCodecReadsWhatTheClientWrites)
{
    const json vectors = nettest::LoadVectors();
    const std::string structSchemaText = vectors["schema"];
    const std::string packageSchemaText = nettest::ReadSourceFile(vectors["packages_schema"]);
    ProtocolSchema* schema = ProtocolSchema::FromText(dorvan::NewStringUtf8(structSchemaText));

    // Python answers in the order of these lists, and the results are matched to the expectations
    // by index alone.
    json job = {{"schema", structSchemaText}, {"package_schema", packageSchemaText}, {"structs", json::array()},
                {"packed", json::array()}, {"packages", json::array()}};
    std::vector<json> expectedStructs;
    std::vector<std::pair<std::string, json>> structs;
    for (const json& vector : vectors["structs"])
        structs.emplace_back(vector["type"], vector["tree"]);
    for (auto& extra : ExtraStructs())
        structs.push_back(extra);
    for (const auto& [type, tree] : structs)
    {
        PackBuffer* encoded = schema->Codec()->EncodeToNew(Wide(type), nettest::FromTypedJson(tree));
        ASSERT_NE(encoded, nullptr) << tree.dump();
        job["structs"].push_back({{"type", type}, {"bytes", nettest::HexOf(encoded)}});
        // Back to the first byte, so that Decode reads the whole encoding.
        encoded->SetPosition(0);
        // The expectation is what C++ reads back from its own bytes, not the input tree, so the
        // test compares the two decoders with each other.
        expectedStructs.push_back(nettest::ToTypedJson(schema->Codec()->Decode(schema->GetType(Wide(type)), encoded)));

        // The same bytes zero-packed: Python unpacks them to the bytes padded to whole groups.
        job["packed"].push_back(nettest::HexOf(encoded->PackToNew()));
    }

    dorvan::String* packageSchema = dorvan::NewStringUtf8(packageSchemaText);
    // Writers and receivers are separate hosts, so a receiver can't lean on sessions that the
    // writer has recorded.
    PackageHost* client = nettest::NewHost(packageSchema);
    PackageHost* server = nettest::NewHost(packageSchema);
    // Receivers on the C++ side read each frame too: both sides must read the same tree.
    PackageHost* clientReceiver = nettest::NewHost(packageSchema);
    PackageHost* serverReceiver = nettest::NewHost(packageSchema);
    const std::vector<Frame> frames = Frames();
    std::vector<json> expectedTrees;
    for (const Frame& frame : frames)
    {
        MessageNode* tree = frame.tree.is_null() ? nullptr : nettest::FromTypedJson(frame.tree);
        PackBuffer* packed;
        if (std::string(frame.role) == "response")
        {
            // Response is given a session but no protocol, and this server never received a
            // request, so the session's protocol is entered by hand first.
            server->m_Sessions->Set(frame.session, server->m_HostSchema->GetProtocol(Wide(frame.protocol)));
            packed = server->Response(frame.session, tree);
        }
        else
            packed = (std::string(frame.role) == "request" ? client : server)->RequestPacked(Wide(frame.protocol), tree, frame.session);
        ASSERT_NE(packed, nullptr) << frame.protocol;
        if (std::string(frame.role) == "response")
        {
            // The receiver must have asked under the same session before it can match the response
            // to a protocol. The request's own bytes are not used.
            ASSERT_NE(clientReceiver->Request(Wide(frame.protocol), nullptr, frame.session), nullptr);
        }
        // Pushes go to the client's receiver, as responses do, but need no earlier request.
        DecodedPackage* own = (std::string(frame.role) == "request" ? serverReceiver : clientReceiver)->Dispatch(packed);
        ASSERT_NE(own, nullptr) << frame.protocol;
        expectedTrees.push_back(nettest::ToTypedJson(own->m_Tree));
        job["packages"].push_back({{"role", frame.role}, {"protocol", frame.protocol}, {"session", frame.session},
                                   {"body", nettest::HexOf(packed)}});
    }

    const TemporaryFolder folder;
    folder.WriteFile("in.json", job.dump());
    const std::string command = "python3 '" + std::string(VORNA_SOURCE_DIR) + "/tests/Scripts/Network/farmserver_decode.py' '" +
                                folder.PathTo("in.json") + "' '" + folder.PathTo("out.json") + "'";
    // A failed script ends the test here, before its output is parsed.
    const int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << command;
    const json result = json::parse(std::ifstream(folder.PathTo("out.json")));

    // The loop indexes the constant result directly, so a short list has to stop the test first.
    ASSERT_EQ(result["structs"].size(), structs.size());
    for (size_t i = 0; i < structs.size(); ++i)
    {
        SCOPED_TRACE(job["structs"][i].dump());
        EXPECT_EQ(result["structs"][i], expectedStructs[i]);
        std::string bytes = job["structs"][i]["bytes"];
        // Pads the hex text with zeros to whole groups of 8 bytes, 16 digits. With 20 digits, (16
        // - 4) % 16 adds 12 and gives 32; with 32 digits the outer remainder turns 16 into 0 and
        // adds nothing.
        bytes.append((16 - bytes.size() % 16) % 16, '0');
        EXPECT_EQ(result["unpacked"][i], bytes);
    }
    ASSERT_EQ(result["packages"].size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(frames[i].protocol);
        const json& got = result["packages"][i];
        // A push is written by RequestPacked, so on the wire it counts as a request; only the role
        // "response" gives the other kind.
        EXPECT_EQ(got["kind"], std::string(frames[i].role) == "response" ? kPackageResponse : kPackageRequest);
        EXPECT_EQ(got["name"], frames[i].protocol);
        EXPECT_EQ(got["session"], frames[i].session);
        EXPECT_EQ(got["tree"], expectedTrees[i]);
    }
}
}  // namespace
