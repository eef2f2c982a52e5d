// The XML data reader on small documents: records by position and by attribute, record indexes -1
// and 0, paths below the top node, and the errors the model promises (malformed text, a record without
// the attribute, a missing resource, a document without the top node).

#include "Platform/Dorvan/CoreLibrary/Xml.h"
#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Game/Data/XmlDataReader.h"
#include "tests/Scripts/Game/GameSceneTest.h"

namespace
{
using FarmGame::XmlDataReader;

XmlDataReader* Reader(const std::string& text, int32_t index = -1)
{
    return XmlDataReader::FromText(dorvan::NewStringUtf8(text), index);
}

std::string Attr(dorvan::XmlNode* node, const char* name)
{
    if (node == nullptr)
        return "<null>";
    dorvan::XmlAttribute* a = node->get_Attributes()->get_ItemOf(dorvan::NewStringUtf8(name));
    return a == nullptr ? "<none>" : dorvan::ToUtf8(a->get_Value());
}

dorvan::String* XmlText(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

const char* kThree = "<?xml version=\"1.0\"?>\n<records>\n  <record id=\"1\" kind=\"wheat\"/>\n"
                     "  <record id=\"2\" kind=\"corn\"/>\n  <record id=\"3\" kind=\"corn\"/>\n</records>\n";

TEST(XmlDataReader, RecordsByPositionAndByAttribute)
{
    XmlDataReader* reader = Reader(kThree);
    EXPECT_EQ(Attr(reader->GetNode(2), "id"), "3");
    EXPECT_EQ(reader->GetNode(3), nullptr);
    EXPECT_EQ(reader->GetNode(-1), nullptr);
    EXPECT_EQ(Attr(reader->FindByAttribute(XmlText("kind"), XmlText("corn")), "id"), "2");
    EXPECT_EQ(Attr(reader->FindByAttribute(XmlText("id"), XmlText("1")), "kind"), "wheat");
    EXPECT_EQ(reader->FindByAttribute(XmlText("kind"), XmlText("Corn")), nullptr);
    EXPECT_EQ(Attr(reader->SelectNode(XmlText("record[@kind='corn'][2]")), "id"), "3");
    EXPECT_EQ(reader->SelectNode(XmlText("nothing")), nullptr);
}

TEST(XmlDataReader, RecordIndexListsTheChildsChildren)
{
    const char* text = "<root><group name=\"g\"><item n=\"a\"/><item n=\"b\"/></group></root>";
    XmlDataReader* top = Reader(text, -1);
    EXPECT_EQ(dorvan::ToUtf8(top->GetNode(0)->get_Name()), "group");
    EXPECT_EQ(top->GetNode(1), nullptr);
    XmlDataReader* inner = Reader(text, 0);
    EXPECT_EQ(Attr(inner->GetNode(0), "n"), "a");
    EXPECT_EQ(Attr(inner->GetNode(1), "n"), "b");
    EXPECT_THROW(Reader(text, 1), dorvan::ManagedThrow);
}

TEST(XmlDataReader, ErrorsOfTheModel)
{
    const struct
    {
        const char* text;
        const char* exception;
    } malformed[] = {{"<records><record></records>", "XmlException"},
                     {"", "XmlException"},
                     {"just text", "XmlException"}};
    for (const auto& c : malformed)
    {
        try
        {
            Reader(c.text);
            ADD_FAILURE() << c.text;
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            EXPECT_EQ(thrown.Get()->GetClass()->name, std::string(c.exception)) << c.text;
        }
    }
    // An external entity is never fetched nor expanded.
    XmlDataReader* entity = Reader("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r><a>&e;</a></r>");
    EXPECT_EQ(dorvan::ToUtf8(entity->GetNode(0)->get_InnerText()), "&e;");
    // A comment among the records has no attributes; a record without the attribute neither matches.
    XmlDataReader* commented = Reader("<records><!-- note --><record id=\"1\"/></records>");
    EXPECT_THROW(commented->FindByAttribute(XmlText("id"), XmlText("1")), dorvan::ManagedThrow);
    XmlDataReader* missing = Reader("<records><record/><record id=\"1\"/></records>");
    EXPECT_THROW(missing->FindByAttribute(XmlText("id"), XmlText("1")), dorvan::ManagedThrow);
    XmlDataReader* otherTop = Reader("<farm><record id=\"1\"/></farm>");
    EXPECT_THROW(otherTop->SelectNode(XmlText("record")), dorvan::ManagedThrow);
    EXPECT_THROW(Reader(kThree)->SelectNode(XmlText("record[")), dorvan::ManagedThrow);
}

class XmlDataReaderResourceTest : public gametest::GameSceneTest
{
};

TEST_F(XmlDataReaderResourceTest, AMissingResourceIsANullReference)
{
    try
    {
        XmlDataReader::New(XmlText("no such resource"), -1);
        ADD_FAILURE();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        EXPECT_EQ(thrown.Get()->GetClass()->name, std::string("NullReferenceException"));
    }
}
}  // namespace
