#include "Platform/Dorvan/CoreLibrary/Xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dorvan
{
DORVAN_DEFINE_CLASS(XmlException, "System.Xml", "XmlException", kCoreLibraryName, SystemException) {}
DORVAN_DEFINE_CLASS(XPathException, "System.Xml.XPath", "XPathException", kCoreLibraryName, SystemException) {}

DORVAN_DEFINE_CLASS(XmlNode, "System.Xml", "XmlNode", kCoreLibraryName, Object)
{
    c.Field("m_Document", &XmlNode::m_Document, kFieldPrivate);
    c.Field("m_Node", &XmlNode::m_Node, kFieldPrivate);
    c.Field("m_Attribute", &XmlNode::m_Attribute, kFieldPrivate);
    c.Method<&XmlNode::get_Name>("get_Name");
    c.Method<&XmlNode::get_Value>("get_Value");
    c.Method<&XmlNode::get_InnerText>("get_InnerText");
    c.Method<&XmlNode::get_ChildNodes>("get_ChildNodes");
    c.Method<&XmlNode::get_Attributes>("get_Attributes");
    c.Method<&XmlNode::SelectSingleNode>("SelectSingleNode");
}

DORVAN_DEFINE_CLASS(XmlAttribute, "System.Xml", "XmlAttribute", kCoreLibraryName, XmlNode) {}

DORVAN_DEFINE_CLASS(XmlAttributeCollection, "System.Xml", "XmlAttributeCollection", kCoreLibraryName, Object)
{
    c.Field("m_Document", &XmlAttributeCollection::m_Document, kFieldPrivate);
    c.Field("m_Element", &XmlAttributeCollection::m_Element, kFieldPrivate);
    c.Method<&XmlAttributeCollection::get_Count>("get_Count");
    c.Method<&XmlAttributeCollection::get_ItemOf>("get_ItemOf");
}

DORVAN_DEFINE_CLASS(XmlNodeList, "System.Xml", "XmlNodeList", kCoreLibraryName, Object)
{
    c.Field("m_Nodes", &XmlNodeList::m_Nodes, kFieldPrivate);
    c.Method<&XmlNodeList::get_Count>("get_Count");
    c.Method<&XmlNodeList::Item>("Item");
}

DORVAN_DEFINE_CLASS(XmlDocument, "System.Xml", "XmlDocument", kCoreLibraryName, XmlNode)
{
    c.Field("m_Tree", &XmlDocument::m_Tree, kFieldPrivate);
    c.Constructor<&XmlDocument::Ctor>();
    c.Method<&XmlDocument::LoadXml>("LoadXml");
    c.Method<&XmlDocument::get_DocumentElement>("get_DocumentElement");
    c.Finalizer<&XmlDocument::Finalize>();
}

void RegisterXmlClasses()
{
    RegisterClasses({&XmlException::StaticClass, &XPathException::StaticClass, &XmlNode::StaticClass,
                     &XmlAttribute::StaticClass, &XmlAttributeCollection::StaticClass, &XmlNodeList::StaticClass,
                     &XmlDocument::StaticClass});
}

namespace
{
// The parsed trees of live documents. Documents free their trees when collected; listing them here
// keeps a tree reachable in between, so that a leak checker (which does not scan the managed heap)
// does not take a tree whose document awaits collection for a leak.
std::mutex gXmlTreesMutex;
std::unordered_set<pugi::xml_document*>& XmlTrees()
{
    static auto* trees = new std::unordered_set<pugi::xml_document*>();
    return *trees;
}

pugi::xml_node XmlTreeNode(void* node)
{
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node));
}

pugi::xml_attribute XmlTreeAttribute(void* attribute)
{
    return pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(attribute));
}

bool IsXmlWhitespace(const char* text)
{
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// An element in a default namespace carries this mark before its name in the tree, so that no name test
// of a path (which, unprefixed, means no namespace) matches it; names are read without it.
constexpr char kDefaultNamespaceMark = ':';

const char* ElementName(const pugi::xml_node& node)
{
    const char* name = node.name();
    return name[0] == kDefaultNamespaceMark ? name + 1 : name;
}

bool IsXPathNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' ||
           (static_cast<unsigned char>(c) & 0x80) != 0;
}

// The position after the literal ('...' or "...") or the bracketed part ((...), literals and brackets
// inside it included) that starts at `at`, or the expression's end when it is not closed (the query's own
// parse reports that).
size_t SkipXPathGroup(const std::string& expression, size_t at)
{
    size_t depth = 0;
    for (size_t i = at; i < expression.size(); ++i)
    {
        const char c = expression[i];
        if (c == '\'' || c == '"')
        {
            const size_t close = expression.find(c, i + 1);
            if (close == std::string::npos)
                return expression.size();
            i = close;
        }
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return i + 1;
        if (depth == 0)
            return i + 1;
    }
    return expression.size();
}

// Whether the query holds a name test with a prefix (p:name, p:*, @p:name) outside its literals. A query
// is run without a table of prefixes, so no prefix in it can be resolved; an axis (child::) is no prefix.
bool HasPrefixedNameTest(const std::string& expression)
{
    for (size_t i = 0; i < expression.size(); ++i)
    {
        const char c = expression[i];
        if (c == '\'' || c == '"')
        {
            const size_t close = expression.find(c, i + 1);
            if (close == std::string::npos)
                return false;
            i = close;
            continue;
        }
        if (c != ':')
            continue;
        if (i + 1 < expression.size() && expression[i + 1] == ':')
        {
            ++i;
            continue;
        }
        if (i > 0 && IsXPathNameCharacter(expression[i - 1]))
            return true;
    }
    return false;
}

// Each rewritten call holds its argument twice: calls of name() inside the argument of name() deeper than
// this are refused rather than doubled again.
constexpr int kMaximumNestedNameCalls = 4;

// The query with each call of name() reading element names without the default namespace's mark:
// name(x) becomes substring(name(x), 1 + starts-with(name(x), ':')), the argument rewritten the same way.
std::string XPathWithUnmarkedNames(const std::string& expression, int nesting = 0)
{
    std::string result;
    size_t i = 0;
    while (i < expression.size())
    {
        const char c = expression[i];
        if (c == '\'' || c == '"')
        {
            const size_t end = SkipXPathGroup(expression, i);
            result.append(expression, i, end - i);
            i = end;
            continue;
        }
        size_t open = i + 4;
        while (open < expression.size() && std::isspace(static_cast<unsigned char>(expression[open])))
            ++open;
        const bool call = expression.compare(i, 4, "name") == 0 && open < expression.size() && expression[open] == '(' &&
                          (i == 0 || !IsXPathNameCharacter(expression[i - 1]));
        if (!call)
        {
            result += c;
            ++i;
            continue;
        }
        const size_t end = SkipXPathGroup(expression, open);
        if (expression[end - 1] != ')')
        {
            // An unclosed call stays as written, for the query's parse to refuse.
            result.append(expression, i, std::string::npos);
            break;
        }
        if (nesting == kMaximumNestedNameCalls)
            Raise<XPathException>("The path nests name() too deeply");
        const std::string argument = XPathWithUnmarkedNames(expression.substr(open + 1, end - open - 2), nesting + 1);
        const std::string named = "name(" + argument + ")";
        result += "substring(" + named + ", 1 + starts-with(" + named + ", '" + kDefaultNamespaceMark + "'))";
        i = end;
    }
    return result;
}

std::string PrefixOf(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon == nullptr ? std::string() : std::string(name, size_t(colon - name));
}

// The document model's view of the parsed tree, applied once after parsing: white space is kept only
// where xml:space="preserve" holds, every prefix of an element or attribute name must be declared, and
// elements in a default namespace get their mark. The walk keeps its own stack: documents come from
// resources and the network, and may nest deeper than the call stack allows. Returns the message of the
// name error that ends the walk, or nothing.
std::optional<std::string> PrepareTree(pugi::xml_document& tree)
{
    struct Frame
    {
        pugi::xml_node element;
        pugi::xml_node next;     // the next child to look at
        size_t scopeStart;       // the prefixes declared by the enclosing elements end here
        bool preserve;           // xml:space="preserve" holds for the children
        bool inDefaultNamespace; // a default namespace holds for the children
    };
    std::vector<std::string> declared;   // the prefixes declared by the element and those enclosing it
    // The error of a qualified name, or nothing; "xmlns" is allowed as the prefix of declarations only.
    auto nameError = [&](const char* name, bool attribute) -> std::optional<std::string> {
        if (name[0] == ':')
            return std::string("Name cannot begin with the ':' character");
        const std::string prefix = PrefixOf(name);
        if (prefix.empty() || prefix == "xml" || (attribute && prefix == "xmlns") ||
            std::find(declared.rbegin(), declared.rend(), prefix) != declared.rend())
            return std::nullopt;
        return "'" + prefix + "' is an undeclared prefix";
    };
    std::vector<Frame> stack{{tree, tree.first_child(), 0, false, false}};
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        pugi::xml_node child = frame.next;
        if (!child)
        {
            declared.resize(frame.scopeStart);
            stack.pop_back();
            continue;
        }
        frame.next = child.next_sibling();
        if (child.type() == pugi::node_pcdata && !frame.preserve && IsXmlWhitespace(child.value()))
        {
            frame.element.remove_child(child);
            continue;
        }
        if (child.type() != pugi::node_element)
            continue;
        const size_t scopeStart = declared.size();
        bool preserve = frame.preserve;
        bool inDefaultNamespace = frame.inDefaultNamespace;
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
        {
            const char* name = a.name();
            if (std::strcmp(name, "xmlns") == 0)
                inDefaultNamespace = a.value()[0] != '\0';
            else if (std::strncmp(name, "xmlns:", 6) == 0)
                declared.emplace_back(name + 6);
            else if (std::strcmp(name, "xml:space") == 0)
                preserve = std::strcmp(a.value(), "preserve") == 0 ? true
                                                                   : (std::strcmp(a.value(), "default") == 0 ? false : preserve);
        }
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
            if (std::optional<std::string> error = nameError(a.name(), true))
                return error;
        if (std::optional<std::string> error = nameError(child.name(), false))
            return error;
        if (inDefaultNamespace && std::strchr(child.name(), ':') == nullptr)
            child.set_name((std::string(1, kDefaultNamespaceMark) + child.name()).c_str());
        stack.push_back(Frame{child, child.first_child(), scopeStart, preserve, inDefaultNamespace});
    }
    return std::nullopt;
}
}  // namespace

XmlAttribute* XmlAttribute::Wrap(XmlDocument* document, void* element, void* attribute)
{
    XmlAttribute* wrapped = dorvan::New<XmlAttribute>();
    wrapped->m_Document = document;
    wrapped->m_Node = element;
    wrapped->m_Attribute = attribute;
    return wrapped;
}

XmlNode* XmlNode::Wrap(XmlDocument* document, void* node)
{
    if (node == nullptr)
        return nullptr;
    if (document != nullptr && node == static_cast<pugi::xml_document*>(document->m_Tree)->internal_object())
        return document;
    XmlNode* wrapped = dorvan::New<XmlNode>();
    wrapped->m_Document = document;
    wrapped->m_Node = node;
    return wrapped;
}

String* XmlNode::get_Name()
{
    if (m_Attribute != nullptr)
        return NewStringUtf8(XmlTreeAttribute(m_Attribute).name());
    const pugi::xml_node node = XmlTreeNode(m_Node);
    switch (node.type())
    {
    case pugi::node_document:
        return NewStringUtf8("#document");
    case pugi::node_pcdata:
        // White space alone is left in the tree only where xml:space="preserve" keeps it.
        return NewStringUtf8(IsXmlWhitespace(node.value()) ? "#significant-whitespace" : "#text");
    case pugi::node_cdata:
        return NewStringUtf8("#cdata-section");
    case pugi::node_comment:
        return NewStringUtf8("#comment");
    case pugi::node_element:
        return NewStringUtf8(ElementName(node));
    default:
        return NewStringUtf8(node.name());
    }
}

String* XmlNode::get_Value()
{
    if (m_Attribute != nullptr)
        return NewStringUtf8(XmlTreeAttribute(m_Attribute).value());
    const pugi::xml_node node = XmlTreeNode(m_Node);
    switch (node.type())
    {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
        return NewStringUtf8(node.value());
    default:
        return nullptr;
    }
}

String* XmlNode::get_InnerText()
{
    if (m_Attribute != nullptr)
        return get_Value();
    const pugi::xml_node node = XmlTreeNode(m_Node);
    if (node.type() == pugi::node_comment || node.type() == pugi::node_pi)
        return NewStringUtf8(node.value());
    std::string text;
    struct Collector : pugi::xml_tree_walker
    {
        std::string* text;
        bool for_each(pugi::xml_node& n) override
        {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
                text->append(n.value());
            return true;
        }
    } collector;
    collector.text = &text;
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        text = node.value();
    else
        const_cast<pugi::xml_node&>(node).traverse(collector);
    return NewStringUtf8(text);
}

XmlNodeList* XmlNode::get_ChildNodes()
{
    if (m_Attribute != nullptr)
    {
        XmlNodeList* none = dorvan::New<XmlNodeList>();
        none->m_Nodes = NewArrayOf<XmlNode*>(0);
        return none;
    }
    const pugi::xml_node node = XmlTreeNode(m_Node);
    size_t count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        ++count;
    XmlNodeList* list = dorvan::New<XmlNodeList>();
    list->m_Nodes = NewArrayOf<XmlNode*>(count);
    size_t i = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        list->m_Nodes->Data()[i++] = Wrap(m_Document, child.internal_object());
    return list;
}

XmlAttributeCollection* XmlNode::get_Attributes()
{
    if (m_Attribute != nullptr || XmlTreeNode(m_Node).type() != pugi::node_element)
        return nullptr;
    XmlAttributeCollection* attributes = dorvan::New<XmlAttributeCollection>();
    attributes->m_Document = m_Document;
    attributes->m_Element = m_Node;
    return attributes;
}

XmlNode* XmlNode::SelectSingleNode(String* xpath)
{
    if (xpath == nullptr)
        RaiseArgumentNull("xpath");
    const std::string written = ToUtf8(xpath);
    if (HasPrefixedNameTest(written))
        Raise<XPathException>("The path names a prefix, and no table of prefixes was given to resolve it");
    const std::string expression = XPathWithUnmarkedNames(written);
    const pugi::xpath_node context = m_Attribute != nullptr
                                         ? pugi::xpath_node(XmlTreeAttribute(m_Attribute), XmlTreeNode(m_Node))
                                         : pugi::xpath_node(XmlTreeNode(m_Node));
    pugi::xpath_node found;
#ifdef PUGIXML_NO_EXCEPTIONS
    pugi::xpath_query query(expression.c_str());
    if (!query.result())
        Raise<XPathException>(query.result().description());
    found = query.evaluate_node(context);
#else
    try
    {
        pugi::xpath_query query(expression.c_str());
        found = query.evaluate_node(context);
    }
    catch (const pugi::xpath_exception& error)
    {
        Raise<XPathException>(error.what());
    }
    catch (const std::bad_alloc&)
    {
        Raise<OutOfMemoryException>("Out of memory selecting an XML node");
    }
#endif
    if (found.attribute())
        return XmlAttribute::Wrap(m_Document, found.parent().internal_object(), found.attribute().internal_object());
    return found.node() ? Wrap(m_Document, found.node().internal_object()) : nullptr;
}

int32_t XmlAttributeCollection::get_Count()
{
    int32_t count = 0;
    for (pugi::xml_attribute a = XmlTreeNode(m_Element).first_attribute(); a; a = a.next_attribute())
        ++count;
    return count;
}

XmlAttribute* XmlAttributeCollection::get_ItemOf(String* name)
{
    if (name == nullptr)
        RaiseArgumentNull("name");
    const std::string wanted = ToUtf8(name);
    for (pugi::xml_attribute a = XmlTreeNode(m_Element).first_attribute(); a; a = a.next_attribute())
    {
        if (wanted == a.name())
            return XmlAttribute::Wrap(m_Document, m_Element, a.internal_object());
    }
    return nullptr;
}

int32_t XmlNodeList::get_Count()
{
    return m_Nodes == nullptr ? 0 : int32_t(m_Nodes->Length());
}

XmlNode* XmlNodeList::Item(int32_t index)
{
    if (index < 0 || index >= get_Count())
        return nullptr;
    return m_Nodes->Data()[index];
}

XmlDocument* XmlDocument::New()
{
    XmlDocument* document = dorvan::New<XmlDocument>();
    document->Ctor();
    return document;
}

void XmlDocument::Ctor()
{
    if (m_Tree != nullptr)
        return;
    auto* tree = new pugi::xml_document();
    {
        std::lock_guard<std::mutex> lock(gXmlTreesMutex);
        XmlTrees().insert(tree);
    }
    m_Tree = tree;
    m_Document = this;
    m_Node = tree->internal_object();
}

void XmlDocument::Finalize()
{
    auto* tree = static_cast<pugi::xml_document*>(m_Tree);
    {
        std::lock_guard<std::mutex> lock(gXmlTreesMutex);
        XmlTrees().erase(tree);
    }
    delete tree;
    m_Tree = nullptr;
    m_Node = nullptr;
}

void XmlDocument::LoadXml(String* xml)
{
    if (xml == nullptr)
        RaiseArgumentNull("xml");
    Ctor();
    auto* tree = static_cast<pugi::xml_document*>(m_Tree);
    const std::string text = ToUtf8(xml);
    // Comments and processing instructions stay nodes of the tree, as the document model keeps them;
    // white space is read whole and then kept only where xml:space="preserve" holds.
    const pugi::xml_parse_result result =
        tree->load_buffer(text.data(), text.size(),
                          pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata,
                          pugi::encoding_utf8);
    if (!result)
    {
        tree->reset();
        const std::string message =
            std::string(result.description()) + " at offset " + std::to_string(result.offset);
        Raise<XmlException>(message.c_str());
    }
    if (!tree->document_element())
    {
        tree->reset();
        Raise<XmlException>("Root element is missing");
    }
    if (const std::optional<std::string> error = PrepareTree(*tree))
    {
        tree->reset();
        Raise<XmlException>(error->c_str());
    }
}

XmlNode* XmlDocument::get_DocumentElement()
{
    pugi::xml_node root = static_cast<pugi::xml_document*>(m_Tree)->document_element();
    return root ? Wrap(this, root.internal_object()) : nullptr;
}
}  // namespace dorvan
