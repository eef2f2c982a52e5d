/*
 * Checks how texture uploads turn engine formats into Metal textures held in a global table by ID,
 * and how samplers, allocation records and the pool of table entries behave. Most tests upload
 * under a small ID, look the texture up again and read its bytes or its description back. One
 * draws a compressed texture and compares the pixels with the CPU decoder's output. The pool test
 * stands apart and works on raw slots without a device.
 */
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/Graphics/Compression/PVRTCDecoder.h"
#include "Runtime/Graphics/Image/ImageSize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class TexturesMetalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_shared<mtl::Device>();
        SetMetalProgramDevice(device);
    }
    void TearDown() override
    {
        // The table outlives the fixture, so the whole range of IDs used by these tests is
        // deleted, whether registered or not. A test that uses an ID of 40 or more has to delete
        // it itself.
        for (TextureID id = 1; id < 40; ++id)
            DeleteTextureMetal(id);
        SetMetalProgramDevice(nullptr);
    }

    // Reads level 0 of slice 0 into tightly packed rows. The checks are EXPECT because ASSERT
    // needs a function returning void; without a texture the caller gets zero bytes and the
    // failure is recorded.
    static std::vector<uint8_t> Read(TextureID id, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
    {
        std::vector<uint8_t> bytes(size_t(width) * height * bytesPerPixel);
        const mtl::TexturePtr texture = FindMetalTextureForID(id);
        EXPECT_NE(texture, nullptr);
        if (texture != nullptr)
            EXPECT_TRUE(texture->GetBytes(0, 0, 0, 0, width, height, bytes.data(), width * bytesPerPixel));
        return bytes;
    }

    mtl::DevicePtr device;
};

TEST_F(TexturesMetalTest, UploadsConvertToTheStorageFormatAndReadBack)
{
    // Two pixels: (10, 20, 30) and (200, 100, 50), opaque where the format has alpha.
    const uint8_t rgb24[] = {10, 20, 30, 200, 100, 50};
    // Both pixels carry the same colours in all three sources and differ in byte order. Alpha
    // comes first here, and its 128 must survive the move to the last place.
    const uint8_t argb32[] = {255, 10, 20, 30, 128, 200, 100, 50};
    const uint8_t bgr24[] = {30, 20, 10, 50, 100, 200};
    struct Case
    {
        uint32_t format;
        const uint8_t* data;
        uint8_t secondAlpha;
    };
    TextureID id = 1;
    for (const Case& c : {Case{3, rgb24, 255}, Case{5, argb32, 128}, Case{8, bgr24, 255}})
    {
        UploadTexture2DMetal(id, c.data, 2, 1, c.format, 1, 0);
        ASSERT_NE(FindMetalTextureForID(id), nullptr);
        EXPECT_EQ(FindMetalTextureForID(id)->GetPixelFormat(), mtl::kPixelFormatRGBA8Unorm);
        EXPECT_EQ(Read(id, 2, 1, 4), (std::vector<uint8_t>{10, 20, 30, 255, 200, 100, 50, c.secondAlpha})) << c.format;
        ++id;
    }
    // ARGB4444 is stored as RGBA4444 in an ABGR4 texture.
    const uint16_t argb4444[] = {0xF842, 0x1234};
    // Each nibble moves up one place and alpha wraps round to the bottom: 0xF842 is A=F, R=8, G=4,
    // B=2 and becomes 0x842F. The ID is 4 at this point, the first one the loop left free.
    UploadTexture2DMetal(id, reinterpret_cast<const uint8_t*>(argb4444), 2, 1, 2, 1, 0);
    EXPECT_EQ(FindMetalTextureForID(id)->GetPixelFormat(), mtl::kPixelFormatABGR4Unorm);
    const std::vector<uint8_t> packed = Read(id, 2, 1, 2);
    uint16_t rgba4444[2];
    // The bytes are copied into 16-bit values so that the comparison works on whole texels and not
    // on the order of their bytes.
    std::memcpy(rgba4444, packed.data(), 4);
    EXPECT_EQ(rgba4444[0], 0x842F);
    EXPECT_EQ(rgba4444[1], 0x2341);

    // A sub-image upload converts too; an ID without entry ignores it.
    const uint8_t pixel[] = {1, 2, 3};
    // The upload covers one texel at x = 1, so the first pixel has to keep its old value.
    UploadTextureSubData2DMetal(1, pixel, 0, 1, 0, 1, 1, 3, 0);
    EXPECT_EQ(Read(1, 2, 1, 4), (std::vector<uint8_t>{10, 20, 30, 255, 1, 2, 3, 255}));
    UploadTextureSubData2DMetal(30, pixel, 0, 0, 0, 1, 1, 3, 0);
    EXPECT_EQ(FindMetalTextureForID(30), nullptr);

    // A re-upload with another size gets a new texture instead of writing past the old one.
    const mtl::TexturePtr before = FindMetalTextureForID(1);
    const std::vector<uint8_t> bigger(4 * 4 * 3, 7);
    UploadTexture2DMetal(1, bigger.data(), 4, 4, 3, 1, 0);
    EXPECT_NE(FindMetalTextureForID(1), before);
    EXPECT_EQ(FindMetalTextureForID(1)->GetWidth(), 4u);
    // The same size writes into the texture the ID has.
    const mtl::TexturePtr same = FindMetalTextureForID(1);
    UploadTexture2DMetal(1, bigger.data(), 4, 4, 3, 1, 0);
    EXPECT_EQ(FindMetalTextureForID(1), same);

    // An unmapped format registers the ID without a texture.
    UploadTexture2DMetal(20, bigger.data(), 2, 2, 99, 1, 0);
    // An entry without a texture is a state of its own: ID 20 has an entry whose texture is null,
    // while 21 was not uploaded and has no texture to find.
    ASSERT_NE(FindMetalTextureEntry(20), nullptr);
    EXPECT_EQ(FindMetalTextureEntry(20)->texture, nullptr);
    EXPECT_EQ(FindMetalTextureForID(21), nullptr);
}

TEST_F(TexturesMetalTest, CubeLevelsStopAtOneBlock)
{
    // PVRTC 4 bits: 512 x 512 with 10 levels uploads the six levels down to 16 x 16.
    size_t faceSize = 0;
    // Levels below 8 x 8 still take a full 32 bytes, so the sizes run 131072, 32768 and so on down
    // to 128, then 32 four times, 174848 in all. The four skipped levels remain in the data, and
    // the face size has to include them for the next face to be found.
    for (int s = 512, level = 0; level < 10; ++level, s = std::max(s / 2, 1))
        faceSize += size_t(std::max(s, 8)) * std::max(s, 8) / 2;
    const std::vector<uint8_t> pvrtc(faceSize * 6, 0x55);
    UploadTextureCubeMetal(2, pvrtc.data(), faceSize, 512, 32, 10, 0);
    ASSERT_NE(FindMetalTextureForID(2), nullptr);
    EXPECT_EQ(FindMetalTextureForID(2)->GetDescriptor().mipmapLevelCount, 6u);
    EXPECT_EQ(FindMetalTextureForID(2)->GetDescriptor().textureType, mtl::kTextureTypeCube);
    // Uncompressed: every level.
    const std::vector<uint8_t> rgba(4 * (16 + 4 + 1) * 6, 9);
    // A face is 16 + 4 + 1 = 21 texels of 4 bytes, so 84 bytes lie between the starts of two
    // faces.
    UploadTextureCubeMetal(3, rgba.data(), 4 * (16 + 4 + 1), 4, 4, 3, 0);
    EXPECT_EQ(FindMetalTextureForID(3)->GetDescriptor().mipmapLevelCount, 3u);

    // The block footprint of the other compressed formats: 16 for PVRTC 2 bits, 4 for the 4x4 blocks (the
    // formats Metal takes).
    struct Case
    {
        uint32_t format;
        int size;
        int mips;
        uint32_t levels;
    };
    // The last column follows from halving down to the footprint: 256, 128, 64, 32, 16 is 5 levels
    // for format 31, and 32, 16, 8, 4 is 4 levels for format 47.
    const Case cases[] = {{30, 512, 10, 6}, {31, 256, 9, 5}, {41, 64, 7, 5}, {45, 64, 7, 5}, {47, 32, 6, 4}};
    TextureID id = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        size_t face = 0;
        for (int s = c.size, level = 0; level < c.mips; ++level, s = std::max(s / 2, 1))
            face += CalculateImageSize(s, s, c.format);
        // The data holds the full chain for six faces, including the levels that are not uploaded.
        const std::vector<uint8_t> data(face * 6, 0x33);
        UploadTextureCubeMetal(id, data.data(), face, c.size, c.format, c.mips, 0);
        ASSERT_NE(FindMetalTextureForID(id), nullptr);
        EXPECT_EQ(FindMetalTextureForID(id)->GetDescriptor().mipmapLevelCount, c.levels);
        ++id;
    }
}

TEST_F(TexturesMetalTest, VolumeUploadsFillEachLevelsDepthSlices)
{
    // RGB24 2 x 1 x 2 with two levels: slices (1, 2, 3)(4, 5, 6) and (7, 8, 9)(10, 11, 12), then level 1's one texel.
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Level 0 takes 2 x 1 x 2 texels of 3 bytes, 12 in all, and level 1 shrinks to a single texel,
    // which makes up the 15 bytes.
    UploadTexture3DMetal(7, rgb, 2, 1, 2, 3, 2);
    const mtl::TexturePtr texture = FindMetalTextureForID(7);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDescriptor().textureType, mtl::kTextureType3D);
    EXPECT_EQ(texture->GetDescriptor().depth, 2u);
    EXPECT_EQ(texture->GetPixelFormat(), mtl::kPixelFormatRGBA8Unorm);
    struct Case
    {
        uint32_t level, slice, width;
        std::vector<uint8_t> rgba;
    };
    for (const Case& c : {Case{0, 0, 2, {1, 2, 3, 255, 4, 5, 6, 255}}, Case{0, 1, 2, {7, 8, 9, 255, 10, 11, 12, 255}},
                          Case{1, 0, 1, {13, 14, 15, 255}}})
    {
        std::vector<uint8_t> bytes(c.rgba.size());
        ASSERT_TRUE(texture->GetBytes(c.level, c.slice, 0, 0, c.width, 1, bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, c.rgba) << c.level << " " << c.slice;
    }
    uint8_t none[4];
    // Depth halves along with the other sides, so level 1 has one slice and reading slice 1 must
    // be refused.
    EXPECT_FALSE(texture->GetBytes(1, 1, 0, 0, 1, 1, none, 4));

    // Another depth gets a new texture; the same shape writes into the one the ID has.
    UploadTexture3DMetal(7, rgb, 2, 1, 2, 3, 2);
    EXPECT_EQ(FindMetalTextureForID(7), texture);
    // Level 0 has four texels in both shapes, 2 x 1 x 2 and 1 x 1 x 4, so an equal amount of data
    // is not enough to keep the old texture.
    UploadTexture3DMetal(7, rgb, 1, 1, 4, 3, 1);
    ASSERT_NE(FindMetalTextureForID(7), nullptr);
    EXPECT_NE(FindMetalTextureForID(7), texture);
    EXPECT_EQ(FindMetalTextureForID(7)->GetDescriptor().depth, 4u);
}

TEST_F(TexturesMetalTest, SamplerStatesAreSharedPerSamplingParameters)
{
    TexturesMetal textures;
    const uint8_t texel[4] = {};
    for (TextureID id : {5, 6})
    {
        UploadTexture2DMetal(id, texel, 1, 1, 4, 1, 0);
        SetTextureSamplingParamsMetal(id, 2, 1, 1, 0, false);
    }
    const mtl::SamplerStatePtr shared = textures.GetSamplerState(*FindMetalTextureEntry(5));
    EXPECT_EQ(textures.GetSamplerState(*FindMetalTextureEntry(6)), shared);
    // An anisotropy of 0 is raised to 1 here, and the 20 further down is cut to 16, which keeps
    // the value within the range Metal accepts.
    EXPECT_EQ(shared->GetDescriptor().maxAnisotropy, 1u);
    EXPECT_EQ(shared->GetDescriptor().sAddressMode, mtl::kSamplerAddressModeClampToEdge);
    EXPECT_EQ(shared->GetDescriptor().minFilter, mtl::kSamplerMinMagFilterLinear);
    // Each row differs from the shared parameters in one value: filter, wrap, anisotropy or
    // mipmaps. That gives four new samplers beside the shared one, hence the count of 5 below.
    for (auto [filter, wrap, anisotropy, mipmaps] :
         {std::tuple{2, 1, 0, false}, {1, 0, 0, false}, {1, 1, 20, false}, {1, 1, 0, true}})
    {
        SetTextureSamplingParamsMetal(6, 2, filter, wrap, anisotropy, mipmaps);
        const mtl::SamplerStatePtr other = textures.GetSamplerState(*FindMetalTextureEntry(6));
        EXPECT_NE(other, shared);
        if (anisotropy == 20)
            EXPECT_EQ(other->GetDescriptor().maxAnisotropy, 16u);
    }
    EXPECT_EQ(textures.GetSamplerCount(), 5u);
    // Binding needs an entry.
    EXPECT_TRUE(textures.BindTexture(nullptr, 2, 0, 0, 5));
    // The result tells whether the ID has an entry, 5 having one and 33 none. A null encoder is
    // accepted for this.
    EXPECT_FALSE(textures.BindTexture(nullptr, 2, 0, 0, 33));
    // The placeholder: one 4x4 BGRA texture, bilinear and clamped.
    SetMetalPlaceholderTextureForID(7);
    SetMetalPlaceholderTextureForID(8);
    EXPECT_EQ(FindMetalTextureForID(7), FindMetalTextureForID(8));
    EXPECT_EQ(FindMetalTextureForID(7)->GetPixelFormat(), mtl::kPixelFormatBGRA8Unorm);
    EXPECT_EQ(FindMetalTextureEntry(8)->filter, 1);
    EXPECT_EQ(GetRenderTextureFormatMetal(0, true), 81u);
    EXPECT_EQ(GetRenderTextureFormatMetal(2, true), 115u);
    EXPECT_EQ(GetDepthFormatMetal(1), 252u);
    EXPECT_EQ(GetStencilFormatMetal(2), 253u);
    // Depth format 1 has no stencil part, so the answer is 0.
    EXPECT_EQ(GetStencilFormatMetal(1), 0u);
}

TEST_F(TexturesMetalTest, PvrtcTexelsAreDecodedWhenTheGpuSamplesThem)
{
    if (!mtl::Device::GpuAvailable())
        GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
    // 8x8 PVRTC 4 bits of arbitrary blocks, uploaded with no row pitch and drawn 1:1 into RGBA8.
    std::vector<uint8_t> data(32);
    // Four blocks of 8 bytes cover 8 x 8 texels at 4 bits. The byte values wrap at 256, as in 7 *
    // 37 + 11 = 270, which is stored as 14.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    UploadTexture2DMetal(9, data.data(), 8, 8, 33, 1, 0);
    const mtl::TexturePtr texture = FindMetalTextureForID(9);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetPixelFormat(), mtl::kPixelFormatPVRTC_RGBA_4BPP);
    std::vector<uint8_t> expected(8 * 8 * 4);
    // The CPU decoder gives the reference image that the drawn pixels must equal exactly.
    ASSERT_TRUE(DecompressPVRTC(data.data(), data.size(), 8, 8, false, expected.data(), 8));

    // The vertex function flips y for the coordinates: position (-1, 1) becomes (0, 0) and (1, -1)
    // becomes (1, 1), so the first row of texels lands in the first row of the target.
    const char* const source = R"(
using namespace metal;
struct VIn { float2 pos [[attribute(0)]]; };
struct VOut { float4 position [[position]]; float2 uv; };
vertex VOut v(VIn in [[stage_in]]) { VOut o; o.position = float4(in.pos, 0.0, 1.0); o.uv = in.pos * float2(0.5, -0.5) + 0.5; return o; }
fragment float4 f(VOut in [[stage_in]], texture2d<float> t [[texture(0)]], sampler s [[sampler(0)]]) { return t.sample(s, in.uv); }
)";
    std::string error;
    const mtl::LibraryPtr library = device->NewLibrary(source, &error);
    ASSERT_NE(library, nullptr) << error;
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunction("v");
    descriptor.fragmentFunction = library->NewFunction("f");
    descriptor.vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
    descriptor.vertexDescriptor->attributes[0] = {mtl::kVertexFormatFloat2, 0, 0};
    descriptor.vertexDescriptor->layouts[0] = {8, mtl::kVertexStepFunctionPerVertex, 1};
    const mtl::RenderPipelineStatePtr pipeline = device->NewRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << error;
    const mtl::TexturePtr target = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 8, 8, false));
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // As a strip, the corners form two triangles that cover the target, so each of its 64 pixels
    // is written by the draw.
    const float quad[] = {-1, 1, 1, 1, -1, -1, 1, -1};
    TexturesMetal textures;
    // Filter 0 is chosen over the linear 1, since an exact comparison allows no mixing of
    // neighbouring texels. The parameters must be set before the bind that picks the sampler from
    // them.
    SetTextureSamplingParamsMetal(9, 2, 0, 1, 0, false);
    mtl::CommandBufferPtr commands = device->NewCommandQueue()->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder(pass);
    encoder->SetRenderPipelineState(pipeline);
    encoder->SetVertexBytes(quad, sizeof(quad), 0);
    ASSERT_TRUE(textures.BindTexture(encoder.get(), 2, 0, 0, 9));
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
    // Metal requires an encoder to be ended before its command buffer is committed.
    encoder->EndEncoding();
    commands->Commit();
    std::vector<uint8_t> drawn(8 * 8 * 4);
    ASSERT_TRUE(target->GetBytes(0, 0, 0, 0, 8, 8, drawn.data(), 32));
    EXPECT_EQ(drawn, expected);
}
} // namespace

namespace
{
// Textures an upload made are counted in the allocation record at their top level's size (a third more
// with mipmaps) until they are deleted; a texture registered from elsewhere is not counted.
TEST_F(TexturesMetalTest, UploadedTexturesAreInTheAllocationRecordUntilDeleted)
{
    // The record can already hold bytes from elsewhere, so the checks compare differences from
    // this starting value.
    const size_t before = GetRegisteredAllocationSiteBytes();
    const std::vector<uint8_t> pixels(64 * 64 * 4 * 2, 9);
    UploadTexture2DMetal(1, pixels.data(), 64, 64, 4, 1, 0);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, size_t(64 * 64 * 4));
    // Seven levels take 64 down to 1. The record is an estimate, not the sum of the levels: 16384
    // * 1.33 is cut to 21790, while the chain itself has 21844 bytes.
    UploadTexture2DMetal(2, pixels.data(), 64, 64, 4, 7, 0);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, size_t(64 * 64 * 4) + size_t(64 * 64 * 4 * 1.33));
    // A re-upload into the same texture counts nothing more; one of another size replaces the record.
    UploadTexture2DMetal(1, pixels.data(), 64, 64, 4, 1, 0);
    // The new texture has one level, so the share for ID 2 falls from 21790 to 32 * 32 * 4 = 4096.
    UploadTexture2DMetal(2, pixels.data(), 32, 32, 4, 1, 0);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, size_t(64 * 64 * 4 + 32 * 32 * 4));
    SetMetalTextureForID(3, device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, 8, 8, false)));
    EXPECT_EQ(GetRegisteredAllocationSiteBytes() - before, size_t(64 * 64 * 4 + 32 * 32 * 4));
    DeleteTextureMetal(1);
    DeleteTextureMetal(2);
    DeleteTextureMetal(3);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before);
}

// Entries come from 4 KiB chunks: a chunk's slots are used before another chunk is made, a freed slot
// is the next one handed out, and every chunk goes with the pool.
TEST(TextureEntryPoolMetal, SlotsAreReusedBeforeAnotherChunkIsMade)
{
    // A slot has to hold a whole entry. Its size is a multiple of 16 so that neighbouring slots in
    // a chunk keep the same 16-byte alignment.
    static_assert(TextureEntryPoolMetal::kSlotBytes >= sizeof(TextureEntryMetal));
    static_assert(TextureEntryPoolMetal::kSlotBytes % 16 == 0);
    TextureEntryPoolMetal pool(kMemGfxDevice);
    std::vector<void*> slots;
    for (size_t i = 0; i < TextureEntryPoolMetal::kSlotsPerChunk; ++i)
        slots.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // A fresh chunk hands out its slots in rising order with no gaps between them.
    for (size_t i = 1; i < slots.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t*>(slots[i]) - static_cast<uint8_t*>(slots[i - 1]),
                  ptrdiff_t(TextureEntryPoolMetal::kSlotBytes));
    pool.Free(slots[5]);
    pool.Free(slots[9]);
    // Slots return last freed first: 9 was freed after 5 and comes back before it.
    EXPECT_EQ(pool.Allocate(), slots[9]);
    EXPECT_EQ(pool.Allocate(), slots[5]);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // Both freed slots are in use again and the first chunk is full, so one more request needs a
    // second chunk.
    void* next = pool.Allocate();
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    // A slot of the second chunk comes back to it, and slots of the first to the first.
    pool.Free(slots[0]);
    pool.Free(next);
    // The second chunk serves both requests, first the slot just freed and then the one after it.
    // With one free list for the whole pool the second request would return slots[0], which was
    // freed earlier.
    EXPECT_EQ(pool.Allocate(), next);
    EXPECT_EQ(pool.Allocate(), static_cast<uint8_t*>(next) + TextureEntryPoolMetal::kSlotBytes);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    // Most slots are still handed out here. Destroy releases the chunks anyway, so pointers into
    // them must not be used afterwards.
    pool.Destroy();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
}
} // namespace
