/*
 * Compares, parses and converts byte strings, with each function working on its arguments alone
 * and sharing no state. Text pointers are not tested for null, so callers must pass valid strings.
 * Case folding is done by hand on ASCII ranges, which keeps it independent of the C locale.
 */
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <cstdlib>
#include <cstring>

namespace
{
inline char FoldAsciiCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline int HexDigitValue(char c)
{
    // Relies on the ASCII order of digits, then capitals, then small letters; ':' directly follows
    // '9'. 'F' gives 70 - 55 = 15 and 'f' gives 102 - 87 = 15.
    if (c < ':')
        return c - '0';
    if (c <= 'Z')
        return c - 55;  // 'A' is 10
    return c - 87;      // 'a' is 10
}
}

bool StartsWith(const char* text, const char* prefix)
{
    // An empty prefix matches every text, and a text shorter than the prefix differs at its
    // terminator.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // The cast fixes the sign whatever plain char is on the platform: byte 0xE9 counts as -23
        // and sorts before the letters.
        const signed char fa = static_cast<signed char>(FoldAsciiCase(*a));
        const signed char fb = static_cast<signed char>(FoldAsciiCase(*b));
        if (fa != fb)
            return fa - fb;
        if (fa == 0)
            return 0;
    }
}

int CompareCStrings(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const signed char ca = static_cast<signed char>(*a);
        const signed char cb = static_cast<signed char>(*b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

long StringToLong(const char* text)
{
    return std::atol(text);
}

float SimpleStringToFloat(const char* text, int* usedLength)
{
    int offset = 0;
    bool negative = false;
    if (text[0] == '-')
    {
        negative = true;
        ++offset;
    }
    else if (text[0] == '+')
    {
        ++offset;
    }

    // Summed in double and narrowed once at the end. "-12.5x" gives 12, then adds 5 * 0.1, returns
    // -12.5 and reports 5 characters used.
    double value = 0.0;
    while (IsDecimalDigit(text[offset]))
        value = value * 10.0 + (text[offset++] - '0');

    if (text[offset] == '.')
    {
        ++offset;
        double weight = 0.1;
        while (IsDecimalDigit(text[offset]))
        {
            value += (text[offset++] - '0') * weight;
            weight *= 0.1;
        }
    }

    // Sign and point count even without digits, so "-." reports 2 characters.
    if (usedLength)
        *usedLength = offset;
    return static_cast<float>(negative ? -value : value);
}

void HexStringToBytes(const char* hexText, size_t byteCount, void* outBytes)
{
    unsigned char* out = static_cast<unsigned char*>(outBytes);
    for (size_t i = 0; i < byteCount; ++i)
    {
        const int high = HexDigitValue(hexText[2 * i]);
        const int low = HexDigitValue(hexText[2 * i + 1]);
        // "3f" becomes (3 << 4) + 15 = 63.
        out[i] = static_cast<unsigned char>((high << 4) + low);
    }
}

std::string BytesToHexString(const void* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    std::string result(count * 2, '\0');
    for (size_t i = 0; i < count; ++i)
    {
        result[2 * i] = kDigits[in[i] >> 4];
        result[2 * i + 1] = kDigits[in[i] & 0xF];
    }
    return result;
}

std::string ConcatCStrings(const char* a, const char* b)
{
    std::string result(a);
    result += b;
    return result;
}

std::string ConcatStringAndCString(const std::string& text, const char* b)
{
    return text + b;
}

std::string ToLower(std::string text)
{
    // The parameter is taken by value, so the caller's string is untouched while this copy is
    // folded in place.
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}
