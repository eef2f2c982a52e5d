#pragma once

// The JSON reader and writer of the native toolkit bridge: objects decode into dictionaries of string
// to object, arrays into lists of objects, numbers into 64-bit integers (or doubles when their text has
// a point). It reports no failure position: what breaks off reads as null, a member that fails as a
// null member, an unterminated string as what was read. Only a malformed unicode escape raises
// (FormatException). The writer writes every value, those without a JSON form as strings.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Network/Json/JsonToken.h"

namespace GameNet
{
class JsonStreamCodec : public dorvan::Object
{
    DORVAN_CLASS(JsonStreamCodec)
public:
    // A null text raises ArgumentNullException.
    static dorvan::Object* Deserialize(dorvan::String* text);
    static dorvan::Object* DeserializeOrNull(dorvan::String* text);

    static dorvan::String* Serialize(dorvan::Object* value);
    static dorvan::String* SerializeText(dorvan::Object* value);
};
}  // namespace GameNet
