#pragma once

// Directory functions. Paths go through PathToAbsolutePath (File.h) unless stated otherwise.

#include <cstddef>
#include <set>
#include <string>

bool IsFileCreated(const std::string& path);       // an existing regular file
bool IsDirectoryCreated(const std::string& path);  // an existing directory

// Creates only the last component (mode 0755). True when the directory exists afterwards; false when a
// regular file has the name.
bool CreateDirectory(const std::string& path);
// Creates every missing folder of the path; true when the path is a directory afterwards.
bool CreateDirectoryRecursive(const std::string& path);

// Removes a file, a link, or a directory with everything in it (depth first, links not followed).
bool DeleteFileOrDirectory(const std::string& path);
// Both paths are used as given, without the base folder.
bool RenameFile(const std::string& from, const std::string& to);

// Adds path joined with the name of every entry that is not ".", ".." or ignored. False when the
// directory cannot be opened.
bool GetFolderContents(const std::string& path, std::set<std::string>& paths);

// Names the engine never treats as content: empty, hidden (leading "."), "cvs" in any case, editor
// backups ending in "~", and temporary files ending in ".tmp" in any case.
bool IsIgnoredFileName(const char* name, size_t length);

// Whether another opener holds an advisory lock on the file, or on any file below the directory.
bool IsFileOrDirectoryInUse(const std::string& path);
