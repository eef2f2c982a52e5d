/*
 * Checks what surrounds the grammar: the entry into ParseScanner-independent state such as the
 * current shader name, the tag table, the platform filter and the ordering of messages. The shader
 * name, the maximum LOD and the tag ids are global and outlive a parse. Tests that expect
 * particular tag ids therefore clear the table first, and clear it again when that matters to the
 * next check.
 */
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace Prismel;

namespace
{
// The text after the mark must parse as if the mark were not there, and the name must reach both
// the tree and the global.
TEST(PrismelParseTest, AByteOrderMarkIsSkipped)
{
    // The escape \xBF ends before the S because S is not a hex digit; a following letter from A to
    // F would be taken into the escape.
    const std::string text = "\xEF\xBB\xBFShader \"Marked\" { SubShader { Pass { } } }";
    ShaderErrors errors;
    const auto shader = ParseShader(text.data(), text.size(), kGfxRendererOpenGLES20, errors);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->name, "Marked");
    EXPECT_EQ(gCurrentShaderName, "Marked");

    // Only the mark is an empty text; two of its bytes are scanned as characters.
    for (const std::string& marked : {std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB")})
    {
        ShaderErrors markErrors;
        EXPECT_EQ(ParseShader(marked.data(), marked.size(), kGfxRendererOpenGLES20, markErrors), nullptr);
        ASSERT_EQ(markErrors.GetErrors().size(), 1u);
        EXPECT_EQ(markErrors.GetErrors().begin()->message, "Parse error: syntax error");
    }
}

// The empty SubShader makes the parse fail after the name has been read, so the global is set
// although no tree is returned.
TEST(PrismelParseTest, TheShaderNameStaysAfterAFailedParse)
{
    const std::string text = "Shader \"Broken\" { SubShader { } }";
    ShaderErrors errors;
    EXPECT_EQ(ParseShader(text.data(), text.size(), kGfxRendererOpenGLES20, errors), nullptr);
    EXPECT_EQ(gCurrentShaderName, "Broken");
    EXPECT_TRUE(errors.HasErrors());
}

// The first cleanup drops whatever earlier tests left in the globals, and 200 is set so that the
// reset is visible.
TEST(PrismelParseTest, TheGlobalStateResetsTheMaximumLODAndItsCleanupForgetsTagsAndTheShaderName)
{
    CleanupGlobalState();
    gGlobalMaximumShaderLOD = 200;
    InitializeGlobalState();
    EXPECT_EQ(gGlobalMaximumShaderLOD, kDefaultMaximumShaderLOD);

    const std::string text = "Shader \"Named\" { SubShader { Tags { \"Queue\" = \"Geometry\" } Pass { } } }";
    ShaderErrors errors;
    ASSERT_NE(ParseShader(text.data(), text.size(), kGfxRendererOpenGLES20, errors), nullptr);
    ASSERT_EQ(gCurrentShaderName, "Named");
    const int32_t queue = GetShaderTagID("Queue");

    CleanupGlobalState();
    EXPECT_TRUE(gCurrentShaderName.empty());
    // This lookup has to come before the next one, which registers "Geometry" again from id 0 and
    // could give the old id a name.
    EXPECT_STREQ(GetShaderTagName(queue), "<unknown tag>");
    EXPECT_EQ(GetShaderTagID("Geometry"), 0) << "tag ids start again from 0";
    ClearShaderTags();
}

TEST(PrismelParseTest, ATextTooLongForTheScannerIsRefused)
{
    // The length is refused before anything is read or copied.
    const char text[] = "Shader";
    // The array is far shorter than the length passed in, so the call is valid only because of the
    // early refusal.
    ShaderErrors errors;
    EXPECT_EQ(ParseShader(text, size_t(INT_MAX) - 1, kGfxRendererOpenGLES20, errors), nullptr);
    ASSERT_EQ(errors.GetErrors().size(), 1u);
    EXPECT_EQ(errors.GetErrors().begin()->message, "Parse error: memory exhausted");
}

// Looking up an unknown name registers it with the next id. The first spelling is the one kept, so
// id 0 still reads LightMode after LIGHTMODE was looked up, and after a clear Queue moves from 1
// to 0.
TEST(PrismelParseTest, TagIdsIgnoreLetterCase)
{
    ClearShaderTags();
    EXPECT_EQ(GetShaderTagID("LightMode"), 0);
    EXPECT_EQ(GetShaderTagID("LIGHTMODE"), 0);
    EXPECT_EQ(GetShaderTagID("Queue"), 1);
    EXPECT_STREQ(GetShaderTagName(0), "LightMode");
    EXPECT_STREQ(GetShaderTagName(1), "Queue");
    EXPECT_STREQ(GetShaderTagName(2), "<unknown tag>");
    ClearShaderTags();
    EXPECT_EQ(GetShaderTagID("Queue"), 0);
}

// The text may be null, which stands for a subprogram without a name.
struct PlatformCase
{
    int kind;
    const char* text;
    bool other;
};

// The trailing space is part of the match: for kind 8 "gles3" is another platform, while "d3d9
// gles " is accepted because the name occurs within it. A null text is not treated as foreign, and
// neither is any text for kinds such as 11 or -1.
TEST(PrismelParseTest, SubProgramsOfOtherPlatformsAreRecognisedByName)
{
    const PlatformCase cases[] = {
        {8, "gles3", true},
        {8, "d3d9 gles ", false},
        {8, "gles ", false},
        {8, nullptr, false},
        {0, "opengl ", false},
        {0, "d3d9", true},
        {10, "gles ", true},
        {10, "glesdesktop ", false},
        {11, "anything", false},
        {16, "anything", false},
        {4, "anything", false},
        {-1, "anything", false},
    };
    for (const PlatformCase& platform : cases)
        EXPECT_EQ(IsOtherPlatformProgram(platform.kind, platform.text), platform.other)
            << platform.kind << " " << (platform.text != nullptr ? platform.text : "(null)");
}

TEST(PrismelParseTest, ShaderErrorsOrderErrorsFirstThenLineThenMessageAndKeepEachOnce)
{
    ShaderErrors errors;
    errors.AddError("b", 5, true);
    errors.AddError("z", 2, false);
    errors.AddError("a", 2, false);
    errors.AddError("a", 2, false);
    errors.AddError("y", 1, true);
    EXPECT_TRUE(errors.HasErrors());
    std::string order;
    for (const ShaderError& error : errors.GetErrors())
        order += error.message;
    EXPECT_EQ(order, "azyb");
    errors.Clear();
    // A warning alone must not count as an error, and this also shows that Clear removed the
    // earlier ones.
    errors.AddError("only a warning", 1, true);
    EXPECT_FALSE(errors.HasErrors());
}
}  // namespace
