#pragma once

// Collects consecutive draws of renderers that share one pass set-up (one set of vertex channels) and
// hands each run to the renderer class's batch draw; every render loop draws through it.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"

#include <cstdint>
#include <vector>

class BaseRenderer;
class ChannelAssignments;

// The batch draw of particle-system renderers (kind 8), installed by the particle library, which lies
// above this one. Without it they draw one by one.
class ParticleRendererBatching
{
public:
    // False for a renderer that always draws alone.
    virtual bool CanBatch(const BaseRenderer& renderer) const = 0;
    virtual void RenderMultiple(const BatchInstanceData* entries, size_t count, const ChannelAssignments& channels) = 0;

protected:
    ~ParticleRendererBatching() = default;
};
extern InstallSlot<ParticleRendererBatching> gParticleRendererBatching;

class ShadowCasterBatcher
{
public:
    ShadowCasterBatcher();
    ShadowCasterBatcher(const ShadowCasterBatcher&) = delete;
    ShadowCasterBatcher& operator=(const ShadowCasterBatcher&) = delete;

    // Flushes first when the channels or the renderer kind differ from the run's; a renderer that cannot
    // join a batch draws at once.
    void AddRenderer(BaseRenderer& renderer, int subsetIndex, const ChannelAssignments* channels,
                     const Matrix4x4f& worldMatrix, int transformType);
    // Draws the run: one entry alone, several through the kind's batch draw. Nothing stays queued.
    void Flush();

    size_t GetEntryCount() const { return m_Entries.size(); }
    // Room for that many entries, so that a long run does not grow the list step by step.
    void Reserve(size_t count) { m_Entries.reserve(count); }

private:
    std::vector<BatchInstanceData> m_Entries;
    const ChannelAssignments* m_Channels = nullptr;
    int m_Kind = 0;
};
