#include "Platform/Dorvan/CoreLibrary/Xml.h"

#include <pugixml.hpp>

#include <mutex>
#include <string>
#include <unordered_set>

namespace dorvan
{
DORVAN_DEFINE_CLASS(XmlException, "System.Xml", "XmlException", kCoreLibraryName, SystemException) {}
DORVAN_DEFINE_CLASS(XPathException, "System.Xml.XPath", "XPathException", kCoreLibraryName, SystemException) {}

DORVAN_DEFINE_CLASS(XmlNode, "System.Xml", "XmlNode", kCoreLibraryName, Object)
{
    c.Field("m_Document", &XmlNode::m_Document, kFieldPrivate);
    c.Field("m_Node", &XmlNode::m_Node, kFieldPrivate);
    c.Method<&XmlNode::get_Name>("get_Name");
    c.Method<&XmlNode::get_Value>("get_Value");
    c.Method<&XmlNode::get_InnerText>("get_InnerText");
    c.Method<&XmlNode::get_ChildNodes>("get_ChildNodes");
    c.Method<&XmlNode::get_Attributes>("get_Attributes");
    c.Method<&XmlNode::SelectSingleNode>("SelectSingleNode");
}

DORVAN_DEFINE_CLASS(XmlAttribute, "System.Xml", "XmlAttribute", kCoreLibraryName, Object)
{
    c.Field("m_Document", &XmlAttribute::m_Document, kFieldPrivate);
    c.Field("m_Attribute", &XmlAttribute::m_Attribute, kFieldPrivate);
    c.Method<&XmlAttribute::get_Name>("get_Name");
    c.Method<&XmlAttribute::get_Value>("get_Value");
}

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
}  // namespace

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
    const pugi::xml_node node = XmlTreeNode(m_Node);
    switch (node.type())
    {
    case pugi::node_document:
        return NewStringUtf8("#document");
    case pugi::node_pcdata:
        return NewStringUtf8("#text");
    case pugi::node_cdata:
        return NewStringUtf8("#cdata-section");
    case pugi::node_comment:
        return NewStringUtf8("#comment");
    default:
        return NewStringUtf8(node.name());
    }
}

String* XmlNode::get_Value()
{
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
    const pugi::xml_node node = XmlTreeNode(m_Node);
    if (node.type() == pugi::node_comment)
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
    if (XmlTreeNode(m_Node).type() != pugi::node_element)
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
    const std::string expression = ToUtf8(xpath);
    pugi::xpath_node found;
#ifdef PUGIXML_NO_EXCEPTIONS
    pugi::xpath_query query(expression.c_str());
    if (!query.result())
        Raise<XPathException>(query.result().description());
    found = query.evaluate_node(XmlTreeNode(m_Node));
#else
    try
    {
        pugi::xpath_query query(expression.c_str());
        found = query.evaluate_node(XmlTreeNode(m_Node));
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
    // An attribute selection is no node of this model.
    return found.node() ? Wrap(m_Document, found.node().internal_object()) : nullptr;
}

String* XmlAttribute::get_Name()
{
    return NewStringUtf8(pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(m_Attribute)).name());
}

String* XmlAttribute::get_Value()
{
    return NewStringUtf8(pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(m_Attribute)).value());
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
        {
            XmlAttribute* attribute = dorvan::New<XmlAttribute>();
            attribute->m_Document = m_Document;
            attribute->m_Attribute = a.internal_object();
            return attribute;
        }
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
    // Comments stay nodes of the tree, as the document model keeps them; whitespace between elements
    // does not.
    const pugi::xml_parse_result result =
        tree->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8);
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
}

XmlNode* XmlDocument::get_DocumentElement()
{
    pugi::xml_node root = static_cast<pugi::xml_document*>(m_Tree)->document_element();
    return root ? Wrap(this, root.internal_object()) : nullptr;
}
}  // namespace dorvan
