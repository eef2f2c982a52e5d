#pragma once
// A headless OpenGL ES 2 context (Mesa, surfaceless) with the OpenGL ES 2.0 device on it, and small
// helpers to draw with the device and read pixels back.

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/GfxDevice/GLES20/ScopedGLESCaps.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GLES20DeviceTest : public testing::Test
{
protected:
    static constexpr int kSize = 32;

    // The device under test: the OpenGL ES 2.0 one here, either device in GLESDevicePixelTest.
    virtual host::GLESVersion DeviceVersion() const { return host::GLESVersion::kGLES2; }

    void SetUp() override
    {
        host::GLContextParams params;
        params.version = DeviceVersion();
        params.width = kSize;
        params.height = kSize;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        ASSERT_TRUE(m_Context) << error.Text();
        m_Device.reset(static_cast<GfxDeviceGLES20*>(DeviceVersion() == host::GLESVersion::kGLES3
                                                         ? CreateGfxDeviceGLES30()
                                                         : CreateGfxDeviceGLES20()));
        ASSERT_TRUE(m_Device);
        m_InstallDevice.emplace(m_Device.get());
        Device().SetViewport(0, 0, kSize, kSize);
        Matrix4x4f identity;
        identity.SetIdentity();
        Device().SetProjectionMatrix(identity);
        Device().SetViewMatrix(identity);
        Device().SetWorldMatrix(identity);
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        Device().SetRasterState(Device().CreateRasterState(noCull));
        GfxDepthState noDepth;
        noDepth.depthFunc = kFuncDisabled;
        noDepth.depthWrite = false;
        Device().SetDepthState(Device().CreateDepthState(noDepth));
        Device().SetBlendState(Device().CreateBlendState(GfxBlendState()), 0.0f);
        DisableTextures();
    }

    void TearDown() override
    {
        m_Device.reset();
        m_InstallDevice.reset();
        m_Context.reset();
    }

    GfxDeviceGLES20& Device() { return *m_Device; }
    // The GL name the device's context gives the texture (0 for none).
    uint32_t GLTextureName(TextureID texture) { return Device().GetContextState().TextureNames().Get(texture); }

    // No texture stages: the fixed-function colour is the vertex colour.
    void DisableTextures()
    {
        DeviceTextureCombiners* none = Device().CreateTextureCombiners(0, nullptr, nullptr, false, false);
        Device().SetTextureCombiners(none, nullptr);
        Device().DeleteTextureCombiners(none);
    }

    // One texture stage on unit 0 with the given combiner words, the texture bound through a property.
    void UseTextureStage(TextureID texture, uint32_t colorCombiner, uint32_t alphaCombiner,
                         const float constant[4] = nullptr)
    {
        const FastPropertyName property("_MainTex");
        m_Sheet.SetTextureWithScaleOffset(property, texture, 8, 8, 0.125f, 0.125f, 1.0f, 1.0f);
        Prismel::TextureStage stage;
        stage.textureProperty = property.GetId();
        stage.colorCombiner = colorCombiner;
        stage.alphaCombiner = alphaCombiner;
        if (constant != nullptr)
            stage.constantColor = Prismel::VectorVal::Literal(constant[0], constant[1], constant[2], constant[3]);
        DeviceTextureCombiners* combiners = Device().CreateTextureCombiners(1, &stage, &m_Sheet, false, false);
        ASSERT_NE(combiners, nullptr);
        Device().SetTextureCombiners(combiners, &m_Sheet);
        Device().DeleteTextureCombiners(combiners);
    }

    void ClearTo(float r, float g, float b, float a)
    {
        const float color[4] = {r, g, b, a};
        Device().Clear(kGfxClearAll, color, 1.0f, 0);
    }

    // A quad over [x0, x1] x [y0, y1] in clip space at depth z, with the immediate colour and uv 0..1.
    void DrawQuad(float x0, float y0, float x1, float y1, float z, const float color[4])
    {
        Device().ImmediateColor(color[0], color[1], color[2], color[3]);
        Device().ImmediateBegin(kPrimitiveQuads);
        Device().ImmediateTexCoordAll(0, 0, 0);
        Device().ImmediateVertex(x0, y0, z);
        Device().ImmediateTexCoordAll(0, 1, 0);
        Device().ImmediateVertex(x0, y1, z);
        Device().ImmediateTexCoordAll(1, 1, 0);
        Device().ImmediateVertex(x1, y1, z);
        Device().ImmediateTexCoordAll(1, 0, 0);
        Device().ImmediateVertex(x1, y0, z);
        Device().ImmediateEnd();
    }
    void DrawFullQuad(const float color[4]) { DrawQuad(-1, -1, 1, 1, 0, color); }

    // Makes the program (with its parameters and packed values) current as the pass's vertex program,
    // or none.
    void BindProgram(GpuProgram& program, GpuProgramParameters& params, const uint8_t* values)
    {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
        GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &params};
        const uint8_t* packed[kShaderTypeCount] = {nullptr, values};
        Device().SetShadersThreadable(nullptr, programs, parameters, packed);
    }
    void UnbindPrograms()
    {
        GpuProgram* none[kShaderTypeCount] = {};
        GpuProgramParameters* noParams[kShaderTypeCount] = {};
        const uint8_t* noValues[kShaderTypeCount] = {};
        Device().SetShadersThreadable(nullptr, none, noParams, noValues);
    }

    std::array<int, 4> Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(Device().CaptureScreenshot(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    static void ExpectNear(const std::array<int, 4>& actual, const std::array<int, 4>& expected, int tolerance = 2)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(actual[size_t(i)], expected[size_t(i)], tolerance) << "component " << i;
    }

    // First, so that it restores the capabilities after the device has gone.
    ScopedGLESCaps m_SavedCaps;
    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<GfxDeviceGLES20> m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
    Prismel::PropertySheet m_Sheet;
};

// The pixel cases that both OpenGL ES devices must draw alike, run once per device.
class GLESDevicePixelTest : public GLES20DeviceTest, public testing::WithParamInterface<host::GLESVersion>
{
protected:
    host::GLESVersion DeviceVersion() const override { return GetParam(); }
};
inline std::string GLESDeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// Combiner words: source 0 previous, 1 texture, 2 constant, 3 primary; operation in bits 8-15.
constexpr uint32_t CombinerWord(uint32_t operation, uint32_t sourceA, uint32_t modifierA, uint32_t sourceB,
                                uint32_t modifierB)
{
    return (1u << 24) | (sourceA << 16) | (modifierA << 18) | (operation << 8) | sourceB | (modifierB << 2);
}
constexpr uint32_t kReplaceTexture = CombinerWord(0, 1, 0, 0, 0);
constexpr uint32_t kReplaceTextureAlpha = CombinerWord(0, 1, 1, 0, 0);
