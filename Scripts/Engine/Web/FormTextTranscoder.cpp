#include "Scripts/Engine/Web/FormTextTranscoder.h"

#include "Platform/Dorvan/CoreLibrary/MemoryStream.h"
#include "Platform/Dorvan/CoreLibrary/TextEncoding.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::Array;
using dorvan::Encoding;
using dorvan::MemoryStream;
using dorvan::String;

dorvan::Array<uint8_t>* FormTextTranscoder::s_QuotedPrintableDigits;
dorvan::Array<uint8_t>* FormTextTranscoder::s_UrlDigits;
dorvan::Array<uint8_t>* FormTextTranscoder::s_UrlForbidden;
dorvan::Array<uint8_t>* FormTextTranscoder::s_QuotedPrintableForbidden;

DORVAN_DEFINE_CLASS(FormTextTranscoder, "VornaEngine", "FormTextTranscoder", kEngineAssemblyName, dorvan::Object)
{
    c.StaticField("quotedPrintableDigits", &FormTextTranscoder::s_QuotedPrintableDigits, dorvan::kFieldPrivate);
    c.StaticField("urlDigits", &FormTextTranscoder::s_UrlDigits, dorvan::kFieldPrivate);
    c.StaticField("urlForbidden", &FormTextTranscoder::s_UrlForbidden, dorvan::kFieldPrivate);
    c.StaticField("quotedPrintableForbidden", &FormTextTranscoder::s_QuotedPrintableForbidden, dorvan::kFieldPrivate);
    c.Method<&FormTextTranscoder::UrlEncode>("UrlEncode");
    c.Method<&FormTextTranscoder::QuotedPrintableEncode>("QuotedPrintableEncode");
    c.Method<&FormTextTranscoder::IsSevenBitCleanBytes>("IsSevenBitClean");
    c.Method<&FormTextTranscoder::IsSevenBitCleanText>("IsSevenBitClean");
    c.Method<&FormTextTranscoder::EscapeBytes>("EscapeBytes");
    c.Method<&FormTextTranscoder::ByteToHexDigits>("ByteToHexDigits");
    c.Method<&FormTextTranscoder::ContainsByte>("ContainsByte");
}

namespace
{
// The printable ASCII characters that may not stand for themselves. URL-encoded bodies keep only the
// unreserved characters of RFC 3986; an RFC 2047 encoded word in a phrase keeps letters, digits and
// "!*+-/", and "=", "?" and "_" are its escape, delimiter and space.
constexpr const char* kUrlForbiddenText = "!\"#$%&'()*+,/:;<=>?@[\\]^`{|}";
constexpr const char* kQuotedPrintableForbiddenText = "\"#$%&'(),.:;<=>?@[\\]^_`{|}~";
constexpr const char* kHexDigitsText = "0123456789ABCDEF";

Array<uint8_t>* AsciiBytes(const char* text)
{
    return Encoding::ASCII()->GetBytes(dorvan::NewStringUtf8(text));
}
}  // namespace

void FormTextTranscoder::EnsureTables()
{
    if (s_QuotedPrintableForbidden != nullptr)
        return;
    s_QuotedPrintableDigits = AsciiBytes(kHexDigitsText);
    s_UrlDigits = AsciiBytes(kHexDigitsText);
    s_UrlForbidden = AsciiBytes(kUrlForbiddenText);
    s_QuotedPrintableForbidden = AsciiBytes(kQuotedPrintableForbiddenText);
}

Array<uint8_t>* FormTextTranscoder::ByteToHexDigits(uint8_t value, Array<uint8_t>* digits)
{
    dorvan::NullCheck(digits);
    Array<uint8_t>* pair = dorvan::NewArrayOf<uint8_t>(2);
    (*pair)[0] = (*digits)[value / 16];
    (*pair)[1] = (*digits)[value % 16];
    return pair;
}

bool FormTextTranscoder::ContainsByte(Array<uint8_t>* bytes, uint8_t value)
{
    dorvan::NullCheck(bytes);
    for (size_t i = 0; i < bytes->Length(); ++i)
        if (bytes->Data()[i] == value)
            return true;
    return false;
}

Array<uint8_t>* FormTextTranscoder::EscapeBytes(Array<uint8_t>* input, uint8_t escape, uint8_t space,
                                                Array<uint8_t>* forbidden, bool quotedPrintableDigits)
{
    dorvan::NullCheck(input);
    EnsureTables();
    Array<uint8_t>* digits = quotedPrintableDigits ? s_QuotedPrintableDigits : s_UrlDigits;
    const size_t capacity = input->Length() * 2;
    MemoryStream* stream = MemoryStream::New(capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity));
    struct DisposeOnExit
    {
        MemoryStream* stream;
        ~DisposeOnExit() { stream->Dispose(); }
    } disposer{stream};
    for (size_t i = 0; i < input->Length(); ++i)
    {
        const uint8_t b = input->Data()[i];
        if (b == 0x20)
        {
            stream->WriteByte(space);
        }
        else if (b < 0x20 || b > 0x7E || ContainsByte(forbidden, b))
        {
            stream->WriteByte(escape);
            stream->Write(ByteToHexDigits(b, digits));
        }
        else
        {
            stream->WriteByte(b);
        }
    }
    return stream->ToArray();
}

Array<uint8_t>* FormTextTranscoder::UrlEncode(Array<uint8_t>* bytes)
{
    EnsureTables();
    return EscapeBytes(bytes, kUrlEscape, kUrlSpace, s_UrlForbidden, false);
}

String* FormTextTranscoder::QuotedPrintableEncode(String* text, Encoding* encoding)
{
    dorvan::NullCheck(text);
    dorvan::NullCheck(encoding);
    EnsureTables();
    Array<uint8_t>* escaped = EscapeBytes(encoding->GetBytes(text), kQuotedPrintableEscape, kQuotedPrintableSpace,
                                          s_QuotedPrintableForbidden, true);
    return Encoding::ASCII()->GetString(escaped);
}

bool FormTextTranscoder::IsSevenBitClean(Array<uint8_t>* bytes)
{
    dorvan::NullCheck(bytes);
    for (size_t i = 0; i < bytes->Length(); ++i)
        if (bytes->Data()[i] < 0x20 || bytes->Data()[i] > 0x7E)
            return false;
    return true;
}

bool FormTextTranscoder::IsSevenBitClean(String* text, Encoding* encoding)
{
    dorvan::NullCheck(text);
    dorvan::NullCheck(encoding);
    return IsSevenBitClean(encoding->GetBytes(text));
}
}  // namespace VornaEngine
