#pragma once

// Named fields and file parts turned into the body and header table of an HTTP POST. Text fields
// alone give a URL-encoded body; the first binary part switches the form to multipart/form-data
// (RFC 7578) with a random 40-character boundary.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
class Encoding;
class Hashtable;
}  // namespace dorvan

namespace VornaEngine
{
class WWWForm : public dorvan::Object
{
    DORVAN_CLASS(WWWForm)
public:
    dorvan::List<dorvan::Array<uint8_t>*>* m_FormData;
    dorvan::List<dorvan::String*>* m_FieldNames;
    dorvan::List<dorvan::String*>* m_FileNames;  // null entries for text fields
    dorvan::List<dorvan::String*>* m_Types;
    dorvan::Array<uint8_t>* m_Boundary;
    bool m_ContainsFiles;

    static WWWForm* New();
    void Ctor();

    void AddField(dorvan::String* name, dorvan::String* value);
    void AddField(dorvan::String* name, dorvan::String* value, dorvan::Encoding* encoding);
    void AddBinaryData(dorvan::String* name, dorvan::Array<uint8_t>* contents);
    // A null file name becomes the field name with ".png" or ".dat"; a null type "image/png" or
    // "application/octet-stream", by whether the contents begin with the PNG signature.
    void AddBinaryData(dorvan::String* name, dorvan::Array<uint8_t>* contents, dorvan::String* fileName,
                       dorvan::String* mimeType);

    // "Content-Type" mapped to the body's media type.
    dorvan::Hashtable* GetHeaders();
    dorvan::Array<uint8_t>* GetData();

private:
    void AddFieldUtf8(dorvan::String* name, dorvan::String* value) { AddField(name, value); }
    void AddFieldEncoded(dorvan::String* name, dorvan::String* value, dorvan::Encoding* encoding)
    {
        AddField(name, value, encoding);
    }
    void AddBinary(dorvan::String* name, dorvan::Array<uint8_t>* contents) { AddBinaryData(name, contents); }
    void AddBinaryNamed(dorvan::String* name, dorvan::Array<uint8_t>* contents, dorvan::String* fileName,
                        dorvan::String* mimeType)
    {
        AddBinaryData(name, contents, fileName, mimeType);
    }
};
}  // namespace VornaEngine
