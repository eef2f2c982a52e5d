#include "Classes/Vorna/StringTools.h"

#include <cstdlib>
#include <cstring>

std::string CStringOrEmpty(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

char* MallocStringCopy(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

std::string StringObjectOrEmpty(const std::string* text)
{
    return text != nullptr ? *text : std::string();
}

std::string EngineStringToNSString(const std::string& text)
{
    return CStringToNSString(text.c_str());
}

std::string CStringToNSString(const char* text)
{
    if (text == nullptr)
        return std::string();
    const size_t length = std::strlen(text);
    return IsValidUTF8(text, length) ? std::string(text, length) : std::string();
}

bool IsValidUTF8(const char* text, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end)
    {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int trailing;
        unsigned int codePoint;
        if (lead >= 0xC2 && lead <= 0xDF)
            trailing = 1, codePoint = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            trailing = 2, codePoint = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            trailing = 3, codePoint = lead & 0x07;
        else
            return false;
        if (end - p < trailing)
            return false;
        for (int i = 0; i < trailing; ++i, ++p)
        {
            if ((*p & 0xC0) != 0x80)
                return false;
            codePoint = codePoint << 6 | (*p & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        const unsigned int minimum = trailing == 1 ? 0x80 : trailing == 2 ? 0x800 : 0x10000;
        if (codePoint < minimum || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return false;
    }
    return true;
}
