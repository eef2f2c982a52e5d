/*
 * Pins down the defaults of a GraphicsCaps record, the rule behind its high-end flag, the
 * whole-word search in extension strings, and the answers given when no GL context is current. The
 * record tests build their own GraphicsCaps, while gGraphicsCaps is only read or passed on, so its
 * default values have to survive until they are checked.
 */
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
TEST(GraphicsCaps, BeforeADeviceFillsItTheRecordIsConservative)
{
    const GraphicsCaps caps;
    EXPECT_EQ(caps.shaderLevel, 20);
    EXPECT_FALSE(caps.isHighEnd);
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_TRUE(caps.driverVersionString.empty());
    EXPECT_EQ(caps.videoMemoryMB, 16);
    EXPECT_EQ(caps.maxLights, 8);
    EXPECT_EQ(caps.maxTextureUnits, 8);
    EXPECT_EQ(caps.maxTextureImageUnits, 1);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxCubeMapSize, 64);
    EXPECT_EQ(caps.maxRenderBufferSize, 128);
    EXPECT_EQ(caps.maxMRTs, 1);
    EXPECT_TRUE(caps.hasFixedFunction);
    EXPECT_TRUE(caps.hasGrabPass);
    EXPECT_FALSE(caps.hasHalfVertexFormat);
    EXPECT_FALSE(caps.hasNativeShadowMap);
    EXPECT_EQ(caps.npotTextureSupport, 0);
    // Every format code is visited: 0 to 14 must be on and all later ones off, so adding a code to
    // the enum extends the check by itself.
    for (int format = 0; format < kTextureFormatCodeCount; ++format)
        EXPECT_EQ(caps.supportsTextureFormat[format], format <= 14) << format;
    for (int format = 0; format < kRenderTextureFormatCodeCount; ++format)
        EXPECT_EQ(caps.supportsRenderTextureFormat[format], format == 7 || format == 9) << format;

    // The process-wide record starts the same way.
    EXPECT_EQ(gGraphicsCaps.shaderLevel, 20);
    EXPECT_FALSE(gGraphicsCaps.isHighEnd);
}

// Gives a record that meets every high-end condition apart from memory, which is passed
// separately. Each failing case then breaks a single condition, so a failure points at that one.
GraphicsCaps HighEndCapableCaps()
{
    GraphicsCaps caps;
    caps.shaderLevel = 30;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.hasDepthStencilTexture = true;
    caps.hasRenderTargetStencil = true;
    return caps;
}

TEST(GraphicsCaps, HighEndNeedsShaderLevel30EveryTargetFlagAndEnoughMemory)
{
    struct Case
    {
        const char* what;
        std::function<void(GraphicsCaps&)> change;
        int memoryMB;
        bool highEnd;
    };
    const Case cases[] = {
        {"everything", [](GraphicsCaps&) {}, 1024, true},
        {"memory unknown counts as enough", [](GraphicsCaps&) {}, 0, true},
        {"450 MB is enough", [](GraphicsCaps&) {}, 450, true},
        {"256 MB is not", [](GraphicsCaps&) {}, 256, false},
        {"449 MB is not", [](GraphicsCaps&) {}, 449, false},
        {"shader level 20", [](GraphicsCaps& c) { c.shaderLevel = 20; }, 1024, false},
        {"no render textures", [](GraphicsCaps& c) { c.hasRenderToTexture = false; }, 1024, false},
        {"no depth render textures", [](GraphicsCaps& c) { c.supportsRenderTextureFormat[kRTFormatDepth] = false; },
         1024, false},
        {"no depth-stencil textures", [](GraphicsCaps& c) { c.hasDepthStencilTexture = false; }, 1024, false},
        {"no stencil", [](GraphicsCaps& c) { c.hasRenderTargetStencil = false; }, 1024, false},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps = HighEndCapableCaps();
        c.change(caps);
        // The flag starts out as the opposite of the expected answer, so ComputeHighEndFlag has to
        // write it in both directions; leaving it untouched would fail each case.
        caps.isHighEnd = !c.highEnd;
        caps.ComputeHighEndFlag(c.memoryMB);
        EXPECT_EQ(caps.isHighEnd, c.highEnd) << c.what;
    }
}

TEST(GraphicsCaps, ExtensionNamesAreFoundOnlyAsWholeEntries)
{
    struct Case
    {
        const char* extensions;
        const char* name;
        bool found;
    };
    // In the first row the name also matches at the start of the longer entry, where "_linear"
    // follows it. The search must go on past that false match to reach the whole entry at the end.
    const Case cases[] = {
        {"GL_OES_texture_half_float_linear GL_OES_texture_half_float", "GL_OES_texture_half_float", true},
        {"GL_OES_texture_half_float_linear", "GL_OES_texture_half_float", false},
        {"GL_OES_texture_half_float GL_OES_texture_half_float_linear", "GL_OES_texture_half_float", true},
        {"GL_A GL_B GL_C", "GL_C", true},
        {"GL_A GL_B GL_C ", "GL_B", true},
        {"XGL_B GL_BX", "GL_B", false},
        // The name right after a longer entry that ends with it is not an entry of its own.
        {"GL_AGL_A", "GL_A", false},
        {"GL_A_GL_A GL_A", "GL_A", true},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"GL_A GL_B", "GL_A ", false},
        {"GL_A", "", false},
        {"", "GL_A", false},
        {nullptr, "GL_A", false},
        {"GL_A", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWholeWordInExtensionString(c.extensions, c.name), c.found)
            << (c.extensions ? c.extensions : "(null)") << " / " << (c.name ? c.name : "(null)");
}

TEST(GraphicsCaps, WithoutACurrentContextNoExtensionIsReportedAndEveryGpuIsSupported)
{
    // The question is put twice so that a repeated query is covered as well as the first one.
    EXPECT_FALSE(HasGLExtension("GL_OES_texture_npot"));
    EXPECT_FALSE(HasGLExtension("GL_OES_texture_npot"));
    EXPECT_EQ(GraphicsStartupStub(gGraphicsCaps), "");
}
} // namespace
