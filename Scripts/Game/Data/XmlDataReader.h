#pragma once

// Lookups on an XML text shipped as a text resource: records by position, by an attribute's value, and
// nodes by a path below the document's top node. The expected shape is a root element whose child
// elements are the records, each carrying its values as attributes; with a record index, the records
// are the children of the root's child at that index.

#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
class XmlDocument;
class XmlNode;
class XmlNodeList;
}

namespace FarmGame
{
class XmlDataReader : public dorvan::Object
{
    DORVAN_CLASS(XmlDataReader)
public:
    dorvan::XmlNodeList* nodes;
    dorvan::XmlDocument* document;

    // Reads the text resource at the path. A missing resource raises NullReferenceException; malformed
    // XML raises the document's XmlException.
    void Ctor(dorvan::String* resourcePath, int32_t recordIndex);
    // The same on a text already at hand.
    void CtorWithText(dorvan::String* text, int32_t recordIndex);
    static XmlDataReader* New(dorvan::String* resourcePath, int32_t recordIndex);
    static XmlDataReader* FromText(dorvan::String* text, int32_t recordIndex);

    // The first record (document order) whose attribute of that name has the value (ordinal), or null.
    // A node without that attribute (also a text or comment node) raises NullReferenceException.
    dorvan::XmlNode* FindByAttribute(dorvan::String* name, dorvan::String* value);
    // Null when the index is not below the number of records.
    dorvan::XmlNode* GetNode(int32_t index);
    // The node the path selects below the node that the top path (XmlTopPath) selects; a document
    // without that top node raises NullReferenceException.
    dorvan::XmlNode* SelectNode(dorvan::String* path);
};
}  // namespace FarmGame
