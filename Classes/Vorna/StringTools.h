#pragma once

#include <string>

// Text conversions shared by the plug-ins and the Game Center bridge. The platform's string object
// is a UTF-8 std::string on this host.

struct StringTools
{
    // The text; the empty string for null.
    static std::string createNSString(const char* text);
    // A copy that the receiver frees with free(); null for null.
    static char* createCString(const char* text);
};

// The string object's text; the empty string for none.
std::string NSStringToEngineString(const std::string* text);

std::string EngineStringToNSString(const std::string& text);
// The text; the empty string for null or for bytes that are not valid UTF-8.
std::string CStringToNSString(const char* text);
