#pragma once

// Small helpers on null-terminated byte strings and numbers in text. Letter case is ASCII only:
// "A" to "Z" fold to "a" to "z", every other byte is left alone.

#include <cstddef>
#include <string>

bool StartsWith(const char* text, const char* prefix);

// Differences are those of the first differing (folded) bytes, taken as signed chars; 0 when equal
// up to and including the terminator.
int StrICmp(const char* a, const char* b);
int CompareCStrings(const char* a, const char* b);
// The text with "A" to "Z" folded; asset names in bundles and resource paths are stored this way.
std::string ToLower(std::string text);

long StringToLong(const char* text);

// Parses an optional sign, decimal digits and an optional "." with more digits; no exponent and no
// white space. usedLength (when not null) receives the number of characters consumed.
float SimpleStringToFloat(const char* text, int* usedLength = nullptr);

// Byte i comes from characters 2i and 2i+1, high digit first. The text is not validated: the caller
// guarantees 2 * byteCount hexadecimal characters.
void HexStringToBytes(const char* hexText, size_t byteCount, void* outBytes);
std::string BytesToHexString(const void* bytes, size_t count);

std::string ConcatCStrings(const char* a, const char* b);
std::string ConcatStringAndCString(const std::string& text, const char* b);
