#pragma once

// The line-oriented parser of schema texts:
//
//   .Slot {                 a type (a leading point: the name as written)
//       id 0 : integer      one field per line: name, tag, colon, type ("*T" an array, "*T(key)" keyed)
//   }
//   login 5 {               a protocol: name and tag
//       request { ... }     its request type, named "login.request"
//       response { ... }
//   }
//
// A field is read only from a line of its own; types nest at most one level inside another type, and
// a nested type without a point is named after its parent ("Parent.Child"). A field or protocol tag that
// is no decimal number in range, or a duplicate field tag or name, raises ArgumentException and ends
// the parse.

#include "Platform/Dorvan/Runtime.h"

#include <string_view>

namespace GameNet
{
class ProtocolSchema;
class SchemaField;
class SchemaProtocol;
class SchemaType;

class SchemaParser : public dorvan::Object
{
    DORVAN_CLASS(SchemaParser)
public:
    static constexpr std::u16string_view kSeparator = u".";
    static constexpr std::u16string_view kRequestSuffix = u".request";
    static constexpr std::u16string_view kResponseSuffix = u".response";

    ProtocolSchema* m_Schema;
    dorvan::String* m_Text;  // the normalized text, which the parse reads in place
    SchemaProtocol* m_Protocol;  // the open protocol
    SchemaType* m_Current;
    SchemaType* m_Parent;  // the one saved enclosing type

    static void Parse(ProtocolSchema* schema, dorvan::String* text);

    // Carriage returns removed, blanks trimmed at both ends.
    static dorvan::String* Normalize(dorvan::String* text);
    // The field of one line, or null when the line does not read as name, tag and type.
    static SchemaField* ParseFieldLine(ProtocolSchema* schema, std::u16string_view line);
    // The field-line rewrite: comments dropped, the colon and every run of blanks made one blank.
    static std::u16string RewriteFieldLine(std::u16string_view line);
    // A protocol head "name tag"; null when it does not split into exactly two parts.
    static SchemaProtocol* ParseProtocolHead(std::u16string_view head);

    void Ctor() {}

private:
    void Run(std::u16string_view text);
    void OpenBlock(std::u16string_view head);
    void CloseBlock();
    SchemaType* NewType(std::u16string_view blockName);
    void AttachToProtocol(SchemaType* type);
};
}  // namespace GameNet
