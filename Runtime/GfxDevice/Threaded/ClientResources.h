#pragma once
// The records the device client hands out in place of the real device's objects. The caller keeps the
// record as its handle at once; the real object is stored into it by the real device (when the client
// forwards) or later by the render thread (when the client writes commands). Fields the render thread
// writes are read by the main thread only after a later reply, or only passed back in later commands,
// which the render thread executes in order.

#include "Runtime/Graphics/Device/GPUSkinningInfo.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include <cstdint>
#include <memory>
#include <vector>

class VBO;
namespace Prismel
{
class PropertySheet;
}

// One per distinct state description and client; the record never moves, so its address is the handle.
template<class Description, class RealState>
struct ClientStateRecord
{
    Description description;
    RealState* real = nullptr;
};
using ClientBlendRecord = ClientStateRecord<GfxBlendState, DeviceBlendState>;
using ClientDepthRecord = ClientStateRecord<GfxDepthState, DeviceDepthState>;
using ClientStencilRecord = ClientStateRecord<GfxStencilState, DeviceStencilState>;
using ClientRasterRecord = ClientStateRecord<GfxRasterState, DeviceRasterState>;

// A compute program's or a compute constant buffer's cell, as the client hands it out: the real
// program or buffer, and for a buffer its size.
struct ClientComputeCell
{
    intptr_t real = 0;
    uint32_t size = 0;
};

// What the client's CreateTextureCombiners returns.
struct ClientCombinerRecord
{
    DeviceTextureCombiners* real = nullptr;
    std::vector<Prismel::TextureStage> stages;
};

// Usage marks of render-surface proxies.
constexpr int32_t kSurfaceUnused = 0;
constexpr int32_t kSurfaceCleared = 1;
constexpr int32_t kSurfaceDrawnInto = 2;
constexpr int32_t kSurfaceLeftAfterUse = 3;

// A render-surface proxy. One without a real surface stands for the real device's back buffer of its kind.
struct ClientRenderSurface
{
    TextureID texture = 0;
    int width = 0;
    int height = 0;
    int samples = 1;
    bool isColor = false;
    bool isBackBuffer = false;
    int format = 0;  // the colour format it was made with (the real surface's, known on the main thread)
    RenderSurfaceHandle real = nullptr;
    // What the frame did with the surface, set only while frame statistics are timed.
    int32_t usageMark = kSurfaceUnused;
};

inline ClientRenderSurface* ToClientSurface(RenderSurfaceHandle handle)
{
    return reinterpret_cast<ClientRenderSurface*>(handle);
}
inline RenderSurfaceHandle ToSurfaceHandle(ClientRenderSurface* proxy)
{
    return reinterpret_cast<RenderSurfaceHandle>(proxy);
}

// The render-thread side of a threaded vertex buffer: the real buffer and the copies of the vertex and
// index data it was given, which must stay while it may draw from them. Made by the main thread, filled,
// used and freed by whoever drives the real device (the render thread when the client is threaded).
struct ThreadedVBOHolder
{
    VBO* real = nullptr;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

// What the client's CreateGPUSkinningInfo returns: a stand-in for the real device's record, made at once
// by the real device on the calling thread. The layout fields live in the real record, which the
// render thread reads when it skins; the destination is the caller's threaded buffer, kept here only,
// and each skinning command hands the render thread its real buffer. The GPU work goes through the
// client's device operations, so the stand-in's own UpdateSourceData, UpdateSourceBones and SkinMesh
// do nothing.
class ClientGPUSkinningInfo : public GPUSkinningInfo
{
public:
    explicit ClientGPUSkinningInfo(GPUSkinningInfo* real) : m_Real(real) {}

    GPUSkinningInfo* GetReal() const { return m_Real; }

    uint32_t GetVertexCount() const override { return m_Real->GetVertexCount(); }
    uint32_t GetChannelMap() const override { return m_Real->GetChannelMap(); }
    uint32_t GetStride() const override { return m_Real->GetStride(); }
    VBO* GetDestVBO() const override { return GPUSkinningInfo::GetDestVBO(); }
    int GetBonesPerVertex() const override { return m_Real->GetBonesPerVertex(); }
    void SetVertexCount(uint32_t count) override { m_Real->SetVertexCount(count); }
    void SetChannelMap(uint32_t channels) override { m_Real->SetChannelMap(channels); }
    void SetStride(uint32_t stride) override { m_Real->SetStride(stride); }
    void SetDestVBO(VBO* buffer) override { GPUSkinningInfo::SetDestVBO(buffer); }
    void SetBonesPerVertex(int bones) override { m_Real->SetBonesPerVertex(bones); }

private:
    GPUSkinningInfo* m_Real;
};
