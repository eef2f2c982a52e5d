#pragma once

// "global-metadata.dat": the list of images and classes the program was built with. The bundle
// builder writes it; start-up reads it from the data directory and checks that the program still
// has every listed class with the same layout, so a bundle built for another program is refused
// with a clear report instead of misreading objects later.
//
// Layout (little-endian): "DVMD", u32 version 1, u32 image count; per image: name, u32 class count,
// per class: full name, u32 instance size, u32 field count, u32 method count; then a u32 CRC-32 of
// everything before it. A name is a u32 byte count and the bytes.

#include <string>

namespace dorvan
{
// The program's metadata, every class of every image sorted by name.
std::string BuildMetadata();
bool WriteMetadataFile(const std::string& path, std::string* error);
// True when the bytes describe this program; otherwise false with the reason.
[[nodiscard]] bool ValidateMetadata(const std::string& bytes, std::string* error);
}  // namespace dorvan
