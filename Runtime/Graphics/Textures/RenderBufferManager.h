#pragma once

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>

class RenderTexture;

// The pixel size of the current camera's render target, for requests sized relative to it; false when
// there is no current camera. Installed by the cameras; without it there is none.
using CurrentCameraTargetSize = bool(int& width, int& height);
extern InstallSlot<CurrentCameraTargetSize> gCurrentCameraTargetSize;

// The graphics code's general pool: the nodes of the render-buffer manager's containers come from it, so
// that handing textures out and taking them back does not touch the general heap.
extern GeneralMemoryPool gGraphicsNodePool;

// Hands out render textures for short-lived use (a camera's intermediate target, a grab pass, an
// effect's buffer) and keeps released ones for reuse; textures not reused for some frames are destroyed.
// Textures are kept by instance ID, so one destroyed elsewhere simply stops matching. Main thread.
class RenderBufferManager
{
public:
    // Flags of GetTempBuffer.
    static constexpr uint32_t kCube = 1;
    static constexpr uint32_t kDiscardHint = 2;
    static constexpr uint32_t kDepthSurfaceFlag = 4;
    // Read-write modes: sRGB in a linear colour space, linear, sRGB.
    static constexpr int kReadWriteDefault = 0;
    static constexpr int kReadWriteLinear = 1;
    static constexpr int kReadWriteSRGB = 2;
    // Frames a released texture is kept by the per-frame collection.
    static constexpr int kFramesToKeep = 15;

    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // A matching released texture, or a new one; null for an invalid request. A width or height below 1
    // takes the current camera's (divided by the negated value when negative).
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags,
                                 int readWriteMode, int antiAliasing);
    // Null does nothing; a texture that was not handed out is reported and ignored.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the frame counter and destroys released textures older than framesToKeep.
    void GarbageCollect(int framesToKeep);
    // Destroys every texture of the pool, handed out or not.
    void Cleanup();

    size_t GetFreeCount() const { return m_FreeList.size(); }
    size_t GetTakenCount() const { return m_TakenTextures.size(); }

private:
    struct FreeEntry
    {
        int frameReleased;
        int instanceID;
    };

    std::list<FreeEntry, GeneralPoolAllocator<FreeEntry, &gGraphicsNodePool>> m_FreeList; // oldest first
    std::set<int, std::less<int>, GeneralPoolAllocator<int, &gGraphicsNodePool>> m_TakenTextures;
    int m_CreatedCount = 0;
    int m_FrameCounter = 0;
};

// The process-wide pool, made by the engine's start-up and destroyed at shutdown. Making it installs the
// frame's collection of the textures not used for kFramesToKeep frames
// (gPlayerLoopHooks.CollectIdleRenderTextures).
void CreateRenderBufferManager();
void ReleaseRenderBufferManager();
// Null outside the engine's lifetime.
RenderBufferManager* GetRenderBufferManager();
