/*
 * Checks three layers that turn translated Metal shader text into drawable programs. The fog
 * patches are tested as plain string edits, and the constant writers as bytes in guarded blocks,
 * so neither needs a GPU. The fixture tests then create programs from the same two texts, build
 * their fog variants and either draw one pixel's worth of evidence or follow the fallback when a
 * step fails. Program creation depends on a device installed through SetMetalProgramDevice, which
 * is shared state, so the tests that set it also clear it.
 */
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The first line is a stage tag of nine characters including its newline, not Metal code. The
// uniform block puts the matrix at bytes 0 to 63 and the half4 colour at 64, and its 16-byte
// alignment rounds the size from 72 up to 80. The drawing test fills its bytes by hand to this
// layout, so the two must change together.
const char* const kTranslatedVertex = "metal_vs\n"
                                      "#include <metal_stdlib>\n"
                                      "using namespace metal;\n"
                                      "struct xlatMtlShaderInput {\n"
                                      "  float4 _glesVertex [[attribute(0)]];\n"
                                      "};\n"
                                      "struct xlatMtlShaderOutput {\n"
                                      "  float4 gl_Position [[position]];\n"
                                      "  half4 xlv_COLOR;\n"
                                      "};\n"
                                      "struct xlatMtlShaderUniform {\n"
                                      "  float4x4 glstate_matrix_mvp;\n"
                                      "  half4 _Color;\n"
                                      "};\n"
                                      "vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
                                      "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])\n"
                                      "{\n"
                                      "  xlatMtlShaderOutput _mtl_o;\n"
                                      "  _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);\n"
                                      "  _mtl_o.xlv_COLOR = _mtl_u._Color;\n"
                                      "  return _mtl_o;\n"
                                      "}\n";

// Its input has the same xlv_COLOR that the vertex text outputs, which lets the two functions link
// into one pipeline. The uniform block is a single half4, eight bytes.
const char* const kTranslatedFragment = "metal_fs\n"
                                        "#include <metal_stdlib>\n"
                                        "using namespace metal;\n"
                                        "struct xlatMtlShaderInput {\n"
                                        "  half4 xlv_COLOR;\n"
                                        "};\n"
                                        "struct xlatMtlShaderOutput {\n"
                                        "  half4 _glesFragData_0 [[color(0)]];\n"
                                        "};\n"
                                        "struct xlatMtlShaderUniform {\n"
                                        "  half4 _Tint;\n"
                                        "};\n"
                                        "fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], "
                                        "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])\n"
                                        "{\n"
                                        "  xlatMtlShaderOutput _mtl_o;\n"
                                        "  _mtl_o._glesFragData_0 = (_mtl_i.xlv_COLOR * _mtl_u._Tint);\n"
                                        "  return _mtl_o;\n"
                                        "}\n";

TEST(GpuProgramMetalFog, PatchesInsertAtTheirAnchors)
{
    // The patch edits the string in place, so it works on a copy of the shared text.
    std::string vertex = kTranslatedVertex;
    // The second argument selects the fog formula: 3 gives exp2 of the negated square of x times
    // depth, while 1, used further down, gives the linear form built on fogParams.z.
    ASSERT_TRUE(PatchVertexFog(vertex, 3));
    // The struct has to stand before the entry function, because the function's new parameter
    // names it.
    EXPECT_NE(vertex.find("struct metalFogStruct { float4 fogParams; };\nvertex xlatMtlShaderOutput"), std::string::npos);
    // Slot 6 here and slot 1 in the fragment text are part of the contract with whoever encodes
    // the draw: the fog values must be bound at these indices. Slot 0 stays with the program's own
    // uniforms.
    EXPECT_NE(vertex.find("(xlatMtlShaderInput _mtl_i [[stage_in]], constant metalFogStruct& _mtl_fog [[buffer(6)]], "
                          "constant xlatMtlShaderUniform& _mtl_u"),
              std::string::npos);
    EXPECT_NE(vertex.find("  half4 xlv_COLOR;\n  half fogVar;\n};"), std::string::npos);
    // The code is inserted exactly at the return statement, after its indentation, which is why
    // the return ends up at the start of its line. It must run after gl_Position has been
    // assigned, since the fog factor is computed from its z.
    EXPECT_NE(vertex.find("  float _patchFog = _mtl_fog.fogParams.x * _mtl_o.gl_Position.z;\n"
                          "  _patchFog = _patchFog * _patchFog;\n"
                          "  _mtl_o.fogVar = saturate (exp2(-_patchFog));\nreturn _mtl_o;"),
              std::string::npos);

    std::string fragment = kTranslatedFragment;
    ASSERT_TRUE(PatchFragmentFog(fragment));
    EXPECT_NE(fragment.find("struct metalFogStruct { half4 fogColor; };\nfragment xlatMtlShaderOutput"), std::string::npos);
    EXPECT_NE(fragment.find("constant metalFogStruct& _mtl_fog [[buffer(1)]], constant xlatMtlShaderUniform& _mtl_u"),
              std::string::npos);
    EXPECT_NE(fragment.find("  half4 xlv_COLOR;\n  half fogVar;\n};"), std::string::npos);
    // The factor is the share of the shaded colour that remains: 1 keeps it and 0 gives pure fog
    // colour. Just rgb is mixed, so alpha passes through unchanged.
    EXPECT_NE(fragment.find("  _mtl_o._glesFragData_0.rgb = mix (_mtl_fog.fogColor.rgb, _mtl_o._glesFragData_0.rgb, "
                            "_mtl_i.fogVar);\nreturn _mtl_o;"),
              std::string::npos);

    // Several returns: the fog code goes in front of the first only.
    std::string twoReturns = std::string(kTranslatedVertex) + "// return _mtl_o;\n";
    ASSERT_TRUE(PatchVertexFog(twoReturns, 1));
    // The first mention of the output member is its assignment, so nothing reads or writes it
    // earlier in the text.
    EXPECT_EQ(twoReturns.find("_mtl_o.fogVar = saturate"), twoReturns.find("_mtl_o.fogVar"));
    EXPECT_LT(twoReturns.find("saturate (_mtl_fog.fogParams.z"), twoReturns.find("// return"));
    size_t count = 0;
    // Searching on from one past the last match counts separate assignments. A patch applied at
    // both returns would give 2.
    for (size_t at = twoReturns.find("_mtl_o.fogVar ="); at != std::string::npos; at = twoReturns.find("_mtl_o.fogVar =", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);

    // Missing anchors fail.
    for (const char* anchor : {"float4 gl_Position [[position]]", "return _mtl_o;", "vertex xlatMtlShaderOutput"})
    {
        // A fresh copy for each anchor means exactly one is missing at a time, so a failure can be
        // pinned on that anchor.
        std::string broken = kTranslatedVertex;
        broken.replace(broken.find(anchor), std::strlen(anchor), "float4 elsewhere");
        EXPECT_FALSE(PatchVertexFog(broken, 2)) << anchor;
    }
    std::string noColour = kTranslatedFragment;
    // Replaces just the first ten characters, "half4 _gle", giving "float4 xyzsFragData_0
    // [[color(0)]]". The declaration no longer matches, although the assignment in the body still
    // names _glesFragData_0.
    noColour.replace(noColour.find("half4 _glesFragData_0 [[color(0)]]"), 10, "float4 xyz");
    EXPECT_FALSE(PatchFragmentFog(noColour));
}

TEST(GpuProgramMetalConstants, ValuesAreWrittenInTheirType)
{
    // Chosen to show each conversion: a fraction, a negative fraction, zero, and a number too
    // large for 16 bits.
    const float values[4] = {1.75f, -2.5f, 0.0f, 70000.0f};
    struct Case
    {
        // Code of the member's type as the parameters carry it. The cases show 0 as float, 1 and 7
        // as 32-bit integers, 2 as one-byte bools, 3 as halves and 4 as 16-bit integers.
        int type;
        std::vector<uint8_t> expected;
    };
    // Takes the array by reference so that sizeof covers all its elements; passed as a pointer it
    // would measure the pointer.
    auto bytesOf = [](const auto& array) {
        std::vector<uint8_t> bytes(sizeof(array));
        std::memcpy(bytes.data(), &array, sizeof(array));
        return bytes;
    };
    // Conversion truncates toward zero, so 1.75 becomes 1 and -2.5 becomes -2, not -3.
    const int32_t ints[4] = {1, -2, 0, 70000};
    // The last value keeps its low 16 bits: 70000 - 65536 = 4464. It wraps and does not clamp.
    const int16_t shorts[4] = {1, -2, 0, int16_t(70000)};
    const uint16_t halves[4] = {0x3F00, 0xC100, 0x0000, 0x7C00};   // 70000 overflows to infinity
    const uint8_t bools[4] = {1, 1, 0, 1};
    for (const Case& c : {Case{0, bytesOf(values)}, Case{1, bytesOf(ints)}, Case{7, bytesOf(ints)}, Case{2, bytesOf(bools)},
                          Case{3, bytesOf(halves)}, Case{4, bytesOf(shorts)}})
    {
        // Eight guard bytes on either side of the value. For bools the block is 8 + 4 + 8 = 20
        // bytes, and byte 12 is the first that must survive; writing bools as four-byte values
        // would overwrite it.
        std::vector<uint8_t> block(8 + c.expected.size() + 8, 0xEE);
        WriteConstantValue(block.data(), c.type, 8, values, 4);
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.end() - 8), c.expected) << "type " << c.type;
        EXPECT_EQ(block[7], 0xEE);
        EXPECT_EQ(block[block.size() - 8], 0xEE);
    }

    // A cursor laid out as the parameters' prepared values: one vector, then a matrix of 9 floats
    // that still writes 16.
    GpuProgramParameters parameters;
    const int buffer = parameters.AddConstantBuffer("block", 96, 0);
    parameters.AddVectorParam(0, 0, 3, "_SomeVector", buffer, nullptr);
    parameters.AddMatrixParam(16, 0, "_SomeMatrix", 4, 4, buffer, nullptr);
    parameters.MakeReady();
    // The vector takes four floats in the cursor although the member has three components. The
    // matrix entry is a 32-bit float count followed by that many floats, so its values start at
    // byte 20 and the whole is 56 bytes.
    uint8_t cursorBytes[16 + 4 + 36] = {};
    const float vector[4] = {1, 2, 3, 4};
    std::memcpy(cursorBytes, vector, 16);
    const int32_t nine = 9;
    std::memcpy(cursorBytes + 16, &nine, 4);
    for (int i = 0; i < 9; ++i)
    {
        const float value = float(10 + i);
        std::memcpy(cursorBytes + 20 + i * 4, &value, 4);
    }
    uint8_t block[96];
    std::memset(block, 0xEE, sizeof(block));
    const uint8_t* cursor = cursorBytes;
    WriteProgramConstants(parameters, block, cursor);
    // The cursor is advanced by what was stored, not by what was written to the block: 16 + 4 + 36
    // bytes. Stepping over sixteen matrix floats instead of nine would misplace whatever entry
    // follows.
    EXPECT_EQ(cursor, cursorBytes + sizeof(cursorBytes));
    // Float index is byte offset divided by four, so the matrix at offset 16 starts at index 4.
    // Its ninth float, 18, lands at index 12, and index 13 is the first one filled with zero.
    float written[20];
    std::memcpy(written, block, sizeof(written));
    EXPECT_EQ(written[0], 1.0f);
    EXPECT_EQ(written[2], 3.0f);
    EXPECT_EQ(block[12], 0xEE);   // three components only
    EXPECT_EQ(written[4], 10.0f);
    EXPECT_EQ(written[12], 18.0f);
    EXPECT_EQ(written[13], 0.0f);   // past the entry's nine floats: zero, but written
}

// Without a cursor each member takes the built-in value its name stands for, in the member's type and
// component count; members that name no built-in value of their kind are left alone.
TEST(GpuProgramMetalConstants, BuiltinValuesFillTheMembersThatNameThem)
{
    BuiltinShaderParamValues builtins;
    int colour = -1, fogParams = -1, view = -1;
    // Asserted because the index is used for the store below; a failed lookup would leave it at
    // -1.
    ASSERT_TRUE(GetBuiltinParamIndexByName("_glesFFColor", colour));
    ASSERT_TRUE(GetBuiltinParamIndexByName("_glesFogParams", fogParams));
    ASSERT_TRUE(GetBuiltinMatrixParamIndexByName("vorna_MatrixV", view));
    builtins.SetVectorParam(colour, Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    builtins.SetVectorParam(fogParams, Vector4f(1.5f, -2.0f, 3.0f, 4.0f));
    Matrix4x4f matrix;
    // Sixteen different values, so a transposed or shifted matrix cannot pass.
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i + 1);
    builtins.SetMatrixParam(view, matrix);

    GpuProgramParameters parameters;
    const int buffer = parameters.AddConstantBuffer("block", 160, 0);
    parameters.AddVectorParam(0, 0, 3, "_glesFFColor", buffer, nullptr);       // three floats
    parameters.AddVectorParam(16, 3, 4, "_glesFogParams", buffer, nullptr);    // four halves
    parameters.AddVectorParam(24, 0, 4, "_SomeMaterialColour", buffer, nullptr);
    parameters.AddMatrixParam(40, 0, "vorna_MatrixV", 4, 4, buffer, nullptr);
    parameters.AddMatrixParam(104, 0, "glstate_matrix_mvp", 4, 4, buffer, nullptr);   // per draw: the device's
    parameters.MakeReady();

    uint8_t block[168];
    // The fill pattern tells untouched bytes apart from written zeros.
    std::memset(block, 0xEE, sizeof(block));
    WriteProgramBuiltinConstants(parameters, builtins, block);
    float floats[3];
    std::memcpy(floats, block, sizeof(floats));
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(floats[2], 0.75f);
    // The built-in colour has a fourth component, 1.0, but the member asks for three, so the bytes
    // after it stay as they were.
    EXPECT_EQ(block[12], 0xEE);
    uint16_t halves[4];
    std::memcpy(halves, block + 16, sizeof(halves));
    EXPECT_EQ(halves[0], 0x3E00);   // 1.5
    EXPECT_EQ(halves[1], 0xC000);   // -2
    EXPECT_EQ(halves[3], 0x4400);   // 4
    for (int i = 24; i < 40; ++i)
        ASSERT_EQ(block[i], 0xEE) << "a material property has no built-in value";
    float written[16];
    std::memcpy(written, block + 40, sizeof(written));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(written[i], float(i + 1));
    for (int i = 104; i < 168; ++i)
        ASSERT_EQ(block[i], 0xEE) << "per-draw matrices are not built-in values";
}

// Installs a device for program creation around each test. Where no GPU is available the test is
// skipped and the device stays null; TearDown still runs then, and clearing is harmless.
class GpuProgramMetalDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        device = std::make_shared<mtl::Device>();
        SetMetalProgramDevice(device);
    }
    // Without this the device would outlive the test, and the factory test below, which starts by
    // expecting no program from Metal text, would fail.
    void TearDown() override { SetMetalProgramDevice(nullptr); }
    mtl::DevicePtr device;
};

TEST_F(GpuProgramMetalDevice, TranslatedProgramsAndTheirFogVariantDrawAFoggedColour)
{
    std::unique_ptr<GpuProgramMetal> vertex(CreateGpuProgramMetal(kTranslatedVertex));
    std::unique_ptr<GpuProgramMetal> fragment(CreateGpuProgramMetal(kTranslatedFragment));
    ASSERT_TRUE(vertex->IsSupported());
    ASSERT_TRUE(fragment->IsSupported());
    EXPECT_EQ(vertex->GetStage(), GpuProgramMetal::kStageVertex);
    EXPECT_EQ(fragment->GetStage(), GpuProgramMetal::kStageFragment);
    const mtl::FunctionPtr vertexFog = vertex->BuildFogVariant(1);
    const mtl::FunctionPtr fragmentFog = fragment->BuildFogVariant(1);
    // A failed variant falls back to the plain function, so a different pointer is the proof that
    // patching and compiling worked.
    ASSERT_NE(vertexFog, vertex->GetFunction(0));
    ASSERT_NE(fragmentFog, fragment->GetFunction(0));
    EXPECT_EQ(vertex->BuildFogVariant(1), vertexFog);   // built once

    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = vertexFog;
    descriptor.fragmentFunction = fragmentFog;
    auto layout = std::make_shared<mtl::VertexDescriptor>();
    // Vertex data comes from buffer 1 because buffer 0 holds the uniforms. Three floats feed a
    // float4 input, whose missing w is filled with 1.
    layout->attributes[0] = {mtl::kVertexFormatFloat3, 0, 1};
    layout->layouts[1] = {12, mtl::kVertexStepFunctionPerVertex, 1};
    descriptor.vertexDescriptor = layout;
    std::string error;
    const mtl::RenderPipelineStatePtr pipeline = device->NewRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << error;

    const float quad[] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
    uint8_t vertexUniforms[80] = {};
    for (int i = 0; i < 4; ++i)
    {
        // Every 20 bytes is a step of one column and one row, so offsets 0, 20, 40 and 60 are the
        // diagonal of an identity matrix and clip z stays at the quad's 0.5.
        const float one = 1.0f;
        std::memcpy(vertexUniforms + i * 20, &one, 4);
    }
    // 0x3C00 is 1.0 as a half float.
    const uint16_t red[4] = {0x3C00, 0, 0, 0x3C00};
    std::memcpy(vertexUniforms + 64, red, 8);
    const uint16_t white[4] = {0x3C00, 0x3C00, 0x3C00, 0x3C00};
    const float fogParams[4] = {0.0f, 0.0f, -1.0f, 1.0f};   // linear: 0.5 * -1 + 1
    const uint16_t blue[4] = {0, 0, 0x3C00, 0x3C00};

    const mtl::TexturePtr target = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 2, 2, false));
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = mtl::kLoadActionClear;
    mtl::CommandQueuePtr queue = device->NewCommandQueue();
    mtl::CommandBufferPtr commands = queue->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder(pass);
    encoder->SetRenderPipelineState(pipeline);
    encoder->SetVertexBytes(quad, sizeof(quad), 1);
    encoder->SetVertexBytes(vertexUniforms, sizeof(vertexUniforms), 0);
    // Indices 6 here and 1 for the fragment stage are the slots the fog patches declare.
    encoder->SetVertexBytes(fogParams, sizeof(fogParams), 6);
    encoder->SetFragmentBytes(white, sizeof(white), 0);
    encoder->SetFragmentBytes(blue, sizeof(blue), 1);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
    // Metal requires an encoder to be ended before its command buffer is committed.
    encoder->EndEncoding();
    commands->Commit();
    uint8_t rgba[4];
    ASSERT_TRUE(target->GetBytes(0, 0, 0, 0, 1, 1, rgba, 4));
    // Fog factor 0.5 mixes red and blue equally, and 0.5 * 255 = 127.5. Unfogged output would be
    // pure red.
    EXPECT_NEAR(rgba[0], 128, 2);
    EXPECT_NEAR(rgba[1], 0, 2);
    EXPECT_NEAR(rgba[2], 128, 2);
    EXPECT_EQ(rgba[3], 255);
}

TEST_F(GpuProgramMetalDevice, FailuresLeaveTheProgramWithoutThatFunction)
{
    // A text that does not compile still makes a program, marked not supported.
    std::unique_ptr<GpuProgramMetal> broken(CreateGpuProgramMetal("metal_fs\nfragment float4 f( {"));
    EXPECT_FALSE(broken->IsSupported());
    // Anything but "metal_vs" makes a fragment program; one without its entry point says so on the console.
    ConsoleCapture console;
    // The capture begins after the broken program was made, so that program's own messages do not
    // enter the count below.
    std::unique_ptr<GpuProgramMetal> other(CreateGpuProgramMetal("metal_xx\nstruct S { float a; };"));
    EXPECT_EQ(other->GetStage(), GpuProgramMetal::kStageFragment);
    EXPECT_FALSE(other->IsSupported());
    EXPECT_EQ(console.LinesContaining("Metal: Failed to get shader entry point 'xlatMtlMain'"), 1);
    EXPECT_TRUE(console.Reports().empty());

    // A vertex text without the position anchor: the fog variant fails once and is not tried again.
    std::string text = kTranslatedVertex;
    // The 31 characters are the whole anchor, and the replacement differs only in spacing. The
    // text therefore still compiles, while the patch's exact search finds nothing.
    text.replace(text.find("float4 gl_Position [[position]]"), 31, "float4 gl_Position   [[position]]");
    std::unique_ptr<GpuProgramMetal> vertex(CreateGpuProgramMetal(text.c_str()));
    ASSERT_TRUE(vertex->IsSupported());
    // A failed variant returns the plain function, so the draw can go on without fog. The mode is
    // remembered as a bit, here 1 << 2 = 4.
    EXPECT_EQ(vertex->BuildFogVariant(2), vertex->GetFunction(0));
    EXPECT_EQ(vertex->GetFailedVariants(), 1u << 2);
    EXPECT_EQ(vertex->BuildFogVariant(2), vertex->GetFunction(0));

    // Generated programs keep no text: no fog variant.
    const mtl::LibraryPtr library = CompileMetalLibrary(std::string(kTranslatedVertex).substr(9));
    std::unique_ptr<GpuProgramMetal> fromLibrary(
        CreateGpuProgramMetalFromLibrary(GpuProgramMetal::kStageVertex, library, "xlatMtlMain"));
    ASSERT_NE(fromLibrary, nullptr);
    EXPECT_TRUE(fromLibrary->GetSource().empty());
    EXPECT_EQ(fromLibrary->BuildFogVariant(1), fromLibrary->GetFunction(0));
    // Unlike creation from tagged text, which returns an unsupported program, these two makers
    // return null when the function is missing or the source does not compile.
    EXPECT_EQ(CreateGpuProgramMetalFromLibrary(GpuProgramMetal::kStageVertex, library, "missing"), nullptr);
    EXPECT_EQ(CreateGpuProgramMetalFromSource(GpuProgramMetal::kStageVertex, "vertex", "xlatMtlMain"), nullptr);
}
TEST(GpuProgramMetalFactory, MetalTextsMakeMetalProgramsOnlyWithAProgramDevice)
{
    InstallGfxDeviceGLES20();
    GpuProgramOutput output;
    EXPECT_EQ(CreateGpuProgram(kTranslatedVertex, kGfxRendererMetal, output), nullptr);
    // This test draws nothing and does not ask whether a GPU is available, so it also runs where
    // the fixture's tests are skipped.
    SetMetalProgramDevice(std::make_shared<mtl::Device>(false));
    GpuProgram* program = CreateGpuProgram(kTranslatedVertex, kGfxRendererMetal, output);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetKind(), 1);
    EXPECT_NE(dynamic_cast<GpuProgramMetal*>(program), nullptr);
    DestroyGpuProgram(program);
    // The requested renderer has to match the text as well: with a program device still installed,
    // Metal text is refused for OpenGL ES.
    EXPECT_EQ(CreateGpuProgram(kTranslatedVertex, kGfxRendererOpenGLES30, output), nullptr);
    SetMetalProgramDevice(nullptr);
}
} // namespace
