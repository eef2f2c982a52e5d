#pragma once

// The file side shared by the host's small JSON stores (user defaults, the credential store): reading the
// document {"format": N, "<member>": {...}} and replacing the file through a temporary copy and a rename,
// so that a reader sees the old file or the new one, never half of one.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace host
{
// What a store's file held: nothing yet (no file), its entries (the member's object), or the problem that
// makes it unreadable ("not a JSON object", "unknown format", "no <member>", or the read's own error).
struct StoreFileContents
{
    bool found = false;
    nlohmann::json entries = nlohmann::json::object();
    std::string problem;
};

StoreFileContents ReadStoreFile(const std::string& path, int format, const std::string& member);

// Writes all of text, again after an interruption; false on an error, with errno saying which.
bool WriteWholeText(int fd, const std::string& text);

// The folder a path names its file in: "." for a bare name, "/" for a file at the root.
std::string FolderHoldingFile(const std::string& path);

// Ends a write of the temporary copy open on fd (written: whether everything before succeeded, errno
// then telling why not): closes it (a full disk may show only here), removes it again when writing or
// closing failed, else renames it over path. Returns the failed step ("write <temporary>", "rename")
// with errno kept for it, or nothing when the file is replaced.
std::optional<std::string> ReplaceFileByTemporary(int fd, bool written, const std::string& temporary,
                                                  const std::string& path);
} // namespace host
