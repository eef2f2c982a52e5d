/*
 * Checks the generator that turns a fixed-function state key into Metal shader source, from the
 * text it writes to the pixels its programs draw. Text tests compare whole sources or search for
 * fragments of them. Tests with a device compile the source, and the draw tests fill the vertex
 * and fragment uniform blocks, fetch both programs for a key from the process-wide caches and read
 * back one pixel. The vertex layout built for such a draw must follow the same key rules as the
 * generated attributes. Device tests are skipped where no GPU is available.
 */
#include "Runtime/GfxDevice/Metal/FixedFunctionMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"

#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Packs one combiner word: scale from bit 24, first operand at bit 18, first source at 16,
// operation at 8, second operand at 2 and second source at 0. Sources are 0 previous result, 1
// texture, 2 constant, 3 vertex colour. For example Combiner(1, 1, 0), texture times previous,
// gives 0x01010100.
uint32_t Combiner(int operation, int source0, int operand0, int source1 = 0, int operand1 = 0, int scale = 1)
{
    return (uint32_t(scale) << 24) | (uint32_t(operand0) << 18) | (uint32_t(source0) << 16) | (uint32_t(operation) << 8) |
           (uint32_t(operand1) << 2) | uint32_t(source1);
}

// The words most tests use. With the operands left at 0 the arguments are taken unmodified, and
// the replace operation reads its first source alone.
const uint32_t kReplaceTexture = Combiner(0, 1, 0);
const uint32_t kModulateTexture = Combiner(1, 1, 0, 0, 0);
const uint32_t kAddTexture = Combiner(2, 1, 0, 0, 0);
const uint32_t kReplacePrevious = Combiner(0, 0, 0);

// Gives the first units of a key the same colour and alpha words. Other fields keep their
// defaults, so a test changes just what it is about. Where both words of a unit are equal, the
// generator writes one rgba statement for them.
FixedFunctionKeyMetal UnitKey(int units, uint32_t colour, uint32_t alpha)
{
    FixedFunctionKeyMetal key;
    key.unitCount = uint8_t(units);
    for (int i = 0; i < units; ++i)
    {
        key.colourCombiner[i] = colour;
        key.alphaCombiner[i] = alpha;
    }
    return key;
}

TEST(FixedFunctionMetal, UnlitKeyWithoutUnitsGivesTheGoldenText)
{
    FixedFunctionKeyMetal key;
    // Without a vertex colour the vertex program takes the colour from the ff_color uniform, and
    // position is left as its single attribute.
    key.flags = FixedFunctionKeyMetal::kNoVertexColor;
    const std::string fragment = BuildFixedFunctionFragmentSource(key);
    // The fragment source is compared in full, white space included, so any change of the
    // generator's output shows here. The vertex source is checked through characteristic pieces.
    EXPECT_EQ(fragment, "#include <metal_stdlib>\n"
                        "using namespace metal;\n"
                        "struct ffpMtlFShaderInput\n{\n\tfloat4 v_color;\n};\n"
                        "struct ffpMtlFShaderOutput\n{\n\tfloat4 fragData0 [[color(0)]];\n};\n"
                        "struct ffpMtlFShaderUniform\n{\n\tfloat4\ttextureEnvColor0;\n\tfloat4\ttextureEnvColor1;\n"
                        "\tfloat4\ttextureEnvColor2;\n\tfloat4\ttextureEnvColor3;\n\tfloat4\talphaTestReference;\n};\n"
                        "fragment ffpMtlFShaderOutput ffpMtlFShaderMain(\n\tffpMtlFShaderInput mtl_i [[stage_in]],\n"
                        "\tconstant ffpMtlFShaderUniform& mtl_u [[buffer(0)]]\n)\n{\n\tffpMtlFShaderOutput mtl_o;\n"
                        "    float4 color = mtl_i.v_color;\n\tmtl_o.fragData0 = color;\n\treturn mtl_o;\n};\n");
    const std::string vertex = BuildFixedFunctionVertexSource(key);
    EXPECT_NE(vertex.find("struct ffpMtlVProgInput\n{\n\tfloat4\tpos [[attribute(0)]];\n};\n"), std::string::npos);
    EXPECT_NE(vertex.find("\tfloat4 vertexColor = mtl_u.ff_color;\n    mtl_o.v_color = vertexColor;\n\treturn mtl_o;\n};\n"),
              std::string::npos);
    // Lighting is not set in the key, so no lighting function may be emitted.
    EXPECT_EQ(vertex.find("computeLighting"), std::string::npos);
    const std::string whole = BuildFixedFunctionProgramSource(key);
    // rfind with start position 0 can match at the beginning alone, so this tests a prefix: the
    // shared header appears once, ahead of the vertex part.
    EXPECT_EQ(whole.rfind("#include <metal_stdlib>\nusing namespace metal;\n\n\n/* Vertex Program */\n\n", 0), 0u);
    EXPECT_NE(whole.find("\n\n/* Fragment Shader */\n\nstruct ffpMtlFShaderInput"), std::string::npos);
}

// One row of the table: a key, texts its program source must contain and texts it must not. The
// name goes into the failure trace.
struct KeyCase
{
    const char* name;
    FixedFunctionKeyMetal key;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

std::vector<KeyCase> KeyCases()
{
    std::vector<KeyCase> cases;
    // Builds a lit key with normals and no vertex colour. The flags field is 16 bits wide, hence
    // the cast after combining the constants.
    auto lit = [](int lights, uint32_t types, uint16_t extra) {
        FixedFunctionKeyMetal key;
        key.flags = uint16_t(FixedFunctionKeyMetal::kLighting | FixedFunctionKeyMetal::kHasNormals |
                             FixedFunctionKeyMetal::kNoVertexColor | extra);
        key.lightCount = uint8_t(lights);
        key.lightTypes = types;
        return key;
    };
    // With directional lights alone the eye position is not needed and must not be computed. No
    // specular flag is set either, so the NdotL branch stays out.
    cases.push_back({"directional", lit(1, 1, FixedFunctionKeyMetal::kAllLightsDirectional),
                     {"\tcolor += computeDirLight(light0, eyeNormal, mat);\n", "    float alpha = mtl_u.mat_diffuse.a;\n"},
                     {"eyePosition  =", "float4 color [[attribute", "vertexColor", "if (NdotL > 0.0)"}});
    cases.push_back({"point", lit(1, 2, 0), {"computePointLight(light0, eyePosition", "    float4 eyePosition  = mtl_u.mv * mtl_i.pos;\n"}, {}});
    // The types are packed per light: 0x10 leaves 0 for light 0, a spot light, and puts 1 in the
    // next field, which makes light 1 directional.
    cases.push_back({"spot", lit(2, 0x10, 0), {"computeSpotLight(light0", "computeDirLight(light1"}, {}});
    cases.push_back({"specular", lit(1, 1, FixedFunctionKeyMetal::kSpecular | FixedFunctionKeyMetal::kAllLightsDirectional),
                     {"pow(HdotN, mat.shininess)"}, {}});
    {
        FixedFunctionKeyMetal key = lit(1, 1, FixedFunctionKeyMetal::kColorMaterialAmbientDiffuse);
        // Clearing the flag brings the vertex colour back as attribute 1, which moves the normal
        // to attribute 2. The ambient term then multiplies by the vertex colour in place of a
        // material value.
        key.flags &= uint16_t(~FixedFunctionKeyMetal::kNoVertexColor);
        cases.push_back({"colour material", key,
                         {"\tfloat4 color [[attribute(1)]];\n", "\tfloat3 normal [[attribute(2)]];\n",
                          "\tfloat3 color = mtl_u.mat_emission.rgb + vertexColor.rgb * mtl_u.lightmodel_ambient.rgb;\n"},
                         {}});
    }
    {
        FixedFunctionKeyMetal key = lit(1, 1, FixedFunctionKeyMetal::kAllLightsDirectional);
        // Lights cannot be evaluated without normals, so the colour still starts from the emission
        // but no light may be declared.
        key.flags &= uint16_t(~FixedFunctionKeyMetal::kHasNormals);
        cases.push_back({"lit without normals", key, {"\tfloat3 color = mtl_u.mat_emission.rgb"}, {"LightSourceParameters light0;"}});
    }
    {
        FixedFunctionKeyMetal key = UnitKey(1, kModulateTexture, kModulateTexture);
        key.texGen[0] = 1;
        cases.push_back({"texgen 1", key, {"float3 refl = reflect(normalize(eyePosition.xyz), normalize(n))"}, {}});
    }
    {
        FixedFunctionKeyMetal key = UnitKey(1, kModulateTexture, kModulateTexture);
        // The coordinate is passed on with four components and divided by w in the fragment
        // program.
        key.texGen[0] = 2;
        cases.push_back({"texgen 2", key,
                         {"\tfloat4 texcoord0;\n", "\tfloat2 texCoord0 = mtl_i.texcoord0.xy / mtl_i.texcoord0.w;\n",
                          "tex0.sample(smp0, texCoord0.xy)"},
                         {}});
    }
    {
        FixedFunctionKeyMetal key = UnitKey(1, kModulateTexture, kModulateTexture);
        key.texGen[0] = 4;
        // Bit 0 marks unit 0 as a cube map: its texture type changes and it is sampled with a
        // three-component direction, without a division by w.
        key.cubeMask = 1;
        cases.push_back({"texgen 4 cube", key,
                         {"texturecube<float> tex0 [[texture(0)]]", "reflect(eyePosition.xyz * eyePosition.w, mtl_o.texcoord0)",
                          "tex0.sample(smp0, mtl_i.texcoord0.xyz)"},
                         {}});
    }
    {
        // Unit 0 passes the previous colour through and samples nothing, so it gets no coordinate.
        // Unit 1 then takes the first texture and sampler slot, tex0, although its coordinate
        // keeps the name texcoord1. Its colour and alpha words differ, which splits the statement
        // into rgb and a.
        FixedFunctionKeyMetal key = UnitKey(2, kReplacePrevious, kReplacePrevious);
        key.colourCombiner[1] = kModulateTexture;
        key.alphaCombiner[1] = kReplacePrevious;
        // Two bits belong to each unit: 0xC is binary 1100, so unit 0 has neither and unit 1 has
        // both.
        key.unitMatrixBits = 0xC;   // unit 1: matrix, projected
        key.flags = FixedFunctionKeyMetal::kNoVertexColor;
        cases.push_back({"unit without its texture", key,
                         {"texture2d<float> tex0 [[texture(0)]], sampler smp0 [[sampler(0)]],",
                          "\tfloat3 texcoord1 [[attribute(1)]];\n", "    mtl_o.texcoord1 = tmpTexCoord1.xy / tmpTexCoord1.w;\n",
                          "        color.rgb = (texture).rgb * (prev).rgb;\n", "        color.a = (prev).a;\n"},
                         {"texcoord0"}});
    }
    // Runs through each supported operation with texture as first and vertex colour as second
    // argument. The word sets nothing for a third argument, so it reads as source 0, the previous
    // result, where an operation needs one.
    for (int operation = 0; operation <= 9; ++operation)
    {
        static const char* const kExpected[10] = {
            "color = (texture).rgba;",
            "color = (texture).rgba * (mtl_i.v_color).rgba;",
            "color = ((texture).rgba + (mtl_i.v_color).rgba);",
            "color = ((texture).rgba + (mtl_i.v_color).rgba - float4(0.5));",
            "color = ((texture).rgba - (mtl_i.v_color).rgba);",
            "color = mix((mtl_i.v_color).rgba, (texture).rgba, (prev).a);",
            "color = float4(float3(4.0 * dot((texture).rgb - float3(0.5), (mtl_i.v_color).rgb - float3(0.5))), (texture).a);",
            "color = float4(4.0 * dot((texture).rgb - float3(0.5), (mtl_i.v_color).rgb - float3(0.5)));",
            "color = ((texture).rgba * (prev).rgba + (mtl_i.v_color).rgba);",
            "color = ((texture).rgba * (prev).rgba - (mtl_i.v_color).rgba);",
        };
        const uint32_t word = Combiner(operation, 1, 0, 3, 0);
        cases.push_back({"combiner operation", UnitKey(1, word, word), {kExpected[operation]}, {}});
    }
    {
        // First operand 3 inverts the texture and takes its alpha, second operand 1 takes the
        // constant's alpha, and the scale of 2 becomes a final multiplication.
        const uint32_t scaled = Combiner(1, 1, 3, 2, 1, 2);
        cases.push_back({"modifiers, constant and scale", UnitKey(1, scaled, scaled),
                         {"color = (float4(1.0) - texture).aaaa * (mtl_u.textureEnvColor0).aaaa * float(2.0);"}, {}});
        // The fragment block has constant colours for units 0 to 3. Unit 4 has none there, so its
        // constant has to read as white instead of naming a missing uniform.
        FixedFunctionKeyMetal fifth = UnitKey(5, kReplacePrevious, kReplacePrevious);
        fifth.colourCombiner[4] = fifth.alphaCombiner[4] = Combiner(0, 2, 0);
        cases.push_back({"constant of unit 4", fifth, {"/* Combiner 4 */", "color = (float4(1.0)).rgba;"}, {"textureEnvColor4"}});
    }
    // Modes 1 to 3 share the fog colour terms checked for each of them and differ in how the
    // factor is made. Mode 1 is linear in z; mode 3 squares its fog term. The first table entry is
    // a placeholder, as the index is the mode.
    for (int mode = 1; mode <= 3; ++mode)
    {
        FixedFunctionKeyMetal key;
        key.fogMode = int8_t(mode);
        static const char* const kFog[4] = {nullptr, "mtl_u.fogParams.z * mtl_o.screen_pos.z + mtl_u.fogParams.w",
                                            "\tfloat _patchFog = mtl_u.fogParams.y * mtl_o.screen_pos.z;\n",
                                            "\t_patchFog = _patchFog * _patchFog;\n"};
        cases.push_back({"fog", key,
                         {kFog[mode], "\tmtl_o.fogColorPreMul = mtl_u.fogColor * (float4(1.0)-mtl_o.fogVar);\n",
                          "\tcolor = color * mtl_i.fogVar + mtl_i.fogColorPreMul;\n", "    float4 fogVar;\n"},
                         {}});
    }
    // The generated condition is the opposite of the test, because it decides when to discard.
    // Function 5, greater, thus discards on "<=", and function 7, greater or equal, on "<".
    // Function 1 never passes and discards without a condition.
    static const char* const kAlphaTests[8] = {nullptr, "        discard_fragment();\n", "if(color.a >= mtl_u", "if(color.a != mtl_u",
                                               "if(color.a > mtl_u", "if(color.a <= mtl_u", "if(color.a == mtl_u",
                                               "if(color.a < mtl_u"};
    for (int function = 1; function <= 7; ++function)
    {
        FixedFunctionKeyMetal key;
        key.alphaTestFunc = uint8_t(function);
        cases.push_back({"alpha test", key, {kAlphaTests[function]}, {}});
    }
    return cases;
}

// Creates a device for tests that compile programs and registers it for the program code, which
// reaches it through a global. TearDown clears that global, so a later test does not meet the
// device of an earlier one.
class FixedFunctionMetalDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip ends this SetUp early and leaves device null. A derived SetUp has to test
        // IsSkipped before it uses the device.
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        device = std::make_shared<mtl::Device>();
        SetMetalProgramDevice(device);
    }
    void TearDown() override { SetMetalProgramDevice(nullptr); }

    mtl::DevicePtr device;
};

// Holds each table key against the text lists and then compiles the whole source. Both entry
// points must exist in the one library. A compile failure ends the test, since the lookups need a
// library.
TEST_F(FixedFunctionMetalDevice, EveryKeyOfTheTableGivesItsTextAndCompiles)
{
    for (const KeyCase& keyCase : KeyCases())
    {
        SCOPED_TRACE(keyCase.name);
        const std::string source = BuildFixedFunctionProgramSource(keyCase.key);
        for (const char* text : keyCase.present)
            EXPECT_NE(source.find(text), std::string::npos) << text << "\n" << source;
        for (const char* text : keyCase.absent)
            EXPECT_EQ(source.find(text), std::string::npos) << text;
        std::string error;
        const mtl::LibraryPtr library = device->NewLibrary(source, &error);
        ASSERT_NE(library, nullptr) << error << "\n" << source;
        EXPECT_NE(library->NewFunction("ffpMtlVProgMain"), nullptr);
        EXPECT_NE(library->NewFunction("ffpMtlFShaderMain"), nullptr);
    }
}

TEST(FixedFunctionMetal, UnknownOperationsAndTheSamplingRule)
{
    // Bit 15 with selector 2: operation 10, reported, and the statement reads 1.
    const uint32_t unsupported = 0x8000u | (2u << 13) | (1u << 24) | (1u << 16);
    std::ostringstream out;
    // An operation that is not supported still produces a valid statement, constant white, so the
    // surrounding program can compile.
    WriteCombinerStage(out, 0, unsupported, 1);
    EXPECT_EQ(out.str(), "        color.rgb = float3(1.0);\n");
    FixedFunctionKeyMetal key = UnitKey(2, unsupported, unsupported);
    // The word names the texture as its first source, yet the statement written for it reads no
    // arguments, so the unit does not count as sampling.
    EXPECT_FALSE(UnitSamplesTexture(key, 0));
    // Unit 1 keeps the unsupported word for alpha and gets a texture read for colour: one of the
    // two words is enough to make it a sampling unit.
    key.colourCombiner[1] = kReplaceTexture;
    EXPECT_TRUE(UnitSamplesTexture(key, 1));
    EXPECT_FALSE(UnitSamplesTexture(key, 2));   // at unitCount
    // A modifier above 3 writes no swizzle.
    std::ostringstream argument;
    WriteCombinerArgument(argument, 0, 0, 5, 1);
    EXPECT_EQ(argument.str(), "(texture)");
}

// The two comparison orders decide which keys share a cached program. Keys differing just in state
// one stage ignores must be equivalent for that stage, meaning neither sorts before the other, or
// the same program would be compiled twice.
TEST(FixedFunctionMetal, CacheOrdersLeaveOutWhatTheirFunctionIgnores)
{
    FixedFunctionKeyMetal a = UnitKey(1, kModulateTexture, kModulateTexture);
    FixedFunctionKeyMetal b = a;
    b.alphaTestFunc = 5;
    const FixedFunctionVertexKeyLess vertexLess;
    const FixedFunctionFragmentKeyLess fragmentLess;
    EXPECT_FALSE(vertexLess(a, b) || vertexLess(b, a));
    EXPECT_TRUE(fragmentLess(a, b) || fragmentLess(b, a));
    FixedFunctionKeyMetal c = a;
    // Lighting happens in the vertex program, so this key needs a new vertex program while the
    // fragment program can be shared.
    c.flags |= FixedFunctionKeyMetal::kLighting;
    c.lightCount = 2;
    EXPECT_FALSE(fragmentLess(a, c) || fragmentLess(c, a));
    EXPECT_TRUE(vertexLess(a, c) || vertexLess(c, a));
    // Units at or above unitCount do not count.
    FixedFunctionKeyMetal d = a;
    // a has one unit, so a stale word left in slot 3 must not separate the keys in either order.
    d.colourCombiner[3] = kAddTexture;
    EXPECT_FALSE(vertexLess(a, d) || vertexLess(d, a) || fragmentLess(a, d) || fragmentLess(d, a));

    TextureUnitCacheMetal unit;
    // A reset unit holds values outside the modes 0 to 5 set below, no combiner word yet, and an
    // identity matrix.
    TextureUnitCacheMetal::Reset(unit);
    EXPECT_EQ(unit.texGen, 255);
    EXPECT_EQ(unit.colourCombiner, -1);
    EXPECT_EQ(unit.matrix[0], 1.0f);
    EXPECT_EQ(unit.matrix[1], 0.0f);
    // Modes 2 and 3 need the position, modes 1, 4 and 5 the normal, mode 0 neither. The same unit
    // is reused in this order, so each call must also clear what the previous mode left: going
    // from 3 to 1 drops the position, from 5 to 0 the normal.
    for (auto [mode, position, normal] : {std::tuple{2, 1, 0}, {3, 1, 0}, {1, 0, 1}, {4, 0, 1}, {5, 0, 1}, {0, 0, 0}})
    {
        TextureUnitCacheMetal::SetTexGen(unit, mode);
        EXPECT_EQ(unit.needsPosition, position) << mode;
        EXPECT_EQ(unit.needsNormal, normal) << mode;
    }
}

// The parameter objects are shared ones describing the uniform blocks of generated programs; their
// sizes must match the block constants the draw tests allocate with.
TEST(FixedFunctionMetal, ParameterObjectsDescribeBothBlocks)
{
    GpuProgramParameters& vertex = GetFixedFunctionVertexParameters();
    GpuProgramParameters& fragment = GetFixedFunctionFragmentParameters();
    ASSERT_EQ(vertex.GetConstantBuffers().size(), 1u);
    EXPECT_EQ(vertex.GetConstantBuffers()[0].size, kFixedFunctionVertexBlockSize);
    ASSERT_EQ(fragment.GetConstantBuffers().size(), 1u);
    EXPECT_EQ(fragment.GetConstantBuffers()[0].size, kFixedFunctionFragmentBlockSize);
    const auto& fragmentValues = fragment.GetConstantBuffers()[0].values;
    // Four texture environment colours and the alpha test reference. The reference must have the
    // highest offset of the five.
    ASSERT_EQ(fragmentValues.size(), 5u);
    int maxOffset = 0;
    for (const auto& value : fragmentValues)
        maxOffset = std::max(maxOffset, int(value.location));
    EXPECT_EQ(maxOffset, kFFFragmentAlphaTestReference);
    // A second build changes nothing.
    CreateFixedFunctionParameters(vertex, fragment);
    EXPECT_EQ(fragment.GetConstantBuffers().size(), 1u);
}

// ---- draws with generated programs ----

struct Pixel
{
    int r, g, b, a;
};

// Draws one quad with the programs of a key and returns a pixel of it. Tests write the two uniform
// blocks through SetFloat and SetVector at the known offsets before calling Draw; the blocks keep
// their contents between draws of a test.
class FixedFunctionMetalDraw : public FixedFunctionMetalDevice
{
protected:
    void SetUp() override
    {
        FixedFunctionMetalDevice::SetUp();
        // The base SetUp may have skipped without making a device, and the queue below needs one.
        if (IsSkipped())
            return;
        queue = device->NewCommandQueue();
        std::memset(vertexBlock, 0, sizeof(vertexBlock));
        std::memset(fragmentBlock, 0, sizeof(fragmentBlock));
        // Sets the diagonals of the first 12 matrices of the block to 1. A matrix takes 64 bytes
        // and its diagonal elements lie 20 bytes apart: one column of 16 plus one float of 4.
        // Zeroed matrices would collapse the quad.
        for (int matrix = 0; matrix < 12; ++matrix)
            for (int i = 0; i < 4; ++i)
                SetFloat(vertexBlock, matrix * 64 + i * 20, 1.0f);
    }

    // Offsets are in bytes, and memcpy avoids any demand on the alignment of the byte block.
    static void SetFloat(uint8_t* block, int offset, float value) { std::memcpy(block + offset, &value, 4); }
    static void SetVector(uint8_t* block, int offset, float x, float y, float z, float w)
    {
        const float values[4] = {x, y, z, w};
        std::memcpy(block + offset, values, 16);
    }

    // A full-target quad at depth z with a vertex colour, a normal towards the viewer and uv over [0, 1].
    Pixel Draw(const FixedFunctionKeyMetal& key, float z = 0.5f, mtl::TexturePtr texture = nullptr)
    {
        GpuProgramMetal* vertex = nullptr;
        GpuProgramMetal* fragment = nullptr;
        // Gives null programs on failure, so the draw reports that and returns the -1 pixel
        // instead of going on.
        GetFixedFunctionProgramsMetal(key, vertex, fragment);
        EXPECT_NE(vertex, nullptr);
        EXPECT_NE(fragment, nullptr);
        if (vertex == nullptr || fragment == nullptr)
            return {-1, -1, -1, -1};
        // Interleaved: position (float3) 0, colour (uchar4) 12, normal (float3) 16, uv (float3) 28.
        struct Vertex
        {
            float position[3];
            uint8_t colour[4];
            float normal[3];
            float uv[3];
        };
        const uint8_t c[4] = {128, 64, 255, 255};
        // In triangle strip order: top left, top right, bottom left, bottom right.
        Vertex vertices[4] = {{{-1, 1, z}, {}, {0, 0, 1}, {0, 0, 0}},
                              {{1, 1, z}, {}, {0, 0, 1}, {1, 0, 0}},
                              {{-1, -1, z}, {}, {0, 0, 1}, {0, 1, 0}},
                              {{1, -1, z}, {}, {0, 0, 1}, {1, 1, 0}}};
        for (Vertex& v : vertices)
            std::memcpy(v.colour, c, 4);
        auto descriptor = std::make_shared<mtl::VertexDescriptor>();
        // Attributes are numbered consecutively over those present, in the order position, colour,
        // normal, coordinates. Order and conditions must match the generated vertex source: if a
        // colour were bound that the program does not declare, the normal would arrive under the
        // wrong index.
        int attribute = 0;
        descriptor->attributes[attribute++] = {mtl::kVertexFormatFloat3, 0, 1};
        // With bit 0 set and neither 0x20 nor 0x40, the program takes no vertex colour even if
        // kNoVertexColor is not set, so the attribute has to be left out here too.
        const bool litNoColorMaterial = (key.flags & 0x061) == 0x001;
        if ((key.flags & FixedFunctionKeyMetal::kNoVertexColor) == 0 && !litNoColorMaterial)
            descriptor->attributes[attribute++] = {mtl::kVertexFormatUChar4Normalized, 12, 1};
        if (key.flags & FixedFunctionKeyMetal::kHasNormals)
            descriptor->attributes[attribute++] = {mtl::kVertexFormatFloat3, 16, 1};
        // One coordinate attribute for each unit that samples, all reading the same uv data. A
        // unit that merely passes a colour through takes no index.
        for (int unit = 0; unit < key.unitCount; ++unit)
            if (UnitSamplesTexture(key, unit))
                descriptor->attributes[attribute++] = {mtl::kVertexFormatFloat3, 28, 1};
        // The vertices use buffer index 1 because the generated program reads its uniform block
        // from index 0.
        descriptor->layouts[1] = {sizeof(Vertex), mtl::kVertexStepFunctionPerVertex, 1};
        mtl::RenderPipelineDescriptor pipelineDescriptor;
        pipelineDescriptor.vertexFunction = vertex->GetFunction(0);
        pipelineDescriptor.fragmentFunction = fragment->GetFunction(0);
        pipelineDescriptor.vertexDescriptor = descriptor;
        std::string error;
        const mtl::RenderPipelineStatePtr pipeline = device->NewRenderPipelineState(pipelineDescriptor, &error);
        EXPECT_NE(pipeline, nullptr) << error;
        if (pipeline == nullptr)
            return {-1, -1, -1, -1};

        const mtl::TexturePtr target =
            device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 4, 4, false));
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = mtl::kLoadActionClear;
        pass.colorAttachments[0].clearColor[0] = 0.0;
        // The target starts with alpha 0, so a discarded quad reads back as alpha 0, which the
        // alpha tests rely on.
        pass.colorAttachments[0].clearColor[3] = 0.0;
        mtl::CommandBufferPtr commands = queue->MakeCommandBuffer();
        mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder(pass);
        encoder->SetRenderPipelineState(pipeline);
        encoder->SetVertexBuffer(device->NewBuffer(vertices, sizeof(vertices)), 0, 1);
        encoder->SetVertexBytes(vertexBlock, sizeof(vertexBlock), 0);
        encoder->SetFragmentBytes(fragmentBlock, sizeof(fragmentBlock), 0);
        if (texture != nullptr)
        {
            encoder->SetFragmentTexture(texture, 0);
            encoder->SetFragmentSamplerState(device->NewSamplerState({}), 0);
        }
        // Four vertices as a strip make the two triangles that cover the 4 by 4 target.
        encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
        encoder->EndEncoding();
        commands->Commit();
        uint8_t rgba[4] = {};
        // Reads a single pixel at (1, 1), inside the quad rather than on the border of the target.
        EXPECT_TRUE(target->GetBytes(0, 0, 1, 1, 1, 1, rgba, 4));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Expected values are fractions of full intensity. The tolerance of 2 steps out of 255 leaves
    // room for rounding in the shader and in the 8-bit target.
    static void ExpectNear(const Pixel& actual, float r, float g, float b, float a)
    {
        EXPECT_NEAR(actual.r, r * 255.0f, 2.0f);
        EXPECT_NEAR(actual.g, g * 255.0f, 2.0f);
        EXPECT_NEAR(actual.b, b * 255.0f, 2.0f);
        EXPECT_NEAR(actual.a, a * 255.0f, 2.0f);
    }

    mtl::CommandQueuePtr queue;
    uint8_t vertexBlock[kFixedFunctionVertexBlockSize];
    uint8_t fragmentBlock[kFixedFunctionFragmentBlockSize];
};

// Works out the lit colour by hand for a directional and a point light and compares it with the
// drawn one. The material, ambient and light colours are written once and stay in the block for
// the second draw.
TEST_F(FixedFunctionMetalDraw, LitColourFollowsTheLightingFormula)
{
    FixedFunctionKeyMetal key;
    key.flags = FixedFunctionKeyMetal::kLighting | FixedFunctionKeyMetal::kHasNormals | FixedFunctionKeyMetal::kNoVertexColor |
                FixedFunctionKeyMetal::kAllLightsDirectional;
    key.lightCount = 1;
    key.lightTypes = 1;
    SetVector(vertexBlock, kFFVertexMaterialEmission, 0.1f, 0.0f, 0.0f, 0.0f);
    SetVector(vertexBlock, kFFVertexMaterialAmbient, 0.5f, 0.5f, 0.5f, 1.0f);
    SetVector(vertexBlock, kFFVertexLightModelAmbient, 0.2f, 0.2f, 0.2f, 1.0f);
    SetVector(vertexBlock, kFFVertexMaterialDiffuse, 0.8f, 0.6f, 0.4f, 0.5f);
    SetVector(vertexBlock, kFFVertexLightDiffuse0, 1.0f, 0.5f, 1.0f, 1.0f);
    // Light from 60 degrees off the normal: N.L = 0.5.
    SetVector(vertexBlock, kFFVertexLightPosition0, std::sqrt(0.75f), 0.0f, 0.5f, 0.0f);
    // emission + ambient * model ambient + N.L * diffuse * light colour, alpha = diffuse alpha.
    ExpectNear(Draw(key), 0.1f + 0.1f + 0.5f * 0.8f, 0.1f + 0.5f * 0.6f * 0.5f, 0.1f + 0.5f * 0.4f, 0.5f);

    // A point light at distance 2 straight ahead, attenuation 1 / (1 + 0.25 * 4).
    key.flags &= uint16_t(~FixedFunctionKeyMetal::kAllLightsDirectional);
    key.lightTypes = 2;
    // The light sits at z = 2.5 and the quad at z = 0.5, with w = 1 marking a position.
    SetVector(vertexBlock, kFFVertexLightPosition0, 0.0f, 0.0f, 2.5f, 1.0f);
    // The third component is multiplied by the squared distance: at a corner 1 + 1 + 4 = 6, so the
    // attenuation is 1 / 2.5 = 0.4 and the whole factor about 0.33.
    SetVector(vertexBlock, kFFVertexLightAtten0, 0.0f, 0.0f, 0.25f, 0.0f);
    // Lit per vertex: each corner (+-1, +-1, 0.5) of the quad is sqrt(6) from the light, N.L = 2 / sqrt(6),
    // so every corner and the interpolation between them get the same factor.
    const float factor = (1.0f / (1.0f + 0.25f * 6.0f)) * (2.0f / std::sqrt(6.0f));
    ExpectNear(Draw(key), 0.2f + factor * 0.8f, 0.1f + factor * 0.6f * 0.5f, 0.1f + factor * 0.4f, 0.5f);
}

// The device's way: both blocks written from its built-in values, the per-draw matrices (identity here)
// being the device's own to write. The lit colour and the alpha test's reference come through.
TEST_F(FixedFunctionMetalDraw, BlocksWrittenFromTheBuiltInValuesDrawTheLitColour)
{
    // Same numbers as the directional case above, but set by built-in name, so this also checks
    // that each name maps to the right offset in its block.
    BuiltinShaderParamValues builtins;
    auto setBuiltin = [&builtins](const char* name, float x, float y, float z, float w) {
        int index = -1;
        // The fatal assertion leaves just the lambda, but it keeps an unknown name from being
        // stored under index -1.
        ASSERT_TRUE(GetBuiltinParamIndexByName(name, index)) << name;
        builtins.SetVectorParam(index, Vector4f(x, y, z, w));
    };
    setBuiltin("_glesFrontMaterial.emission", 0.1f, 0.0f, 0.0f, 0.0f);
    setBuiltin("_glesFrontMaterial.ambient", 0.5f, 0.5f, 0.5f, 1.0f);
    setBuiltin("glstate_lightmodel_ambient", 0.2f, 0.2f, 0.2f, 1.0f);
    setBuiltin("_glesFrontMaterial.diffuse", 0.8f, 0.6f, 0.4f, 0.5f);
    setBuiltin("vorna_LightColor0", 1.0f, 0.5f, 1.0f, 1.0f);
    setBuiltin("vorna_LightPosition0", std::sqrt(0.75f), 0.0f, 0.5f, 0.0f);
    setBuiltin("_glesAlphaTestReference", 0.0f, 0.0f, 0.0f, 0.6f);
    // Runs over the blocks SetUp prepared. The identity matrices already in the vertex block must
    // survive, or the quad would not be placed correctly.
    WriteProgramBuiltinConstants(GetFixedFunctionVertexParameters(), builtins, vertexBlock);
    WriteProgramBuiltinConstants(GetFixedFunctionFragmentParameters(), builtins, fragmentBlock);
    float mvp[16];
    std::memcpy(mvp, vertexBlock + kFFVertexMvp, sizeof(mvp));
    EXPECT_EQ(mvp[0], 1.0f) << "the per-draw matrices stay as the device wrote them";
    EXPECT_EQ(mvp[1], 0.0f);

    FixedFunctionKeyMetal key;
    key.flags = FixedFunctionKeyMetal::kLighting | FixedFunctionKeyMetal::kHasNormals | FixedFunctionKeyMetal::kNoVertexColor |
                FixedFunctionKeyMetal::kAllLightsDirectional;
    key.lightCount = 1;
    key.lightTypes = 1;
    ExpectNear(Draw(key), 0.1f + 0.1f + 0.5f * 0.8f, 0.1f + 0.5f * 0.6f * 0.5f, 0.1f + 0.5f * 0.4f, 0.5f);
    // Alpha 0.5 against the reference 0.6: "greater or equal" (7) fails, "less" (2) passes.
    key.alphaTestFunc = 7;
    // The reference of 0.6 came through the built-in as well. The failed test discards the
    // fragment, so the cleared alpha of 0 remains.
    EXPECT_EQ(Draw(key).a, 0);
    key.alphaTestFunc = 2;
    EXPECT_NEAR(Draw(key).a, 128, 2);
}

// Checks combiner arithmetic on a texture of one texel, so filtering and coordinates cannot
// influence the result.
TEST_F(FixedFunctionMetalDraw, CombinersModulateAndAddTheTexture)
{
    const mtl::TexturePtr texture =
        device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 1, 1, false));
    const uint8_t texel[4] = {255, 128, 0, 128};
    ASSERT_TRUE(texture->ReplaceRegion(0, 0, 0, 0, 1, 1, texel, 4));
    const float vertex[4] = {128 / 255.0f, 64 / 255.0f, 1.0f, 1.0f};

    // Green is 64 * 128 / 255, about 32; blue is 0 because the texel has none; alpha is the
    // texel's 128 times an opaque vertex.
    ExpectNear(Draw(UnitKey(1, kModulateTexture, kModulateTexture), 0.5f, texture), vertex[0], vertex[1] * 128 / 255.0f,
               0.0f, 128 / 255.0f);
    // Colour and alpha use different operations here. Red would be 128 + 255 and is clamped to
    // full, green adds up to 192, and alpha is still a product.
    ExpectNear(Draw(UnitKey(1, kAddTexture, kModulateTexture), 0.5f, texture), 1.0f, (64 + 128) / 255.0f, 1.0f,
               128 / 255.0f);
    // A constant colour from the fragment block, scaled by two.
    SetVector(fragmentBlock, kFFFragmentTextureEnvColor0, 0.25f, 0.5f, 0.125f, 1.0f);
    // Source 2 is the constant, with a scale of 2 in the top byte: 0.25 becomes 0.5, while alpha
    // would reach 2 and is clamped to 1.
    const uint32_t constantTimesTwo = Combiner(0, 2, 0, 0, 0, 2);
    ExpectNear(Draw(UnitKey(1, constantTimesTwo, constantTimesTwo), 0.5f, texture), 0.5f, 1.0f, 0.25f, 1.0f);
}

TEST_F(FixedFunctionMetalDraw, FogAndAlphaTest)
{
    FixedFunctionKeyMetal key;
    key.fogMode = 1;
    // Linear fog over clip z: factor = z * fogParams.z + fogParams.w = 0.5 * -1 + 1 = 0.5.
    SetVector(vertexBlock, kFFVertexFogParams, 0.0f, 0.0f, -1.0f, 1.0f);
    SetVector(vertexBlock, kFFVertexFogColor, 1.0f, 1.0f, 0.0f, 1.0f);
    const float r = 128 / 255.0f, g = 64 / 255.0f;
    // Half of the vertex colour plus half of the fog colour. Blue has no fog share and drops to
    // 0.5, alpha is 0.5 + 0.5 = 1.
    ExpectNear(Draw(key), r * 0.5f + 0.5f, g * 0.5f + 0.5f, 0.5f, 1.0f);

    // A fresh key, so no fog takes part. The quad's alpha is 1 against a reference of 0.5: greater
    // and greater or equal pass, while less, never and equal discard.
    FixedFunctionKeyMetal tested;
    SetVector(fragmentBlock, kFFFragmentAlphaTestReference, 0.0f, 0.0f, 0.0f, 0.5f);
    for (auto [function, passes] : {std::pair{5, true}, {2, false}, {1, false}, {7, true}, {3, false}})
    {
        tested.alphaTestFunc = uint8_t(function);
        const Pixel pixel = Draw(tested);
        EXPECT_EQ(pixel.a, passes ? 255 : 0) << "alpha test " << function;
    }
}

// The caches live for the process, so what an earlier test (or an earlier run of this one) asked for is
// already there: the test checks what each lookup adds, not how much the caches hold.
TEST_F(FixedFunctionMetalDraw, CachesShareProgramsAcrossIgnoredStateAndCompileOnce)
{
    FixedFunctionKeyMetal key;
    key.fogMode = 2;
    key.flags = FixedFunctionKeyMetal::kNoVertexColor;
    GpuProgramMetal* vertex = nullptr;
    GpuProgramMetal* fragment = nullptr;
    GetFixedFunctionProgramsMetal(key, vertex, fragment);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    // Taken after the first lookup, so both caches already hold this key's programs and any later
    // growth comes from the variants.
    const size_t vertexPrograms = GetFixedFunctionVertexCacheSize();
    const size_t fragmentPrograms = GetFixedFunctionFragmentCacheSize();

    FixedFunctionKeyMetal alphaTested = key;
    // Alpha testing concerns the fragment stage alone, so the vertex program must be the very same
    // object.
    alphaTested.alphaTestFunc = 4;
    GpuProgramMetal* sameVertex = nullptr;
    GpuProgramMetal* otherFragment = nullptr;
    GetFixedFunctionProgramsMetal(alphaTested, sameVertex, otherFragment);
    EXPECT_EQ(sameVertex, vertex);
    EXPECT_NE(otherFragment, fragment);
    EXPECT_EQ(GetFixedFunctionVertexCacheSize(), vertexPrograms);
    EXPECT_LE(GetFixedFunctionFragmentCacheSize(), fragmentPrograms + 1) << "at most the alpha-tested fragment program";

    FixedFunctionKeyMetal lit = key;
    lit.flags |= FixedFunctionKeyMetal::kLighting;
    GpuProgramMetal* otherVertex = nullptr;
    GpuProgramMetal* sameFragment = nullptr;
    // Counted anew because the alpha-tested lookup may have added a fragment program since the
    // first count.
    const size_t fragmentProgramsBeforeLit = GetFixedFunctionFragmentCacheSize();
    GetFixedFunctionProgramsMetal(lit, otherVertex, sameFragment);
    EXPECT_EQ(sameFragment, fragment);
    EXPECT_NE(otherVertex, vertex);
    EXPECT_EQ(GetFixedFunctionFragmentCacheSize(), fragmentProgramsBeforeLit);
    EXPECT_LE(GetFixedFunctionVertexCacheSize(), vertexPrograms + 1) << "at most the lit vertex program";
    EXPECT_EQ(vertex->GetKind(), 1);
    // The programs carry their stage: kind 1 is vertex, kind 2 fragment.
    EXPECT_EQ(fragment->GetKind(), 2);

    // Asked again, every key gives the programs it gave before and nothing is compiled or added.
    const size_t vertexProgramsNow = GetFixedFunctionVertexCacheSize();
    const size_t fragmentProgramsNow = GetFixedFunctionFragmentCacheSize();
    // Each key with the pair of programs it got before. The variants share one half with the plain
    // key, so the table also expects the shared pointers. The keys are held by reference and live
    // to the end of the test.
    const struct
    {
        const FixedFunctionKeyMetal& key;
        GpuProgramMetal* vertex;
        GpuProgramMetal* fragment;
    } kAgain[] = {{key, vertex, fragment}, {alphaTested, vertex, otherFragment}, {lit, otherVertex, fragment}};
    for (const auto& again : kAgain)
    {
        GpuProgramMetal* vertexAgain = nullptr;
        GpuProgramMetal* fragmentAgain = nullptr;
        GetFixedFunctionProgramsMetal(again.key, vertexAgain, fragmentAgain);
        EXPECT_EQ(vertexAgain, again.vertex);
        EXPECT_EQ(fragmentAgain, again.fragment);
    }
    EXPECT_EQ(GetFixedFunctionVertexCacheSize(), vertexProgramsNow);
    EXPECT_EQ(GetFixedFunctionFragmentCacheSize(), fragmentProgramsNow);
}
} // namespace

// A combiner record stores each unit's texture dimension in 4 bits, looked up in the property
// sheet by the stage's texture property.
TEST(FixedFunctionMetal, CombinerRecordsKeepEachUnitsTextureDimension)
{
    Prismel::PropertySheet sheet;
    sheet.SetTextureWithScaleOffset(FastPropertyName("_CombinerTex"), 5, 4, 4, 0.25f, 0.25f, 1.0f, 1.0f);
    Prismel::TextureStage stages[2];
    stages[0].textureProperty = FastPropertyName("_CombinerTex").GetId();
    // Not set in the sheet, so the lookup for this stage finds no texture.
    stages[1].textureProperty = FastPropertyName("_CombinerNowhere").GetId();

    std::unique_ptr<TextureCombinersMetal> record(CreateTextureCombinersMetal(2, stages, &sheet));
    EXPECT_EQ(record->count, 2);
    // The record points to the caller's stages instead of copying them, so they have to outlive
    // it.
    EXPECT_EQ(record->stages, stages);
    // Unit 0: 2D; unit 1 has no texture anywhere (-1, its low bits all set).
    EXPECT_EQ(record->dimensions, 0xF2u);
    record.reset(CreateTextureCombinersMetal(2, stages, nullptr));
    // Without a sheet no lookup takes place and the dimensions stay 0, which differs from the F of
    // a failed lookup.
    EXPECT_EQ(record->dimensions, 0u);
}
