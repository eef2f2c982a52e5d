/*
 * Exercises two JSON codecs, mostly through tables of texts and expected results. Decoded values
 * are compared in the form Describe gives them, and encoded ones as exact text or by decoding them
 * again. The two differ in what they build and forgive: JsonCodec reads numbers as doubles and
 * raises on malformed ones, while JsonStreamCodec tells 64-bit integers from doubles and reads a
 * malformed number as zero. JsonCodec also keeps a record of its last decode, which later calls
 * overwrite, so the tests read it right after the decode it belongs to. Both give null for nesting
 * past a depth limit.
 */
#include "Scripts/Network/Json/JsonCodec.h"
#include "Scripts/Network/Json/JsonStreamCodec.h"

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/CoreLibrary/StringBuilder.h"
#include "Platform/Dorvan/Metadata.h"
#include "tests/Scripts/Network/JsonTestSupport.h"
#include "tests/support/ManagedRaise.h"

#include <gtest/gtest.h>

namespace
{
using dorvan::Object;
using GameNet::JsonCodec;
using GameNet::JsonStreamCodec;
using jsontest::Describe;
using jsontest::Text;

// Each case: the text, what Decode gives (in Describe's form), and the error index after it.
struct CodecDecodeCase
{
    const char* text;
    const char* value;
    int32_t errorIndex;
};

TEST(JsonCodec, DecodeTable)
{
    // In this table an index of 0 means that no value could start, as with "tru" or "]". A text
    // broken off inside a container or string, such as [1,2, gives null but leaves the index at
    // -1, so LastDecodeSucceeded() being true does not mean that a value came back.
    const CodecDecodeCase cases[] = {
        {"", "null", 0},
        {"   ", "null", 0},
        {"null", "null", -1},
        {"{\"a\":1,\"a\":2}", "{a:d2}", -1},
        {"[1, true, null, \"x\"]", "[d1,true,null,'x']", -1},
        {"[1 2]", "[d1,d2]", -1},
        {"{,\"a\":1,,}", "{a:d1}", -1},
        {"{\"a\":1 \"b\":2}", "{a:d1,b:d2}", -1},
        {"\"\\u0041\\u00e9\"", "'A\xC3\xA9'", -1},
        {"\"\\ud83d\\ude00\"", "'\xF0\x9F\x98\x80'", -1},
        {"\"\\u 41 \"", "'A'", -1},
        {"\"a\\qb\\/\\n\"", "'ab/\\n'", -1},
        {"falsehood", "false", -1},
        {"  -2.5e1 trailing", "d-25", -1},
        {"]", "null", 0},
        {"  ,", "null", 0},
        {" ", "null", 0},                 // blanks only: nothing starts, nothing is consumed
        {"{\"a\":}", "null", -1},         // the member's value cannot start: the object reads as null
        {"{\"a\":1", "null", -1},         // broken off
        {"[1,2", "null", -1},
        {"\"abc", "null", -1},            // unterminated
        {"\"\\u12", "null", -1},
        {"{\"a\" 1}", "null", -1},        // no colon
        {"tru", "null", 0},
        {"[[[[]]]]", "[[[[]]]]", -1},
        {"{\"k\":{\"n\":[1,{\"m\":false}]}}", "{k:{n:[d1,{m:false}]}}", -1},
    };
    for (const CodecDecodeCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Describe(JsonCodec::Decode(Text(c.text))), c.value);
        EXPECT_EQ(JsonCodec::LastErrorIndex(), c.errorIndex);
        EXPECT_EQ(JsonCodec::LastDecodeSucceeded(), c.errorIndex == -1);
    }
}

TEST(JsonCodec, NullTextLeavesTheErrorRecordAlone)
{
    // The record is first set to a failure and then to a success. A null text that reset it to
    // either state would fail one of the two halves.
    JsonCodec::Decode(Text(""));
    EXPECT_EQ(JsonCodec::Decode(nullptr), nullptr);
    EXPECT_EQ(JsonCodec::LastErrorIndex(), 0);
    JsonCodec::Decode(Text("1"));
    EXPECT_EQ(JsonCodec::Decode(nullptr), nullptr);
    EXPECT_TRUE(JsonCodec::LastDecodeSucceeded());
}

TEST(JsonCodec, MalformedNumbersAndEscapesRaiseFormatErrors)
{
    for (const char* text : {"-", "1.2.3", "[1e]", "\"\\uzzzz\"", "\"\\u1 2 \""})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(RaisedManagedException([&] { JsonCodec::Decode(Text(text)); }).first, "FormatException");
    }
}

TEST(JsonCodec, DecodeTableAndListKeepOnlyTheirKinds)
{
    // A value of the other kind gives null without raising, so null from these two can mean either
    // unreadable text or a readable value of the wrong kind.
    EXPECT_NE(JsonCodec::DecodeTable(Text("{}")), nullptr);
    EXPECT_EQ(JsonCodec::DecodeTable(Text("[]")), nullptr);
    EXPECT_NE(JsonCodec::DecodeList(Text("[]")), nullptr);
    EXPECT_EQ(JsonCodec::DecodeList(Text("{}")), nullptr);
    EXPECT_EQ(JsonCodec::DecodeList(Text("7")), nullptr);
}

TEST(JsonCodec, NestingPastTheLimitReadsAsNull)
{
    const std::string deep(1000, '[');
    EXPECT_EQ(Describe(JsonCodec::Decode(Text(deep + std::string(1000, ']')))), "null");
    // Each character opens one level, so the index equals the number of brackets already open when
    // the next one was refused. The limit lies between the 500 levels that read below and the 1000
    // tried here.
    EXPECT_EQ(JsonCodec::LastErrorIndex(), GameNet::kJsonMaxDepth);
    // The slice runs from five before the error index to fifteen after it.
    EXPECT_EQ(dorvan::ToUtf8(JsonCodec::LastErrorSnippet()), std::string(21, '['));
    // Objects nest through their member values, which is another way down into the recursion than
    // the elements of an array.
    std::string objects;
    for (int i = 0; i < 1000; ++i)
        objects += "{\"a\":";
    EXPECT_EQ(JsonCodec::Decode(Text(objects)), nullptr);
    // Five hundred levels, deeper than any text the game meets, still read.
    EXPECT_NE(JsonCodec::Decode(Text(std::string(500, '[') + std::string(500, ']'))), nullptr);
    EXPECT_TRUE(JsonCodec::LastDecodeSucceeded());
}

TEST(JsonCodec, ErrorSnippetIsASliceAroundTheErrorIndex)
{
    JsonCodec::Decode(Text("{}"));
    EXPECT_EQ(dorvan::ToUtf8(JsonCodec::LastErrorSnippet()), "");
    // Twenty blanks, then a colon where the value is due: the look-ahead consumed nothing, so the error
    // index is 0 and the slice its first sixteen characters.
    const std::string text = std::string(20, ' ') + ":abcdefghi";
    ASSERT_EQ(text.size(), 30u);
    JsonCodec::Decode(Text(text.c_str()));
    ASSERT_EQ(JsonCodec::LastErrorIndex(), 0);
    EXPECT_EQ(dorvan::ToUtf8(JsonCodec::LastErrorSnippet()), text.substr(0, 16));
    // With the index at 0 and only two characters of text, the slice is clipped at both ends and
    // holds the whole text.
    JsonCodec::Decode(Text(" }"));
    EXPECT_EQ(dorvan::ToUtf8(JsonCodec::LastErrorSnippet()), " }");
    // A decode that succeeds empties the slice left by the failure before it.
    JsonCodec::Decode(Text("[1]"));
    EXPECT_EQ(dorvan::ToUtf8(JsonCodec::LastErrorSnippet()), "");
}

TEST(JsonCodec, EncodeWritesEachKind)
{
    dorvan::Hashtable* table = dorvan::Hashtable::New();
    table->Set(Text("s"), Text("a/b\xC3\xA9\"\\\b\f\n\r\t\x01"));
    table->Set(Text("n"), dorvan::BoxValue(1.5));
    table->Set(Text("i"), dorvan::BoxValue(int32_t{-3}));
    // The exact value is 1152921504606846976, but the writer gives 15 significant digits with an
    // exponent, so an integer this large does not survive Encode unchanged.
    table->Set(Text("big"), dorvan::BoxValue(uint64_t{1} << 60));
    table->Set(Text("f"), dorvan::BoxValue(0.25f));
    table->Set(Text("c"), dorvan::BoxValue(char16_t{u'q'}));
    table->Set(Text("t"), dorvan::BoxValue(true));
    table->Set(Text("z"), nullptr);
    auto* list = dorvan::List<Object*>::New();
    list->Add(dorvan::BoxValue(false));
    list->Add(Text("x"));
    table->Set(Text("l"), list);
    auto* numbers = dorvan::NewArrayOf<int32_t>(2);
    numbers->Data()[0] = 4;
    numbers->Data()[1] = 5;
    table->Set(Text("a"), numbers);
    auto* map = dorvan::Dictionary<dorvan::String*, dorvan::String*>::New();
    map->Set(Text("k"), Text("v"));
    table->Set(Text("m"), map);
    // Comparing the whole text also fixes the order of the members, which is the order in which
    // they were set.
    EXPECT_EQ(dorvan::ToUtf8(JsonCodec::Encode(table)),
              "{\"s\":\"a/b\\u00e9\\\"\\\\\\b\\f\\n\\r\\t\\u0001\",\"n\":1.5,\"i\":-3,\"big\":1.15292150460685E+18,"
              "\"f\":0.25,\"c\":\"q\",\"t\":true,\"z\":null,\"l\":[false,\"x\"],\"a\":[4,5],\"m\":{\"k\":\"v\"}}");
}

TEST(JsonCodec, EncodeRefusesWhatHasNoForm)
{
    dorvan::Hashtable* table = dorvan::Hashtable::New();
    table->Set(Text("o"), dorvan::Hashtable::New());
    // Shows that the table can be written before the bad member is added, so the null that follows
    // is due to that member. One value without a form discards the whole text, not just its own
    // member.
    EXPECT_NE(JsonCodec::Encode(table), nullptr);
    // An object of a class the writer does not know, a dictionary that is not string to string.
    table->Set(Text("bad"), dorvan::StringBuilder::New());
    EXPECT_EQ(JsonCodec::Encode(table), nullptr);
    // The dictionary is empty, so it is refused for its type and not for anything it holds.
    EXPECT_EQ(JsonCodec::Encode(dorvan::Dictionary<dorvan::String*, Object*>::New()), nullptr);
    // A list that holds itself ends at the depth limit instead of running on.
    auto* list = dorvan::List<Object*>::New();
    list->Add(list);
    EXPECT_EQ(JsonCodec::Encode(list), nullptr);
}
TEST(JsonCodec, EncodeContainerTakesTablesAndListsOnly)
{
    dorvan::StringBuilder* builder = dorvan::StringBuilder::New();
    EXPECT_TRUE(JsonCodec::EncodeContainer(dorvan::List<Object*>::New(), builder));
    EXPECT_TRUE(JsonCodec::EncodeContainer(dorvan::Hashtable::New(), builder));
    EXPECT_FALSE(JsonCodec::EncodeContainer(Text("x"), builder));
    EXPECT_FALSE(JsonCodec::EncodeContainer(nullptr, builder));
    // The builder collects the output of all four calls: the two accepted containers follow each
    // other, and the refused calls leave nothing behind.
    EXPECT_EQ(dorvan::ToUtf8(builder->ToString()), "[]{}");
}

TEST(JsonCodec, EncodedTextsDecodeToTheSameValues)
{
    for (const char* text : {"{\"a\":[1,2.5,-0.125,true,false,null],\"b\":{\"c\":\"\\u00e9\\\"\"}}", "[]", "\"\\u0000\""})
    {
        SCOPED_TRACE(text);
        Object* value = JsonCodec::Decode(Text(text));
        // Values are compared instead of texts, because one value can be spelled in several ways.
        Object* again = JsonCodec::Decode(JsonCodec::Encode(value));
        EXPECT_EQ(Describe(again), Describe(value));
    }
}

struct StreamDecodeCase
{
    const char* text;
    const char* value;
};

// The leniency differs from JsonCodec's: an unterminated string keeps what was read, a member
// whose value cannot be read becomes null while the object goes on, and a stray } between elements
// counts as a null element.
TEST(JsonStreamCodec, Deserialize)
{
    // A number with a dot is read as a double and one without as a 64-bit integer. 1e5 has no dot,
    // so it is taken for an integer, fails as one and gives i0; 1.2.3 fails as a double and gives
    // d0. 9223372036854775808 is one more than the largest 64-bit integer and gives i0 as well.
    const StreamDecodeCase cases[] = {
        {"", "null"},
        {"{\"a\":", "null"},
        {"{\"n\":12,\"f\":1.5,\"e\":1e5}", "{e:i0,f:d1.5,n:i12}"},
        {"  [1, \"x\", true, false, null] ", "[i1,'x',true,false,null]"},
        {"{\"a\":1,\"a\":2}", "{a:i2}"},
        {"{\"a\":@,\"b\":2}", "{a:null,b:i2}"},       // a member that fails is a null member
        {"{\"a\" 1}", "null"},
        {"[1,:2]", "null"},                              // a colon where an element is due ends the array
        {"[1,}2]", "[i1,null,i2]"},
        {"[1,2", "null"},
        {"\"abc", "'abc'"},                             // unterminated: what was read
        {"\"\\u0041\\u00E9\"", "'A\xC3\xA9'"},
        {"\"\\ud83d\\ude00\"", "'\xF0\x9F\x98\x80'"},
        {"\"a\\qb\\/\"", "'ab/'"},
        {"-7", "i-7"},
        {"9223372036854775808", "i0"},                   // out of range: 0 of the integer type
        {"1.2.3", "d0"},
        {"\u00a0\u3000true", "true"},                   // Unicode white space
        {"nul", "null"},
        {"{\"cancelled\": \"true\"}", "{cancelled:'true'}"},
        {"{\n    \"name\" : \"Ada King\",\n    \"number\" : \"\",\n    \"email\" : \"ada@example.org\"\n}",
         "{email:'ada@example.org',name:'Ada King',number:''}"},
    };
    for (const StreamDecodeCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Describe(JsonStreamCodec::Deserialize(Text(c.text))), c.value);
    }
}

TEST(JsonStreamCodec, NullTextsAndBadEscapes)
{
    // Deserialize insists on a text; DeserializeOrNull is the one to call where the text may be
    // absent.
    EXPECT_EQ(RaisedManagedException([] { JsonStreamCodec::Deserialize(nullptr); }).first, "ArgumentNullException");
    EXPECT_EQ(JsonStreamCodec::DeserializeOrNull(nullptr), nullptr);
    EXPECT_EQ(Describe(JsonStreamCodec::DeserializeOrNull(Text("[2]"))), "[i2]");
    for (const char* text : {"\"\\uzz00\"", "\"\\u12", "{\"a\":\"\\u 041\"}"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(RaisedManagedException([&] { JsonStreamCodec::Deserialize(Text(text)); }).first, "FormatException");
    }
}

TEST(JsonStreamCodec, NestingPastTheLimitReadsAsNull)
{
    EXPECT_EQ(JsonStreamCodec::Deserialize(Text((std::string(1000, '[') + std::string(1000, ']')).c_str())), nullptr);
    std::string objects;
    // Each round opens an object and an array, so the levels are of both kinds and number 2000.
    for (int i = 0; i < 1000; ++i)
        objects += "{\"a\":[";
    EXPECT_EQ(JsonStreamCodec::Deserialize(Text(objects.c_str())), nullptr);
    // Five hundred levels, deeper than any text the game meets, still read.
    EXPECT_NE(JsonStreamCodec::Deserialize(Text((std::string(500, '[') + std::string(500, ']')).c_str())), nullptr);
}

TEST(JsonStreamCodec, SerializeWritesEveryValue)
{
    auto* object = dorvan::Dictionary<dorvan::String*, Object*>::New();
    auto* list = dorvan::List<Object*>::New();
    list->Add(dorvan::BoxValue(int64_t{1}));
    list->Add(Text("x"));
    object->Set(Text("k"), list);
    EXPECT_EQ(dorvan::ToUtf8(JsonStreamCodec::Serialize(object)), "{\"k\":[1,\"x\"]}");
    // A key that is not a string is written as its text.
    dorvan::Hashtable* keyed = dorvan::Hashtable::New();
    keyed->Set(dorvan::BoxValue(int32_t{5}), dorvan::BoxValue(true));
    EXPECT_EQ(dorvan::ToUtf8(JsonStreamCodec::Serialize(keyed)), "{\"5\":true}");

    // Integers keep all their digits up to both ends of the 64-bit ranges, unlike the 15 digits
    // JsonCodec::Encode gives. The character 0x7f is escaped here too.
    struct Case
    {
        Object* value;
        const char* text;
    } cases[] = {
        {nullptr, "null"},
        {dorvan::BoxValue(true), "true"},
        {dorvan::BoxValue(int8_t{-8}), "-8"},
        {dorvan::BoxValue(uint16_t{65535}), "65535"},
        {dorvan::BoxValue(int64_t{-9223372036854775807LL - 1}), "-9223372036854775808"},
        {dorvan::BoxValue(uint64_t{18446744073709551615ULL}), "18446744073709551615"},
        {dorvan::BoxValue(0.1), "0.1"},
        {dorvan::BoxValue(0.5f), "0.5"},
        {dorvan::BoxValue(char16_t{0x0B}), "\"\\u000b\""},
        {Text("q\"\\\b\t\n\f\r\x7f\xC3\xA9"), "\"q\\\"\\\\\\b\\t\\n\\f\\r\\u007f\\u00e9\""},
        // A value of no other kind is written as its text.
        {dorvan::StringBuilder::New()->Append(u"sb"), "\"sb\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dorvan::ToUtf8(JsonStreamCodec::SerializeText(c.value)), c.text);
    }
}

TEST(JsonStreamCodec, SerializedValuesReadBack)
{
    // 0.30000000000000004 needs 17 significant digits. A writer that stopped at 15 would give 0.3,
    // and the descriptions would differ.
    for (const char* text : {"{\"a\":[1,-2,0.30000000000000004,\"\\u00e9\\\"\",true,false,null],\"b\":{}}", "[[],[[]]]"})
    {
        SCOPED_TRACE(text);
        Object* value = JsonStreamCodec::Deserialize(Text(text));
        EXPECT_EQ(Describe(JsonStreamCodec::Deserialize(JsonStreamCodec::Serialize(value))), Describe(value));
    }
}
}  // namespace
