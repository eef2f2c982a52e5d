// The shell's copy of a lower-resolution offscreen target over the displayed buffer on the OpenGL ES
// devices (Mesa, headless): the copy goes through the screen manager's blit texture and the engine's
// copy shader, and the window's pixels are read back.

#include "Classes/Vorna/GlesHelper.h"

#include "tests/Classes/GLFrameTestSupport.h"

#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/ScreenManager.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
using Color = std::array<int, 4>;

// A GL texture of width x height pixels, set up as the shell sets up its offscreen target (linear
// filtering, clamped), whose four quadrants have the colours given from the bottom left, rows upwards.
GLuint MakeTargetTexture(int width, int height, const std::array<Color, 4>& quadrants)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Color& color = quadrants[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
            for (int channel : color)
                pixels.push_back(uint8_t(channel));
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

class OffscreenTargetBlitGLTest : public GLFrameTest
{
protected:
    void SetUp() override
    {
        GLFrameTest::SetUp();
        InstallBuiltinShaders({{"Internal-BlitCopy.shader", "Hidden/BlitCopy"}});
        CreateScreenManager();
    }
    // The blit texture goes with the screen manager while the device still exists.
    void TearDownScene() override
    {
        ReleaseScreenManager();
        glDeleteTextures(GLsizei(m_Textures.size()), m_Textures.data());
    }

    GfxDeviceGLES20& Device() { return dynamic_cast<GfxDeviceGLES20&>(*m_Device); }
    GLuint Target(int width, int height, const std::array<Color, 4>& quadrants)
    {
        m_Textures.push_back(MakeTargetTexture(width, height, quadrants));
        return m_Textures.back();
    }

private:
    std::vector<GLuint> m_Textures;
};

std::string DeviceName(const testing::TestParamInfo<host::GLESVersion>& info)
{
    return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
}

// A target of half the window's size covers the whole window, each quadrant where it belongs; the blit
// texture then has the target's size and texel size and names the target in the device's texture map,
// and the window and its pixel viewport are again those of the engine's frame. A second target of
// another size and shape takes the same blit texture over.
TEST_P(OffscreenTargetBlitGLTest, TargetIsDrawnOverTheWholeScreenThroughTheBlitTexture)
{
    const Color red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
                white = {255, 255, 255, 255}, grey = {128, 128, 128, 255};
    RenderManager& renderManager = GetRenderManager();
    struct Case
    {
        const char* name;
        int width, height;
        std::array<Color, 4> quadrants;
    };
    const Case cases[] = {
        {"half the window", kSize / 2, kSize / 2, {red, green, blue, white}},
        {"a quarter wide and an eighth high", kSize / 4, kSize / 8, {grey, grey, white, white}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GLuint target = Target(c.width, c.height, c.quadrants);
        // The engine's frame drew into the target with the window over it; the screen holds yellow.
        const Rectf frameWindow(0.0f, 0.0f, float(c.width), float(c.height));
        renderManager.SetWindowRect(frameWindow);
        int* viewport = renderManager.GetCurrentViewport();
        viewport[0] = 1;
        viewport[1] = 2;
        viewport[2] = c.width;
        viewport[3] = c.height;
        glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        BlitTargetToSystemGLES(Device(), target, c.width, c.height, kSize, kSize);

        const int low = 2, high = kSize - 3;
        EXPECT_EQ(Pixel(low, low), c.quadrants[0]);
        EXPECT_EQ(Pixel(high, low), c.quadrants[1]);
        EXPECT_EQ(Pixel(low, high), c.quadrants[2]);
        EXPECT_EQ(Pixel(high, high), c.quadrants[3]);
        LowerResBlitTexture* blit = GetScreenManager()->GetLowerResBlitTexture();
        ASSERT_NE(blit, nullptr);
        EXPECT_EQ(blit->GetDataWidth(), c.width);
        EXPECT_EQ(blit->GetDataHeight(), c.height);
        EXPECT_FLOAT_EQ(blit->GetTexelSizeX(), 1.0f / float(c.width));
        EXPECT_FLOAT_EQ(blit->GetTexelSizeY(), 1.0f / float(c.height));
        EXPECT_EQ(Device().GetContextState().TextureNames().Get(blit->GetTextureID()), target);
        const Rectf window = renderManager.GetWindowRect();
        EXPECT_EQ((std::array<float, 4>{window.x, window.y, window.width, window.height}),
                  (std::array<float, 4>{0.0f, 0.0f, float(c.width), float(c.height)}));
        EXPECT_EQ((std::array<int, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
                  (std::array<int, 4>{0, 0, c.width, c.height}));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, OffscreenTargetBlitGLTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3), DeviceName);
}
