#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/VBOMetal.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct MeshVertexMetal
{
    float position[3];
    uint8_t colour[4];
};

// An 8 x 4 back buffer; meshes in clip space (identity matrices).
class MetalVBODraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        gfx = std::make_unique<GfxDeviceMetal>(std::make_shared<mtl::Device>(), 8, 4);
        positionAndColour.Bind(kChannelVertex, kVertexCompVertex);
        positionAndColour.Bind(kChannelColor, kVertexCompColor);
        positionOnly.Bind(kChannelVertex, kVertexCompVertex);
    }
    void TearDown() override
    {
        if (gfx != nullptr)
            for (VBO* buffer : buffers)
                gfx->DeleteVBO(buffer);
        gfx.reset();
    }

    MetalVBO& NewBuffer()
    {
        buffers.push_back(gfx->CreateVBO());
        return static_cast<MetalVBO&>(*buffers.back());
    }
    // One stream of position + colour.
    static VertexBufferData Interleaved(const std::vector<MeshVertexMetal>& vertices)
    {
        VertexBufferData data;
        data.channels[kChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        data.channels[kChannelColor] = {0, 12, kChannelFormatColor, 1};
        data.streams[0] = {(1u << kChannelVertex) | (1u << kChannelColor), 0, 0, uint8_t(sizeof(MeshVertexMetal)), 0};
        data.data = reinterpret_cast<const uint8_t*>(vertices.data());
        data.dataSize = uint32_t(vertices.size() * sizeof(MeshVertexMetal));
        data.vertexCount = uint32_t(vertices.size());
        return data;
    }
    static std::vector<MeshVertexMetal> Rectangle(float x0, float y0, float x1, float y1, uint8_t r, uint8_t g, uint8_t b)
    {
        return {{{x0, y0, 0}, {r, g, b, 255}}, {{x0, y1, 0}, {r, g, b, 255}}, {{x1, y1, 0}, {r, g, b, 255}},
                {{x1, y0, 0}, {r, g, b, 255}}};
    }
    void BeginClearedFrame()
    {
        gfx->BeginFrame();
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        gfx->Clear(kGfxClearAll, black, 1.0f, 0);
    }
    std::vector<uint8_t> Screenshot()
    {
        gfx->EndFrame();
        std::vector<uint8_t> rgba(8 * 4 * 4, 7);
        EXPECT_TRUE(gfx->CaptureScreenshot(0, 0, 8, 4, rgba.data()));
        return rgba;
    }
    static std::array<int, 4> Pixel(const std::vector<uint8_t>& rgba, int x, int y)
    {
        const uint8_t* p = rgba.data() + size_t(y * 8 + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<GfxDeviceMetal> gfx;
    std::vector<VBO*> buffers;
    ChannelAssignments positionAndColour;
    ChannelAssignments positionOnly;
};

const std::array<int, 4> kBlack{0, 0, 0, 255};
const std::array<int, 4> kRed{255, 0, 0, 255};
const std::array<int, 4> kGreen{0, 255, 0, 255};
const std::array<int, 4> kBlue{0, 0, 255, 255};

// A mesh drawn from its own buffers: triangles from an index range, its quads converted through the
// shared ring, the caller's indices (quads converted too), and a draw of the device colour when the
// channels bind no colour. Statistics count each draw's primitives and vertices.
TEST_F(MetalVBODraw, MeshesDrawTheirIndexRangesQuadsAndCallerIndices)
{
    std::vector<MeshVertexMetal> vertices = Rectangle(-1, -1, -0.5f, 1, 255, 0, 0);
    const std::vector<MeshVertexMetal> second = Rectangle(-0.5f, -1, 0, 1, 0, 255, 0);
    const std::vector<MeshVertexMetal> third = Rectangle(0, -1, 0.5f, 1, 0, 0, 255);
    vertices.insert(vertices.end(), second.begin(), second.end());
    vertices.insert(vertices.end(), third.begin(), third.end());
    // Triangles of the first rectangle, then the second one as a quad.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 7};
    MetalVBO& mesh = NewBuffer();
    mesh.SetVertexData(Interleaved(vertices));
    mesh.SetIndexData({indices, 10, 0});
    EXPECT_EQ(mesh.GetMemoryUsed(), 12 * sizeof(MeshVertexMetal) + 20);

    BeginClearedFrame();
    mesh.Draw(positionAndColour, 0, 6, kPrimitiveTriangles, 0, 4);
    mesh.Draw(positionAndColour, 12, 4, kPrimitiveQuads, 4, 4);
    const uint16_t callerQuad[] = {8, 9, 10, 11};
    mesh.DrawWithIndices(positionAndColour, callerQuad, 4, kPrimitiveQuads, 8, 12, 4);
    // The last quarter: positions only, in the device colour.
    const std::vector<MeshVertexMetal> fourth = Rectangle(0.5f, -1, 1, 1, 0, 0, 0);
    MetalVBO& plain = NewBuffer();
    plain.SetVertexData(Interleaved(fourth));
    const uint16_t fan[] = {0, 1, 2, 0, 2, 3};
    plain.SetIndexData({fan, 6, 0});
    const float yellow[4] = {1, 1, 0, 1};
    gfx->SetColor(yellow);
    plain.Draw(positionOnly, 0, 6, kPrimitiveTriangles, 0, 4);
    const std::vector<uint8_t> rgba = Screenshot();
    for (int y : {0, 3})
    {
        EXPECT_EQ(Pixel(rgba, 0, y), kRed);
        EXPECT_EQ(Pixel(rgba, 3, y), kGreen);
        EXPECT_EQ(Pixel(rgba, 5, y), kBlue);
        EXPECT_EQ(Pixel(rgba, 7, y), (std::array<int, 4>{255, 255, 0, 255}));
    }
    const GfxDeviceStats::DrawStats& stats = gfx->GetFrameStats().GetDrawStats();
    EXPECT_EQ(stats.calls, 4);
    EXPECT_EQ(stats.triangles, 8);
    EXPECT_EQ(stats.vertices, 16);
    EXPECT_EQ(gfx->GetSkippedDrawCount(), 0);
}

// Streams in two buffers (positions, colours); a mesh redrawn in a later frame after new data of the
// same size keeps its buffer and draws the new colours.
TEST_F(MetalVBODraw, TwoStreamsAndRewrittenData)
{
    struct Layout
    {
        float positions[4][3];
        uint8_t colours[4][4];
    } layout = {{{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}},
                {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}}};
    VertexBufferData data;
    data.channels[kChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    data.channels[kChannelColor] = {1, 0, kChannelFormatColor, 1};
    data.streams[0] = {1u << kChannelVertex, 0, 0, 12, 0};
    data.streams[1] = {1u << kChannelColor, uint32_t(offsetof(Layout, colours)), 0, 4, 0};
    data.data = reinterpret_cast<const uint8_t*>(&layout);
    data.dataSize = sizeof(layout);
    data.vertexCount = 4;
    MetalVBO& mesh = NewBuffer();
    mesh.SetVertexData(data);
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    mesh.SetIndexData({indices, 6, 0});
    ASSERT_NE(mesh.GetVertexBuffer(0, 1), nullptr);
    EXPECT_EQ(mesh.GetVertexBuffer(0, 2), nullptr);

    BeginClearedFrame();
    mesh.Draw(positionAndColour, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Pixel(Screenshot(), 4, 2), kGreen);

    const mtl::Buffer* colours = mesh.GetVertexBuffer(0, 1).get();
    for (auto& colour : layout.colours)
        colour[0] = 255, colour[1] = 0;
    mesh.SetVertexData(data);
    EXPECT_EQ(mesh.GetVertexBuffer(0, 1).get(), colours);
    BeginClearedFrame();
    mesh.Draw(positionAndColour, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Pixel(Screenshot(), 4, 2), kRed);
}

// A dynamic stream keeps three copies and every map moves to the next; the mapped copy is what draws.
// A static buffer keeps one copy; mapping a missing stream fails.
TEST_F(MetalVBODraw, DynamicStreamsRotateThroughThreeCopies)
{
    MetalVBO& mesh = NewBuffer();
    mesh.SetStreamMode(0, kStreamModeDynamic);
    mesh.SetVertexData(Interleaved(Rectangle(-1, -1, 1, 1, 255, 0, 0)));
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    mesh.SetIndexData({indices, 6, 0});
    for (int copy = 0; copy < MetalVBO::kCopies; ++copy)
        ASSERT_NE(mesh.GetVertexBuffer(copy, 0), nullptr);
    EXPECT_NE(mesh.GetVertexBuffer(0, 0), mesh.GetVertexBuffer(1, 0));

    std::vector<int> copies;
    for (int i = 0; i < 4; ++i)
    {
        VertexStreamMapping mapping;
        ASSERT_TRUE(mesh.MapVertexStream(mapping, 0));
        EXPECT_EQ(mapping.stride, sizeof(MeshVertexMetal));
        EXPECT_EQ(mapping.vertexCount, 4u);
        copies.push_back(mesh.GetCurrentCopy());
        EXPECT_EQ(mapping.address, mesh.GetVertexBuffer(mesh.GetCurrentCopy(), 0)->Contents());
        // Each copy gets its own colour; the last map's copy (blue) is drawn.
        auto* vertex = static_cast<MeshVertexMetal*>(mapping.address);
        for (int v = 0; v < 4; ++v)
        {
            vertex[v].colour[0] = i == 3 ? 0 : 255;
            vertex[v].colour[2] = i == 3 ? 255 : 0;
        }
        mesh.UnmapVertexStream(0);
    }
    EXPECT_EQ(copies, (std::vector<int>{1, 2, 0, 1}));
    BeginClearedFrame();
    mesh.Draw(positionAndColour, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(Pixel(Screenshot(), 2, 1), kBlue);

    MetalVBO& fixed = NewBuffer();
    fixed.SetVertexData(Interleaved(Rectangle(-1, -1, 1, 1, 255, 0, 0)));
    EXPECT_EQ(fixed.GetVertexBuffer(1, 0), nullptr);
    VertexStreamMapping mapping;
    EXPECT_TRUE(fixed.MapVertexStream(mapping, 0));
    EXPECT_EQ(fixed.GetCurrentCopy(), 0);
    EXPECT_FALSE(fixed.MapVertexStream(mapping, 2));
}

// Bad input draws nothing and reads nothing outside the buffers: a stream past the vertex data, an index
// range past the indices, a buffer without indices or vertices.
TEST_F(MetalVBODraw, RangesOutsideTheDataDrawNothing)
{
    const std::vector<MeshVertexMetal> vertices = Rectangle(-1, -1, 1, 1, 255, 0, 0);
    MetalVBO& mesh = NewBuffer();
    VertexBufferData data = Interleaved(vertices);
    data.streams[0].offset = 8;   // the last vertex would end past the data
    mesh.SetVertexData(data);
    EXPECT_EQ(mesh.GetVertexBuffer(0, 0), nullptr);
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    mesh.SetIndexData({indices, 6, 0});

    BeginClearedFrame();
    mesh.Draw(positionAndColour, 0, 6, kPrimitiveTriangles, 0, 4);   // no vertices
    mesh.DrawWithIndices(positionAndColour, indices, 6, kPrimitiveTriangles, 0, 4, 4);
    mesh.SetVertexData(Interleaved(vertices));
    mesh.Draw(positionAndColour, 4, 6, kPrimitiveTriangles, 0, 4);   // past the 12 index bytes
    mesh.Draw(positionAndColour, 1, 3, kPrimitiveTriangles, 0, 4);   // not on an index
    mesh.SetIndexData({nullptr, 0, 0});
    mesh.Draw(positionAndColour, 0, 6, kPrimitiveTriangles, 0, 4);   // no indices
    EXPECT_EQ(mesh.GetIndexBuffer(), nullptr);
    EXPECT_EQ(Pixel(Screenshot(), 4, 2), kBlack);
    EXPECT_EQ(gfx->GetFrameStats().GetDrawStats().calls, 0);
}
} // namespace

#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

namespace
{
// Texture uploads through the device: data shorter than its levels is refused with nothing made, an
// ID without a texture leaves the unit as it was, and a deleted texture is no longer bound to a unit.
TEST_F(MetalVBODraw, TextureUploadsRefuseShortDataAndDeletedTexturesLeaveTheirUnits)
{
    const std::vector<uint8_t> texels(2 * 2 * 4, 200);
    const TextureID shortOne = GfxDevice::CreateTextureID();
    gfx->UploadTexture2D(shortOne, kTexDim2D, texels.data(), int(texels.size()) - 1, 2, 2, 4, 1, 0, 0, 0, 0);
    EXPECT_EQ(FindMetalTextureEntry(shortOne), nullptr);
    // Two levels need 16 + 4 bytes.
    gfx->UploadTexture2D(shortOne, kTexDim2D, texels.data(), int(texels.size()), 2, 2, 4, 2, 0, 0, 0, 0);
    EXPECT_EQ(FindMetalTextureEntry(shortOne), nullptr);
    gfx->UploadTextureCube(shortOne, texels.data(), int(texels.size()), 16, 2, 4, 1, 0, 0);
    EXPECT_EQ(FindMetalTextureEntry(shortOne), nullptr);

    const TextureID texture = GfxDevice::CreateTextureID();
    gfx->UploadTexture2D(texture, kTexDim2D, texels.data(), int(texels.size()), 2, 2, 4, 1, 0, 0, 0, 0);
    ASSERT_NE(FindMetalTextureEntry(texture), nullptr);
    gfx->SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, 0.0f);
    gfx->SetTexture(kShaderFragment, 0, 0, shortOne, kTexDim2D, 0.0f);   // no texture: unit 0 keeps its own
    gfx->SetTexture(kShaderFragment, 9, 9, texture, kTexDim2D, 0.0f);    // no such unit
    gfx->DeleteTexture(texture);
    EXPECT_EQ(FindMetalTextureEntry(texture), nullptr);
    // A draw after the deletion binds nothing stale.
    BeginClearedFrame();
    gfx->ImmediateBegin(kPrimitiveTriangles);
    gfx->ImmediateColor(1, 1, 1, 1);
    gfx->ImmediateVertex(-1, -1, 0);
    gfx->ImmediateVertex(-1, 1, 0);
    gfx->ImmediateVertex(1, -1, 0);
    gfx->ImmediateEnd();
    EXPECT_EQ(Pixel(Screenshot(), 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
}
} // namespace
