/*
 * Feeds small schema texts to the parser and checks the fields, types and protocols that come out,
 * from a single field line up to the project's own farm.schema. Most tests go through Parse, which
 * turns a literal into a ProtocolSchema, and then question that schema by name or by tag. A parsed
 * type may stay pending until its first lookup, so the order of lookups and checks matters in the
 * tests that look at the pending table. The last test takes the route through a stream and
 * PackageHost instead.
 */
#include "Platform/Dorvan/CoreLibrary/MemoryStream.h"
#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Schema/SchemaParser.h"
#include "tests/Scripts/Network/TypedJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace GameNet;

namespace
{
ProtocolSchema* Parse(const char* text)
{
    return ProtocolSchema::FromText(dorvan::NewStringUtf8(text));
}

std::string Utf8(dorvan::String* text)
{
    // A null string becomes a readable "<null>", so an absent name can be compared like any other
    // value; the key check of the field line test depends on it.
    return text ? dorvan::ToUtf8(text) : "<null>";
}

TEST(SchemaParser, FieldLinesReadNameTagAndType)
{
    struct Case
    {
        const char* line;
        const char* name;  // null: no field
        int tag;
        const char* type;
        bool array;
        const char* key;
    } cases[] = {
        {"a 1 : *Item(id)", "a", 1, "Item", true, "id"},
        {"  count 3 : integer   # how many", "count", 3, "integer", false, nullptr},
        {"\tlist\t0:*string", "list", 0, "string", true, nullptr},
        {"x -2 : boolean", "x", -2, "boolean", false, nullptr},
        {"p 4 : (id)", "p", 4, "(id)", false, nullptr},  // keys belong to arrays only
        {"a 1 : Item extra", nullptr, 0, nullptr, false, nullptr},
        {"a : integer", nullptr, 0, nullptr, false, nullptr},
        {"# only a comment", nullptr, 0, nullptr, false, nullptr},
        {"", nullptr, 0, nullptr, false, nullptr},
    };
    ProtocolSchema* schema = ProtocolSchema::New();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::string line(c.line);
        // This widens the line one char at a time to UTF-16 units, which is right for ASCII only,
        // so new cases must stay ASCII or be converted another way.
        SchemaField* field = SchemaParser::ParseFieldLine(schema, std::u16string(line.begin(), line.end()));
        if (!c.name)
        {
            // A line that does not have the shape of a field gives null and does not raise: here a
            // word after the type, a missing tag, a lone comment and an empty line.
            EXPECT_EQ(field, nullptr);
            continue;
        }
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(Utf8(field->m_Name), c.name);
        EXPECT_EQ(field->m_Tag, c.tag);
        EXPECT_EQ(Utf8(field->m_TypeName), c.type);
        EXPECT_EQ(field->m_IsArray, c.array);
        EXPECT_EQ(Utf8(field->m_KeyName), c.key ? c.key : "<null>");
    }
}

TEST(SchemaParser, BadNumbersAndDuplicateFieldsRaise)
{
    // In order: a field tag that is no number, a field tag of 40000, two fields with tag 0, two
    // fields named a, a protocol tag too big for 32 bits, and a protocol tag that is a word.
    // Compare "a : integer", where the missing tag gives null: a tag that is present but unusable
    // raises.
    const char* texts[] = {
        ".T {\n a x : integer\n}\n",
        ".T {\n a 40000 : integer\n}\n",
        ".T {\n a 0 : integer\n b 0 : integer\n}\n",
        ".T {\n a 0 : integer\n a 1 : integer\n}\n",
        "p 99999999999 {\n}\n",
        "p one {\n}\n",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        EXPECT_THROW(Parse(text), dorvan::ManagedThrow);
    }
}

TEST(SchemaParser, BlockNamesFollowTheirParentsAndProtocols)
{
    // Line ends of both kinds appear in this one text, so a \r before the \n must not end up in a
    // name or spoil a head.
    ProtocolSchema* schema = Parse(
        "Outer {\n"
        "    .Item {\n        id 0 : integer\n    }\n"
        "    Inner {\n        v 0 : integer\n    }\n"
        "    items 0 : *Item\n"
        "}\r\n"
        "p 7 {\r\n"
        "    request {\n        x 0 : integer\n    }\n"
        "    response {\n    }\n"
        "    extra {\n    }\n"
        "}\n");
    // A leading dot registers a nested type under its bare name, so .Item inside Outer is found as
    // Item. Without the dot the parent's name goes in front, giving Outer.Inner, and blocks inside
    // a protocol get the protocol's name in the same way, even one called extra.
    for (std::u16string_view name : {u"Outer", u"Item", u"Outer.Inner", u"p.request", u"p.response", u"p.extra"})
        EXPECT_NE(schema->GetType(name), nullptr) << std::string(name.begin(), name.end());
    // The parent is remembered for one level: after Inner closed, Outer is current again.
    EXPECT_NE(schema->GetType(u"Outer")->FieldByName(dorvan::NewStringUtf8("items")), nullptr);
    SchemaProtocol* protocol = schema->GetProtocol(u"p");
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->m_Tag, 7);
    EXPECT_EQ(schema->GetProtocolByTag(7), protocol);
    // The request and response blocks are ordinary types under their full names, and the protocol
    // points to the same objects.
    EXPECT_EQ(protocol->m_Request, schema->GetType(u"p.request"));
    EXPECT_EQ(protocol->m_Response, schema->GetType(u"p.response"));
}

TEST(SchemaParser, AHeadThatIsNoProtocolLeavesOrdinaryTypes)
{
    // Two numbers after the name make this head neither a type nor a protocol, and it does not
    // raise. The nested block then has no parent to be named after, so it is found as request and
    // not as bad.request.
    ProtocolSchema* schema = Parse("bad 1 2 {\n  request {\n    x 0 : integer\n  }\n}\n");
    EXPECT_EQ(schema->GetProtocol(u"bad"), nullptr);
    EXPECT_NE(schema->GetType(u"request"), nullptr);
}

TEST(ProtocolSchema, LaterTypesResolveOnFirstLookup)
{
    ProtocolSchema* schema = Parse(".A {\n b 0 : B\n}\n.B {\n v 0 : integer\n}\n");
    dorvan::String* a = dorvan::NewStringUtf8("A");
    // This has to be checked before GetType, because the lookup itself moves the type from the
    // pending table to the resolved one.
    EXPECT_TRUE(schema->m_Pending->ContainsKey(a));
    SchemaType* type = schema->GetType(a);
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(schema->m_Resolved->ContainsKey(a));
    EXPECT_FALSE(schema->m_Pending->ContainsKey(a));
    // B stands after A in the text, so the field's type can be bound only once the whole text is
    // read; it must be the very object that a lookup of B returns.
    EXPECT_EQ(type->FieldByTag(0)->m_Type, schema->GetType(u"B"));
}

TEST(ProtocolSchema, TheFirstTypeOrProtocolOfANameStays)
{
    // Duplicates at this level are dropped silently, unlike duplicate fields inside a type, which
    // raise. Here q loses because tag 1 is taken by p, and the second p loses because of its name,
    // so its tag 2 must not be registered either.
    ProtocolSchema* schema = Parse(
        ".T {\n first 0 : integer\n}\n.T {\n second 0 : integer\n}\n"
        "p 1 {\n}\nq 1 {\n}\np 2 {\n}\n");
    EXPECT_NE(schema->GetType(u"T")->FieldByName(dorvan::NewStringUtf8("first")), nullptr);
    EXPECT_EQ(schema->GetProtocol(u"q"), nullptr);
    EXPECT_EQ(schema->GetProtocolByTag(2), nullptr);
    EXPECT_EQ(schema->GetProtocolByTag(1), schema->GetProtocol(u"p"));
    EXPECT_TRUE(schema->IsBuiltin(schema->GetType(u"integer")));
    EXPECT_TRUE(schema->IsBuiltin(schema->GetType(u"boolean")));
    EXPECT_TRUE(schema->IsBuiltin(schema->GetType(u"string")));
}

TEST(ProtocolSchema, TheGameSchemaDescribesHeaderRequestsAndPushes)
{
    ProtocolSchema* schema =
        ProtocolSchema::FromText(dorvan::NewStringUtf8(nettest::ReadSourceFile("Scripts/Network/Protocol/farm.schema")));
    SchemaType* header = schema->GetType(u"package");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(Utf8(header->FieldByTag(0)->m_Name), "type");
    EXPECT_EQ(Utf8(header->FieldByTag(1)->m_Name), "session");
    SchemaProtocol* heartbeat = schema->GetProtocol(u"heartbeat");
    ASSERT_NE(heartbeat, nullptr);
    EXPECT_NE(heartbeat->m_Request, nullptr);
    EXPECT_NE(heartbeat->m_Response, nullptr);
    // No type of the real schema may still be waiting at this point, in contrast to the small A
    // and B text above.
    EXPECT_EQ(schema->m_Pending->Count(), 0);
    int32_t protocols = 0;
    schema->m_ProtocolsByName->ForEach([&](dorvan::String*, SchemaProtocol* protocol) {
        ++protocols;
        // A protocol may lack a request or a response, so a null side is skipped, while a side
        // that exists must have fields whose types all resolve.
        for (SchemaType* type : {protocol->m_Request, protocol->m_Response})
            if (type)
            {
                EXPECT_TRUE(type->ResolveFields()) << Utf8(type->m_Name);
            }
    });
    // A lower bound, so that adding protocols to the schema does not break the test.
    EXPECT_GE(protocols, 30);
}
TEST(ProtocolSchema, ASchemaReadFromAStreamIsTheSchemaOfItsText)
{
    // A type name with a two-byte character across the first chunk boundary of 1024 bytes.
    std::string text = "# " + std::string(1017, '-') + "\n.Fi\xC3\xA9ld {\n    id 0 : integer\n}\n";
    text += ".package {\n    type 0 : integer\n    session 1 : integer\n}\nping 1 {\n    request {\n        at 0 : Fi\xC3\xA9ld\n    }\n}\n";
    // The comment line takes 2 + 1017 + 1 = 1020 bytes and ".Fi" the offsets 1020 to 1022, so the
    // two bytes of the character lie at 1023 and 1024, on either side of the boundary. Any change
    // to the text before them needs a new dash count.
    ASSERT_EQ(text.substr(1023, 2), "\xC3\xA9");
    dorvan::MemoryStream* stream = dorvan::MemoryStream::New();
    dorvan::Array<uint8_t>* bytes = dorvan::NewArrayOf<uint8_t>(text.size());
    std::memcpy(bytes->Data(), text.data(), text.size());
    stream->Write(bytes);
    // Writing leaves the position at the end of the data; without this step the host would find
    // nothing to read.
    stream->SetPosition(0);
    PackageHost* host = PackageHost::Create(stream);
    ASSERT_NE(host, nullptr) << "the header type is found";
    SchemaType* type = host->m_HostSchema->GetType(dorvan::NewStringUtf8("Fi\xC3\xA9ld"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(Utf8(type->FieldByTag(0)->m_Name), "id");
    SchemaProtocol* ping = host->m_HostSchema->GetProtocol(u"ping");
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->m_Request->FieldByTag(0)->m_Type, type);
    // A read that returns 0 bytes means the end of the stream, so Create must have consumed all of
    // the text.
    EXPECT_EQ(stream->Read(bytes, 0, 1), 0) << "read to its end";
}
}  // namespace
