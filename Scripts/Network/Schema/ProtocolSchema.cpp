/*
 * Builds and queries the model of a protocol schema. Text enters through FromStream or FromText
 * and goes to SchemaParser, which hands finished types and protocols back through AddType and
 * AddProtocol. A type lands in m_Resolved when each of its fields holds a type pointer and in
 * m_Pending otherwise; a later GetType by name tries the fields again and moves the type once they
 * succeed. Fields look their types up through FindType on the schema they were created with. The
 * constructor must run before anything is added, since it creates the dictionaries and the
 * built-in types.
 */
#include "Scripts/Network/Schema/ProtocolSchema.h"

#include "Platform/Dorvan/CoreLibrary/MemoryStream.h"
#include "Scripts/Network/Schema/SchemaParser.h"
#include "Scripts/Network/Wire/PackageCodec.h"

namespace GameNet
{
using dorvan::String;

// ---- SchemaField

SchemaField* SchemaField::New(ProtocolSchema* schema, String* name, int16_t tag, String* typeName, bool isArray,
                              String* keyName)
{
    // No type lookup happens here, because the named type may be declared further down in the
    // text. Resolve does it later, once the type that owns the field is added to the schema or
    // asked for.
    SchemaField* field = dorvan::New<SchemaField>();
    field->m_Schema = schema;
    field->m_Name = name;
    field->m_Tag = tag;
    field->m_TypeName = typeName;
    field->m_IsArray = isArray;
    field->m_KeyName = keyName;
    return field;
}

bool SchemaField::Resolve()
{
    // A type once found is kept and not looked up again. A field created without a schema has
    // nowhere to look and stays unresolved.
    if (!m_Type && m_Schema)
        m_Type = m_Schema->FindType(m_TypeName);
    return m_Type != nullptr;
}

// ---- SchemaType

SchemaType* SchemaType::New(String* name)
{
    SchemaType* type = dorvan::New<SchemaType>();
    type->m_Name = name;
    type->m_Fields = dorvan::List<SchemaField*>::New();
    type->m_FieldsByTag = dorvan::Dictionary<int16_t, SchemaField*>::New();
    type->m_FieldsByName = dorvan::Dictionary<String*, SchemaField*>::New();
    return type;
}

void SchemaType::AddField(SchemaField* field)
{
    dorvan::NullCheck(field);
    // Both duplicate checks come before the first Add, so a rejected field leaves the list and the
    // two dictionaries as they were and the three stay in step.
    if (m_FieldsByTag->ContainsKey(field->m_Tag))
        dorvan::Raise<dorvan::ArgumentException>(
            ("Type " + dorvan::ToUtf8(m_Name) + " declares tag " + std::to_string(field->m_Tag) + " twice.").c_str());
    if (m_FieldsByName->ContainsKey(field->m_Name))
        dorvan::Raise<dorvan::ArgumentException>(
            ("Type " + dorvan::ToUtf8(m_Name) + " declares field " + dorvan::ToUtf8(field->m_Name) + " twice.").c_str());
    m_FieldsByTag->Add(field->m_Tag, field);
    m_FieldsByName->Add(field->m_Name, field);
    m_Fields->Add(field);
}

SchemaField* SchemaType::FieldByTag(int32_t tag)
{
    SchemaField* field = nullptr;
    // The range test must come before the cast. Without it a tag of 65537 would wrap to 1 and
    // return the field that really has tag 1.
    if (tag >= INT16_MIN && tag <= INT16_MAX)
        m_FieldsByTag->TryGetValue(static_cast<int16_t>(tag), field);
    return field;
}

SchemaField* SchemaType::FieldByName(String* name)
{
    SchemaField* field = nullptr;
    if (name)
        m_FieldsByName->TryGetValue(name, field);
    return field;
}

bool SchemaType::ResolveFields()
{
    bool all = true;
    // Resolve stands on the left of && so that it runs even when an earlier field has failed. A
    // type without fields counts as resolved.
    for (SchemaField* field : *m_Fields)
        all = field->Resolve() && all;
    return all;
}

// ---- SchemaProtocol

SchemaProtocol* SchemaProtocol::New(String* name, int32_t tag)
{
    // The request and response types are not set here. SchemaParser::AttachToProtocol fills them
    // in when a matching block closes inside the protocol.
    SchemaProtocol* protocol = dorvan::New<SchemaProtocol>();
    protocol->m_Name = name;
    protocol->m_Tag = tag;
    return protocol;
}

// ---- ProtocolSchema

ProtocolSchema* ProtocolSchema::New()
{
    ProtocolSchema* schema = dorvan::New<ProtocolSchema>();
    schema->Ctor();
    return schema;
}

void ProtocolSchema::Ctor()
{
    // The dictionaries must exist before the AddType calls below, which search them for a type of
    // the same name.
    m_ProtocolsByName = dorvan::Dictionary<String*, SchemaProtocol*>::New();
    m_ProtocolsByTag = dorvan::Dictionary<int32_t, SchemaProtocol*>::New();
    m_Resolved = dorvan::Dictionary<String*, SchemaType*>::New();
    m_Pending = dorvan::Dictionary<String*, SchemaType*>::New();
    m_Integer = SchemaType::New(dorvan::NewString(kIntegerName));
    m_String = SchemaType::New(dorvan::NewString(kStringName));
    m_Boolean = SchemaType::New(dorvan::NewString(kBooleanName));
    // The built-in types have no fields, so they go straight into m_Resolved. Since the first type
    // of a name stays, a schema text that declares its own ".integer" block does not replace the
    // built-in one.
    AddType(m_Integer);
    AddType(m_String);
    AddType(m_Boolean);
    // The codec is made last, so the schema it is handed already holds the built-in types.
    m_Codec = PackageCodec::New(this);
}

ProtocolSchema* ProtocolSchema::FromText(String* text)
{
    // An exception raised by the parser leaves through this method, so the caller does not receive
    // a half-filled schema.
    ProtocolSchema* schema = New();
    SchemaParser::Parse(schema, text);
    return schema;
}

ProtocolSchema* ProtocolSchema::FromStream(dorvan::MemoryStream* stream)
{
    dorvan::NullCheck(stream);
    // The chunks' bytes are decoded together: a character may straddle two chunks.
    constexpr int32_t kChunkSize = 1024;
    dorvan::Array<uint8_t>* chunk = dorvan::NewArrayOf<uint8_t>(kChunkSize);
    std::string bytes;
    // Only the count just read is appended, because the chunk still holds older bytes behind it. A
    // stream of 2500 bytes gives reads of 1024, 1024 and 452, then 0, which ends the loop.
    for (int32_t read; (read = stream->Read(chunk, 0, kChunkSize)) > 0;)
        bytes.append(reinterpret_cast<const char*>(chunk->Data()), static_cast<size_t>(read));
    return FromText(dorvan::NewStringUtf8(bytes));
}

SchemaType* ProtocolSchema::GetType(String* name)
{
    if (!name)
        return nullptr;
    SchemaType* type = nullptr;
    if (m_Resolved->TryGetValue(name, type))
        return type;
    if (!m_Pending->TryGetValue(name, type))
        return nullptr;
    // The type is returned even when some fields still have no type, so a caller can meet a field
    // whose m_Type is null. Success means that the direct field types were found, not that those
    // types are resolved themselves.
    if (type->ResolveFields())
    {
        // Removing before adding keeps each name in one of the two dictionaries, which AddType
        // relies on.
        m_Pending->Remove(name);
        m_Resolved->Add(name, type);
    }
    return type;
}

SchemaType* ProtocolSchema::GetType(std::u16string_view name)
{
    return GetType(dorvan::NewString(name));
}

SchemaType* ProtocolSchema::FindType(String* name)
{
    // This must not try to resolve the type it finds, because SchemaField::Resolve calls it. Two
    // pending types that refer to each other would otherwise recurse without end.
    SchemaType* type = nullptr;
    if (name && !m_Resolved->TryGetValue(name, type))
        m_Pending->TryGetValue(name, type);
    return type;
}

void ProtocolSchema::AddType(SchemaType* type)
{
    dorvan::NullCheck(type);
    // GetType searches both dictionaries. As a side effect, an earlier pending type of the same
    // name gets another chance to resolve.
    if (GetType(type->m_Name))
        return;  // the first type of a name stays
    // A type that refers to itself starts as pending: while ".Node" with a field of type Node is
    // checked here, Node is in neither dictionary yet. The first GetType for Node then finds it in
    // m_Pending and moves it.
    if (type->ResolveFields())
        m_Resolved->Add(type->m_Name, type);
    else
        m_Pending->Add(type->m_Name, type);
}

void ProtocolSchema::AddProtocol(SchemaProtocol* protocol)
{
    dorvan::NullCheck(protocol);
    // A match on either key rejects the protocol whole, so every protocol added here can be found
    // both by name and by tag.
    if (m_ProtocolsByName->ContainsKey(protocol->m_Name) || m_ProtocolsByTag->ContainsKey(protocol->m_Tag))
        return;  // the first protocol of a name or tag stays
    m_ProtocolsByName->Add(protocol->m_Name, protocol);
    m_ProtocolsByTag->Add(protocol->m_Tag, protocol);
}

SchemaProtocol* ProtocolSchema::GetProtocol(String* name)
{
    SchemaProtocol* protocol = nullptr;
    if (name)
        m_ProtocolsByName->TryGetValue(name, protocol);
    return protocol;
}

SchemaProtocol* ProtocolSchema::GetProtocol(std::u16string_view name)
{
    return GetProtocol(dorvan::NewString(name));
}

SchemaProtocol* ProtocolSchema::GetProtocolByTag(int32_t tag)
{
    SchemaProtocol* protocol = nullptr;
    m_ProtocolsByTag->TryGetValue(tag, protocol);
    return protocol;
}

DORVAN_DEFINE_CLASS(SchemaField, "GameNet", "SchemaField", "Assembly-CSharp", dorvan::Object)
{
    c.Field("name", &SchemaField::m_Name);
    c.Field("tag", &SchemaField::m_Tag);
    c.Field("typeName", &SchemaField::m_TypeName);
    c.Field("type", &SchemaField::m_Type);
    c.Field("isArray", &SchemaField::m_IsArray);
    c.Field("keyName", &SchemaField::m_KeyName);
    c.Field("schema", &SchemaField::m_Schema);
    c.Constructor<&SchemaField::Ctor>();
}

DORVAN_DEFINE_CLASS(SchemaType, "GameNet", "SchemaType", "Assembly-CSharp", dorvan::Object)
{
    c.Field("name", &SchemaType::m_Name);
    // Registered as private although the C++ member is public; the quoted name is independent of
    // the C++ name.
    c.Field("fields", &SchemaType::m_Fields, dorvan::kFieldPrivate);
    c.Field("fieldsByTag", &SchemaType::m_FieldsByTag, dorvan::kFieldPrivate);
    c.Field("fieldsByName", &SchemaType::m_FieldsByName, dorvan::kFieldPrivate);
    c.Constructor<&SchemaType::Ctor>();
}

DORVAN_DEFINE_CLASS(SchemaProtocol, "GameNet", "SchemaProtocol", "Assembly-CSharp", dorvan::Object)
{
    c.Field("name", &SchemaProtocol::m_Name);
    c.Field("tag", &SchemaProtocol::m_Tag);
    c.Field("request", &SchemaProtocol::m_Request);
    c.Field("response", &SchemaProtocol::m_Response);
    c.Constructor<&SchemaProtocol::Ctor>();
}

DORVAN_DEFINE_CLASS(ProtocolSchema, "GameNet", "ProtocolSchema", "Assembly-CSharp", dorvan::Object)
{
    c.Field("protocolsByName", &ProtocolSchema::m_ProtocolsByName, dorvan::kFieldPrivate);
    c.Field("protocolsByTag", &ProtocolSchema::m_ProtocolsByTag, dorvan::kFieldPrivate);
    c.Field("resolved", &ProtocolSchema::m_Resolved, dorvan::kFieldPrivate);
    c.Field("pending", &ProtocolSchema::m_Pending, dorvan::kFieldPrivate);
    c.Field("integer", &ProtocolSchema::m_Integer, dorvan::kFieldPrivate);
    c.Field("string", &ProtocolSchema::m_String, dorvan::kFieldPrivate);
    c.Field("boolean", &ProtocolSchema::m_Boolean, dorvan::kFieldPrivate);
    c.Field("codec", &ProtocolSchema::m_Codec, dorvan::kFieldPrivate);
    c.Constructor<&ProtocolSchema::Ctor>();
}
}  // namespace GameNet
