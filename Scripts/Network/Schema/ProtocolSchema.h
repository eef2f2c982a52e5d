#pragma once

// The model of a protocol schema text: struct types with tagged fields, the three built-in types, and
// protocols (a tag with an optional request and response type). Types whose field types are all known
// are "resolved"; the others wait as "pending" until a lookup by name finds all their field types.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/List.h"

namespace dorvan
{
class MemoryStream;
}

namespace GameNet
{
class PackageCodec;
class ProtocolSchema;
class SchemaType;

class SchemaField : public dorvan::Object
{
    DORVAN_CLASS(SchemaField)
public:
    dorvan::String* m_Name;
    int16_t m_Tag;
    dorvan::String* m_TypeName;
    SchemaType* m_Type;         // null until resolved
    bool m_IsArray;
    dorvan::String* m_KeyName;  // arrays of structs only; null when not given
    ProtocolSchema* m_Schema;

    static SchemaField* New(ProtocolSchema* schema, dorvan::String* name, int16_t tag, dorvan::String* typeName,
                            bool isArray, dorvan::String* keyName);

    // Looks the type name up (resolved set, then pending, without resolving the found type) unless a
    // type is held already; true when one is held.
    bool Resolve();

    void Ctor() {}
};

class SchemaType : public dorvan::Object
{
    DORVAN_CLASS(SchemaType)
public:
    dorvan::String* m_Name;
    dorvan::List<SchemaField*>* m_Fields;  // declaration order
    dorvan::Dictionary<int16_t, SchemaField*>* m_FieldsByTag;
    dorvan::Dictionary<dorvan::String*, SchemaField*>* m_FieldsByName;

    static SchemaType* New(dorvan::String* name);

    // A duplicate tag or name raises ArgumentException.
    void AddField(SchemaField* field);
    SchemaField* FieldByTag(int32_t tag);
    SchemaField* FieldByName(dorvan::String* name);
    int32_t FieldCount() const { return m_Fields->Count(); }
    SchemaField* FieldAt(int32_t i) { return m_Fields->Get(i); }
    // Resolves every field (all of them, also after a failure); true when all are resolved.
    bool ResolveFields();

    void Ctor() {}
};

class SchemaProtocol : public dorvan::Object
{
    DORVAN_CLASS(SchemaProtocol)
public:
    dorvan::String* m_Name;
    int32_t m_Tag;
    SchemaType* m_Request;   // may be null
    SchemaType* m_Response;  // may be null

    static SchemaProtocol* New(dorvan::String* name, int32_t tag);

    void Ctor() {}
};

class ProtocolSchema : public dorvan::Object
{
    DORVAN_CLASS(ProtocolSchema)
public:
    // The fixed texts of the schema language.
    static constexpr std::u16string_view kIntegerName = u"integer";
    static constexpr std::u16string_view kBooleanName = u"boolean";
    static constexpr std::u16string_view kStringName = u"string";

    dorvan::Dictionary<dorvan::String*, SchemaProtocol*>* m_ProtocolsByName;
    dorvan::Dictionary<int32_t, SchemaProtocol*>* m_ProtocolsByTag;
    dorvan::Dictionary<dorvan::String*, SchemaType*>* m_Resolved;
    dorvan::Dictionary<dorvan::String*, SchemaType*>* m_Pending;
    SchemaType* m_Integer;
    SchemaType* m_String;
    SchemaType* m_Boolean;
    PackageCodec* m_Codec;

    static ProtocolSchema* New();  // the built-in types only
    // Parses the text; a malformed tag or a duplicate field raises (see SchemaParser).
    static ProtocolSchema* FromText(dorvan::String* text);
    // The text read from the stream's position to its end, in chunks of 1024 bytes, as UTF-8.
    static ProtocolSchema* FromStream(dorvan::MemoryStream* stream);

    SchemaType* GetType(dorvan::String* name);
    SchemaType* GetType(std::u16string_view name);
    SchemaType* FindType(dorvan::String* name);  // without resolving a pending type
    void AddType(SchemaType* type);
    void AddProtocol(SchemaProtocol* protocol);
    SchemaProtocol* GetProtocol(dorvan::String* name);
    SchemaProtocol* GetProtocol(std::u16string_view name);
    SchemaProtocol* GetProtocolByTag(int32_t tag);
    bool IsBuiltin(const SchemaType* type) const
    {
        return type && (type == m_Integer || type == m_String || type == m_Boolean);
    }
    PackageCodec* Codec() const { return m_Codec; }

    void Ctor();
};
}  // namespace GameNet
