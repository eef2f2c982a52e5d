#pragma once

// The fixture of the file-layer tests: a temporary folder of the test's own (its Path, PathTo and
// WriteFile), the console captured, and no current directory left behind.

#include "Runtime/Core/Files/File.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

class TemporaryFolderTest : public ::testing::Test, protected TemporaryFolder
{
protected:
    void TearDown() override { ClearCurrentDirectory(); }

    ConsoleCapture m_Console;
};
