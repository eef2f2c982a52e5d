/*
 * Checks how PackageCodec turns message trees into struct bytes and back, using a schema parsed
 * anew for each test. Trees are written as typed JSON and bytes as hex, so both directions can be
 * compared with literals. A struct starts with a 16-bit word count and its words, followed by the
 * data parts those words announce. Most failures show as a null result, but array elements of the
 * wrong kind and keyed elements without their key raise a managed exception.
 */
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "Scripts/Network/Wire/PackageCodec.h"
#include "tests/Scripts/Network/TypedJson.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

using namespace GameNet;
using nlohmann::json;

namespace
{
// The shared vectors' schema (Item, All with a field of every kind, Descending, ...) and one type
// whose field type is never declared.
constexpr const char* kLooseType = R"(
.Loose {
    x 0 : Missing
    y 1 : integer
}
)";

class PackageCodecTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Loose is appended to the vectors' schema so that one parse yields both and all tests
        // share one codec.
        std::string text = nettest::LoadVectors()["schema"].get<std::string>() + kLooseType;
        m_Schema = ProtocolSchema::FromText(dorvan::NewStringUtf8(text));
        m_Codec = m_Schema->Codec();
        // The fixture lives in native memory, which the collector does not scan.
        m_SchemaHandle = dorvan::Handle<ProtocolSchema>(m_Schema);
    }

    // Gives null when the encoding fails, so tests that expect a failure call this and not
    // EncodeHex. The name is widened byte by byte, which is right for ASCII type names only.
    PackBuffer* Encode(const char* type, const json& tree)
    {
        std::string name(type);
        return m_Codec->EncodeToNew(std::u16string(name.begin(), name.end()), nettest::FromTypedJson(tree));
    }
    std::string EncodeHex(const char* type, const json& tree) { return nettest::HexOf(Encode(type, tree)); }
    MessageNode* Decode(const char* type, const std::string& hex)
    {
        std::string name(type);
        return m_Codec->Decode(m_Schema->GetType(std::u16string(name.begin(), name.end())), nettest::BufferOf(hex));
    }

    dorvan::Handle<ProtocolSchema> m_SchemaHandle;
    ProtocolSchema* m_Schema = nullptr;  // kept alive by the handle, with its codec
    PackageCodec* m_Codec = nullptr;
};

// Builds the typed JSON of a table as a list of key and node pairs. A list keeps the order of the
// pairs and allows integer keys, which a JSON object would not.
json Table(std::initializer_list<std::pair<json, json>> pairs)
{
    // Starting from an explicit array makes an empty table an empty list and not a JSON null.
    json list = json::array();
    for (const auto& [key, node] : pairs)
        list.push_back({key, node});
    return {{"table", list}};
}

TEST_F(PackageCodecTest, EncodingFailsOnBadTypesAndDescendingTags)
{
    json both = Table({{"a", {{"i32", 1}}}, {"b", {{"i32", 2}}}});
    EXPECT_EQ(Encode("Descending", both), nullptr);
    EXPECT_NE(Encode("Descending", Table({{"b", {{"i32", 2}}}})), nullptr);
    EXPECT_EQ(Encode("integer", both), nullptr);
    EXPECT_EQ(Encode("Nothing", both), nullptr);
    EXPECT_EQ(m_Codec->EncodeToNew(m_Schema->GetType(u"All"), nullptr), nullptr);
    // The string alone has kMaxSize bytes, so with the header and its length word the struct
    // cannot fit any allowed buffer.
    EXPECT_EQ(Encode("All", Table({{"c", {{"str", std::string(PackBuffer::kMaxSize, 'x')}}}})), nullptr);
}

TEST_F(PackageCodecTest, ChildrenOfTheWrongKindAreLeftOut)
{
    json tree = Table({{"a", {{"str", "1"}}},
                       {"b", {{"i32", 1}}},
                       {"c", {{"i32", 1}}},
                       {"d", {{"str", "x"}}},
                       {"e", {{"i32", 1}}},
                       {"unknown", {{"i32", 1}}}});
    // A word count of zero is an empty struct: fields of the wrong kind are dropped without
    // failing the encoding.
    EXPECT_EQ(EncodeHex("All", tree), "0000");
}

TEST_F(PackageCodecTest, StructElementsNeedNotBeTables)
{
    // A scalar element has none of the field names: it is a struct without fields.
    json tree = Table({{"h", Table({{0, {{"i32", 5}}}})}});
    // The skip word 0d00 passes over tags 0 to 6, and 0000 sends h, tag 7, to the data part. Its 6
    // bytes are one element: a length of 2 and the empty struct 0000.
    EXPECT_EQ(EncodeHex("All", tree), "02000d000000" "06000000" "02000000" "0000");
}

TEST_F(PackageCodecTest, ArrayElementsOfTheWrongKindRaise)
{
    for (const char* field : {"e", "f", "g"})
    {
        SCOPED_TRACE(field);
        json tree = Table({{field, Table({{0, {{"bool", true}}}, {1, {{"str", "x"}}}, {2, {{"i32", 1}}}})}});
        // The shared tree opens with a boolean, the right kind for f, so f gets a lone integer
        // instead.
        if (std::string(field) == "f")
            tree = Table({{field, Table({{0, {{"i32", 1}}}})}});
        EXPECT_THROW(Encode("All", tree), dorvan::ManagedThrow);
    }
    // A 64-bit element widens the array; every element is then read as AsLong reads it.
    json wide = Table({{"e", Table({{0, {{"i64", 1}}}, {1, {{"str", "7"}}}})}});
    // The data part has 0x11 = 17 bytes: the width byte 08 and two 8-byte integers, the string "7"
    // having become the number 7.
    EXPECT_EQ(EncodeHex("All", wide), "020007000000110000000801000000000000000700000000000000");
}

TEST_F(PackageCodecTest, EncodingThatOverflowsRetriesOnceWithTheNeededSize)
{
    // The word count, a skip word and a data word, a 4-byte length and 2041 string bytes: 2051 bytes.
    PackBuffer* buffer = Encode("All", Table({{"c", {{"str", std::string(2041, 'x')}}}}));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Length(), 2051);
    EXPECT_EQ(buffer->End(), 2056);

    PackBuffer* small = PackBuffer::New(16);
    EXPECT_FALSE(m_Codec->EncodeToNew(m_Schema->GetType(u"All"),
                                     nettest::FromTypedJson(Table({{"c", {{"str", std::string(40, 'x')}}}})), small));
    // A buffer passed in by the caller is not replaced, so the call fails and the caller can size
    // the next one from the position.
    EXPECT_EQ(small->Position(), 6 + 4 + 40);  // the size that was needed
}

TEST_F(PackageCodecTest, DecodingReadsEveryEvenWordAsTrueExceptTwo)
{
    // An even word holds twice the value plus two: 6 stands for 2, which is not zero and reads as
    // true, while 2 stands for 0 and reads as false.
    EXPECT_EQ(nettest::ToTypedJson(Decode("All", "020001000600")), Table({{"b", {{"bool", true}}}}));
    EXPECT_EQ(nettest::ToTypedJson(Decode("All", "020001000200")), Table({{"b", {{"bool", false}}}}));
    EXPECT_EQ(Decode("All", "0000")->Kind(), kMessageNone);  // an empty struct
}

TEST_F(PackageCodecTest, MalformedStructsFailToDecode)
{
    // To read the rows: after the word count, an odd word w skips (w + 1) / 2 tags, so 0300 leads
    // to tag 2 and 1100 to tag 9, which All lacks. The word 0000 refers to a data part, a 4-byte
    // length and its bytes, and other even words hold their value inline. Numbers are
    // little-endian, so fcffffff is a length of -4.
    struct Case
    {
        const char* what;
        const char* hex;
    } cases[] = {
        {"no header", "01"},
        {"header words missing", "0300" "0200"},
        {"inline word for an unknown tag", "0200" "1100" "0400"},
        {"data word for an unknown tag", "0200" "1100" "0000" "04000000" "01000000"},
        {"inline word for a string", "0200" "0300" "0400"},
        {"integer part of 3 bytes", "0100" "0000" "03000000" "010203"},
        {"boolean in a data part", "0200" "0100" "0000" "01000000" "01"},
        {"integer array of width 3", "0200" "0700" "0000" "04000000" "03" "010203"},
        {"data part length missing", "0100" "0000" "0400"},
        {"string longer than the data", "0200" "0300" "0000" "10000000" "6162"},
        {"negative string length", "0200" "0300" "0000" "ffffffff"},
        {"integer array longer than the data", "0200" "0700" "0000" "09000000" "04" "01000000"},
        {"boolean array longer than the data", "0200" "0900" "0000" "09000000" "01"},
        {"string element longer than the data", "0200" "0b00" "0000" "08000000" "09000000" "6162"},
        {"negative element length", "0200" "0b00" "0000" "08000000" "fcffffff" "00000000"},
        {"keyed element with an inline word for its string", "0200" "0f00" "0000" "0a000000" "06000000" "0200" "0100" "0400"},
        {"nested struct cut short", "0200" "0500" "0000" "04000000" "0200" "0200"},
        // A nested struct's own length word is checked, as the test server checks it.
        {"nested struct length beyond the data", "0200" "0500" "0000" "ff000000" "0100" "0400"},
        {"negative nested struct length", "0200" "0500" "0000" "ffffffff" "0100" "0400"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode("All", c.hex), nullptr);
    }
}

TEST_F(PackageCodecTest, EveryTruncationOfAValidStructFailsCleanly)
{
    // The key 4 in k has to equal the element's id, because decoding takes the key from there and
    // the round trip compares whole trees.
    json tree = Table({{"a", {{"i32", 300}}},
                       {"c", {{"str", "text"}}},
                       {"d", Table({{"id", {{"i32", 1}}}, {"name", {{"str", "n"}}}})},
                       {"e", Table({{0, {{"i32", 1}}}, {1, {{"i32", 2}}}})},
                       {"g", Table({{0, {{"str", "a"}}}})},
                       {"k", Table({{4, Table({{"id", {{"i32", 4}}}})}})}});
    std::string hex = EncodeHex("All", tree);
    EXPECT_EQ(nettest::ToTypedJson(Decode("All", hex)), tree);
    // Two hex digits are one byte, so the cuts go from an empty input to one byte short of the
    // whole.
    for (size_t cut = 0; cut < hex.size(); cut += 2)
        EXPECT_EQ(Decode("All", hex.substr(0, cut)), nullptr) << cut / 2 << " bytes";
}

TEST_F(PackageCodecTest, FieldsOfAnUnresolvedTypeAreSkipped)
{
    // "Missing" is never declared: Loose stays pending and its field x has no type.
    EXPECT_EQ(EncodeHex("Loose", Table({{"x", Table({})}, {"y", {{"i32", 1}}}})), "020001000400");
    // The data part of x can be passed over by its length of 2 without knowing the type, and y
    // still reads as 1 from its inline word.
    EXPECT_EQ(nettest::ToTypedJson(Decode("Loose", "0200" "0000" "0400" "02000000" "abcd")),
              Table({{"y", {{"i32", 1}}}}));
    EXPECT_EQ(Decode("Loose", "0100" "0400"), nullptr);  // an inline value for x
}

TEST_F(PackageCodecTest, KeyedArraysTakeTheirElementsKeys)
{
    // The two ids differ in width on purpose: 7 is 64-bit and 0 is 32-bit, and each comes back as
    // a key of its own width.
    json tree = Table({{"k", Table({{7, Table({{"id", {{"i64", 7}}}})}, {0, Table({{"id", {{"i32", 0}}}})}})}});
    MessageNode* decoded = Decode("All", EncodeHex("All", tree));
    ASSERT_NE(decoded, nullptr);
    MessageNode* array = decoded->Get(u"k");
    EXPECT_EQ(array->Count(), 2);
    EXPECT_EQ(array->Get(dorvan::BoxValue<int64_t>(7))->Get(u"id")->AsLong(), 7);
    EXPECT_EQ(array->GetIndex(7), nullptr);  // a 64-bit key is not the 32-bit 7
    EXPECT_NE(array->GetIndex(0), nullptr);

    // An element without its key child raises out of the decoding.
    const auto raised = RaisedManagedException(
        [&] { Decode("All", "0200" "0f00" "0000" "0f000000" "0b000000" "0200" "0100" "0000" "01000000" "78"); });
    // The element's 11 bytes skip tag 0, the id, and hold only the string "x" under tag 1. The
    // message has to name the array field.
    EXPECT_EQ(raised.first, "KeyNotFoundException");
    EXPECT_NE(raised.second.find("'k'"), std::string::npos) << raised.second;
}
}  // namespace
