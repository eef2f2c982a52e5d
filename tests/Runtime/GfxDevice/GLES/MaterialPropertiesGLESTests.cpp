// Material property blocks reach the parameters of the same names of the GLSL program drawn next, on
// both OpenGL ES devices.

#include "tests/Runtime/GfxDevice/GLES20/GLES20TestFixture.h"

#include "Runtime/GfxDevice/GLES/GlslProgramGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "tests/support/GLTestSupport.h"

#include <GLES2/gl2.h>
#include <cstring>

namespace
{

class GLESMaterialPropertiesTest : public GLESDevicePixelTest
{
protected:
    void Send(const MaterialPropertyBlock& block)
    {
        MaterialPropertyValues values;
        values.properties = block.GetProperties();
        values.propertyCount = int(block.GetPropertyCount());
        values.propertyValues = block.GetValues();
        values.propertyValueCount = int(block.GetValueCount());
        Device().SetMaterialProperties(values);
    }
};

TEST_P(GLESMaterialPropertiesTest, QueuedPropertiesOverrideTheProgramValuesForOneDraw)
{
    const char* source = "uniform lowp vec4 _Tint;\n"
                         "uniform lowp vec4 _Offsets[2];\n"
                         "uniform sampler2D _Detail;\n"
                         "varying mediump vec2 uv;\n"
                         "#ifdef VERTEX\n"
                         "attribute highp vec4 _glesVertex;\n"
                         "attribute mediump vec4 _glesMultiTexCoord0;\n"
                         "uniform highp mat4 glstate_matrix_mvp;\n"
                         "void main() { uv = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\n"
                         "void main() { gl_FragColor = _Tint * texture2D(_Detail, uv) + _Offsets[1]; }\n"
                         "#endif\n";
    GpuProgramOutput output;
    GlslGpuProgramGLES program(source, output);
    ASSERT_TRUE(program.IsSupported());
    ASSERT_TRUE(output.parameters);
    GpuProgramParameters& params = *output.parameters;
    params.MakeReady();
    ASSERT_EQ(params.GetTextureParams().size(), 1u);

    // The program's own values: white tint, no offset; its texture is white.
    const uint8_t white[4] = {255, 255, 255, 255};
    const TextureID whiteTexture = GfxDevice::CreateTextureID();
    Device().UploadTexture2D(whiteTexture, kTexDim2D, white, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    Device().SetTextureParams(whiteTexture, kTexDim2D, 0, 1, 1, false, 0);
    m_Sheet.SetVector(FastPropertyName("_Tint"), Vector4f(1, 1, 1, 1));
    m_Sheet.SetTextureWithScaleOffset(FastPropertyName("_Detail"), whiteTexture, 1, 1, 1, 1, 1, 1);
    std::vector<uint8_t> values(size_t(params.GetValueSize()), 0);
    params.PrepareValues(&m_Sheet, values.data());
    BindProgram(program, params, values.data());
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {255, 255, 255, 255});

    // A block: a red tint, an array element, a half-green texture, and a name the program lacks.
    const uint8_t green[4] = {0, 128, 0, 255};
    const TextureID greenTexture = GfxDevice::CreateTextureID();
    Device().UploadTexture2D(greenTexture, kTexDim2D, green, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    Device().SetTextureParams(greenTexture, kTexDim2D, 0, 1, 1, false, 0);
    MaterialPropertyBlock block;
    const float red[4] = {1, 0, 0, 1};
    block.AddPropertyVector(FastPropertyName("_Tint"), red);
    // Array elements are parameters of their own ("_Offsets1").
    const float offset[4] = {0, 0, 0.5f, 0};
    block.AddPropertyVector(FastPropertyName("_Offsets1"), offset);
    block.AddPropertyTexture(FastPropertyName("_Detail"), kTexDim2D, uint32_t(greenTexture));
    block.AddPropertyVector(FastPropertyName("_Missing"), red);
    BindProgram(program, params, values.data());
    Send(block);
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(kWhite);
    // red tint x (0, 0.5, 0) texture = black, plus the second offset's blue.
    ExpectNear(Pixel(16, 16), {0, 0, 128, 255});
    EXPECT_TRUE(Device().GetPendingMaterialProperties().empty());

    // The queue is empty after the draw: the next one takes the program's own values again.
    BindProgram(program, params, values.data());
    ClearTo(0, 0, 0, 1);
    DrawFullQuad(kWhite);
    ExpectNear(Pixel(16, 16), {255, 255, 255, 255});

    // Records pointing past the values are not queued; a fixed-function draw drops the queue.
    MaterialPropertyRecord broken{FastPropertyName("_Tint").GetId(), 1, 4, 0, 0, 1, 2};
    const float two[2] = {0, 0};
    MaterialPropertyValues bad;
    bad.properties = &broken;
    bad.propertyCount = 1;
    bad.propertyValues = two;
    bad.propertyValueCount = 2;
    Device().SetMaterialProperties(bad);
    EXPECT_TRUE(Device().GetPendingMaterialProperties().empty());
    Send(block);
    UnbindPrograms();
    DisableTextures();
    DrawFullQuad(kWhite);
    EXPECT_TRUE(Device().GetPendingMaterialProperties().empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    Device().SetTexture(kShaderFragment, params.GetTextureParams()[0].location, 0, 0, kTexDim2D, 0.0f);
    Device().DeleteTexture(whiteTexture);
    Device().DeleteTexture(greenTexture);
}
INSTANTIATE_TEST_SUITE_P(BothDevices, GLESMaterialPropertiesTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), GLESDeviceName);
} // namespace
