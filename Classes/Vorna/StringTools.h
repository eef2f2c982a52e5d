#pragma once

#include <string>

// Text conversions shared by the plug-ins and the Game Center bridge. The platform's string object
// is a UTF-8 std::string on this host.

// The text; the empty string for null.
std::string CStringOrEmpty(const char* text);
// The string object's text; the empty string for none.
std::string StringObjectOrEmpty(const std::string* text);
// A copy that the receiver frees with free(); null for null.
char* MallocStringCopy(const char* text);

std::string EngineStringToNSString(const std::string& text);
// The text; the empty string for null or for bytes that are not valid UTF-8.
std::string CStringToNSString(const char* text);
