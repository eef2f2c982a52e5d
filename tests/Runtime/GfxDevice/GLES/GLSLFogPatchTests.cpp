/*
 * Pins the text that PatchShaderFog writes into a vertex and fragment pair, and the answers of two
 * helpers, CanAddFogVaryings and IsUniformArray. Golden records pass through one parameterized
 * test that patches copies of both sources and compares one of them, character for character, with
 * text put together from the constants below. The vertex stage computes the fog factor and the
 * fragment stage applies it, so the names declared on both sides have to agree. Separate tests
 * cover version detection, the choice of output name and sources that must be refused.
 */
#include "Runtime/GfxDevice/GLES/GLSLFogPatch.h"
#include "tests/Runtime/GfxDevice/GLES/FogPatchTestSources.h"

#include <gtest/gtest.h>

namespace
{

using namespace fogpatchtest;

// The full variant hands two vec4 varyings to the fragment stage. The vertex source needs the fog
// colour as well, since it multiplies that colour by the fog share itself.
const std::string kFullVaryingDeclarations =
    "uniform highp vec4 _vorna_FogParams;\nuniform lowp vec4 _vorna_FogColor;\n"
    "varying lowp vec4 _vorna_FogColorPreMul;\nvarying lowp vec4 _vorna_FogVar;\n";
// The light variant passes one float and leaves the fog colour to the fragment source, so the
// vertex source declares no colour uniform.
const std::string kLightVaryingDeclarations =
    "uniform highp vec4 _vorna_FogParams;\nvarying lowp float _vorna_FogVar;\n";

// The factor is the share of the surface colour that remains. A factor of 0.25 gives _vorna_FogVar
// = (0.25, 0.25, 0.25, 1) and a premultiplied fog colour of 0.75 times its rgb with alpha 0.
// Setting alpha to 1 after the clamp is what later keeps the fragment's own alpha.
const std::string kFullLinear =
    "  _vorna_FogVar = vec4(clamp (_vorna_FogParams.z * gl_Position.z + _vorna_FogParams.w, 0.0, 1.0));"
    " _vorna_FogVar.a = 1.0;\n"
    "  _vorna_FogColorPreMul = _vorna_FogColor * (vec4(1.0)-_vorna_FogVar);\n";
// Density times depth becomes a negative power of two: a product of 2 leaves a factor of 0.25. A
// negative product would give more than 1, which the clamp cuts to 1.
const std::string kFullExp =
    "  float _patchFog = _vorna_FogParams.y * gl_Position.z;\n"
    "  _vorna_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _vorna_FogVar.a = 1.0;\n"
    "  _vorna_FogColorPreMul = _vorna_FogColor * (vec4(1.0)-_vorna_FogVar);\n";
// Squaring comes before exp2, so a product of 2 becomes 4 and the factor 0.0625. This mode reads
// the x parameter, where the plain exponential reads y.
const std::string kFullExp2 =
    "  float _patchFog = _vorna_FogParams.x * gl_Position.z;\n"
    "  _patchFog = _patchFog * _patchFog;\n"
    "  _vorna_FogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _vorna_FogVar.a = 1.0;\n"
    "  _vorna_FogColorPreMul = _vorna_FogColor * (vec4(1.0)-_vorna_FogVar);\n";
// Same formula as the full variant, but stored as a single float, with no alpha to restore and no
// colour product.
const std::string kLightLinear =
    "  _vorna_FogVar = clamp (_vorna_FogParams.z * gl_Position.z + _vorna_FogParams.w, 0.0, 1.0);\n";
const std::string kLightExp =
    "  float _patchFog = _vorna_FogParams.y * gl_Position.z;\n"
    "  _vorna_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
const std::string kLightExp2 =
    "  float _patchFog = _vorna_FogParams.x * gl_Position.z;\n"
    "  _patchFog = _patchFog * _patchFog;\n"
    "  _vorna_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";

// A patch of one source pair and the text expected for one of the two sources.
struct Golden
{
    // Becomes part of the GoogleTest test name through GoldenName, so it may hold only letters,
    // digits and underscores and must be unique within its instantiation.
    const char* name;
    int fogMode;
    bool full;
    // Picks which patched source is compared with expected; the other is patched too but not
    // compared.
    bool checksVertex;
    std::string vertex;
    std::string fragment;
    std::string expected;
};

class GLSLFogPatchGolden : public testing::TestWithParam<Golden> {};

TEST_P(GLSLFogPatchGolden, PatchedSourceMatches)
{
    const Golden& golden = GetParam();
    std::string vertex = golden.vertex;
    std::string fragment = golden.fragment;
    ASSERT_TRUE(PatchShaderFog(vertex, fragment, golden.fogMode, golden.full));
    EXPECT_EQ(golden.expected, golden.checksVertex ? vertex : fragment);
}

// Picks the fragment source of the same GLSL version by comparing the vertex text, because the
// version decides the keywords the patch writes.
Golden VertexGolden(const char* name, int fogMode, bool full, const std::string& vertex, const std::string& expected)
{
    return Golden{name, fogMode, full, true, vertex, vertex == kVertex300 ? kFragment300 : kFragment100, expected};
}

// The mode is fixed at 1: the expected fragment text only reads _vorna_FogVar, while the formula
// of each mode sits in the vertex text.
Golden FragmentGolden(const char* name, bool full, const std::string& vertex, const std::string& fragment,
                      const std::string& expected)
{
    return Golden{name, 1, full, false, vertex, fragment, expected};
}

std::string GoldenName(const testing::TestParamInfo<Golden>& info)
{
    return info.param.name;
}

// Head and tail together must equal kVertex100. The cut comes right after the gl_Position
// statement, since the fog code reads gl_Position.z and so has to follow its assignment.
const std::string kVertex100Head = "attribute vec4 _glesVertex;\nuniform highp mat4 mvp;\nvoid main ()\n{\n"
                                   "  gl_Position = mvp * _glesVertex;\n";
const std::string kVertex100Tail = "  gl_PointSize = 1.0;\n}\n";
// The 3.00 declarations go in after this part, because GLSL demands that #version precede them;
// the 1.00 source has no such line and takes them at the very start.
const std::string kVertex300Head = "#version 300 es\n#define SKINNED 0\n\n";
const std::string kVertex300Body = "in vec4 _glesVertex;\nuniform highp mat4 mvp;\nvoid main ()\n{\n"
                                   "  gl_Position = mvp * _glesVertex;\n";

INSTANTIATE_TEST_SUITE_P(
    VertexModesVariantsVersions, GLSLFogPatchGolden,
    testing::Values(
        VertexGolden("FullLinear100", 1, true, kVertex100,
                     kFullVaryingDeclarations + kVertex100Head + kFullLinear + kVertex100Tail),
        VertexGolden("FullExp100", 2, true, kVertex100,
                     kFullVaryingDeclarations + kVertex100Head + kFullExp + kVertex100Tail),
        VertexGolden("FullExp2_100", 3, true, kVertex100,
                     kFullVaryingDeclarations + kVertex100Head + kFullExp2 + kVertex100Tail),
        VertexGolden("LightLinear100", 1, false, kVertex100,
                     kLightVaryingDeclarations + kVertex100Head + kLightLinear + kVertex100Tail),
        VertexGolden("LightExp100", 2, false, kVertex100,
                     kLightVaryingDeclarations + kVertex100Head + kLightExp + kVertex100Tail),
        VertexGolden("LightExp2_100", 3, false, kVertex100,
                     kLightVaryingDeclarations + kVertex100Head + kLightExp2 + kVertex100Tail),
        // Other modes get the declarations only.
        VertexGolden("FullNoMode100", 0, true, kVertex100,
                     kFullVaryingDeclarations + kVertex100Head + kVertex100Tail),
        VertexGolden("FullExp300", 2, true, kVertex300,
                     kVertex300Head +
                         "uniform highp vec4 _vorna_FogParams;\nuniform lowp vec4 _vorna_FogColor;\n"
                         "out lowp vec4 _vorna_FogColorPreMul;\nout lowp vec4 _vorna_FogVar;\n" +
                         kVertex300Body + kFullExp + "}\n"),
        VertexGolden("LightExp2_300", 3, false, kVertex300,
                     kVertex300Head + "uniform highp vec4 _vorna_FogParams;\nout lowp float _vorna_FogVar;\n" +
                         kVertex300Body + kLightExp2 + "}\n")),
    GoldenName);

// The output name gives way to a temporary, and the real output is written once before the closing
// brace. Full computes colour * factor + premultiplied fog, where alpha becomes a * 1 + 0; light
// mixes rgb only. Both keep the alpha: with factor 0.25, colour 1 and fog 0, each yields 0.25. The
// blank lines are part of the compared text.
INSTANTIATE_TEST_SUITE_P(
    FragmentVariantsVersions, GLSLFogPatchGolden,
    testing::Values(
        FragmentGolden("Full100", true, kVertex100, kFragment100,
                       "varying lowp vec4 _vorna_FogColorPreMul;\nvarying lowp vec4 _vorna_FogVar;\n"
                       "precision mediump float;\nuniform lowp vec4 tint;\nvoid main ()\n{"
                       "\nlowp vec4 _patchFragColor;\n"
                       "\n  _patchFragColor = tint;"
                       "\n  gl_FragColor = _patchFragColor * _vorna_FogVar + _vorna_FogColorPreMul;\n"
                       "\n}\n"),
        FragmentGolden("Light100", false, kVertex100, kFragment100,
                       "uniform lowp vec4 _vorna_FogColor;\nvarying lowp float _vorna_FogVar;\n"
                       "precision mediump float;\nuniform lowp vec4 tint;\nvoid main ()\n{"
                       "\nlowp vec4 _patchFragColor;\n"
                       "\n  _patchFragColor = tint;"
                       "\n  _patchFragColor.rgb = mix (_vorna_FogColor.rgb, _patchFragColor.rgb, _vorna_FogVar);"
                       " gl_FragColor = _patchFragColor;\n"
                       "\n}\n"),
        // The declaration of the output ahead of main keeps its name.
        FragmentGolden("Full300", true, kVertex300, kFragment300,
                       "#version 300 es\n"
                       "in lowp vec4 _vorna_FogColorPreMul;\nin lowp vec4 _vorna_FogVar;\n"
                       "precision mediump float;\nout lowp vec4 _glesFragColor;\nuniform lowp vec4 tint;\n"
                       "void main ()\n{"
                       "\nlowp vec4 _patchFragColor;\n"
                       "\n  _patchFragColor = tint;"
                       "\n  _glesFragColor = _patchFragColor * _vorna_FogVar + _vorna_FogColorPreMul;\n"
                       "\n}\n"),
        FragmentGolden("Light300", false, kVertex300, kFragment300,
                       "#version 300 es\n"
                       "uniform lowp vec4 _vorna_FogColor;\nin lowp float _vorna_FogVar;\n"
                       "precision mediump float;\nout lowp vec4 _glesFragColor;\nuniform lowp vec4 tint;\n"
                       "void main ()\n{"
                       "\nlowp vec4 _patchFragColor;\n"
                       "\n  _patchFragColor = tint;"
                       "\n  _patchFragColor.rgb = mix (_vorna_FogColor.rgb, _patchFragColor.rgb, _vorna_FogVar);"
                       " _glesFragColor = _patchFragColor;\n"
                       "\n}\n")),
    GoldenName);

TEST(GLSLFogPatch, VersionComesFromTheVertexSourceForFullAndTheFragmentSourceForLight)
{
    // A 3.00 vertex source with a 1.00 fragment source: only the full variant reads 300.
    std::string vertex = kVertex300;
    std::string fragment = kFragment100;
    ASSERT_TRUE(PatchShaderFog(vertex, fragment, 1, false));
    EXPECT_NE(std::string::npos, vertex.find("varying lowp float _vorna_FogVar;"));
    EXPECT_NE(std::string::npos, fragment.find("varying lowp float _vorna_FogVar;"));

    // The first call changed both strings, so they are filled again before the other variant runs.
    vertex = kVertex300;
    fragment = kFragment100;
    ASSERT_TRUE(PatchShaderFog(vertex, fragment, 1, true));
    EXPECT_NE(std::string::npos, vertex.find("out lowp vec4 _vorna_FogVar;"));
    EXPECT_NE(std::string::npos, fragment.find("in lowp vec4 _vorna_FogVar;"));
}

TEST(GLSLFogPatch, VersionLineWithLeadingSpaceAndSpacedDirective)
{
    std::string vertex = "\n  #  version   300 es\nvoid main(){\n  gl_Position = vec4(0.0);\n}\n";
    std::string fragment = "void main(){\n  gl_FragColor = vec4(1.0);\n}\n";
    ASSERT_TRUE(PatchShaderFog(vertex, fragment, 1, true));
    // Position 0 shows that the leading blank line and the indentation survive and that the
    // declarations follow the version line directly. The next check shows that the oddly spaced
    // directive was still read as 300.
    EXPECT_EQ(0u, vertex.find("\n  #  version   300 es\nuniform highp vec4 _vorna_FogParams;\n"));
    EXPECT_NE(std::string::npos, vertex.find("out lowp vec4 _vorna_FogVar;"));
}

// gl_FragData[0] wins although gl_FragColor stands earlier in the text. Both uses of the winning
// name become the temporary, while the gl_FragColor write stays as it was.
TEST(GLSLFogPatch, OnlyTheFirstOutputNameInSearchOrderIsReplaced)
{
    std::string vertex = kVertex100;
    std::string fragment =
        "void main ()\n{\n  gl_FragColor = vec4(0.0);\n  gl_FragData[0] = vec4(1.0);\n  gl_FragData[0].a = 0.5;\n}\n";
    ASSERT_TRUE(PatchShaderFog(vertex, fragment, 1, true));
    // Cutting at main leaves the inserted declarations out of the comparison.
    EXPECT_EQ("void main ()\n{\nlowp vec4 _patchFragColor;\n\n  gl_FragColor = vec4(0.0);\n"
              "  _patchFragColor = vec4(1.0);\n  _patchFragColor.a = 0.5;"
              "\n  gl_FragData[0] = _patchFragColor * _vorna_FogVar + _vorna_FogColorPreMul;\n\n}\n",
              fragment.substr(fragment.find("void main")));
}

TEST(GLSLFogPatch, UnpatchableSourcesFail)
{
    struct Case
    {
        const char* what;
        std::string vertex;
        std::string fragment;
    };
    const std::string goodFragment = kFragment100;
    // Each vertex case is paired with a good fragment and each fragment case with a good vertex,
    // so one defect alone must cause the refusal. In the case with the brace at the start, a
    // closing brace exists but lies before main, so finding any brace is not enough.
    const Case cases[] = {
        {"no gl_Position", "void main(){ gl_PointSize = 1.0; }\n", goodFragment},
        {"gl_Position statement ends the text", "void main(){\n  gl_Position = vec4(0.0);\n\r\n", goodFragment},
        {"gl_Position without a statement end", "void main(){ gl_Position = vec4(0.0)", goodFragment},
        {"no fragment output", kVertex100, "void main(){ myColor = vec4(1.0); }\n"},
        {"no main", kVertex100, "void entry(){ gl_FragColor = vec4(1.0); }\n"},
        {"no body after main", kVertex100, "gl_FragColor; void main();\n"},
        {"no closing brace", kVertex100, "void main(){ gl_FragColor = vec4(1.0);\n"},
        {"only brace at the start", kVertex100, "}void main(){ gl_FragColor = vec4(1.0);\n"},
        {"empty sources", "", ""},
    };
    for (const Case& c : cases)
    {
        for (bool full : {false, true})
        {
            std::string vertex = c.vertex;
            std::string fragment = c.fragment;
            EXPECT_FALSE(PatchShaderFog(vertex, fragment, 2, full)) << c.what << (full ? " (full)" : " (light)");
        }
    }
}

// Two varyings must still fit under the limit, even though the light variant adds one: 6 + 2 fits
// 8, while 7 + 2 does not.
TEST(GLSLFogPatch, CanAddFogVaryingsCountsVaryingDeclarations)
{
    auto source = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "varying lowp vec4 v" + std::to_string(i) + ";\n";
        return text + "void main(){ gl_Position = vec4(0.0); }\n";
    };
    EXPECT_TRUE(CanAddFogVaryings(source(6), 8));
    EXPECT_FALSE(CanAddFogVaryings(source(7), 8));
    EXPECT_TRUE(CanAddFogVaryings(source(0), 2));
    EXPECT_FALSE(CanAddFogVaryings(source(0), 1));
    // Only "varying " with its space counts; back-to-back declarations all count.
    EXPECT_TRUE(CanAddFogVaryings("varying\tlowp vec4 a;\nvarying\nlowp vec4 b;\n", 2));
    // Three declarations plus two make 5, over the limit of 4. A search that skipped a
    // neighbouring match would count 2 and wrongly accept.
    EXPECT_FALSE(CanAddFogVaryings("varying varying varying ", 4));
}

// A name counts as an array if its size is above 1 or if it ends in "[0]" with at least one
// character before it. Hence "bones" with size 4 passes without an index, while "[0]" and
// "bones[1]" with size 1 fail.
TEST(GLSLFogPatch, IsUniformArray)
{
    struct Case
    {
        const char* name;
        int length;
        int arraySize;
        bool expected;
        bool expectedEndsWithIndex;
    };
    const Case cases[] = {
        {"[0]", 3, 1, false, false},
        {"light[0]", 8, 1, true, true},
        {"x[0]", 4, 1, true, true},
        {"bones", 5, 4, true, false},
        {"bones[1]", 8, 1, false, false},
        {"tint", 4, 1, false, false},
        // Only the given length of the name counts.
        {"light[0]_extra", 8, 1, true, true},
    };
    for (const Case& c : cases)
    {
        // Starting from the opposite of the expected value makes the check fail if the function
        // leaves its output unwritten, also when it returns false.
        bool endsWithIndex = !c.expectedEndsWithIndex;
        EXPECT_EQ(c.expected, IsUniformArray(c.name, c.length, c.arraySize, endsWithIndex)) << c.name;
        EXPECT_EQ(c.expectedEndsWithIndex, endsWithIndex) << c.name;
    }
}

} // namespace
