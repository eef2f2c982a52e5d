/*
 * Makes a uniquely named folder, writes test files into it and deletes the tree at the end,
 * passing over clean-up errors that come back as error codes.
 */
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// Gives the owner full access to folder and every folder below it (not following links), so that
// everything in it can be removed.
void UnlockTree(const fs::path& folder)
{
    std::error_code ignored;
    // Must precede the listing, which needs read and search permission; existing bits stay, so
    // 0050 becomes 0750.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored))
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            UnlockTree(entry.path());
}
}

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (fs::temp_directory_path() / "vorna-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, leaving the real path in pattern.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder " + pattern);
    m_Path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    UnlockTree(m_Path);
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
}

std::string TemporaryFolder::PathTo(const std::string& name) const
{
    return m_Path + "/" + name;
}

void TemporaryFolder::WriteFile(const std::string& name, const std::string& bytes) const
{
    // Replaces an existing file's content; any subfolder in name must already exist.
    std::ofstream file(PathTo(name), std::ios::binary);
    file << bytes;
    if (!file)
        ADD_FAILURE() << "cannot write " << PathTo(name);
}
