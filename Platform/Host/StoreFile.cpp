/*
 * Reads and checks a store's JSON document, and provides the steps for replacing it. A writer
 * opens a temporary file, fills it with WriteWholeText and passes the outcome to
 * ReplaceFileByTemporary, which takes over the descriptor and closes it on every path. errno
 * carries the cause of a failure between these steps.
 */
#include "Platform/Host/StoreFile.h"

#include "Platform/Base/FileRead.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace host
{
StoreFileContents ReadStoreFile(const std::string& path, int format, const std::string& member)
{
    StoreFileContents contents;
    std::string text;
    const platform::Status read = platform::ReadWholeFile(path, text);
    if (read == platform::StatusCode::kNotFound)
        return contents;  // nothing stored yet
    contents.found = true;
    // Parsing with exceptions off yields a discarded value for bad text, which the chain below
    // turns into a problem; a read error is reported ahead of it.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!read.IsOk())
        contents.problem = read.Text();
    else if (document.is_discarded() || !document.is_object())
        contents.problem = "not a JSON object";
    else if (!document.contains("format") || document["format"] != format)
        contents.problem = "unknown format";
    else if (!document.contains(member) || !document[member].is_object())
        contents.problem = "no " + member;
    else
        contents.entries = document[member];
    return contents;
}

bool WriteWholeText(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the text, so the next round continues after the bytes
        // accepted so far.
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderHoldingFile(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/a/b.json" gives "/a", "/b.json" gives "/" and "b.json" gives ".".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<std::string> ReplaceFileByTemporary(int fd, bool written, const std::string& temporary,
                                                  const std::string& path)
{
    // Saved first because close and unlink may overwrite errno, and the caller needs the cause of
    // the earliest failure.
    const int writeErrno = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed)
    {
        if (!written)
            errno = writeErrno;
        const int reportedErrno = errno;
        unlink(temporary.c_str());
        errno = reportedErrno;
        return "write " + temporary;
    }
    // The rename comes after a successful close, so path never names a partly written copy.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        const int renameErrno = errno;
        unlink(temporary.c_str());
        errno = renameErrno;
        return std::string("rename");
    }
    return std::nullopt;
}
} // namespace host
