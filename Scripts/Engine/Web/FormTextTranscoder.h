#pragma once

// The byte escaping behind web forms: URL encoding of field bytes for URL-encoded bodies, the
// quoted-printable ("Q") encoding of texts placed in RFC 2047 encoded words in multipart headers, and
// the plain printable 7-bit test. Nothing here calls the engine.

#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
class Encoding;
}

namespace VornaEngine
{
class FormTextTranscoder : public dorvan::Object
{
    DORVAN_CLASS(FormTextTranscoder)
public:
    // Every byte outside letters, digits and "-._~" becomes "%XX"; a space becomes "+".
    static dorvan::Array<uint8_t>* UrlEncode(dorvan::Array<uint8_t>* bytes);
    // The text's bytes under the encoding, escaped for an encoded word: letters, digits and "!*+-/"
    // stay, a space becomes "_", every other byte "=XX"; returned as ASCII text.
    static dorvan::String* QuotedPrintableEncode(dorvan::String* text, dorvan::Encoding* encoding);
    // No byte below 0x20 or above 0x7E.
    static bool IsSevenBitClean(dorvan::Array<uint8_t>* bytes);
    static bool IsSevenBitClean(dorvan::String* text, dorvan::Encoding* encoding);

    static dorvan::Array<uint8_t>* EscapeBytes(dorvan::Array<uint8_t>* input, uint8_t escape, uint8_t space,
                                               dorvan::Array<uint8_t>* forbidden, bool quotedPrintableDigits);
    static dorvan::Array<uint8_t>* ByteToHexDigits(uint8_t value, dorvan::Array<uint8_t>* digits);
    static bool ContainsByte(dorvan::Array<uint8_t>* bytes, uint8_t value);

    // Built once, on first use, from fixed texts in the default (ASCII) encoding.
    static dorvan::Array<uint8_t>* s_QuotedPrintableDigits;
    static dorvan::Array<uint8_t>* s_UrlDigits;
    static dorvan::Array<uint8_t>* s_UrlForbidden;
    static dorvan::Array<uint8_t>* s_QuotedPrintableForbidden;

    static constexpr uint8_t kUrlEscape = 0x25;              // '%'
    static constexpr uint8_t kUrlSpace = 0x2B;               // '+'
    static constexpr uint8_t kQuotedPrintableEscape = 0x3D;  // '='
    static constexpr uint8_t kQuotedPrintableSpace = 0x5F;   // '_'

private:
    static void EnsureTables();
    static bool IsSevenBitCleanBytes(dorvan::Array<uint8_t>* bytes) { return IsSevenBitClean(bytes); }
    static bool IsSevenBitCleanText(dorvan::String* text, dorvan::Encoding* encoding)
    {
        return IsSevenBitClean(text, encoding);
    }
};
}  // namespace VornaEngine
