// The pure parts of the OpenGL ES capability set-up.

#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"

#include <gtest/gtest.h>

namespace
{
// The prefix must name OpenGL ES and a number must follow, so "OpenGL 2.1 x" and "two" give "n/a",
// as do a null string and a version with nothing behind it.
TEST(GraphicsCapsGLES, DriverVersionIsWhatFollowsTheVersionNumber)
{
    const struct
    {
        const char* version;
        const char* driver;
    } cases[] = {
        {"OpenGL ES 2.0 APPLE-12.0.38", "APPLE-12.0.38"},
        {"OpenGL ES 2.0", "n/a"},
        {"OpenGL 2.1 x", "n/a"},
        {"OpenGL ES-CM 1.1 x", "x"},
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6"},
        {"OpenGL ES two driver", "n/a"},
        {"", "n/a"},
        {nullptr, "n/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDriverVersion(c.version), c.driver) << (c.version ? c.version : "null");
}

// 1025 rounds up to 2048 and gives 512; exact powers such as 1024 are not raised, and 0 stays 0.
TEST(GraphicsCapsGLES, VideoMemoryIsPhysicalMemoryRoundedUpToAPowerOfTwoOverFour)
{
    const int cases[][2] = {{1000, 256}, {1024, 256}, {1025, 512}, {512, 128}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(EstimateVideoMemoryMB(c[0]), c[1]) << c[0];
}
} // namespace
