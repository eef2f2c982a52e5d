#pragma once

// For test programs that create GL contexts: KeepGLDriverLoaded, registered as a test environment by
// including this header (once per program, however many sources include it), makes a context once
// before the tests so that the GL driver is loaded, and keeps it loaded for the rest of the process
// (see host::KeepGLDriverLoaded).

#include "Platform/Host/GLContext.h"

#include <gtest/gtest.h>

// Opaque white, the clear and vertex colour most GL tests start from.
inline constexpr float kWhite[4] = {1, 1, 1, 1};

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

inline testing::Environment* const gKeepGLDriverLoaded = testing::AddGlobalTestEnvironment(new KeepGLDriverLoaded);
