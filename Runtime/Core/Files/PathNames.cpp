/*
 * Joins, takes apart and cleans path names purely as text, without asking the file system whether
 * anything exists. The small functions each cut at the last "/" or "."; ResolveDotsInPath does the
 * larger job in stages, stripping prefixes first, then splitting with SplitString and rebuilding
 * from the components that remain.
 */
#include "Runtime/Core/Files/PathNames.h"

#include <algorithm>

std::string AppendPathName(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;

    const bool aHasSlash = a.back() == '/';
    const bool bHasSlash = b.front() == '/';
    // One of the two slashes is dropped: "a/" and "/b" give "a/b".
    if (aHasSlash && bHasSlash)
        return a + b.substr(1);
    if (aHasSlash || bHasSlash)
        return a + b;
    std::string result;
    result.reserve(a.size() + 1 + b.size());
    result += a;
    result += '/';
    result += b;
    return result;
}

std::string AppendPathNameExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty())
        return path;
    return path + "." + extension;
}

namespace
{
// Position of the extension's "." in the last component, or npos.
size_t FindExtensionDot(const std::string& path)
{
    // Searching for both characters at once shows which comes last. In "a.b/c" it is the "/", so
    // the dot belongs to a folder and there is no extension.
    const size_t found = path.find_last_of("./");
    if (found == std::string::npos || path[found] == '/')
        return std::string::npos;
    return found;
}
}

std::string GetPathNameExtension(const std::string& path)
{
    const size_t dot = FindExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string DeletePathNameExtension(const std::string& path)
{
    const size_t dot = FindExtensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string DeleteLastPathComponent(const std::string& path)
{
    // "a/b/" gives "a/b", and "/name" gives the empty text.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string GetLastPathNameComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> SplitString(const char* characters, size_t length, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // The loop runs one step past the end to close the last piece; i == length is tested first, so
    // characters[length] is not read.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || characters[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(characters + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}

namespace
{
// Passes `count` separators from `start` and drops everything before the last one found (that
// separator stays). Stops early when no further separator exists; with none at all the path stays.
void DropBeforePassedSeparator(std::string& path, size_t start, int count)
{
    size_t last = std::string::npos;
    size_t from = start;
    for (int i = 0; i < count && from <= path.size(); ++i)
    {
        const size_t found = path.find('/', from);
        if (found == std::string::npos)
            break;
        last = found;
        from = found + 1;
    }
    if (last != std::string::npos)
        path.erase(0, last);
}
}

std::string ResolveDotsInPath(const std::string& input)
{
    std::string path = input;
    // Comes first because all later steps look for "/" only.
    std::replace(path.begin(), path.end(), '\\', '/');

    // Extended-length ("//?/", "//?/UNC/"), device ("//./") and server ("//") prefixes, then drives.
    if (path.compare(0, 4, "//?/") == 0)
    {
        // The start lies one past the first character of the name after the prefix. "//?/C:/a"
        // passes one separator and leaves "/a"; "//?/UNC/server/share/a" passes two from position
        // 9 and also leaves "/a".
        const size_t start = path.compare(4, 4, "UNC/") == 0 ? 9 : 5;
        const bool hasDrive = path.find(':', 4) != std::string::npos;
        DropBeforePassedSeparator(path, start, hasDrive ? 1 : 2);
    }
    if (path.compare(0, 4, "//./") == 0)
        DropBeforePassedSeparator(path, 5, 1);
    // "//server/share/a" becomes "/a".
    if (path.compare(0, 2, "//") == 0)
        DropBeforePassedSeparator(path, 3, 2);
    const size_t colon = path.find(':');
    if (colon != std::string::npos)
        path.erase(0, colon + 1);

    // The search resumes at the same position, so a run of three or more slashes also shrinks to
    // one.
    for (size_t doubled = path.find("//"); doubled != std::string::npos; doubled = path.find("//", doubled))
        path.erase(doubled, 1);

    if (path.empty())
        return path;
    // Must be noted before the split, which loses the trailing "/".
    const bool trailingSlash = path.back() == '/';

    std::vector<std::string> kept;
    for (std::string& component : SplitString(path.data(), path.size(), '/'))
    {
        if (component == ".")
            continue;
        if (component == "..")
        {
            // With nothing left to remove, ".." is simply dropped: "a/../../b" gives "b".
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(std::move(component));
    }

    std::string result;
    for (const std::string& component : kept)
    {
        result += component;
        result += '/';
    }
    // "a/.." keeps no component and gives the empty text, even with a trailing "/".
    if (!result.empty() && !trailingSlash)
        result.pop_back();
    return result;
}
