/*
 * Checks two parts that prepare drawing: render surfaces, whose textures are found again through a
 * global table of IDs, and the cache that turns mesh channel layouts into vertex descriptors. The
 * surface tests need a device and an ID allocator, which the fixture installs globally and removes
 * again. The descriptor test uses neither, since its results are plain descriptions that are
 * compared field by field.
 */
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/Metal/VertexDescriptorsMetal.h"

#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"

#include <gtest/gtest.h>

namespace
{
// The first ID handed out is 5001, and the counter keeps rising across tests in the process. That
// keeps new IDs away from 0, which stands for no texture, and from the fixed 101 and 102 used
// below.
TextureID NextTestTextureID()
{
    static TextureID next = 5000;
    return ++next;
}

class RenderSurfaceMetalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_shared<mtl::Device>(false);
        SetMetalProgramDevice(device);
        SetTextureIDAllocatorMetal(&NextTestTextureID);
    }
    void TearDown() override
    {
        SetTextureIDAllocatorMetal(nullptr);
        SetMetalProgramDevice(nullptr);
    }
    mtl::DevicePtr device;
};

TEST_F(RenderSurfaceMetalTest, ColourAndDepthSurfacesGetTheirTextures)
{
    // The requested sample count is not taken as it is: 8 comes down to 4 and 0 goes up to 1. With
    // more than one sample the surface also gets a second, single-sampled texture of the same size
    // to resolve into.
    struct Case
    {
        int requested;
        int samples;
        mtl::TextureType type;
        bool resolve;
    };
    for (const Case& c : {Case{1, 1, mtl::kTextureType2D, false}, Case{4, 4, mtl::kTextureType2DMultisample, true},
                          Case{8, 4, mtl::kTextureType2DMultisample, true}, Case{0, 1, mtl::kTextureType2D, false}})
    {
        RenderSurfaceMetal* surface = CreateRenderColorSurfaceMetal(0, 101, 2, 0, {16, 8, c.requested, 0});
        ASSERT_NE(surface->texture, nullptr);
        EXPECT_EQ(surface->samples, c.samples) << c.requested;
        EXPECT_EQ(surface->texture->GetDescriptor().textureType, c.type);
        EXPECT_EQ(surface->texture->GetDescriptor().sampleCount, uint32_t(c.samples));
        EXPECT_EQ(surface->texture->GetPixelFormat(), mtl::kPixelFormatBGRA8Unorm);
        EXPECT_EQ(surface->secondTexture != nullptr, c.resolve);
        if (c.resolve)
        {
            EXPECT_EQ(surface->secondTexture->GetDescriptor().textureType, mtl::kTextureType2D);
            EXPECT_EQ(surface->secondTexture->GetDescriptor().sampleCount, 1u);
            EXPECT_EQ(surface->secondTexture->GetWidth(), 16u);
        }
        // The ID leads to the main texture even when that is the multisampled one. Destroying the
        // surface must clear the entry, as the next case registers 101 again.
        EXPECT_EQ(FindMetalTextureForID(101), surface->texture);
        DestroyRenderSurfaceMetal(surface);
        EXPECT_EQ(FindMetalTextureForID(101), nullptr);
    }
    // sRGB, mipmaps and cube.
    RenderSurfaceMetal* mipmapped =
        CreateRenderColorSurfaceMetal(7, 0, 2, RenderSurfaceMetal::kMipmaps | RenderSurfaceMetal::kSRGB, {16, 8, 1, 0});
    EXPECT_EQ(mipmapped->texture->GetPixelFormat(), mtl::kPixelFormatRGBA8Unorm_sRGB);
    // The longer side sets the chain: 16, 8, 4, 2, 1 makes 5 levels, although the height of 8
    // reaches 1 earlier.
    EXPECT_EQ(mipmapped->texture->GetDescriptor().mipmapLevelCount, 5u);
    DestroyRenderSurfaceMetal(mipmapped);
    RenderSurfaceMetal* cube = CreateRenderColorSurfaceMetal(0, 0, 4, 0, {8, 8, 1, 0});
    EXPECT_EQ(cube->texture->GetDescriptor().textureType, mtl::kTextureTypeCube);
    DestroyRenderSurfaceMetal(cube);

    // The first element is spelled out as a tuple so that the braced ones after it take its type.
    // Format 0 still yields a surface, one with no textures, which Destroy has to accept.
    for (auto [format, depth, stencil] : {std::tuple{2, true, true}, {1, true, false}, {0, false, false}})
    {
        RenderSurfaceMetal* surface = CreateRenderDepthSurfaceMetal(format, 0, 2, 0, {8, 8, 1, 0});
        EXPECT_EQ(surface->colour, 0);
        EXPECT_EQ(surface->texture != nullptr, depth) << format;
        if (depth)
            EXPECT_EQ(surface->texture->GetPixelFormat(), mtl::kPixelFormatDepth32Float);
        EXPECT_EQ(surface->secondTexture != nullptr, stencil) << format;
        if (stencil)
            EXPECT_EQ(surface->secondTexture->GetPixelFormat(), mtl::kPixelFormatStencil8);
        DestroyRenderSurfaceMetal(surface);
    }

    // A placeholder creates no textures and registers nothing; resetting keeps the textures.
    RenderSurfaceMetal* placeholder =
        CreateRenderColorSurfaceMetal(0, 102, 2, RenderSurfaceMetal::kPlaceholder, {4, 4, 4, 1});
    EXPECT_TRUE(IsPlaceholderSurfaceMetal(placeholder));
    EXPECT_EQ(placeholder->texture, nullptr);
    EXPECT_EQ(placeholder->samples, 1);
    EXPECT_EQ(placeholder->external, 1);
    EXPECT_EQ(FindMetalTextureForID(102), nullptr);
    // A texture is put in by hand so that the reset below has something to keep while it replaces
    // the size and the external flag.
    placeholder->texture = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, 4, 4, false));
    CreateRenderSurfaceMetal(placeholder, true, 2, 0, 0, RenderSurfaceMetal::kPlaceholder, {8, 2, 1, 0});
    EXPECT_NE(placeholder->texture, nullptr);
    EXPECT_EQ(placeholder->width, 8);
    EXPECT_EQ(placeholder->external, 0);
    FreeRenderSurfaceMetal(placeholder);

    // Registering a texture without a surface takes a new ID; with neither, 0.
    const mtl::TexturePtr texture = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, 2, 2, false));
    const TextureID id = SetRenderSurfaceTextureMetal(nullptr, texture);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(FindMetalTextureForID(id), texture);
    EXPECT_EQ(SetRenderSurfaceTextureMetal(nullptr, nullptr), 0u);
    // No surface owns this registration, so it is removed by hand; the global table would
    // otherwise carry it into later tests.
    RemoveMetalTextureForID(id);
}

// Pairs are channel first, vertex component second. The direct flag is derived from the bindings,
// so it is recalculated after the last one.
ChannelAssignments Assign(std::initializer_list<std::pair<int, int>> channelToSlot)
{
    ChannelAssignments assignments;
    for (auto [channel, slot] : channelToSlot)
        assignments.Bind(channel, slot);
    assignments.RecalculateIsDirect();
    return assignments;
}

TEST(VertexDescriptorCacheMetal, LayoutsNumberAttributesAndFallBackToTheConstantStream)
{
    VertexDescriptorCacheMetal cache;
    // Position and colour come from the mesh; the normal input has no channel in it.
    const ChannelAssignments assignments =
        Assign({{0, kVertexCompVertex}, {2, kVertexCompColor}, {1, kVertexCompNormal}});
    // The words are indexed by channel, and 0 means the mesh lacks it. Each word packs stream,
    // offset, format and dimension: (1, 4, 2, 1) is a four-byte colour at offset 4 of stream 1,
    // which arrives as buffer 2 because stream n goes to buffer n + 1.
    const uint32_t words[6] = {MakeChannelWordMetal(0, 0, 0, 3), 0, MakeChannelWordMetal(1, 4, 2, 1), 0, 0, 0};
    // One byte per stream: 12 for stream 0 in the low byte and 8 for stream 1 above it.
    const uint32_t strides = 12 | (8u << 8);
    const VertexDescriptorEntryMetal& entry = cache.GetForLayout(assignments, words, strides);
    ASSERT_NE(entry.descriptor, nullptr);
    EXPECT_TRUE(entry.usesConstantStream);
    const mtl::VertexDescriptor& d = *entry.descriptor;
    EXPECT_EQ(d.attributes[0], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatFloat3, 0, 1}));
    EXPECT_EQ(d.attributes[1], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatUChar4Normalized, 4, 2}));
    // Attributes are numbered without gaps, and colour comes before normal although its channel is
    // higher. The missing normal reads buffer 5, whose step rate of 0 gives all vertices the same
    // 16 bytes.
    EXPECT_EQ(d.attributes[2], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatFloat4, 0, 5}));
    EXPECT_EQ(d.layouts[1], (mtl::VertexBufferLayoutDescriptor{12, mtl::kVertexStepFunctionPerVertex, 1}));
    EXPECT_EQ(d.layouts[2], (mtl::VertexBufferLayoutDescriptor{8, mtl::kVertexStepFunctionPerVertex, 1}));
    EXPECT_EQ(d.layouts[5], (mtl::VertexBufferLayoutDescriptor{16, mtl::kVertexStepFunctionConstant, 0}));

    // Byte-identical layouts share one descriptor.
    const ChannelAssignments same = Assign({{0, kVertexCompVertex}, {2, kVertexCompColor}, {1, kVertexCompNormal}});
    EXPECT_EQ(cache.GetForLayout(same, words, strides).descriptor, entry.descriptor);
    EXPECT_EQ(cache.GetLayoutCount(), 1u);

    // A unit whose texgen reads normals takes its coordinates from the normal channel.
    cache.SetTexGenMasks(0, 1);
    // No texture coordinate is bound here, yet the texgen unit still gets attribute 2, which reads
    // the same bytes as the normal in attribute 1. The stride of 24 is two packed float3 values.
    const ChannelAssignments textured = Assign({{0, kVertexCompVertex}, {1, kVertexCompNormal}});
    const uint32_t normalWords[6] = {MakeChannelWordMetal(0, 0, 0, 3), MakeChannelWordMetal(0, 12, 0, 3), 0, 0, 0, 0};
    const VertexDescriptorEntryMetal& texgen = cache.GetForLayout(textured, normalWords, 24);
    EXPECT_FALSE(texgen.usesConstantStream);
    EXPECT_EQ(texgen.descriptor->attributes[1], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatFloat3, 12, 1}));
    EXPECT_EQ(texgen.descriptor->attributes[2], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatFloat3, 12, 1}));
    EXPECT_EQ(cache.GetLayoutCount(), 2u);

    // Immediate vertices: texgen normals at offset 12; tangents from the constant stream.
    const VertexDescriptorEntryMetal& immediate = cache.GetForImmediate(0, 1 | 2 | 4 | 32);
    const mtl::VertexDescriptor& i = *immediate.descriptor;
    // Immediate vertices have a fixed layout: position at 0, normal at 12, colour at 24, then
    // coordinate sets of 12 bytes from 28 on.
    EXPECT_EQ(i.attributes[2], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatUChar4Normalized, 24, 1}));
    EXPECT_EQ(i.attributes[3], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatFloat3, 12, 1}));
    EXPECT_EQ(i.attributes[4], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatFloat4, 0, 5}));
    EXPECT_EQ(i.layouts[1].stride, 76u);
    EXPECT_TRUE(immediate.usesConstantStream);
    cache.SetTexGenMasks(0, 0);
    // The masks were cleared first, as unit 0 would otherwise still read normals at 12. Two units
    // now read their own sets at 28 and 28 + 12 = 40.
    const VertexDescriptorEntryMetal& two = cache.GetForImmediate(2, 1);
    EXPECT_EQ(two.descriptor->attributes[1], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatFloat3, 28, 1}));
    EXPECT_EQ(two.descriptor->attributes[2], (mtl::VertexAttributeDescriptor{mtl::kVertexFormatFloat3, 40, 1}));
    EXPECT_FALSE(two.usesConstantStream);
    EXPECT_EQ(cache.GetImmediateCount(), 2u);

    // The packed default layout: position, colour, uv0 in one stream.
    const ChannelAssignments packed = Assign({{0, kVertexCompVertex}, {2, kVertexCompColor}, {3, kVertexCompTexCoord0}});
    // Offsets add up in channel order: position takes 12 bytes, colour 4 and uv0 8, giving 12, 16
    // and a stride of 24.
    const VertexDescriptorEntryMetal& components = cache.GetForComponents(packed, 1 | 4 | 8);
    EXPECT_EQ(components.descriptor->attributes[1].offset, 12u);
    EXPECT_EQ(components.descriptor->attributes[2].offset, 16u);
    EXPECT_EQ(components.descriptor->layouts[1].stride, 24u);
    cache.Clear();
    EXPECT_EQ(cache.GetLayoutCount(), 0u);

    // A pair of format and dimension without a Metal counterpart gives 0. Format 2 with dimension
    // 1 counts the whole colour as one element, hence four normalized bytes.
    EXPECT_EQ(GetVertexFormatMetal(1, 1), 0u);
    EXPECT_EQ(GetVertexFormatMetal(1, 4), uint32_t(mtl::kVertexFormatHalf4));
    EXPECT_EQ(GetVertexFormatMetal(2, 1), uint32_t(mtl::kVertexFormatUChar4Normalized));
    EXPECT_EQ(GetVertexFormatMetal(3, 3), uint32_t(mtl::kVertexFormatUChar3));
    EXPECT_EQ(GetVertexFormatMetal(5, 3), 0u);
}
} // namespace
