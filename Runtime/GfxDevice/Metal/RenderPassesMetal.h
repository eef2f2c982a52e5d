#pragma once

// The Metal device's frames and render passes. Everything drawn in a frame goes into one command buffer
// that the shell presents and commits. Passes open lazily: setting render targets only records them, and
// the render encoder is made at the first draw or clear, so a clear before any drawing costs nothing but a
// load action. The device never waits for the GPU; per-frame buffers are protected by frame numbers.
//
// All of it runs on the thread that owns the device, except CompleteFrame (completion handlers).

#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// Zero-filled before it is built; equal when every byte is equal.
struct RenderTargetSetMetal
{
    RenderSurfaceMetal* colour[4];
    RenderSurfaceMetal* depth;
    int32_t colourCount;
    int32_t mipLevel;
    int32_t face;   // cube face or array slice, 0 to 5

    RenderTargetSetMetal() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};

struct RectMetal
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class RenderPassesMetal
{
public:
    enum PassState : int32_t
    {
        kPending = 0,   // targets set, no encoder yet
        kEncoding = 1,
        kEnded = 2,
    };
    enum ClearFlags : uint32_t
    {
        kClearColor = 1,
        kClearDepth = 2,
        kClearStencil = 4,
    };

    // The queue command buffers come from (the shell's display surface's, taken at every frame start).
    void SetCommandQueue(mtl::CommandQueuePtr queue) { m_Queue = std::move(queue); }
    void EnsureCommandBuffer();
    const mtl::CommandBufferPtr& GetCurrentCommandBuffer() const { return m_CommandBuffer; }
    // Hands the frame's command buffer over (null when there is none), ending an open pass first.
    mtl::CommandBufferPtr TakeCommandBuffer();

    // A set equal to the active one byte for byte does nothing; returns whether the set changed.
    bool SetRenderTargets(int count, RenderSurfaceMetal* const* colour, RenderSurfaceMetal* depth, int mipLevel, int face);
    void ActivateRenderTargets(const RenderTargetSetMetal& set);
    void EnsureRenderPass() { if (m_State != kEncoding) BeginRenderPass(0, nullptr, 0, 1.0f); }
    void BeginRenderPass(uint32_t clearFlags, const float* clearColor, uint32_t clearStencil, float clearDepth);
    // Ends an open pass and generates the first colour surface's mipmaps when they are automatic.
    void EndBlitAndGenerateMips();
    // True when the clear was made by load actions (a pass was pending); false when the caller must clear
    // by drawing (a pass is encoding or has ended).
    bool Clear(uint32_t clearFlags, const float* clearColor, uint32_t clearStencil, float clearDepth);

    void SetViewport(const RectMetal& viewport);
    void SetScissorRect(const RectMetal& scissor);
    void ResetScissorRect();

    void SetCurrentFrame(uint32_t frame) { m_CurrentFrame = frame; }
    // Any thread: a frame's command buffer completed.
    void CompleteFrame(uint32_t frame) { m_CompletedFrame.store(int32_t(frame)); }
    int32_t GetCompletedFrame() const { return m_CompletedFrame.load(); }

    PassState GetState() const { return m_State; }
    const RenderTargetSetMetal& GetActiveSet() const { return m_Active; }
    mtl::RenderCommandEncoder* GetEncoder() const { return m_Encoder.get(); }
    // How many passes have begun: what was set on an encoder holds while this stays the same.
    uint32_t GetPassCount() const { return m_PassCount; }
    const RectMetal& GetViewport() const { return m_Viewport; }
    const RectMetal& GetScissor() const { return m_Scissor; }

private:
    mtl::CommandQueuePtr m_Queue;
    mtl::CommandBufferPtr m_CommandBuffer;
    mtl::RenderCommandEncoderPtr m_Encoder;
    PassState m_State = kEnded;
    RenderTargetSetMetal m_Active;
    RectMetal m_Viewport;
    RectMetal m_Scissor;
    uint32_t m_CurrentFrame = 0;
    uint32_t m_PassCount = 0;
    std::atomic<int32_t> m_CompletedFrame{0};
};
