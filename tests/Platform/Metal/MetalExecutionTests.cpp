/*
 * Runs small rendering jobs through the mtl layer and checks the pixels, recorded commands and
 * callbacks that come out. Shader source is compiled into a library, whose functions and a vertex
 * layout make a pipeline; a queue then makes command buffers, and encoders record passes into them
 * one at a time until Commit submits the work. The fixture gives each test its own device and
 * queue, but the GPU thread is shared, so a test that blocks it must release it before waiting for
 * results. Readback returns raw texel bytes, so expected colours for BGRA targets are written blue
 * first.
 */
#include "Platform/Metal/Metal.h"
#include "Platform/Metal/GpuThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// A coloured triangle list: float2 position and a colour per vertex, a tint from a constant buffer whose
// members sit at the platform's offsets (a half and a packed float3 among them).
const char* const kColourSource = R"(
#include <metal_stdlib>
using namespace metal;

struct VertexIn
{
    float2 pos [[attribute(0)]];
    float4 color [[attribute(1)]];
};
struct VertexOut
{
    float4 position [[position]];
    float4 color;
};
struct Tint
{
    half scale;
    packed_float3 offset;
    float4 multiply;
};

vertex VertexOut colourVertex(VertexIn in [[stage_in]])
{
    VertexOut out;
    out.position = float4(in.pos, 0.5, 1.0);
    out.color = in.color;
    return out;
}

fragment float4 colourFragment(VertexOut in [[stage_in]], constant Tint& tint [[buffer(0)]])
{
    float4 c = in.color * tint.multiply * (float)tint.scale;
    c.rgb += tint.offset;
    return c;
}
)";

// Passes uv through unchanged, so a pixel depends only on the interpolated uv and on the texture
// and sampler bound at index 0. The attribute numbers must match the vertex descriptor in the
// test.
const char* const kTextureSource = R"(
#include <metal_stdlib>
using namespace metal;
struct VIn { float2 pos [[attribute(0)]]; float2 uv [[attribute(1)]]; };
struct VOut { float4 position [[position]]; float2 uv; };
vertex VOut texVertex(VIn in [[stage_in]])
{
    VOut out;
    out.position = float4(in.pos, 0.0, 1.0);
    out.uv = in.uv;
    return out;
}
fragment half4 texFragment(VOut in [[stage_in]], texture2d<float> tex [[texture(0)]], sampler smp [[sampler(0)]])
{
    return half4(tex.sample(smp, in.uv));
}
)";


// Samples a 3D texture with the quad's u across, v as depth.
const char* const kVolumeSource = R"(
#include <metal_stdlib>
using namespace metal;
struct VIn { float2 pos [[attribute(0)]]; float2 uv [[attribute(1)]]; };
struct VOut { float4 position [[position]]; float2 uv; };
vertex VOut volVertex(VIn in [[stage_in]])
{
    VOut out;
    out.position = float4(in.pos, 0.0, 1.0);
    out.uv = in.uv;
    return out;
}
fragment float4 volFragment(VOut in [[stage_in]], texture3d<float> tex [[texture(0)]], sampler smp [[sampler(0)]])
{
    return tex.sample(smp, float3(in.uv.x, 0.5, in.uv.y));
}
)";

// Four bytes without padding, so a 4-byte texel can be read straight into it. The names fit RGBA
// textures; after reading a BGRA texel, r holds blue and b holds red.
struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rgba.
// The casts print numbers where uint8_t would print characters.
void PrintTo(const Rgba& c, std::ostream* out)
{
    *out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// For results that are not whole 8-bit values: 0.25 is 63.75 and 0.5 is 127.5, which may round
// either way. Clears and saturated colours use the exact == instead.
bool Near(const Rgba& a, const Rgba& b, int tolerance = 2)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

class MetalExecution : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so no test sees the null queue
        // this leaves behind.
        if (!mtl::Device::GpuAvailable())
            GTEST_SKIP() << "no OpenGL ES context for the GPU stand-in";
        queue = device.NewCommandQueue();
    }

    // EXPECT only records the failure and carries on, so callers must check the result with
    // ASSERT_NE before using the library.
    mtl::LibraryPtr Compile(const char* source)
    {
        std::string error;
        mtl::LibraryPtr library = device.NewLibrary(source, &error);
        EXPECT_NE(library, nullptr) << error;
        return library;
    }

    mtl::TexturePtr Target(mtl::PixelFormat format, uint32_t width, uint32_t height)
    {
        return device.NewTexture(mtl::TextureDescriptor::Texture2D(format, width, height, false));
    }

    // Sets up colour attachment 0 alone; tests adjust the returned copy to load, resolve or add
    // depth and stencil. The clear colour is given as red, green, blue, alpha whatever the
    // texture's byte order: blue cleared into a BGRA target reads back as 255, 0, 0, 255.
    static mtl::RenderPassDescriptor ClearPass(const mtl::TexturePtr& target, double r, double g, double b, double a)
    {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = mtl::kLoadActionClear;
        pass.colorAttachments[0].storeAction = mtl::kStoreActionStore;
        pass.colorAttachments[0].clearColor[0] = r;
        pass.colorAttachments[0].clearColor[1] = g;
        pass.colorAttachments[0].clearColor[2] = b;
        pass.colorAttachments[0].clearColor[3] = a;
        return pass;
    }

    // Reads one texel of level 0, slice 0, for formats of 4 bytes a texel. Several tests call it
    // straight after Commit, so they rely on GetBytes to deliver the result of work already
    // submitted. A failed read is reported and gives zeros.
    static Rgba Pixel(const mtl::TexturePtr& texture, uint32_t x, uint32_t y)
    {
        Rgba c{};
        EXPECT_TRUE(texture->GetBytes(0, 0, x, y, 1, 1, &c, 4));
        return c;
    }

    mtl::Device device;
    mtl::CommandQueuePtr queue;
};

TEST_F(MetalExecution, ClearsAndDrawsWithConstantsAtPlatformOffsetsIntoBgra)
{
    mtl::LibraryPtr library = Compile(kColourSource);
    ASSERT_NE(library, nullptr);
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunction("colourVertex");
    descriptor.fragmentFunction = library->NewFunction("colourFragment");
    ASSERT_NE(descriptor.vertexFunction, nullptr);
    ASSERT_NE(descriptor.fragmentFunction, nullptr);
    EXPECT_EQ(library->NewFunction("missing"), nullptr);
    auto vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
    // The fields are format, byte offset and buffer index. The colour follows the two floats at
    // offset 8, and its bytes are normalised, so 200 reaches the shader as 200 / 255.
    vertexDescriptor->attributes[0] = {mtl::kVertexFormatFloat2, 0, 1};
    vertexDescriptor->attributes[1] = {mtl::kVertexFormatUChar4Normalized, 8, 1};
    // The stride of 12 is sizeof(Vertex), two floats and four bytes. Layout 1 belongs to the
    // vertex buffer bound at index 1 below.
    vertexDescriptor->layouts[1] = {12, mtl::kVertexStepFunctionPerVertex, 1};
    descriptor.vertexDescriptor = vertexDescriptor;
    descriptor.colorAttachments[0].pixelFormat = mtl::kPixelFormatBGRA8Unorm;
    std::string error;
    mtl::RenderPipelineStatePtr pipeline = device.NewRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << error;

    // A triangle over the top-left half of an 8x8 target (row 0 is the top).
    struct Vertex
    {
        float x, y;
        uint8_t rgba[4];
    };
    // The three corners share one colour, so interpolation cannot change it. The long edge runs
    // from top right to bottom left, which puts pixel (1, 1) inside and (7, 7) outside.
    const Vertex vertices[] = {{-1, 1, {200, 100, 0, 255}}, {1, 1, {200, 100, 0, 255}}, {-1, -1, {200, 100, 0, 255}}};
    // Tint: scale (half 0.5) at 0, packed offset at 4, multiply at 16.
    uint8_t tint[32] = {};
    const uint16_t half = 0x3800;
    std::memcpy(tint, &half, 2);
    const float offset[3] = {0.0f, 0.0f, 0.25f};
    // A packed_float3 is aligned to 4 bytes, so it starts right after the padded half and ends at
    // 16, where the float4 meets its own 16-byte alignment. A plain float3 would start at 16 and
    // push the multiply to 32.
    std::memcpy(tint + 4, offset, 12);
    const float multiply[4] = {1.0f, 1.0f, 1.0f, 2.0f};
    std::memcpy(tint + 16, multiply, 16);

    const mtl::TexturePtr target = Target(mtl::kPixelFormatBGRA8Unorm, 8, 8);
    mtl::CommandBufferPtr commands = queue->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder(ClearPass(target, 0.0, 0.0, 1.0, 1.0));
    ASSERT_NE(encoder, nullptr);
    // A command buffer has one open encoder at a time; asking for another before EndEncoding gives
    // null.
    EXPECT_EQ(commands->MakeBlitCommandEncoder(), nullptr);
    encoder->SetRenderPipelineState(pipeline);
    encoder->SetVertexBuffer(device.NewBuffer(vertices, sizeof(vertices)), 0, 1);
    encoder->SetFragmentBytes(tint, sizeof(tint), 0);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangle, 0, 3);
    encoder->EndEncoding();
    ASSERT_TRUE(commands->Commit());
    commands->WaitUntilCompleted();

    // Drawn: (200, 100, 0) * 0.5 + (0, 0, 0.25), alpha 1 * 2 * 0.5. Stored as B, G, R, A.
    uint8_t bgra[4];
    ASSERT_TRUE(target->GetBytes(0, 0, 1, 1, 1, 1, bgra, 4));
    // Blue comes from the offset alone: 0.25 * 255 = 63.75, stored as 64. The multiply's alpha of
    // 2 cancels the scale of 0.5; without it alpha would be near 128.
    EXPECT_TRUE(Near({bgra[2], bgra[1], bgra[0], bgra[3]}, {100, 50, 64, 255}))
        << int(bgra[2]) << " " << int(bgra[1]) << " " << int(bgra[0]) << " " << int(bgra[3]);
    // The cleared bottom-right corner: blue.
    ASSERT_TRUE(target->GetBytes(0, 0, 7, 7, 1, 1, bgra, 4));
    EXPECT_EQ((Rgba{bgra[0], bgra[1], bgra[2], bgra[3]}), (Rgba{255, 0, 0, 255}));

    // What was encoded stays readable.
    const std::vector<mtl::Command>& recorded = commands->GetCommands();
    // The six are the pass begin, the pipeline, the vertex buffer, the fragment bytes, the draw
    // and the pass end, which puts the draw at index 4.
    ASSERT_EQ(recorded.size(), 6u);
    EXPECT_EQ(recorded.front().kind, mtl::Command::kBeginRenderPass);
    EXPECT_EQ(recorded.front().pass->colorAttachments[0].loadAction, mtl::kLoadActionClear);
    EXPECT_EQ(recorded[4].kind, mtl::Command::kDraw);
    EXPECT_EQ(recorded.back().kind, mtl::Command::kEndRenderPass);

    // Passes of one command buffer, into the same target one after another and in between into another:
    // each pass's load action applies to what the one before it left.
    const mtl::TexturePtr other = Target(mtl::kPixelFormatBGRA8Unorm, 8, 8);
    commands = queue->MakeCommandBuffer();
    // This white must be gone at the end: the next pass clears the same target to black, so pixel
    // (7, 7) is expected black.
    commands->MakeRenderCommandEncoder(ClearPass(target, 1.0, 1.0, 1.0, 1.0))->EndEncoding();
    encoder = commands->MakeRenderCommandEncoder(ClearPass(target, 0.0, 0.0, 0.0, 1.0));
    encoder->SetRenderPipelineState(pipeline);
    encoder->SetVertexBuffer(device.NewBuffer(vertices, sizeof(vertices)), 0, 1);
    encoder->SetFragmentBytes(tint, sizeof(tint), 0);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangle, 0, 3);
    encoder->EndEncoding();
    commands->MakeRenderCommandEncoder(ClearPass(other, 0.0, 1.0, 0.0, 1.0))->EndEncoding();
    mtl::RenderPassDescriptor load = ClearPass(target, 1.0, 0.0, 0.0, 1.0);
    // The descriptor still holds a red clear colour, which a loading pass has to ignore; if it
    // cleared, both pixels checked in this target would be red.
    load.colorAttachments[0].loadAction = mtl::kLoadActionLoad;
    commands->MakeRenderCommandEncoder(load)->EndEncoding();
    ASSERT_TRUE(commands->Commit());
    // The second value serves as both x and y. Expected bytes are in memory order, so the drawn
    // colour 100, 50, 64 appears as 64, 50, 100.
    for (auto [texture, x, expected] : {std::tuple{target, 1u, Rgba{64, 50, 100, 255}},
                                        std::tuple{target, 7u, Rgba{0, 0, 0, 255}},
                                        std::tuple{other, 7u, Rgba{0, 255, 0, 255}}})
    {
        ASSERT_TRUE(texture->GetBytes(0, 0, x, x, 1, 1, bgra, 4));
        EXPECT_TRUE(Near({bgra[0], bgra[1], bgra[2], bgra[3]}, expected))
            << x << ": " << int(bgra[0]) << " " << int(bgra[1]) << " " << int(bgra[2]) << " " << int(bgra[3]);
    }
}

TEST_F(MetalExecution, SamplesUploadedTexturesThroughSamplerStatesAndCopiesRegions)
{
    mtl::LibraryPtr library = Compile(kTextureSource);
    ASSERT_NE(library, nullptr);
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunction("texVertex");
    descriptor.fragmentFunction = library->NewFunction("texFragment");
    auto vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
    vertexDescriptor->attributes[0] = {mtl::kVertexFormatFloat2, 0, 0};
    // Position and uv are interleaved in buffer 0: two floats each, so uv starts at byte 8 and a
    // vertex takes 16.
    vertexDescriptor->attributes[1] = {mtl::kVertexFormatFloat2, 8, 0};
    vertexDescriptor->layouts[0] = {16, mtl::kVertexStepFunctionPerVertex, 1};
    descriptor.vertexDescriptor = vertexDescriptor;
    std::string error;
    mtl::RenderPipelineStatePtr pipeline = device.NewRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << error;

    // A 2x2 source: red, green on the top row; blue, white below.
    const mtl::TexturePtr source = Target(mtl::kPixelFormatRGBA8Unorm, 2, 2);
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(source->ReplaceRegion(0, 0, 0, 0, 2, 2, texels, 8));
    // A 2x2 region at (1, 1) would reach past the edge of a 2x2 texture, and the next call names
    // level 1 of a texture that has one level. Both are refused whole, and the colours checked
    // later show that the first upload is intact.
    EXPECT_FALSE(source->ReplaceRegion(0, 0, 1, 1, 2, 2, texels, 8));
    EXPECT_FALSE(source->ReplaceRegion(1, 0, 0, 0, 1, 1, texels, 4));

    // A full-screen quad as a strip, uv (0, 0) at the top left.
    const float quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
    mtl::SamplerDescriptor nearest;
    const mtl::TexturePtr target = Target(mtl::kPixelFormatRGBA8Unorm, 4, 4);
    mtl::CommandBufferPtr commands = queue->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder(ClearPass(target, 0, 0, 0, 0));
    encoder->SetRenderPipelineState(pipeline);
    encoder->SetVertexBytes(quad, sizeof(quad), 0);
    encoder->SetFragmentTexture(source, 0);
    // With nearest filtering a texel covers a 2x2 block of the 4x4 target: the centre of pixel (3,
    // 3) is at uv 0.875, inside the second texel on both axes, so it is pure white.
    encoder->SetFragmentSamplerState(device.NewSamplerState(nearest), 0);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
    encoder->EndEncoding();
    // Then copy the drawn top-left quarter into a second texture.
    const mtl::TexturePtr copy = Target(mtl::kPixelFormatRGBA8Unorm, 2, 2);
    mtl::BlitCommandEncoderPtr blit = commands->MakeBlitCommandEncoder();
    ASSERT_NE(blit, nullptr);
    // The source region starts at (2, 2) and is 2x2, the block drawn from the white texel, and it
    // lands at (0, 0) of the copy. That is why the copy's pixel (1, 1) is white.
    blit->CopyFromTexture(target, 0, 0, 2, 2, 2, 2, copy, 0, 0, 0, 0);
    blit->EndEncoding();
    ASSERT_TRUE(commands->Commit());
    commands->WaitUntilCompleted();

    EXPECT_EQ(Pixel(target, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(target, 3, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(target, 0, 3), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(target, 3, 3), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(copy, 1, 1), (Rgba{255, 255, 255, 255}));
}

TEST_F(MetalExecution, VolumeTexturesUploadSampleAndTakeCopiesPerSlice)
{
    // Only uncompressed colour formats can be 3D; other textures keep a depth of 1.
    mtl::TextureDescriptor volume;
    volume.textureType = mtl::kTextureType3D;
    volume.pixelFormat = mtl::kPixelFormatRGBA8Unorm;
    volume.width = 2;
    volume.height = 1;
    volume.depth = 2;
    for (mtl::PixelFormat format : {mtl::kPixelFormatDepth32Float, mtl::kPixelFormatETC2_RGB8})
    {
        // Only the format differs from the descriptor that is accepted further down, so a null
        // result is down to the format.
        mtl::TextureDescriptor refused = volume;
        refused.pixelFormat = format;
        EXPECT_EQ(device.NewTexture(refused), nullptr) << format;
    }
    mtl::TextureDescriptor deep2D = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 2, 2, false);
    deep2D.depth = 2;
    EXPECT_EQ(device.NewTexture(deep2D), nullptr);
    mtl::TextureDescriptor mipmapped = volume;
    mipmapped.mipmapLevelCount = 2;
    const mtl::TexturePtr levels = device.NewTexture(mipmapped);
    ASSERT_NE(levels, nullptr);
    // Depth halves with each level like width and height: two slices at level 0, one at level 1.
    // Slice 1 of level 1 therefore does not exist, and the upload to it below is refused.
    EXPECT_EQ(levels->GetSliceCount(0), 2u);
    EXPECT_EQ(levels->GetSliceCount(1), 1u);
    const uint8_t one[4] = {1, 2, 3, 4};
    EXPECT_TRUE(levels->ReplaceRegion(1, 0, 0, 0, 1, 1, one, 4));
    EXPECT_FALSE(levels->ReplaceRegion(1, 1, 0, 0, 1, 1, one, 4));

    // Slice 0: red, green; slice 1: blue, white.
    const mtl::TexturePtr source = device.NewTexture(volume);
    ASSERT_NE(source, nullptr);
    const uint8_t front[] = {255, 0, 0, 255, 0, 255, 0, 255};
    const uint8_t back[] = {0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(source->ReplaceRegion(0, 0, 0, 0, 2, 1, front, 8));
    // Slices are uploaded one by one, chosen by the second argument. With a depth of 2 the valid
    // numbers are 0 and 1, so the next call with 2 is refused.
    ASSERT_TRUE(source->ReplaceRegion(0, 1, 0, 0, 2, 1, back, 8));
    EXPECT_FALSE(source->ReplaceRegion(0, 2, 0, 0, 2, 1, back, 8));

    mtl::LibraryPtr library = Compile(kVolumeSource);
    ASSERT_NE(library, nullptr);
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunction("volVertex");
    descriptor.fragmentFunction = library->NewFunction("volFragment");
    auto vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
    vertexDescriptor->attributes[0] = {mtl::kVertexFormatFloat2, 0, 0};
    vertexDescriptor->attributes[1] = {mtl::kVertexFormatFloat2, 8, 0};
    vertexDescriptor->layouts[0] = {16, mtl::kVertexStepFunctionPerVertex, 1};
    descriptor.vertexDescriptor = vertexDescriptor;
    std::string error;
    mtl::RenderPipelineStatePtr pipeline = device.NewRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << error;

    // The shader uses v as depth, so the target's top half shows slice 0 and the bottom half slice
    // 1: row 0 has v = 0.125, row 3 has v = 0.875, and the slices meet at 0.5.
    const float quad[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
    const mtl::TexturePtr target = Target(mtl::kPixelFormatRGBA8Unorm, 4, 4);
    mtl::CommandBufferPtr commands = queue->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder(ClearPass(target, 0, 0, 0, 0));
    encoder->SetRenderPipelineState(pipeline);
    encoder->SetVertexBytes(quad, sizeof(quad), 0);
    encoder->SetFragmentTexture(source, 0);
    encoder->SetFragmentSamplerState(device.NewSamplerState(mtl::SamplerDescriptor{}), 0);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
    encoder->EndEncoding();
    // The drawn top-left pixel (red) into slice 1 at (1, 0) of the volume.
    mtl::BlitCommandEncoderPtr blit = commands->MakeBlitCommandEncoder();
    // Writes into the texture that the pass before it sampled. The order counts: pixel (3, 3) must
    // still show the white that this copy replaces with red.
    blit->CopyFromTexture(target, 0, 0, 0, 0, 1, 1, source, 1, 0, 1, 0);
    blit->EndEncoding();
    ASSERT_TRUE(commands->Commit());
    commands->WaitUntilCompleted();

    EXPECT_EQ(Pixel(target, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(target, 3, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(target, 0, 3), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(target, 3, 3), (Rgba{255, 255, 255, 255}));
    uint8_t slice[8] = {};
    // In slice 1 the left texel is still blue and only the right one became red; slice 0, read
    // after it, keeps its green, so the copy stayed within one slice.
    ASSERT_TRUE(source->GetBytes(0, 1, 0, 0, 2, 1, slice, 8));
    EXPECT_EQ((Rgba{slice[0], slice[1], slice[2], slice[3]}), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ((Rgba{slice[4], slice[5], slice[6], slice[7]}), (Rgba{255, 0, 0, 255}));
    ASSERT_TRUE(source->GetBytes(0, 0, 0, 0, 2, 1, slice, 8));
    EXPECT_EQ((Rgba{slice[4], slice[5], slice[6], slice[7]}), (Rgba{0, 255, 0, 255}));
}

TEST_F(MetalExecution, DepthAndSeparateStencilTexturesTestFragments)
{
    // The vertex's z goes out with w = 1, so it is the fragment's depth as it stands, and the
    // colour is one constant for the whole draw.
    const char* const source = R"(
using namespace metal;
struct VIn { float3 pos [[attribute(0)]]; };
struct VOut { float4 position [[position]]; };
struct Colour { float4 value; };
vertex VOut flatVertex(VIn in [[stage_in]]) { VOut out; out.position = float4(in.pos, 1.0); return out; }
fragment float4 flatFragment(VOut in [[stage_in]], constant Colour& colour [[buffer(0)]]) { return colour.value; }
)";
    mtl::LibraryPtr library = Compile(source);
    ASSERT_NE(library, nullptr);
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunction("flatVertex");
    descriptor.fragmentFunction = library->NewFunction("flatFragment");
    auto vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
    vertexDescriptor->attributes[0] = {mtl::kVertexFormatFloat3, 0, 0};
    vertexDescriptor->layouts[0] = {12, mtl::kVertexStepFunctionPerVertex, 1};
    descriptor.vertexDescriptor = vertexDescriptor;
    std::string error;
    mtl::RenderPipelineStatePtr pipeline = device.NewRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << error;

    const mtl::TexturePtr target = Target(mtl::kPixelFormatRGBA8Unorm, 4, 4);
    const mtl::TexturePtr depth = Target(mtl::kPixelFormatDepth32Float, 4, 4);
    const mtl::TexturePtr stencil = Target(mtl::kPixelFormatStencil8, 4, 4);
    ASSERT_NE(stencil, nullptr);
    mtl::RenderPassDescriptor pass = ClearPass(target, 0, 0, 0, 1);
    pass.depthAttachment.texture = depth;
    pass.depthAttachment.loadAction = mtl::kLoadActionClear;
    // Depth 1.0 is the farthest value, so with the Less comparison the first draw at 0.5 passes
    // wherever it covers.
    pass.depthAttachment.clearDepth = 1.0;
    pass.stencilAttachment.texture = stencil;
    pass.stencilAttachment.loadAction = mtl::kLoadActionClear;
    // The stencil has to be stored because a later command buffer loads it.
    pass.stencilAttachment.storeAction = mtl::kStoreActionStore;

    // Builds a full-height strip at one depth. In clip space -1 to 0 is the left half, pixels 0
    // and 1 of the 4-pixel target, and 0 to 1 is the right half.
    auto quad = [](float z, float left, float right) {
        return std::vector<float>{left, 1, z, right, 1, z, left, -1, z, right, -1, z};
    };
    mtl::DepthStencilDescriptor writeDepthAndStencil;
    writeDepthAndStencil.depthCompareFunction = mtl::kCompareFunctionLess;
    writeDepthAndStencil.depthWriteEnabled = true;
    writeDepthAndStencil.frontFaceStencil.depthStencilPassOperation = mtl::kStencilOperationReplace;
    // The back face gets the same settings, so the result does not depend on the winding of the
    // quads.
    writeDepthAndStencil.backFaceStencil = writeDepthAndStencil.frontFaceStencil;
    mtl::DepthStencilDescriptor stencilEqual;
    // Lets a fragment through where the stored value equals the encoder's current reference, so
    // this one state serves for every reference value tested below.
    stencilEqual.frontFaceStencil.stencilCompareFunction = mtl::kCompareFunctionEqual;
    stencilEqual.backFaceStencil = stencilEqual.frontFaceStencil;

    mtl::CommandBufferPtr commands = queue->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder(pass);
    encoder->SetRenderPipelineState(pipeline);
    // Red at depth 0.5 over the left half, writing stencil 1 there.
    encoder->SetDepthStencilState(device.NewDepthStencilState(writeDepthAndStencil));
    // The reference belongs to the encoder and not to the state object, so it can change between
    // draws while the state stays bound.
    encoder->SetStencilReferenceValue(1);
    const std::vector<float> left = quad(0.5f, -1, 0);
    encoder->SetVertexBytes(left.data(), left.size() * 4, 0);
    const float red[4] = {1, 0, 0, 1};
    encoder->SetFragmentBytes(red, 16, 0);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
    // Green behind it (depth 0.75) over everything: only the right half passes the depth test.
    const std::vector<float> full = quad(0.75f, -1, 1);
    encoder->SetVertexBytes(full.data(), full.size() * 4, 0);
    const float green[4] = {0, 1, 0, 1};
    encoder->SetFragmentBytes(green, 16, 0);
    // The right half passes and gets stencil 2. On the left 0.75 is not less than 0.5, so the draw
    // fails there and the 1 written before must remain.
    encoder->SetStencilReferenceValue(2);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
    // Blue in front of everything, where the stencil holds 1 (the left half) only.
    encoder->SetDepthStencilState(device.NewDepthStencilState(stencilEqual));
    encoder->SetStencilReferenceValue(1);
    const std::vector<float> front = quad(0.0f, -1, 1);
    encoder->SetVertexBytes(front.data(), front.size() * 4, 0);
    const float blue[4] = {0, 0, 1, 1};
    encoder->SetFragmentBytes(blue, 16, 0);
    // Limits the blue draw to the top two rows, so the bottom left keeps its red although its
    // stencil matches.
    encoder->SetScissorRect({0, 0, 4, 2});
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
    encoder->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();

    EXPECT_EQ(Pixel(target, 0, 0), (Rgba{0, 0, 255, 255}));   // stencil 1, inside the scissor
    EXPECT_EQ(Pixel(target, 0, 3), (Rgba{255, 0, 0, 255}));   // stencil 1, outside the scissor
    EXPECT_EQ(Pixel(target, 3, 0), (Rgba{0, 255, 0, 255}));   // stencil 2

    // The stored stencil is loaded by a later pass with another depth texture.
    mtl::RenderPassDescriptor later = pass;
    later.colorAttachments[0].loadAction = mtl::kLoadActionLoad;
    // A depth texture not used before shows that the stencil is loaded from its own texture, not
    // from whatever was kept beside the first depth texture.
    later.depthAttachment.texture = Target(mtl::kPixelFormatDepth32Float, 4, 4);
    later.stencilAttachment.loadAction = mtl::kLoadActionLoad;
    commands = queue->MakeCommandBuffer();
    encoder = commands->MakeRenderCommandEncoder(later);
    encoder->SetRenderPipelineState(pipeline);
    encoder->SetDepthStencilState(device.NewDepthStencilState(stencilEqual));
    // Reference 2 matches the right half. The draw reaches row 3, so the scissor set on the
    // earlier encoder does not carry over to this one.
    encoder->SetStencilReferenceValue(2);
    encoder->SetVertexBytes(front.data(), front.size() * 4, 0);
    const float white[4] = {1, 1, 1, 1};
    encoder->SetFragmentBytes(white, 16, 0);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
    encoder->EndEncoding();
    commands->Commit();
    EXPECT_EQ(Pixel(target, 3, 3), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(target, 0, 3), (Rgba{255, 0, 0, 255}));

    // Passes that share the depth and stencil textures in other pairs, or take the stencil alone, each
    // see what was last stored into the stencil they load: the first one holds 1 on the left and 2 on
    // the right, a second one drawn with the first depth texture 3 on the right.
    auto drawPass = [&](const mtl::TexturePtr& depthTexture, const mtl::TexturePtr& stencilTexture, bool loadStencil,
                        const mtl::DepthStencilDescriptor& state, uint32_t reference, const std::vector<float>& where,
                        const float* colour) {
        // The colour is cleared to black in this helper, so a pixel the stencil test rejects reads
        // as black and not as a leftover of the pass before.
        mtl::RenderPassDescriptor next = ClearPass(target, 0, 0, 0, 1);
        next.depthAttachment.texture = depthTexture;
        next.depthAttachment.loadAction = mtl::kLoadActionClear;
        next.stencilAttachment.texture = stencilTexture;
        next.stencilAttachment.loadAction = loadStencil ? mtl::kLoadActionLoad : mtl::kLoadActionClear;
        next.stencilAttachment.storeAction = mtl::kStoreActionStore;
        // Each call uses and commits its own command buffer, so what it loads must have come
        // through the textures and not from state within one buffer.
        mtl::CommandBufferPtr buffer = queue->MakeCommandBuffer();
        mtl::RenderCommandEncoderPtr passEncoder = buffer->MakeRenderCommandEncoder(next);
        passEncoder->SetRenderPipelineState(pipeline);
        passEncoder->SetDepthStencilState(device.NewDepthStencilState(state));
        passEncoder->SetStencilReferenceValue(reference);
        passEncoder->SetVertexBytes(where.data(), where.size() * 4, 0);
        passEncoder->SetFragmentBytes(colour, 16, 0);
        passEncoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
        passEncoder->EndEncoding();
        buffer->Commit();
    };
    mtl::DepthStencilDescriptor replaceStencil;
    replaceStencil.frontFaceStencil.depthStencilPassOperation = mtl::kStencilOperationReplace;
    replaceStencil.backFaceStencil = replaceStencil.frontFaceStencil;
    const mtl::TexturePtr secondStencil = Target(mtl::kPixelFormatStencil8, 4, 4);
    // Clears the second stencil and writes 3 on the right half. It uses the first depth texture,
    // which until now was paired with the first stencil.
    drawPass(depth, secondStencil, false, replaceStencil, 3, quad(0.5f, 0, 1), white);
    const mtl::TexturePtr otherDepth = later.depthAttachment.texture;
    const Rgba black{0, 0, 0, 255};
    // Each row loads a stencil, draws over the whole target and expects colour only where the
    // stored value equals the reference. The first row returns to the first stencil just after its
    // depth texture served the second, so stencil values left beside the depth would colour the
    // wrong pixels. The fifth row has no depth texture at all.
    for (auto [depthTexture, stencilTexture, reference, colour, left, right] :
         {std::tuple{depth, stencil, 1u, red, Rgba{255, 0, 0, 255}, black},
          std::tuple{otherDepth, stencil, 2u, green, black, Rgba{0, 255, 0, 255}},
          std::tuple{depth, secondStencil, 3u, blue, black, Rgba{0, 0, 255, 255}},
          std::tuple{depth, stencil, 2u, green, black, Rgba{0, 255, 0, 255}},
          std::tuple{mtl::TexturePtr(), stencil, 1u, blue, Rgba{0, 0, 255, 255}, black},
          std::tuple{otherDepth, secondStencil, 3u, red, black, Rgba{255, 0, 0, 255}}})
    {
        drawPass(depthTexture, stencilTexture, true, stencilEqual, reference, full, colour);
        EXPECT_EQ(Pixel(target, 0, 1), left) << "stencil reference " << reference;
        EXPECT_EQ(Pixel(target, 3, 1), right) << "stencil reference " << reference;
    }

    // Passes of one command buffer into the same pair keep the stencil in the depth image between them:
    // each still loads what the one before stored, one that does not store leaves the stored stencil as
    // it was, and a pass with the stencil alone sees it. Left 4, right 6; the third pass writes 7
    // everywhere without storing it.
    const mtl::TexturePtr thirdStencil = Target(mtl::kPixelFormatStencil8, 4, 4);
    mtl::CommandBufferPtr buffer = queue->MakeCommandBuffer();
    // The state and colour are borrowed pointers and must outlive the encode call; the vertices
    // are held by value because they are often built on the spot.
    struct Draw
    {
        const mtl::DepthStencilDescriptor* state;
        uint32_t reference;
        std::vector<float> where;
        const float* colour;
    };
    // Only records a pass into whatever buffer currently refers to; nothing runs until that buffer
    // is committed, so several calls make several passes of one command buffer.
    auto encode = [&](const mtl::TexturePtr& depthTexture, bool loadStencil, mtl::StoreAction store,
                      const std::vector<Draw>& draws) {
        mtl::RenderPassDescriptor next = ClearPass(target, 0, 0, 0, 1);
        next.depthAttachment.texture = depthTexture;
        next.depthAttachment.loadAction = mtl::kLoadActionClear;
        next.stencilAttachment.texture = thirdStencil;
        next.stencilAttachment.loadAction = loadStencil ? mtl::kLoadActionLoad : mtl::kLoadActionClear;
        next.stencilAttachment.storeAction = store;
        mtl::RenderCommandEncoderPtr passEncoder = buffer->MakeRenderCommandEncoder(next);
        passEncoder->SetRenderPipelineState(pipeline);
        for (const Draw& draw : draws)
        {
            passEncoder->SetDepthStencilState(device.NewDepthStencilState(*draw.state));
            passEncoder->SetStencilReferenceValue(draw.reference);
            passEncoder->SetVertexBytes(draw.where.data(), draw.where.size() * 4, 0);
            passEncoder->SetFragmentBytes(draw.colour, 16, 0);
            passEncoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, 4);
        }
        passEncoder->EndEncoding();
    };
    encode(depth, false, mtl::kStoreActionStore, {{&replaceStencil, 4, quad(0.5f, -1, 0), white}});
    // Loads the 4 written on the left and adds 6 on the right; clearing here would lose the 4 that
    // the last pass looks for.
    encode(depth, true, mtl::kStoreActionStore, {{&replaceStencil, 6, quad(0.5f, 0, 1), white}});
    // Covers everything with 7 but does not store it. If the 7 leaked into the next pass, neither
    // reference 4 nor 6 would match and both pixels would be black.
    encode(depth, true, mtl::kStoreActionDontCare, {{&replaceStencil, 7, full, white}});
    encode(nullptr, true, mtl::kStoreActionStore, {{&stencilEqual, 4, full, red}, {&stencilEqual, 6, full, green}});
    buffer->Commit();
    EXPECT_EQ(Pixel(target, 0, 1), (Rgba{255, 0, 0, 255})) << "stencil 4 on the left";
    EXPECT_EQ(Pixel(target, 3, 1), (Rgba{0, 255, 0, 255})) << "stencil 6 on the right";
    // The next command buffer loads what the last pass of this one stored.
    buffer = queue->MakeCommandBuffer();
    // The lambda holds buffer by reference, so after the assignment above this pass goes into the
    // new command buffer.
    encode(otherDepth, true, mtl::kStoreActionStore, {{&stencilEqual, 6, full, blue}});
    buffer->Commit();
    EXPECT_EQ(Pixel(target, 0, 1), black);
    EXPECT_EQ(Pixel(target, 3, 1), (Rgba{0, 0, 255, 255}));
}

TEST_F(MetalExecution, MultisampleResolveMipmapsAndPackedFormats)
{
    const char* const source = R"(
using namespace metal;
struct VIn { float2 pos [[attribute(0)]]; };
struct VOut { float4 position [[position]]; };
vertex VOut v(VIn in [[stage_in]]) { VOut out; out.position = float4(in.pos, 0.0, 1.0); return out; }
fragment half4 f(VOut in [[stage_in]]) { return half4(1.0h, 0.5h, 0.0h, 1.0h); }
)";
    mtl::LibraryPtr library = Compile(source);
    ASSERT_NE(library, nullptr);
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunction("v");
    descriptor.fragmentFunction = library->NewFunction("f");
    auto vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
    vertexDescriptor->attributes[0] = {mtl::kVertexFormatFloat2, 0, 0};
    vertexDescriptor->layouts[0] = {8, mtl::kVertexStepFunctionPerVertex, 1};
    descriptor.vertexDescriptor = vertexDescriptor;
    // The pipeline's sample count has to agree with the texture it draws into, which has 4 samples
    // as well.
    descriptor.sampleCount = 4;
    std::string error;
    mtl::RenderPipelineStatePtr pipeline = device.NewRenderPipelineState(descriptor, &error);
    ASSERT_NE(pipeline, nullptr) << error;

    mtl::TextureDescriptor multisample = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 4, 4, false);
    multisample.textureType = mtl::kTextureType2DMultisample;
    multisample.sampleCount = 4;
    const mtl::TexturePtr samples = device.NewTexture(multisample);
    // Mipmapped, so the 4x4 image has levels of 4, 2 and 1 pixels; level 2 is the single texel
    // read at the end.
    const mtl::TexturePtr resolved = device.NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 4, 4, true));
    mtl::RenderPassDescriptor pass = ClearPass(samples, 0, 0, 0, 1);
    pass.colorAttachments[0].resolveTexture = resolved;
    // Resolving averages the four samples of a pixel into the resolve texture, which is where the
    // test reads the result.
    pass.colorAttachments[0].storeAction = mtl::kStoreActionMultisampleResolve;
    // A triangle whose diagonal crosses pixel centres gives partial coverage there.
    const float triangle[] = {-1, 1, 1, 1, -1, -1};
    mtl::CommandBufferPtr commands = queue->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = commands->MakeRenderCommandEncoder(pass);
    encoder->SetRenderPipelineState(pipeline);
    encoder->SetVertexBytes(triangle, sizeof(triangle), 0);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangle, 0, 3);
    encoder->EndEncoding();
    mtl::BlitCommandEncoderPtr blit = commands->MakeBlitCommandEncoder();
    // Has to follow the render pass, since the smaller levels are computed from the level 0 that
    // the resolve fills.
    blit->GenerateMipmaps(resolved);
    blit->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();

    EXPECT_TRUE(Near(Pixel(resolved, 0, 0), {255, 128, 0, 255}));
    EXPECT_EQ(Pixel(resolved, 3, 3), (Rgba{0, 0, 0, 255}));
    const Rgba edge = Pixel(resolved, 3, 0);   // the diagonal: some samples covered, not all
    EXPECT_GT(edge.r, 0);
    EXPECT_LT(edge.r, 255);
    // The 1x1 level averages the image: half of it is orange.
    Rgba top{};
    ASSERT_TRUE(resolved->GetBytes(2, 0, 0, 0, 1, 1, &top, 4));
    // Six pixels are fully covered and four lie on the diagonal. If those count half, coverage is
    // 8 of 16, giving 128 and 64. Their true share depends on the sample positions, between 6 and
    // 10 of 16 or about 96 to 159 in red, hence the tolerance of 40.
    EXPECT_TRUE(Near(top, {128, 64, 0, 255}, 40)) << int(top.r);

    // Packed 16-bit texels survive an upload and a GPU copy (first-named channel in the lowest bits).
    for (mtl::PixelFormat format : {mtl::kPixelFormatABGR4Unorm, mtl::kPixelFormatB5G6R5Unorm})
    {
        const mtl::TexturePtr packed = Target(format, 2, 1);
        const mtl::TexturePtr other = Target(format, 2, 1);
        // The four nibbles of 0x1234 all differ, so a channel swapped on the way through a
        // 4-bit-per-channel format changes the value.
        const uint16_t values[2] = {0x1234, 0xF00F};
        ASSERT_TRUE(packed->ReplaceRegion(0, 0, 0, 0, 2, 1, values, 4));
        mtl::CommandBufferPtr copy = queue->MakeCommandBuffer();
        mtl::BlitCommandEncoderPtr copier = copy->MakeBlitCommandEncoder();
        copier->CopyFromTexture(packed, 0, 0, 0, 0, 2, 1, other, 0, 0, 0, 0);
        copier->EndEncoding();
        copy->Commit();
        uint16_t back[2] = {};
        ASSERT_TRUE(other->GetBytes(0, 0, 0, 0, 2, 1, back, 4));
        EXPECT_EQ(back[0], values[0]) << format;
        EXPECT_EQ(back[1], values[1]) << format;
    }
}

TEST_F(MetalExecution, CompletionHandlersRunInOrderAndCanBeHeld)
{
    std::vector<int> order;
    std::mutex mutex;
    std::vector<mtl::CommandBufferPtr> buffers;
    // Held before the first commit, so no completion can get through before the checks below.
    queue->SetCompletionHeld(true);
    for (int i = 0; i < 3; ++i)
    {
        mtl::CommandBufferPtr buffer = queue->MakeCommandBuffer();
        // The index is captured by value because the handler runs after the loop has moved on. The
        // vector and mutex are captured by reference, since handlers may run on another thread
        // while this one looks at the vector.
        buffer->AddCompletedHandler([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        });
        ASSERT_TRUE(buffer->Commit());
        buffers.push_back(buffer);
    }
    // These waits must return although completions are held, or the test would hang here. They
    // cover the GPU work; the handlers and IsCompleted stay back until the hold is lifted.
    for (const mtl::CommandBufferPtr& buffer : buffers)
        buffer->WaitUntilCompleted();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(order.empty());
    }
    EXPECT_FALSE(buffers[0]->IsCompleted());
    queue->SetCompletionHeld(false);
    // Waits for the released handlers to finish, which is why the order can be compared afterwards
    // without taking the mutex.
    mtl::Device::WaitForIdle();
    for (const mtl::CommandBufferPtr& buffer : buffers)
        EXPECT_TRUE(buffer->IsCompleted());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// The layer has a few drawables: while all are out, the next waits until the command buffer presenting
// one has run and let it go, and then hands its texture out again; the first frames' textures are reused
// for as long as the drawable size stays.
TEST_F(MetalExecution, LayerReusesItsFewDrawablesOnceTheFramesPresentingThemRan)
{
    mtl::MetalLayer layer;
    layer.device = std::make_shared<mtl::Device>();
    layer.drawableWidth = 8;
    layer.drawableHeight = 8;
    // The GPU thread waits until the frames below are committed.
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    // The lock is already taken, so this job blocks the GPU thread and the frames committed below
    // queue up behind it. All drawables are then out at once.
    mtl::gpu::Post([&gate] { std::lock_guard<std::mutex> wait(gate); });
    std::vector<const mtl::Texture*> textures;
    std::vector<std::shared_ptr<std::atomic<bool>>> ran;
    for (size_t frame = 0; frame < mtl::MetalLayer::kMaximumDrawableCount; ++frame)
    {
        mtl::DrawablePtr drawable = layer.NextDrawable();
        ASSERT_NE(drawable, nullptr);
        // Taken before the drawable is moved away. The raw pointer serves only to compare
        // addresses later.
        textures.push_back(drawable->GetTexture().get());
        mtl::CommandBufferPtr buffer = queue->MakeCommandBuffer();
        buffer->MakeRenderCommandEncoder(ClearPass(drawable->GetTexture(), 0, 1, 0, 1))->EndEncoding();
        // Moving hands over the test's own reference; a copy kept here would keep the drawable in
        // use and stop the layer from giving it out again.
        buffer->PresentDrawable(std::move(drawable));
        ran.push_back(std::make_shared<std::atomic<bool>>(false));
        // The handler gets its own copy of the shared pointer, because the vector may move its
        // elements as it grows.
        buffer->AddCompletedHandler([flag = ran.back()] { flag->store(true); });
        ASSERT_TRUE(buffer->Commit());
    }
    // Must come before NextDrawable, which waits for a frame to finish; with the gate still closed
    // no frame could.
    closed.unlock();
    const mtl::DrawablePtr next = layer.NextDrawable();
    ASSERT_NE(next, nullptr);
    const auto reused = std::find(textures.begin(), textures.end(), next->GetTexture().get());
    ASSERT_NE(reused, textures.end()) << "a fourth texture while three frames were in flight";
    // Flags and textures are stored in the same order, so the index of the reused texture finds
    // the frame that presented it, and that frame must have completed.
    EXPECT_TRUE(ran[size_t(reused - textures.begin())]->load());
    EXPECT_TRUE(Near(Pixel(next->GetTexture(), 7, 7), Rgba{0, 255, 0, 255}));

    // Held drawables are not handed out again: with all of them held the layer gives up.
    std::vector<mtl::DrawablePtr> held{next};
    // The list starts with the drawable just obtained and is filled up to the limit.
    while (held.size() < mtl::MetalLayer::kMaximumDrawableCount)
        held.push_back(layer.NextDrawable());
    for (const mtl::DrawablePtr& drawable : held)
        ASSERT_NE(drawable, nullptr);
    // With no frame pending that could return a drawable, the call has to give up with null and
    // not wait for ever.
    EXPECT_EQ(layer.NextDrawable(), nullptr);
    // A new size makes new textures once the old ones come back.
    held.pop_back();
    layer.drawableWidth = 4;
    const mtl::DrawablePtr resized = layer.NextDrawable();
    ASSERT_NE(resized, nullptr);
    // The size is compared when a drawable is handed out: the one just given back was 8 wide, and
    // the layer now asks for 4.
    EXPECT_EQ(resized->GetTexture()->GetWidth(), 4u);
}

TEST_F(MetalExecution, PipelinesRefuseFunctionsThatDoNotFit)
{
    mtl::LibraryPtr library = Compile(kColourSource);
    ASSERT_NE(library, nullptr);
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunction("colourVertex");
    descriptor.fragmentFunction = library->NewFunction("colourFragment");
    std::string error;
    // No vertex descriptor for the function's attributes.
    EXPECT_EQ(device.NewRenderPipelineState(descriptor, &error), nullptr);
    // The message has to name the missing attribute; colourVertex reads attributes 0 and 1, and no
    // layout describes them.
    EXPECT_NE(error.find("attribute 0"), std::string::npos) << error;
    // A fragment function in the vertex slot.
    descriptor.vertexFunction = library->NewFunction("colourFragment");
    EXPECT_EQ(device.NewRenderPipelineState(descriptor, &error), nullptr);
    // A source that leaves the subset fails as a compiler would, with the line.
    EXPECT_EQ(device.NewLibrary("kernel void k() {}", &error), nullptr);
    // Calling rfind from position 0 can match only at the start, so this tests that the message
    // begins with the source name and line.
    EXPECT_EQ(error.rfind("program_source:1: error:", 0), 0u) << error;
}
} // namespace

namespace
{
// A layer's view is shown each presented drawable once its command buffer has run, on the GPU's thread,
// with what the buffer drew in it; a layer without a view shows nothing, and a buffer presenting the
// drawable that is never committed does not show it.
TEST_F(MetalExecution, PresentedDrawablesAreShownToTheLayersViewAfterTheyRan)
{
    mtl::MetalLayer layer;
    layer.device = std::make_shared<mtl::Device>();
    layer.drawableWidth = 4;
    layer.drawableHeight = 2;
    std::vector<Rgba> shown;
    std::vector<bool> onGpuThread;
    // Runs on the GPU thread and appends without a lock, so the test reads the two vectors only
    // before the commit or after waiting. Calling Pixel here also means that readback must work on
    // that thread.
    layer.show = [&](const mtl::TexturePtr& texture) {
        onGpuThread.push_back(mtl::gpu::OnGpuThread());
        shown.push_back(Pixel(texture, 3, 1));
    };
    const mtl::DrawablePtr drawable = layer.NextDrawable();
    ASSERT_NE(drawable, nullptr);
    const mtl::CommandBufferPtr buffer = queue->MakeCommandBuffer();
    mtl::RenderCommandEncoderPtr encoder = buffer->MakeRenderCommandEncoder(ClearPass(drawable->GetTexture(), 0, 1, 0, 1));
    encoder->EndEncoding();
    buffer->PresentDrawable(drawable);
    // PresentDrawable merely records the request; nothing may be shown before the buffer is
    // committed and has run.
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(buffer->Commit());
    buffer->WaitUntilCompleted();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(onGpuThread[0]);
    // BGRA bytes of green.
    EXPECT_TRUE(Near(shown[0], Rgba{0, 255, 0, 255})) << int(shown[0].r) << " " << int(shown[0].g);

    const mtl::CommandBufferPtr uncommitted = queue->MakeCommandBuffer();
    uncommitted->PresentDrawable(layer.NextDrawable());
    // Removed only after the first buffer has finished, so the GPU thread is not using the
    // callback while it changes.
    layer.show = nullptr;
    const mtl::CommandBufferPtr withoutView = queue->MakeCommandBuffer();
    withoutView->PresentDrawable(layer.NextDrawable());
    ASSERT_TRUE(withoutView->Commit());
    withoutView->WaitUntilCompleted();
    // One count covers both cases: neither the uncommitted buffer nor the one presented without a
    // view added to the single image shown before.
    EXPECT_EQ(shown.size(), 1u);
}
} // namespace
