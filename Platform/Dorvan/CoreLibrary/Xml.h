#pragma once

// System.Xml's document model over pugixml: a document parsed from text, its nodes (elements, text,
// white space that xml:space="preserve" keeps, comments, processing instructions), their attributes and
// child lists, and single-node selection by XPath (attributes included). Node objects are views made on
// each access; they keep their document alive, and the document frees the parsed tree when it is
// collected. No external entities or document type declarations are ever fetched or expanded.
//
// Namespaces: every prefix must be declared; an unprefixed name test of a path selects only elements in
// no namespace, so an element under a default namespace is not found by its bare name.

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
class XmlDocument;
class XmlNodeList;
class XmlAttributeCollection;

// Malformed XML text.
class XmlException : public SystemException
{
    DORVAN_CLASS(XmlException)
};
// An XPath expression that does not compile.
class XPathException : public SystemException
{
    DORVAN_CLASS(XPathException)
};

class XmlNode : public Object
{
    DORVAN_CLASS(XmlNode)
public:
    XmlDocument* m_Document;  // the owner; the document itself for the document node
    void* m_Node;             // the parsed tree's node (pugixml's node record); an attribute's element
    void* m_Attribute;        // an attribute's record (XmlAttribute); null for every other node

    // "#document", "#text", "#significant-whitespace", "#comment", "#cdata-section", or the name of
    // the element, attribute or processing instruction's target.
    String* get_Name();
    // The text of a text, white-space, comment or CDATA node, the content of a processing instruction
    // and an attribute's value; null for elements and the document.
    String* get_Value();
    // Every text below the node, in document order; the value of the node kinds that have one.
    String* get_InnerText();
    // Empty for an attribute.
    XmlNodeList* get_ChildNodes();
    // Null for every node but an element.
    XmlAttributeCollection* get_Attributes();
    // The first node (element, attribute, ...) the XPath expression selects with this node as the
    // context; null for none.
    XmlNode* SelectSingleNode(String* xpath);

    static XmlNode* Wrap(XmlDocument* document, void* node);
};

class XmlAttribute : public XmlNode
{
    DORVAN_CLASS(XmlAttribute)
public:
    static XmlAttribute* Wrap(XmlDocument* document, void* element, void* attribute);
};

class XmlAttributeCollection : public Object
{
    DORVAN_CLASS(XmlAttributeCollection)
public:
    XmlDocument* m_Document;
    void* m_Element;

    int32_t get_Count();
    // The attribute of that name (ordinal), or null; a null name raises ArgumentNullException.
    XmlAttribute* get_ItemOf(String* name);
};

class XmlNodeList : public Object
{
    DORVAN_CLASS(XmlNodeList)
public:
    Array<XmlNode*>* m_Nodes;

    int32_t get_Count();
    // Null when the index is outside the list.
    XmlNode* Item(int32_t index);
};

class XmlDocument : public XmlNode
{
    DORVAN_CLASS(XmlDocument)
public:
    void* m_Tree;  // the parsed pugixml document, owned

    static XmlDocument* New();
    void Ctor();
    void Finalize();
    // Replaces the document's content with the parsed text; malformed text raises XmlException and
    // leaves the document empty. A null text raises ArgumentNullException.
    void LoadXml(String* xml);
    // The root element, or null.
    XmlNode* get_DocumentElement();
};

void RegisterXmlClasses();
}  // namespace dorvan
