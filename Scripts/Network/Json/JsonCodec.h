#pragma once

// The JSON reader and writer of the SMS-verification binding: objects decode into hash tables, arrays
// into lists of objects and numbers into doubles. A value that cannot start where one is due fails the
// decode (the position is kept for diagnostics); an object or array that breaks off reads as null in
// its place. A malformed number or unicode escape raises FormatException out of Decode.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Network/Json/JsonToken.h"

#include <string_view>

namespace dorvan
{
class Hashtable;
class StringBuilder;
template<class T>
class List;
}  // namespace dorvan

namespace GameNet
{
class JsonCodec : public dorvan::Object
{
    DORVAN_CLASS(JsonCodec)
public:
    static dorvan::Object* Decode(dorvan::String* text);
    static dorvan::Hashtable* DecodeTable(dorvan::String* text);
    static dorvan::List<dorvan::Object*>* DecodeList(dorvan::String* text);

    // Null when some part of the value has no JSON form here.
    static dorvan::String* Encode(dorvan::Object* value);
    static dorvan::String* ToJson(dorvan::Hashtable* table);
    static dorvan::String* ToJson(dorvan::List<dorvan::Object*>* list);
    // Appends a hash table or a list; false for any other value.
    static bool EncodeContainer(dorvan::Object* value, dorvan::StringBuilder* builder);

    static bool LastDecodeSucceeded();
    static int32_t LastErrorIndex();
    // The last decoded text from five units before the error to fifteen after it.
    static dorvan::String* LastErrorSnippet();

    // The token step: skips white space, then reads the token at the position and moves past it;
    // LookAhead leaves the position alone.
    static JsonTokenKind NextToken(std::u16string_view text, int32_t& position);
    static JsonTokenKind LookAhead(std::u16string_view text, int32_t position);

    // Writes the string quoted, with the JSON escapes and \u escapes for units outside 32..126.
    static void EncodeString(std::u16string_view text, dorvan::StringBuilder* builder);

    static int32_t s_LastErrorIndex;
    static dorvan::String* s_LastDecode;
};
}  // namespace GameNet
