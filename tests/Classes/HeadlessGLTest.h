#pragma once

// A test scene drawn on Mesa: a headless OpenGL ES context of the parameter's version with its device
// installed, the render manager's window over its square surface, and pixels read back from it.

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

template<class Scene>
class HeadlessGLTest : public Scene, public testing::WithParamInterface<host::GLESVersion>
{
protected:
    // The context of size x size pixels and its device, installed; the window covers the surface.
    void OpenGL(int size)
    {
        host::GLContextParams params;
        params.version = this->GetParam();
        params.width = size;
        params.height = size;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        ASSERT_TRUE(m_Context) << error.Text();
        m_Device.reset(this->GetParam() == host::GLESVersion::kGLES3 ? CreateGfxDeviceGLES30() : CreateGfxDeviceGLES20());
        ASSERT_TRUE(m_Device);
        m_InstallDevice.emplace(m_Device.get());
        GetRenderManager().SetWindowRect(Rectf(0, 0, float(size), float(size)));
    }
    // The device, its installation and the context go; the graphics capabilities are again those from
    // before the test.
    void CloseGL()
    {
        m_Device.reset();
        m_InstallDevice.reset();
        m_Context.reset();
        gGraphicsCaps = m_SavedCaps;
    }

    // The pixel (x, y) of the surface, rows from the bottom.
    std::array<int, 4> Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<GfxDevice> m_Device;
    std::optional<ScopedGfxDevice> m_InstallDevice;
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
};
