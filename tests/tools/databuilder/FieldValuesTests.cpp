/*
 * Checks how a JSON description of an object's fields is laid over a type tree and turned into
 * bytes, measured against what the binary write pass produces for the same values. The fixture
 * records the tree of one sample type through the same Transfer method the write pass runs, so
 * both sides share one field order and its alignment points. ApplyFieldOverrides merges a
 * description into base values and throws DescriptionError on a misfit; EncodeFieldValues then
 * needs the tree, the merged values and, for references, an encoder. Tests that encode start from
 * decoded defaults, while those that only inspect the merged values start from an empty object.
 */
#include "Runtime/Core/Objects/ObjectLoader.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/databuilder/FieldValues.h"

#include <gtest/gtest.h>

namespace
{
// The element type of the entries array, there so that nested fields, their error paths and their
// former names are covered as well as top-level ones.
struct Entry
{
    std::string name;
    int16_t weight = 0;

    // This string is the key the rename table is asked with and the type named in messages such as
    // "unknown field 'colour' of Entry".
    static const char* GetTypeString() { return "Entry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(weight, "weight");
        // The name has a variable length and the weight takes two bytes, so without this point the
        // next element could start at an odd offset. The encoder works from the tree alone, so it
        // can match the write pass only if the tree carries this point too.
        transfer.Align();
    }
};

// Every kind of field a transfer function can announce, with alignment points after odd sizes.
struct AllKinds
{
    bool flag = false;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    std::string text;
    // The one field here that takes the packed forms: wider numbers, a framed image or a file.
    // They are refused for floats, because its elements are not single bytes.
    std::vector<uint8_t> bytes;
    std::vector<Entry> entries;
    std::map<std::string, int32_t> counts;
    std::set<int32_t> ids;
    std::pair<int8_t, float> pair;
    PPtr<Object> target;
    // Transferred last, so cutting one byte off a written buffer cuts into this array's data when
    // it holds a value.
    std::vector<float> floats;

    static const char* GetTypeString() { return "AllKinds"; }
    // One template serves both the tree pass in SetUp and the write pass in WritePass. A field
    // added, moved or realigned here therefore changes both together, but Filled and the JSON in
    // the override test have to be extended by hand.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(i8, "i8");
        transfer.Transfer(u8, "u8");
        transfer.Transfer(i16, "i16");
        transfer.Transfer(u16, "u16");
        transfer.Align();
        transfer.Transfer(i32, "i32");
        transfer.Transfer(u32, "u32");
        transfer.Transfer(i64, "i64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(text, "text");
        transfer.Transfer(bytes, "bytes");
        transfer.Transfer(entries, "entries");
        transfer.Transfer(counts, "counts");
        transfer.Transfer(ids, "ids");
        transfer.Transfer(pair, "pair");
        transfer.Align();
        transfer.Transfer(target, "target");
        transfer.Transfer(floats, "floats");
    }
};

const int kTargetInstanceID = 4242;
// Shared by TargetLoader and the encoder lambda of the override test. The two byte buffers can
// only agree on the target field if both answer with this same pair.
const EncodedReference kTargetReference = {3, 17};

// Where the write pass sends the target's instance ID: the reference the builder gives its name.
class TargetLoader : public ObjectLoader
{
public:
    void InstanceIDToSerializedReference(int instanceID, int& fileID, int& pathID) override
    {
        // Every instance ID other than the target's becomes file 0, path 0, which is what a
        // cleared reference is written as.
        fileID = instanceID == kTargetInstanceID ? kTargetReference.fileID : 0;
        pathID = instanceID == kTargetInstanceID ? kTargetReference.pathID : 0;
    }
};

// Runs the real binary writer over the value and returns a copy of its bytes, the yardstick for
// the encoder. The parameter is not const because Transfer is one template for every direction and
// takes its fields by plain reference.
std::vector<uint8_t> WritePass(AllKinds& value)
{
    TargetLoader loader;
    // The write pass looks up references through the global loader, so the local one has to be in
    // place before Transfer runs. It is declared before the install so that it outlives it.
    ScopedInstall<ObjectLoader> install(gObjectLoader, &loader);
    DynamicArray<uint8_t> buffer;
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer;
    // The same FileReferences flag is given to the tree pass in SetUp; the two must stay alike for
    // the tree to describe these bytes.
    transfer.Init(TransferFlags::FileReferences).InitWrite(cacher);
    transfer.Transfer(value, "Base");
    // The writing has to be completed before the buffer's data and size are read below.
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

class FieldValuesTest : public ::testing::Test
{
protected:
    // Builds the tree from a default object. Only the shape matters, so the containers may be
    // empty: the tree still holds a node for their element type, such as
    // entries.Array.data.weight. GoogleTest makes a new fixture for each test, so former names put
    // on the tree in one test do not reach another.
    void SetUp() override
    {
        AllKinds prototype;
        TypeTreeTransfer transfer(tree, TransferFlags::FileReferences, nullptr, 0);
        transfer.Transfer(prototype, "Base");
    }

    // Values picked to show a wrong width or sign: 250 does not fit a signed byte, 4000000000 does
    // not fit an int32 and 18000000000000000000 does not fit an int64. The floating-point values
    // are exact in binary, so their decimal text in the JSON gives identical bits. The keys of
    // counts and ids are in sorted order, the order in which the map and set are written. The
    // override test spells out the same values as JSON, so change both together.
    static AllKinds Filled()
    {
        AllKinds value;
        value.flag = true;
        value.i8 = -5;
        value.u8 = 250;
        value.i16 = -30000;
        value.u16 = 65535;
        value.i32 = -2000000000;
        value.u32 = 4000000000u;
        value.i64 = -9000000000000000000LL;
        value.u64 = 18000000000000000000ULL;
        value.f = 1.5f;
        value.d = -0.25;
        value.text = "Grün";
        value.bytes = {1, 2, 3};
        value.entries = {{"a", 7}, {"abcde", -1}};
        value.counts = {{"x", 1}, {"yy", 2}};
        value.ids = {3, 9};
        value.pair = {-1, 2.5f};
        value.target = PPtr<Object>(kTargetInstanceID);
        value.floats = {0.5f};
        return value;
    }

    TypeTree tree;
};

// Values taken from one write pass and written again give the same bytes.
TEST_F(FieldValuesTest, DecodedValuesEncodeToTheWritePassBytes)
{
    AllKinds value = Filled();
    // The encoder is called with no reference encoder below, so the target is cleared and no name
    // has to be resolved.
    value.target = PPtr<Object>();
    const std::vector<uint8_t> written = WritePass(value);
    nlohmann::json values;
    ASSERT_TRUE(DecodeFieldValues(tree, written, values));
    EXPECT_EQ("Grün", values["text"]);
    EXPECT_EQ(-9000000000000000000LL, values["i64"].get<int64_t>());
    EXPECT_EQ(18000000000000000000ULL, values["u64"].get<uint64_t>());
    EXPECT_EQ(EncodeFieldValues(tree, values, nullptr), written);

    // One byte short, the data ends inside the last float, and decoding has to report failure
    // instead of returning a partial value.
    const std::vector<uint8_t> truncated(written.begin(), written.end() - 1);
    EXPECT_FALSE(DecodeFieldValues(tree, truncated, values));
}

// A description of every field over the defaults lays out what the write pass lays out for the same
// values; the reference is the encoder's answer for the name.
TEST_F(FieldValuesTest, OverridesEncodeAsTheWritePassWritesTheSameValues)
{
    AllKinds defaults;
    nlohmann::json base;
    ASSERT_TRUE(DecodeFieldValues(tree, WritePass(defaults), base));
    // Maps are described as arrays of first/second objects, a pair as one such object, and a
    // reference by the name of its target.
    const nlohmann::json overrides = nlohmann::json::parse(R"({
        "flag": true, "i8": -5, "u8": 250, "i16": -30000, "u16": 65535, "i32": -2000000000, "u32": 4000000000,
        "i64": -9000000000000000000, "u64": 18000000000000000000, "f": 1.5, "d": -0.25, "text": "Grün",
        "bytes": [1, 2, 3], "entries": [ { "name": "a", "weight": 7 }, { "name": "abcde", "weight": -1 } ],
        "counts": [ { "first": "x", "second": 1 }, { "first": "yy", "second": 2 } ], "ids": [3, 9],
        "pair": { "first": -1, "second": 2.5 }, "target": "Target", "floats": [0.5] })");
    std::vector<std::string> checked;
    // The callback is asked about each reference name along with the class the field expects. An
    // empty string accepts the name; any other text becomes the error message, as the "no such
    // object" case further down shows.
    const nlohmann::json values = ApplyFieldOverrides(
        tree, base, overrides, "fields", [&](const std::string& name, const std::string& className) {
            checked.push_back(name + " " + className);
            return std::string();
        });
    // The description holds a single reference, so exactly one question is expected, with the
    // class taken from the PPtr field's type.
    EXPECT_EQ(std::vector<std::string>{"Target Object"}, checked);

    // Names stay names in the merged values and become file and path IDs only here, during
    // encoding.
    const ReferenceEncoder encode = [](const std::string& name) {
        EXPECT_EQ("Target", name);
        return kTargetReference;
    };
    AllKinds filled = Filled();
    EXPECT_EQ(WritePass(filled), EncodeFieldValues(tree, values, encode));
}

// A renamed script field keeps the names it was stored under in its node (the script-field type-tree pass
// puts them there): a description written before the rename still fills it, nested fields too, but a
// value under the field's own name comes first.
TEST_F(FieldValuesTest, AValueUnderAFormerNameFillsTheRenamedFieldUnlessItsOwnNameIsGiven)
{
    // The lookup returns a pointer to const, but the tree is the fixture's own non-const member,
    // so casting that away to set the names is allowed. An array's element is reached through its
    // Array and data nodes.
    auto child = [this](const char* name) {
        return const_cast<TypeTree*>(TypeTree::FindChildByPath(tree, name));
    };
    child("i32")->m_FormerNames = {"count", "amount"};
    child("entries.Array.data.weight")->m_FormerNames = {"mass"};
    const auto check = [](const std::string&, const std::string&) { return std::string(); };
    struct Case
    {
        const char* overrides;
        int32_t i32;
        int16_t weight;
    };
    // Either former name fills i32, so "amount": 12 gives 12. Where both names are present, i32
    // keeps 3 and the 9 under "count" is dropped. A weight of 0 marks a case that describes no
    // entries.
    const Case cases[] = {
        {R"({ "amount": 12 })", 12, 0},
        {R"({ "count": 5, "entries": [ { "mass": 7 } ] })", 5, 7},
        {R"({ "i32": 3, "count": 9 })", 3, 0},
        {R"({ "count": 9, "i32": 3 })", 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.overrides);
        const nlohmann::json values =
            ApplyFieldOverrides(tree, nlohmann::json::object(), nlohmann::json::parse(c.overrides), "fields", check);
        EXPECT_EQ(values["i32"], c.i32);
        // The value must end up under the current name alone, since the encoder looks fields up by
        // the names in the tree.
        EXPECT_FALSE(values.contains("count") || values.contains("amount"));
        // The values are const, and indexing a const JSON object by a missing key is not allowed,
        // so entries is read only where the case gives it.
        if (c.weight != 0)
        {
            EXPECT_EQ(values["entries"][0]["weight"], c.weight);
        }
    }
    try
    {
        // "counted" merely begins with the former name "count"; names have to match whole.
        ApplyFieldOverrides(tree, nlohmann::json::object(), nlohmann::json::parse(R"({ "counted": 1 })"), "fields",
                            check);
        ADD_FAILURE() << "an unknown name was taken";
    }
    catch (const DescriptionError& error)
    {
        EXPECT_NE(std::string(error.what()).find("unknown field 'counted' of AllKinds"), std::string::npos)
            << error.what();
    }
}

// An engine type's renamed field is named in the rename table under its type's name (its class
// registers it at start): a description under the former name fills it, nested types too.
TEST_F(FieldValuesTest, AValueUnderANameOfTheRenameTableFillsTheRenamedField)
{
    // The arguments are the type, the former name and the current name. The tree's own nodes are
    // left without former names here, so only the table can explain a match.
    RegisterFieldRename("AllKinds", "m_Big", "i64");
    RegisterFieldRename("Entry", "m_Label", "name");
    const auto check = [](const std::string&, const std::string&) { return std::string(); };
    const nlohmann::json values = ApplyFieldOverrides(
        tree, nlohmann::json::object(), nlohmann::json::parse(R"({ "m_Big": 7, "entries": [ { "m_Label": "oats" } ] })"),
        "fields", check);
    EXPECT_EQ(values["i64"], 7);
    EXPECT_EQ(values["entries"][0]["name"], "oats");
    EXPECT_FALSE(values.contains("m_Big"));
    // The table names a field of its own type only.
    EXPECT_THROW(ApplyFieldOverrides(tree, nlohmann::json::object(), nlohmann::json::parse(R"({ "m_Label": "oats" })"),
                                     "fields", check),
                 DescriptionError);
}

// Each description breaks one rule, and the whole message is compared, including the path to the
// offending value: object keys are joined with dots and array positions added in brackets.
// Rewording a message in the merge code means changing it here too.
TEST_F(FieldValuesTest, ValuesOutsideTheFieldsTypeAreRefused)
{
    struct Case
    {
        const char* overrides;
        const char* error;
    };
    // Several values sit just past a limit: 128 is one above the largest signed byte,
    // 9223372036854775808 is one above the largest int64, and 65536 is one above the largest
    // uint16. The packed form must have exactly one known key, so both an unknown key and two
    // known ones get the same message.
    const Case cases[] = {
        {R"({ "i8": 128 })", "fields.i8: expected an integer (SInt8)"},
        {R"({ "u8": -1 })", "fields.u8: expected an integer (UInt8)"},
        {R"({ "u64": -1 })", "fields.u64: expected an integer (UInt64)"},
        {R"({ "i64": 9223372036854775808 })", "fields.i64: expected an integer (SInt64)"},
        {R"({ "i32": 1.5 })", "fields.i32: expected an integer (int)"},
        {R"({ "f": "1" })", "fields.f: expected a number (float)"},
        {R"({ "entries": [ { "weight": 1, "colour": 2 } ] })",
         "fields.entries[0]: unknown field 'colour' of Entry (fields: name, weight)"},
        {R"({ "counts": [ { "first": 1 } ] })", "fields.counts[0].first: expected a string"},
        {R"({ "pair": [1, 2] })", "fields.pair: expected an object with the fields of pair"},
        {R"({ "target": "Elsewhere" })", "fields.target: no such object"},
        {R"({ "bytes": { "uint16": [65536] } })", "fields.bytes.uint16[0]: expected a number that fits uint16"},
        {R"({ "bytes": { "uint32": [-1] } })", "fields.bytes.uint32[0]: expected a number that fits uint32"},
        {R"({ "bytes": { "float32": ["1"] } })", "fields.bytes.float32[0]: expected a number that fits float32"},
        {R"({ "bytes": { "float32": 1 } })", "fields.bytes.float32: expected an array of numbers (float32)"},
        {R"({ "bytes": { "int8": [1] } })",
         "fields.bytes: expected an array of bytes, or an object with one key float32, uint16 or uint32 holding an "
         "array of such numbers"},
        {R"({ "bytes": { "uint16": [1], "uint32": [1] } })",
         "fields.bytes: expected an array of bytes, or an object with one key float32, uint16 or uint32 holding an "
         "array of such numbers"},
        {R"({ "text": ["a", 2] })", "fields.text[1]: expected a string (a line of the text)"},
        // An array of numbers names the element that does not fit.
        {R"({ "floats": [1, "2"] })", "fields.floats[1]: expected a number (float)"},
        {R"({ "bytes": [0, 255, 256] })", "fields.bytes[2]: expected an integer (UInt8)"},
        // Only arrays of bytes take the packed form.
        {R"({ "floats": { "float32": [1] } })", "fields.floats: expected an array of a number (float)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            // This callback rejects every name, but only the description with a target gets as far
            // as asking it.
            ApplyFieldOverrides(tree, nlohmann::json::object(), nlohmann::json::parse(c.overrides), "fields",
                                [](const std::string&, const std::string&) { return std::string("no such object"); });
            // Reached only when nothing was thrown; it names the description that was wrongly
            // accepted and lets the loop go on.
            ADD_FAILURE() << c.overrides;
        }
        catch (const DescriptionError& error)
        {
            EXPECT_STREQ(c.error, error.what());
        }
    }
}
// An array of bytes given as wider numbers holds their little-endian bytes.
TEST_F(FieldValuesTest, ByteArraysTakeWiderNumbersAsTheirLittleEndianBytes)
{
    struct Case
    {
        const char* overrides;
        std::vector<uint8_t> bytes;
    };
    // 1.0 is 0x3F800000 as a float, so its bytes come out as 00 00 80 3F. 513 is 0x0201 and gives
    // 1, 2; 4278255360 is 0xFF00FF00 and gives 00 FF 00 FF. An empty list is valid and gives no
    // bytes.
    const Case cases[] = {
        {R"({ "bytes": { "float32": [1.0, -2] } })", {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}},
        {R"({ "bytes": { "uint16": [1, 513, 65535] } })", {1, 0, 1, 2, 0xFF, 0xFF}},
        {R"({ "bytes": { "uint32": [4278255360] } })", {0x00, 0xFF, 0x00, 0xFF}},
        {R"({ "bytes": { "uint16": [] } })", {}},
    };
    for (const Case& c : cases)
    {
        const nlohmann::json values =
            ApplyFieldOverrides(tree, nlohmann::json::object(), nlohmann::json::parse(c.overrides), "fields",
                                [](const std::string&, const std::string&) { return std::string(); });
        // The merged value is a JSON binary value, which does not compare equal to an array
        // holding the same numbers.
        EXPECT_EQ(nlohmann::json::binary(c.bytes), values["bytes"]) << c.overrides;
    }
}
// A framed image: RGBA32 rows of a flat fill inside a one-pixel border.
TEST_F(FieldValuesTest, ByteArraysTakeAFramedImage)
{
    const nlohmann::json values = ApplyFieldOverrides(
        tree, nlohmann::json::object(),
        nlohmann::json::parse(
            R"({ "bytes": { "framed": { "width": 3, "height": 3, "fill": [1, 2, 3, 4], "border": [9, 8, 7, 6] } } })"),
        "fields", [](const std::string&, const std::string&) { return std::string(); });
    std::vector<uint8_t> expected;
    for (int pixel = 0; pixel < 9; ++pixel)
    {
        // In a 3 by 3 image counted row by row, pixel 4 is the centre and the only one not on the
        // edge. The result is 9 pixels of 4 bytes, 36 in all.
        const std::vector<uint8_t> colour =
            pixel == 4 ? std::vector<uint8_t>{1, 2, 3, 4} : std::vector<uint8_t>{9, 8, 7, 6};
        expected.insert(expected.end(), colour.begin(), colour.end());
    }
    EXPECT_EQ(nlohmann::json::binary(expected), values["bytes"]);

    struct Case
    {
        const char* overrides;
        const char* error;
    };
    // One case each for a size below 1, a colour component above 255, a missing colour and an
    // extra key. The component error carries its index, so 256 in third place is reported at
    // fill[2].
    const Case cases[] = {
        {R"({ "bytes": { "framed": { "width": 0, "height": 2, "fill": [0, 0, 0, 0], "border": [0, 0, 0, 0] } } })",
         "fields.bytes.framed.width: expected a size of 1 to 1024 pixels"},
        {R"({ "bytes": { "framed": { "width": 2, "height": 2, "fill": [0, 0, 256, 0], "border": [0, 0, 0, 0] } } })",
         "fields.bytes.framed.fill[2]: expected a number 0-255"},
        {R"({ "bytes": { "framed": { "width": 2, "height": 2, "fill": [0, 0, 0, 0] } } })",
         "fields.bytes.framed.border: expected a colour [r, g, b, a] of numbers 0-255"},
        {R"({ "bytes": { "framed": { "width": 2, "height": 2, "fill": [0, 0, 0, 0], "border": [0, 0, 0, 0],
                                     "depth": 1 } } })",
         "fields.bytes.framed.depth: unknown key (expected width, height, fill, border)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            ApplyFieldOverrides(tree, nlohmann::json::object(), nlohmann::json::parse(c.overrides), "fields",
                                [](const std::string&, const std::string&) { return std::string(); });
            ADD_FAILURE() << c.overrides;
        }
        catch (const DescriptionError& error)
        {
            EXPECT_STREQ(c.error, error.what());
        }
    }
}
// An array of one-byte numbers given as a file holds the file's bytes.
TEST_F(FieldValuesTest, ByteArraysTakeTheBytesOfAFile)
{
    TemporaryFolder folder;
    // The length is passed because the first byte is zero and would otherwise end the string at
    // once. The bytes also include values above 127, which would show up any sign extension.
    folder.WriteFile("data.bin", std::string("\x00\x7F\x80\xFF", 4));
    const nlohmann::json values = ApplyFieldOverrides(
        tree, nlohmann::json::object(), nlohmann::json{{"bytes", {{"file", folder.PathTo("data.bin")}}}}, "fields",
        [](const std::string&, const std::string&) { return std::string(); });
    EXPECT_EQ(nlohmann::json::binary({0, 0x7F, 0x80, 0xFF}), values["bytes"]);
    // The file's bytes are written as the same bytes given as numbers would be.
    AllKinds defaults;
    // Encoding covers the whole tree, so this part needs a value for every field and starts from
    // the decoded defaults instead of an empty object.
    nlohmann::json base;
    ASSERT_TRUE(DecodeFieldValues(tree, WritePass(defaults), base));
    // Merges one form of the bytes field over the defaults and encodes the result, so that a file,
    // held as binary, and a plain list of numbers can be compared by their final bytes.
    auto written = [&](const nlohmann::json& bytes) {
        const nlohmann::json values =
            ApplyFieldOverrides(tree, base, nlohmann::json{{"bytes", bytes}}, "fields",
                                [](const std::string&, const std::string&) { return std::string(); });
        return EncodeFieldValues(tree, values, nullptr);
    };
    EXPECT_EQ(written(nlohmann::json{{"file", folder.PathTo("data.bin")}}),
              written(nlohmann::json({0, 0x7F, 0x80, 0xFF})));
    EXPECT_THROW(ApplyFieldOverrides(tree, nlohmann::json::object(),
                                     nlohmann::json{{"floats", {{"file", folder.PathTo("data.bin")}}}}, "fields",
                                     [](const std::string&, const std::string&) { return std::string(); }),
                 DescriptionError)
        << "only arrays of one-byte numbers take a file";
}

// A text written as its lines is the lines joined with newlines.
TEST_F(FieldValuesTest, TextsTakeTheirLinesJoined)
{
    // The newline goes between lines and not after the last: two empty lines give a single
    // newline, and no lines give an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {R"({ "text": ["Shader {", "  Pass {}", "}"] })", "Shader {\n  Pass {}\n}"},
        {R"({ "text": ["", ""] })", "\n"},
        {R"({ "text": [] })", ""},
    };
    for (const auto& [overrides, text] : cases)
    {
        const nlohmann::json values =
            ApplyFieldOverrides(tree, nlohmann::json::object(), nlohmann::json::parse(overrides), "fields",
                                [](const std::string&, const std::string&) { return std::string(); });
        EXPECT_EQ(text, values["text"].get<std::string>()) << overrides;
    }
}
}  // namespace
