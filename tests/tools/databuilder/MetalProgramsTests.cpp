// The Metal programs the bundle builder gives shaders: the translation of GLSL into the translated Metal
// form, where the programs go in a shader's text, and every shader the build ships carrying Metal programs
// for each pass and keyword set that compile and link on the GPU stand-in.

#include "VornaTestPaths.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"
#include "tools/databuilder/MetalPrograms.h"

#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using databuilder::AddMetalPrograms;
using databuilder::MetalStageTexts;
using databuilder::TranslateGlslToMetal;

// Counts the places where the part starts in the text, moving on by one character after each
// match, so overlapping matches count too: "aa" is found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A program of both stages as the shaders write them for OpenGL ES 3.0.
const char* const kLitProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in vec4 _glesMultiTexCoord0;
in vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform float _Unused;
out vec2 uv;
out vec3 worldNormal;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    uv = _glesMultiTexCoord0.xy;
    worldNormal = mat3(_Object2World) * _glesNormal;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform highp float _Cutoff;
uniform vec2 _Shift;
uniform vec3 _Tint;
uniform vec4 _LightColor0;
in vec2 uv;
in vec3 worldNormal;
out lowp vec4 fragColor;
highp float Lum(lowp vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
void main()
{
    lowp vec4 c = texture(_MainTex, uv + _Shift);
    if (Lum(c.rgb) < _Cutoff)
        discard;
    fragColor = vec4(c.rgb * _Tint * _LightColor0.rgb * max(0.0, normalize(worldNormal).y), c.a);
}
#endif
)";

// Translates one program holding both stages and compares fragments of the resulting texts
// literally. Each text carries the Metal source in quotes along with the binding lines, so a
// change in the spelling, order or spacing of either breaks these checks even when the Metal code
// means the same.
TEST(MetalProgramTranslation, StagesGetTheirBindingsLayoutsAndTextureSlots)
{
    const MetalStageTexts texts = TranslateGlslToMetal(kLitProgram);
    ASSERT_TRUE(texts.ok) << texts.error;

    // Attributes are numbered in the order of the vertex input slots the bindings name (vertex, normal,
    // coordinates), not in declaration order.
    EXPECT_EQ(texts.vertex.rfind("\"metal_vs\n", 0), 0u);
    // The messages print the whole translated text on a mismatch, since the failed search alone
    // would not show what was written instead.
    EXPECT_NE(texts.vertex.find("float4 _glesVertex [[attribute(0)]];"), std::string::npos) << texts.vertex;
    EXPECT_NE(texts.vertex.find("float4 _glesMultiTexCoord0 [[attribute(2)]];"), std::string::npos);
    EXPECT_NE(texts.vertex.find("float3 _glesNormal [[attribute(1)]];"), std::string::npos);
    EXPECT_NE(texts.vertex.find("Bind \"vertex\" Vertex\nBind \"normal\" Normal\nBind \"texcoord\" TexCoord0\n"),
              std::string::npos);
    // Only the uniforms read are in the block; the upper-left 3x3 part is taken column by column.
    EXPECT_NE(texts.vertex.find("ConstBuffer \"$Globals\" 128\nMatrix 0 [glstate_matrix_mvp]\nMatrix 64 [_Object2World]\n"
                                "BindCB \"$Globals\" 0\n"),
              std::string::npos)
        << texts.vertex;
    // The vertex stage declares _Unused but does not read it. The block size above depends on
    // that: 128 is just the two matrices of 64 bytes each.
    EXPECT_EQ(texts.vertex.find("_Unused"), std::string::npos);
    EXPECT_NE(texts.vertex.find("float3x3(_mtl_u._Object2World[0].xyz, _mtl_u._Object2World[1].xyz, "
                                "_mtl_u._Object2World[2].xyz)"),
              std::string::npos);
    // The entry point's name is the one the shipped-shader test below asks its library for. Buffer
    // 0 holds the uniforms and matches the "BindCB" line, so vertex data has to come from another
    // buffer index.
    EXPECT_NE(texts.vertex.find("vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
                                "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])"),
              std::string::npos);

    // The platform's layout: a float at 0, a float2 at 8, float3 and float4 on 16-byte boundaries.
    EXPECT_NE(texts.fragment.find("ConstBuffer \"$Globals\" 48\nFloat 0 [_Cutoff]\nVector 8 [_Shift] 2\n"
                                  "Vector 16 [_Tint] 3\nVector 32 [_LightColor0]\nBindCB \"$Globals\" 0\n"
                                  "SetTexture 0 [_MainTex] 2D 0\n"),
              std::string::npos)
        << texts.fragment;
    EXPECT_NE(texts.fragment.find("discard_fragment()"), std::string::npos);
    // The GLSL output is a lowp vec4 named fragColor. It becomes a half4 under a fixed name at
    // colour index 0, so the shader's own name for it does not matter.
    EXPECT_NE(texts.fragment.find("half4 _glesFragData_0 [[color(0)]];"), std::string::npos);
    EXPECT_NE(texts.fragment.find("return _mtl_o;"), std::string::npos);

    // Both functions compile and link in the stand-in.
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no GL context for the GPU stand-in";
    mtl::Device device;
    for (const std::string* text : {&texts.vertex, &texts.fragment})
    {
        // The text opens with a quote, the eight characters of "metal_vs" or "metal_fs" and a line
        // break, ten characters in all. The source runs from there to the first quote that ends a
        // line; the same ten are taken off the end position to turn it into a length.
        const std::string source = text->substr(10, text->find("\"\n", 10) - 10);
        std::string error;
        EXPECT_NE(device.NewLibrary(source, &error), nullptr) << error << "\n" << source;
    }
}

// The platform counts a fragment's row from the top of its target; the GLSL's fragment position counts
// from the bottom, except in render textures, which the engine draws with the inverted projection.
TEST(MetalProgramTranslation, TheFragmentPositionCountsRowsAsTheGLSLDoes)
{
    // The fragment stage reads gl_FragCoord and the screen's size but no projection parameters, so
    // whatever appears about those in the result was put there by the translation.
    const MetalStageTexts texts = TranslateGlslToMetal(
        "#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _ScreenParams;\nout vec4 c;\nvoid main() { c = vec4(gl_FragCoord.xy / _ScreenParams.xy, 0.0, 1.0); }\n#endif\n");
    ASSERT_TRUE(texts.ok) << texts.error;
    EXPECT_NE(texts.fragment.find("float4 gl_FragCoord [[position]];"), std::string::npos) << texts.fragment;
    // With a screen 100 rows high and a normal projection, a platform row of 0.5 becomes 99.5.
    // With a negative _ProjectionParams.x, as for render textures, the row is passed on unchanged.
    EXPECT_NE(texts.fragment.find("(_mtl_u._ProjectionParams.x < 0.0) ? _mtl_i.gl_FragCoord.y : "
                                  "(_mtl_u._ScreenParams.y - _mtl_i.gl_FragCoord.y)"),
              std::string::npos);
    // _ProjectionParams joins the block although the GLSL does not declare it, after the declared
    // uniform: two vectors of 16 bytes make 32.
    EXPECT_NE(texts.fragment.find("ConstBuffer \"$Globals\" 32\nVector 0 [_ScreenParams]\nVector 16 [_ProjectionParams]\n"),
              std::string::npos)
        << texts.fragment;
}

// Each case breaks one rule of the translation and must give exactly its message, because the
// reason is what AddMetalPrograms hands on to its caller.
TEST(MetalProgramTranslation, WhatTheFormCannotHoldIsRefusedWithAReason)
{
    // Wraps a fragment body in an otherwise valid program, so that the body or the extra
    // declarations are the only cause of a refusal. The declarations go in front of main, which
    // lets a case add a function or a uniform.
    const auto program = [](const std::string& fragmentBody, const std::string& declarations = "") {
        return "#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
               "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nuniform vec4 _Color;\nin vec2 uv;\nout vec4 c;\n" +
               declarations + "void main() { " + fragmentBody + " }\n#endif\n";
    };
    struct Case
    {
        std::string glsl;
        const char* reason;
    };
    // The "unterminated #if" case works through the wrapper: its "#ifdef X" takes the single
    // "#endif" that was meant to close the FRAGMENT block, which leaves the outer condition open.
    // The two cases with 100000 signs need the translation to stop at a depth limit and return an
    // error, for parentheses and for negations alike.
    const Case cases[] = {
        {program("c = vec4(mod(uv.x, 2.0));"), "mod() is not supported"},
        {program("c = F();", "vec4 F() { return _Color; }\n"), "function 'F' reads '_Color', which only main may use"},
        {program("c = _MainTex;"), "sampler '_MainTex' outside a texture read"},
        {program("c = vec4(1.0);", "uniform vec4 _Array[4];\n"), "arrays are not supported ('_Array')"},
        {program("c = vec4(1.0);\n#if UNKNOWN(\n#endif"), "unsupported preprocessor condition near '('"},
        {program("c = vec4(1.0);\n#ifdef X\n"), "unterminated #if"},
        {program("c = vec4(1.0);\n#if " + std::string(100000, '(') + "1\n#endif"),
         "preprocessor condition nested too deeply"},
        {program("c = vec4(1.0);\n#if " + std::string(100000, '!') + "1\n#endif"),
         "preprocessor condition nested too deeply"},
        {"#ifdef VERTEX\nin vec4 _glesWeights;\nvoid main() { gl_Position = _glesWeights; }\n#endif\n"
         "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
         "unknown vertex input '_glesWeights'"},
        {"#ifdef VERTEX\nuniform sampler2D _T;\nin vec4 _glesVertex;\nvoid main() { gl_Position = texture(_T, _glesVertex.xy); }\n"
         "#endif\n#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
         "texture reads in a vertex stage are not supported"},
    };
    for (const Case& c : cases)
    {
        const MetalStageTexts texts = TranslateGlslToMetal(c.glsl);
        EXPECT_FALSE(texts.ok) << c.reason;
        EXPECT_EQ(texts.error, c.reason);
        // A refusal leaves both texts empty, also when only one stage is at fault, so a caller
        // cannot pick up half a program.
        EXPECT_TRUE(texts.vertex.empty() && texts.fragment.empty());
    }
}

// Deeply nested preprocessor conditions still choose their branch (the other one holds a refused call).
TEST(MetalProgramTranslation, NestedPreprocessorConditionsChooseTheirBranch)
{
    for (const bool taken : {true, false})
    {
        // The condition is a zero behind a row of negations, all inside 100 parentheses. 101
        // negations turn 0 into 1 and choose the first branch; 100 leave it 0 and choose the
        // "#else". The depth limit tested above must therefore lie beyond this nesting.
        const std::string condition =
            std::string(100, '(') + std::string(taken ? 101 : 100, '!') + "0" + std::string(100, ')');
        const MetalStageTexts texts = TranslateGlslToMetal(
            "#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
            "#ifdef FRAGMENT\nin vec2 uv;\nout vec4 c;\nvoid main() {\n#if " + condition +
            "\nc = vec4(1.0);\n#else\nc = vec4(mod(uv.x, 2.0));\n#endif\n}\n#endif\n");
        // Success itself shows which branch was read: the mod() call is refused only if the
        // "#else" part reaches the translation.
        EXPECT_EQ(texts.ok, taken) << texts.error;
        if (!taken)
            EXPECT_EQ(texts.error, "mod() is not supported");
    }
}

TEST(MetalProgramTranslation, ProgramsGoIntoTheShaderTextPerKeywordSet)
{
    // The same program for both ES devices; RED picks the fragment's colour.
    // The shader compiler writes a variant's keywords into its text as macros.
    const auto program = [](bool es3, bool red) {
        // The two ES versions differ in how they name inputs and the colour output, so each text
        // must be valid for its own language version.
        const std::string in = es3 ? "in" : "attribute";
        const std::string colour = es3 ? "c" : "gl_FragColor";
        // The version line follows the "!!GLES3" tag directly and the keyword macro comes after
        // it, because GLSL allows no other statement before "#version".
        return std::string(es3 ? "!!GLES3#version 300 es\n" : "!!GLES\n") + (red ? "#define RED 1\n" : "") +
               "#ifdef VERTEX\n" + in +
               " vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\n"
               "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n#ifdef FRAGMENT\n" +
               (es3 ? "out vec4 c;\n" : "") + "void main() {\n#ifdef RED\n " + colour +
               " = vec4(1.0, 0.0, 0.0, 1.0);\n#else\n " + colour + " = vec4(0.0, 1.0, 0.0, 1.0);\n#endif\n}\n#endif\n";
    };
    // The pass has only a vertex program, whose texts hold both stages. Their order fixes the
    // indexes used below: 0 and 1 are the ES texts without a keyword, 2 and 3 the ones with RED.
    const std::string shader = "Shader \"Two\" { SubShader { Pass { Program \"vp\" {\n"
                               "SubProgram \"gles \" { \"" + program(false, false) + "\" }\n"
                               "SubProgram \"gles3 \" { \"" + program(true, false) + "\" }\n"
                               "SubProgram \"gles \" { Keywords { \"RED\" } \"" + program(false, true) + "\" }\n"
                               "SubProgram \"gles3 \" { Keywords { \"RED\" } \"" + program(true, true) + "\" }\n} } } }";
    std::vector<std::string> errors;
    const std::string added = AddMetalPrograms(shader, &errors);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();

    ShaderErrors parseErrors;
    const auto parsed = Prismel::ParseShader(added.data(), added.size(), kGfxRendererMetal, parseErrors);
    ASSERT_NE(parsed, nullptr) << added;
    // The cast relies on the shader text above, which declares an ordinary pass. The walk over
    // shipped shaders has to look at the kind first.
    const auto& pass = static_cast<const Prismel::ParserPass&>(*parsed->subShaders[0]->passes[0]);
    ASSERT_NE(pass.programs[1], nullptr);
    ASSERT_NE(pass.programs[2], nullptr);
    // The vertex program: the four texts kept, then one Metal vertex function per keyword set. The new
    // fragment program: per keyword set the two placeholders of the ES devices and the Metal function.
    ASSERT_EQ(pass.programs[1]->size(), 6u);
    ASSERT_EQ(pass.programs[2]->size(), 6u);
    const auto& vertex = *pass.programs[1];
    const auto& fragment = *pass.programs[2];
    // The parsed text has lost its opening quote, so the tag is expected at the very start here,
    // unlike in the raw translation.
    EXPECT_EQ(vertex[4]->text.rfind("metal_vs", 0), 0u);
    EXPECT_EQ(vertex[5]->text.rfind("metal_vs", 0), 0u);
    EXPECT_EQ(vertex[4]->keywordMask, vertex[1]->keywordMask);
    EXPECT_EQ(vertex[5]->keywordMask, vertex[3]->keywordMask);
    // Without this check the two comparisons above would also pass if the keyword had been dropped
    // and all masks were equal.
    EXPECT_NE(vertex[4]->keywordMask, vertex[5]->keywordMask);
    EXPECT_EQ(vertex[4]->constantBuffers.size(), 1u);
    // The ES texts in the vertex program already hold both stages, so the fragment entries for
    // those devices consist of the bare tag.
    EXPECT_EQ(fragment[0]->text, "!!GLES");
    EXPECT_EQ(fragment[1]->text, "!!GLES3");
    EXPECT_EQ(fragment[2]->text.rfind("metal_fs", 0), 0u);
    EXPECT_EQ(fragment[5]->text.rfind("metal_fs", 0), 0u);
    EXPECT_EQ(fragment[5]->keywordMask, vertex[5]->keywordMask);
    // The fragment functions differ by the keyword's branch, taken from the ES 3.0 text.
    EXPECT_NE(fragment[2]->text.find("float4(0.0, 1.0, 0.0, 1.0)"), std::string::npos) << fragment[2]->text;
    EXPECT_NE(fragment[5]->text.find("float4(1.0, 0.0, 0.0, 1.0)"), std::string::npos) << fragment[5]->text;

    // A text that has Metal programs keeps them as they are; one that cannot be translated is left as it
    // was, with the reason.
    EXPECT_EQ(AddMetalPrograms(added, nullptr), added);
    // Puts a refused call into the RED branch of all four texts. The replacement is 20 characters
    // long and again ends in "vec4", so the searched words reappear 16 characters on; resuming at
    // 20 steps past them, where a smaller step would match the same place for ever.
    std::string broken = shader;
    for (size_t at = broken.find("vec4(1.0, 0.0"); at != std::string::npos; at = broken.find("vec4(1.0, 0.0", at + 20))
        broken.replace(at, 4, "mod(1.0, 2.0) * vec4");
    std::vector<std::string> brokenErrors;
    const std::string partly = AddMetalPrograms(broken, &brokenErrors);
    // The refused call sits in every text, but the keyword set without RED skips that branch and
    // still translates. Only the RED set fails, and it reports once, not once per ES device. One
    // vertex and one fragment function remain.
    ASSERT_EQ(brokenErrors.size(), 1u);
    EXPECT_EQ(brokenErrors[0], "mod() is not supported");
    EXPECT_EQ(CountOf(partly, "metal_vs"), 1u);
    EXPECT_EQ(CountOf(partly, "metal_fs"), 1u);
}

// ---- every shader the build ships ----

// The shader texts in a bundle's files: each serialized text is its length, then its bytes.
std::vector<std::string> ShaderTextsInFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration. A file that cannot be opened gives no bytes and so no texts.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> texts;
    for (size_t at = bytes.find("Shader \""); at != std::string::npos; at = bytes.find("Shader \"", at + 1))
    {
        // A match this close to the start has no room for a length in front of it.
        if (at < 4)
            continue;
        // Copied byte by byte because the length may lie at an unaligned address; it is read in
        // the byte order of the machine running the test.
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at - 4, 4);
        // The searched words are 8 characters long, so a shorter length cannot belong to a shader
        // text. The upper bound drops chance matches, whose preceding bytes are no length: four
        // spaces would read as 538976288. The subtraction cannot wrap, since the match lies inside
        // the file.
        if (length < 8 || length > bytes.size() - at)
            continue;
        texts.push_back(bytes.substr(at, length));
        // Together with the loop's own step the search goes on at the first byte after the text: a
        // match at 100 with length 50 sets 149 and continues from 150. The same words inside an
        // accepted text are thus not taken for another shader.
        at += length - 1;
    }
    return texts;
}

// A vertex layout that serves every shipped shader: eight float4 attributes, 16 bytes apart, add
// up to the stride of 128. They come from buffer 1 because the translated functions take their
// uniforms from buffer 0.
std::shared_ptr<mtl::VertexDescriptor> AllFloat4Inputs()
{
    auto descriptor = std::make_shared<mtl::VertexDescriptor>();
    for (uint32_t k = 0; k < 8; ++k)
        descriptor->attributes[k] = {mtl::kVertexFormatFloat4, 16 * k, 1};
    descriptor->layouts[1] = {128, mtl::kVertexStepFunctionPerVertex, 1};
    return descriptor;
}

// Walks the bundles in the build folder, so they must be built before the test runs; a missing
// folder makes the directory iterator throw. Finding the programs is checked on every machine,
// compiling and linking only where a GPU context exists.
TEST(MetalProgramTranslation, EveryShippedShaderHasMetalProgramsThatCompile)
{
    const std::filesystem::path bundles = VORNA_BINARY_DIR "/bundles";
    const bool gpu = mtl::Device::GpuAvailable();
    mtl::Device device;
    std::map<std::string, bool> compiled;   // by Metal text: whether it compiled
    const auto compile = [&](const std::string& text, std::string* error) -> mtl::FunctionPtr {
        // Nine characters are skipped here, the tag and its line break, as a parsed text has no
        // opening quote. A source that does not compile gives a null function and leaves its
        // reason in the error.
        mtl::LibraryPtr library = device.NewLibrary(text.substr(9), error);
        return library != nullptr ? library->NewFunction("xlatMtlMain") : nullptr;
    };

    size_t shaders = 0;
    size_t programPasses = 0;
    std::set<std::string> names;
    for (const auto& bundle : std::filesystem::directory_iterator(bundles))
    {
        if (!std::filesystem::exists(bundle.path() / "Data"))
            continue;
        for (const auto& file : std::filesystem::directory_iterator(bundle.path() / "Data"))
        {
            if (!file.is_regular_file())
                continue;
            for (const std::string& text : ShaderTextsInFile(file.path()))
            {
                ShaderErrors errors;
                const auto parsed = Prismel::ParseShader(text.data(), text.size(), kGfxRendererMetal, errors);
                ASSERT_NE(parsed, nullptr) << file.path() << "\n" << text;
                ++shaders;
                // Names are kept once, while the counter above also counts repeated copies of a
                // shader in several files or bundles.
                names.insert(parsed->name);
                SCOPED_TRACE(bundle.path().filename().string() + ": " + parsed->name);
                for (const auto& subShader : parsed->subShaders)
                    for (const auto& base : subShader->passes)
                    {
                        // The cast below is valid only for this kind of pass.
                        if (base->kind != Prismel::kParserPassNormal)
                            continue;
                        const auto& pass = static_cast<const Prismel::ParserPass&>(*base);
                        if (pass.programs[1] == nullptr)
                            continue;   // fixed function: the device generates its programs
                        ++programPasses;
                        ASSERT_NE(pass.programs[2], nullptr) << "a pass with a vertex program has no fragment program";
                        // Every keyword set of the pass has a Metal vertex and fragment function.
                        std::map<uint64_t, std::pair<const Prismel::ParserSubProgram*, const Prismel::ParserSubProgram*>> sets;
                        for (const auto& sub : *pass.programs[1])
                        {
                            // The keyword set is entered for the ES texts as well. One that has no
                            // Metal function therefore stays in the map with a null pointer and
                            // fails below, instead of going unnoticed.
                            sets.try_emplace(sub->keywordMask);
                            if (sub->text.rfind("metal_vs", 0) == 0)
                                sets[sub->keywordMask].first = sub.get();
                        }
                        // A Metal fragment function whose keyword set the vertex program lacks
                        // creates a new entry here, which then fails for want of a vertex
                        // function. The stored pointers belong to the parsed shader and are used
                        // only while it lives.
                        for (const auto& sub : *pass.programs[2])
                            if (sub->text.rfind("metal_fs", 0) == 0)
                                sets[sub->keywordMask].second = sub.get();
                        for (const auto& [mask, pair] : sets)
                        {
                            ASSERT_NE(pair.first, nullptr) << "keyword set " << mask << " has no Metal vertex function";
                            ASSERT_NE(pair.second, nullptr) << "keyword set " << mask << " has no Metal fragment function";
                            if (!gpu)
                                continue;
                            // The zero byte marks where the vertex text ends, so two different
                            // pairs cannot run together into the same key. Pairs seen before are
                            // skipped, which saves compiling the copies of a shader again.
                            const std::string key = pair.first->text + '\0' + pair.second->text;
                            if (compiled.count(key) != 0)
                                continue;
                            std::string error;
                            mtl::RenderPipelineDescriptor descriptor;
                            descriptor.vertexFunction = compile(pair.first->text, &error);
                            ASSERT_NE(descriptor.vertexFunction, nullptr) << error << "\n" << pair.first->text;
                            descriptor.fragmentFunction = compile(pair.second->text, &error);
                            ASSERT_NE(descriptor.fragmentFunction, nullptr) << error << "\n" << pair.second->text;
                            descriptor.vertexDescriptor = AllFloat4Inputs();
                            descriptor.colorAttachments[0].pixelFormat = mtl::kPixelFormatBGRA8Unorm;
                            // Building the pipeline checks that the two stages fit together, which
                            // compiling them singly does not show. A failure here lets the walk go
                            // on, whereas a function that does not compile ends the test.
                            EXPECT_NE(device.NewRenderPipelineState(descriptor, &error), nullptr)
                                << error << "\n" << pair.first->text << "\n" << pair.second->text;
                            // Recorded even if the pipeline failed, so a faulty pair is reported
                            // once and not for every copy.
                            compiled[key] = true;
                        }
                    }
            }
        }
    }
    // The walk reached the shaders of every kind the build ships: the built-in and hidden ones, the
    // terrain's, the UI kit's and the game's own.
    for (const char* name : {"Diffuse", "Hidden/Internal-PrePassLighting", "Hidden/Internal-PrePassCollectShadows",
                             "Hidden/Shadow-ScreenBlurRotated", "Hidden/Internal-Flare", "Hidden/Internal-Halo",
                             "Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Hidden/TerrainEngine/Details/WavingDoublePass",
                             "Hidden/TerrainEngine/BillboardTree", "Kiru/Unlit/Transparent Colored",
                             "Hidden/Kiru/Unlit/Premultiplied Colored 4", "Sample/Lit Diffuse"})
        EXPECT_EQ(names.count(name), 1u) << name;
    // Lower bounds that keep the test from passing on a walk that found next to nothing, for
    // example if the serialized form changed and the search no longer matched.
    EXPECT_GT(shaders, 100u);
    EXPECT_GT(programPasses, 100u);
}
} // namespace
