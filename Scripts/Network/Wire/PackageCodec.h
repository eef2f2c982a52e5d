#pragma once

// Encoding and decoding of message trees as structs of a schema type. A struct is a header of 16-bit
// words (its word count, then one word per present field: small integers and booleans inline, 0 for a
// field whose value follows as a data part, odd words to skip unused tags), followed by the data parts,
// each a 32-bit length and its bytes.
//
// Encoding fails (false or null) on an absent node or type, a built-in type given as struct type,
// fields whose tags do not ascend in declaration order, or a failing nested struct; an array element
// of the wrong kind is a programming fault and raises. Decoding is of outside data: every read is
// checked against the bytes present, and anything malformed (an unknown tag, a bad length) fails the
// whole decoding with null; a keyed struct-array element without its key child raises
// KeyNotFoundException.

#include "Platform/Dorvan/Runtime.h"

#include <string_view>

namespace GameNet
{
class MessageNode;
class PackBuffer;
class ProtocolSchema;
class SchemaField;
class SchemaType;

class PackageCodec : public dorvan::Object
{
    DORVAN_CLASS(PackageCodec)
public:
    ProtocolSchema* m_Schema;
    PackBuffer* m_Buffer;  // the buffer of the current run

    static PackageCodec* New(ProtocolSchema* schema);

    // Encodes at the current buffer's position; true when the encoding succeeded (it may not fit:
    // see PackBuffer::Overflowed).
    bool Encode(SchemaType* type, MessageNode* node);
    // Into a new standard buffer, or once more into one of the needed size rounded up to 8 bytes when
    // that did not fit (up to PackBuffer::kMaxSize); null otherwise.
    PackBuffer* EncodeToNew(SchemaType* type, MessageNode* node);
    PackBuffer* EncodeToNew(std::u16string_view typeName, MessageNode* node);
    // Into the buffer, which becomes the current one; true when the encoding succeeded and fit.
    bool EncodeToNew(SchemaType* type, MessageNode* node, PackBuffer* buffer);

    // Decodes at the current buffer's position; null on failure.
    MessageNode* Decode(SchemaType* type);
    MessageNode* Decode(std::u16string_view typeName);
    MessageNode* Decode(SchemaType* type, PackBuffer* buffer);

    bool IsBuiltin(const SchemaType* type) const;

    PackBuffer* Buffer() const { return m_Buffer; }
    void SetBuffer(PackBuffer* buffer) { m_Buffer = buffer; }

    void Ctor() {}

private:
    bool EncodeStruct(SchemaType* type, MessageNode* node);
    bool EncodeData(SchemaField* field, MessageNode* child);
    void EncodeIntegerArray(MessageNode* array);
    MessageNode* DecodeStruct(SchemaType* type);
    MessageNode* DecodeData(SchemaField* field);
    MessageNode* DecodeArray(SchemaField* field, int32_t length);
};
}  // namespace GameNet
