#pragma once

// printf-style formatting into strings, for building report texts.

#include <cstdarg>
#include <string>

// Results are formatted through a fixed 10240-byte buffer: a longer result is cut to its first
// kFormatToStringMaxLength characters.
constexpr int kFormatToStringBufferSize = 10240;
constexpr int kFormatToStringMaxLength = kFormatToStringBufferSize - 1;

std::string FormatToString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatToString(const char* format, va_list args);
std::string IntToString(int value);
