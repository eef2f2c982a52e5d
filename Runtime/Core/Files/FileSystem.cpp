/*
 * Tests, creates, deletes, renames and lists files and folders through POSIX calls, remembering
 * nothing between calls. Paths pass between the functions unresolved and meet the base folder at
 * the stat, mkdir or opendir call; deletion instead resolves once and recurses on absolute paths.
 * The lock query walks folders through GetFolderContents and so skips ignored names, while
 * deletion reads the directory itself because those names must go too.
 */
#include "Runtime/Core/Files/FileSystem.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
bool StatPath(const std::string& path, struct stat& status)
{
    return stat(PathToAbsolutePath(path).c_str(), &status) == 0;
}

bool IsDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Works on absolute paths; symbolic links are removed, never followed.
bool DeleteAbsolutePath(const std::string& path)
{
    struct stat status;
    // lstat describes a link itself, so a link to a folder fails the S_ISDIR test below and is
    // unlinked with its target left alone.
    if (lstat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.c_str()) == 0;

    DIR* directory = opendir(path.c_str());
    if (!directory)
        return false;
    bool ok = true;
    while (dirent* entry = readdir(directory))
    {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        // The first failure ends the walk, but entries already removed stay removed. rmdir accepts
        // only an empty directory, so it is tried only when every entry went.
        if (!DeleteAbsolutePath(AppendPathName(path, entry->d_name)))
        {
            ok = false;
            break;
        }
    }
    closedir(directory);
    return ok && rmdir(path.c_str()) == 0;
}

// The folder part of a path. That of "/name" is the root, not the base folder that the empty text would
// resolve to.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == 0)
        return std::string(1, '/');
    return DeleteLastPathComponent(path);
}

bool IsFileInUse(const std::string& path)
{
    FILE* stream = OpenFileWithMode(path, kReadPermission);
    if (!stream)
    {
        ReportFileOpenFailure(path);
        return true;  // a file we cannot even open is not free for us to use
    }
    // flock locks belong to the open file description, so other openers in this process count too.
    const int descriptor = fileno(stream);
    // LOCK_NB makes flock answer at once instead of waiting. Success means this call took the lock
    // itself and must give it back; a failure counts as in use.
    const bool inUse = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!inUse)
        flock(descriptor, LOCK_UN);
    std::fclose(stream);
    return inUse;
}

// Links are followed, so each folder is walked once: a link back up the tree must not recurse forever.
bool IsInUseBelow(const std::string& path, std::set<std::pair<dev_t, ino_t>>& visitedFolders)
{
    struct stat status;
    if (!StatPath(path, status))
        return false;

    if (S_ISDIR(status.st_mode))
    {
        if (!visitedFolders.insert({ status.st_dev, status.st_ino }).second)
            return false;
        std::set<std::string> entries;
        GetFolderContents(path, entries);
        for (const std::string& entry : entries)
        {
            // Entries already carry the folder's path, so they are passed on without another join.
            if (IsInUseBelow(entry, visitedFolders))
                return true;
        }
        return false;
    }
    if (S_ISREG(status.st_mode))
        return IsFileInUse(path);
    return false;
}
}

bool IsFileCreated(const std::string& path)
{
    struct stat status;
    return StatPath(path, status) && S_ISREG(status.st_mode);
}

bool IsDirectoryCreated(const std::string& path)
{
    struct stat status;
    return StatPath(path, status) && S_ISDIR(status.st_mode);
}

bool CreateDirectory(const std::string& path)
{
    struct stat status;
    if (StatPath(path, status))
    {
        if (S_ISREG(status.st_mode))
            return false;
        if (S_ISDIR(status.st_mode))
            return true;
    }
    // Also reached when something else, such as a socket, has the name; mkdir then fails.
    return mkdir(PathToAbsolutePath(path).c_str(), 0755) == 0;
}

bool CreateDirectoryRecursive(const std::string& path)
{
    // For "a/b/c" with only "a" present, the folder "a/b" is missing, so the last line first
    // creates "a/b" and then starts again on the full path, which now finds its folder and creates
    // "c".
    const std::string folder = FolderOf(path);

    if (IsDirectoryCreated(folder))
    {
        if (IsDirectoryCreated(path))
            return true;
        if (IsFileCreated(path))
            return false;
        return CreateDirectory(path);
    }

    // Ends the recursion: a name without "/" has the empty folder, and the root is its own folder,
    // so going on would repeat the same call forever.
    if (path.find('/') == std::string::npos || folder == "/")
        return false;
    return CreateDirectoryRecursive(folder) && CreateDirectoryRecursive(path);
}

bool DeleteFileOrDirectory(const std::string& path)
{
    return DeleteAbsolutePath(PathToAbsolutePath(path));
}

bool RenameFile(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool GetFolderContents(const std::string& path, std::set<std::string>& paths)
{
    DIR* directory = opendir(PathToAbsolutePath(path).c_str());
    if (!directory)
        return false;
    while (dirent* entry = readdir(directory))
    {
        if (IsDotOrDotDot(entry->d_name) || IsIgnoredFileName(entry->d_name, std::strlen(entry->d_name)))
            continue;
        // The caller's path is joined, not the resolved one, so a relative path gives relative
        // entries. Paths already in the set stay.
        paths.insert(AppendPathName(path, entry->d_name));
    }
    closedir(directory);
    return true;
}

bool IsIgnoredFileName(const char* name, size_t length)
{
    // The length test must come first, since the other two index into the name.
    if (length == 0 || name[0] == '.' || name[length - 1] == '~')
        return true;
    if (length == 3 && StrICmp(std::string(name, length).c_str(), "cvs") == 0)
        return true;
    return length >= 4 && StrICmp(std::string(name + length - 4, 4).c_str(), ".tmp") == 0;
}

bool IsFileOrDirectoryInUse(const std::string& path)
{
    std::set<std::pair<dev_t, ino_t>> visitedFolders;
    return IsInUseBelow(path, visitedFolders);
}
