#pragma once

// For test programs that create GL contexts. Mesa unloads its driver when the last EGL display is
// terminated, and whatever the driver's own globals still held then looks leaked to LeakSanitizer.
// Registered as a test environment, KeepGLDriverLoaded loads the driver once before the tests and
// keeps it, with every other library loaded by then, for the rest of the process.

#include "Platform/Host/GLContext.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

class KeepGLDriverLoaded : public testing::Environment
{
public:
    void SetUp() override
    {
        host::GLContextParams params;
        params.width = 1;
        params.height = 1;
        const std::unique_ptr<host::GLContext> context = host::CreateHeadlessGLContext(params, nullptr);
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                    dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    }
};
