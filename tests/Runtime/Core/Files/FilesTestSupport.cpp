/*
 * Gives each test a new temporary folder and collects console output for it. SetUp and TearDown
 * set and clear s_Current, through which the static console callback finds the running test;
 * output at other times is dropped.
 */
#include "FilesTestSupport.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Utilities/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

TemporaryFolderTest* TemporaryFolderTest::s_Current = nullptr;

void TemporaryFolderTest::SetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vorna-files-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Folder = pattern;
    s_Current = this;
}

void TemporaryFolderTest::TearDown()
{
    s_Current = nullptr;
    ClearCurrentDirectory();
    std::error_code ignored;
    // A folder without write permission cannot be emptied, so the owner's rights come back first.
    // Errors are ignored here so that cleanup cannot fail a test.
    std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_Folder, ignored);
}

std::string TemporaryFolderTest::PathTo(const std::string& name) const
{
    return m_Folder + "/" + name;
}

void TemporaryFolderTest::WriteFile(const std::string& name, const std::string& text) const
{
    std::ofstream(PathTo(name), std::ios::binary) << text;
}

int TemporaryFolderTest::CaptureConsole(int, const char* format, va_list args)
{
    if (s_Current)
    {
        char buffer[4096];
        // Longer messages are cut to 4095 characters plus the terminator.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        s_Current->m_Reports.emplace_back(buffer);
    }
    return 0;
}
