#pragma once

// Fixtures shared by the file-layer tests: a temporary folder made for each test and removed after it,
// and a capture of the error reports made while a test runs.

#include "Runtime/Core/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TemporaryFolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder's absolute path joined with a relative name.
    std::string PathTo(const std::string& name) const;
    // Writes text to the named file inside the folder (independently of the code under test).
    void WriteFile(const std::string& name, const std::string& text) const;

    std::string m_Folder;
    std::vector<std::string> m_Reports;  // console writes made during the test

private:
    static int CaptureConsole(int consoleKind, const char* format, va_list args);
    static TemporaryFolderTest* s_Current;
    ScopedInstall<ConsolePrintCallback> m_CaptureConsole{gConsolePrintCallback, &CaptureConsole};
};
