/*
 * Conversions read a text one code point at a time through DecodeUtf8 or DecodeUtf16, which report
 * how many units to skip and whether they were well formed. The callers decide what an invalid
 * result means: replace it, fail, or treat it leniently. ASCII takes a short path in the loops
 * over whole texts. UTF-8 output is measured first and then written without bounds checks, so
 * Utf8Length and WriteUtf8 must agree on the width of every input, lone surrogates included.
 */
#include "Platform/Unicode/Unicode.h"

namespace unicode
{
namespace
{
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateLast = 0xDFFF;

bool IsSurrogate(char32_t value)
{
    return value >= kHighSurrogateFirst && value <= kSurrogateLast;
}

bool IsScalarValue(char32_t value)
{
    return value <= kMaxCodePoint && !IsSurrogate(value);
}

size_t Utf8Width(char32_t codePoint)
{
    // Surrogates count as three bytes, the same as U+FFFD, which is why replacing or keeping one
    // gives the same length.
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// The bytes of the sequence that lead starts; 0 when lead cannot start one.
uint32_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 80..BF only continue a sequence, and C0 and C1 could only start overlong forms of ASCII.
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    // F5 and above would encode values past U+10FFFF. F4 can also do so, as in F4 90 80 80, which
    // DecodeUtf8 rejects after assembling the value.
    return lead < 0xF5 ? 4 : 0;
}

// Writes the UTF-8 bit pattern of any value up to U+10FFFF, surrogates included.
size_t EncodeUtf8Bits(char32_t value, char* out)
{
    static constexpr unsigned char kLeadMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    const size_t length = Utf8Width(value);
    // Filled from the back, six bits a byte, until the bits left fit beside the lead mark. U+20AC
    // has length 3: AC is written, then 82, and the remaining 2 joins E0 to make E2.
    for (size_t i = length - 1; i > 0; --i)
    {
        out[i] = static_cast<char>(0x80 | (value & 0x3F));
        value >>= 6;
    }
    out[0] = static_cast<char>(kLeadMark[length] | value);
    return length;
}

// out holds Utf8Length(text) bytes. A lone surrogate becomes U+FFFD, or its own bit pattern when kept;
// both take three bytes.
void WriteUtf8(std::u16string_view text, char* out, bool keepLoneSurrogates)
{
    for (size_t at = 0; at < text.size();)
    {
        if (text[at] < 0x80)
        {
            *out++ = static_cast<char>(text[at++]);
            continue;
        }
        const Decoded decoded = DecodeUtf16(text.substr(at));
        // Only a lone surrogate decodes as invalid, and it is a single unit, so text[at] is its
        // whole value. Kept, D800 is written as ED A0 80.
        out += EncodeUtf8Bits(decoded.valid || !keepLoneSurrogates ? decoded.codePoint : text[at], out);
        at += decoded.length;
    }
}
} // namespace

Decoded DecodeUtf8(std::string_view text)
{
    static constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // The least code point of each length: below it the form is overlong.
    static constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(0);
    const uint32_t length = Utf8SequenceLength(lead);
    if (length == 0)
        return {kReplacementCharacter, 1, false};
    // The mask strips the length mark from the lead byte. For E2 82 AC this gives 2, then 82 hex,
    // then 20AC hex.
    char32_t codePoint = lead & kLeadBits[length];
    for (uint32_t i = 1; i < length; ++i)
    {
        // Only the i bytes that fitted are consumed, so the offending byte is read afresh. E2 82
        // 41 gives an invalid result of length 2, and 41 is then decoded as a letter.
        if (i >= text.size() || (byteAt(i) & 0xC0) != 0x80)
            return {kReplacementCharacter, i, false};
        codePoint = codePoint << 6 | (byteAt(i) & 0x3F);
    }
    // Checked on the assembled value: E0 80 80 gives 0, below the 800 hex that three bytes need,
    // and ED A0 80 gives the surrogate D800.
    if (codePoint < kShortest[length] || !IsScalarValue(codePoint))
        return {kReplacementCharacter, length, false};
    return {codePoint, length, true};
}

Decoded DecodeUtf16(std::u16string_view text)
{
    const char32_t unit = text[0];
    if (!IsSurrogate(unit))
        return {unit, 1, true};
    // Each half carries ten bits above 10000 hex. D83D DE00 gives 3D << 10 = F400, plus 200, plus
    // 10000: U+1F600. A low surrogate in front, or a high one without a low after it, falls
    // through as invalid.
    if (unit < kLowSurrogateFirst && text.size() >= 2 && text[1] >= kLowSurrogateFirst && text[1] <= kSurrogateLast)
        return {0x10000 + ((unit - kHighSurrogateFirst) << 10) + (text[1] - kLowSurrogateFirst), 2, true};
    return {kReplacementCharacter, 1, false};
}

size_t EncodeUtf8(char32_t codePoint, char* out)
{
    return EncodeUtf8Bits(IsScalarValue(codePoint) ? codePoint : kReplacementCharacter, out);
}

size_t EncodeUtf16(char32_t codePoint, char16_t* out)
{
    if (!IsScalarValue(codePoint))
        codePoint = kReplacementCharacter;
    if (codePoint < 0x10000)
    {
        out[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    // The reverse of DecodeUtf16: 1F600 less 10000 is F600, whose top ten bits 3D give D83D and
    // low ten bits 200 give DE00.
    codePoint -= 0x10000;
    out[0] = static_cast<char16_t>(kHighSurrogateFirst + (codePoint >> 10));
    out[1] = static_cast<char16_t>(kLowSurrogateFirst + (codePoint & 0x3FF));
    return 2;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();)
    {
        if (static_cast<unsigned char>(text[at]) < 0x80)
        {
            ++at;
            continue;
        }
        const Decoded decoded = DecodeUtf8(text.substr(at));
        if (!decoded.valid)
            return false;
        at += decoded.length;
    }
    return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string& out, OnInvalid onInvalid)
{
    // Up to three bytes make one unit, four make two, and an ill-formed sequence of at least one
    // byte makes one U+FFFD. The unchecked writes below rely on this bound.
    out.resize(text.size());  // never more units than bytes
    char16_t* const begin = out.data();
    char16_t* write = begin;
    for (size_t at = 0; at < text.size();)
    {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80)
        {
            *write++ = byte;
            ++at;
            continue;
        }
        const Decoded decoded = DecodeUtf8(text.substr(at));
        if (!decoded.valid && onInvalid != OnInvalid::kReplace)
        {
            // The lead's announced length is compared with the bytes left: "A" followed by E2 82
            // needs 3 and has 2, so the result is "A". A byte that cannot start a sequence has
            // length 0 and fails instead.
            if (onInvalid == OnInvalid::kLenient && Utf8SequenceLength(byte) > text.size() - at)
                break;  // cut off by the end of the text: dropped
            out.clear();
            return false;
        }
        write += EncodeUtf16(decoded.codePoint, write);
        at += decoded.length;
    }
    out.resize(static_cast<size_t>(write - begin));
    return true;
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out, OnInvalid onInvalid)
{
    out.clear();
    // The whole text is checked before anything is written, so a failure leaves out empty as
    // cleared above.
    if (onInvalid == OnInvalid::kFail)
    {
        for (size_t at = 0; at < text.size();)
        {
            const Decoded decoded = DecodeUtf16(text.substr(at));
            if (!decoded.valid)
                return false;
            at += decoded.length;
        }
    }
    out.resize(Utf8Length(text));
    WriteUtf8(text, out.data(), onInvalid == OnInvalid::kLenient);
    return true;
}

size_t Utf8Length(std::u16string_view text)
{
    size_t length = 0;
    for (size_t at = 0; at < text.size();)
    {
        if (text[at] < 0x80)
        {
            ++length;
            ++at;
            continue;
        }
        const Decoded decoded = DecodeUtf16(text.substr(at));
        // An invalid result carries U+FFFD, so a lone surrogate adds 3, matching WriteUtf8 in both
        // of its modes.
        length += Utf8Width(decoded.codePoint);
        at += decoded.length;
    }
    return length;
}

void WriteUtf8(std::u16string_view text, char* out)
{
    WriteUtf8(text, out, false);
}
} // namespace unicode
