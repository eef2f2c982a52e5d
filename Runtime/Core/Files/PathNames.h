#pragma once

// Path names are plain byte strings with "/" as the only separator (ResolveDotsInPath also accepts
// "\"). All operations are total: missing separators or extensions give empty or unchanged results.

#include <cstddef>
#include <string>
#include <vector>

// a and b joined with exactly one "/" at the seam; an empty side gives the other unchanged.
std::string AppendPathName(const std::string& a, const std::string& b);
// path + "." + extension, or path alone when the extension is empty.
std::string AppendPathNameExtension(const std::string& path, const std::string& extension);

// The text after the last "." of the last component; empty when there is none.
std::string GetPathNameExtension(const std::string& path);
std::string DeletePathNameExtension(const std::string& path);

// The text before the last "/" (empty when there is none).
std::string DeleteLastPathComponent(const std::string& path);
// The text after the last "/" (the whole path when there is none).
std::string GetLastPathNameComponent(const std::string& path);

// The non-empty pieces between separators, in order.
std::vector<std::string> SplitString(const char* characters, size_t length, char separator);

// A cleaned relative path: separators normalised, drive, device and server prefixes removed, "."
// dropped and ".." applied (never above the start). A trailing "/" is kept; a leading one is not.
std::string ResolveDotsInPath(const std::string& path);
