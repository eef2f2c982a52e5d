/*
 * Feeds small shader texts to the parser and checks the resulting tree or the reported messages.
 * Parse runs one text with its own ShaderErrors and flattens the messages into strings; DumpOf
 * builds on it for texts that must parse without messages and returns the tree as text. Tests of
 * inheritance, state, properties, stages and programs compare that dump with a golden string,
 * while the others look at single fields or at the message list. A dump hides values equal to the
 * root's, so the first test pins a number of those directly.
 */
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "tests/Runtime/Shaders/Prismel/ParseTreeDump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Prismel;
using prismel_test::Dump;

namespace
{
// The tree is null when the parse failed. The messages can be filled either way, since some errors
// do not stop the parse.
struct ParseResult
{
    std::unique_ptr<ParserShader> shader;
    std::vector<std::string> messages;
};

// The renderer decides which subprograms are kept, so texts with named subprograms depend on this
// default.
ParseResult Parse(const std::string& text, int renderer = kGfxRendererOpenGLES20)
{
    ShaderErrors errors;
    ParseResult result;
    result.shader = ParseShader(text.data(), text.size(), renderer, errors);
    // Messages look like "error 3: text" and follow the order of ShaderErrors, errors before
    // warnings and then by line, which need not be the order in which they were raised.
    for (const ShaderError& error : errors.GetErrors())
        result.messages.push_back((error.warning ? "warning " : "error ") + std::to_string(error.line) + ": " + error.message);
    return result;
}

// For texts expected to parse without any message. A failed parse gives a placeholder, so the
// comparison fails with readable output rather than through a null pointer.
std::string DumpOf(const std::string& text)
{
    const ParseResult result = Parse(text);
    // The streamed part is evaluated only when the expectation fails, which is when there is a
    // first message to show.
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    return result.shader != nullptr ? Dump(*result.shader) : "(no shader)";
}

// The numbers are written out because the dump compares with the same defaults and would stay
// silent if one of them changed.
TEST(PrismelGrammarTest, AnEmptyPassTakesTheRootState)
{
    const ParseResult result = Parse("Shader \"Empty\" { SubShader { Pass { } } }");
    ASSERT_NE(result.shader, nullptr);
    ASSERT_EQ(result.shader->subShaders.size(), 1u);
    ASSERT_EQ(result.shader->subShaders[0]->passes.size(), 1u);
    const ParserPass& pass = static_cast<const ParserPass&>(*result.shader->subShaders[0]->passes[0]);
    EXPECT_EQ(pass.kind, kParserPassNormal);
    const ParserRenderState& v = pass.values;
    EXPECT_EQ(v.depthTest.value, 4.0f);
    EXPECT_EQ(v.depthWrite.value, 1.0f);
    EXPECT_EQ(v.cull.value, 2.0f);
    EXPECT_EQ(v.sourceBlend.value, 1.0f);
    EXPECT_EQ(v.destinationBlend.value, 0.0f);
    EXPECT_EQ(v.sourceBlendAlpha.value, 1.0f);
    EXPECT_EQ(v.destinationBlendAlpha.value, 0.0f);
    EXPECT_EQ(v.colorMask.value, 15.0f);
    EXPECT_EQ(v.stencil.compare.value, 8.0f);
    EXPECT_EQ(v.stencilReadMask.value, 255.0f);
    EXPECT_EQ(v.fogMode, -1);
    EXPECT_EQ(v.gpuProgramID, -1);
    // Fog starts out bound to properties and not to literals, so the test follows the id back to
    // its name.
    EXPECT_STREQ(FastPropertyName::FromId(v.fogStart.property).GetName(), "vorna_FogStart");
    EXPECT_STREQ(FastPropertyName::FromId(v.fogColor.vectorProperty).GetName(), "vorna_FogColor");
    EXPECT_EQ(v.diffuse.w.value, 1.0f);
    // The dump lists nothing that differs from the root.
    EXPECT_EQ(Dump(*result.shader), "shader \"Empty\"\n  subshader lod=0\n    pass name=\"\" lod=0\n     \n");
}

// Shows both directions of inheritance: for state commands the inner scope wins, while for tags
// the outer scope wins.
TEST(PrismelGrammarTest, StateIsInheritedFromCategoriesAndSubShadersIntoPasses)
{
    // Blend One One stands after the first pass, so it reaches only the second. The second
    // SubShader lies outside the Category and must come out with no inherited state or tags.
    const char* text = R"(Shader "Inherit" {
    Category {
        ZWrite Off
        Tags { "Queue"="Transparent" }
        SubShader {
            Tags { "Queue"="Geometry" "RenderType"="Opaque" }
            LOD 200
            Cull Front
            Pass { Name "base" Tags { Queue=Overlay LightMode=Always } Blend SrcAlpha OneMinusSrcAlpha }
            Blend One One
            Pass { ZTest [_ZTest] Cull Off }
        }
        Fallback "Other", 2
    }
    SubShader { Pass { } }
    Dependency "Base" = "Hidden/Base"
    CustomEditor "Inspector"
})";
    // Queue stays Transparent from the Category although the SubShader and the first pass name
    // other values; new tags such as LightMode are added. Cull Front gives 1 in the first pass,
    // and the second pass replaces it with 0. Its Blend One One prints only dst=1 and dstalpha=1,
    // because the source factors already equal the root's 1. The pass name is upper-cased, and LOD
    // 200 is handed on to both passes.
    EXPECT_EQ(DumpOf(text), "shader \"Inherit\" fallback=\"Other\" editor=\"Inspector\"\n"
                            "  dependency \"Base\"=\"Hidden/Base\"\n"
                            "  subshader lod=200 Queue=Transparent RenderType=Opaque\n"
                            "    pass name=\"BASE\" lod=200 Queue=Transparent RenderType=Opaque LightMode=Always\n"
                            "      zwrite=0 cull=1 src=5 dst=10 srcalpha=5 dstalpha=10\n"
                            "    pass name=\"\" lod=200 Queue=Transparent RenderType=Opaque\n"
                            "      ztest=[_ZTest] zwrite=0 cull=0 dst=1 dstalpha=1\n"
                            "  subshader lod=0\n"
                            "    pass name=\"\" lod=0\n"
                            "     \n");
}

// Sets nearly every field to something other than its root value, so a command wired to the wrong
// field shows up in the dump.
TEST(PrismelGrammarTest, EveryStateCommandReachesItsField)
{
    // Some inputs test conversions: GpuProgramID 7.9 is cut to 7, a three-part colour gets 1 as
    // its fourth component, and ColorMask RB becomes 8 + 2 = 10.
    const char* text = R"(Shader "State" { SubShader { Pass {
    AlphaTest Greater [_Cutoff]  Lighting On  SeparateSpecular On  AlphaToMask [_A2M]
    Color (1, 0.5, 0.25)  Offset -1, [_Units]  BlendOp Sub, Max  ColorMask RB
    ColorMaterial AmbientAndDiffuse  GpuProgramID 7.9
    Material { Diffuse [_Color] Ambient (0.1, 0.2, 0.3, 0.4) Specular (1,1,1) Emission (0,0,0,0) Shininess 0.7 }
    Fog { Mode Exp2 Density 0.5 Range 1, [_FogEnd] Color (1,0,0,1) }
    Stencil { Ref [_Ref] ReadMask 15 WriteMask 3 Comp Equal Pass Replace Fail Invert ZFail IncrWrap
              CompFront Less PassFront Zero FailFront Keep ZFailFront DecrSat
              CompBack Never PassBack IncrSat FailBack DecrWrap ZFailBack Replace }
    BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 Bind "color", color }
} } })";
    // FailFront Keep leaves no stencilfront.fail entry because it equals the root value. Emission
    // (0,0,0,0) does appear, so the root's emission is not a plain zero vector. The bindings are
    // listed by target number, which puts color (bind2) before texcoord (bind5) although the text
    // binds it last.
    EXPECT_EQ(DumpOf(text),
              "shader \"State\"\n  subshader lod=0\n    pass name=\"\" lod=0\n"
              "      alphatest=5 alpharef=[_Cutoff] shininess=0.7 offsetfactor=-1 offsetunits=[_Units] lighting=1"
              " alphatomask=[_A2M] blendop=1 blendopalpha=4 colormask=10 color=(1,0.5,0.25,1) diffuse=[_Color]"
              " ambient=(0.1,0.2,0.3,0.4) specular=(1,1,1,1) emission=(0,0,0,0) separatespecular=1"
              " stencil.pass=2 stencil.fail=5 stencil.zfail=6 stencil.comp=3"
              " stencilfront.pass=1 stencilfront.zfail=4 stencilfront.comp=2"
              " stencilback.pass=3 stencilback.fail=7 stencilback.zfail=2 stencilback.comp=1"
              " readmask=15 writemask=3 ref=[_Ref] fogstart=1 fogend=[_FogEnd] fogdensity=0.5 fogcolor=(1,0,0,1)"
              " fogmode=3 gpuprogram=7 colormaterial=2 bind1=0 bind2=2 bind5=3\n");
}

// Covers how the written type and default settle the stored type, and what a texture property
// keeps from its block.
TEST(PrismelGrammarTest, PropertiesKeepTypesDefaultsAndAttributes)
{
    // _Mask has no block and is followed by a Float property, a sequence the scanner has to get
    // through; a Color in that place is rejected, as the malformed cases show.
    const char* text = R"(Shader "Props" {
    Properties {
        _Color ("Main Color", Color) = (1, 0.5, 0, 0.5)
        [HideInInspector] [perrendererdata] [Foo] _Cutoff ("Cutoff", Float) = 0.5
        _Scale ("Scale", Int) = 2
        _Dir ("Direction", Vector) = (0, 1, 0)
        _Offset ("Offset", Float) = (1, 2, 3)
        _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
        _MainTex ("Base", 2D) = "white" { TexGen SphereMap Matrix [_Rot] LightmapMode 3D }
        _Cube ("Reflection", Cube) = "" { }
        _Mask ("Mask", Rect) = "black"
        _Other ("Other", Float) = 1
    }
    SubShader { Pass { } }
})";
    // HideInInspector and perrendererdata turn into flag bits, 1 + 2 = 3, and leave the attribute
    // list, where only Foo remains. Int is stored as the same type 2 as Float, and a Float with a
    // vector default becomes type 1. A Range keeps its default first and then its limits:
    // 0.078125, 0.01, 1. Rect gives the same dimension 2 as 2D, and LightmapMode leaves no trace
    // in the dump.
    EXPECT_EQ(DumpOf(text), "shader \"Props\"\n"
                            "  property _Color \"Main Color\" type=0 flags=0 defaults=1,0.5,0,0.5\n"
                            "  property _Cutoff \"Cutoff\" type=2 flags=3 defaults=0.5,0,0,0 [Foo]\n"
                            "  property _Scale \"Scale\" type=2 flags=0 defaults=2,0,0,0\n"
                            "  property _Dir \"Direction\" type=1 flags=0 defaults=0,1,0,1\n"
                            "  property _Offset \"Offset\" type=1 flags=0 defaults=1,2,3,1\n"
                            "  property _Shininess \"Shininess\" type=3 flags=0 defaults=0.078125,0.01,1,0\n"
                            "  property _MainTex \"Base\" type=4 flags=0 defaults=0,0,0,0 texture=\"white\" dim=2 texgen=1 matrix=\"_Rot\"\n"
                            "  property _Cube \"Reflection\" type=4 flags=0 defaults=0,0,0,0 texture=\"\" dim=4 texgen=0 matrix=\"\"\n"
                            "  property _Mask \"Mask\" type=4 flags=0 defaults=0,0,0,0 texture=\"black\" dim=2 texgen=0 matrix=\"\"\n"
                            "  property _Other \"Other\" type=2 flags=0 defaults=1,0,0,0\n"
                            "  subshader lod=0\n    pass name=\"\" lod=0\n     \n");
}

// Pins the packed colour and alpha words for each form of the combine command, so a change in the
// packing shows up as a changed hex word.
TEST(PrismelGrammarTest, TextureStagesBuildCombinerWords)
{
    const char* text = R"(Shader "Stages" { SubShader { Pass {
    SetTexture [_A]
    SetTexture [_B] { constantColor (1, 1, 1, 0.5) combine texture * primary double, texture alpha + constant }
    SetTexture [_C] { combine previous lerp (texture) one - constant quad Matrix [_M] }
    SetTexture [_D] { combine texture * primary + previous }
    SetTexture [_E] { combine texture * primary + - previous, texture * primary - previous }
    SetTexture [_F] { combine one - texture dot3 primary alpha, texture +- previous }
    SetTexture [_G] { combine texture dot3rgba primary, previous - texture }
} } })";
    // Stage _A has no block and shows the default words. A combine without a comma uses its one
    // expression for both words, as in _C and _D; with a comma each word gets its own, as in _B.
    // _D and _E start with the same colour terms but add and subtract previous, which is why their
    // colour words differ. Constant and matrix appear only where the block set them.
    EXPECT_EQ(DumpOf(text), "shader \"Stages\"\n  subshader lod=0\n    pass name=\"\" lod=0\n     \n"
                            "      stage [_A] color=01010000 alpha=01050004\n"
                            "      stage [_B] color=02010103 alpha=01050206 constant=(1,1,1,0.5)\n"
                            "      stage [_C] color=0400810a alpha=0400810a matrix=[_M]\n"
                            "      stage [_D] color=0101a300 alpha=0101a300\n"
                            "      stage [_E] color=0101c300 alpha=0105e304\n"
                            "      stage [_F] color=01090607 alpha=01050304\n"
                            "      stage [_G] color=01010703 alpha=01040405\n");
}

// Runs with the default renderer, so the "opengl " subprogram is dropped and the "gles " one is
// kept.
TEST(PrismelGrammarTest, ProgramsKeepTheSubProgramsOfThisRenderer)
{
    // The dropped subprogram carries a binding and a keyword of its own, which must not leak into
    // the one that follows. ConstBuffer changes where the later Vector and Matrix lines go:
    // _InBuffer and _InBufferMatrix belong to Globals and not to the program.
    const char* text = R"(Shader "Programs" { SubShader { Pass {
    Program "vp" {
        SubProgram "opengl " { Bind "vertex" Vertex "skipped" Keywords { "SKIPPED" } }
        SubProgram "gles " {
            Keywords { "LIGHTMAP_ON" "SPOT" }
            Bind "vertex" Vertex
            Bind "texcoord" ATTR3
            "vertex text"
            Vector 0 [_MainTex_ST]
            Float 1 [_Cutoff]
            Matrix 2 [_Object2World] 3
            ScalarInt 3 [_Count]
            VectorHalf 4 [_Tint] 3
            ConstBuffer "Globals" 64
            Vector 0 [_InBuffer] 2
            MatrixHalf 1 [_InBufferMatrix]
            BindCB "Globals" 1
            SetBuffer 2 [_Data]
            SetTexture 5 [_MainTex] 2D 6
            SetTexture 1 [_Cube] Cube
        }
    }
    Program "fp" { SubProgram { "fragment" SetTexture [_A] 2D SetTexture [_B] 3D } }
} } })";
    // The two keywords give the mask 8193 = 8192 + 1. Without an explicit size a Vector gets 4, a
    // Float 1 and a matrix 4. A texture without a sampler number reuses its index, as _Cube does
    // with 1. In the "fp" program the textures have no index either and are numbered from 0 in the
    // order written. A subprogram without a platform name is kept.
    EXPECT_EQ(DumpOf(text), "shader \"Programs\"\n  subshader lod=0\n    pass name=\"\" lod=0\n     \n"
                            "      program 1\n"
                            "      subprogram \"vertex text\" keywords=8193 bind1=0 bind16=3\n"
                            "        value _MainTex_ST type=0 index=0 size=4\n"
                            "        value _Cutoff type=0 index=1 size=1\n"
                            "        value _Count type=1 index=3 size=1\n"
                            "        value _Tint type=3 index=4 size=3\n"
                            "        matrix _Object2World type=0 index=2 size=3\n"
                            "        texture _MainTex index=5 sampler=6 dim=2\n"
                            "        texture _Cube index=1 sampler=1 dim=4\n"
                            "        buffer _Data index=2\n"
                            "        cbuffer Globals size=64\n"
                            "          value _InBuffer type=0 index=0 size=2\n"
                            "          matrix _InBufferMatrix type=3 index=1 size=4\n"
                            "        bindcb Globals index=1\n"
                            "      program 2\n"
                            "      subprogram \"fragment\"\n"
                            "        texture _A index=0 sampler=0 dim=2\n"
                            "        texture _B index=1 sampler=1 dim=3\n");
}

// Within one GrabPass the first value of a repeated tag stays, so A=B survives the later A=C. Its
// name is upper-cased like a pass name, while the UsePass path keeps its letter case.
TEST(PrismelGrammarTest, GrabAndUsePassesAndFallbackOff)
{
    const char* text = R"(Shader "Grab" {
    SubShader {
        GrabPass { }
        GrabPass { "_Grabbed" Name "grab" Tags { "A"="B" } Tags { "A"="C" } }
        UsePass "Other/BASE"
    }
    FallBack Off
})";
    EXPECT_EQ(DumpOf(text), "shader \"Grab\" fallback=off\n  subshader lod=0\n"
                            "    grabpass name=\"\" texture=\"\"\n"
                            "    grabpass name=\"GRAB\" texture=\"_Grabbed\" A=B\n"
                            "    usepass \"Other/BASE\"\n");
}

TEST(PrismelGrammarTest, ProgramErrorsAreReportedAndTheParseGoesOn)
{
    const ParseResult result = Parse("Shader \"P\" { SubShader { Pass {\n"
                                     "Program \"vp\" { SubProgram { \"first\" } }\n"
                                     "Program \"vp\" { SubProgram { \"second\" } }\n"
                                     "Program \"xx\" { SubProgram { \"other\" } }\n"
                                     "} } }");
    ASSERT_NE(result.shader, nullptr);
    EXPECT_EQ(result.messages, (std::vector<std::string>{"error 3: Shader program of type 'vp' already exists",
                                                         "error 4: Shader program had errors"}));
    const ParserPass& pass = static_cast<const ParserPass&>(*result.shader->subShaders[0]->passes[0]);
    // Slot 1 holds the "vp" programs. The later block replaces the earlier one instead of adding
    // to it, so one subprogram with the text "second" remains.
    ASSERT_NE(pass.programs[1], nullptr);
    ASSERT_EQ(pass.programs[1]->size(), 1u);
    EXPECT_EQ((*pass.programs[1])[0]->text, "second");
    // The unknown type "xx" must not end up in any other slot.
    for (int kind : {0, 2, 3, 4, 5})
        EXPECT_EQ(pass.programs[kind], nullptr);
}

// One program stands before the first pass and one between the two passes, so the test would
// notice a program being carried over into the pass that follows it.
TEST(PrismelGrammarTest, AProgramOutsideAPassIsDropped)
{
    const ParseResult result = Parse("Shader \"P\" { SubShader { Program \"vp\" { SubProgram { \"lost\" } }\n"
                                     "Pass { } Program \"fp\" { SubProgram { \"lost too\" } } Pass { } } }");
    ASSERT_NE(result.shader, nullptr);
    ASSERT_EQ(result.shader->subShaders[0]->passes.size(), 2u);
    for (const auto& base : result.shader->subShaders[0]->passes)
    {
        for (const auto& programs : static_cast<const ParserPass&>(*base).programs)
            EXPECT_EQ(programs, nullptr);
    }
}

// The first binding joins source 1 to target 5 and is refused; the second uses the same target and
// must still be stored.
TEST(PrismelGrammarTest, InvalidChannelBindingsAreReportedAndLeftOut)
{
    const ParseResult result = Parse("Shader \"B\" { SubShader { Pass { BindChannels {\n"
                                     "Bind \"normal\", texcoord0\n Bind \"texcoord\", texcoord0 } } } }");
    ASSERT_NE(result.shader, nullptr);
    EXPECT_EQ(result.messages, std::vector<std::string>{"error 0: Invalid channel binding (1 to 5)"});
    const ParserPass& pass = static_cast<const ParserPass&>(*result.shader->subShaders[0]->passes[0]);
    // Only the valid binding is recorded: source 3 for target 5, giving the masks 1 << 5 = 32 and
    // 1 << 3 = 8. A bit for source 1 would mean that the refused binding had left something
    // behind.
    EXPECT_EQ(pass.values.channels.sourceForTarget[5], 3);
    EXPECT_EQ(pass.values.channels.targetMask, 1u << 5);
    EXPECT_EQ(pass.values.channels.sourceMask, 1u << 3);
}

// A text that must not parse, with the full list of messages expected in ShaderErrors order.
struct ErrorCase
{
    const char* text;
    std::vector<std::string> messages;
};

// The line in each message is where the parser met the token it could not accept, often after the
// real cause: a SubShader without a pass fails at its closing brace.
TEST(PrismelGrammarTest, MalformedTextsFailWithTheirMessageAndLine)
{
    // Several cases pin ordering rules: state commands and programs may not follow SetTexture in a
    // pass, and a Color property may not follow a texture property without a block. In the lone-CR
    // case two CRs and one LF precede X, so the line is 1 + 3 = 4. Where two messages share a line
    // they are sorted by text, which puts "Block comment" and "#error" before "syntax error".
    const ErrorCase cases[] = {
        {"", {"error 1: Parse error: syntax error"}},
        {"Shader \"A\" {\n SubShader {\n }\n}", {"error 3: Parse error: syntax error"}},
        {"Shader \"A\" {\n SubShader {\n ZWrite Off\n }\n}", {"error 4: Parse error: syntax error"}},
        {"Shader \"A\" {\n ZWrite Off\n SubShader { Pass { } }\n}", {"error 2: Parse error: syntax error"}},
        {"Shader \"A\" { SubShader { Pass {\n SetTexture [_A]\n ZWrite Off\n } } }", {"error 3: Parse error: syntax error"}},
        {"Shader \"A\" { SubShader { Pass {\n SetTexture [_A]\n Program \"vp\" { }\n } } }", {"error 3: Parse error: syntax error"}},
        {"Shader \"A\" { SubShader { Pass {\n Lighting [_L]\n } } }", {"error 2: Parse error: syntax error"}},
        {"Shader \"A\" { SubShader { Pass { } } }\n\n X", {"error 3: Parse error: syntax error"}},
        // Line breaks inside a colour-material mode count as anywhere else, a lone CR included.
        {"Shader \"A\" { SubShader { Pass { ColorMaterial\r\r Emission\n X } } }", {"error 4: Parse error: syntax error"}},
        {"Shader \"A\" { Properties {\n _C (\"C\", Color) = 1\n } SubShader { Pass { } } }", {"error 2: Parse error: syntax error"}},
        {"Shader \"A\" { Properties {\n _T (\"T\", 2D) = \"white\"\n _C (\"C\", Color) = (1,1,1,1)\n } }", {"error 3: Parse error: syntax error"}},
        {"Shader \"A\" { Properties {\n _F (\"F\", Float) = \"white\" {}\n } }", {"error 2: Parse error: syntax error"}},
        {"Shader \"A\" {\n\n\n\n\n\n ; }", {"error 7: Parse error: syntax error"}},
        // A SubProgram's texture keyword leaves the texture condition in force: "Bind" there is no channel.
        {"Shader \"A\" { SubShader { Pass { Program \"vp\" { SubProgram {\n SetTexture 0 [_MainTex] 2D 0\n Bind \"vertex\" Vertex\n } } } } }",
         {"error 3: Parse error: syntax error"}},
        // While a comparison or a colour mask is still awaited, "SetTexture" is an identifier.
        {"Shader \"A\" { SubShader { Pass {\n ZTest Off\n SetTexture [_MainTex] { combine texture } } } }",
         {"error 3: Parse error: syntax error"}},
        {"Shader \"A\" { SubShader { Pass {\n ColorMask Off SetTexture [_MainTex] { combine texture } } } }",
         {"error 2: Parse error: syntax error"}},
        {"Shader \"A\" { SubShader { Pass { ColorMask [_P]\n\n SetTexture [_MainTex] { combine texture } } } }",
         {"error 3: Parse error: syntax error"}},
        {"Shader \"A\" { /* open", {"error 1: Parse error: Block comment not closed (EOF in comment)", "error 1: Parse error: syntax error"}},
        {"Shader \"A\" {\n#error no", {"error 2: Parse error: #error not terminated", "error 2: Parse error: syntax error"}},
    };
    // The text is streamed into both expectations because the loop would otherwise not tell which
    // case failed.
    for (const ErrorCase& errorCase : cases)
    {
        const ParseResult result = Parse(errorCase.text);
        EXPECT_EQ(result.shader, nullptr) << errorCase.text;
        EXPECT_EQ(result.messages, errorCase.messages) << errorCase.text;
    }
}

// Near neighbours of the malformed cases that must still parse. Only the tree is checked, since a
// text with a #WARNING directive may parse and still leave a message.
TEST(PrismelGrammarTest, AcceptedVariantsOfTheLanguage)
{
    const char* texts[] = {
        // Float and Int properties still scan after a texture property without its block.
        "Shader \"A\" { Properties { _T (\"T\", 2D) = \"white\" _F (\"F\", Float) = 1 _I (\"I\", Int) = 2 } SubShader { Pass { } } }",
        // A lone CR inside a colour-material mode is a line break.
        "Shader \"A\" { SubShader { Pass { ColorMaterial\r AmbientAndDiffuse SetTexture [_MainTex] { combine texture } } } }",
        "Shader \"A\" { SubShader { Pass { ZWrite [_ZWrite] AlphaTest Off Blend Off ColorMask Off } } }",
        "Shader \"A\" { SubShader { Pass { Lighting Off } } }\n// trailing comment\n /* and another */ ",
        "Shader \"A\" { SubShader { Pass { #WARNING careful\n } } }",
    };
    for (const char* text : texts)
    {
        const ParseResult result = Parse(text);
        EXPECT_NE(result.shader, nullptr) << text;
    }
}

TEST(PrismelGrammarTest, WarningDirectivesDoNotStopTheParse)
{
    const ParseResult result = Parse("Shader \"W\" {\n#WARNING careful\n#ERROR broken\n SubShader { Pass { } } }");
    ASSERT_NE(result.shader, nullptr);
    EXPECT_EQ(result.messages, (std::vector<std::string>{"error 3: broken", "warning 2: careful"}));
}

// Tests both sides of the nesting limit: 3000 open categories fail and 300 parse.
TEST(PrismelGrammarTest, TooDeepNestingExhaustsTheParserStack)
{
    std::string text = "Shader \"Deep\" { ";
    for (int i = 0; i < 3000; ++i)
        text += "Category { ";
    const ParseResult result = Parse(text);
    EXPECT_EQ(result.shader, nullptr);
    EXPECT_EQ(result.messages, std::vector<std::string>{"error 1: Parse error: memory exhausted"});

    // Nesting below the limit moves the stacks to the heap and parses.
    std::string nested = "Shader \"Nested\" { ";
    // Each of the 300 categories needs its own closing brace, and one more closes the Shader
    // block.
    for (int i = 0; i < 300; ++i)
        nested += "Category { ";
    nested += "SubShader { Pass { } }";
    for (int i = 0; i < 300; ++i)
        nested += " }";
    nested += " }";
    const ParseResult parsed = Parse(nested);
    ASSERT_NE(parsed.shader, nullptr);
    EXPECT_EQ(parsed.shader->subShaders.size(), 1u);
}
}  // namespace
