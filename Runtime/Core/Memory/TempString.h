#pragma once

#include "Runtime/Core/Memory/StlLabelAllocator.h"

#include <string>

// Strings built on the fly (messages, reports) in the calling thread's temporary memory; they live
// within one function on one thread.
template<class T>
using TempAllocator = StlLabelAllocator<T, kMemTempAlloc>;

typedef std::basic_string<char, std::char_traits<char>, TempAllocator<char>> TempString;

// printf-style formatting into a TempString through a 10240-byte buffer (longer results are cut to
// 10239 characters).
TempString FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));
