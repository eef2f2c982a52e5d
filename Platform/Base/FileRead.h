#pragma once

// The bottom of the engine's file reading, shared by the platform stand-ins and the engine's file layer
// (Runtime/Core/Files/File.h builds on it): opening a regular file, its length, and reading it whole or
// in exact ranges. Paths are used as given. A read that gets fewer bytes than asked is an error
// (StatusCode::kEndOfData), never a partial success.

#include "Platform/Base/Status.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform
{
// The C stream for a regular file in the C mode ("rb", "wb", ...); null when it cannot be opened or is a
// directory (which opens for reading but is no file).
FILE* OpenRegularFile(const std::string& path, const char* mode);

// The length of a stream opened for reading, with the position put back at the start; -1 when the
// stream cannot seek.
int64_t StreamLength(FILE* stream);

// Exactly length bytes from position; kEndOfData when the stream ends first, kSeekFailed or kReadFailed
// when the system refuses.
[[nodiscard]] Status ReadStreamAt(FILE* stream, int64_t position, void* buffer, int64_t length);

// The whole file into out. kNotFound when it cannot be opened (out untouched), kSeekFailed when its
// size cannot be determined (out untouched), kEndOfData or kReadFailed after a short read (out cleared).
[[nodiscard]] Status ReadWholeFile(const std::string& path, std::string& out);
}
