/*
 * Loads an XML text and answers lookups on it. Both factories end in CtorWithText, which parses
 * the text into document and then picks the node list that counts as the records. FindByAttribute
 * and GetNode work on that list, while SelectNode starts from the whole document, so the record
 * index given at construction does not narrow it. One of the constructors has to run before any
 * lookup, because the lookups raise on a null list or document.
 */
#include "Scripts/Game/Data/XmlDataReader.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/CoreLibrary/Xml.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Game/GameLiterals.h"

namespace FarmGame
{
DORVAN_DEFINE_CLASS(XmlDataReader, "", "XmlDataReader", "Assembly-CSharp", dorvan::Object)
{
    c.Field("nodes", &XmlDataReader::nodes, dorvan::kFieldPrivate);
    c.Field("document", &XmlDataReader::document, dorvan::kFieldPrivate);
    c.Method<&XmlDataReader::Ctor>(".ctor");
    c.Method<&XmlDataReader::FindByAttribute>("FindByAttribute");
    c.Method<&XmlDataReader::GetNode>("GetNode");
    c.Method<&XmlDataReader::SelectNode>("SelectNode");
}

void XmlDataReader::Ctor(dorvan::String* resourcePath, int32_t recordIndex)
{
    auto* asset = dorvan::As<VornaEngine::TextAsset>(
        VornaEngine::Resources::Load(resourcePath, VornaEngine::TypeOf<VornaEngine::TextAsset>()));
    // Covers both a failed load and a resource that is not a text asset, before the text is asked
    // for.
    if (!VornaEngine::Object::IsAlive(asset))
        dorvan::RaiseNullReference();
    CtorWithText(asset->GetText(), recordIndex);
}

void XmlDataReader::CtorWithText(dorvan::String* text, int32_t recordIndex)
{
    document = dorvan::XmlDocument::New();
    document->LoadXml(text);
    nodes = dorvan::NullCheck(document->get_DocumentElement())->get_ChildNodes();
    // With -1 the root's children are the records. Otherwise the list moves one level down: index
    // 2 makes the records the children of the root's third child. An index past the end gives no
    // node, and the null check raises.
    if (recordIndex != -1)
        nodes = dorvan::NullCheck(nodes->Item(recordIndex))->get_ChildNodes();
}

XmlDataReader* XmlDataReader::New(dorvan::String* resourcePath, int32_t recordIndex)
{
    XmlDataReader* reader = dorvan::New<XmlDataReader>();
    reader->Ctor(resourcePath, recordIndex);
    return reader;
}

XmlDataReader* XmlDataReader::FromText(dorvan::String* text, int32_t recordIndex)
{
    XmlDataReader* reader = dorvan::New<XmlDataReader>();
    reader->CtorWithText(text, recordIndex);
    return reader;
}

dorvan::XmlNode* XmlDataReader::FindByAttribute(dorvan::String* name, dorvan::String* value)
{
    const int32_t count = dorvan::NullCheck(nodes)->get_Count();
    // A plain scan that stops at the first match, so a node lacking the attribute raises only if
    // it comes before the match. An empty list gives null.
    for (int32_t i = 0; i < count; ++i)
    {
        dorvan::XmlNode* node = nodes->Item(i);
        dorvan::XmlAttribute* attribute = dorvan::NullCheck(dorvan::NullCheck(node)->get_Attributes())->get_ItemOf(name);
        if (dorvan::StringEquals(dorvan::NullCheck(attribute)->get_Value(), value))
            return node;
    }
    return nullptr;
}

dorvan::XmlNode* XmlDataReader::GetNode(int32_t index)
{
    return dorvan::NullCheck(nodes)->Item(index);
}

dorvan::XmlNode* XmlDataReader::SelectNode(dorvan::String* path)
{
    dorvan::XmlNode* top =
        dorvan::NullCheck(document)->SelectSingleNode(dorvan::NewStringUtf8(Literals::kXmlTopPath));
    // The path is resolved from the top node, not from the document, so callers write it relative
    // to that node.
    return dorvan::NullCheck(top)->SelectSingleNode(path);
}
}  // namespace FarmGame
