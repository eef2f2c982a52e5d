#pragma once

// For test programs that create GL contexts: registered as a test environment, KeepGLDriverLoaded
// makes a context once before the tests so that the GL driver is loaded, and keeps it loaded for the
// rest of the process (see host::KeepGLDriverLoaded).

#include "Platform/Host/GLContext.h"

#include <gtest/gtest.h>

class KeepGLDriverLoaded : public testing::Environment
{
public:
    void SetUp() override
    {
        host::GLContextParams params;
        params.width = 1;
        params.height = 1;
        const std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, nullptr);
        host::KeepGLDriverLoaded();
    }
};

// Registered once per test program, however many of its sources include this header.
inline testing::Environment* const gKeepGLDriverLoaded = testing::AddGlobalTestEnvironment(new KeepGLDriverLoaded);
