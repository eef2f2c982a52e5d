#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The engine's UTF-8 <-> UTF-16 conversion: unicode::OnInvalid::kLenient of Platform/Unicode/Unicode.h.
// Ill-formed UTF-8 is refused as a whole (false, out length 0); a sequence cut off by the end of the
// source is dropped silently; surrogates that do not pair up in UTF-16 pass through as three-byte
// sequences.

// output must hold at least sourceLength units. outLength receives the units written.
bool ConvertUTF8toUTF16(const char* source, int sourceLength, uint16_t* output, int& outLength);

// output must hold at least 4 bytes per source unit. outLength receives the bytes written.
bool ConvertUTF16toUTF8(const uint16_t* source, int sourceCount, char* output, int& outLength);

// Replaces the contents of output with the UTF-16 form of text (empty when text is ill-formed).
bool UTF8ToUTF16Array(const std::string& text, std::vector<uint16_t>& output);
