/*
 * Records the render state the engine sets and turns it into Metal encoder calls when something is
 * drawn. The immediate path and the dynamic vertex chunks both ask PrepareDraw for an encoder,
 * which opens the pass, finds programs and pipeline, and writes constants; the vertex stream is
 * bound after that. Shadows of earlier work (encoder state, last lookup, fixed-function key,
 * constant layout) save repeated calls, so code that ends a pass or frees an object must
 * invalidate the matching shadow. Frames are committed here, or by a shell once
 * BeginFrameWithBackBuffer has run, and ring memory is handed out by frame number.
 */
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Metal/FixedFunctionMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/ReadbackMetal.h"
#include "Runtime/GfxDevice/Metal/VBOMetal.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDeviceCreation.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageSize.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace
{
// Two keys count as the same when neither sorts before the other in both cache orders. Both orders
// are needed: the vertex order leaves out the alpha test and the fragment order leaves out
// lighting, so either one alone would treat keys with different programs as equal.
bool SameFixedFunctionKey(const FixedFunctionKeyMetal& a, const FixedFunctionKeyMetal& b)
{
    const FixedFunctionVertexKeyLess vertexLess;
    const FixedFunctionFragmentKeyLess fragmentLess;
    return !vertexLess(a, b) && !vertexLess(b, a) && !fragmentLess(a, b) && !fragmentLess(b, a);
}

// Immediate vertices are drawn in parts from this many on.
constexpr size_t kImmediateFlushCount = 2044;

// Clamps before converting, because a float outside the byte's range has no defined conversion.
// Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which truncates
// to 255.
uint8_t ToByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

// The device argument is moved into m_Device, so the caches and rings are built from the member;
// the argument is empty by then. This relies on m_Device being declared before them in the class.
GfxDeviceMetal::GfxDeviceMetal(mtl::DevicePtr device, int backBufferWidth, int backBufferHeight)
    : m_Device(std::move(device)), m_BackBufferWidth(backBufferWidth), m_BackBufferHeight(backBufferHeight),
      m_DynamicVBO(*this), m_Caches(m_Device), m_IndexRing(m_Device), m_ConstRing(m_Device)
{
    m_Renderer = kGfxRendererMetal;
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    // The device projection is derived from m_Projection, so it is computed once here; otherwise a
    // draw made before the first SetProjectionMatrix would use an unset matrix.
    UpdateDeviceProjection();
    SetMetalProgramDevice(m_Device);
    m_Queue = m_Device->NewCommandQueue();
    m_Passes.SetCommandQueue(m_Queue);
    m_ConstRing.BeginFrame(0);
    StartFrameRings(m_FrameNumber);
    m_FogBuffer = m_Device->NewBuffer(32768);
    m_FogBuffer->SetLabel("FogConstantBuffer");
    // A zero or negative back buffer size still gives 1x1 surfaces, so surface creation is not
    // asked for an empty texture.
    const RenderSurfaceDescriptionMetal description{uint32_t(std::max(backBufferWidth, 1)),
                                                    uint32_t(std::max(backBufferHeight, 1)), 1, 0};
    // Colour format 0 is BGRA8; depth format 2 a depth buffer with a separate stencil buffer.
    m_BackColor = CreateRenderColorSurfaceMetal(0, 0, 2, 0, description);
    m_BackDepth = CreateRenderDepthSurfaceMetal(2, 0, 2, 0, description);
    // Marked external so that DestroyRenderSurface refuses them and GetRenderSurfaceSize reports
    // no size for them. The device frees both itself in its destructor.
    m_BackColor->external = 1;
    m_BackDepth->external = 1;
    SetBackBufferColorSurface(reinterpret_cast<RenderSurfaceHandle>(m_BackColor));
    SetBackBufferDepthSurface(reinterpret_cast<RenderSurfaceHandle>(m_BackDepth));
    // The first target set is put in place directly. It has to precede SetViewport, which reads
    // the target's height from m_Targets to flip the rectangle, and activation has to precede it
    // too because activating targets resets the viewport.
    m_Targets.colour[0] = m_BackColor;
    m_Targets.colourCount = 1;
    m_Targets.depth = m_BackDepth;
    m_Passes.ActivateRenderTargets(m_Targets);
    SetViewport(0, 0, backBufferWidth, backBufferHeight);
    InvalidateState();
}

// Forgets the bound state, so the engine must set blend, depth, stencil and raster state, programs
// and textures again before it draws. Matrices, colour, render targets, viewport and scissor are
// kept. Immediate vertices collected so far are dropped without being drawn, so a call between
// ImmediateBegin and ImmediateEnd loses them.
void GfxDeviceMetal::InvalidateState()
{
    m_ImmediateVertices.clear();
    m_ImmediateCurrent = VertexMetal{};
    m_Blend = nullptr;
    m_Raster = nullptr;
    m_Depth = nullptr;
    m_Stencil = nullptr;
    for (UserProgramMetal& user : m_UserPrograms)
    {
        user.program = nullptr;
        user.parameters = nullptr;
        user.values.clear();
    }
    std::fill(std::begin(m_UnitTextures), std::end(m_UnitTextures), TextureID(0));
    for (auto& stage : m_StageTextures)
        std::fill(std::begin(stage), std::end(stage), TextureID(0));
    // The encoder is given its pipeline, depth-stencil and raster state, streams and textures again.
    m_EncoderState = EncoderStateMetal{};
    // The last lookup is dropped as well, so the next fixed-function draw goes back to the program
    // and pipeline caches even if the same state is set again.
    m_LastDraw.valid = false;
    m_StencilReference = -1;
    m_UnitCount = 0;
    for (TextureUnitCacheMetal& unit : m_Units)
        TextureUnitCacheMetal::Reset(unit);
    // These masks summarise the texture coordinate generation of the units reset just above, and
    // the vertex descriptors keep their own copy. All three must be cleared together, or
    // descriptors would still be built for positions and normals no unit asks for.
    m_PositionUnits = 0;
    m_NormalUnits = 0;
    m_VertexDescriptors.SetTexGenMasks(0, 0);
    // Invalid makes the next draw rebuild the key; changed makes that draw compare it with the key
    // of the last lookup.
    m_KeyValid = false;
    m_KeyChanged = true;
}

// Encoded work is committed and waited for first, because it may still draw into the two back
// buffer surfaces. The wait also matters for the completion handlers, which hold pointers to
// members of this device.
GfxDeviceMetal::~GfxDeviceMetal()
{
    WaitForEncodedWork();
    DestroyRenderSurfaceMetal(m_BackColor);
    DestroyRenderSurfaceMetal(m_BackDepth);
    // The program device is global, so it is cleared only while it is still this one; a device
    // created later keeps its own registration.
    if (GetMetalProgramDevice() == m_Device)
        SetMetalProgramDevice(nullptr);
}

// A clear before anything was drawn into the targets is made by the load actions of the pass it
// begins. Once a pass is encoding, or has ended, it is drawn instead: a quad over the viewport through
// the built-in clear shader's pass for the flags, which clears depth to the far plane and stencil to
// zero whatever the values given.
void GfxDeviceMetal::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (m_Passes.Clear(clearFlags, color, uint32_t(stencil), depth))
    {
        // The pass the clear begins has a fresh encoder with default state, so nothing remembered
        // about the previous encoder holds for it.
        m_EncoderState.valid = false;
        return;
    }
    DrawFullscreenQuadWithMaterial(clearFlags, color);
}

// The caches own the objects; the interface hands them out without const.
DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return const_cast<DeviceBlendState*>(m_Caches.CreateBlendState(state));
}
DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DeviceDepthState*>(m_Caches.CreateDepthState(state));
}
DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<DeviceStencilState*>(m_Caches.CreateStencilState(state));
}
DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterState*>(m_Caches.CreateRasterState(state));
}
// The key is invalidated because the alpha test function is part of it. The reference value is
// not: PrepareDraw writes it to the fragment block on each fixed-function draw, so changing only
// the reference needs no other program.
void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state, float alphaReference)
{
    m_Blend = state;
    m_AlphaReference = alphaReference;
    m_KeyValid = false;
}
// Only records the values. The state object takes part in the depth-stencil lookup, while the
// reference is sent to the encoder by EncodeDrawState when it differs from the one sent last.
void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilReference)
{
    m_Stencil = state;
    m_StencilReference = stencilReference;
}

// Must come after SetViewMatrix, which puts the world back to identity; a world matrix set before
// the view is lost.
void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    UpdateWorldView();
}
// Besides keeping the view, this publishes the view and view-projection matrices to shader
// programs. The product uses the device projection as it stands now, and the projection setters do
// not write it, so the projection should be set before the view.
void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    values.SetMatrixParam(kBuiltinMatrixView, matrix);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(m_DeviceProjection, matrix, viewProjection);
    values.SetMatrixParam(kBuiltinMatrixProjection + 1, viewProjection);   // "vorna_MatrixVP"
    // A new view starts with the identity world, as on the other devices: geometry given in the view's
    // own space (halos, flares) draws where it is.
    m_World.SetIdentity();
    UpdateWorldView();
}
void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    UpdateDeviceProjection();
}
// The flag is baked into the device projection, so that matrix is rebuilt here. The flag is also
// read at draw time for the depth-stencil key and the winding.
void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    GfxDevice::SetInvertProjectionMatrix(enable);
    UpdateDeviceProjection();
}
void GfxDeviceMetal::UpdateWorldView()
{
    m_WorldView = m_View;
    m_WorldView *= m_World;
}
// The engine's projections map depth to [-1, 1]; the platform clips depth to [0, 1].
void GfxDeviceMetal::UpdateDeviceProjection()
{
    // Starts again from the untouched engine projection each time, so the conversion is not
    // applied on top of an earlier one when the invert flag or the matrix changes.
    m_DeviceProjection = m_Projection;
    ApplyProjectionFlip(m_DeviceProjection, false, GetInvertProjectionMatrix());
}

// Takes effect at the next fixed-function draw, which copies it into the vertex block. It is not
// part of the key, so a new colour costs no program lookup.
void GfxDeviceMetal::SetColor(const float color[4])
{
    std::memcpy(m_Color, color, sizeof(m_Color));
}

// Keeps the engine's rectangle for GetViewport and gives the passes a flipped one. For a target
// 600 rows high, y = 100 and height = 200 give a top row of 600 - 100 - 200 = 300. The height is
// that of the current targets, so targets must be set before the viewport.
void GfxDeviceMetal::SetViewport(int x, int y, int width, int height)
{
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    // The platform's viewport origin is the top left; the engine's the bottom left.
    RectMetal rect;
    rect.x = x;
    rect.y = GetTargetHeight() - y - height;
    rect.width = width;
    rect.height = height;
    m_Passes.SetViewport(rect);
}
void GfxDeviceMetal::GetViewport(int rect[4]) const
{
    std::copy(m_Viewport, m_Viewport + 4, rect);
}
// Flipped in the same way as the viewport and against the current target's height, so it also has
// to follow the choice of targets.
void GfxDeviceMetal::SetScissorRect(int x, int y, int width, int height)
{
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
    RectMetal rect;
    rect.x = x;
    rect.y = GetTargetHeight() - y - height;
    rect.width = width;
    rect.height = height;
    m_Passes.SetScissorRect(rect);
}
// Resets only the rectangle in the passes; GetScissorRect still returns the last one that was set.
void GfxDeviceMetal::DisableScissor()
{
    m_Passes.ResetScissorRect();
}
// Height of the mip level being rendered, needed by each flip between bottom-left and top-left
// rows. A 1024-row surface at level 3 gives 1024 >> 3 = 128, and small surfaces stop at 1. The
// clamp to 30 keeps the shift within the width of an int.
int GfxDeviceMetal::GetTargetHeight() const
{
    const RenderSurfaceMetal* first = m_Targets.colour[0];
    return first != nullptr ? std::max(first->height >> std::clamp(m_Targets.mipLevel, 0, 30), 1) : m_BackBufferHeight;
}

RenderSurfaceHandle GfxDeviceMetal::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                             const RenderSurfaceDesc& desc)
{
    // An empty size yields a null handle, which SetRenderTargets reads as the back buffer when it
    // is the first colour.
    if (width <= 0 || height <= 0)
        return nullptr;
    const RenderSurfaceDescriptionMetal description{uint32_t(width), uint32_t(height), desc.samples, 0};
    return reinterpret_cast<RenderSurfaceHandle>(
        CreateRenderColorSurfaceMetal(desc.format, texture, int(desc.dimension), desc.flags, description));
}

RenderSurfaceHandle GfxDeviceMetal::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                             const RenderSurfaceDesc& desc)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const RenderSurfaceDescriptionMetal description{uint32_t(width), uint32_t(height), desc.samples, 0};
    return reinterpret_cast<RenderSurfaceHandle>(
        CreateRenderDepthSurfaceMetal(desc.format, texture, int(desc.dimension), desc.flags, description));
}

// The order matters: the surface is first taken out of the current targets, then the GPU finishes
// the work that uses it, and only then is it freed. The caller's handle is set to null for a
// surface that is destroyed.
void GfxDeviceMetal::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceMetal* surface = reinterpret_cast<RenderSurfaceMetal*>(handle);
    // The display's surfaces are never destroyed here: the caller keeps its handle.
    if (surface == nullptr || surface->external != 0)
        return;
    handle = nullptr;
    bool active = m_Targets.depth == surface;
    for (int i = 0; i < m_Targets.colourCount; ++i)
        active = active || m_Targets.colour[i] == surface;
    if (active)
    {
        // Falling back to the back buffer keeps m_Targets from pointing at freed memory, since
        // later draws, flips and readbacks read through it.
        RenderSurfaceHandle back = reinterpret_cast<RenderSurfaceHandle>(m_BackColor);
        SetRenderTargets(1, &back, reinterpret_cast<RenderSurfaceHandle>(m_BackDepth), 0, 0);
    }
    // Draws already encoded may still read or write it: they run before it goes.
    WaitForEncodedWork();
    // Another surface may come at the same address: the last draw's lookups must not be taken for it.
    m_LastDraw.valid = false;
    DestroyRenderSurfaceMetal(surface);
}

// Builds a complete set from loose arguments before comparing it with the active one. A count of 0
// or a null array leaves the first colour null, which selects the back buffer as the single colour
// target; the back buffer's depth is added only if no depth was given. Null entries after the
// first stay null and keep their slot.
void GfxDeviceMetal::SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                      int mipLevel, int cubeFace)
{
    RenderTargetSetMetal set;
    set.colourCount = std::clamp(colorCount, 1, kMaxColorTargets);
    for (int i = 0; i < set.colourCount; ++i)
        set.colour[i] = colors != nullptr && i < colorCount ? reinterpret_cast<RenderSurfaceMetal*>(colors[i]) : nullptr;
    if (set.colour[0] == nullptr)
    {
        set.colourCount = 1;
        set.colour[0] = m_BackColor;
        if (depth == nullptr)
            depth = reinterpret_cast<RenderSurfaceHandle>(m_BackDepth);
    }
    set.depth = reinterpret_cast<RenderSurfaceMetal*>(depth);
    set.mipLevel = std::max(mipLevel, 0);
    set.face = std::clamp(cubeFace, 0, 5);
    // An ended pass forgot its targets: the same set again starts a new pass.
    if (std::memcmp(&set, &m_Passes.GetActiveSet(), sizeof(set)) == 0)
        return;
    // Counted only past the comparison, so setting the active targets again neither shows up in
    // the statistics nor throws away the bound state.
    GetFrameStats().GetStateStats().renderTargetChanges++;
    InvalidateState();
    // The current viewport and scissor cover the new targets' first colour surface at the level; the
    // rectangles kept for GetViewport and GetScissorRect stay as they were set.
    m_Targets = set;
    m_Passes.ActivateRenderTargets(m_Targets);
}

// The source's pass resolves its pixels into its resolve texture when it ends (the MultisampleResolve
// store action): the destination takes that texture, and its ID names it from now on.
void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    // Encodes no copy: both surfaces end up sharing the source's resolve texture. The source
    // therefore needs a second texture, since without one the destination would be left with none,
    // and its pixels are there only once the source's pass has ended.
    RenderSurfaceMetal* source = reinterpret_cast<RenderSurfaceMetal*>(sourceHandle);
    RenderSurfaceMetal* destination = reinterpret_cast<RenderSurfaceMetal*>(destinationHandle);
    if (source == nullptr || destination == nullptr)
        return;
    // The ID is registered again because materials find the texture through it; without this they
    // would go on sampling the destination's previous texture.
    destination->texture = source->secondTexture;
    SetMetalTextureForID(destination->textureID, destination->texture);
}

// Only marks the surface, with the same load flag a shell frame gives the back buffer at its
// start. The handle stays valid, and a later ReadPixelsAfterGPU on the current targets clears the
// mark.
void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle& handle)
{
    if (RenderSurfaceMetal* surface = reinterpret_cast<RenderSurfaceMetal*>(handle); surface != nullptr)
        surface->loadFlag = 2;
}

// Entries of the pass's active set: once a pass has ended, until targets are set again, it has no first
// colour surface and no depth surface.
RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    const RenderTargetSetMetal& active = m_Passes.GetActiveSet();
    return index >= 0 && index < active.colourCount ? reinterpret_cast<RenderSurfaceHandle>(active.colour[index])
                                                    : nullptr;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface() const
{
    return reinterpret_cast<RenderSurfaceHandle>(m_Passes.GetActiveSet().depth);
}

// Returns false for null and for external surfaces, the back buffer among them, and leaves width
// and height unwritten in that case.
bool GfxDeviceMetal::GetRenderSurfaceSize(RenderSurfaceHandle handle, int& width, int& height) const
{
    const auto* surface = reinterpret_cast<const RenderSurfaceMetal*>(handle);
    if (surface == nullptr || surface->external != 0)
        return false;
    width = surface->width;
    height = surface->height;
    return true;
}

// Copies a region of the current colour target into a render texture, by a GPU blit when formats
// match and neither side is multisampled, and otherwise through the CPU with a format conversion.
// The position counts from the bottom left. It returns without copying when no pass is encoding,
// so it has to come after the draws whose pixels it wants.
void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                           int height)
{
    RenderSurfaceMetal* destination = reinterpret_cast<RenderSurfaceMetal*>(color);
    RenderSurfaceMetal* source = m_Targets.colour[0];
    // Only what an open pass has drawn or cleared is grabbed.
    if (m_Passes.GetState() != RenderPassesMetal::kEncoding)
        return;
    if (destination == nullptr || destination->texture == nullptr || source == nullptr || width <= 0 || height <= 0)
        return;
    // Shrunk to the destination before the bounds check below, so only the part that will really
    // be copied has to lie inside the source.
    width = std::min(width, destination->width);
    height = std::min(height, destination->height);
    // With a source 600 rows high, y = 50 and height = 100, the copy starts at source row 600 - 50
    // - 100 = 450. In a destination 256 rows high it lands from row 256 - 100 = 156 downwards.
    const int sourceHeight = GetTargetHeight();
    // The region lands at the destination's bottom left: its top row is height rows above that.
    const uint32_t destinationRow = uint32_t(destination->height - height);
    if (x < 0 || y < 0 || x + width > (source->width >> std::clamp(m_Targets.mipLevel, 0, 30)) ||
        y + height > sourceHeight)
    {
        ReportWarning("Metal: the grabbed region lies outside the render target", __LINE__);
        return;
    }
    // A surface with a resolve texture is read from there.
    const mtl::TexturePtr& sourceTexture = source->secondTexture != nullptr ? source->secondTexture : source->texture;
    if (sourceTexture == nullptr)
        return;
    if (sourceTexture->GetPixelFormat() == destination->texture->GetPixelFormat() && source->samples == 1 &&
        destination->samples == 1)
    {
        // The platform's rows run from the top: the region starts at row height - y - h.
        m_Passes.EnsureCommandBuffer();
        // A Metal command buffer can have one encoder open at a time, so the render pass must end
        // before the blit encoder is made.
        m_Passes.EndBlitAndGenerateMips();
        const mtl::CommandBufferPtr& commands = m_Passes.GetCurrentCommandBuffer();
        mtl::BlitCommandEncoderPtr blit = commands != nullptr ? commands->MakeBlitCommandEncoder() : nullptr;
        if (blit != nullptr)
        {
            blit->CopyFromTexture(sourceTexture, uint32_t(m_Targets.face), uint32_t(m_Targets.mipLevel), uint32_t(x),
                                  uint32_t(sourceHeight - y - height), uint32_t(width), uint32_t(height),
                                  destination->texture, 0, 0, 0, destinationRow);
            blit->EndEncoding();
        }
        // Ending the pass made it forget its targets and closed its encoder. The targets are made
        // pending again so that drawing can go on, and the remembered state is dropped because it
        // described the closed encoder.
        ReactivateTargets();
        InvalidateState();
        return;
    }
    // Another format: through the CPU, for the two 8-bit channel orders.
    // Read in the source's format and converted into the destination's: half floats for a half-float
    // render texture, 8-bit channels in the destination's order otherwise.
    const uint32_t to = destination->texture->GetPixelFormat();
    if (to != mtl::kPixelFormatRGBA8Unorm && to != mtl::kPixelFormatBGRA8Unorm && to != mtl::kPixelFormatRGBA16Float)
    {
        ReportWarning("Metal: grabbing into this render texture format is not supported", __LINE__);
        return;
    }
    SurfacePixelsMetal pixels;
    // This commits and waits for the GPU, so it is far slower than the blit. The wait is also what
    // allows ReplaceRegion below, a CPU write that is not ordered with encoded commands.
    if (!ReadPixelsAfterGPU(*source, x, y, width, height, pixels))
        return;
    const ImageReference read(pixels.format, width, height, int32_t(pixels.rowBytes), pixels.bytes.data());
    const uint32_t format = GetTextureFormatFromPixelFormat(to);
    // The size of an image one row high is the length of a row, so the converted rows are packed
    // with the stride that is handed to ReplaceRegion.
    const int32_t rowBytes = int32_t(CalculateImageSize(width, 1, format));
    std::vector<uint8_t> converted(size_t(rowBytes) * size_t(height));
    ImageReference image(format, width, height, rowBytes, converted.data());
    image.BlitImage(read, kBlitClip);
    destination->texture->ReplaceRegion(0, 0, 0, destinationRow, uint32_t(width), uint32_t(height), converted.data(),
                                        size_t(rowBytes));
    InvalidateState();
}

void GfxDeviceMetal::GetScissorRect(int rect[4]) const
{
    std::copy(m_Scissor, m_Scissor + 4, rect);
}

// The device owns the buffer and the caller gets a plain pointer, which stays good until
// DeleteVBO. The list holds unique pointers, so growing it does not move the buffers themselves.
VBO* GfxDeviceMetal::CreateVBO()
{
    m_VBOs.push_back(std::make_unique<MetalVBO>(*this));
    RegisterVBO(*m_VBOs.back());
    return m_VBOs.back().get();
}
// Unregisters before erasing, because the erase destroys the buffer. A pointer that is not in the
// list, null included, changes nothing.
void GfxDeviceMetal::DeleteVBO(VBO* buffer)
{
    for (auto it = m_VBOs.begin(); it != m_VBOs.end(); ++it)
    {
        if (it->get() == buffer)
        {
            UnregisterVBO(**it);
            m_VBOs.erase(it);
            return;
        }
    }
}

// The shell's displays take their drawables once per frame: a blit outside the frame (the present's)
// begins the device's frame again in the same frame.
void GfxDeviceMetal::BeginFrame()
{
    if (m_FrameNumber != m_FrameOfLastBegin)
    {
        m_FrameOfLastBegin = m_FrameNumber;
        // The slot may be empty, in which case the frame begins without telling a shell.
        if (StartFrameRenderingFunctionMetal* start = gStartFrameRenderingMetal.Get())
            start();
    }
    m_InFrame = true;
    m_Passes.EnsureCommandBuffer();
}
void GfxDeviceMetal::EndFrame()
{
    m_InFrame = false;
    // The shell ends the pass at the present and commits the frame after it.
    if (!m_ShellFrames)
        EndPassAndCommit();
}

// Points the rings at a new frame. The completed frame is passed along so that they can tell which
// memory the GPU has finished with; the constant ring learns this from the completion handler
// instead.
void GfxDeviceMetal::StartFrameRings(uint32_t frame)
{
    m_Passes.SetCurrentFrame(frame);
    const int32_t completed = m_Passes.GetCompletedFrame();
    m_IndexRing.BeginFrame(frame, completed);
    m_DynamicVBO.BeginFrame(frame, completed);
    m_ConstRing.BeginFrame(frame);
    // The block layout belonged to the previous frame's memory. Without this reset the next draw
    // with equal sizes would skip the layout and write through the old one.
    m_ConstLayoutValid = false;
    m_ProgramBlockValid = false;
}

// Reserves room for the vertex stage (1) and the fragment stage (2) and leaves both zeroed for the
// caller to fill. The layout is kept while both sizes stay the same, as in a run of fixed-function
// draws with 1424 and 80 bytes.
void GfxDeviceMetal::LayOutConstantBlock(int vertexSize, int fragmentSize)
{
    if (!m_ConstLayoutValid || m_ConstLayoutSizes[0] != vertexSize || m_ConstLayoutSizes[1] != fragmentSize)
    {
        m_ConstRing.BeginBlock();
        m_ConstRing.ReserveStage(1, vertexSize);
        m_ConstRing.ReserveStage(2, fragmentSize);
        m_ConstRing.EndLayout();
        m_ConstLayoutSizes[0] = vertexSize;
        m_ConstLayoutSizes[1] = fragmentSize;
        m_ConstLayoutValid = true;
        m_ProgramBlockValid = false;
    }
    // Zeroed for each draw, so a member that no parameter writes reads as zero and not as bytes
    // left there by another draw.
    std::memset(m_ConstRing.GetStageData(1), 0, size_t(vertexSize));
    std::memset(m_ConstRing.GetStageData(2), 0, size_t(fragmentSize));
}

// Comes after the caller has written both stages' data; BindAndCommit closes the block that
// LayOutConstantBlock opened, and the next draw has to ask for its data pointers again.
void GfxDeviceMetal::BindAndCommitConstantBlock(mtl::RenderCommandEncoder& encoder)
{
    m_ConstRing.Bind(1, encoder);
    m_ConstRing.Bind(2, encoder);
    m_ConstRing.CommitBlock();
}

// Encoding is ended before the shell presents, so its blit can open an encoder of its own.
// Afterwards the remembered state is dropped, because whatever was bound belonged to the ended
// pass.
void GfxDeviceMetal::PresentToDisplay()
{
    EndMetalBlitAndGenerateMips();
    if (PresentFrameFunctionMetal* present = gPresentFrameToDisplayMetal.Get())
        present();
    InvalidateState();
}

// Ends the pass and commits what was encoded, in one of three ways. With shell frames the buffer
// is committed but the frame number stays, since the frame goes on. Without them the frame is
// closed: the handler is added, the buffer committed and the number moved on. With no command
// buffer only the targets are made pending again.
void GfxDeviceMetal::EndPassAndCommit()
{
    mtl::CommandBufferPtr commands = m_Passes.TakeCommandBuffer();
    if (commands != nullptr && m_ShellFrames)
    {
        // Mid-frame (a readback): the frame goes on in a new buffer, and the shell's commit reports it.
        commands->Commit();
    }
    else if (commands != nullptr)
    {
        // Per-frame buffers stay untouched until the GPU has completed the frame that used them.
        const uint32_t frame = m_FrameNumber;
        // The handler runs later, after m_FrameNumber has moved on, so it takes the number by
        // value. The two pointers lead into this device, which must outlive the handler.
        RenderPassesMetal* passes = &m_Passes;
        ConstantBufferRingMetal* constants = &m_ConstRing;
        // Metal requires completion handlers to be added before the commit.
        commands->AddCompletedHandler([passes, constants, frame] {
            passes->CompleteFrame(frame);
            constants->SetCompletedFrame(frame);
        });
        commands->Commit();
        ++m_FrameNumber;
        StartFrameRings(m_FrameNumber);
    }
    // The next draw opens a pass that keeps what was drawn.
    ReactivateTargets();
}

// Ending a pass forgets its targets; the device's own set is made pending again with the current viewport
// and scissor (activation resets both to the whole target).
void GfxDeviceMetal::ReactivateTargets()
{
    const RectMetal viewport = m_Passes.GetViewport();
    const RectMetal scissor = m_Passes.GetScissor();
    m_Passes.ActivateRenderTargets(m_Targets);
    m_Passes.SetViewport(viewport);
    m_Passes.SetScissorRect(scissor);
}
// The commit has to come first: work still sitting in an open command buffer would not be run by
// waiting.
void GfxDeviceMetal::WaitForEncodedWork()
{
    EndPassAndCommit();
    mtl::Device::WaitForIdle();
}

// Reads a surface back once the GPU has drawn everything encoded so far. The cost is a full stall,
// and the pass is split in two: what follows goes into a new pass on the same targets.
bool GfxDeviceMetal::ReadPixelsAfterGPU(const RenderSurfaceMetal& surface, int x, int y, int width, int height,
                                        SurfacePixelsMetal& pixels)
{
    // The split must not lose pixels, so discard marks on the first colour and the depth target
    // are cleared: the ending pass keeps its contents and the next one takes them up again.
    for (RenderSurfaceMetal* active : {m_Targets.colour[0], m_Targets.depth})
        if (active != nullptr)
            active->loadFlag = active->storeFlag = 0;
    WaitForEncodedWork();
    return ReadSurfacePixelsMetal(surface, x, y, width, height, pixels);
}

// The programs, pipeline and depth-stencil state of the current state (the programs' and the caches'
// lookups), kept for the draws that follow until a state they depend on changes.
void GfxDeviceMetal::LookUpDrawState(const VertexDescriptorEntryMetal& entry, const FixedFunctionKeyMetal& key)
{
    // Stores the result together with each input it was made from, so that PrepareDraw can tell
    // when it is stale. The descriptor is kept by address, so entries must stay in place for as
    // long as the lookup is used.
    GpuProgramMetal* vertexProgram = nullptr;
    GpuProgramMetal* fragmentProgram = nullptr;
    GetFixedFunctionProgramsMetal(key, vertexProgram, fragmentProgram);

    PipelineKeyMetal pipelineKey;
    pipelineKey.vertexProgram = vertexProgram;
    pipelineKey.fragmentProgram = fragmentProgram;
    pipelineKey.vertexDescriptor = &entry;
    pipelineKey.blendState = m_Blend;
    FillTargetFormats(pipelineKey);
    // A pipeline that cannot be built is handed over as null: the draw is skipped (reported once).
    m_LastDraw.pipeline = vertexProgram != nullptr && fragmentProgram != nullptr
                                               ? m_Caches.GetPipelineState(pipelineKey, m_Targets.colourCount)
                                               : nullptr;
    m_LastDraw.depthStencil = m_Caches.GetDepthStencilState(CurrentDepthStencilKey());
    m_LastDraw.blend = m_Blend;
    m_LastDraw.depth = m_Depth;
    m_LastDraw.stencil = m_Stencil;
    m_LastDraw.descriptor = &entry;
    m_LastDraw.key = key;
    m_LastDraw.targets = m_Targets;
    m_LastDraw.invert = GetInvertProjectionMatrix();
    // Valid even when the pipeline is null: further draws with the same state are skipped without
    // asking the caches again, and a program that failed is retried only when some state changes
    // or the lookup is invalidated.
    m_LastDraw.valid = true;
}

// Collects what a Metal pipeline fixes at build time about its targets. A missing surface or
// texture leaves the key's initial format in place. For depth surfaces the second texture is the
// stencil, for colour surfaces it is the resolve texture.
void GfxDeviceMetal::FillTargetFormats(PipelineKeyMetal& key) const
{
    for (int i = 0; i < m_Targets.colourCount; ++i)
    {
        const RenderSurfaceMetal* surface = m_Targets.colour[i];
        if (surface != nullptr && surface->texture != nullptr)
            key.colorFormats[i] = surface->texture->GetPixelFormat();
    }
    const RenderSurfaceMetal* depthSurface = m_Targets.depth;
    if (depthSurface != nullptr && depthSurface->texture != nullptr)
        key.depthFormat = depthSurface->texture->GetPixelFormat();
    if (depthSurface != nullptr && depthSurface->secondTexture != nullptr)
        key.stencilFormat = depthSurface->secondTexture->GetPixelFormat();
    // The sample count is taken from the first colour surface, with 1 when there is none, as a
    // pipeline's count has to match that of its pass.
    key.sampleCount = m_Targets.colour[0] != nullptr ? m_Targets.colour[0]->samples : 1;
    key.depthWrite = m_Depth != nullptr && m_Depth->sourceState.depthWrite ? 1 : 0;
    // Whether the depth surface has a stencil texture; the stencil state itself does not count.
    key.hasStencil = depthSurface != nullptr && !IsPlaceholderSurfaceMetal(depthSurface) &&
                     depthSurface->secondTexture != nullptr ? 1 : 0;
}

DepthStencilKeyMetal GfxDeviceMetal::CurrentDepthStencilKey() const
{
    DepthStencilKeyMetal key;
    key.depthState = m_Depth;
    key.stencilState = m_Stencil;
    key.invertProjection = GetInvertProjectionMatrix() ? 1 : 0;
    return key;
}

// The one way to an encoder for drawing. Returns null when the pass could not be opened, and
// callers must then drop the draw.
mtl::RenderCommandEncoder* GfxDeviceMetal::EnsureMetalRenderPass()
{
    m_Passes.EnsureCommandBuffer();
    // A draw after a pass ended without targets set since (a present) goes on into the targets last
    // set, keeping what they hold.
    if (m_Passes.GetState() == RenderPassesMetal::kEnded)
        ReactivateTargets();
    // A pass opened here (or by a clear) starts with the encoder's defaults.
    if (m_Passes.GetState() != RenderPassesMetal::kEncoding)
        m_EncoderState.valid = false;
    m_Passes.EnsureRenderPass();
    return m_Passes.GetState() == RenderPassesMetal::kEncoding ? m_Passes.GetEncoder() : nullptr;
}

// Sends the encoder only what differs from what it was given last, as remembered in
// m_EncoderState. A direct call on the encoder that changes one of these states elsewhere must
// update or invalidate that record, or a later draw will skip a call it needs.
mtl::RenderCommandEncoder* GfxDeviceMetal::EncodeDrawState(const mtl::RenderPipelineStatePtr& pipeline,
                                                            const mtl::DepthStencilStatePtr& depthStencil)
{
    mtl::RenderCommandEncoder* encoder = EnsureMetalRenderPass();
    if (encoder == nullptr)
        return nullptr;
    EncoderStateMetal& known = m_EncoderState;
    if (!known.valid)
    {
        // A new encoder has no streams bound. Without clearing these, BindVertexStream could find
        // the same buffer and offset as before and leave the stream unbound.
        std::fill(std::begin(known.streams), std::end(known.streams), nullptr);
        std::fill(std::begin(known.streamOffsets), std::end(known.streamOffsets), 0);
        // A pass begun by a clear holds none of the generated programs' textures.
        std::fill(std::begin(known.textures), std::end(known.textures), nullptr);
        // No raster state has been given to this encoder yet (or the device forgot which).
        known.raster = nullptr;
    }
    if (!known.valid || known.pipeline != pipeline.get())
        encoder->SetRenderPipelineState(pipeline);
    if (!known.valid || known.depthStencil != depthStencil.get())
        encoder->SetDepthStencilState(depthStencil);
    if (!known.valid || known.stencilReference != m_StencilReference)
        encoder->SetStencilReferenceValue(uint32_t(m_StencilReference));
    // Culled draws face the other way when exactly one of the two backface flags and the inverted
    // projection (which mirrors what is drawn) holds.
    const int cullMode = m_Raster != nullptr ? m_Raster->sourceState.cullMode : 0;
    // With equal backface flags and no inversion the comparison is true == false, so the winding
    // stays clockwise. Turning the inversion on gives true == true and counter-clockwise. Flags
    // that differ together with an inversion give false == true: the two mirrorings cancel out and
    // it is clockwise again.
    const mtl::Winding winding = cullMode != 0 && ((m_Backface == m_UserBackface) == GetInvertProjectionMatrix())
                                     ? mtl::kWindingCounterClockwise
                                     : mtl::kWindingClockwise;
    // Culling, winding, depth bias and the fill mode go to the encoder only with a raster state: without
    // one the encoder keeps what it was given last.
    if (m_Raster != nullptr && (known.raster != m_Raster || known.winding != winding || known.wireframe != m_Wireframe))
    {
        encoder->SetCullMode(CullModeToMetal(cullMode));
        encoder->SetFrontFacingWinding(winding);
        encoder->SetDepthBias(float(m_Raster->sourceState.depthBias), m_Raster->sourceState.slopeScaledDepthBias, 0.0f);
        encoder->SetTriangleFillMode(m_Wireframe ? mtl::kTriangleFillModeLines : mtl::kTriangleFillModeFill);
        // Recorded only when actually sent, so after draws without a raster state the comparison
        // is still against what the encoder really holds.
        known.raster = m_Raster;
        known.winding = winding;
        known.wireframe = m_Wireframe;
    }
    known.valid = true;
    known.pipeline = pipeline.get();
    known.depthStencil = depthStencil.get();
    known.stencilReference = m_StencilReference;
    return encoder;
}

// Makes everything ready for one draw except the vertex stream and returns the encoder, or null
// when the draw must be skipped. Callers bind their stream afterwards, because this call may open
// a new encoder. With both a vertex and a fragment program set the draw goes to
// PrepareProgramDraw; one alone is not enough, and the generated fixed-function programs are used.
mtl::RenderCommandEncoder* GfxDeviceMetal::PrepareDraw(const VertexDescriptorEntryMetal& entry,
                                                       const ChannelAssignments* channels)
{
    if (m_UserPrograms[kShaderVertex].program != nullptr && m_UserPrograms[kShaderFragment].program != nullptr)
        return PrepareProgramDraw(entry);
    // Material property blocks feed programs' parameters only.
    if (!GetPendingMaterialProperties().empty())
        ClearPendingMaterialProperties();
    // The returned key is the device's own m_Key, not a copy; LookUpDrawState copies it into the
    // last draw.
    const FixedFunctionKeyMetal& key = CurrentFixedFunctionKey(channels);
    const bool invert = GetInvertProjectionMatrix();
    // Cheap comparisons decide whether the last lookup still holds. The keys are compared field by
    // field only if the key was rebuilt since the last draw, and a rebuilt key with equal contents
    // still needs no lookup. Targets are compared by surface address, which is why freeing a
    // surface must invalidate the last draw.
    if (!m_LastDraw.valid || m_LastDraw.blend != m_Blend || m_LastDraw.depth != m_Depth ||
        m_LastDraw.stencil != m_Stencil || m_LastDraw.invert != invert ||
        m_LastDraw.descriptor != &entry || (m_KeyChanged && !SameFixedFunctionKey(m_LastDraw.key, key)) ||
        std::memcmp(&m_LastDraw.targets, &m_Targets, sizeof(m_Targets)) != 0)
        LookUpDrawState(entry, key);
    m_KeyChanged = false;
    const mtl::RenderPipelineStatePtr& pipeline = m_LastDraw.pipeline;
    if (pipeline == nullptr)
    {
        ++m_SkippedDraws;
        return nullptr;
    }

    mtl::RenderCommandEncoder* encoder = EncodeDrawState(pipeline, m_LastDraw.depthStencil);
    if (encoder == nullptr)
        return nullptr;
    // The blocks' members take the built-in values (lights, material, fog, ambient); the per-draw
    // matrices, colour and alpha reference are the device's own.
    LayOutConstantBlock(kFixedFunctionVertexBlockSize, kFixedFunctionFragmentBlockSize);
    uint8_t* vertexBlock = m_ConstRing.GetStageData(1);
    uint8_t* fragmentBlock = m_ConstRing.GetStageData(2);
    // Shared built-in values go in first and the device's own values after them, so the latter win
    // wherever both write the same member.
    WriteProgramBuiltinConstants(GetFixedFunctionVertexParameters(), GetBuiltinParamValues(), vertexBlock);
    WriteProgramBuiltinConstants(GetFixedFunctionFragmentParameters(), GetBuiltinParamValues(), fragmentBlock);
    WriteFixedFunctionBlocks(vertexBlock, fragmentBlock);
    Matrix4x4f mvp;
    // Uses the device projection, not the engine's, so the depth range and inversion are already
    // in the matrix the vertex function multiplies by.
    MultiplyMatrices4x4(m_DeviceProjection, m_WorldView, mvp);
    std::memcpy(vertexBlock + kFFVertexMvp, mvp.GetPtr(), 64);
    std::memcpy(vertexBlock + kFFVertexModelView, m_WorldView.GetPtr(), 64);
    std::memcpy(vertexBlock + kFFVertexColor, m_Color, 16);
    // The reference is the fourth component of its vector.
    std::memcpy(fragmentBlock + kFFFragmentAlphaTestReference + 12, &m_AlphaReference, 4);
    BindAndCommitConstantBlock(*encoder);
    BindUnitTextures(encoder);
    if (entry.usesConstantStream)
    {
        // Vertex inputs that the draw has no channel for can read from this constant buffer, and
        // get ones in each component.
        static const float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        encoder->SetVertexBytes(kOnes, sizeof(kOnes), kConstantStreamBufferIndexMetal);
    }
    return encoder;
}

// Returns the key for the current state and for the inputs this draw offers, rebuilding it only if
// state invalidated it or the input flags changed. Draws that alternate between having and lacking
// normals therefore rebuild it each time. Without channel assignments the vertex colour is judged
// by ReadsVertexColour and normals count as absent.
const FixedFunctionKeyMetal& GfxDeviceMetal::CurrentFixedFunctionKey(const ChannelAssignments* channels)
{
    // The generated vertex function takes colour and normals only when the draw binds them.
    uint16_t inputFlags = 0;
    if (channels == nullptr && !ReadsVertexColour())
        inputFlags |= FixedFunctionKeyMetal::kNoVertexColor;
    if (channels != nullptr)
    {
        // The vertex colour reaches the function only when the colour input takes the colour channel.
        const uint32_t targets = channels->GetTargetMask();
        if ((targets & (1u << kVertexCompColor)) == 0 || channels->GetSourceForTarget(kVertexCompColor) != kChannelColor)
            inputFlags |= FixedFunctionKeyMetal::kNoVertexColor;
        // The normal channel counts whichever of the inputs 1 to 12 it feeds, not just the normal
        // input.
        for (int target = 1; target <= 12; ++target)
            if (channels->GetSourceForTarget(target) == kChannelNormal)
                inputFlags |= FixedFunctionKeyMetal::kHasNormals;
    }
    if (!m_KeyValid || m_KeyInputFlags != inputFlags)
    {
        BuildFixedFunctionKey(m_Key, inputFlags);
        m_KeyInputFlags = inputFlags;
        m_KeyValid = true;
        // Stays set until a draw has compared the key; PrepareDraw clears it.
        m_KeyChanged = true;
    }
    return m_Key;
}

// DrawImmediate copies these structs into the ring as raw bytes, and the immediate descriptors
// read them with this stride, so the two must agree.
static_assert(sizeof(GfxDeviceMetal::VertexMetal) == kImmediateVertexStrideMetal, "the immediate vertex is 76 bytes");

// Chooses the vertex layout for immediate drawing and fills the channels the caller then passes to
// PrepareDraw. Using the same channels in both calls gives the same input flags, so the key
// computed here is the one the draw uses.
const VertexDescriptorEntryMetal& GfxDeviceMetal::GetImmediateVertexInputs(ChannelAssignments& channels)
{
    channels.Init();
    if (m_UserPrograms[kShaderVertex].program != nullptr && m_UserPrograms[kShaderFragment].program != nullptr)
    {
        channels = m_ProgramChannels;
        // A program that names no channels reads position, colour and two coordinate sets, in that order.
        if (channels.GetTargetMask() == 0)
        {
            channels.Bind(kChannelVertex, kVertexCompVertex);
            channels.Bind(kChannelColor, kVertexCompColor);
            channels.Bind(kChannelTexCoord0, kVertexCompTexCoord0);
            channels.Bind(kChannelTexCoord1, kVertexCompTexCoord1);
        }
        // The channels the program reads, numbered in the vertex's order, no texture units.
        return m_VertexDescriptors.GetForImmediate(0, channels.GetSourceMask());
    }
    channels.Bind(kChannelVertex, kVertexCompVertex);
    channels.Bind(kChannelNormal, kVertexCompNormal);
    channels.Bind(kChannelColor, kVertexCompColor);
    channels.Bind(kChannelTexCoord0, kVertexCompTexCoord0);
    channels.Bind(kChannelTexCoord1, kVertexCompTexCoord1);
    // Reads the key only after all five channels are bound, since the colour and normal flags are
    // derived from the bindings.
    const FixedFunctionKeyMetal& key = CurrentFixedFunctionKey(&channels);
    // Lit without colour material, the function has no colour input.
    const bool litWithoutColour = (key.flags & FixedFunctionKeyMetal::kLighting) != 0 &&
                                  (key.flags & (FixedFunctionKeyMetal::kColorMaterialAmbientDiffuse |
                                                FixedFunctionKeyMetal::kColorMaterialEmission)) == 0;
    const bool colour = (key.flags & FixedFunctionKeyMetal::kNoVertexColor) == 0 && !litWithoutColour;
    uint32_t samplingUnits = 0;
    // One bit per unit whose combiner uses its texture: units 0 and 2 give binary 101. Units that
    // sample nothing are given no coordinate input.
    for (int unit = 0; unit < std::min<int>(key.unitCount, kUnitsMetal); ++unit)
        if (UnitSamplesTexture(key, unit))
            samplingUnits |= 1u << unit;
    return m_VertexDescriptors.GetForImmediateFixedFunction(colour, (key.flags & FixedFunctionKeyMetal::kHasNormals) != 0,
                                                            samplingUnits);
}

// Stream 0 sits at vertex buffer index 1, stream 3 at index 4; other stream numbers are ignored.
// Must follow PrepareDraw, which opens the encoder and clears the remembered streams when that
// encoder is new. A repeated buffer and offset is not bound again.
void GfxDeviceMetal::BindVertexStream(const mtl::BufferPtr& buffer, size_t offset, int stream)
{
    mtl::RenderCommandEncoder* encoder = m_Passes.GetEncoder();
    if (encoder == nullptr || stream < 0 || stream >= 4)
        return;
    EncoderStateMetal& known = m_EncoderState;
    if (known.valid && known.streams[stream] == buffer.get() && known.streamOffsets[stream] == offset)
        return;
    known.streams[stream] = buffer.get();
    known.streamOffsets[stream] = offset;
    encoder->SetVertexBuffer(buffer, offset, uint32_t(stream + 1));
}

void GfxDeviceMetal::CountDraw(int64_t primitives, int64_t vertices)
{
    GetFrameStats().AddDraw(primitives, vertices);
}

void GfxDeviceMetal::DrawVertices(GfxPrimitiveType type, const VertexMetal* vertices, size_t count)
{
    if (vertices != nullptr && count != 0)
        m_DynamicVBO.DrawImmediate(type, vertices, count);
}

// Vertices left from an unfinished list are dropped. The current colour, normal and coordinates
// carry over from before, so they may be set ahead of this call.
void GfxDeviceMetal::ImmediateBegin(GfxPrimitiveType type)
{
    m_InImmediate = true;
    m_ImmediateType = type;
    m_ImmediateVertices.clear();
}
// Appends a copy of the current vertex, so colour, normal and coordinates have to be set before
// the position they belong to. Outside a begin and end pair only the current position changes.
void GfxDeviceMetal::ImmediateVertex(float x, float y, float z)
{
    m_ImmediateCurrent.position[0] = x;
    m_ImmediateCurrent.position[1] = y;
    m_ImmediateCurrent.position[2] = z;
    if (!m_InImmediate)
        return;
    // Long lists are drawn in parts of whole primitives, keeping the current vertex's attributes.
    const size_t count = m_ImmediateVertices.size();
    // Checked before the new vertex is added. Quads are drawn at 2044 vertices, a multiple of 4.
    // For triangles 2044 and 2045 leave remainders 1 and 2, so the list grows to 2046 = 3 * 682
    // and is drawn when the next vertex arrives.
    if (count >= kImmediateFlushCount && count % (m_ImmediateType == kPrimitiveTriangles ? 3 : 4) == 0)
    {
        DrawVertices(m_ImmediateType, m_ImmediateVertices.data(), count);
        m_ImmediateVertices.clear();
    }
    m_ImmediateVertices.push_back(m_ImmediateCurrent);
}
// Stored as bytes in red, green, blue, alpha order and used for each vertex that follows until it
// is set again.
void GfxDeviceMetal::ImmediateColor(float r, float g, float b, float a)
{
    m_ImmediateCurrent.colour[0] = ToByte(r);
    m_ImmediateCurrent.colour[1] = ToByte(g);
    m_ImmediateCurrent.colour[2] = ToByte(b);
    m_ImmediateCurrent.colour[3] = ToByte(a);
}
void GfxDeviceMetal::ImmediateNormal(float x, float y, float z)
{
    m_ImmediateCurrent.normal[0] = x;
    m_ImmediateCurrent.normal[1] = y;
    m_ImmediateCurrent.normal[2] = z;
}
void GfxDeviceMetal::ImmediateTexCoordAll(float x, float y, float z)
{
    for (float* coordinates : m_ImmediateCurrent.uv)
        coordinates[0] = x, coordinates[1] = y, coordinates[2] = z;
}
void GfxDeviceMetal::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // Taken from the array in the vertex struct, so the range check and the message follow a
    // change in the number of coordinate sets.
    constexpr int kLastUnit = int(std::size(VertexMetal{}.uv)) - 1;
    if (unit < 0 || unit > kLastUnit)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Invalid unit for GL texcoord (got %i but only 0..%i valid)", unit,
                      kLastUnit);
        LogDiagnostic(message, 0, "", __LINE__, kLogModeError, 0, 0);
        return;
    }
    m_ImmediateCurrent.uv[unit][0] = x;
    m_ImmediateCurrent.uv[unit][1] = y;
    m_ImmediateCurrent.uv[unit][2] = z;
}
// Draws what is left after any parts drawn on the way. Without a matching begin it does nothing,
// so a stray call cannot draw an old list again.
void GfxDeviceMetal::ImmediateEnd()
{
    if (!m_InImmediate)
        return;
    m_InImmediate = false;
    DrawVertices(m_ImmediateType, m_ImmediateVertices.data(), m_ImmediateVertices.size());
    m_ImmediateVertices.clear();
}

// Reads a region into tightly packed rows of width * 4 bytes, so the buffer must hold width *
// height * 4. Returns false, with the buffer untouched, for an empty region, a null surface or a
// failed read.
bool GfxDeviceMetal::ReadSurfaceRGBA(const RenderSurfaceMetal* surface, int left, int bottom, int width, int height,
                                     uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    SurfacePixelsMetal pixels;
    if (surface == nullptr || !ReadPixelsAfterGPU(*surface, left, bottom, width, height, pixels))
        return false;
    // Format 14 stores blue first, so red and blue are swapped on the way out; green and alpha
    // keep their places.
    const bool bgra = pixels.format == 14;
    // The rows arrive top first; the engine's screenshots are bottom first.
    for (int row = 0; row < height; ++row)
    {
        // With height 3, output row 0 takes source row 2 and output row 2 takes source row 0. The
        // source steps by its own row length, which may differ from width * 4.
        const uint8_t* source = pixels.bytes.data() + size_t(height - 1 - row) * pixels.rowBytes;
        uint8_t* destination = rgba32 + size_t(row) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* texel = source + size_t(x) * 4;
            destination[x * 4 + 0] = bgra ? texel[2] : texel[0];
            destination[x * 4 + 1] = texel[1];
            destination[x * 4 + 2] = bgra ? texel[0] : texel[2];
            destination[x * 4 + 3] = texel[3];
        }
    }
    return true;
}

// Reads the device's back buffer, whichever targets are being rendered into at the time.
bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    return ReadSurfaceRGBA(m_BackColor, left, bottom, width, height, rgba32);
}

// Reads from the current first colour target into part of an image. A destination rectangle that
// does not fit inside the image is refused as a whole, not clipped.
bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                   int destY)
{
    if (image.IsEmpty() || width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX + width > image.GetWidth() ||
        destY + height > image.GetHeight())
        return false;
    // Read in the surface's own format (half floats for a half-float surface), the rows turned to the
    // engine's bottom-first order.
    const RenderSurfaceMetal* surface = m_Targets.colour[0];
    SurfacePixelsMetal pixels;
    if (surface == nullptr || !ReadPixelsAfterGPU(*surface, left, bottom, width, height, pixels))
        return false;
    std::vector<uint8_t> rows(pixels.rowBytes * size_t(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(rows.data() + size_t(row) * pixels.rowBytes,
                    pixels.bytes.data() + size_t(height - 1 - row) * pixels.rowBytes, pixels.rowBytes);
    const ImageReference source(pixels.format, width, height, int32_t(pixels.rowBytes), rows.data());
    // The clipped reference addresses the destination part of the caller's image, so the blit
    // writes there directly and converts from the surface's format where the two differ.
    const ImageReference region = image.ClipRect(destX, destY, width, height);
    region.BlitImage(source, kBlitClip);
    InvalidateState();
    return true;
}

void GfxDeviceMetal::DynamicMetalVBO::BeginFrame(uint32_t frame, int32_t completedFrame)
{
    m_VertexRing.BeginFrame(frame, completedFrame);
    m_IndexRing.BeginFrame(frame, completedFrame);
    m_ImmediateRing.BeginFrame(frame, completedFrame);
}

// Built at the first quad draw and then kept, as the index pattern is the same for all quads.
void GfxDeviceMetal::DynamicMetalVBO::EnsureQuadIndices()
{
    if (m_QuadIndices == nullptr)
        m_QuadIndices = MakeQuadIndexBufferMetal(m_Device.GetMetalDevice());
}

// Draws a vertex list straight from memory: trims it to whole primitives, picks inputs, prepares
// the encoder, copies the vertices into the ring and draws. The copy comes after PrepareDraw, so a
// skipped draw uses no ring space. An unlisted primitive type draws nothing.
void GfxDeviceMetal::DynamicMetalVBO::DrawImmediate(GfxPrimitiveType type, const VertexMetal* vertices, size_t count)
{
    mtl::PrimitiveType primitive = mtl::kPrimitiveTypeTriangle;
    switch (type)
    {
    case kPrimitiveTriangles: count -= count % 3; break;
    case kPrimitiveTriangleStrip: primitive = mtl::kPrimitiveTypeTriangleStrip; break;
    case kPrimitiveQuads: count -= count % 4; break;   // a trailing partial quad is dropped
    case kPrimitiveLines: primitive = mtl::kPrimitiveTypeLine; count -= count % 2; break;
    case kPrimitiveLineStrip: primitive = mtl::kPrimitiveTypeLineStrip; break;
    case kPrimitivePoints: primitive = mtl::kPrimitiveTypePoint; break;
    default: return;
    }
    if (count == 0)
        return;
    ChannelAssignments channels;
    const VertexDescriptorEntryMetal& entry = m_Device.GetImmediateVertexInputs(channels);
    mtl::RenderCommandEncoder* encoder = m_Device.PrepareDraw(entry, &channels);
    if (encoder == nullptr)
        return;
    const size_t bytes = count * sizeof(VertexMetal);
    const mtl::DevicePtr& device = m_Device.GetMetalDevice();
    MetalBufferSlot& slot = *m_ImmediateRing.current;
    // The first reservation gives the slot a buffer of a useful starting size; the second makes
    // sure this draw fits. Offset and buffer are read after both, so they describe the memory that
    // is really written.
    if (slot.buffer == nullptr)
        slot.Reserve(device, kImmediateSlotBytes);
    slot.Reserve(device, bytes);
    const size_t offset = size_t(slot.used);
    std::memcpy(slot.Write(), vertices, bytes);
    // Rounded up so that the next draw's offset into the buffer is aligned.
    slot.used += RoundUpToRingAlignmentMetal(bytes);
    int64_t primitives = 0;
    if (type == kPrimitiveQuads)
    {
        EnsureQuadIndices();
        const size_t quads = count / 4;
        // The pattern buffer holds 16-bit indices for 16380 quads, whose 65520 vertices stay below
        // the 65536 such an index can name. For 20000 quads the first part draws 16380 and the
        // second 3620, with the stream moved on to vertex 65520 so that the same indices serve
        // again.
        for (size_t first = 0; first < quads; first += kQuadIndexBufferQuadsMetal)
        {
            const size_t part = std::min(quads - first, kQuadIndexBufferQuadsMetal);
            m_Device.BindVertexStream(slot.buffer, offset + first * 4 * sizeof(VertexMetal), 0);
            encoder->DrawIndexedPrimitives(mtl::kPrimitiveTypeTriangle, uint32_t(part * 6), mtl::kIndexTypeUInt16,
                                           m_QuadIndices, 0);
        }
        primitives = int64_t(quads) * 2;
    }
    else
    {
        m_Device.BindVertexStream(slot.buffer, offset, 0);
        encoder->DrawPrimitives(primitive, 0, uint32_t(count));
        // Feeds the statistics only. A strip of 5 vertices counts 5 - 2 = 3 triangles, and one of
        // a single vertex counts 1 - 1 = 0. Line strips and points are counted as 0 primitives.
        primitives = type == kPrimitiveTriangles       ? int64_t(count / 3)
                     : type == kPrimitiveTriangleStrip ? int64_t(count) - int64_t(std::min<size_t>(count, 2))
                     : type == kPrimitiveLines         ? int64_t(count / 2)
                                                       : 0;
    }
    m_Device.CountDraw(primitives, int64_t(count));
}

// Hands out memory in the rings for the caller to fill directly. The slots do not advance until
// EndChunk, so a chunk must be ended before the next begins, or both would be given the same
// memory. A null index pointer is accepted; the vertex pointer is required.
bool GfxDeviceMetal::DynamicMetalVBO::BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices,
                                                 int primitiveKind, void** vertexMemory, void** indexMemory)
{
    RecordChunkBegin(channelMask, maxVertices, maxIndices, primitiveKind);
    const mtl::DevicePtr& device = m_Device.GetMetalDevice();
    m_VertexSlot = m_VertexRing.current;
    if (m_VertexSlot->buffer == nullptr)
        m_VertexSlot->Reserve(device, kVertexSlotBytes);
    // A request for 0 vertices still reserves room for 8, so the pointer handed out refers to real
    // memory.
    m_VertexSlot->Reserve(device, size_t(m_Stride) * (maxVertices != 0 ? maxVertices : 8));
    m_VertexOffset = size_t(m_VertexSlot->used);
    // The chunk keeps its own buffer reference and offset, and DrawChunk draws from these, because
    // the slot's position moves on once the chunk ends.
    m_ChunkVertices = m_VertexSlot->buffer;
    *vertexMemory = m_VertexSlot->Write();
    // Strips and quads are drawn without indices.
    m_HasIndices = maxIndices != 0 && primitiveKind != kPrimitiveTriangleStrip && primitiveKind != kPrimitiveQuads;
    m_IndexSlot = m_IndexRing.current;
    if (m_HasIndices)
    {
        if (m_IndexSlot->buffer == nullptr)
            m_IndexSlot->Reserve(device, kIndexSlotBytes);
        m_IndexSlot->Reserve(device, size_t(maxIndices) * 2);
        m_IndexOffset = size_t(m_IndexSlot->used);
        m_ChunkIndices = m_IndexSlot->buffer;
    }
    // A null result tells the caller that this chunk is drawn without indices and there is nowhere
    // to write them.
    if (indexMemory != nullptr)
        *indexMemory = m_HasIndices ? m_IndexSlot->Write() : nullptr;
    return true;
}

// Advances the slots by what was really used, not by the maximum asked for: 100 vertices of 24
// bytes take 2400 bytes before rounding, even if 1000 were reserved. An empty chunk advances
// nothing, so its memory goes to the next one.
void GfxDeviceMetal::DynamicMetalVBO::EndChunk(uint32_t vertexCount, uint32_t indexCount)
{
    RecordChunkEnd(vertexCount, indexCount);
    if (IsCommittedChunkEmpty())
        return;
    m_VertexSlot->used += RoundUpToRingAlignmentMetal(size_t(m_VertexCount) * m_Stride);
    if (m_HasIndices)
        m_IndexSlot->used += RoundUpToRingAlignmentMetal(size_t(m_IndexCount) * 2);
}

// Draws the last ended chunk and leaves it in place, so it can be drawn again with other channels,
// as for several passes. Does nothing for an empty chunk, one without positions, or an indexed
// kind that was begun without indices.
void GfxDeviceMetal::DynamicMetalVBO::DrawChunk(const ChannelAssignments& channels)
{
    if (IsCommittedChunkEmpty() || (m_ChannelMask & (1u << kChannelVertex)) == 0 || m_VertexSlot == nullptr)
        return;
    if (IsIndexedKind(m_PrimitiveKind) && !m_HasIndices)
        return;
    // Assignments that bind nothing feed each of the chunk's channels to its own input.
    const ChannelAssignments* used = &channels;
    ChannelAssignments defaults;
    if (channels.GetTargetMask() == 0)
    {
        static const int kDefaultTargets[6] = {kVertexCompVertex,    kVertexCompNormal,    kVertexCompColor,
                                               kVertexCompTexCoord0, kVertexCompTexCoord1, kVertexCompNone};
        // Each channel in the chunk's mask is bound to the input at the same place in the table; a
        // chunk with only positions and colours gets just those two bindings.
        for (int channel = 0; channel < 5; ++channel)
            if (m_ChannelMask & (1u << channel))
                defaults.Bind(channel, kDefaultTargets[channel]);
        used = &defaults;
    }
    const VertexDescriptorEntryMetal& entry = m_Device.GetVertexDescriptors().GetForComponents(*used, m_ChannelMask);
    mtl::RenderCommandEncoder* encoder = m_Device.PrepareDraw(entry, used);
    if (encoder == nullptr)
        return;
    const mtl::BufferPtr vertices = m_ChunkVertices;
    switch (m_PrimitiveKind)
    {
    case kPrimitiveTriangleStrip:
        m_Device.BindVertexStream(vertices, m_VertexOffset, 0);
        encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangleStrip, 0, m_VertexCount);
        m_Device.CountDraw(m_VertexCount >= 2 ? int64_t(m_VertexCount) - 2 : 0, m_VertexCount);
        return;
    case kPrimitiveQuads:
    {
        EnsureQuadIndices();
        // The pattern covers 16380 quads: longer chunks are drawn in parts, each from its first vertex.
        const size_t quads = m_VertexCount / 4;
        for (size_t first = 0; first < quads; first += kQuadIndexBufferQuadsMetal)
        {
            const size_t part = std::min(quads - first, kQuadIndexBufferQuadsMetal);
            m_Device.BindVertexStream(vertices, m_VertexOffset + first * 4 * m_Stride, 0);
            encoder->DrawIndexedPrimitives(mtl::kPrimitiveTypeTriangle, uint32_t(part * 6), mtl::kIndexTypeUInt16,
                                           m_QuadIndices, 0);
        }
        m_Device.CountDraw(int64_t(quads) * 2, m_VertexCount);
        return;
    }
    default: break;
    }
    // The indices count from the chunk's first vertex, so the chunk's offset goes into the stream
    // binding and the indices need no adjusting.
    m_Device.BindVertexStream(vertices, m_VertexOffset, 0);
    encoder->DrawIndexedPrimitives(PrimitiveTypeToMetal(m_PrimitiveKind), m_IndexCount, mtl::kIndexTypeUInt16,
                                   m_ChunkIndices, m_IndexOffset);
    m_Device.CountDraw(GetPrimitiveCount(m_IndexCount, GfxPrimitiveType(m_PrimitiveKind)), m_VertexCount);
}

namespace
{
// Fills a display's record, reusing the one passed in so that handles to it stay good, or
// allocating one for null. Callers set the textures afterwards. A new record belongs to the
// display until DestroyDisplaySurface; the external mark keeps DestroyRenderSurface away from it.
RenderSurfaceMetal* DisplayRecord(RenderSurfaceHandle record, bool colour, int width, int height, int samples)
{
    auto* surface = reinterpret_cast<RenderSurfaceMetal*>(record);
    if (surface == nullptr)
        surface = new RenderSurfaceMetal();
    surface->textureID = 0;
    surface->width = std::max(width, 0);
    surface->height = std::max(height, 0);
    surface->samples = std::clamp(samples, 1, 4);
    surface->flags = 0;
    surface->loadFlag = 0;
    surface->storeFlag = 0;
    surface->colour = colour ? 1 : 0;
    surface->external = 1;
    return surface;
}
} // namespace

RenderSurfaceHandle GfxDeviceMetal::CreateDisplayColorSurface(RenderSurfaceHandle record, const mtl::TexturePtr& texture,
                                                              const mtl::TexturePtr& resolveTexture, int width,
                                                              int height, int samples)
{
    RenderSurfaceMetal* surface = DisplayRecord(record, true, width, height, samples);
    surface->texture = texture;
    surface->secondTexture = resolveTexture;
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

// Here the second texture is the stencil, while a colour record keeps its resolve texture in the
// same field.
RenderSurfaceHandle GfxDeviceMetal::CreateDisplayDepthSurface(RenderSurfaceHandle record, const mtl::TexturePtr& depth,
                                                              const mtl::TexturePtr& stencil, int width, int height,
                                                              int samples)
{
    RenderSurfaceMetal* surface = DisplayRecord(record, false, width, height, samples);
    surface->texture = depth;
    surface->secondTexture = stencil;
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

RenderSurfaceHandle GfxDeviceMetal::CreateDisplayPlaceholderSurface(RenderSurfaceHandle record, bool colour, int width,
                                                                    int height)
{
    RenderSurfaceMetal* surface = DisplayRecord(record, colour, width, height, 1);
    // Set after DisplayRecord, which clears the flags. The mark makes FillTargetFormats report no
    // stencil, and the missing textures leave the pipeline key's formats at their initial values.
    surface->flags = RenderSurfaceMetal::kPlaceholder;
    surface->texture = nullptr;
    surface->secondTexture = nullptr;
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

// Unlike DestroyRenderSurface this does not wait for the GPU. The device's own two back buffer
// records are refused, since the device keeps using them until it is destroyed.
void GfxDeviceMetal::DestroyDisplaySurface(RenderSurfaceHandle record)
{
    auto* surface = reinterpret_cast<RenderSurfaceMetal*>(record);
    if (surface == nullptr || surface == m_BackColor || surface == m_BackDepth)
        return;
    bool active = m_Targets.depth == surface;
    for (int i = 0; i < m_Targets.colourCount; ++i)
        active = active || m_Targets.colour[i] == surface;
    if (active)
    {
        RenderSurfaceHandle back = reinterpret_cast<RenderSurfaceHandle>(m_BackColor);
        SetRenderTargets(1, &back, reinterpret_cast<RenderSurfaceHandle>(m_BackDepth), 0, 0);
    }
    // Encoded work may still use its textures; the record itself goes now, so nothing may point at it.
    m_Passes.EndBlitAndGenerateMips();
    // Ending the pass made it forget its targets; they are set pending again from m_Targets, which
    // no longer names this record.
    ReactivateTargets();
    m_LastDraw.valid = false;
    FreeRenderSurfaceMetal(surface);
}

// Copies the display's records into the device's own two, so pointers to m_BackColor and
// m_BackDepth, in the targets and in handles given out, stay good when the display changes its
// textures. A null handle leaves that record as it was.
void GfxDeviceMetal::SetBackBufferSurfaces(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle)
{
    bool changed = false;
    // Plain fields by value, the textures by strong reference: the display may refresh or free its records.
    const auto copy = [&changed](RenderSurfaceMetal& into, const RenderSurfaceMetal* from) {
        if (from == nullptr || from == &into)
            return;
        // Compared before the assignment overwrites the old values, and gathered over both
        // records, so a change in the depth surface alone also starts a new pass.
        changed = changed || into.texture != from->texture || into.secondTexture != from->secondTexture ||
                  into.width != from->width || into.height != from->height || into.samples != from->samples;
        into = *from;
    };
    copy(*m_BackColor, reinterpret_cast<const RenderSurfaceMetal*>(colorHandle));
    copy(*m_BackDepth, reinterpret_cast<const RenderSurfaceMetal*>(depthHandle));
    m_BackBufferWidth = std::max(m_BackColor->width, 1);
    m_BackBufferHeight = std::max(m_BackColor->height, 1);
    if (!changed || m_Targets.colour[0] != m_BackColor)
        return;
    // Rendering into the back buffer goes on in a new pass on its new textures, over all of it.
    const int mip = std::clamp(m_Targets.mipLevel, 0, 30);
    // Activation gives the pass the whole target as its viewport; the copy kept for GetViewport is
    // set here to agree with it.
    m_Viewport[0] = m_Viewport[1] = 0;
    m_Viewport[2] = std::max(m_BackColor->width >> mip, 1);
    m_Viewport[3] = std::max(m_BackColor->height >> mip, 1);
    InvalidateState();
    m_Passes.ActivateRenderTargets(m_Targets);
}

// Starts a frame whose buffers and number come from the shell. From here on EndFrame no longer
// commits, and the shell takes the command buffer with TakeFrameCommandBuffer.
void GfxDeviceMetal::BeginFrameWithBackBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth, uint32_t frame)
{
    m_ShellFrames = true;
    SetBackBufferSurfaces(color, depth);
    // A frame never loads what the back buffer held in the previous one.
    for (RenderSurfaceMetal* surface : {m_BackColor, m_BackDepth})
    {
        // Has to follow SetBackBufferSurfaces, which copies whole records and so overwrites these
        // flags.
        surface->loadFlag = 2;
        surface->storeFlag = 0;
    }
    RenderSurfaceHandle back = reinterpret_cast<RenderSurfaceHandle>(m_BackColor);
    SetRenderTargets(1, &back, reinterpret_cast<RenderSurfaceHandle>(m_BackDepth), 0, 0);
    // A repeated number continues the same frame, so the rings are not restarted and memory
    // already used in it is not handed out twice.
    if (frame != m_FrameNumber)
    {
        m_FrameNumber = frame;
        StartFrameRings(frame);
    }
    m_Passes.EnsureCommandBuffer();
}

// The running pass is ended first, so even the same surfaces begin a new pass. The final call
// makes the targets pending with the viewport and scissor the passes hold at that point.
void GfxDeviceMetal::SetDisplayRenderTargets(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    m_Passes.EndBlitAndGenerateMips();
    m_EncoderState.valid = false;
    SetRenderTargets(1, &color, depth, 0, 0);
    ReactivateTargets();
}

// Makes a command buffer if there is none. It stays the device's, so a caller adds to it but
// leaves the commit to whoever takes it.
mtl::CommandBufferPtr GfxDeviceMetal::GetFrameCommandBuffer()
{
    m_Passes.EnsureCommandBuffer();
    return m_Passes.GetCurrentCommandBuffer();
}

// Hands the frame's commands over: the caller must commit them, and further drawing goes into a
// new buffer. No completion handler is added here, unlike in EndPassAndCommit.
mtl::CommandBufferPtr GfxDeviceMetal::TakeFrameCommandBuffer()
{
    m_EncoderState.valid = false;
    mtl::CommandBufferPtr commands = m_Passes.TakeCommandBuffer();
    ReactivateTargets();
    return commands;
}

namespace
{
struct ShellMetalDevice
{
    mtl::DevicePtr device;
    int width = 0;
    int height = 0;
};
// A function-local static is constructed on first use, so the record is ready even when a caller
// runs during start-up.
ShellMetalDevice& GetShellMetalDeviceRecord()
{
    static ShellMetalDevice record;
    return record;
}

// Runs when the engine asks for a device, using what SetShellMetalDevice left behind; if that has
// not been called there is no device and the result is null. The caps are filled first, so they
// are in place while the device is being constructed.
GfxDevice* CreateGfxDeviceMetal()
{
    const ShellMetalDevice& shell = GetShellMetalDeviceRecord();
    PrintConsole("Init: screen size %ix%i\n", shell.width, shell.height);
    if (shell.device == nullptr)
        return nullptr;
    InitMetalCaps(gGraphicsCaps);
    return new GfxDeviceMetal(shell.device, shell.width, shell.height);
}
} // namespace

// Writes fixed values and asks the device nothing, so a change in what the renderer supports has
// to be entered here by hand.
void InitMetalCaps(GraphicsCaps& caps)
{
    PrintConsole("Initializing Metal device caps\n");
    caps.rendererString = "Metal GPU stand-in";
    caps.vendorString = "Apple";
    caps.versionString = caps.deviceVersionString = caps.driverVersionString = "Metal";
    caps.shaderLevel = 30;
    caps.videoMemoryMB = 128;
    // Matches the fixed-function key, whose 32-bit light word has 4 bits per light, and the vertex
    // block, where each light array spans 128 bytes, or 8 lights of 16 bytes.
    caps.maxLights = 8;
    caps.maxAnisoLevel = 16;
    caps.maxTextureUnits = caps.maxTextureImageUnits = caps.maxTexCoords = 16;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderBufferSize = 4096;
    caps.maxMRTs = 4;
    for (bool& feature : caps.shaderPassFeatures)
        feature = true;
    caps.hasBlendMinMax = true;
    caps.hasRenderTextureMips = true;
    for (int format : {14, 30, 31, 32, 33, 41, 42, 43, 44, 45, 46, 47})
        caps.supportsTextureFormat[format] = true;
    caps.supportsTextureFormat[9] = false;
    for (int format : {0, 1, 2, 3, 4, 5, 6, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        caps.supportsRenderTextureFormat[format] = true;
    caps.has3DTexture = true;
    caps.npotTextureSupport = caps.npotRenderTextureSupport = 2;
    caps.hasSRGBReadWrite = true;
    // A clear whose viewport is not the whole back buffer is drawn by the graphics helpers (a quad through
    // the built-in clear shader): load actions clear whole targets.
    caps.hasFullClear = false;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.hasRenderTargetStencil = caps.hasDepthStencilTexture = caps.hasTwoSidedStencil = true;
    caps.hasDepthTexture = true;
    caps.hasNativeShadowMap = true;
    caps.hasHalfVertexFormat = true;
}

// Only stores the values, so it must be called before the engine creates its device; a later call
// does not reach a device that already exists.
void SetShellMetalDevice(mtl::DevicePtr device, int backBufferWidth, int backBufferHeight)
{
    ShellMetalDevice& shell = GetShellMetalDeviceRecord();
    shell.device = std::move(device);
    shell.width = std::max(backBufferWidth, 1);
    shell.height = std::max(backBufferHeight, 1);
}

// Constant initialisation makes both slots valid before any start-up code runs, so a shell may
// install its functions from a static initialiser in another file without depending on the order.
constinit InstallSlot<PresentFrameFunctionMetal> gPresentFrameToDisplayMetal;
constinit InstallSlot<StartFrameRenderingFunctionMetal> gStartFrameRenderingMetal;

// Registers the factory and creates nothing; the shell's device may still be set after this, as
// long as that happens before the factory is called.
void InstallGfxDeviceMetal()
{
    gGfxDeviceMetalFactory.Install(&CreateGfxDeviceMetal);
}
