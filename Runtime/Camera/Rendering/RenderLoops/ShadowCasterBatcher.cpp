/*
 * Queues renderer draws and releases them as one batch. AddRenderer either appends an entry to the
 * current run or, where CanBatch refuses, draws at once; Flush empties the run through the batch
 * draw of the renderer kind. A run is known by the channels pointer and kind stored in the last
 * AddRenderer call, so a caller that changes shader state between draws must flush first.
 * Renderers and channels are held as raw pointers and must stay alive until Flush.
 */
#include "Runtime/Camera/Rendering/RenderLoops/ShadowCasterBatcher.h"

#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/Renderers/BaseRenderer.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"

namespace
{
constexpr size_t kReservedEntries = 128;
// Units whose texture-coordinate generation the device reports.
constexpr int kTexGenUnits = 8;

bool DeviceGeneratesTexCoords(const GfxDevice& device)
{
    // A unit generates coordinates only while the device reports some unit doing so: the common case,
    // a shader program current, is settled by the two summary answers.
    if (!device.IsPositionRequiredForTexGenAny() && !device.IsNormalRequiredForTexGenAny())
        return false;
    for (int unit = 0; unit < kTexGenUnits; ++unit)
    {
        if (device.IsPositionRequiredForTexGen(unit) || device.IsNormalRequiredForTexGen(unit))
            return true;
    }
    return false;
}

bool CanBatch(const GfxDevice& device, const ChannelAssignments& channels, const BaseRenderer& renderer, int kind)
{
    if (DeviceGeneratesTexCoords(device))
        return false;
    if ((channels.GetSourceMask() & 1u) == 0)
        return false;
    if (kind == kRendererParticleSystem)
    {
        const ParticleRendererBatching* particles = gParticleRendererBatching.Get();
        return particles != nullptr && particles->CanBatch(renderer);
    }
    return kind == kRendererMesh || kind == kRendererSprite;
}
}

constinit InstallSlot<ParticleRendererBatching> gParticleRendererBatching;

ShadowCasterBatcher::ShadowCasterBatcher()
{
    m_Entries.reserve(kReservedEntries);
}

void ShadowCasterBatcher::AddRenderer(BaseRenderer& renderer, int subsetIndex, const ChannelAssignments* channels,
                                      const Matrix4x4f& worldMatrix, int transformType)
{
    if (channels == nullptr)
        return;
    const int kind = renderer.GetRendererType();
    // The channels are compared by pointer, not by content. Flush leaves m_Channels null, so the
    // first call after it also comes through here and finds an empty run.
    if (channels != m_Channels || kind != m_Kind)
        Flush();
    m_Channels = channels;
    m_Kind = kind;
    if (CanBatch(GetGfxDevice(), *channels, renderer, kind))
    {
        BatchInstanceData entry;
        entry.matrix = worldMatrix;
        entry.renderer = &renderer;
        entry.subsetIndex = subsetIndex;
        entry.transformType = transformType;
        m_Entries.push_back(entry);
        return;
    }
    // This draw does not wait for the run: entries queued earlier with the same channels and kind
    // are drawn after it.
    SetupObjectMatrix(worldMatrix, transformType);
    renderer.Render(subsetIndex, *channels);
}

void ShadowCasterBatcher::Flush()
{
    if (m_Entries.size() == 1)
    {
        const BatchInstanceData& entry = m_Entries.front();
        SetupObjectMatrix(entry.matrix, entry.transformType);
        entry.renderer->Render(entry.subsetIndex, *m_Channels);
    }
    else if (!m_Entries.empty())
    {
        ParticleRendererBatching* particles = gParticleRendererBatching.Get();
        if (m_Kind == kRendererParticleSystem && particles != nullptr)
            particles->RenderMultiple(m_Entries.data(), m_Entries.size(), *m_Channels);
        else if (m_Kind == kRendererSprite)
            SpriteRenderer::RenderBatch(m_Entries.data(), m_Entries.size(), *m_Channels);
        else
            MeshRenderer::RenderBatch(m_Entries.data(), m_Entries.size(), *m_Channels);
    }
    // Clearing keeps the vector's capacity, so the room reserved in the constructor serves later
    // runs too. With the channels reset, the next AddRenderer starts a new run even if it brings
    // the same pointer.
    m_Entries.clear();
    m_Channels = nullptr;
    m_Kind = 0;
}
