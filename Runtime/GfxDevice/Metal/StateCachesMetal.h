#pragma once

// The Metal device's state objects and caches: Metal bakes blending, attachment formats, the vertex
// layout and the functions into immutable pipeline states, and depth and stencil settings into
// depth-stencil states, while the engine sets blend, depth, stencil and raster state separately. Engine
// state objects are deduplicated by content (the stored object's address is the handle); pipeline and
// depth-stencil states are made once per key of those handles. Nothing is evicted.
//
// Used by the thread that owns the device only.

#include "Platform/Metal/Metal.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>
#include <cstring>
#include <map>

class GpuProgramMetal;
struct VertexDescriptorEntryMetal;

// Zero-filled before it is built; equal when all bytes are equal.
struct PipelineKeyMetal
{
    GpuProgramMetal* vertexProgram;
    GpuProgramMetal* fragmentProgram;
    const VertexDescriptorEntryMetal* vertexDescriptor;
    const DeviceBlendState* blendState;
    uint64_t colorFormats[4];
    uint64_t depthFormat;
    uint64_t stencilFormat;
    int32_t fogVariant;
    int32_t sampleCount;
    uint8_t depthWrite;
    uint8_t hasStencil;

    PipelineKeyMetal() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};

struct DepthStencilKeyMetal
{
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    uint8_t invertProjection;

    DepthStencilKeyMetal() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};

// For keys without padding, or whose padding the constructor zeroes.
template<class T>
struct BytewiseLessMetal
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// The raster description has padding after its first byte: compared field by field.
struct RasterStateLessMetal
{
    bool operator()(const GfxRasterState& a, const GfxRasterState& b) const
    {
        if (a.cullMode != b.cullMode)
            return a.cullMode < b.cullMode;
        if (a.depthBias != b.depthBias)
            return a.depthBias < b.depthBias;
        return std::memcmp(&a.slopeScaledDepthBias, &b.slopeScaledDepthBias, sizeof(float)) < 0;
    }
};

// Translation tables, engine value to Metal value (unknown values give the first entry's kind).
mtl::PrimitiveType PrimitiveTypeToMetal(int engineTopology);
mtl::BlendOperation BlendOperationToMetal(int operation);
mtl::BlendFactor BlendFactorToMetal(int factor);
mtl::CompareFunction CompareFunctionToMetal(int function);
mtl::StencilOperation StencilOperationToMetal(int operation);
mtl::CullMode CullModeToMetal(int mode);

class StateCachesMetal
{
public:
    explicit StateCachesMetal(mtl::DevicePtr device) : m_Device(std::move(device)) {}

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state);
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state);
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state);
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state);

    // colourCount: the active colour surfaces (up to 4). Null when the pipeline cannot be made; the
    // failure is printed once and cached.
    mtl::RenderPipelineStatePtr GetPipelineState(const PipelineKeyMetal& key, int colourCount);
    // systemAtLeast81: the platform version flag; earlier versions swap the faces under an inverted
    // projection.
    mtl::DepthStencilStatePtr GetDepthStencilState(const DepthStencilKeyMetal& key, bool systemAtLeast81 = true);

    // Drops the pipelines made with the program, which is being destroyed: another program may come at its
    // address.
    void ForgetProgram(const GpuProgramMetal* program);

    size_t GetPipelineCount() const { return m_Pipelines.size(); }
    size_t GetDepthStencilCount() const { return m_DepthStencils.size(); }

private:
    mtl::DevicePtr m_Device;
    std::map<GfxBlendState, DeviceBlendState, BytewiseLessMetal<GfxBlendState>> m_Blend;
    std::map<GfxDepthState, DeviceDepthState, BytewiseLessMetal<GfxDepthState>> m_Depth;
    std::map<GfxStencilState, DeviceStencilState, BytewiseLessMetal<GfxStencilState>> m_Stencil;
    std::map<GfxRasterState, DeviceRasterState, RasterStateLessMetal> m_Raster;
    std::map<PipelineKeyMetal, mtl::RenderPipelineStatePtr, BytewiseLessMetal<PipelineKeyMetal>> m_Pipelines;
    std::map<DepthStencilKeyMetal, mtl::DepthStencilStatePtr, BytewiseLessMetal<DepthStencilKeyMetal>> m_DepthStencils;
};
