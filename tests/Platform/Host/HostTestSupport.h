#pragma once

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

// A fresh app container in a temporary folder for each test, removed afterwards.
class TemporaryContainerTest : public ::testing::Test
{
protected:
    TemporaryFolder m_Folder;
    const std::string& root = m_Folder.Path();
};
