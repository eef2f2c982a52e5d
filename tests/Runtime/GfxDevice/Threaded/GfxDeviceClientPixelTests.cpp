// The device client on the OpenGL ES devices (Mesa, headless): the same drawing run directly on the
// device, through the forwarding client and through the threaded client, whose render thread owns the
// GL context, must read back the same pixels.

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/ChannelAssignments.h"
#include "Runtime/Graphics/GfxDeviceCreation.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/support/GLTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
testing::Environment* const gKeepGLDriverLoaded = testing::AddGlobalTestEnvironment(new KeepGLDriverLoaded);

constexpr int kSize = 32;

enum class Route
{
    kDirect,
    kForwarding,
    kThreaded,
};

struct ColoredVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};

ChannelAssignments PositionAndColor()
{
    ChannelAssignments channels;
    channels.Bind(kChannelVertex, kVertexCompVertex);
    channels.Bind(kChannelColor, kVertexCompColor);
    return channels;
}

VertexBufferData Layout(const std::vector<ColoredVertex>& vertices)
{
    VertexBufferData data;
    data.channels[kChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    data.channels[kChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 1};
    data.streams[0].channelMask = (1u << kChannelVertex) | (1u << kChannelColor);
    data.streams[0].stride = sizeof(ColoredVertex);
    data.data = reinterpret_cast<const uint8_t*>(vertices.data());
    data.dataSize = uint32_t(vertices.size() * sizeof(ColoredVertex));
    data.vertexCount = uint32_t(vertices.size());
    return data;
}

void ClearTo(GfxDevice& device, float r, float g, float b)
{
    const float color[4] = {r, g, b, 1};
    device.Clear(kGfxClearAll, color, 1.0f, 0);
}

void DrawQuad(GfxDevice& device, float x0, float y0, float x1, float y1, const float color[4])
{
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateTexCoordAll(0, 0, 0);
    device.ImmediateVertex(x0, y0, 0);
    device.ImmediateTexCoordAll(0, 1, 0);
    device.ImmediateVertex(x0, y1, 0);
    device.ImmediateTexCoordAll(1, 1, 0);
    device.ImmediateVertex(x1, y1, 0);
    device.ImmediateTexCoordAll(1, 0, 0);
    device.ImmediateVertex(x1, y0, 0);
    device.ImmediateEnd();
}

void NoTextures(GfxDevice& device)
{
    DeviceTextureCombiners* none = device.CreateTextureCombiners(0, nullptr, nullptr, false, false);
    device.SetTextureCombiners(none, nullptr);
    device.DeleteTextureCombiners(none);
}

// The device, made by one of the three routes on a fresh headless context, set up to draw flat colours.
class DrawingRun
{
public:
    DrawingRun(Route route, host::GLESVersion version) : m_Route(route)
    {
        host::GLContextParams params;
        params.version = version;
        params.width = kSize;
        params.height = kSize;
        std::string error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        EXPECT_TRUE(m_Context) << error;
        if (!m_Context)
            return;
        InstallGfxDeviceGLES30();
        const GfxDeviceRenderer renderer =
            version == host::GLESVersion::kGLES3 ? kGfxRendererOpenGLES30 : kGfxRendererOpenGLES20;
        const uint32_t flags = route == Route::kDirect      ? uint32_t(kClientGfxDeviceRealOnly)
                               : route == Route::kThreaded ? uint32_t(kClientGfxDeviceThreaded)
                                                           : 0u;
        m_Device.reset(CreateClientGfxDevice(renderer, flags));
        EXPECT_TRUE(m_Device);
        if (!m_Device)
            return;
        SetGfxDevice(m_Device.get());
        GfxDevice& device = *m_Device;
        device.SetViewport(0, 0, kSize, kSize);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(noCull));
        GfxDepthState noDepth;
        noDepth.depthFunc = kFuncDisabled;
        noDepth.depthWrite = false;
        device.SetDepthState(device.CreateDepthState(noDepth));
        device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
        NoTextures(device);
    }

    ~DrawingRun()
    {
        // The client hands the context back to this thread before the real device goes.
        m_Device.reset();
        SetGfxDevice(nullptr);
        m_Context.reset();
    }

    bool IsReady() const { return m_Device != nullptr; }
    GfxDevice& Device() { return *m_Device; }

    std::vector<uint8_t> ReadBack()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        return pixels;
    }

private:
    Route m_Route;
    std::unique_ptr<host::GLContext> m_Context;
    std::unique_ptr<GfxDevice> m_Device;
};

struct DrawingCase
{
    const char* name;
    std::function<void(GfxDevice&)> draw;
};

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};

const std::vector<DrawingCase>& DrawingCases()
{
    static const std::vector<DrawingCase> cases = {
        {"clear", [](GfxDevice& d) { ClearTo(d, 0.2f, 0.4f, 0.6f); }},
        {"immediate quads",
         [](GfxDevice& d) {
             ClearTo(d, 0, 0, 0);
             DrawQuad(d, -1, -1, 0, 1, kRed);
             DrawQuad(d, 0, -1, 1, 0, kGreen);
         }},
        {"scissored clear",
         [](GfxDevice& d) {
             ClearTo(d, 0, 0, 1);
             d.SetScissorRect(4, 4, 8, 8);
             ClearTo(d, 1, 1, 0);
             d.DisableScissor();
         }},
        {"textured quad",
         [](GfxDevice& d) {
             const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
             const TextureID texture = GfxDevice::CreateTextureID();
             d.UploadTexture2D(texture, kTexDim2D, texels.data(), int(texels.size()), 2, 2, 4, 1, 1, 0, 0, 0);
             d.SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
             Prismel::PropertySheet sheet;
             const FastPropertyName property("_MainTex");
             sheet.SetTextureWithScaleOffset(property, texture, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
             Prismel::TextureStage stage;
             stage.textureProperty = property.GetId();
             stage.colorCombiner = (1u << 24) | (1u << 16);
             stage.alphaCombiner = (1u << 24) | (1u << 16);
             DeviceTextureCombiners* combiners = d.CreateTextureCombiners(1, &stage, &sheet, false, false);
             d.SetTextureCombiners(combiners, &sheet);
             d.DeleteTextureCombiners(combiners);
             ClearTo(d, 0, 0, 0);
             DrawQuad(d, -1, -1, 1, 1, kRed);
             NoTextures(d);
             d.DeleteTexture(texture);
         }},
        {"vertex buffer",
         [](GfxDevice& d) {
             const std::vector<ColoredVertex> vertices = {{-1, -1, 0, 255, 0, 0, 255},
                                                          {-1, 1, 0, 0, 255, 0, 255},
                                                          {1, 1, 0, 0, 0, 255, 255},
                                                          {1, -1, 0, 255, 255, 255, 255}};
             const std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
             VBO* buffer = d.CreateVBO();
             buffer->SetVertexData(Layout(vertices));
             buffer->SetIndexData(IndexBufferData{triangles.data(), uint32_t(triangles.size()), 1});
             ClearTo(d, 0, 0, 0);
             buffer->DrawVBO(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 4);
             const uint16_t custom[3] = {0, 2, 3};
             buffer->DrawCustomIndexed(PositionAndColor(), custom, 3, kPrimitiveTriangles, 0, 4, 4);
             d.DeleteVBO(buffer);
         }},
        {"dynamic chunk",
         [](GfxDevice& d) {
             DynamicVBO& chunks = d.GetDynamicVBO();
             void* vertices = nullptr;
             void* indices = nullptr;
             const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
             ASSERT_TRUE(chunks.BeginChunk(mask, 4, 0, DynamicVBO::kChunkQuads, &vertices, &indices));
             const ColoredVertex quad[4] = {{-0.5f, -0.5f, 0, 255, 0, 255, 255},
                                            {-0.5f, 0.5f, 0, 255, 0, 255, 255},
                                            {0.5f, 0.5f, 0, 0, 255, 255, 255},
                                            {0.5f, -0.5f, 0, 0, 255, 255, 255}};
             std::memcpy(vertices, quad, sizeof(quad));
             chunks.EndChunk(4, 0);
             ClearTo(d, 0, 0, 0);
             chunks.DrawChunk(PositionAndColor());
         }},
        {"render texture",
         [](GfxDevice& d) {
             const TextureID texture = GfxDevice::CreateTextureID();
             RenderSurfaceDesc desc;
             desc.format = 0;
             RenderSurfaceHandle color = d.CreateRenderColorSurface(texture, 16, 16, desc);
             RenderSurfaceHandle depth = d.CreateRenderDepthSurface(0, 16, 16, desc);
             d.SetRenderTargets(1, &color, depth, 0, 0);
             d.SetViewport(0, 0, 16, 16);
             ClearTo(d, 0, 1, 1);
             RenderSurfaceHandle backColor = d.GetBackBufferColorSurface();
             d.SetRenderTargets(1, &backColor, d.GetBackBufferDepthSurface(), 0, 0);
             d.SetViewport(0, 0, kSize, kSize);
             ClearTo(d, 0.5f, 0, 0);
             DrawQuad(d, -1, -1, 0, 0, kBlue);
             d.DestroyRenderSurface(color);
             d.DestroyRenderSurface(depth);
         }},
    };
    return cases;
}

class GfxDeviceClientPixelTest : public testing::TestWithParam<host::GLESVersion>
{
};

TEST_P(GfxDeviceClientPixelTest, EveryRouteReadsBackTheSamePixels)
{
    for (const DrawingCase& drawingCase : DrawingCases())
    {
        SCOPED_TRACE(drawingCase.name);
        std::vector<uint8_t> expected;
        for (const Route route : {Route::kDirect, Route::kForwarding, Route::kThreaded})
        {
            DrawingRun run(route, GetParam());
            ASSERT_TRUE(run.IsReady());
            drawingCase.draw(run.Device());
            const std::vector<uint8_t> pixels = run.ReadBack();
            if (route == Route::kDirect)
            {
                expected = pixels;
                // Something was drawn: some pixel has colour.
                bool coloured = false;
                for (size_t i = 0; i < pixels.size(); i += 4)
                    coloured = coloured || pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
                EXPECT_TRUE(coloured);
            }
            else
            {
                EXPECT_EQ(pixels, expected) << (route == Route::kThreaded ? "threaded" : "forwarding");
            }
        }
    }
}

TEST_P(GfxDeviceClientPixelTest, DisplayListDrawsAgainOnTheRenderThread)
{
    DrawingRun run(Route::kThreaded, GetParam());
    ASSERT_TRUE(run.IsReady());
    auto& client = static_cast<GfxDeviceClient&>(run.Device());
    ASSERT_TRUE(client.BeginRecording());
    DrawQuad(client, -1, -1, 0, 0, kGreen);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    ClearTo(client, 0, 0, 0);
    list->Call(client);
    list->Release();
    const std::vector<uint8_t> pixels = run.ReadBack();
    const auto at = [&](int x, int y) {
        const size_t i = size_t(y * kSize + x) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    EXPECT_EQ(at(8, 8), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(at(24, 24), (std::vector<int>{0, 0, 0, 255}));
}

// Many frames with buffers and surfaces made and destroyed from the main thread while the render
// thread draws.
TEST_P(GfxDeviceClientPixelTest, ManyFramesWithResourcesComingAndGoing)
{
    DrawingRun run(Route::kThreaded, GetParam());
    ASSERT_TRUE(run.IsReady());
    GfxDevice& device = run.Device();
    const std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
    for (int frame = 0; frame < 200; ++frame)
    {
        device.BeginFrame();
        // An off-screen target made, drawn into and destroyed within the frame.
        RenderSurfaceDesc desc;
        RenderSurfaceHandle surface = device.CreateRenderColorSurface(GfxDevice::CreateTextureID(), 8, 8, desc);
        RenderSurfaceHandle depth = device.CreateRenderDepthSurface(0, 8, 8, desc);
        device.SetRenderTargets(1, &surface, depth, 0, 0);
        ClearTo(device, 1, 1, 1);
        RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
        device.SetRenderTargets(1, &backColor, device.GetBackBufferDepthSurface(), 0, 0);
        device.DestroyRenderSurface(surface);
        device.DestroyRenderSurface(depth);
        const uint8_t shade = uint8_t(frame);
        const std::vector<ColoredVertex> vertices = {{-1, -1, 0, shade, 0, 0, 255},
                                                     {-1, 1, 0, shade, 0, 0, 255},
                                                     {1, 1, 0, shade, 0, 0, 255},
                                                     {1, -1, 0, shade, 0, 0, 255}};
        VBO* buffer = device.CreateVBO();
        buffer->SetVertexData(Layout(vertices));
        buffer->SetIndexData(IndexBufferData{triangles.data(), uint32_t(triangles.size()), 1});
        ClearTo(device, 0, 0, 0);
        buffer->DrawVBO(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
        device.DeleteVBO(buffer);
        const float half[4] = {0, float(shade) / 255.0f, 0, 1};
        DrawQuad(device, 0, 0, 1, 1, half);
        if (frame % 50 == 49)
        {
            uint8_t pixel[4] = {};
            ASSERT_TRUE(device.CaptureScreenshot(8, 8, 1, 1, pixel));
            EXPECT_NEAR(pixel[0], shade, 1) << "frame " << frame;
            ASSERT_TRUE(device.CaptureScreenshot(24, 24, 1, 1, pixel));
            EXPECT_NEAR(pixel[1], shade, 1) << "frame " << frame;
        }
        device.EndFrame();
        device.PresentFrame();
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, GfxDeviceClientPixelTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3),
                         [](const testing::TestParamInfo<host::GLESVersion>& info) {
                             return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
                         });
} // namespace
