// The XML data reader on small documents: records by position and by attribute, record indexes -1
// and 0, paths below the top node (to elements and attributes, with namespaces), the nodes the model
// keeps (processing instructions, preserved white space), and the errors it promises (malformed text,
// undeclared prefixes, a record without the attribute, a missing resource, a document without the top
// node).

#include "Platform/Dorvan/CoreLibrary/Xml.h"
#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Game/Data/XmlDataReader.h"
#include "tests/Scripts/Game/GameSceneTest.h"

#include <string>
#include <vector>

namespace
{
using FarmGame::XmlDataReader;

// Builds a reader from text held in memory. The default index -1 lists the children of the top
// node; an index of 0 or more lists the children of that child instead.
XmlDataReader* Reader(const std::string& text, int32_t index = -1)
{
    return XmlDataReader::FromText(dorvan::NewStringUtf8(text), index);
}

// Turns a missing node and a missing attribute into two different marks, so a failed lookup shows
// up in the comparison instead of as a null access. The node must be of a kind that has an
// attribute list: processing instructions and attributes answer null for theirs.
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

// The line breaks and indents between the records matter: they must not become nodes, or the
// positions used below would shift. Two records share the kind "corn", so a test can tell the
// first match from a later one.
const char* kThree = "<?xml version=\"1.0\"?>\n<records>\n  <record id=\"1\" kind=\"wheat\"/>\n"
                     "  <record id=\"2\" kind=\"corn\"/>\n  <record id=\"3\" kind=\"corn\"/>\n</records>\n";

TEST(XmlDataReader, RecordsByPositionAndByAttribute)
{
    XmlDataReader* reader = Reader(kThree);
    EXPECT_EQ(Attr(reader->GetNode(2), "id"), "3");
    // A position past the end or below zero gives null rather than an error.
    EXPECT_EQ(reader->GetNode(3), nullptr);
    EXPECT_EQ(reader->GetNode(-1), nullptr);
    // Records 2 and 3 are both corn; the search runs in document order and stops at the first.
    EXPECT_EQ(Attr(reader->FindByAttribute(XmlText("kind"), XmlText("corn")), "id"), "2");
    EXPECT_EQ(Attr(reader->FindByAttribute(XmlText("id"), XmlText("1")), "kind"), "wheat");
    // Values are compared with case, so "Corn" does not find "corn".
    EXPECT_EQ(reader->FindByAttribute(XmlText("kind"), XmlText("Corn")), nullptr);
    // The path starts from the top node. Its second predicate counts from 1 and only among the
    // corn records, so [2] is the record with id 3, not the second record of the document.
    EXPECT_EQ(Attr(reader->SelectNode(XmlText("record[@kind='corn'][2]")), "id"), "3");
    EXPECT_EQ(reader->SelectNode(XmlText("nothing")), nullptr);
}

TEST(XmlDataReader, RecordIndexListsTheChildsChildren)
{
    // One group with two items makes the two indexes tell apart: -1 lists the single group, 0
    // lists the two items inside it.
    const char* text = "<root><group name=\"g\"><item n=\"a\"/><item n=\"b\"/></group></root>";
    XmlDataReader* top = Reader(text, -1);
    EXPECT_EQ(dorvan::ToUtf8(top->GetNode(0)->get_Name()), "group");
    EXPECT_EQ(top->GetNode(1), nullptr);
    XmlDataReader* inner = Reader(text, 0);
    EXPECT_EQ(Attr(inner->GetNode(0), "n"), "a");
    EXPECT_EQ(Attr(inner->GetNode(1), "n"), "b");
    // The top node has one child, so index 1 already fails while the reader is being built, not at
    // the first lookup.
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
            // Wrapping the expected name in std::string compares characters, not pointers.
            EXPECT_EQ(thrown.Get()->GetClass()->name, std::string(c.exception)) << c.text;
        }
    }
    // An external entity is never fetched nor expanded.
    XmlDataReader* entity = Reader("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r><a>&e;</a></r>");
    // The document still parses, and the reference stays in the text as its three characters.
    EXPECT_EQ(dorvan::ToUtf8(entity->GetNode(0)->get_InnerText()), "&e;");
    // A comment among the records has no attributes; a record without the attribute neither matches.
    XmlDataReader* commented = Reader("<records><!-- note --><record id=\"1\"/></records>");
    // The comment node comes first, so the search meets it before the record that would match, and
    // it fails there instead of passing over it.
    EXPECT_THROW(commented->FindByAttribute(XmlText("id"), XmlText("1")), dorvan::ManagedThrow);
    XmlDataReader* missing = Reader("<records><record/><record id=\"1\"/></records>");
    // The second record would match, but the first has no id and ends the search with an error.
    // Every record up to the match therefore needs the attribute.
    EXPECT_THROW(missing->FindByAttribute(XmlText("id"), XmlText("1")), dorvan::ManagedThrow);
    XmlDataReader* otherTop = Reader("<farm><record id=\"1\"/></farm>");
    // Building the reader succeeds here; the error comes from the path, which needs a top node
    // named "records". Lookups by position do not depend on that name, as the "root" document
    // above shows.
    EXPECT_THROW(otherTop->SelectNode(XmlText("record")), dorvan::ManagedThrow);
    // A path that cannot be parsed throws, while a valid path that selects nothing answers null.
    EXPECT_THROW(Reader(kThree)->SelectNode(XmlText("record[")), dorvan::ManagedThrow);
}

std::string Name(dorvan::XmlNode* node)
{
    return node == nullptr ? "<null>" : dorvan::ToUtf8(node->get_Name());
}

// Keeps a missing node apart from a node that has no value.
std::string Value(dorvan::XmlNode* node)
{
    if (node == nullptr)
        return "<null>";
    dorvan::String* value = node->get_Value();
    return value == nullptr ? "<none>" : dorvan::ToUtf8(value);
}

// Answers the class name of the managed error raised while the reader is built, or "none" when the
// text is accepted. Other C++ exceptions are not caught and fail the test.
std::string ExceptionOf(const std::string& text)
{
    try
    {
        Reader(text);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        return thrown.Get()->GetClass()->name;
    }
    return "none";
}

TEST(XmlDataReader, ProcessingInstructionsAndPreservedWhiteSpaceAreNodes)
{
    XmlDataReader* pi = Reader("<records><?note keep this?><record id=\"1\"/></records>");
    // The instruction takes position 0 and pushes the record to position 1.
    ASSERT_EQ(pi->nodes->get_Count(), 2);
    EXPECT_EQ(Name(pi->GetNode(0)), "note");
    // The value is what follows the target name, without the space that separates them.
    EXPECT_EQ(Value(pi->GetNode(0)), "keep this");
    EXPECT_EQ(dorvan::ToUtf8(pi->GetNode(0)->get_InnerText()), "keep this");
    // The attribute list is null here, not empty, which is why the search by attribute below fails
    // on this node.
    EXPECT_EQ(pi->GetNode(0)->get_Attributes(), nullptr);
    EXPECT_THROW(pi->FindByAttribute(XmlText("id"), XmlText("1")), dorvan::ManagedThrow) << "a record without attributes";

    // Without xml:space the indents vanish; with "preserve" they are listed between the records.
    // In the third case only the space between the records counts, as the spaces around <a/> lie
    // one level deeper. In the last, " x " holds a letter, so it is one text node and not white
    // space.
    struct Case
    {
        const char* text;
        std::vector<std::string> names;   // of the records' list
    } cases[] = {
        {"<records>\n  <record/>\n</records>", {"record"}},
        {"<records xml:space=\"preserve\">\n  <record/>\n</records>",
         {"#significant-whitespace", "record", "#significant-whitespace"}},
        {"<records xml:space=\"preserve\"><record/> <record xml:space=\"default\"> <a/> </record></records>",
         {"record", "#significant-whitespace", "record"}},
        {"<records xml:space=\"preserve\"> x <record/></records>", {"#text", "record"}},
    };
    for (const Case& c : cases)
    {
        XmlDataReader* reader = Reader(c.text);
        std::vector<std::string> names;
        for (int32_t i = 0; i < reader->nodes->get_Count(); ++i)
            names.push_back(Name(reader->GetNode(i)));
        // Comparing whole lists checks the number of nodes and their order together.
        EXPECT_EQ(names, c.names) << c.text;
    }
    XmlDataReader* kept = Reader("<records xml:space=\"preserve\"><record/> <record xml:space=\"default\"> <a/> </record></records>");
    EXPECT_EQ(Value(kept->GetNode(1)), " ");
    // The inner record holds a space, <a/> and a space; only <a/> is left, where an inherited
    // "preserve" would give three nodes.
    EXPECT_EQ(kept->GetNode(2)->get_ChildNodes()->get_Count(), 1) << "xml:space=\"default\" drops white space again";
}

TEST(XmlDataReader, EveryPrefixMustBeDeclared)
{
    // A declaration covers its own element, including that element's name, and everything inside
    // it, but not its siblings. The prefix xml needs no declaration.
    const struct
    {
        const char* text;
        const char* exception;
    } cases[] = {
        {"<records><p:record/></records>", "XmlException"},
        {"<records><record p:id=\"1\"/></records>", "XmlException"},
        {"<p:records/>", "XmlException"},
        {"<records><a xmlns:p=\"urn:p\"/><p:record/></records>", "XmlException"},   // out of the declaration's scope
        {"<records xmlns:p=\"urn:p\"><p:record p:id=\"1\"/></records>", "none"},
        {"<records><p:record xmlns:p=\"urn:p\"/></records>", "none"},
        {"<records><record xml:lang=\"en\"/></records>", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExceptionOf(c.text), c.exception) << c.text;
}

TEST(XmlDataReader, PathsSelectAttributesAndElementsInNoNamespaceOnly)
{
    dorvan::XmlNode* kind = Reader(kThree)->SelectNode(XmlText("record[2]/@kind"));
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->GetClass()->name, std::string("XmlAttribute"));
    EXPECT_EQ(Name(kind), "kind");
    EXPECT_EQ(Value(kind), "corn");
    EXPECT_EQ(dorvan::ToUtf8(kind->get_InnerText()), "corn");
    // An attribute has no attribute list at all, yet its child list exists and is empty, so
    // callers must test the first for null.
    EXPECT_EQ(kind->get_Attributes(), nullptr);
    EXPECT_EQ(kind->get_ChildNodes()->get_Count(), 0);
    EXPECT_EQ(Name(kind->SelectSingleNode(XmlText(".."))), "record") << "the attribute is a context too";
    EXPECT_EQ(Reader(kThree)->SelectNode(XmlText("record/@none")), nullptr);

    // An element in a default namespace is not an element of no namespace of the same name.
    XmlDataReader* spaced = Reader("<records><a xmlns=\"urn:farm\"><b id=\"1\"/><c xmlns=\"\"/></a><d/></records>");
    // An unprefixed name in a path means no namespace. Here a and b are in "urn:farm", c has left
    // it again, and d was never in it, so only c and d can be found by name.
    EXPECT_EQ(spaced->SelectNode(XmlText("a")), nullptr);
    EXPECT_EQ(spaced->SelectNode(XmlText("*/b")), nullptr);
    // Wildcards ignore the namespace, so b is reached through its attribute.
    EXPECT_EQ(Name(spaced->SelectNode(XmlText("*/*[@id='1']"))), "b") << "names read without a namespace's mark";
    EXPECT_EQ(Name(spaced->SelectNode(XmlText("*/c"))), "c") << "xmlns=\"\" leaves the default namespace";
    EXPECT_EQ(Name(spaced->SelectNode(XmlText("d"))), "d");
    EXPECT_EQ(Name(spaced->GetNode(0)), "a");
    XmlDataReader* whole = Reader("<records xmlns=\"urn:farm\"><record id=\"1\"/></records>");
    // The top node itself is in "urn:farm", so even the path to it finds nothing. SelectNode then
    // throws, unlike a path that fails below a top node it has found.
    EXPECT_EQ(whole->document->SelectSingleNode(XmlText("/records")), nullptr);
    EXPECT_THROW(whole->SelectNode(XmlText("record")), dorvan::ManagedThrow) << "the top path selects nothing";
}

// name() in a path answers the name as written: an element of a default namespace has no prefix.
TEST(XmlDataReader, NameInAPathIsTheNameAsWritten)
{
    XmlDataReader* reader =
        Reader("<records xmlns:p=\"urn:p\"><a xmlns=\"urn:farm\"><b id=\"1\"/></a><p:c/><d note=\"name(x)\"/></records>");
    // The cases vary the spacing, the quotes and the argument of name(). In the third, the
    // argument picks the child with id 1, which is b, so its parent a is selected. The sixth has
    // "name(x)" inside a literal, which must stay plain text, and ":a" in the last must not match
    // an element without a prefix.
    const struct
    {
        const char* path;
        const char* selected;
    } cases[] = {
        {"*[name()='a']", "a"},
        {"*[name( ) = \"a\"]/*[name(.)='b']", "b"},
        {"*[starts-with(name(*[@id='1']), 'b')]", "a"},
        {"*[concat(name(), '!')='a!']", "a"},
        {"*[name()='p:c']", "p:c"},
        {"*[@note='name(x)']", "d"},
        {"*[name()=':a']", "<null>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Name(reader->SelectNode(XmlText(c.path))), c.selected) << c.path;
    EXPECT_THROW(reader->SelectNode(XmlText("*[name(")), dorvan::ManagedThrow);
    EXPECT_EQ(Name(reader->SelectNode(XmlText("child::d"))), "d") << "an axis is no prefix";
    // Each call's argument is read twice: calls nested in calls are refused past a few.
    std::string nested = "*";
    // One pass gives *[name(*)='a'], and five passes give five calls inside each other. Reading
    // each argument twice doubles the work at every level, hence the limit.
    for (int depth = 0; depth < 5; ++depth)
        nested = "*[name(" + nested + ")='a']";
    EXPECT_THROW(reader->SelectNode(XmlText(nested.c_str())), dorvan::ManagedThrow);
    // A hundred thousand brackets would exhaust the stack of a parser that recurses on each one;
    // the answer must be a managed error instead.
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_THROW(reader->SelectNode(XmlText(("*[name(" + deep + ")]").c_str())), dorvan::ManagedThrow);
}

// A path is run without a table of prefixes: a name test with a prefix is the path error, even where the
// document declares the prefix; a prefix inside a literal is text.
TEST(XmlDataReader, APrefixedNameTestIsAPathError)
{
    XmlDataReader* reader = Reader("<records xmlns:p=\"urn:p\"><p:c p:id=\"1\"/><d/></records>");
    // The prefix appears as an element, a wildcard, an attribute, after an axis, in a union and in
    // a predicate. In "d | p:c" the first branch would match, and the path is still an error.
    for (const char* path : {"p:c", "p:*", "*/@p:id", "child::p:c", "d | p:c", "*[p:c]"})
    {
        SCOPED_TRACE(path);
        try
        {
            reader->SelectNode(XmlText(path));
            ADD_FAILURE() << "no error";
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            EXPECT_EQ(thrown.Get()->GetClass()->name, std::string("XPathException"));
        }
    }
    // The same characters inside a literal are compared with what name() answers, so this path
    // works.
    EXPECT_EQ(Name(reader->SelectNode(XmlText("*[name()='p:c']"))), "p:c");
}

// The tests above parse text without a fixture; this one asks for a document by resource name and
// runs in the game's test scene.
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
