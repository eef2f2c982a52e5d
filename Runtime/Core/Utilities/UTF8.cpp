#include "Runtime/Core/Utilities/UTF8.h"

namespace
{
enum ConversionResult
{
    kConversionOK = 0,
    kSourceExhausted = 1, // the source ends inside a sequence
    kTargetExhausted = 2, // the output is full
    kSourceIllegal = 3,
};

const uint32_t kReplacementCharacter = 0xFFFD;
const uint32_t kMaxCodePoint = 0x10FFFF;
const uint32_t kHighSurrogateStart = 0xD800, kHighSurrogateEnd = 0xDBFF;
const uint32_t kLowSurrogateStart = 0xDC00, kLowSurrogateEnd = 0xDFFF;

// Continuation bytes that follow a lead byte (lead bytes that are never legal are rejected before
// this table is consulted).
int TrailingBytesForLead(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    return 3;
}

// Checks the continuation bytes of one sequence, with the narrower second-byte ranges that exclude
// overlong forms, encoded surrogates and code points above U+10FFFF.
bool IsLegalSequence(const uint8_t* sequence, int length)
{
    for (int i = 1; i < length; ++i)
        if (sequence[i] < 0x80 || sequence[i] > 0xBF)
            return false;
    if (length < 2)
        return true;
    uint8_t second = sequence[1];
    switch (sequence[0])
    {
        case 0xE0: return second >= 0xA0;
        case 0xED: return second < 0xA0;
        case 0xF0: return second >= 0x90;
        case 0xF4: return second < 0x90;
        default: return true;
    }
}

ConversionResult ConvertUTF8toUTF16Lenient(const uint8_t* source, const uint8_t* sourceEnd,
                                           uint16_t* target, uint16_t* targetEnd, int& written)
{
    // Subtracted after accumulating (code << 6) + byte over a sequence, by sequence length - 1.
    static const uint32_t kOffsets[4] = { 0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u };

    uint16_t* const targetStart = target;
    ConversionResult result = kConversionOK;
    while (source < sourceEnd)
    {
        uint8_t lead = *source;
        if ((lead >= 0x80 && lead <= 0xC1) || lead > 0xF4)
        {
            result = kSourceIllegal;
            break;
        }
        int trailing = TrailingBytesForLead(lead);
        if (trailing >= sourceEnd - source)
        {
            result = kSourceExhausted;
            break;
        }
        if (!IsLegalSequence(source, trailing + 1))
        {
            result = kSourceIllegal;
            break;
        }

        uint32_t code = 0;
        for (int i = 0; i <= trailing; ++i)
            code = (code << 6) + source[i];
        code -= kOffsets[trailing];

        if ((code >= kHighSurrogateStart && code <= kLowSurrogateEnd) || code > kMaxCodePoint)
            code = kReplacementCharacter;

        if (code <= 0xFFFF)
        {
            if (target >= targetEnd)
            {
                result = kTargetExhausted;
                break;
            }
            *target++ = static_cast<uint16_t>(code);
        }
        else
        {
            if (targetEnd - target < 2)
            {
                result = kTargetExhausted;
                break;
            }
            code -= 0x10000;
            *target++ = static_cast<uint16_t>((code >> 10) + kHighSurrogateStart);
            *target++ = static_cast<uint16_t>((code & 0x3FF) + kLowSurrogateStart);
        }
        source += trailing + 1;
    }
    written = static_cast<int>(target - targetStart);
    return result;
}

ConversionResult ConvertUTF16toUTF8Lenient(const uint16_t* source, const uint16_t* sourceEnd,
                                           uint8_t* target, uint8_t* targetEnd, int& written)
{
    static const uint8_t kFirstByteMark[5] = { 0x00, 0x00, 0xC0, 0xE0, 0xF0 };

    uint8_t* const targetStart = target;
    ConversionResult result = kConversionOK;
    while (source < sourceEnd)
    {
        uint32_t code = *source;
        int consumed = 1;
        if (code >= kHighSurrogateStart && code <= kHighSurrogateEnd && sourceEnd - source >= 2)
        {
            uint32_t low = source[1];
            if (low >= kLowSurrogateStart && low <= kLowSurrogateEnd)
            {
                code = ((code - kHighSurrogateStart) << 10) + (low - kLowSurrogateStart) + 0x10000;
                consumed = 2;
            }
        }

        int length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (targetEnd - target < length)
        {
            result = kTargetExhausted;
            break;
        }
        for (int i = length - 1; i > 0; --i)
        {
            target[i] = static_cast<uint8_t>((code & 0x3F) | 0x80);
            code >>= 6;
        }
        target[0] = static_cast<uint8_t>(code | kFirstByteMark[length]);
        target += length;
        source += consumed;
    }
    written = static_cast<int>(target - targetStart);
    return result;
}
}

bool ConvertUTF8toUTF16(const char* source, int sourceLength, uint16_t* output, int& outLength)
{
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(source);
    int written = 0;
    ConversionResult result = ConvertUTF8toUTF16Lenient(begin, begin + sourceLength, output, output + sourceLength, written);
    if (result == kSourceIllegal)
    {
        outLength = 0;
        return false;
    }
    outLength = written;
    return true;
}

bool ConvertUTF16toUTF8(const uint16_t* source, int sourceCount, char* output, int& outLength)
{
    uint8_t* begin = reinterpret_cast<uint8_t*>(output);
    int written = 0;
    ConversionResult result = ConvertUTF16toUTF8Lenient(source, source + sourceCount, begin, begin + sourceCount * 4, written);
    if (result == kSourceIllegal)
    {
        outLength = 0;
        return false;
    }
    outLength = written;
    return true;
}

bool UTF8ToUTF16Array(const std::string& text, std::vector<uint16_t>& output)
{
    output.resize(text.size());
    int length = 0;
    bool success = ConvertUTF8toUTF16(text.data(), static_cast<int>(text.size()), output.data(), length);
    output.resize(length);
    return success;
}
