/*
 * Conversions between C strings and std::string that turn a null input into an empty string or, in
 * createCString, a null pointer. CStringToNSString also checks the bytes as UTF-8, and
 * EngineStringToNSString goes through it.
 */
#include "Classes/Vorna/StringTools.h"

#include "Platform/Unicode/Unicode.h"

#include <cstdlib>
#include <cstring>

std::string StringTools::createNSString(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

char* StringTools::createCString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

std::string NSStringToEngineString(const std::string* text)
{
    return text != nullptr ? *text : std::string();
}

std::string EngineStringToNSString(const std::string& text)
{
    // Going through c_str() cuts the text at its first embedded NUL.
    return CStringToNSString(text.c_str());
}

std::string CStringToNSString(const char* text)
{
    if (text == nullptr)
        return std::string();
    const size_t length = std::strlen(text);
    return unicode::IsValidUtf8(std::string_view(text, length)) ? std::string(text, length) : std::string();
}
