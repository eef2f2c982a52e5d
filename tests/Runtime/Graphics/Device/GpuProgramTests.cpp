/*
 * Checks which program sources IsGpuProgramSourceSupported accepts for each renderer, and what
 * reaches the console when a retired shader is met. The first test walks one table of sources, so
 * covering another prefix takes one more row.
 */
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
TEST(GpuProgram, SourcesAreSupportedByTheirPrefixAndTheRenderer)
{
    const struct
    {
        const char* source;
        // Both ES 2.0 renderers are checked against gles20. The null renderer has no column
        // because it must accept every row. Text with none of the known prefixes, down to the
        // empty string, is expected to pass everywhere.
        bool gles20, gles30, metal;
    } cases[] = {
        {"!!GLES\n#version 100", true, false, false},
        {"!!GLES3\n#version 300 es", false, true, false},
        {"metal_vs\nvertex main", false, false, true},
        {"metal_fs\nfragment main", false, false, true},
        {"!!ARBvp1.0", false, false, false},
        {"3.0-!!ARBfp1.0", false, false, false},
        {"!!GLSL", false, false, false},
        {"vs_2_0", false, false, false},
        {"ps_4_0_level_9 x", false, false, false},
        {"sce_gs", false, false, false},
        {"agal_ps", false, false, false},
        {"hello world", true, true, true},
        {"", true, true, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsGpuProgramSourceSupported(c.source, kGfxRendererOpenGLES20), c.gles20) << c.source;
        EXPECT_EQ(IsGpuProgramSourceSupported(c.source, kGfxRendererOpenGLES20Alternate), c.gles20) << c.source;
        EXPECT_EQ(IsGpuProgramSourceSupported(c.source, kGfxRendererOpenGLES30), c.gles30) << c.source;
        EXPECT_EQ(IsGpuProgramSourceSupported(c.source, kGfxRendererMetal), c.metal) << c.source;
        EXPECT_TRUE(IsGpuProgramSourceSupported(c.source, kGfxRendererNull)) << c.source;
    }
}

TEST(GpuProgram, RetiredFragmentShadersAreNamed)
{
    // The capture has to exist before the call whose output it checks.
    ConsoleCapture capture;
    EXPECT_FALSE(IsGpuProgramSourceSupported("!!ATIfs1.0 x", kGfxRendererOpenGLES20));
    // The whole list is compared, so an extra line fails as well.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"@TODO: found ATIfs1.0 shader; those are not supported anymore\n"});
    EXPECT_TRUE(capture.Reports().empty());
}
} // namespace
