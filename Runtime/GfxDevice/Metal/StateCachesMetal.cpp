/*
 * Turns engine render state into Metal state objects and keeps each result for reuse. The Create
 * methods intern a description and return a stable address. Callers put those addresses into
 * pipeline and depth-stencil keys, so equal settings lead to equal keys. The two Get methods look
 * the key up first and, on a miss, translate the engine values through the tables here, build the
 * object and store it. A program's address is part of the pipeline key, so ForgetProgram has to
 * run when that program is destroyed.
 */
#include "Runtime/GfxDevice/Metal/StateCachesMetal.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/VertexDescriptorsMetal.h"

#include <cstdio>
#include <string>

namespace
{
// The descriptions compared byte for byte have no padding.
static_assert(sizeof(GfxBlendState) == 9 && sizeof(GfxDepthState) == 2 && sizeof(GfxStencilState) == 11);

// Returns the address of the one stored object with this content, adding it on first use. The
// address can serve as a handle because std::map never moves its nodes when others are inserted; a
// container that relocates its elements would leave dangling pointers inside the keys.
template<class Map, class Desc>
const typename Map::mapped_type* Intern(Map& map, const Desc& key)
{
    const Desc& description = key;
    auto found = map.find(key);
    if (found == map.end())
    {
        typename Map::mapped_type object{};
        object.sourceState = description;
        found = map.emplace(key, object).first;
    }
    return &found->second;
}

// Comparison and operations are chosen per face, but the engine state has a single read mask and a
// single write mask, which both faces share.
mtl::StencilDescriptor StencilFace(const GfxStencilState& state, bool front)
{
    mtl::StencilDescriptor face;
    face.stencilCompareFunction = CompareFunctionToMetal(front ? state.funcFront : state.funcBack);
    face.stencilFailureOperation = StencilOperationToMetal(front ? state.failFront : state.failBack);
    face.depthFailureOperation = StencilOperationToMetal(front ? state.zFailFront : state.zFailBack);
    face.depthStencilPassOperation = StencilOperationToMetal(front ? state.passFront : state.passBack);
    face.readMask = state.readMask;
    face.writeMask = state.writeMask;
    return face;
}
} // namespace

// Values 0 and 2 both become triangle lists, so vertices drawn with topology 2 must already be
// ordered as separate triangles.
mtl::PrimitiveType PrimitiveTypeToMetal(int topology)
{
    static const mtl::PrimitiveType kTable[] = {mtl::kPrimitiveTypeTriangle, mtl::kPrimitiveTypeTriangleStrip,
                                                mtl::kPrimitiveTypeTriangle, mtl::kPrimitiveTypeLine,
                                                mtl::kPrimitiveTypeLineStrip, mtl::kPrimitiveTypePoint};
    return topology >= 0 && topology < 6 ? kTable[topology] : mtl::kPrimitiveTypeTriangle;
}

mtl::BlendOperation BlendOperationToMetal(int operation)
{
    static const mtl::BlendOperation kTable[] = {mtl::kBlendOperationAdd, mtl::kBlendOperationSubtract,
                                                 mtl::kBlendOperationReverseSubtract, mtl::kBlendOperationMin,
                                                 mtl::kBlendOperationMax};
    // The engine's logical operations (5-20) have no counterpart.
    return operation >= 0 && operation < 5 ? kTable[operation] : mtl::kBlendOperationAdd;
}

// The table follows the engine's numbering, so its order must not be changed to match Metal's
// enum. For example, ordinary alpha blending is source 5 (source alpha) with destination 10 (one
// minus source alpha).
mtl::BlendFactor BlendFactorToMetal(int factor)
{
    static const mtl::BlendFactor kTable[] = {
        mtl::kBlendFactorZero,
        mtl::kBlendFactorOne,
        mtl::kBlendFactorDestinationColor,
        mtl::kBlendFactorSourceColor,
        mtl::kBlendFactorOneMinusDestinationColor,
        mtl::kBlendFactorSourceAlpha,
        mtl::kBlendFactorOneMinusSourceColor,
        mtl::kBlendFactorDestinationAlpha,
        mtl::kBlendFactorOneMinusDestinationAlpha,
        mtl::kBlendFactorSourceAlphaSaturated,
        mtl::kBlendFactorOneMinusSourceAlpha,
    };
    return factor >= 0 && factor < 11 ? kTable[factor] : mtl::kBlendFactorZero;
}

// Both 0 and 8 give Always. For stencil, GetDepthStencilState treats 0 as "test off" before it
// gets here; for depth, 0 simply always passes.
mtl::CompareFunction CompareFunctionToMetal(int function)
{
    static const mtl::CompareFunction kTable[] = {
        mtl::kCompareFunctionAlways, mtl::kCompareFunctionNever,        mtl::kCompareFunctionLess,
        mtl::kCompareFunctionEqual,  mtl::kCompareFunctionLessEqual,    mtl::kCompareFunctionGreater,
        mtl::kCompareFunctionNotEqual, mtl::kCompareFunctionGreaterEqual, mtl::kCompareFunctionAlways,
    };
    return function >= 0 && function < 9 ? kTable[function] : mtl::kCompareFunctionAlways;
}

mtl::StencilOperation StencilOperationToMetal(int operation)
{
    static const mtl::StencilOperation kTable[] = {
        mtl::kStencilOperationKeep,           mtl::kStencilOperationZero,         mtl::kStencilOperationReplace,
        mtl::kStencilOperationIncrementClamp, mtl::kStencilOperationDecrementClamp, mtl::kStencilOperationInvert,
        mtl::kStencilOperationIncrementWrap,  mtl::kStencilOperationDecrementWrap,
    };
    return operation >= 0 && operation < 8 ? kTable[operation] : mtl::kStencilOperationKeep;
}

// Any value other than 1 or 2 disables culling.
mtl::CullMode CullModeToMetal(int mode)
{
    return mode == 1 ? mtl::kCullModeFront : mode == 2 ? mtl::kCullModeBack : mtl::kCullModeNone;
}

const DeviceBlendState* StateCachesMetal::CreateBlendState(const GfxBlendState& state)
{
    return Intern(m_Blend, state);
}

const DeviceDepthState* StateCachesMetal::CreateDepthState(const GfxDepthState& state)
{
    return Intern(m_Depth, state);
}

const DeviceStencilState* StateCachesMetal::CreateStencilState(const GfxStencilState& state)
{
    return Intern(m_Stencil, state);
}

// The slope is compared by its bytes, so 0.0 and -0.0 give two handles, while a NaN slope still
// finds its own entry.
const DeviceRasterState* StateCachesMetal::CreateRasterState(const GfxRasterState& state)
{
    return Intern(m_Raster, state);
}

// The colour count is not part of the key and counts only on the miss that builds the pipeline, so
// a given key must come with the same count each time.
mtl::RenderPipelineStatePtr StateCachesMetal::GetPipelineState(const PipelineKeyMetal& key, int colourCount)
{
    if (const auto found = m_Pipelines.find(key); found != m_Pipelines.end())
        return found->second;
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.depthAttachmentPixelFormat = mtl::PixelFormat(key.depthFormat);
    descriptor.stencilAttachmentPixelFormat = mtl::PixelFormat(key.stencilFormat);
    // A zero-filled key has sample count 0, which is raised to 1 here.
    descriptor.sampleCount = uint32_t(std::max(key.sampleCount, 1));
    for (int i = 0; i < std::min(colourCount, 4); ++i)
    {
        mtl::RenderPipelineColorAttachmentDescriptor& attachment = descriptor.colorAttachments[size_t(i)];
        attachment.pixelFormat = mtl::PixelFormat(key.colorFormats[i]);
        // Without a blend state, or with no format in this slot, the attachment keeps the
        // descriptor's default blending and write mask.
        if (key.blendState == nullptr || key.colorFormats[i] == 0)
            continue;
        const GfxBlendState& blend = key.blendState->sourceState;
        // Factors One (1) and Zero (0) with operation Add (0) give source * 1 + destination * 0,
        // which is the source itself, so blending can stay off. The mask must also be 15: with 7
        // the result is the same but some channels are held back, so the full path below has to
        // set the mask.
        const bool opaque = blend.srcBlend == 1 && blend.dstBlend == 0 && blend.srcBlendAlpha == 1 &&
                            blend.dstBlendAlpha == 0 && blend.blendOp == 0 && blend.blendOpAlpha == 0 &&
                            blend.renderTargetWriteMask == 15;
        if (opaque)
            continue;
        attachment.blendingEnabled = true;
        attachment.rgbBlendOperation = BlendOperationToMetal(blend.blendOp);
        attachment.alphaBlendOperation = BlendOperationToMetal(blend.blendOpAlpha);
        attachment.sourceRGBBlendFactor = BlendFactorToMetal(blend.srcBlend);
        attachment.sourceAlphaBlendFactor = BlendFactorToMetal(blend.srcBlendAlpha);
        attachment.destinationRGBBlendFactor = BlendFactorToMetal(blend.dstBlend);
        attachment.destinationAlphaBlendFactor = BlendFactorToMetal(blend.dstBlendAlpha);
        attachment.writeMask = blend.renderTargetWriteMask;
    }
    // Both stages are asked for the same fog variant, so their functions are chosen as a matching
    // pair.
    descriptor.vertexFunction = GpuProgramMetal::GetFunctionForFogMode(key.vertexProgram, key.fogVariant);
    descriptor.fragmentFunction = GpuProgramMetal::GetFunctionForFogMode(key.fragmentProgram, key.fogVariant);
    if (key.vertexDescriptor != nullptr)
        descriptor.vertexDescriptor = key.vertexDescriptor->descriptor;
    std::string error;
    mtl::RenderPipelineStatePtr pipeline;
    if (m_Device != nullptr)
        pipeline = m_Device->NewRenderPipelineState(descriptor, &error);
    else
        error = "no Metal device";
    // Printed once per key: the failed result is cached. The stand-in's error is one text, the
    // description; it gives no separate failure reason.
    if (pipeline == nullptr)
        PrintConsole("Metal: Error creating pipeline state: %s\n%s\n", error.c_str(), "");
    m_Pipelines.emplace(key, pipeline);
    return pipeline;
}

// The platform flag is not part of the key: the first call for a key decides the face order that
// later calls get back, so the flag must stay constant for the life of the cache.
mtl::DepthStencilStatePtr StateCachesMetal::GetDepthStencilState(const DepthStencilKeyMetal& key, bool systemAtLeast81)
{
    if (const auto found = m_DepthStencils.find(key); found != m_DepthStencils.end())
        return found->second;
    // A face whose comparison is 0 (test off) has no stencil descriptor: the default passes and keeps.
    mtl::StencilDescriptor front;
    mtl::StencilDescriptor back;
    // The test is on the raw engine value because translation would turn 0 into Always, and the
    // face's operations would then still run: a pass operation of Replace would write stencil
    // although the test is off.
    if (key.stencilState != nullptr && key.stencilState->sourceState.funcFront != 0)
        front = StencilFace(key.stencilState->sourceState, true);
    if (key.stencilState != nullptr && key.stencilState->sourceState.funcBack != 0)
        back = StencilFace(key.stencilState->sourceState, false);
    mtl::DepthStencilDescriptor descriptor;
    // Without a depth state the descriptor keeps its default comparison and write setting.
    if (key.depthState != nullptr)
    {
        descriptor.depthCompareFunction = CompareFunctionToMetal(key.depthState->sourceState.depthFunc);
        descriptor.depthWriteEnabled = key.depthState->sourceState.depthWrite;
    }
    // Example: on an earlier system with invertProjection 1, the engine's back settings go to
    // Metal's front face and the front settings to its back face. If either condition is missing,
    // the order is kept.
    const bool swap = !systemAtLeast81 && key.invertProjection != 0;
    descriptor.frontFaceStencil = swap ? back : front;
    descriptor.backFaceStencil = swap ? front : back;
    char label[32];
    // The number is the cache size before insertion, so the first state is 0. Entries are never
    // removed, so no number repeats. The 12-character prefix, at most 11 characters of int and the
    // terminator fit in 32.
    std::snprintf(label, sizeof(label), "DepthState_#%i", int(m_DepthStencils.size()));
    descriptor.label = label;
    // With no device, a plain object holding the descriptor is returned and cached, whereas
    // GetPipelineState returns null in that case.
    mtl::DepthStencilStatePtr state =
        m_Device != nullptr ? m_Device->NewDepthStencilState(descriptor) : std::make_shared<mtl::DepthStencilState>(descriptor);
    m_DepthStencils.emplace(key, state);
    return state;
}

// Scans every pipeline key, since the map is not ordered for lookup by fragment program. Null is
// turned away because it would match each key that has an empty program slot.
void StateCachesMetal::ForgetProgram(const GpuProgramMetal* program)
{
    if (program == nullptr)
        return;
    // Cached failures go too, so a new program at the same address gets its own attempt at a
    // pipeline. Depth-stencil keys hold no program and need no such pass.
    std::erase_if(m_Pipelines, [program](const auto& entry) {
        return entry.first.vertexProgram == program || entry.first.fragmentProgram == program;
    });
}
