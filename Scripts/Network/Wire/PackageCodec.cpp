/*
 * Turns message trees into a compact struct encoding and back, guided by a schema. The public
 * entry points choose the buffer and hand over to EncodeStruct or DecodeStruct. These handle the
 * header words of a struct and call EncodeData or DecodeData for values behind the header, which
 * come back to the struct methods for nested structs. All of them share the current buffer and its
 * position, so the order is fixed: the header, then the data parts by ascending tag. Lengths are
 * known only after their content is written, so encoding leaves placeholders and patches them.
 */
#include "Scripts/Network/Wire/PackageCodec.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"

#include <string>

namespace GameNet
{
using dorvan::String;

namespace
{
constexpr uint16_t kDataWord = 0;
// The largest value whose header word still fits in 16 bits: (0x7FFE + 1) * 2 is 0xFFFE.
constexpr uint32_t kMaxInlineInteger = 0x7FFE;

// A node that is not a table yields null for every field, so EncodeStruct writes it as a struct
// with a word count of zero instead of failing.
MessageNode* ChildFor(MessageNode* node, SchemaField* field)
{
    MessageTable* table = node->AsTable();
    if (!table)
        return nullptr;
    int32_t i = table->Find(field->m_Name);
    return i < 0 ? nullptr : table->NodeAt(i);
}

// Whether the child takes part in the encoding of the field: present, of the kind the field needs, and
// the field's type resolved.
bool Applicable(const ProtocolSchema* schema, SchemaField* field, MessageNode* child)
{
    if (!child || !field->m_Type)
        return false;
    if (field->m_IsArray)
        return child->IsTable();
    // Built-in types are recognised by pointer identity, so the field's type must come from the
    // codec's own schema. A child of the wrong kind counts as absent: its field is left out and
    // the encoding goes on.
    const SchemaType* type = field->m_Type;
    if (type == schema->m_String)
        return child->IsString();
    if (type == schema->m_Boolean)
        return child->IsBool();
    if (type == schema->m_Integer)
        return child->IsInt32() || child->IsInt64();
    return child->IsTable();
}

// The header word of a present field; kDataWord when its value goes into a data part.
uint16_t HeaderWord(const ProtocolSchema* schema, SchemaField* field, MessageNode* child)
{
    if (field->m_IsArray)
        return kDataWord;
    if (field->m_Type == schema->m_Boolean)
        return child->AsBool() ? 4 : 2;
    // The unsigned cast makes negative numbers huge, so one comparison sends them to a data part
    // too. Adding one keeps 0 free for kDataWord, and doubling keeps the word even, since odd
    // words skip tags: 5 becomes 12, and DecodeStruct gets it back as 12 / 2 - 1. A 64-bit integer
    // takes a data part however small it is, so it decodes as 64-bit again.
    if (field->m_Type == schema->m_Integer && child->IsInt32() &&
        static_cast<uint32_t>(child->AsInteger()) <= kMaxInlineInteger)
        return static_cast<uint16_t>((child->AsInteger() + 1) * 2);
    return kDataWord;
}

// Fills in a placeholder at an earlier position and returns to the current one. This holds after
// an overflow as well: a placeholder past the end is not stored, but the position comes back, so
// the size needed stays right.
void PatchInt32(PackBuffer* buffer, int32_t at, int32_t value)
{
    int32_t position = buffer->Position();
    buffer->SetPosition(at);
    buffer->WriteInt32(value);
    buffer->SetPosition(position);
}

[[noreturn]] void RaiseElement(const char* expected)
{
    dorvan::Raise<dorvan::InvalidCastException>((std::string("An array element is not ") + expected + ".").c_str());
}

MessageNode* ElementAt(MessageTable* table, int32_t i)
{
    MessageNode* element = table->NodeAt(i);
    if (!element)
        dorvan::Raise<dorvan::ArgumentNullException>("An array element is null.");
    return element;
}

// The key of a keyed struct-array element: the value of its key child, boxed (small 32-bit values
// share their boxes).
dorvan::Object* ElementKey(MessageNode* keyChild)
{
    if (keyChild->IsInt32())
        return BoxIndex(keyChild->AsInteger());
    return keyChild->RawValue();
}
}  // namespace

PackageCodec* PackageCodec::New(ProtocolSchema* schema)
{
    PackageCodec* codec = dorvan::New<PackageCodec>();
    codec->m_Schema = schema;
    return codec;
}

bool PackageCodec::IsBuiltin(const SchemaType* type) const
{
    return m_Schema->IsBuiltin(type);
}

// ---- encoding

bool PackageCodec::Encode(SchemaType* type, MessageNode* node)
{
    dorvan::NullCheck(m_Buffer);
    return EncodeStruct(type, node);
}

// Writes a placeholder for the word count, the header words and the data parts, then patches the
// count. On failure the position is not restored and partial output stays in the buffer, so the
// caller must discard it.
bool PackageCodec::EncodeStruct(SchemaType* type, MessageNode* node)
{
    if (!type || !node || IsBuiltin(type))
        return false;
    PackBuffer* buffer = m_Buffer;
    const int32_t header = buffer->Position();
    buffer->WriteUInt16(0);
    int32_t words = 0;
    int32_t lastTag = -1;
    const int32_t fieldCount = type->FieldCount();
    // First pass: the header words. The data parts follow in a second pass over the same fields; the
    // children found in the first pass are remembered on the stack for the usual small struct.
    constexpr int32_t kRemembered = 32;
    MessageNode* found[kRemembered];
    for (int32_t i = 0; i < fieldCount; ++i)
    {
        SchemaField* field = type->FieldAt(i);
        MessageNode* child = ChildFor(node, field);
        if (i < kRemembered)
            found[i] = child;
        if (!Applicable(m_Schema, field, child))
            continue;
        // The header can only move forward through the tags, so an equal or lower tag cannot be
        // expressed. Only fields that take part are compared, and lastTag starts at -1 so that a
        // first tag of 0 needs no skip word.
        if (field->m_Tag <= lastTag)
            return false;
        // Tags 0 and then 3 leave a gap of 2, written as the word 3. The decoder stands at tag 1
        // by then and adds (3 + 1) / 2 to reach 3.
        int32_t gap = field->m_Tag - lastTag - 1;
        if (gap >= 1)
        {
            buffer->WriteUInt16(static_cast<uint16_t>(2 * gap - 1));
            // Skip words are counted too, because the decoder finds the start of the data parts
            // from this count.
            ++words;
        }
        buffer->WriteUInt16(HeaderWord(m_Schema, field, child));
        ++words;
        lastTag = field->m_Tag;
    }
    for (int32_t i = 0; i < fieldCount; ++i)
    {
        SchemaField* field = type->FieldAt(i);
        MessageNode* child = i < kRemembered ? found[i] : ChildFor(node, field);
        // These tests must give the same answers as in the first pass, so that the data parts
        // match the zero words one for one. The tree must therefore not change between the passes.
        if (Applicable(m_Schema, field, child) && HeaderWord(m_Schema, field, child) == kDataWord &&
            !EncodeData(field, child))
            return false;
    }
    int32_t end = buffer->Position();
    buffer->SetPosition(header);
    buffer->WriteUInt16(static_cast<uint16_t>(words));
    buffer->SetPosition(end);
    return true;
}

// One width byte serves the whole array, so a single 64-bit element widens all of them. Two
// elements, one of them 64-bit, give the byte 8 and two 8-byte values, a part of 17 bytes, from
// which DecodeArray gets (17 - 1) / 8 = 2 elements. An empty array is just the width byte 4.
void PackageCodec::EncodeIntegerArray(MessageNode* array)
{
    PackBuffer* buffer = m_Buffer;
    MessageTable* table = array->AsTable();
    const int32_t count = table->Count();
    bool wide = false;
    for (int32_t i = 0; i < count && !wide; ++i)
        wide = ElementAt(table, i)->IsInt64();
    buffer->WriteByte(wide ? 8 : 4);
    for (int32_t i = 0; i < count; ++i)
    {
        MessageNode* element = ElementAt(table, i);
        // When wide is false the scan has found no 64-bit element, so whatever reaches the last
        // branch is not an integer at all.
        if (wide)
            buffer->WriteInt64(element->AsLong());
        else if (element->IsInt32())
            buffer->WriteInt32(element->AsInteger());
        else
            RaiseElement("a 32-bit integer");
    }
}

// Writes one data part behind a length that does not include its own four bytes. Single booleans
// do not arrive here, as HeaderWord keeps them inline; integers do when they are negative, above
// kMaxInlineInteger or 64-bit.
bool PackageCodec::EncodeData(SchemaField* field, MessageNode* child)
{
    PackBuffer* buffer = m_Buffer;
    const int32_t lengthAt = buffer->Position();
    buffer->WriteInt32(0);
    const int32_t contentAt = buffer->Position();
    SchemaType* type = field->m_Type;
    if (field->m_IsArray)
    {
        MessageTable* table = child->AsTable();
        const int32_t count = table->Count();
        if (type == m_Schema->m_Integer)
            EncodeIntegerArray(child);
        else if (type == m_Schema->m_Boolean)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                MessageNode* element = ElementAt(table, i);
                if (!element->IsBool())
                    RaiseElement("a boolean");
                buffer->WriteByte(element->AsBool() ? 1 : 0);
            }
        }
        else if (type == m_Schema->m_String)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                MessageNode* element = ElementAt(table, i);
                if (!element->IsString())
                    RaiseElement("a string");
                int32_t elementAt = buffer->Position();
                buffer->WriteInt32(0);
                // The argument is evaluated before the call, so the text is already written when
                // PatchInt32 goes back to the length.
                PatchInt32(buffer, elementAt, buffer->WriteUtf8(dorvan::View(element->AsString())));
            }
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
            {
                MessageNode* element = ElementAt(table, i);
                int32_t elementAt = buffer->Position();
                buffer->WriteInt32(0);
                if (!EncodeStruct(type, element))
                    return false;
                // The 4 takes off the length field itself: an element starting at 100 whose
                // content ends at 110 gets the length 6.
                PatchInt32(buffer, elementAt, buffer->Position() - elementAt - 4);
            }
        }
    }
    else if (type == m_Schema->m_String)
        buffer->WriteUtf8(dorvan::View(child->AsString()));
    else if (type == m_Schema->m_Integer)
    {
        // The node's kind picks the width, and the resulting part length of 8 or 4 tells
        // DecodeData which kind to restore.
        if (child->IsInt64())
            buffer->WriteInt64(child->AsLong());
        else
            buffer->WriteInt32(child->AsInteger());
    }
    else if (!EncodeStruct(type, child))
        return false;
    PatchInt32(buffer, lengthAt, buffer->Position() - contentAt);
    return true;
}

// The first run doubles as a measurement, because the position keeps advancing past the end. The
// last buffer tried stays the codec's current one, even when the result is null.
PackBuffer* PackageCodec::EncodeToNew(SchemaType* type, MessageNode* node)
{
    PackBuffer* buffer = PackBuffer::New(PackBuffer::kStandardSize);
    m_Buffer = buffer;
    if (EncodeStruct(type, node) && !buffer->Overflowed())
        return buffer;
    int32_t needed = buffer->Position();
    // A position still inside the buffer means that the encoding itself failed, which more room
    // would not change. Past the end, the size reached decides the second buffer: 2051 becomes
    // 2056.
    if (needed <= buffer->End() || needed > PackBuffer::kMaxSize)
        return nullptr;
    buffer = PackBuffer::New(RoundUp8(needed));
    m_Buffer = buffer;
    return EncodeStruct(type, node) && !buffer->Overflowed() ? buffer : nullptr;
}

PackBuffer* PackageCodec::EncodeToNew(std::u16string_view typeName, MessageNode* node)
{
    return EncodeToNew(m_Schema->GetType(typeName), node);
}

// Starts at the position the buffer already has and makes no second attempt. After false the
// buffer may hold part of an encoding.
bool PackageCodec::EncodeToNew(SchemaType* type, MessageNode* node, PackBuffer* buffer)
{
    if (!buffer)
        return false;
    m_Buffer = buffer;
    return EncodeStruct(type, node) && !buffer->Overflowed();
}

// ---- decoding

MessageNode* PackageCodec::Decode(SchemaType* type)
{
    if (!m_Buffer)
        return nullptr;
    return DecodeStruct(type);
}

MessageNode* PackageCodec::Decode(std::u16string_view typeName)
{
    return Decode(m_Schema->GetType(typeName));
}

// Reading starts at the buffer's position, not at its start. A buffer that was just written must
// first be moved back with SetPosition; Reset would also lower the high-water mark and leave
// nothing to read.
MessageNode* PackageCodec::Decode(SchemaType* type, PackBuffer* buffer)
{
    if (!buffer)
        return nullptr;
    m_Buffer = buffer;
    return DecodeStruct(type);
}

// Goes through the header twice, first for the inline values and then for the data parts, which
// lie behind the whole header. Inline fields are therefore added to the result before the others,
// whatever their tags.
MessageNode* PackageCodec::DecodeStruct(SchemaType* type)
{
    if (!type || IsBuiltin(type))
        return nullptr;
    PackBuffer* buffer = m_Buffer;
    if (!buffer->CanRead(2))
        return nullptr;
    const int32_t words = buffer->ReadInt16();
    // The words are read through a raw pointer without checks of its own, so the whole header must
    // be present before that.
    if (words > 0 && !buffer->CanRead(2 * words))
        return nullptr;
    const int32_t headerAt = buffer->Position();
    const uint8_t* header = buffer->Bytes()->Data() + headerAt;
    // The position moves to the first data part. A count of zero or below has no words, so it
    // stays right behind the count and the result is an empty node.
    buffer->SetPosition(headerAt + 2 * std::max(words, 0));
    auto wordAt = [header](int32_t i) { return static_cast<uint16_t>(header[2 * i] | (header[2 * i + 1] << 8)); };

    MessageNode* result = MessageNode::New();
    int32_t tag = 0;
    for (int32_t i = 0; i < words; ++i)
    {
        uint16_t word = wordAt(i);
        if (word == kDataWord)
        {
            ++tag;
            continue;
        }
        if (word & 1)
        {
            tag += (word + 1) / 2;
            continue;
        }
        // Only single integers and booleans are written inline, so an inline word for an array or
        // an unknown tag is malformed.
        SchemaField* field = type->FieldByTag(tag);
        if (!field || field->m_IsArray)
            return nullptr;
        MessageNode* child;
        if (field->m_Type && field->m_Type == m_Schema->m_Integer)
            child = MessageNode::FromInt32(word / 2 - 1);
        else if (field->m_Type && field->m_Type == m_Schema->m_Boolean)
            child = MessageNode::FromBool(word != 2);
        else
            return nullptr;
        result->AddNew(field->m_Name, child);
        ++tag;
    }
    // The data parts, in the order of the data words.
    tag = 0;
    // The tag count starts over, and inline words merely advance it, so each data word meets the
    // field it belongs to.
    for (int32_t i = 0; i < words; ++i)
    {
        uint16_t word = wordAt(i);
        if (word & 1)
        {
            tag += (word + 1) / 2;
            continue;
        }
        if (word == kDataWord)
        {
            SchemaField* field = type->FieldByTag(tag);
            if (!field)
                return nullptr;
            if (!field->m_Type)
            {
                // A field whose type never resolved: its data part is skipped.
                if (!buffer->CanRead(4))
                    return nullptr;
                const int32_t length = buffer->ReadInt32();
                // CanRead also refuses a negative length, so Skip cannot move backwards.
                if (!buffer->CanRead(length))
                    return nullptr;
                buffer->Skip(length);
                ++tag;
                continue;
            }
            MessageNode* child = DecodeData(field);
            if (!child)
                return nullptr;
            result->AddNew(field->m_Name, child);
        }
        ++tag;
    }
    return result;
}

MessageNode* PackageCodec::DecodeData(SchemaField* field)
{
    PackBuffer* buffer = m_Buffer;
    if (!buffer->CanRead(4))
        return nullptr;
    const int32_t length = buffer->ReadInt32();
    SchemaType* type = field->m_Type;
    if (field->m_IsArray)
        return DecodeArray(field, length);
    if (type == m_Schema->m_Integer)
    {
        if (length == 8 && buffer->CanRead(8))
            return MessageNode::FromInt64(buffer->ReadInt64());
        if (length == 4 && buffer->CanRead(4))
            return MessageNode::FromInt32(buffer->ReadInt32());
        return nullptr;
    }
    // A single boolean is written inline as 2 or 4, so a data part for one is malformed.
    if (type == m_Schema->m_Boolean)
        return nullptr;
    if (type == m_Schema->m_String)
    {
        // The check has to come first, because the bytes are taken straight from the array and not
        // through the bounded read methods.
        if (!buffer->CanRead(length))
            return nullptr;
        const char* bytes = reinterpret_cast<const char*>(buffer->Bytes()->Data() + buffer->Position());
        buffer->Skip(length);
        return MessageNode::FromString(dorvan::NewStringUtf8(std::string_view(bytes, length)));
    }
    // A nested struct reads its own header and data parts, which must lie within its data part.
    if (length < 0 || !buffer->CanRead(length))
        return nullptr;
    return DecodeStruct(type);
}

MessageNode* PackageCodec::DecodeArray(SchemaField* field, int32_t length)
{
    PackBuffer* buffer = m_Buffer;
    SchemaType* type = field->m_Type;
    MessageNode* array = MessageNode::New();  // stays kind none without elements
    if (type == m_Schema->m_Integer)
    {
        if (!buffer->CanRead(1))
            return nullptr;
        const int32_t width = buffer->ReadByte();
        // The width comes from the data, so zero is caught before the division. Any other width
        // than 4 or 8 is refused once there is an element to read.
        const int32_t count = width == 0 || length < 1 ? 0 : (length - 1) / width;
        if (count > 0 && width != 4 && width != 8)
            return nullptr;
        if (!buffer->CanRead(static_cast<int64_t>(count) * width))
            return nullptr;
        for (int32_t i = 0; i < count; ++i)
            array->Append(width == 8 ? MessageNode::FromInt64(buffer->ReadInt64())
                                     : MessageNode::FromInt32(buffer->ReadInt32()));
        return array;
    }
    if (type == m_Schema->m_Boolean)
    {
        // Checking the whole part up front lets missing bytes end in null, where ReadByte would
        // raise.
        if (length > 0 && !buffer->CanRead(length))
            return nullptr;
        for (int32_t i = 0; i < length; ++i)
            array->Append(MessageNode::FromBool(buffer->ReadByte() != 0));
        return array;
    }
    // Strings and structs: elements each behind their own 32-bit length until the part's length is used.
    int64_t remaining = length;
    while (remaining > 0)
    {
        if (!buffer->CanRead(4))
            return nullptr;
        const int32_t size = buffer->ReadInt32();
        if (size < 0)
            return nullptr;
        if (type == m_Schema->m_String)
        {
            if (!buffer->CanRead(size))
                return nullptr;
            const char* bytes = reinterpret_cast<const char*>(buffer->Bytes()->Data() + buffer->Position());
            buffer->Skip(size);
            array->Append(MessageNode::FromString(dorvan::NewStringUtf8(std::string_view(bytes, size))));
        }
        else
        {
            MessageNode* element = DecodeStruct(type);
            if (!element)
                return nullptr;
            // The encoder writes no separate key, so the key is taken from the decoded element
            // itself.
            if (field->m_KeyName)
            {
                // Elements are stored under their own key child; one without it raises.
                MessageNode* keyChild = element->Get(dorvan::View(field->m_KeyName));
                dorvan::Object* key = keyChild ? ElementKey(keyChild) : nullptr;
                if (!key)
                    dorvan::Raise<dorvan::KeyNotFoundException>(
                        ("An element of the keyed array '" + dorvan::ToUtf8(field->m_Name) + "' has no key '" +
                         dorvan::ToUtf8(field->m_KeyName) + "'.")
                            .c_str());
                array->SetChild(key, element);
            }
            else
                array->Append(element);
        }
        // Each element uses up its size and the 4 bytes of its length: the texts "ab" and "c" make
        // a part of 11, which goes to 5 and then 0. The sum is 64-bit because a size near
        // INT32_MAX plus 4 would not fit in 32 bits.
        remaining -= static_cast<int64_t>(size) + 4;
    }
    return array;
}

// The registered names differ from those of the C++ members, so renaming a member leaves the name
// given to the runtime unchanged.
DORVAN_DEFINE_CLASS(PackageCodec, "GameNet", "PackageCodec", "Assembly-CSharp", dorvan::Object)
{
    c.Field("schema", &PackageCodec::m_Schema, dorvan::kFieldPrivate);
    c.Field("buffer", &PackageCodec::m_Buffer, dorvan::kFieldPrivate);
    c.Constructor<&PackageCodec::Ctor>();
}
}  // namespace GameNet
