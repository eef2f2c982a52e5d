/*
 * Checks that StateCachesMetal shares state objects by content and builds pipelines and
 * depth-stencil states that match their keys. Descriptions go in first and come back as shared
 * pointers; the blend, depth and stencil pointers then become parts of the keys for the two larger
 * lookups. The fixture supplies a compiled shader pair and a matching vertex layout, and has to
 * register the program device before compiling because the compile calls take no device.
 */
#include "Runtime/GfxDevice/Metal/StateCachesMetal.h"

#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/VertexDescriptorsMetal.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const char* const kSource = R"(
using namespace metal;
struct VIn { float3 pos [[attribute(0)]]; };
struct VOut { float4 position [[position]]; };
vertex VOut v(VIn in [[stage_in]]) { VOut o; o.position = float4(in.pos, 1.0); return o; }
fragment half4 f(VOut in [[stage_in]]) { return half4(1.0h); }
)";

class StateCachesMetalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_shared<mtl::Device>(false);
        SetMetalProgramDevice(device);
        vertex.reset(CreateGpuProgramMetalFromSource(GpuProgramMetal::kStageVertex, kSource, "v"));
        fragment.reset(CreateGpuProgramMetalFromSource(GpuProgramMetal::kStageFragment, kSource, "f"));
        layout.descriptor = std::make_shared<mtl::VertexDescriptor>();
        // Attribute 0 is three floats at offset 0 of buffer 1, matching the float3 the vertex
        // function reads. The stride of 12 is 3 floats at 4 bytes.
        layout.descriptor->attributes[0] = {mtl::kVertexFormatFloat3, 0, 1};
        layout.descriptor->layouts[1] = {12, mtl::kVertexStepFunctionPerVertex, 1};
    }
    void TearDown() override { SetMetalProgramDevice(nullptr); }

    // The key borrows raw pointers to the fixture's programs and layout, so it must not outlive
    // them. Tests start from this valid key and change single fields.
    PipelineKeyMetal Key(const DeviceBlendState* blend, bool depthWrite) const
    {
        PipelineKeyMetal key;
        key.vertexProgram = vertex.get();
        key.fragmentProgram = fragment.get();
        key.vertexDescriptor = &layout;
        key.blendState = blend;
        key.colorFormats[0] = mtl::kPixelFormatBGRA8Unorm;
        key.depthFormat = mtl::kPixelFormatDepth32Float;
        key.sampleCount = 1;
        key.depthWrite = depthWrite;
        return key;
    }

    mtl::DevicePtr device;
    std::unique_ptr<GpuProgramMetal> vertex;
    std::unique_ptr<GpuProgramMetal> fragment;
    VertexDescriptorEntryMetal layout;
};

TEST_F(StateCachesMetalTest, StateObjectsAreSharedByContent)
{
    StateCachesMetal caches(device);
    GfxBlendState blend;
    const DeviceBlendState* first = caches.CreateBlendState(blend);
    EXPECT_EQ(caches.CreateBlendState(blend), first);
    // The same struct at the same address goes in again with one field changed, so a new pointer
    // shows that matching is by content.
    blend.renderTargetWriteMask = 7;
    EXPECT_NE(caches.CreateBlendState(blend), first);
    GfxStencilState stencil;
    EXPECT_EQ(caches.CreateStencilState(stencil), caches.CreateStencilState(stencil));
    stencil.passBack = 2;
    EXPECT_NE(caches.CreateStencilState(stencil), caches.CreateStencilState(GfxStencilState()));
    GfxRasterState raster;
    EXPECT_EQ(caches.CreateRasterState(raster), caches.CreateRasterState(raster));
    EXPECT_EQ(caches.CreateDepthState(GfxDepthState()), caches.CreateDepthState(GfxDepthState()));
}

TEST_F(StateCachesMetalTest, PipelinesTakeBlendingFormatsAndDepthWriteFromTheirKey)
{
    StateCachesMetal caches(device);
    GfxBlendState masked;
    // The write mask is the one field changed from the defaults. Blending is still expected to be
    // on, with factors one and zero that leave the source colour as it is.
    masked.renderTargetWriteMask = 7;
    const DeviceBlendState* blend = caches.CreateBlendState(masked);
    const mtl::RenderPipelineStatePtr pipeline = caches.GetPipelineState(Key(blend, true), 1);
    ASSERT_NE(pipeline, nullptr);
    const mtl::RenderPipelineColorAttachmentDescriptor& attachment = pipeline->GetDescriptor().colorAttachments[0];
    EXPECT_TRUE(attachment.blendingEnabled);
    EXPECT_EQ(attachment.sourceRGBBlendFactor, mtl::kBlendFactorOne);
    EXPECT_EQ(attachment.destinationRGBBlendFactor, mtl::kBlendFactorZero);
    EXPECT_EQ(attachment.writeMask, 7u);
    EXPECT_EQ(pipeline->GetDescriptor().depthAttachmentPixelFormat, mtl::kPixelFormatDepth32Float);
    // An equal key returns the pipeline already built, while a change of depthWrite alone makes a
    // second one: three lookups, two pipelines.
    EXPECT_EQ(caches.GetPipelineState(Key(blend, true), 1), pipeline);
    EXPECT_NE(caches.GetPipelineState(Key(blend, false), 1), pipeline);
    EXPECT_EQ(caches.GetPipelineCount(), 2u);

    // Alpha blending through the factor table; a placeholder target gets no format and no blending.
    GfxBlendState alpha;
    alpha.srcBlend = 5;
    alpha.dstBlend = 10;
    PipelineKeyMetal blended = Key(caches.CreateBlendState(alpha), true);
    // The key has one blend state for both targets, so an unblended attachment 1 beside a blended
    // attachment 0 shows that the format is looked at per target.
    blended.colorFormats[1] = 0;
    const mtl::RenderPipelineStatePtr two = caches.GetPipelineState(blended, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetDescriptor().colorAttachments[0].sourceRGBBlendFactor, mtl::kBlendFactorSourceAlpha);
    EXPECT_EQ(two->GetDescriptor().colorAttachments[0].destinationRGBBlendFactor, mtl::kBlendFactorOneMinusSourceAlpha);
    EXPECT_EQ(two->GetDescriptor().colorAttachments[1].pixelFormat, mtl::kPixelFormatInvalid);
    EXPECT_FALSE(two->GetDescriptor().colorAttachments[1].blendingEnabled);

    // A pipeline that cannot be built stays cached as null, its error printed on the console once.
    PipelineKeyMetal broken = Key(blend, true);
    // The vertex function takes its input through stage_in, which Metal cannot link without a
    // vertex descriptor, so building this pipeline has to fail.
    broken.vertexDescriptor = nullptr;
    ConsoleCapture console;
    EXPECT_EQ(caches.GetPipelineState(broken, 1), nullptr);
    // The count is taken after the failed build and must not move on the second lookup. With the
    // single console line, this shows that the null came from the cache and no rebuild was tried.
    const size_t count = caches.GetPipelineCount();
    EXPECT_EQ(caches.GetPipelineState(broken, 1), nullptr);
    EXPECT_EQ(caches.GetPipelineCount(), count);
    EXPECT_EQ(console.LinesContaining("Metal: Error creating pipeline state: "), 1);
    EXPECT_TRUE(console.Reports().empty());
}

TEST_F(StateCachesMetalTest, DepthStencilStatesAreLabelledAndSwapFacesOnOldSystems)
{
    StateCachesMetal caches(device);
    GfxDepthState writing;
    GfxDepthState reading;
    reading.depthWrite = false;
    GfxStencilState stencil;
    stencil.funcFront = 3;   // equal
    stencil.passFront = 2;   // replace
    stencil.funcBack = 0;    // off
    DepthStencilKeyMetal key;
    key.depthState = caches.CreateDepthState(writing);
    key.stencilState = caches.CreateStencilState(stencil);
    const mtl::DepthStencilStatePtr first = caches.GetDepthStencilState(key);
    // Labels are numbered from 0 in order of creation within one cache, so the first state built
    // here gets #0.
    EXPECT_EQ(first->GetDescriptor().label, "DepthState_#0");
    EXPECT_TRUE(first->GetDescriptor().depthWriteEnabled);
    EXPECT_EQ(first->GetDescriptor().depthCompareFunction, mtl::kCompareFunctionLessEqual);
    EXPECT_EQ(first->GetDescriptor().frontFaceStencil.stencilCompareFunction, mtl::kCompareFunctionEqual);
    EXPECT_EQ(first->GetDescriptor().frontFaceStencil.depthStencilPassOperation, mtl::kStencilOperationReplace);
    EXPECT_EQ(first->GetDescriptor().backFaceStencil, mtl::StencilDescriptor());
    EXPECT_EQ(caches.GetDepthStencilState(key), first);

    DepthStencilKeyMetal readKey = key;
    readKey.depthState = caches.CreateDepthState(reading);
    EXPECT_FALSE(caches.GetDepthStencilState(readKey)->GetDescriptor().depthWriteEnabled);
    DepthStencilKeyMetal inverted = key;
    // The second argument is left at its default here, and the faces stay where they are. The flag
    // is still part of the key, so this lookup creates another state.
    inverted.invertProjection = 1;
    EXPECT_EQ(caches.GetDepthStencilState(inverted)->GetDescriptor().frontFaceStencil.stencilCompareFunction,
              mtl::kCompareFunctionEqual);
    DepthStencilKeyMetal invertedOld = inverted;
    invertedOld.stencilState = caches.CreateStencilState(GfxStencilState(stencil));
    // A second cache is used because the first already holds a state for this key. Passing false
    // moves the front settings to the back face, and the front gets the empty description that the
    // back had.
    StateCachesMetal oldSystem(device);
    const mtl::DepthStencilStatePtr swapped = oldSystem.GetDepthStencilState(invertedOld, false);
    EXPECT_EQ(swapped->GetDescriptor().backFaceStencil.stencilCompareFunction, mtl::kCompareFunctionEqual);
    EXPECT_EQ(swapped->GetDescriptor().frontFaceStencil, mtl::StencilDescriptor());
    DepthStencilKeyMetal fourth = key;
    fourth.stencilState = nullptr;
    // States #0 to #2 went to key, readKey and inverted. The repeated lookup of key took no
    // number, nor did the one made in oldSystem, so this is #3. A null stencil state is accepted.
    EXPECT_EQ(caches.GetDepthStencilState(fourth)->GetDescriptor().label, "DepthState_#3");

    EXPECT_EQ(PrimitiveTypeToMetal(2), mtl::kPrimitiveTypeTriangle);
    EXPECT_EQ(PrimitiveTypeToMetal(5), mtl::kPrimitiveTypePoint);
    EXPECT_EQ(BlendOperationToMetal(12), mtl::kBlendOperationAdd);
    EXPECT_EQ(CompareFunctionToMetal(0), mtl::kCompareFunctionAlways);
    EXPECT_EQ(CullModeToMetal(2), mtl::kCullModeBack);
}
} // namespace
