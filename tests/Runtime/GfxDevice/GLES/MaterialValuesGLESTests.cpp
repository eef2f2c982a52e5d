// Material values (vectors, scalars, ints, array elements, 4x4 and 3x3 matrices) reach a GLSL program
// on both OpenGL ES devices, as plain uniforms or, on OpenGL ES 3, as members of a uniform block: from
// the program's packed values, changing between draws, and overridden by a property block for one draw.
// The same pixel cases run for every way of declaring them.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>
#include <algorithm>
#include <cmath>
#include <string>

namespace
{

// What the program reads; matrices column-major, the 3x3 one as the upper-left of a 4x4.
struct MaterialValues
{
    float color[4];
    float scale;
    float bias[2];
    float shift[2][3];
    float mix[16];
    float turn[16];
    int pick;
};

// The fragment colour the program computes from the values, as 8-bit components.
std::array<int, 4> ExpectedPixel(const MaterialValues& v)
{
    float c[4], mixed[4] = {};
    for (int i = 0; i < 4; ++i)
        c[i] = v.color[i] * v.scale;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            mixed[row] += v.mix[column * 4 + row] * c[column];
    float out[4] = {0, 0, 0, mixed[3]};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out[row] += v.turn[column * 4 + row] * mixed[column];
    for (int i = 0; i < 3; ++i)
        out[i] += v.shift[0][i] + v.shift[1][i];
    out[0] += v.bias[0];
    out[1] += v.bias[1];
    if (v.pick == 1)
        out[3] = 0.5f;
    std::array<int, 4> pixel{};
    for (int i = 0; i < 4; ++i)
        pixel[size_t(i)] = int(std::lround(std::clamp(out[i], 0.0f, 1.0f) * 255.0f));
    return pixel;
}

const char* const kMembers = "    highp vec4 _Color;\n"
                             "    highp float _Scale;\n"
                             "    highp vec2 _Bias;\n"
                             "    highp vec3 _Shift[2];\n"
                             "    highp mat4 _Mix;\n"
                             "    highp mat3 _Turn;\n"
                             "    highp int _Pick;\n";
const char* const kFragmentBody = "    highp vec4 c = _Mix * (_Color * _Scale);\n"
                                  "    c.rgb = _Turn * c.rgb;\n"
                                  "    c.rgb += _Shift[0] + _Shift[1];\n"
                                  "    c.rg += _Bias;\n"
                                  "    if (_Pick == 1) c.a = 0.5;\n";

enum class Declared
{
    kUniformsGLSL100,  // plain uniforms, OpenGL ES 2 shading language
    kUniformsGLSL300,  // plain uniforms, OpenGL ES 3 shading language
    kBlockGLSL300,     // members of the uniform block "Material"
};

std::string MaterialShader(Declared declared)
{
    std::string members = kMembers;
    std::string uniforms;
    for (size_t start = 0; start < members.size();)
    {
        const size_t end = members.find('\n', start);
        uniforms += "uniform " + members.substr(start + 4, end - start - 4) + "\n";
        start = end + 1;
    }
    if (declared == Declared::kUniformsGLSL100)
        return uniforms + "#ifdef VERTEX\n"
                          "attribute highp vec4 _glesVertex;\n"
                          "uniform highp mat4 glstate_matrix_mvp;\n"
                          "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                          "#endif\n"
                          "#ifdef FRAGMENT\n"
                          "void main() {\n" +
               std::string(kFragmentBody) + "    gl_FragColor = c;\n}\n#endif\n";
    const std::string declarations =
        declared == Declared::kBlockGLSL300 ? "layout(std140) uniform Material {\n" + members + "};\n" : uniforms;
    return "#version 300 es\n" + declarations +
           "#ifdef VERTEX\n"
           "in highp vec4 _glesVertex;\n"
           "uniform highp mat4 glstate_matrix_mvp;\n"
           "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "out highp vec4 fragColor;\n"
           "void main() {\n" +
           kFragmentBody + "    fragColor = c;\n}\n#endif\n";
}

struct MaterialCase
{
    const char* name;
    host::GLESVersion version;
    Declared declared;
};

class GLESMaterialValuesTest : public GLES20DeviceTest, public testing::WithParamInterface<MaterialCase>
{
protected:
    host::GLESVersion DeviceVersion() const override { return GetParam().version; }

    void SetSheet(const MaterialValues& v)
    {
        m_Sheet.SetVector(FastPropertyName("_Color"), Vector4f(v.color[0], v.color[1], v.color[2], v.color[3]));
        m_Sheet.SetFloat(FastPropertyName("_Scale"), v.scale);
        m_Sheet.SetVector(FastPropertyName("_Bias"), Vector4f(v.bias[0], v.bias[1], 0, 0));
        for (int i = 0; i < 2; ++i)
            m_Sheet.SetVector(FastPropertyName(i == 0 ? "_Shift0" : "_Shift1"),
                              Vector4f(v.shift[i][0], v.shift[i][1], v.shift[i][2], 0));
        m_Sheet.SetArray(FastPropertyName("_Mix"), 16, v.mix);
        m_Sheet.SetArray(FastPropertyName("_Turn"), 16, v.turn);
        m_Sheet.SetFloat(FastPropertyName("_Pick"), float(v.pick));
    }

    // One full-screen draw with the sheet's values (and the block's, when given); the centre pixel.
    std::array<int, 4> Draw(GlslGpuProgramGLES& program, GpuProgramParameters& params,
                            const MaterialPropertyBlock* block = nullptr)
    {
        std::vector<uint8_t> values(size_t(params.GetValueSize()), 0);
        params.PrepareValues(&m_Sheet, values.data());
        BindProgram(program, params, values.data());
        if (block != nullptr)
        {
            MaterialPropertyValues queued;
            queued.properties = block->GetProperties();
            queued.propertyCount = int(block->GetPropertyCount());
            queued.propertyValues = block->GetValues();
            queued.propertyValueCount = int(block->GetValueCount());
            Device().SetMaterialProperties(queued);
        }
        ClearTo(0, 0, 0, 1);
        DrawFullQuad(kWhite);
        return Pixel(16, 16);
    }
};

// r' = g, g' = b, b' = r: a transposed upload gives the opposite cycle.
const float kCycle[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A 3x3 part with every column different: a tightly packed (unpadded) upload misplaces its columns.
const float kTurn[16] = {0.5f, 0.25f, 0, 0, 0, 0.75f, 0, 0, 0.125f, 0, 1, 0, 0, 0, 0, 1};

MaterialValues FirstValues()
{
    MaterialValues v{};
    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    std::copy(color, color + 4, v.color);
    v.scale = 0.8f;
    v.bias[0] = 0.0f, v.bias[1] = 0.125f;
    v.shift[0][2] = 0.0625f;
    v.shift[1][0] = 0.125f;
    std::copy(kCycle, kCycle + 16, v.mix);
    std::copy(kTurn, kTurn + 16, v.turn);
    v.pick = 1;
    return v;
}

MaterialValues SecondValues()
{
    MaterialValues v{};
    const float color[4] = {0.25f, 1.0f, 0.5f, 1.0f};
    std::copy(color, color + 4, v.color);
    v.scale = 0.5f;
    v.bias[0] = 0.25f, v.bias[1] = 0.0f;
    v.shift[0][1] = 0.125f;
    v.shift[1][2] = 0.25f;
    std::copy(kIdentity, kIdentity + 16, v.mix);
    std::copy(kIdentity, kIdentity + 16, v.turn);
    v.pick = 0;
    return v;
}

TEST_P(GLESMaterialValuesTest, ValuesReachTheProgramAndFollowEachDraw)
{
    GpuProgramOutput output;
    GlslGpuProgramGLES program(MaterialShader(GetParam().declared), output);
    ASSERT_TRUE(program.IsSupported());
    ASSERT_TRUE(output.parameters);
    GpuProgramParameters& params = *output.parameters;
    params.MakeReady();
    if (GetParam().declared == Declared::kBlockGLSL300)
    {
        // Every member, the array's elements one by one, lives in the block; the program's own list is
        // empty.
        ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
        EXPECT_EQ(params.GetConstantBuffers()[0].values.size(), 8u);
        EXPECT_TRUE(params.GetValueParams().empty());
        EXPECT_EQ(static_cast<GfxDeviceGLES30&>(Device()).GetUniformBuffers().GetBufferCount(), 1);
    }

    // The values change between draws and come back: each draw shows its own.
    const MaterialValues first = FirstValues(), second = SecondValues();
    for (const MaterialValues* values : {&first, &second, &first})
    {
        SetSheet(*values);
        ExpectNear(Draw(program, params), ExpectedPixel(*values));
    }

    // A property block overrides a vector, a matrix, an array element and an int for one draw; names
    // the program lacks and shapes that do not fit are dropped.
    MaterialValues overridden = first;
    const float green[4] = {0.0f, 1.0f, 0.25f, 1.0f};
    std::copy(green, green + 4, overridden.color);
    std::copy(kIdentity, kIdentity + 16, overridden.mix);
    overridden.shift[1][0] = 0.0f, overridden.shift[1][1] = 0.0f, overridden.shift[1][2] = 0.5f;
    overridden.pick = 0;
    MaterialPropertyBlock block;
    block.AddPropertyVector(FastPropertyName("_Color"), green);
    block.AddPropertyMatrix(FastPropertyName("_Mix"), kIdentity);
    const float shift[4] = {0, 0, 0.5f, 0};
    block.AddPropertyVector(FastPropertyName("_Shift1"), shift);
    block.AddPropertyFloat(FastPropertyName("_Pick"), 0.0f);
    block.AddPropertyVector(FastPropertyName("_Missing"), green);
    block.AddPropertyFloat(FastPropertyName("_Bias"), 1.0f);
    SetSheet(first);
    ExpectNear(Draw(program, params, &block), ExpectedPixel(overridden));
    EXPECT_TRUE(Device().GetPendingMaterialProperties().empty());
    // The next draw without a block takes the program's own values again.
    ExpectNear(Draw(program, params), ExpectedPixel(first));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    UnbindPrograms();
}

INSTANTIATE_TEST_SUITE_P(EveryDeclaration, GLESMaterialValuesTest,
                         testing::Values(MaterialCase{"GLES20Uniforms", host::GLESVersion::kGLES2,
                                                      Declared::kUniformsGLSL100},
                                         MaterialCase{"GLES30Uniforms", host::GLESVersion::kGLES3,
                                                      Declared::kUniformsGLSL300},
                                         MaterialCase{"GLES30Block", host::GLESVersion::kGLES3,
                                                      Declared::kBlockGLSL300}),
                         [](const testing::TestParamInfo<MaterialCase>& info) { return info.param.name; });

class GLES30UniformBlockTest : public GLES20DeviceTest
{
protected:
    host::GLESVersion DeviceVersion() const override { return host::GLESVersion::kGLES3; }
};

// Two programs put different blocks at binding point 0: each draw reads its own block there, not the
// one the other program left bound.
TEST_F(GLES30UniformBlockTest, ProgramsSharingABindingPointEachReadTheirOwnBlock)
{
    const char* oneBlock = "#version 300 es\n"
                           "layout(std140) uniform Tint { highp vec4 _Color; };\n"
                           "#ifdef VERTEX\n"
                           "in highp vec4 _glesVertex;\n"
                           "void main() { gl_Position = _glesVertex; }\n"
                           "#endif\n"
                           "#ifdef FRAGMENT\n"
                           "out highp vec4 fragColor;\n"
                           "void main() { fragColor = _Color; }\n"
                           "#endif\n";
    const char* twoBlocks = "#version 300 es\n"
                            "layout(std140) uniform Camera { highp mat4 glstate_matrix_mvp; highp vec4 vorna_Scale; };\n"
                            "layout(std140) uniform Material { highp vec4 _Other; };\n"
                            "#ifdef VERTEX\n"
                            "in highp vec4 _glesVertex;\n"
                            "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                            "#endif\n"
                            "#ifdef FRAGMENT\n"
                            "out highp vec4 fragColor;\n"
                            "void main() { fragColor = _Other * vorna_Scale.w; }\n"
                            "#endif\n";
    // The one-block program is made first, so its block comes first in the device's list: whichever
    // block of the other program sits at point 0 would otherwise be bound after it and win.
    GpuProgramOutput outputA, outputB;
    GlslGpuProgramGLES oneProgram(oneBlock, outputA);
    GlslGpuProgramGLES twoProgram(twoBlocks, outputB);
    ASSERT_TRUE(oneProgram.IsSupported());
    ASSERT_TRUE(twoProgram.IsSupported());
    ASSERT_EQ(glGetUniformBlockIndex(oneProgram.GetGLProgram(0), "Tint"), 0u);
    EXPECT_EQ(static_cast<GfxDeviceGLES30&>(Device()).GetUniformBuffers().GetBufferCount(), 3);

    const auto draw = [&](GlslGpuProgramGLES& program, GpuProgramParameters& params) {
        std::vector<uint8_t> values(size_t(params.GetValueSize()), 0);
        params.PrepareValues(&m_Sheet, values.data());
        BindProgram(program, params, values.data());
        ClearTo(0, 0, 0, 1);
        DrawFullQuad(kWhite);
        return Pixel(16, 16);
    };
    m_Sheet.SetVector(FastPropertyName("_Color"), Vector4f(0, 1, 0.5f, 1));
    m_Sheet.SetVector(FastPropertyName("_Other"), Vector4f(1, 0, 1, 1));
    // The built-in inverse scale lives in a block too and follows its changes.
    for (const float inverseScale : {1.0f, 0.5f})
    {
        Device().SetInverseScale(inverseScale);
        const int full = int(std::lround(255 * inverseScale));
        ExpectNear(draw(twoProgram, *outputB.parameters), {full, 0, full, full});
        ExpectNear(draw(oneProgram, *outputA.parameters), {0, 255, 128, 255});
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    UnbindPrograms();
}

// Ints and bools inside a block are stored as 32-bit integers; members of a row-major matrix by rows.
TEST_F(GLES30UniformBlockTest, IntBoolAndRowMajorMembersKeepTheirLayout)
{
    const char* source = "#version 300 es\n"
                         "layout(std140) uniform Material {\n"
                         "    highp ivec2 _Steps;\n"
                         "    bool _Flip;\n"
                         "    layout(row_major) highp mat4 _Rows;\n"
                         "};\n"
                         "#ifdef VERTEX\n"
                         "in highp vec4 _glesVertex;\n"
                         "void main() { gl_Position = _glesVertex; }\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\n"
                         "out highp vec4 fragColor;\n"
                         "void main() {\n"
                         "    highp vec4 c = _Rows * vec4(float(_Steps.x) / 8.0, float(_Steps.y) / 8.0, 0.0, 1.0);\n"
                         "    fragColor = _Flip ? c.bgra : c;\n"
                         "}\n"
                         "#endif\n";
    GpuProgramOutput output;
    GlslGpuProgramGLES program(source, output);
    ASSERT_TRUE(program.IsSupported());
    GpuProgramParameters& params = *output.parameters;
    struct Case
    {
        float steps[2];
        float flip;
        const float* rows;
        std::array<int, 4> expected;
    };
    // Steps 2.9 and 6.2 truncate to 2 and 6 (0.25, 0.75); the cycle sends (r, g, b) to (g, b, r).
    const Case cases[] = {
        {{2.9f, 6.2f}, 0.0f, kIdentity, {64, 191, 0, 255}},
        {{2.9f, 6.2f}, 1.0f, kIdentity, {0, 191, 64, 255}},
        {{2.9f, 6.2f}, 0.0f, kCycle, {191, 0, 64, 255}},
        {{8.0f, 0.0f}, 0.0f, kIdentity, {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        m_Sheet.SetVector(FastPropertyName("_Steps"), Vector4f(c.steps[0], c.steps[1], 0, 0));
        m_Sheet.SetFloat(FastPropertyName("_Flip"), c.flip);
        m_Sheet.SetArray(FastPropertyName("_Rows"), 16, c.rows);
        std::vector<uint8_t> values(size_t(params.GetValueSize()), 0);
        params.PrepareValues(&m_Sheet, values.data());
        BindProgram(program, params, values.data());
        ClearTo(0, 0, 0, 1);
        DrawFullQuad(kWhite);
        ExpectNear(Pixel(16, 16), c.expected);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    UnbindPrograms();
}

// Translated shaders name the light fields of lights 0 to 3 and the light-model ambient their own way;
// every other name is the engine's name already.
TEST(GlslBuiltinNames, LightFieldsMapToTheEngineProperties)
{
    const std::pair<const char*, const char*> cases[] = {
        {"_glesLightSource[0].diffuse", "vorna_LightColor0"},
        {"_glesLightSource[3].position", "vorna_LightPosition3"},
        {"_glesLightSource[1].spotDirection", "vorna_SpotDirection1"},
        {"_glesLightSource[2].atten", "vorna_LightAtten2"},
        {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
        {"_glesLightSource[4].atten", "_glesLightSource[4].atten"},
        {"_glesLightSource[0].specular", "_glesLightSource[0].specular"},
        {"_glesLightSource[0].diffuseX", "_glesLightSource[0].diffuseX"},
        {"_Color", "_Color"},
    };
    for (const auto& [name, engineName] : cases)
        EXPECT_EQ(EngineNameForUniform(name), engineName) << name;
    EXPECT_EQ(GlslBuiltinNameTable().size(), 17u);
}
} // namespace
