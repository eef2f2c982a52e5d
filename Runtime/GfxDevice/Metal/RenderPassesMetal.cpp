/*
 * Groups rendering into Metal passes and keeps track of the one that is open. Choosing targets
 * ends the running pass and leaves the new one pending; it opens in BeginRenderPass, directly or
 * through Clear, so that a clear can become the pass's load action. Ending a pass may generate
 * mipmaps and then forgets the main targets. Viewport and scissor are remembered between passes
 * and handed to each new encoder. The command buffer is made on demand and collects passes until
 * it is taken.
 */
#include "Runtime/GfxDevice/Metal/RenderPassesMetal.h"

#include <algorithm>

void RenderPassesMetal::EnsureCommandBuffer()
{
    if (m_CommandBuffer == nullptr && m_Queue != nullptr)
        m_CommandBuffer = m_Queue->MakeCommandBuffer();
}

mtl::CommandBufferPtr RenderPassesMetal::TakeCommandBuffer()
{
    // The open encoder has to be ended first, since Metal does not allow a command buffer to be
    // committed while one is still encoding.
    EndBlitAndGenerateMips();
    return std::move(m_CommandBuffer);
}

bool RenderPassesMetal::SetRenderTargets(int count, RenderSurfaceMetal* const* colour, RenderSurfaceMetal* depth,
                                         int mipLevel, int face)
{
    RenderTargetSetMetal set;
    set.colourCount = std::clamp(count, 0, 4);
    for (int i = 0; i < set.colourCount; ++i)
        set.colour[i] = colour != nullptr ? colour[i] : nullptr;
    set.depth = depth;
    set.mipLevel = mipLevel;
    set.face = std::clamp(face, 0, 5);
    // Compares the surface pointers, mip level and face, not what the surfaces contain. An equal
    // set returns before the current pass is touched.
    if (std::memcmp(&set, &m_Active, sizeof(set)) == 0)
        return false;
    ActivateRenderTargets(set);
    return true;
}

void RenderPassesMetal::ActivateRenderTargets(const RenderTargetSetMetal& set)
{
    // Has to come before m_Active is replaced, because it generates mipmaps for the old first
    // colour target, and before the state is set, because it leaves kEnded behind.
    EndBlitAndGenerateMips();
    m_Active = set;
    m_State = kPending;
    const RenderSurfaceMetal* first = set.colour[0];
    // Keeps the shift count in the range that is defined for an int. A surface 1024 wide at mip 3
    // gives a viewport 128 wide.
    const int mip = std::clamp(set.mipLevel, 0, 30);
    const int width = first != nullptr ? first->width >> mip : 0;
    const int height = first != nullptr ? first->height >> mip : 0;
    m_Viewport = {0, 0, width, height};
    m_Scissor = {0, 0, width, height};
}

void RenderPassesMetal::BeginRenderPass(uint32_t flags, const float* colour, uint32_t stencil, float depth)
{
    EnsureCommandBuffer();
    if (m_CommandBuffer == nullptr)
        return;
    mtl::RenderPassDescriptor pass;
    const uint32_t face = uint32_t(m_Active.face);
    const uint32_t level = uint32_t(std::max(m_Active.mipLevel, 0));
    for (int i = 0; i < m_Active.colourCount; ++i)
    {
        RenderSurfaceMetal* surface = m_Active.colour[i];
        // A gap is skipped without moving later targets up, so attachment indices keep matching
        // the shader's colour outputs.
        if (surface == nullptr || surface->texture == nullptr)
            continue;
        mtl::RenderPassColorAttachmentDescriptor& attachment = pass.colorAttachments[size_t(i)];
        attachment.texture = surface->texture;
        attachment.slice = face;
        attachment.level = level;
        for (int c = 0; c < 4; ++c)
            attachment.clearColor[c] = colour != nullptr ? double(colour[c]) : 0.0;
        // A requested clear wins over the surface's load flag; without either, the old contents
        // are loaded.
        attachment.loadAction = (flags & kClearColor)      ? mtl::kLoadActionClear
                                : surface->loadFlag == 2 ? mtl::kLoadActionDontCare
                                                         : mtl::kLoadActionLoad;
        attachment.storeAction = surface->storeFlag == 1 ? mtl::kStoreActionDontCare : mtl::kStoreActionStore;
        if (surface->samples >= 2)
        {
            // Resolved whatever the store flag asked: the resolve texture is what is sampled.
            attachment.storeAction = mtl::kStoreActionMultisampleResolve;
            attachment.resolveTexture = surface->secondTexture;
        }
        // Load and store flags hold for one pass only. Once reset, the next pass on this surface
        // loads and stores again unless they are set anew.
        surface->loadFlag = 0;
        surface->storeFlag = 0;
    }
    if (RenderSurfaceMetal* surface = m_Active.depth; surface != nullptr)
    {
        // Multisampled depth and stencil are dropped at the end of the pass, as no resolve is set
        // up for them.
        const mtl::StoreAction store =
            surface->storeFlag == 1 || surface->samples >= 2 ? mtl::kStoreActionDontCare : mtl::kStoreActionStore;
        if (surface->texture != nullptr)
        {
            pass.depthAttachment.texture = surface->texture;
            pass.depthAttachment.slice = face;
            pass.depthAttachment.clearDepth = double(depth);
            pass.depthAttachment.loadAction = (flags & kClearDepth)    ? mtl::kLoadActionClear
                                              : surface->loadFlag == 2 ? mtl::kLoadActionDontCare
                                                                       : mtl::kLoadActionLoad;
            pass.depthAttachment.storeAction = store;
        }
        // In a depth surface the second texture holds the stencil, whereas in a multisampled
        // colour surface it is the resolve target.
        if (surface->secondTexture != nullptr)
        {
            pass.stencilAttachment.texture = surface->secondTexture;
            pass.stencilAttachment.slice = face;
            pass.stencilAttachment.clearStencil = stencil;
            pass.stencilAttachment.loadAction = (flags & kClearStencil)  ? mtl::kLoadActionClear
                                                : surface->loadFlag == 2 ? mtl::kLoadActionDontCare
                                                                         : mtl::kLoadActionLoad;
            pass.stencilAttachment.storeAction = store;
        }
        surface->loadFlag = 0;
        surface->storeFlag = 0;
    }
    m_Encoder = m_CommandBuffer->MakeRenderCommandEncoder(pass);
    if (m_Encoder == nullptr)
        return;
    m_State = kEncoding;
    ++m_PassCount;
    // A new encoder knows nothing of earlier settings, so the remembered rectangles are applied
    // here.
    m_Encoder->SetViewport({double(m_Viewport.x), double(m_Viewport.y), double(m_Viewport.width),
                            double(m_Viewport.height), 0.0, 1.0});
    // Negative values are raised to 0 before the cast, which would otherwise turn -1 into
    // 4294967295.
    m_Encoder->SetScissorRect({uint32_t(std::max(m_Scissor.x, 0)), uint32_t(std::max(m_Scissor.y, 0)),
                               uint32_t(std::max(m_Scissor.width, 0)), uint32_t(std::max(m_Scissor.height, 0))});
}

void RenderPassesMetal::EndBlitAndGenerateMips()
{
    // Does nothing unless a pass is open, so callers need not check the state themselves.
    if (m_State != kEncoding)
        return;
    // A command buffer can have just one open encoder, so the render encoder ends before the blit
    // encoder is made.
    m_Encoder->EndEncoding();
    m_Encoder = nullptr;
    const RenderSurfaceMetal* first = m_Active.colour[0];
    const uint32_t automatic = RenderSurfaceMetal::kMipmaps | RenderSurfaceMetal::kAutoMipmaps;
    // Both flag bits must be set; a surface with mipmaps but without automatic generation is left
    // alone. Only the first colour target is considered.
    if (first != nullptr && first->texture != nullptr && (first->flags & automatic) == automatic)
    {
        mtl::BlitCommandEncoderPtr blit = m_CommandBuffer->MakeBlitCommandEncoder();
        if (blit != nullptr)
        {
            blit->GenerateMipmaps(first->texture);
            blit->EndEncoding();
        }
    }
    m_State = kEnded;
    // Setting the same targets again starts a new pass.
    m_Active.colour[0] = nullptr;
    m_Active.depth = nullptr;
}

bool RenderPassesMetal::Clear(uint32_t flags, const float* colour, uint32_t stencil, float depth)
{
    // A load action can only be chosen when a pass starts. False tells the caller that nothing was
    // cleared, because a pass is already open or no targets are pending.
    if (m_State != kPending)
        return false;
    BeginRenderPass(flags, colour, stencil, depth);
    return true;
}

void RenderPassesMetal::SetViewport(const RectMetal& viewport)
{
    // Stored in every state; without an open pass it takes effect when the next one begins.
    m_Viewport = viewport;
    if (m_State == kEncoding)
        m_Encoder->SetViewport({double(viewport.x), double(viewport.y), double(viewport.width), double(viewport.height),
                                0.0, 1.0});
}

void RenderPassesMetal::SetScissorRect(const RectMetal& scissor)
{
    // Kept unclamped; negative parts are raised to 0 only on the way to the encoder, here and in
    // BeginRenderPass.
    m_Scissor = scissor;
    if (m_State == kEncoding)
        m_Encoder->SetScissorRect({uint32_t(std::max(scissor.x, 0)), uint32_t(std::max(scissor.y, 0)),
                                   uint32_t(std::max(scissor.width, 0)), uint32_t(std::max(scissor.height, 0))});
}

void RenderPassesMetal::ResetScissorRect()
{
    const RenderSurfaceMetal* first = m_Active.colour[0];
    SetScissorRect({0, 0, first != nullptr ? first->width : 0, first != nullptr ? first->height : 0});
}
