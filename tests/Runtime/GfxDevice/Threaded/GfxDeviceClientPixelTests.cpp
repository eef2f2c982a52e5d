// The device client on the OpenGL ES devices (Mesa, headless): the same drawing run directly on the
// device, through the forwarding client and through the threaded client, whose render thread owns the
// GL context, must read back the same pixels.

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Threads/JobScheduler.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedVBO.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GPUSkinningInfo.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/GfxDevice/SkinningTestScene.h"
#include "tests/support/GLTestSupport.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Runs the same drawing code against three set-ups of the graphics device and compares what comes
// back. DrawingRun builds a headless context and a device for one route, the drawing or skinning
// helpers issue commands through the plain GfxDevice interface, and ReadBack or ReadStream fetches
// the result. The direct route runs first wherever its output is the reference for the other two.
// Device, context and capabilities are partly global state, so each run is torn down before the
// next one is built. The back buffer is 32 pixels on each side.
constexpr int kSize = 32;

// The loops below list kDirect first because its result is stored as the expected value.
// DrawingRun turns each route into creation flags, and ReadStream uses the route to decide whether
// the GL context has to be borrowed from the render thread.
enum class Route
{
    kDirect,
    kForwarding,
    kThreaded,
};

// Twelve bytes of position followed by four colour bytes give a stride of 16 without padding.
// Layout depends on the colour starting at byte 12, and the dynamic chunk case copies these
// structs straight into a packed chunk, so a new or reordered member would break both.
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

// The returned description points into the given vector and does not own the bytes, so the vector
// must live until SetVertexData has been called with it. The colour counts as one component of a
// packed format, not as four. Four vertices give a dataSize of 64.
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

// Depth is cleared to 1, the far end of the range, together with the colour. The depth test below
// relies on this, because a quad drawn after the clear has to pass against the cleared value.
void ClearTo(GfxDevice& device, float r, float g, float b)
{
    const float color[4] = {r, g, b, 1};
    device.Clear(kGfxClearAll, color, 1.0f, 0);
}

// The corners go round the rectangle, as a quad primitive needs, and each texture coordinate is
// set before the vertex it belongs to. With the identity matrices set by DrawingRun the
// coordinates are clip space, so -1 to 0 in x covers pixel columns 0 to 15. A smaller z is nearer.
void DrawQuad(GfxDevice& device, float x0, float y0, float x1, float y1, const float color[4], float z = 0)
{
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateTexCoordAll(0, 0, 0);
    device.ImmediateVertex(x0, y0, z);
    device.ImmediateTexCoordAll(0, 1, 0);
    device.ImmediateVertex(x0, y1, z);
    device.ImmediateTexCoordAll(1, 1, 0);
    device.ImmediateVertex(x1, y1, z);
    device.ImmediateTexCoordAll(1, 0, 0);
    device.ImmediateVertex(x1, y0, z);
    device.ImmediateEnd();
}

// Sets combiners with zero stages, so later draws take the plain colour. The object is deleted
// right after it has been set, and the caller has nothing to release.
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
    // Each early return leaves m_Device null after a recorded failure. A constructor cannot use
    // the fatal assertions of the test framework, so tests must check IsReady before they call
    // Device.
    DrawingRun(Route route, host::GLESVersion version) : m_Route(route)
    {
        // The context has to exist before the device is created, since the device is built on it.
        // Its size matches the viewport set below and the area that ReadBack captures.
        host::GLContextParams params;
        params.version = version;
        params.width = kSize;
        params.height = kSize;
        platform::Status error;
        m_Context = host::CreateHeadlessGLContext(params, &error);
        EXPECT_TRUE(m_Context) << error.Text();
        if (!m_Context)
            return;
        InstallGfxDeviceGLES30();
        const GfxDeviceRenderer renderer =
            version == host::GLESVersion::kGLES3 ? kGfxRendererOpenGLES30 : kGfxRendererOpenGLES20;
        // The direct route asks for the real device with no client around it. Flags of zero give a
        // client that forwards on the calling thread, and the threaded flag gives a client with a
        // render thread.
        const uint32_t flags = route == Route::kDirect      ? uint32_t(kClientGfxDeviceRealOnly)
                               : route == Route::kThreaded ? uint32_t(kClientGfxDeviceThreaded)
                                                           : 0u;
        m_Device.reset(CreateClientGfxDevice(renderer, flags));
        EXPECT_TRUE(m_Device);
        if (!m_Device)
            return;
        // Makes the device the current one for code that reaches it globally instead of through a
        // parameter.
        m_InstallDevice.emplace(m_Device.get());
        GfxDevice& device = *m_Device;
        device.SetViewport(0, 0, kSize, kSize);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        // Culling is off, so the winding of a triangle does not decide whether it shows, and
        // quads, strips and skinned triangles can be listed in either direction.
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(noCull));
        // Depth testing and writing are off by default, so the order of the draws alone decides
        // which colour wins. DepthStateHoldsAcrossClearsOnEveryRoute sets its own state over this
        // one.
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
        // The explicit resets fix the order of the teardown. Left to the members, destruction
        // would run in reverse order of declaration and drop the installation before the device.
        // The context goes last in either case, because the device was built on it.
        m_InstallDevice.reset();
        m_Context.reset();
    }

    bool IsReady() const { return m_Device != nullptr; }
    GfxDevice& Device() { return *m_Device; }
    Route GetRoute() const { return m_Route; }

    // The bytes of a vertex buffer's first stream as the GL buffer holds them. Through the threaded
    // client the render thread finishes first and lends the context to this thread for the read.
    std::vector<uint8_t> ReadStream(VBO* buffer, size_t size)
    {
        // The cast gives null on the direct route, where the device is the real one. On both
        // client routes the outstanding commands are finished first, so the buffer holds the
        // result of everything issued so far.
        auto* client = dynamic_cast<GfxDeviceClient*>(m_Device.get());
        if (client != nullptr)
            client->FinishRendering();
        // A GL context is current on one thread at a time, and in the threaded route that is the
        // render thread. Without this call the GL functions below would run on a thread that has
        // no context. The route also guarantees that client is not null here.
        if (m_Route == Route::kThreaded)
            client->BindContextToThread();
        // A buffer created through the client is a proxy whose holder keeps the real buffer, while
        // the direct route hands out the real one. The static cast holds only on an OpenGL ES 3
        // device, which both skinning helpers are run with, and glMapBufferRange needs that
        // version as well.
        auto* proxy = dynamic_cast<ThreadedVBO*>(buffer);
        auto* real = static_cast<GLES3VBO*>(proxy != nullptr ? proxy->GetHolder()->real : buffer);
        // The size is fixed before mapping is tried, so a failed mapping still returns the
        // expected number of bytes, all zero, along with a recorded failure. Callers copy
        // bytes.size() bytes without checking.
        std::vector<uint8_t> bytes(size, 0);
        glBindBuffer(GL_ARRAY_BUFFER, real->GetStreamBufferName(0));
        if (const void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT))
        {
            std::memcpy(bytes.data(), mapped, size);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        else
        {
            ADD_FAILURE() << "the skinned buffer cannot be mapped";
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // The context must go back before the next command is issued, because the render thread
        // needs it to carry on. A failed mapping comes through here too.
        if (m_Route == Route::kThreaded)
            client->UnbindContextFromThread();
        return bytes;
    }

    // Reads the whole back buffer as four bytes per pixel, 32 * 32 * 4 = 4096 bytes. The pixels
    // are used as soon as the call returns, so on the threaded route the capture also acts as a
    // wait for the drawing issued before it.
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
    std::optional<ScopedGfxDevice> m_InstallDevice;
};

// Positions as points and the other channels copied, in the default packed layout of the mask: the
// mesh code's batch transform, reduced to what these drawings batch.
void TransformForBatch(uint8_t* output, const Matrix4x4f& matrix, const BatchSourceVertices& vertices,
                       uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    // The vertex number is absolute within the source data, not relative to firstVertex. With a
    // stride of 16, a mesh that starts at vertex 4 is read from byte 64, while its output starts
    // at the beginning of the space it was given.
    for (uint32_t vertex = firstVertex; vertex < firstVertex + vertexCount; ++vertex)
    {
        // Channels are written in ascending order of their index with no gaps between them, and
        // channels missing from the mask take no space. This order is the vertex layout that the
        // batch is later drawn with, so it cannot be changed here alone.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if ((channelMask & (1u << channel)) == 0)
                continue;
            const uint8_t* value = vertices.channels[channel] + size_t(vertex) * vertices.strides[channel];
            const size_t size = size_t(GetDefaultChannelByteSize(channel));
            if (channel == kChannelVertex)
            {
                // The position is copied into a local vector before it is transformed, as the byte
                // pointers promise no alignment for floats.
                Vector3f position;
                std::memcpy(&position, value, sizeof(position));
                position = matrix.MultiplyPoint3(position);
                std::memcpy(output, &position, sizeof(position));
            }
            else
            {
                std::memcpy(output, value, size);
            }
            // Output moves on only for channels that were written, and it is never reset between
            // vertices, which keeps the vertices packed one after another.
            output += size;
        }
    }
}

// What a caller may do to its buffers once a batching operation has returned.
template<class T> void Scribble(std::vector<T>& values)
{
    // Every 16-bit index becomes 0xEEEE, or 61166, far beyond the few vertices used here. A route
    // that kept the caller's pointer instead of copying the data would draw from these values and
    // no longer match. The element type has to be plain data, since its bytes are overwritten
    // directly.
    std::memset(values.data(), 0xEE, values.size() * sizeof(T));
}

Matrix4x4f Translation(float x, float y)
{
    Matrix4x4f matrix;
    return matrix.SetTranslate(Vector3f(x, y, 0));
}

// The drawing takes nothing but the device interface, so one function serves all three routes and
// cannot depend on which one it runs on. The name labels failures in the test's trace.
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
    // The list is built once and shared by every route and version. The functions capture nothing
    // and each one gets a newly made device, so a case may leave state behind without affecting
    // the next.
    static const std::vector<DrawingCase> cases = {
        {"clear", [](GfxDevice& d) { ClearTo(d, 0.2f, 0.4f, 0.6f); }},
        {"immediate quads",
         [](GfxDevice& d) {
             ClearTo(d, 0, 0, 0);
             // Red fills the left half and green the lower right quarter, which leaves the upper
             // right quarter black. A lost, swapped or misplaced quad would therefore show in the
             // comparison.
             DrawQuad(d, -1, -1, 0, 1, kRed);
             DrawQuad(d, 0, -1, 1, 0, kGreen);
         }},
        {"scissored clear",
         [](GfxDevice& d) {
             ClearTo(d, 0, 0, 1);
             d.SetScissorRect(4, 4, 8, 8);
             // Only the scissor rectangle turns yellow and the blue of the first clear stays
             // around it. If the scissor command arrived late or out of order, the second clear
             // would cover the whole target.
             ClearTo(d, 1, 1, 0);
             d.DisableScissor();
         }},
        {"textured quad",
         [](GfxDevice& d) {
             // Four texels of four bytes, each in its own colour, so a flipped or shifted lookup
             // changes the picture.
             const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
             const TextureID texture = GfxDevice::CreateTextureID();
             d.UploadTexture2D(texture, kTexDim2D, texels.data(), int(texels.size()), 2, 2, 4, 1, 1, 0, 0, 0);
             d.SetTextureParams(texture, kTexDim2D, 0, 1, 1, false, 0);
             Prismel::PropertySheet sheet;
             const FastPropertyName property("_MainTex");
             sheet.SetTextureWithScaleOffset(property, texture, 2, 2, 0.5f, 0.5f, 1.0f, 1.0f);
             Prismel::TextureStage stage;
             // The stage names its texture by property id and the texture itself is found in the
             // sheet, so this must be the property that was set in the sheet above. The sheet is
             // passed both when the combiners are created and when they are set.
             stage.textureProperty = property.GetId();
             stage.colorCombiner = (1u << 24) | (1u << 16);
             stage.alphaCombiner = (1u << 24) | (1u << 16);
             DeviceTextureCombiners* combiners = d.CreateTextureCombiners(1, &stage, &sheet, false, false);
             d.SetTextureCombiners(combiners, &sheet);
             d.DeleteTextureCombiners(combiners);
             ClearTo(d, 0, 0, 0);
             DrawQuad(d, -1, -1, 1, 1, kRed);
             // The untextured state is put back before the texture is deleted, so the device is
             // not left set up to sample a deleted texture.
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
             buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 4);
             // The buffer's own indices drew triangle 0, 1, 2, and these draw the other half of
             // the square. Both ways of drawing leave their mark on the picture, and if one of
             // them fails, half of it stays black.
             const uint16_t custom[3] = {0, 2, 3};
             buffer->DrawWithIndices(PositionAndColor(), custom, 3, kPrimitiveTriangles, 0, 4, 4);
             d.DeleteVBO(buffer);
         }},
        {"dynamic chunk",
         [](GfxDevice& d) {
             DynamicVBO& chunks = d.GetDynamicVBO();
             void* vertices = nullptr;
             void* indices = nullptr;
             const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelColor);
             // Four vertices and no indices are requested, since a chunk of quads needs none. The
             // call hands out the memory to fill, which is written before EndChunk states how much
             // of it was used. The mask gives the same packed 16 bytes as ColoredVertex.
             ASSERT_TRUE(chunks.BeginChunk(mask, 4, 0, DynamicVBO::kChunkQuads, &vertices, &indices));
             const ColoredVertex quad[4] = {{-0.5f, -0.5f, 0, 255, 0, 255, 255},
                                            {-0.5f, 0.5f, 0, 255, 0, 255, 255},
                                            {0.5f, 0.5f, 0, 0, 255, 255, 255},
                                            {0.5f, -0.5f, 0, 0, 255, 255, 255}};
             std::memcpy(vertices, quad, sizeof(quad));
             chunks.EndChunk(4, 0);
             ClearTo(d, 0, 0, 0);
             // The chunk was filled before the clear but is drawn after it, so the data has to
             // survive other commands issued in between.
             chunks.DrawChunk(PositionAndColor());
         }},
        {"render texture",
         [](GfxDevice& d) {
             const TextureID texture = GfxDevice::CreateTextureID();
             RenderSurfaceDesc desc;
             desc.format = 0;
             RenderSurfaceHandle color = d.CreateRenderColorSurface(texture, 16, 16, desc);
             RenderSurfaceHandle depth = d.CreateRenderDepthSurface(0, 16, 16, desc);
             // The small target is cleared but not read back. What counts is that the switch to it
             // and back happens in order: if the cyan clear reached the back buffer last, or the
             // later drawing went to the small target, the pixels would differ.
             d.SetRenderTargets(1, &color, depth, 0, 0);
             d.SetViewport(0, 0, 16, 16);
             ClearTo(d, 0, 1, 1);
             RenderSurfaceHandle backColor = d.GetBackBufferColorSurface();
             d.SetRenderTargets(1, &backColor, d.GetBackBufferDepthSurface(), 0, 0);
             // The viewport was reduced to 16 by 16 for the small target and has to be set again,
             // or the blue quad would land in a corner of the back buffer.
             d.SetViewport(0, 0, kSize, kSize);
             ClearTo(d, 0.5f, 0, 0);
             DrawQuad(d, -1, -1, 0, 0, kBlue);
             d.DestroyRenderSurface(color);
             d.DestroyRenderSurface(depth);
         }},
        {"static batches",
         [](GfxDevice& d) {
             // Two quads of one buffer, batched once as triangles and once as strips that get joined.
             const std::vector<ColoredVertex> vertices = {
                 {-1, -1, 0, 255, 0, 0, 255},   {-1, 0, 0, 255, 0, 0, 255},    {0, 0, 0, 255, 128, 0, 255},
                 {0, -1, 0, 255, 128, 0, 255},  {0.2f, 0.2f, 0, 0, 0, 255, 255}, {0.2f, 1, 0, 0, 255, 255, 255},
                 {1, 1, 0, 0, 255, 0, 255},     {1, 0.2f, 0, 0, 0, 255, 255}};
             VBO* buffer = d.CreateVBO();
             buffer->SetVertexData(Layout(vertices));
             ClearTo(d, 0, 0, 0);
             std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
             d.BeginStaticBatching(PositionAndColor(), kPrimitiveTriangles);
             d.StaticBatchMesh(0, 4, triangles.data(), 0, 6);
             // The offset is in bytes, so 12 skips the first six 16-bit indices and reads 4, 5, 6,
             // 4, 6, 7. These indices count from the start of the buffer, not from the mesh's
             // first vertex.
             d.StaticBatchMesh(4, 4, triangles.data(), 12, 6);
             // The indices are overwritten while the batch is still open, which checks that each
             // StaticBatchMesh call has taken what it needs by the time it returns.
             Scribble(triangles);
             d.EndStaticBatching(*buffer, Translation(0, 0), 0, 0x05u);
             std::vector<uint16_t> strips = {1, 0, 2, 3, 5, 4, 6, 7};
             d.BeginStaticBatching(PositionAndColor(), kPrimitiveTriangleStrip);
             // Three indices make one triangle of the first quad, and the four read from byte 8 in
             // the second call make both triangles of the other. The array is overwritten and
             // refilled between the calls, so each call needs its own copy.
             d.StaticBatchMesh(0, 4, strips.data(), 0, 3);
             Scribble(strips);
             strips = {1, 0, 2, 3, 5, 4, 6, 7};
             d.StaticBatchMesh(4, 4, strips.data(), 8, 4);
             Scribble(strips);
             // The matrix moves the strips away from the triangles drawn before, so both batches
             // can be told apart in the picture.
             d.EndStaticBatching(*buffer, Translation(-0.5f, 0.6f), 0, 0x05u);
             d.DeleteVBO(buffer);
         }},
        {"dynamic batches of meshes and sprites",
         [](GfxDevice& d) {
             ScopedInstall<BatchVertexTransform> transform(gBatchVertexTransform, &TransformForBatch);
             ClearTo(d, 0, 0, 0);
             // Meshes: the second starts at vertex 4 of the same data and is moved by its matrix.
             std::vector<ColoredVertex> mesh = {
                 {-1, -1, 0, 255, 0, 0, 255},  {-1, -0.2f, 0, 255, 0, 0, 255}, {-0.2f, -0.2f, 0, 0, 255, 0, 255},
                 {-0.2f, -1, 0, 0, 255, 0, 255}, {0, 0, 0, 0, 0, 255, 255},     {0, 0.5f, 0, 0, 0, 255, 255},
                 {0.5f, 0.5f, 0, 255, 255, 0, 255}, {0.5f, 0, 0, 255, 255, 0, 255}};
             BatchSourceVertices source;
             // Each channel is described by its own pointer and stride. Both point into the same
             // interleaved vertices here, hence the equal strides and a colour pointer that starts
             // inside the first vertex.
             source.channels[kChannelVertex] = reinterpret_cast<const uint8_t*>(&mesh[0].x);
             source.strides[kChannelVertex] = sizeof(ColoredVertex);
             source.channels[kChannelColor] = &mesh[0].r;
             source.strides[kChannelColor] = sizeof(ColoredVertex);
             const uint32_t meshMask = (1u << kChannelVertex) | (1u << kChannelColor);
             // The two leading nines are padding and name no vertex of the eight. Byte offset 4
             // skips them and reads 0 to 3, and byte offset 12 reads 4 to 7. An ignored offset
             // would pick up the nines.
             std::vector<uint16_t> quads = {9, 9, 0, 1, 2, 3, 4, 5, 6, 7};
             ASSERT_TRUE(d.BeginDynamicBatching(PositionAndColor(), meshMask, 64, 64, kPrimitiveQuads));
             d.DynamicBatchMesh(Translation(0, 0), source, 0, 4, quads.data(), 4, 4);
             // The second mesh spans 0 to 0.5 on both axes and is moved to 0.3 to 0.8 in x and 0.4
             // to 0.9 in y, clear of the first mesh and of both sprites.
             d.DynamicBatchMesh(Translation(0.3f, 0.4f), source, 4, 4, quads.data(), 12, 4);
             Scribble(quads);
             Scribble(mesh);
             d.EndDynamicBatching(0);
             // Sprites: position and uv per vertex, coloured by the call.
             struct SpriteVertex
             {
                 float x, y, z, u, v;
             };
             // The sprite data has no colour, yet the mask includes that channel, so the colour
             // given to each DynamicBatchSprite call has to be filled in for its vertices.
             std::vector<SpriteVertex> sprite = {{-0.9f, 0.3f, 0, 0, 0}, {-0.9f, 0.9f, 0, 0, 1},
                                                 {-0.3f, 0.9f, 0, 1, 1}, {-0.3f, 0.3f, 0, 1, 0}};
             std::vector<uint16_t> spriteIndices = {0, 1, 2, 0, 2, 3};
             ChannelAssignments spriteChannels = PositionAndColor();
             spriteChannels.Bind(kChannelTexCoord0, kVertexCompTexCoord0);
             const uint32_t spriteMask = meshMask | (1u << kChannelTexCoord0);
             ASSERT_TRUE(d.BeginDynamicBatching(spriteChannels, spriteMask, 16, 16, kPrimitiveTriangles));
             d.DynamicBatchSprite(Translation(0, 0), reinterpret_cast<const uint8_t*>(sprite.data()), 4,
                                  spriteIndices.data(), 6, 0xFF00FFFFu);
             // The same four vertices are batched again with another matrix and colour. The shift
             // takes x from -0.9 to -0.3 into 0.2 to 0.8, and y from 0.3 to 0.9 into -0.8 to -0.2,
             // so the two copies do not overlap.
             d.DynamicBatchSprite(Translation(1.1f, -1.1f), reinterpret_cast<const uint8_t*>(sprite.data()), 4,
                                  spriteIndices.data(), 6, 0xFFFF8000u);
             Scribble(sprite);
             Scribble(spriteIndices);
             d.EndDynamicBatching(0);
             d.AddBatchingStats(4, 8, 2);
             // The render thread batches with the transform installed here.
             d.FinishRendering();
         }},
    };
    return cases;
}

// The parameter is the OpenGL ES version, so each test of this fixture runs once for each. The
// skinning tests choose their version themselves and do not use it.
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
            // A new run for each route gives a fresh context and default state. It is destroyed at
            // the end of the loop body, before the next route creates its own.
            DrawingRun run(route, GetParam());
            ASSERT_TRUE(run.IsReady());
            drawingCase.draw(run.Device());
            const std::vector<uint8_t> pixels = run.ReadBack();
            if (route == Route::kDirect)
            {
                expected = pixels;
                // Something was drawn: some pixel has colour.
                bool coloured = false;
                // Equal pictures would prove little if all of them were blank. Alpha is left out
                // because ClearTo writes an alpha of 1 even when it clears to black.
                for (size_t i = 0; i < pixels.size(); i += 4)
                    coloured = coloured || pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
                EXPECT_TRUE(coloured);
            }
            else
            {
                // The comparison is exact, with no tolerance, as the same commands reach the same
                // kind of device by every route.
                EXPECT_EQ(pixels, expected) << (route == Route::kThreaded ? "threaded" : "forwarding");
            }
        }
    }
}

// The sRGB-write switch reaches the real device by every route and the client answers with it; the
// OpenGL ES devices have no sRGB targets, so what is drawn with it on stays as written.
TEST_P(GfxDeviceClientPixelTest, SRGBWriteSwitchPassesEveryRouteAndLeavesWritesLinear)
{
    for (const Route route : {Route::kDirect, Route::kForwarding, Route::kThreaded})
    {
        SCOPED_TRACE(int(route));
        DrawingRun run(route, GetParam());
        ASSERT_TRUE(run.IsReady());
        GfxDevice& d = run.Device();
        d.SetRenderFlag(true);
        EXPECT_EQ(d.GetRenderFlag(), route != Route::kDirect) << "the client mirrors the switch";
        ClearTo(d, 0, 0, 0);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        // This quad covers the left half while the switch is on, and the green one covers the
        // right half after it is turned off. One read at the end therefore checks both states.
        DrawQuad(d, -1, -1, 0, 1, grey);
        d.SetRenderFlag(false);
        EXPECT_FALSE(d.GetRenderFlag());
        DrawQuad(d, 0, -1, 1, 1, kGreen);
        const std::vector<uint8_t> pixels = run.ReadBack();
        const auto pixel = [&](int x, int y) {
            const size_t at = (size_t(y) * kSize + size_t(x)) * 4;
            return std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2]};
        };
        // Samples pixel (8, 16), well inside the left half. A value of 0.5 scales to 127.5, so 127
        // and 128 are both accepted.
        const std::vector<int> left = pixel(kSize / 4, kSize / 2);
        for (const int channel : left)
            EXPECT_NEAR(channel, 128, 1) << "not encoded (an sRGB write would give 188)";
        EXPECT_EQ(pixel(kSize * 3 / 4, kSize / 2), (std::vector<int>{0, 255, 0}));
    }
}

// The pending clear that the frame's first draw makes as it binds the back buffer, and a clear between
// draws, leave the depth state that was set before them: the far quads stay hidden behind the near ones.
TEST_P(GfxDeviceClientPixelTest, DepthStateHoldsAcrossClearsOnEveryRoute)
{
    for (const Route route : {Route::kDirect, Route::kForwarding, Route::kThreaded})
    {
        SCOPED_TRACE(int(route));
        DrawingRun run(route, GetParam());
        ASSERT_TRUE(run.IsReady());
        GfxDevice& d = run.Device();
        // Equal or nearer fragments pass. Depth writing is not set here, so the test relies on the
        // state's default writing depth, without which the far quads would not be hidden.
        GfxDepthState testAndWrite;
        testAndWrite.depthFunc = kFuncLEqual;
        d.SetDepthState(d.CreateDepthState(testAndWrite));
        d.BeginFrame();
        DrawQuad(d, -1, -1, 1, 1, kRed, 0.0f);
        // The green quad is drawn later but lies farther away, so it may show only if the depth
        // state was lost when the back buffer was bound and cleared.
        DrawQuad(d, -1, -1, 1, 1, kGreen, 0.5f);
        const std::vector<uint8_t> first = run.ReadBack();
        ClearTo(d, 0, 0, 0);
        // Blue covers just the left half before green is drawn over the full area. Green must stay
        // hidden on the left and show on the right. The right side also proves that the clear
        // reset the depth, since the red quad's nearer depth would otherwise still reject it.
        DrawQuad(d, -1, -1, 0, 1, kBlue, 0.0f);
        DrawQuad(d, -1, -1, 1, 1, kGreen, 0.5f);
        d.EndFrame();
        const std::vector<uint8_t> second = run.ReadBack();
        const auto pixel = [](const std::vector<uint8_t>& pixels, int x, int y) {
            const size_t at = (size_t(y) * kSize + size_t(x)) * 4;
            return std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2]};
        };
        EXPECT_EQ(pixel(first, kSize / 2, kSize / 2), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(pixel(second, kSize / 4, kSize / 2), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(pixel(second, kSize * 3 / 4, kSize / 2), (std::vector<int>{0, 255, 0}));
    }
}

TEST_P(GfxDeviceClientPixelTest, DisplayListDrawsAgainOnTheRenderThread)
{
    DrawingRun run(Route::kThreaded, GetParam());
    ASSERT_TRUE(run.IsReady());
    auto& client = static_cast<GfxDeviceClient&>(run.Device());
    ASSERT_TRUE(client.BeginRecording());
    // While recording is on, the quad goes into the list. The clear comes after the recording and
    // before the call, so the quad can be seen only if the list is really played at the call.
    DrawQuad(client, -1, -1, 0, 0, kGreen);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    ClearTo(client, 0, 0, 0);
    list->Call(client);
    // The caller lets go of the list straight after the call, perhaps before the render thread has
    // played it, and the read below still expects the quad.
    list->Release();
    const std::vector<uint8_t> pixels = run.ReadBack();
    const auto at = [&](int x, int y) {
        const size_t i = size_t(y * kSize + x) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    // Pixel (8, 8) lies in the quarter that the quad covers, and (24, 24) in the opposite one,
    // which keeps the black of the clear.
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
        // The back buffer is bound again before the surfaces are destroyed, so neither of them is
        // a current target when it goes.
        device.SetRenderTargets(1, &backColor, device.GetBackBufferDepthSurface(), 0, 0);
        device.DestroyRenderSurface(surface);
        device.DestroyRenderSurface(depth);
        // The frame number, 0 to 199, fits in a byte and gives every frame its own colour. A stale
        // buffer from an earlier frame would therefore show in the check below.
        const uint8_t shade = uint8_t(frame);
        const std::vector<ColoredVertex> vertices = {{-1, -1, 0, shade, 0, 0, 255},
                                                     {-1, 1, 0, shade, 0, 0, 255},
                                                     {1, 1, 0, shade, 0, 0, 255},
                                                     {1, -1, 0, shade, 0, 0, 255}};
        VBO* buffer = device.CreateVBO();
        buffer->SetVertexData(Layout(vertices));
        buffer->SetIndexData(IndexBufferData{triangles.data(), uint32_t(triangles.size()), 1});
        ClearTo(device, 0, 0, 0);
        buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
        device.DeleteVBO(buffer);
        const float half[4] = {0, float(shade) / 255.0f, 0, 1};
        DrawQuad(device, 0, 0, 1, 1, half);
        // Checks frames 49, 99, 149 and 199 only. A capture makes this thread wait for the render
        // thread, and doing so in each frame would remove the overlap that the test is about.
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

// An outcome with no vertices means that no skinning record could be created. The callers compare
// the vertex count before they look at single vertices, so such a run stops there.
struct SkinningOutcome
{
    std::vector<SkinVertex> vertices;
    std::vector<uint8_t> pixels;
};

// Skins the scene on the GPU through the device of a run, draws the skinned buffer in red over black,
// and reads back the buffer and the pixels.
SkinningOutcome SkinAndDraw(DrawingRun& run, const SkinningScene& scene, int uniformComponents, bool uniformBlock,
                            int expectedKind)
{
    constexpr int kCount = SkinningScene::kVertexCount;
    GfxDevice& device = run.Device();
    // The bone method is chosen from the capabilities the device set up.
    gGraphicsCapsGLES.maxVertexUniformComponents = uniformComponents;
    gGraphicsCapsGLES.hasUniformBufferSkinning = uniformBlock;
    const uint32_t channels = (1u << kChannelVertex) | (1u << kChannelNormal);

    VertexData source;
    source.Resize(kCount, channels, kDefaultStreamsLayout, kChannelsLayoutDefault);
    // The scene's vertices are copied in as one block, which is right only if the default layout
    // of position and normal has the 24-byte stride of SkinVertex.
    EXPECT_EQ(source.GetStream(0).stride, sizeof(SkinVertex));
    std::memcpy(source.GetDataPtr(), scene.source.data(), kCount * sizeof(SkinVertex));
    std::vector<TwoBoneRecord> influences = scene.influences;

    // The destination starts as all zeros, so matching vertices can only come from the skinning
    // itself.
    const std::vector<SkinVertex> zeros(kCount, SkinVertex{});
    VBO* destination = device.CreateVBO();
    destination->SetVertexData(SkinnedStreamLayout(zeros));
    std::vector<uint16_t> triangles;
    // The vertices form a strip but are drawn as a triangle list, each triangle sharing two
    // vertices with the one before. For 24 vertices this gives 22 triangles, or 66 indices.
    for (int i = 0; i + 2 < kCount; ++i)
        triangles.insert(triangles.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    destination->SetIndexData(IndexBufferData{triangles.data(), uint32_t(triangles.size()), 1});

    GPUSkinningInfo* info = device.CreateGPUSkinningInfo();
    EXPECT_NE(info, nullptr);
    SkinningOutcome outcome;
    if (info == nullptr)
        return outcome;
    info->SetDestVBO(destination);
    info->SetVertexCount(kCount);
    info->SetChannelMap(channels);
    info->SetStride(sizeof(SkinVertex));
    info->SetBonesPerVertex(2);
    EXPECT_EQ(info->GetDestVBO(), destination);
    EXPECT_EQ(info->GetChannelMap(), channels);
    device.UpdateSkinSourceData(info, &source, influences.data(), true);
    // The caller may reuse its data as soon as the call returns.
    std::memset(source.GetDataPtr(), 0, kCount * sizeof(SkinVertex));
    std::fill(influences.begin(), influences.end(), TwoBoneRecord{});
    device.UpdateSkinBonePoses(info, SkinningScene::kBoneCount, scene.bones.data());
    device.SkinOnGPU(info, false);
    // The second pass starts from the same source data, so the result must equal a single
    // skinning. It would differ if a pass took the output of the one before as its input.
    device.SkinOnGPU(info, true);

    const std::vector<uint8_t> bytes = run.ReadStream(destination, kCount * sizeof(SkinVertex));
    outcome.vertices.resize(kCount);
    std::memcpy(outcome.vertices.data(), bytes.data(), bytes.size());

    // The record behind the stand-in kept its layout and chose the method of the capabilities.
    if (run.GetRoute() == Route::kThreaded)
        static_cast<GfxDeviceClient&>(device).FinishRendering();
    auto* stand = dynamic_cast<ClientGPUSkinningInfo*>(info);
    EXPECT_EQ(stand != nullptr, run.GetRoute() != Route::kDirect);
    auto* record = dynamic_cast<TransformFeedbackSkinningInfo*>(stand != nullptr ? stand->GetReal() : info);
    EXPECT_NE(record, nullptr);
    if (record != nullptr && record->GetMethod() != nullptr)
    {
        EXPECT_EQ(record->GetMethod()->GetKind(), expectedKind);
        EXPECT_EQ(record->GetBoneCount(), 8);
    }

    ClearTo(device, 0, 0, 0);
    device.SetColor(kRed);
    // No colour channel is bound, so the draw takes the device colour set just above, which is the
    // red that the tests count.
    ChannelAssignments positions;
    positions.Bind(kChannelVertex, kVertexCompVertex);
    destination->Draw(positions, 0, uint32_t(triangles.size()), kPrimitiveTriangles, 0, kCount);
    outcome.pixels = run.ReadBack();

    // The skinning record still names the buffer as its destination, so it is deleted first.
    device.DeleteGPUSkinningInfo(info);
    device.DeleteVBO(destination);
    return outcome;
}

// Skinning by transform feedback gives the same vertices and pixels on the device itself, through the
// forwarding client and through the render thread, with every way of passing bones, and the vertices
// are those of the CPU kernel.
TEST(GfxDeviceClientSkinningTest, GPUSkinningMatchesTheDirectDeviceAndTheCPUKernel)
{
    // SkinAndDraw overwrites global capabilities to force a method, so they are saved here and put
    // back at the end for later tests.
    const GraphicsCapsGLES savedCaps = gGraphicsCapsGLES;
    const SkinningScene scene;
    const std::vector<SkinVertex> expected = scene.SkinOnCPU();
    struct MethodCase
    {
        const char* name;
        int uniformComponents;
        bool uniformBlock;
        int kind;
    };
    // The first row allows uniform blocks too and still expects plain uniforms, which shows that
    // these win when there are enough components. With 64 components the choice falls to the
    // uniform buffer if it is available, and otherwise to the texture.
    const MethodCase methods[] = {{"uniforms", 1024, true, TFMethod::kUniforms},
                                  {"uniform buffer", 64, true, TFMethod::kUniformBuffer},
                                  {"texture", 64, false, TFMethod::kTexture}};
    for (const MethodCase& method : methods)
    {
        SCOPED_TRACE(method.name);
        std::vector<uint8_t> directPixels;
        for (const Route route : {Route::kDirect, Route::kForwarding, Route::kThreaded})
        {
            SCOPED_TRACE(route == Route::kDirect ? "direct" : route == Route::kThreaded ? "threaded" : "forwarding");
            DrawingRun run(route, host::GLESVersion::kGLES3);
            ASSERT_TRUE(run.IsReady());
            const SkinningOutcome outcome =
                SkinAndDraw(run, scene, method.uniformComponents, method.uniformBlock, method.kind);
            ASSERT_EQ(outcome.vertices.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
            {
                for (int k = 0; k < 3; ++k)
                {
                    // The tolerance allows for rounding differences between the shader and the CPU
                    // kernel. The pixels of the three routes are compared exactly instead.
                    EXPECT_NEAR(outcome.vertices[i].position[k], expected[i].position[k], 1e-4f) << "vertex " << i;
                    EXPECT_NEAR(outcome.vertices[i].normal[k], expected[i].normal[k], 1e-4f) << "vertex " << i;
                }
            }
            if (route == Route::kDirect)
            {
                directPixels = outcome.pixels;
                size_t red = 0;
                // Counts pixels with a full red channel. The background is black, so these belong
                // to the mesh. The limits rule out an empty picture and one where all 1024 pixels
                // are covered.
                for (size_t i = 0; i < directPixels.size(); i += 4)
                    red += directPixels[i] == 255 ? 1 : 0;
                EXPECT_GT(red, 20u); // the skinned strip covers part of the screen
                EXPECT_LT(red, directPixels.size() / 4);
            }
            else
            {
                EXPECT_EQ(outcome.pixels, directPixels);
            }
        }
    }
    gGraphicsCapsGLES = savedCaps;
}

// Runs the kernel on whichever thread calls it. The CPU skinning test installs it as the skinning
// job, so the scheduler's threads may be the callers.
void SkinOnThisThread(SkinningJobData& job) { SkinVerticesGeneric(job); }

// Skins the scene on the CPU through the device of a run into a vertex buffer of the device, draws the
// buffer in red over black, and reads back the buffer and the pixels.
SkinningOutcome SkinOnCPUAndDraw(DrawingRun& run, const SkinningScene& scene)
{
    constexpr int kCount = SkinningScene::kVertexCount;
    GfxDevice& device = run.Device();
    const std::vector<SkinVertex> zeros(kCount, SkinVertex{});
    VBO* destination = device.CreateVBO();
    // The mode is set before the data so that the buffer is filled as a dynamic one, which suits a
    // stream that is mapped and rewritten in each pass.
    destination->SetStreamMode(0, kStreamModeDynamic);
    destination->SetVertexData(SkinnedStreamLayout(zeros));
    std::vector<uint16_t> triangles;
    for (int i = 0; i + 2 < kCount; ++i)
        triangles.insert(triangles.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    destination->SetIndexData(IndexBufferData{triangles.data(), uint32_t(triangles.size()), 1});

    // Two passes: the buffer must be mapped again after the first pass unmapped it.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The job is built anew for each pass and leaves destinationVertices unset, unlike
        // SkinningScene::SkinOnCPU. The destination is the buffer passed to SkinMesh.
        SkinningJobData job;
        job.bonesPerVertex = 2;
        job.boneInfluences = scene.influences.data();
        job.boneCount = SkinningScene::kBoneCount;
        job.sourceVertices = scene.source.data();
        job.sourceStride = job.destinationStride = sizeof(SkinVertex);
        job.normalOffset = 12;
        job.skinNormals = true;
        job.vertexCount = kCount;
        EXPECT_TRUE(job.AllocateBuffers());
        for (int b = 0; b < SkinningScene::kBoneCount; ++b)
            std::memcpy(job.boneMatrices + 16 * b, &scene.bones[size_t(b)], 16 * sizeof(float));
        device.BeginSkinning(1);
        EXPECT_TRUE(device.SkinMesh(job, destination));
        device.EndSkinning();
    }

    SkinningOutcome outcome;
    const std::vector<uint8_t> bytes = run.ReadStream(destination, kCount * sizeof(SkinVertex));
    outcome.vertices.resize(kCount);
    std::memcpy(outcome.vertices.data(), bytes.data(), bytes.size());

    ClearTo(device, 0, 0, 0);
    device.SetColor(kRed);
    ChannelAssignments positions;
    positions.Bind(kChannelVertex, kVertexCompVertex);
    destination->Draw(positions, 0, uint32_t(triangles.size()), kPrimitiveTriangles, 0, kCount);
    outcome.pixels = run.ReadBack();
    device.DeleteVBO(destination);
    return outcome;
}

// CPU skinning through the render thread runs the jobs on the job scheduler into the real buffer and
// gives the vertices and pixels of the device itself, which are the kernel's.
TEST(GfxDeviceClientSkinningTest, CPUSkinningMatchesTheDirectDevice)
{
    ScopedInstall<SkinningJobFunction> body(gSkinningJob, &SkinOnThisThread);
    const SkinningScene scene;
    const std::vector<SkinVertex> kernel = scene.SkinOnCPU();
    for (const bool scheduler : {false, true})
    {
        SCOPED_TRACE(scheduler ? "job scheduler" : "no job scheduler");
        // The scheduler is created before the first device and destroyed after the last one, so it
        // exists for the whole life of each render thread that may use it.
        if (scheduler)
            CreateJobScheduler();
        SkinningOutcome direct;
        for (const Route route : {Route::kDirect, Route::kForwarding, Route::kThreaded})
        {
            SCOPED_TRACE(route == Route::kDirect ? "direct" : route == Route::kThreaded ? "threaded" : "forwarding");
            DrawingRun run(route, host::GLESVersion::kGLES3);
            ASSERT_TRUE(run.IsReady());
            const SkinningOutcome outcome = SkinOnCPUAndDraw(run, scene);
            ASSERT_EQ(outcome.vertices.size(), kernel.size());
            if (route == Route::kDirect)
            {
                direct = outcome;
                // Only positions are compared with the kernel's result. SkinOnCPU normalises its
                // normals afterwards, while this buffer holds them as the kernel wrote them. The
                // memcmp below covers the normals between routes.
                for (size_t i = 0; i < kernel.size(); ++i)
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(outcome.vertices[i].position[k], kernel[i].position[k], 1e-5f) << "vertex " << i;
                size_t red = 0;
                for (size_t i = 0; i < direct.pixels.size(); i += 4)
                    red += direct.pixels[i] == 255 ? 1 : 0;
                EXPECT_GT(red, 20u);
                EXPECT_LT(red, direct.pixels.size() / 4);
                continue;
            }
            // The kernel and its input are the same on each route, so the vertices must agree bit
            // for bit and no tolerance is needed.
            EXPECT_EQ(std::memcmp(outcome.vertices.data(), direct.vertices.data(),
                                  direct.vertices.size() * sizeof(SkinVertex)),
                      0);
            EXPECT_EQ(outcome.pixels, direct.pixels);
        }
        if (scheduler)
            DestroyJobScheduler();
    }
}

// A device without GPU skinning gives no record through the client either.
TEST(GfxDeviceClientSkinningTest, NoRecordWhenTheRealDeviceCannotSkin)
{
    for (const Route route : {Route::kForwarding, Route::kThreaded})
    {
        DrawingRun run(route, host::GLESVersion::kGLES2);
        ASSERT_TRUE(run.IsReady());
        EXPECT_EQ(run.Device().CreateGPUSkinningInfo(), nullptr);
    }
}

// Draw statistics are counted by the real device on the render thread; the client sees them when it
// gathers, from the snapshot the render thread took at the gather before.
TEST_P(GfxDeviceClientPixelTest, RenderThreadStatisticsReachTheClient)
{
    const std::vector<ColoredVertex> vertices = {{-1, -1, 0, 255, 0, 0, 255},
                                                 {-1, 1, 0, 0, 255, 0, 255},
                                                 {1, 1, 0, 0, 0, 255, 255},
                                                 {1, -1, 0, 255, 255, 255, 255}};
    const std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
    // The reset at the start makes each call count one frame. The three draws have 6, 3 and 3
    // indices, so they add 2 + 1 + 1 = 4 triangles. The last one starts at byte 6, which is the
    // fourth index.
    const auto drawFrame = [&](GfxDevice& device) {
        device.ResetFrameStats();
        device.BeginFrameStats();
        VBO* buffer = device.CreateVBO();
        buffer->SetVertexData(Layout(vertices));
        buffer->SetIndexData(IndexBufferData{triangles.data(), uint32_t(triangles.size()), 1});
        buffer->Draw(PositionAndColor(), 0, 6, kPrimitiveTriangles, 0, 4);
        buffer->Draw(PositionAndColor(), 0, 3, kPrimitiveTriangles, 0, 4);
        buffer->Draw(PositionAndColor(), 6, 3, kPrimitiveTriangles, 0, 4);
        device.DeleteVBO(buffer);
        device.EndFrameStats();
    };
    GfxDeviceStats::DrawStats direct;
    {
        DrawingRun run(Route::kDirect, GetParam());
        ASSERT_TRUE(run.IsReady());
        drawFrame(run.Device());
        // The statistics are copied, because the device that owns them is gone at the end of this
        // block.
        direct = run.Device().GetFrameStats().GetDrawStats();
        EXPECT_EQ(direct.calls, 3);
        EXPECT_EQ(direct.triangles, 4);
    }
    for (const Route route : {Route::kForwarding, Route::kThreaded})
    {
        SCOPED_TRACE(route == Route::kThreaded ? "threaded" : "forwarding");
        DrawingRun run(route, GetParam());
        ASSERT_TRUE(run.IsReady());
        auto& client = static_cast<GfxDeviceClient&>(run.Device());
        drawFrame(client);
        client.GatherRenderThreadStats();
        // This is a reference into the client's statistics, not a copy, so the checks below see
        // the new values after every later gather.
        const GfxDeviceStats::DrawStats& seen = client.GetFrameStats().GetDrawStats();
        if (route == Route::kThreaded)
        {
            // Nothing was taken yet: the first gather only asks for a snapshot.
            EXPECT_EQ(seen.calls, 0);
            // Finishing makes the render thread reach the snapshot that the first gather asked
            // for, and the second gather then picks it up. The forwarding client needs neither
            // step.
            client.FinishRendering();
            client.GatherRenderThreadStats();
        }
        EXPECT_EQ(seen.calls, direct.calls);
        EXPECT_EQ(seen.triangles, direct.triangles);
        EXPECT_EQ(seen.vertices, direct.vertices);
        if (route == Route::kThreaded)
        {
            // The render thread's time for the frame, less its waits for commands.
            EXPECT_GE(client.GetFrameStats().GetClientFrameTime(), 0.0f);
            EXPECT_LT(client.GetFrameStats().GetClientFrameTime(), 10.0f);
            // A later frame is seen after its own snapshot, not summed into the earlier one.
            drawFrame(client);
            // Two rounds are needed. The first gather here still picks up the snapshot requested
            // before this frame was drawn and asks for a new one, and the second gather reads that
            // one. A sum of both frames would give 6 calls instead of 3.
            client.FinishRendering();
            client.GatherRenderThreadStats();
            client.FinishRendering();
            client.GatherRenderThreadStats();
            EXPECT_EQ(seen.calls, direct.calls);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, GfxDeviceClientPixelTest,
                         testing::Values(host::GLESVersion::kGLES2, host::GLESVersion::kGLES3),
                         [](const testing::TestParamInfo<host::GLESVersion>& info) {
                             // The version becomes the suffix of the test's name in place of an
                             // index, so it may contain only letters, digits and underscores.
                             return info.param == host::GLESVersion::kGLES3 ? "GLES30" : "GLES20";
                         });
} // namespace
