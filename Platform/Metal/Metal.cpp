/*
 * Records Metal-style work into command buffers and hands it to the GPU thread to be executed as
 * GL. Device checks descriptors and makes the objects; encoders append Command records to their
 * CommandBuffer; Commit posts the buffer, whose Run executes the records, presents the drawables
 * and then completes the buffer or parks it with its queue. Textures keep host images beside their
 * GL texture, and host access first fetches texels that are newer on the GPU. Objects that own a
 * GL name give it back through PostRelease. A layer serves its drawables from a small pool of
 * textures to which they return.
 */
#include "Platform/Metal/Metal.h"

#include "Platform/Metal/Execute.h"
#include "Platform/Metal/GpuThread.h"
#include "Platform/Metal/ShaderTranslator.h"
#include "Platform/Metal/TextureState.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace mtl
{
// Empty until a decoder is installed, and NewTexture refuses PVRTC formats until then. constinit
// sets it up at compile time, so no static constructor can run before it is initialised.
constinit InstallSlot<PvrtcDecoder> gPvrtcDecoder;

// Gives bytes per block, block width and block height, then the depth and stencil flags; a lone
// number leaves the rest to the struct's defaults. Compressed formats count whole blocks: {8, 4,
// 4} means 8 bytes for 4 by 4 texels. An unlisted format gets the default value, and NewTexture
// refuses a format whose blockBytes is 0.
PixelFormatInfo GetPixelFormatInfo(PixelFormat format)
{
    switch (format)
    {
        case kPixelFormatA8Unorm:
        case kPixelFormatR8Unorm:
            return {1};
        case kPixelFormatRG8Unorm:
        case kPixelFormatR16Float:
        case kPixelFormatB5G6R5Unorm:
        case kPixelFormatA1BGR5Unorm:
        case kPixelFormatABGR4Unorm:
        case kPixelFormatBGR5A1Unorm:
            return {2};
        case kPixelFormatR32Float:
        case kPixelFormatRG16Float:
        case kPixelFormatRGBA8Unorm:
        case kPixelFormatRGBA8Unorm_sRGB:
        case kPixelFormatBGRA8Unorm:
        case kPixelFormatBGRA8Unorm_sRGB:
            return {4};
        case kPixelFormatRGBA16Float:
            return {8};
        case kPixelFormatRGBA32Float:
            return {16};
        case kPixelFormatPVRTC_RGB_2BPP:
        case kPixelFormatPVRTC_RGBA_2BPP:
            return {8, 8, 4};
        case kPixelFormatPVRTC_RGB_4BPP:
        case kPixelFormatPVRTC_RGBA_4BPP:
        case kPixelFormatEAC_R11Unorm:
        case kPixelFormatETC2_RGB8:
        case kPixelFormatETC2_RGB8A1:
            return {8, 4, 4};
        case kPixelFormatEAC_RG11Unorm:
        case kPixelFormatEAC_RGBA8:
            return {16, 4, 4};
        case kPixelFormatDepth16Unorm:
            return {2, 1, 1, true, false};
        case kPixelFormatDepth32Float:
            return {4, 1, 1, true, false};
        case kPixelFormatStencil8:
            return {1, 1, 1, false, true};
        case kPixelFormatDepth32Float_Stencil8:
            return {8, 1, 1, true, true};
        default:
            return {};
    }
}

// A range test, so the PVRTC values must stand together in the enum, from RGB 2BPP to one past
// RGBA 4BPP. GetPixelFormatInfo is narrower and knows just the four named formats.
static bool IsPvrtc(PixelFormat format)
{
    return format >= kPixelFormatPVRTC_RGB_2BPP && format <= kPixelFormatPVRTC_RGBA_4BPP + 1;
}

size_t ImageByteSize(PixelFormat format, uint32_t width, uint32_t height)
{
    const PixelFormatInfo info = GetPixelFormatInfo(format);
    // Partial blocks are rounded up: a 10 by 10 ETC2_RGB8 image takes (10 + 3) / 4 = 3 blocks each
    // way, so 3 * 3 * 8 = 72 bytes.
    size_t blocksWide = (static_cast<size_t>(width) + info.blockWidth - 1) / info.blockWidth;
    size_t blocksHigh = (static_cast<size_t>(height) + info.blockHeight - 1) / info.blockHeight;
    if (IsPvrtc(format))
    {
        // PVRTC images have at least 2 by 2 blocks however small they are: a 4 by 4 image at 4BPP
        // would need one block but takes 2 * 2 * 8 = 32 bytes.
        blocksWide = std::max<size_t>(blocksWide, 2);
        blocksHigh = std::max<size_t>(blocksHigh, 2);
    }
    return blocksWide * blocksHigh * info.blockBytes;
}

TextureDescriptor TextureDescriptor::Texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped)
{
    TextureDescriptor descriptor;
    descriptor.pixelFormat = format;
    descriptor.width = width;
    descriptor.height = height;
    uint32_t levels = 1;
    // Halves the larger side down to 1 and counts a level for each step: 256 by 64 gives 9 levels,
    // 5 by 3 gives 3 (sides 5, 2, 1). Without mipmapped the loop body never runs and one level
    // remains.
    for (uint32_t size = width > height ? width : height; mipmapped && size > 1; size /= 2)
        ++levels;
    descriptor.mipmapLevelCount = levels;
    return descriptor;
}

// ---- textures ----

Texture::Texture(const TextureDescriptor& descriptor) : m_Descriptor(descriptor), m_State(std::make_unique<TextureState>())
{
    // A count of 0 is taken as one level and written back to the descriptor, because the accessors
    // multiply by it to find an image.
    const uint32_t levels = std::max<uint32_t>(m_Descriptor.mipmapLevelCount, 1);
    m_Descriptor.mipmapLevelCount = levels;
    const PixelFormatInfo info = GetPixelFormatInfo(m_Descriptor.pixelFormat);
    if (!gpu::HostTexelsUsable(*this))
    {
        // Depth, stencil and multisample texels live on the GPU only; level 0 keeps room for the callers
        // that fill it by hand (every sample of it).
        m_State->images.emplace_back(static_cast<size_t>(descriptor.width) * descriptor.height *
                                     std::max<uint32_t>(descriptor.sampleCount, 1) * std::max<uint32_t>(info.blockBytes, 1));
        return;
    }
    // Images lie slice by slice, each slice with all its levels, so the accessors find one at
    // slice * levels + level. A slice that a given level does not have still gets an empty image,
    // which keeps that index right for the ones after it. Level sides stop at 1.
    for (uint32_t slice = 0; slice < GetSliceCount(); ++slice)
        for (uint32_t level = 0; level < levels; ++level)
            m_State->images.emplace_back(slice < GetSliceCount(level)
                                             ? ImageByteSize(m_Descriptor.pixelFormat, std::max(m_Descriptor.width >> level, 1u),
                                                             std::max(m_Descriptor.height >> level, 1u))
                                             : 0);
}

Texture::~Texture()
{
    // Name 0 means that no GL texture is owned, and then nothing is posted. The destructors below
    // use the same test for their names.
    if (m_State->glName != 0)
    {
        // The task can run after this object is gone, so it carries a copy of the name instead of
        // this.
        const uint32_t name = m_State->glName;
        gpu::PostRelease([name] { gpu::DeleteTexture(name); });
    }
}

// Returns the first image (slice 0, level 0) as writable storage that stays owned by the texture.
// Where host texels are not usable, this is the hand-filled room made by the constructor, and
// nothing is fetched or counted.
std::vector<uint8_t>& Texture::GetBytes()
{
    if (gpu::HostTexelsUsable(*this))
    {
        auto bringDown = [this] {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            if (m_State->gpuNewer)
                gpu::DownloadTexture(*this);
            // The caller can write through the returned reference, so the host copy counts as
            // changed on each call, even if it is then only read.
            ++m_State->hostVersion;
        };
        // Before the GPU thread exists the work runs right here, so touching texels does not start
        // it. Afterwards it queues behind the tasks already posted and so sees the results of
        // command buffers committed earlier. ReplaceRegion and the other GetBytes follow the same
        // rule.
        if (gpu::Started())
            gpu::RunSync(bringDown);
        else
            bringDown();
    }
    return m_State->images[0];
}

static bool RegionInside(const Texture& texture, uint32_t level, uint32_t slice, uint32_t x, uint32_t y, uint32_t width,
                         uint32_t height)
{
    const TextureDescriptor& descriptor = texture.GetDescriptor();
    // The level is checked before it is used as a shift below. Empty regions are refused too.
    if (level >= descriptor.mipmapLevelCount || slice >= texture.GetSliceCount(level) || width == 0 || height == 0)
        return false;
    // Summed in 64 bits so that a huge offset cannot wrap around and pass: in 32 bits, x =
    // 4294967295 with width 2 would come out as 1.
    const uint64_t levelWidth = std::max(descriptor.width >> level, 1u);
    const uint64_t levelHeight = std::max(descriptor.height >> level, 1u);
    return uint64_t(x) + width <= levelWidth && uint64_t(y) + height <= levelHeight;
}

// Copies the caller's rows into the host image of one level and slice. On false no texel of the
// region has been written. The source is read before the call returns, even when the GPU thread
// does the copying, so the caller may free it afterwards.
bool Texture::ReplaceRegion(uint32_t level, uint32_t slice, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                            const void* bytes, size_t bytesPerRow)
{
    if (bytes == nullptr || !gpu::HostTexelsUsable(*this) || !RegionInside(*this, level, slice, x, y, width, height))
        return false;
    const PixelFormat format = m_Descriptor.pixelFormat;
    const PixelFormatInfo info = GetPixelFormatInfo(format);
    const uint32_t levelWidth = std::max(m_Descriptor.width >> level, 1u);
    const uint32_t levelHeight = std::max(m_Descriptor.height >> level, 1u);
    bool ok = true;
    auto write = [&] {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        // The region may cover part of the image only, so the GPU's newer texels are fetched
        // first; otherwise the rest of the image would stay out of date while being counted as the
        // new content.
        if (m_State->gpuNewer)
            gpu::DownloadTexture(*this);
        std::vector<uint8_t>& image = m_State->images[slice * m_Descriptor.mipmapLevelCount + level];
        if (IsPvrtc(format))
        {
            // PVRTC blocks depend on their neighbours: only whole levels are taken.
            if (x != 0 || y != 0 || width != levelWidth || height != levelHeight)
            {
                ok = false;
                return;
            }
            // Takes the level as one packed run of image.size() bytes and does not use
            // bytesPerRow, so the source must hold all of it, including the 2 by 2 block minimum
            // of ImageByteSize.
            std::memcpy(image.data(), bytes, image.size());
        }
        else
        {
            // A region starts on a block boundary and ends on one or at the level's edge. With 4
            // by 4 blocks and a level 10 wide, x = 8 with width 2 is accepted because 8 + 2 = 10,
            // while x = 4 with width 2 is refused.
            if (x % info.blockWidth != 0 || y % info.blockHeight != 0 ||
                (width % info.blockWidth != 0 && x + width != levelWidth) ||
                (height % info.blockHeight != 0 && y + height != levelHeight))
            {
                ok = false;
                return;
            }
            // Sizes and offsets count blocks, not texels. For ETC2_RGB8 on a level 10 wide, with x
            // = 8 and width 2, levelRow is 3 * 8 = 24 bytes, rowBytes is 8 and column is 8 / 4 * 8
            // = 16, so each block row fills the last 8 of its 24 bytes.
            const size_t levelRow = (levelWidth + info.blockWidth - 1) / info.blockWidth * info.blockBytes;
            const size_t rowBytes = (width + info.blockWidth - 1) / info.blockWidth * info.blockBytes;
            const uint32_t rows = (height + info.blockHeight - 1) / info.blockHeight;
            if (bytesPerRow < rowBytes)
            {
                ok = false;
                return;
            }
            const size_t column = x / info.blockWidth * info.blockBytes;
            const uint32_t firstRow = y / info.blockHeight;
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(image.data() + (firstRow + row) * levelRow + column,
                            static_cast<const uint8_t*>(bytes) + row * bytesPerRow, rowBytes);
        }
        // The refusals above return before this, so the version rises only when texels were
        // written.
        ++m_State->hostVersion;
    };
    if (gpu::Started())
        gpu::RunSync(write);
    else
        write();
    return ok;
}

// Copies a region out of the host image, for formats with blocks one texel wide only. Bytes of a
// destination row beyond the region's width are left as they were. Unlike the GetBytes without
// arguments it leaves hostVersion alone, since the caller gets a copy.
bool Texture::GetBytes(uint32_t level, uint32_t slice, uint32_t x, uint32_t y, uint32_t width, uint32_t height, void* out,
                       size_t bytesPerRow)
{
    const PixelFormatInfo info = GetPixelFormatInfo(m_Descriptor.pixelFormat);
    if (out == nullptr || !gpu::HostTexelsUsable(*this) || info.blockWidth != 1 ||
        !RegionInside(*this, level, slice, x, y, width, height) || bytesPerRow < size_t(width) * info.blockBytes)
        return false;
    const uint32_t levelWidth = std::max(m_Descriptor.width >> level, 1u);
    auto read = [&] {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        if (m_State->gpuNewer)
            gpu::DownloadTexture(*this);
        const std::vector<uint8_t>& image = m_State->images[slice * m_Descriptor.mipmapLevelCount + level];
        // The image is tightly packed while the destination may have padded rows. For a 4-byte
        // format on a level 8 wide, x = 2 and y = 1 start at (1 * 8 + 2) * 4 = 40 bytes.
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(static_cast<uint8_t*>(out) + row * bytesPerRow,
                        image.data() + (size_t(y + row) * levelWidth + x) * info.blockBytes, size_t(width) * info.blockBytes);
    };
    if (gpu::Started())
        gpu::RunSync(read);
    else
        read();
    return true;
}

// ---- other objects ----

SamplerState::~SamplerState()
{
    if (glName != 0)
    {
        const uint32_t name = glName;
        gpu::PostRelease([name] { gpu::DeleteSampler(name); });
    }
}

Function::Function(std::shared_ptr<const shader::EntryPoint> entry, uint32_t glShader)
    : m_Entry(std::move(entry)), m_Shader(glShader)
{
}

Function::~Function()
{
    // The name is 0 when NewLibrary made the function on a device that does not execute.
    if (m_Shader != 0)
    {
        const uint32_t name = m_Shader;
        gpu::PostRelease([name] { gpu::DeleteShader(name); });
    }
}

const std::string& Function::GetName() const
{
    return m_Entry->name;
}

FunctionType Function::GetFunctionType() const
{
    // Any stage other than vertex is reported as a fragment function.
    return m_Entry->stage == shader::Stage::kVertex ? kFunctionTypeVertex : kFunctionTypeFragment;
}

// Searches in the order the functions were translated and returns the first match, shared with the
// library and not newly made; null when the name is unknown.
FunctionPtr Library::NewFunction(const std::string& name) const
{
    for (const FunctionPtr& function : m_Functions)
        if (function->GetName() == name)
            return function;
    return nullptr;
}

std::vector<std::string> Library::GetFunctionNames() const
{
    std::vector<std::string> names;
    for (const FunctionPtr& function : m_Functions)
        names.push_back(function->GetName());
    return names;
}

RenderPipelineState::~RenderPipelineState()
{
    if (glProgram != 0)
    {
        const uint32_t name = glProgram;
        gpu::PostRelease([name] { gpu::DeleteProgram(name); });
    }
}

// ---- encoders ----

namespace
{
// A command of the kind with every operand at its default.
Command CommandOf(Command::Kind kind)
{
    Command command{};
    command.kind = kind;
    return command;
}
}  // namespace

// Appends a command for the caller to fill in. The reference points into the buffer's vector, so
// it holds only until the next command is added, which may move the elements.
Command& RenderCommandEncoder::Add(Command::Kind kind)
{
    m_Buffer->m_Commands.push_back(CommandOf(kind));
    return m_Buffer->m_Commands.back();
}

// Like the other setters, only records the call; nothing is applied before the committed buffer
// runs. The command shares ownership, so the caller may drop the pipeline right after this.
void RenderCommandEncoder::SetRenderPipelineState(RenderPipelineStatePtr pipeline)
{
    Add(Command::kSetRenderPipelineState).pipeline = std::move(pipeline);
}

void RenderCommandEncoder::SetDepthStencilState(DepthStencilStatePtr state)
{
    Add(Command::kSetDepthStencilState).depthStencil = std::move(state);
}

void RenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
{
    Add(Command::kSetStencilReference).values[0] = value;
}

void RenderCommandEncoder::SetCullMode(CullMode mode)
{
    Add(Command::kSetCullMode).values[0] = mode;
}

void RenderCommandEncoder::SetTriangleFillMode(TriangleFillMode mode)
{
    Add(Command::kSetTriangleFillMode).values[0] = mode;
}

void RenderCommandEncoder::SetFrontFacingWinding(Winding winding)
{
    Add(Command::kSetFrontFacingWinding).values[0] = winding;
}

void RenderCommandEncoder::SetViewport(const Viewport& viewport)
{
    Add(Command::kSetViewport).viewport = viewport;
}

void RenderCommandEncoder::SetScissorRect(const ScissorRect& rect)
{
    Add(Command::kSetScissorRect).scissor = rect;
}

void RenderCommandEncoder::SetDepthBias(float depthBias, float slopeScale, float clamp)
{
    Command& command = Add(Command::kSetDepthBias);
    command.floats[0] = depthBias;
    command.floats[1] = slopeScale;
    command.floats[2] = clamp;
}

void RenderCommandEncoder::SetBlendColor(float red, float green, float blue, float alpha)
{
    Command& command = Add(Command::kSetBlendColor);
    command.floats[0] = red;
    command.floats[1] = green;
    command.floats[2] = blue;
    command.floats[3] = alpha;
}

void RenderCommandEncoder::SetVertexBuffer(BufferPtr buffer, size_t offset, uint32_t index)
{
    Command& command = Add(Command::kSetVertexBuffer);
    command.buffer = std::move(buffer);
    command.offset = offset;
    command.index = index;
}

// Uses the same command kind as SetVertexBuffer, but with the data in bytes and no buffer set. The
// data is copied now, so the caller's memory may be reused at once; it must be readable for length
// bytes.
void RenderCommandEncoder::SetVertexBytes(const void* bytes, size_t length, uint32_t index)
{
    Command& command = Add(Command::kSetVertexBuffer);
    command.bytes = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(bytes),
                                                           static_cast<const uint8_t*>(bytes) + length);
    command.index = index;
}

void RenderCommandEncoder::SetFragmentBuffer(BufferPtr buffer, size_t offset, uint32_t index)
{
    Command& command = Add(Command::kSetFragmentBuffer);
    command.buffer = std::move(buffer);
    command.offset = offset;
    command.index = index;
}

// Copied at the call, as in SetVertexBytes, because the command runs later on another thread.
void RenderCommandEncoder::SetFragmentBytes(const void* bytes, size_t length, uint32_t index)
{
    Command& command = Add(Command::kSetFragmentBuffer);
    command.bytes = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(bytes),
                                                           static_cast<const uint8_t*>(bytes) + length);
    command.index = index;
}

// Vertex and fragment bindings are stored alike; the kind alone tells the two stages apart.
void RenderCommandEncoder::AddTexture(Command::Kind kind, TexturePtr texture, uint32_t index)
{
    Command& command = Add(kind);
    command.texture = std::move(texture);
    command.index = index;
}

void RenderCommandEncoder::AddSampler(Command::Kind kind, SamplerStatePtr sampler, uint32_t index)
{
    Command& command = Add(kind);
    command.sampler = std::move(sampler);
    command.index = index;
}

void RenderCommandEncoder::SetFragmentTexture(TexturePtr texture, uint32_t index)
{
    AddTexture(Command::kSetFragmentTexture, std::move(texture), index);
}

void RenderCommandEncoder::SetFragmentSamplerState(SamplerStatePtr sampler, uint32_t index)
{
    AddSampler(Command::kSetFragmentSamplerState, std::move(sampler), index);
}

void RenderCommandEncoder::SetVertexTexture(TexturePtr texture, uint32_t index)
{
    AddTexture(Command::kSetVertexTexture, std::move(texture), index);
}

void RenderCommandEncoder::SetVertexSamplerState(SamplerStatePtr sampler, uint32_t index)
{
    AddSampler(Command::kSetVertexSamplerState, std::move(sampler), index);
}

void RenderCommandEncoder::DrawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount,
                                          uint32_t instanceCount)
{
    Command& command = Add(Command::kDraw);
    // The meaning of the slots depends on the kind: here slot 1 is the first vertex and slot 2 the
    // vertex count, while an indexed draw puts the index count in 1 and the index type in 2. Code
    // that reads the command must follow the same layout.
    command.values[0] = type;
    command.values[1] = vertexStart;
    command.values[2] = vertexCount;
    command.values[3] = instanceCount;
}

// There is no operand for a first index; a draw that starts further into the index buffer says so
// through indexBufferOffset.
void RenderCommandEncoder::DrawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType,
                                                 BufferPtr indexBuffer, size_t indexBufferOffset, uint32_t instanceCount)
{
    Command& command = Add(Command::kDrawIndexed);
    command.values[0] = type;
    command.values[1] = indexCount;
    command.values[2] = indexType;
    command.values[3] = instanceCount;
    command.buffer = std::move(indexBuffer);
    command.offset = indexBufferOffset;
}

void RenderCommandEncoder::EndEncoding()
{
    // A second call has to do nothing: it would record another end of pass, and could mark the
    // buffer as free while a later encoder is open on it.
    if (m_Ended)
        return;
    m_Ended = true;
    Add(Command::kEndRenderPass);
    m_Buffer->m_EncoderOpen = false;
}

// Blit commands go straight into the buffer's list with no begin or end marker, unlike those of a
// render pass.
void BlitCommandEncoder::GenerateMipmaps(TexturePtr texture)
{
    m_Buffer->m_Commands.push_back(CommandOf(Command::kGenerateMipmaps));
    m_Buffer->m_Commands.back().texture = std::move(texture);
}

void BlitCommandEncoder::CopyFromTexture(TexturePtr source, uint32_t sourceSlice, uint32_t sourceLevel, uint32_t sourceX,
                                         uint32_t sourceY, uint32_t width, uint32_t height, TexturePtr destination,
                                         uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX,
                                         uint32_t destinationY)
{
    m_Buffer->m_Commands.push_back(CommandOf(Command::kCopyTextureToTexture));
    Command& command = m_Buffer->m_Commands.back();
    command.texture = std::move(source);
    command.texture2 = std::move(destination);
    // Source first, then destination, each as slice, level, x, y.
    const uint32_t values[8] = {sourceSlice, sourceLevel, sourceX, sourceY, destinationSlice, destinationLevel,
                                destinationX, destinationY};
    std::copy(values, values + 8, command.values);
    // The extent travels in the scissor rectangle, the only place that holds width and height. The
    // source origin is repeated there from values[2] and values[3].
    command.scissor = {sourceX, sourceY, width, height};
}

void BlitCommandEncoder::CopyFromBuffer(BufferPtr source, size_t offset, size_t bytesPerRow, TexturePtr destination,
                                        uint32_t slice, uint32_t level, uint32_t x, uint32_t y, uint32_t width,
                                        uint32_t height)
{
    m_Buffer->m_Commands.push_back(CommandOf(Command::kCopyBufferToTexture));
    Command& command = m_Buffer->m_Commands.back();
    command.buffer = std::move(source);
    command.offset = offset;
    command.texture = std::move(destination);
    command.values[0] = slice;
    command.values[1] = level;
    // Stored in 32 bits, so a row pitch must stay below 4 GiB. Here the scissor rectangle is the
    // region in the destination, not in the source as for a texture copy.
    command.values[2] = static_cast<uint32_t>(bytesPerRow);
    command.scissor = {x, y, width, height};
}

void BlitCommandEncoder::EndEncoding()
{
    // No command marks the end of a blit pass; closing it only lets the buffer open another
    // encoder or be committed.
    if (m_Ended)
        return;
    m_Ended = true;
    m_Buffer->m_EncoderOpen = false;
}

// ---- command buffers and queues ----

CommandBuffer::CommandBuffer(std::weak_ptr<CommandQueue> queue, bool executes)
    : m_Queue(std::move(queue)), m_Executes(executes)
{
}

RenderCommandEncoderPtr CommandBuffer::MakeRenderCommandEncoder(const RenderPassDescriptor& descriptor)
{
    // One encoder at a time keeps the commands of different passes from mixing in the shared list.
    // After Commit the GPU thread reads that list without a lock, so nothing more may be added.
    if (m_EncoderOpen || m_Committed)
        return nullptr;
    m_EncoderOpen = true;
    m_Commands.push_back(CommandOf(Command::kBeginRenderPass));
    // The descriptor is copied, so later changes by the caller do not reach the recorded pass.
    m_Commands.back().pass = std::make_shared<RenderPassDescriptor>(descriptor);
    return RenderCommandEncoderPtr(new RenderCommandEncoder(*this));
}

BlitCommandEncoderPtr CommandBuffer::MakeBlitCommandEncoder()
{
    if (m_EncoderOpen || m_Committed)
        return nullptr;
    m_EncoderOpen = true;
    return BlitCommandEncoderPtr(new BlitCommandEncoder(*this));
}

// Drawables are presented after all commands of the buffer, in the order they were added here,
// wherever the call falls among the encoders.
void CommandBuffer::PresentDrawable(DrawablePtr drawable)
{
    m_Drawables.push_back(std::move(drawable));
}

// To be called before Commit, like PresentDrawable: afterwards the GPU thread walks these lists
// without taking a lock.
void CommandBuffer::AddCompletedHandler(CompletedHandler handler)
{
    m_Handlers.push_back(std::move(handler));
}

bool CommandBuffer::Commit()
{
    // Refused while an encoder is open, since the list could still lack the end of its render
    // pass, and on a second call, which would run the commands twice.
    if (m_Committed || m_EncoderOpen)
        return false;
    m_Committed = true;
    // The task owns a reference, so the buffer lives until it has run even if the caller drops it
    // right after committing. This needs the buffer to be held by a shared_ptr, as
    // MakeCommandBuffer arranges.
    std::shared_ptr<CommandBuffer> self = shared_from_this();
    gpu::Post([self] { self->Run(); });
    return true;
}

// Runs on the GPU thread, once for each committed buffer: commands first, then drawables, then
// completion.
void CommandBuffer::Run()
{
    if (m_Executes && !m_Commands.empty())
        gpu::ExecuteCommands(m_Commands);
    for (const DrawablePtr& drawable : m_Drawables)
    {
        // Marked as presented even when the device does not execute; only the showing depends on
        // that.
        drawable->MarkPresented();
        if (m_Executes)
            drawable->Show();
    }
    // The link to the queue is weak because the queue owns its held buffers, and a strong one
    // would tie the two in a cycle. If the queue is gone, the buffer completes without holding.
    std::shared_ptr<CommandQueue> queue = m_Queue.lock();
    if (queue != nullptr)
    {
        std::lock_guard<std::mutex> holdLock(queue->m_HoldMutex);
        if (queue->m_Held)
        {
            // Parked with its work done but its handlers not run; the queue's reference keeps it
            // alive until SetCompletionHeld(false) calls Finish.
            queue->m_HeldBuffers.push_back(shared_from_this());
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Ran = true;
                m_HeldAtRun = true;
            }
            // Lets WaitUntilCompleted return for a held buffer, although IsCompleted stays false
            // until the release.
            m_Done.notify_all();
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Ran = true;
    }
    Finish();
}

void CommandBuffer::Finish()
{
    // The handlers run before m_Completed is set, so whoever waits on a buffer that was not held
    // returns only after they have run. They run on the GPU thread with m_Mutex free, so they may
    // call IsCompleted, but waiting there for this same buffer would never end unless it had been
    // held.
    for (const CompletedHandler& handler : m_Handlers)
        handler();
    // Frees whatever the handlers captured without waiting for the buffer itself to go.
    m_Handlers.clear();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Completed = true;
    }
    m_Done.notify_all();
}

void CommandBuffer::WaitUntilCompleted()
{
    // A buffer that was not committed never runs, so waiting for it would not end.
    if (!m_Committed)
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Either the handlers have finished, or the work has run while the queue holds completions
    // back. Without the second case a caller that holds completions and then waits would hang
    // until someone released them.
    m_Done.wait(lock, [this] { return m_Completed || (m_Ran && m_HeldAtRun); });
}

bool CommandBuffer::IsCompleted() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Completed;
}

CommandBufferPtr CommandQueue::MakeCommandBuffer()
{
    ++m_Made;
    // The queue must itself be owned by a shared_ptr, as NewCommandQueue makes it; otherwise the
    // weak pointer is empty and its buffers are never held.
    return std::make_shared<CommandBuffer>(weak_from_this(), m_Executes);
}

void CommandQueue::SetCompletionHeld(bool held)
{
    // Applied on the GPU thread, in order with the command buffers: those committed before the change
    // run under the old setting, and the held ones complete before any buffer committed later, so a
    // queue's buffers complete in commit order as on the real platform.
    std::weak_ptr<CommandQueue> weak = weak_from_this();
    // A queued change does not keep the queue alive; if the queue is gone by the time it runs,
    // there is nothing left to change.
    gpu::Post([weak, held] {
        std::shared_ptr<CommandQueue> queue = weak.lock();
        if (queue == nullptr)
            return;
        std::vector<std::shared_ptr<CommandBuffer>> release;
        {
            std::lock_guard<std::mutex> lock(queue->m_HoldMutex);
            queue->m_Held = held;
            if (!held)
                release.swap(queue->m_HeldBuffers);
        }
        // Finished outside m_HoldMutex, so that handlers do not run under the queue's lock. The
        // list keeps the order in which the buffers ran.
        for (const std::shared_ptr<CommandBuffer>& buffer : release)
            buffer->Finish();
    });
}

// ---- device ----

CommandQueuePtr Device::NewCommandQueue()
{
    return std::make_shared<CommandQueue>(m_Executes);
}

// Checks everything that can rule a texture out and returns null before any storage is made; the
// Texture constructor sizes its images from these values without checking them again.
TexturePtr Device::NewTexture(const TextureDescriptor& descriptor)
{
    if (descriptor.width == 0 || descriptor.height == 0 || descriptor.sampleCount == 0 || descriptor.depth == 0)
        return nullptr;
    if (descriptor.width > 16384 || descriptor.height > 16384 || descriptor.sampleCount > 8 ||
        GetPixelFormatInfo(descriptor.pixelFormat).blockBytes == 0)
        return nullptr;
    if (descriptor.textureType == kTextureType3D)
    {
        // GL ES keeps 3D textures to uncompressed colour formats, one sample.
        const PixelFormatInfo info = GetPixelFormatInfo(descriptor.pixelFormat);
        if (descriptor.depth > 2048 || descriptor.width > 2048 || descriptor.height > 2048 || descriptor.sampleCount != 1 ||
            info.depth || info.stencil || info.blockWidth != 1 || IsPvrtc(descriptor.pixelFormat))
            return nullptr;
    }
    else if (descriptor.depth > 1)
        return nullptr;
    // PVRTC textures need the installed decoder, so without one they are refused here, before any
    // texels are handed over.
    if (IsPvrtc(descriptor.pixelFormat) && gPvrtcDecoder.Get() == nullptr)
        return nullptr;
    if (descriptor.textureType == kTextureTypeCube && descriptor.width != descriptor.height)
        return nullptr;
    return std::make_shared<Texture>(descriptor);
}

BufferPtr Device::NewBuffer(size_t length)
{
    return std::make_shared<Buffer>(length);
}

BufferPtr Device::NewBuffer(const void* bytes, size_t length)
{
    BufferPtr buffer = std::make_shared<Buffer>(length);
    // With null bytes the buffer still has the asked length but nothing is copied into it. The
    // length test keeps memcpy away from an empty buffer.
    if (length > 0 && bytes != nullptr)
        std::memcpy(buffer->Contents(), bytes, length);
    return buffer;
}

SamplerStatePtr Device::NewSamplerState(const SamplerDescriptor& descriptor)
{
    return std::make_shared<SamplerState>(descriptor);
}

// Translates the source, then makes one Function for each entry point. Null is returned at the
// first failure, with the reason in error when the caller passed one; functions compiled before it
// go with the library, and their destructors post the deletion of their shaders.
LibraryPtr Device::NewLibrary(const std::string& source, std::string* error)
{
    shader::TranslateResult translated = shader::Translate(source);
    if (!translated.ok)
    {
        if (error != nullptr)
            *error = translated.error;
        return nullptr;
    }
    LibraryPtr library = std::make_shared<Library>();
    std::string messages;
    for (shader::EntryPoint& entry : translated.entries)
    {
        auto shared = std::make_shared<const shader::EntryPoint>(std::move(entry));
        // Stays 0 on a device that does not execute: the function can still be looked up and
        // checked, but owns no GL shader.
        uint32_t name = 0;
        if (m_Executes)
        {
            bool compiled = false;
            // Compiling needs the GPU thread. The captured locals outlive the task because RunSync
            // waits for it.
            gpu::RunSync([&] { compiled = gpu::CompileShader(*shared, name, messages); });
            if (!compiled)
            {
                if (error != nullptr)
                    *error = messages;
                return nullptr;
            }
        }
        library->m_Functions.push_back(std::make_shared<Function>(shared, name));
    }
    // Written on success too, so a filled error string does not mean failure; the returned pointer
    // tells.
    if (error != nullptr)
        *error = messages;
    return library;
}

// Checks that the functions and the vertex layout fit together before linking, so mismatches are
// reported by name even on a device that does not execute. A pipeline without a fragment function
// is allowed.
RenderPipelineStatePtr Device::NewRenderPipelineState(const RenderPipelineDescriptor& descriptor, std::string* error)
{
    auto fail = [error](std::string message) -> RenderPipelineStatePtr {
        if (error != nullptr)
            *error = std::move(message);
        return nullptr;
    };
    if (descriptor.vertexFunction == nullptr || descriptor.vertexFunction->GetFunctionType() != kFunctionTypeVertex)
        return fail("the pipeline needs a vertex function");
    if (descriptor.fragmentFunction != nullptr && descriptor.fragmentFunction->GetFunctionType() != kFunctionTypeFragment)
        return fail("the fragment function is not a fragment function");
    // Goes by what the vertex function reads, so a missing vertex descriptor is an error only if
    // the function has attributes, and unused entries in the descriptor are not looked at.
    for (const shader::AttributeBinding& attribute : descriptor.vertexFunction->GetEntry().attributes)
    {
        if (descriptor.vertexDescriptor == nullptr ||
            descriptor.vertexDescriptor->attributes[attribute.index].format == kVertexFormatInvalid)
            return fail("vertex attribute " + std::to_string(attribute.index) +
                        " of the vertex function has no format in the vertex descriptor");
        const uint32_t buffer = descriptor.vertexDescriptor->attributes[attribute.index].bufferIndex;
        if (buffer >= kMaxBufferBindings)
            return fail("vertex attribute " + std::to_string(attribute.index) + " names buffer " + std::to_string(buffer));
    }
    if (descriptor.fragmentFunction != nullptr)
    {
        // Matched by name in one direction: each fragment input needs a vertex output, while
        // outputs that the fragment function does not read are fine.
        for (const std::string& varying : descriptor.fragmentFunction->GetEntry().varyings)
        {
            const std::vector<std::string>& outputs = descriptor.vertexFunction->GetEntry().varyings;
            if (std::find(outputs.begin(), outputs.end(), varying) == outputs.end())
                return fail("fragment input '" + varying + "' is not written by the vertex function");
        }
    }
    auto pipeline = std::make_shared<RenderPipelineState>(descriptor);
    if (m_Executes)
    {
        std::string message;
        bool linked = false;
        // Linking works on the finished object. If it fails, the pipeline is dropped here and its
        // destructor posts the deletion of the program if glProgram was set.
        gpu::RunSync([&] { linked = gpu::LinkPipeline(*pipeline, message); });
        if (!linked)
            return fail(message);
    }
    return pipeline;
}

DepthStencilStatePtr Device::NewDepthStencilState(const DepthStencilDescriptor& descriptor)
{
    return std::make_shared<DepthStencilState>(descriptor);
}

// Makes the context if there is none yet, so the first call starts the GPU thread and can be slow;
// later calls get the kept result.
bool Device::GpuAvailable()
{
    bool available = false;
    gpu::RunSync([&] { available = gpu::EnsureGL(); });
    return available;
}

void Device::WaitForIdle()
{
    // Tasks run in order, so once the empty one has run, all that was posted before it is done.
    // With no thread started there is nothing to wait for. On the GPU thread itself the empty task
    // runs at once and waits for nothing.
    if (gpu::Started())
        gpu::RunSync([] {});
}

// The layer's drawable textures; a drawable hands its texture back from any thread when it goes.
struct DrawablePool
{
    struct Entry
    {
        TexturePtr texture;
        // True while a drawable has the texture; such an entry is neither handed out nor dropped
        // as unfit, and still counts towards kMaximumDrawableCount.
        bool out = false;
    };
    // Guards all the fields below, which the layer and returning drawables reach from different
    // threads. returned is waited on with it.
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<Entry> entries;
    // What the textures are made as; one of another device, format or size is dropped when it is free.
    DevicePtr device;
    TextureDescriptor descriptor;

    bool Fits(const Texture& texture) const
    {
        const TextureDescriptor& other = texture.GetDescriptor();
        return other.pixelFormat == descriptor.pixelFormat && other.width == descriptor.width &&
               other.height == descriptor.height;
    }
    // The caller holds the mutex. Dropping the last reference runs the Texture destructor, which
    // posts to the GPU thread without waiting for it, so the lock is not held for long.
    void DropUnfit()
    {
        std::erase_if(entries, [this](const Entry& entry) { return !entry.out && !Fits(*entry.texture); });
    }
};

// Hands out a free texture of the pool, makes a new one while there is room, or else waits for a
// return. Null means no device, no drawables left to give, a texture that could not be made, or no
// return before the deadline.
DrawablePtr MetalLayer::NextDrawable()
{
    if (device == nullptr || drawablesAvailable == 0)
        return nullptr;
    if (m_Pool == nullptr)
        m_Pool = std::make_shared<DrawablePool>();
    DrawablePool& pool = *m_Pool;
    std::unique_lock<std::mutex> lock(pool.mutex);
    if (pool.device != device)
    {
        // Textures of another device are not handed out again (those still out are forgotten).
        pool.entries.clear();
        pool.device = device;
    }
    // Set on each call, so a change of the layer's size or format takes effect here. After going
    // from 640 by 480 to 800 by 600, free textures of the old size are dropped at once and those
    // in use when they come back.
    pool.descriptor = TextureDescriptor::Texture2D(pixelFormat, drawableWidth, drawableHeight, false);
    TexturePtr texture;
    // Fixed once before the loop, so wakeups that bring no usable texture do not lengthen the
    // total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrawableTimeoutMilliseconds);
    for (;;)
    {
        // Done before counting the entries, so that unfit free textures do not take up the room
        // for new ones.
        pool.DropUnfit();
        auto spare = std::find_if(pool.entries.begin(), pool.entries.end(),
                                  [](const DrawablePool::Entry& entry) { return !entry.out; });
        if (spare != pool.entries.end())
        {
            spare->out = true;
            texture = spare->texture;
            break;
        }
        if (pool.entries.size() < kMaximumDrawableCount)
        {
            texture = device->NewTexture(pool.descriptor);
            if (texture == nullptr)
                return nullptr;
            pool.entries.push_back({texture, true});
            break;
        }
        // Releases the mutex while waiting, which giveBack needs to mark its entry as free. After
        // a wakeup the search starts over, since the returned texture may have been dropped as
        // unfit.
        if (pool.returned.wait_until(lock, deadline) == std::cv_status::timeout)
            return nullptr;
    }
    // Used up only once a texture is in hand, so calls that time out do not count against it.
    if (drawablesAvailable > 0)
        --drawablesAvailable;
    // Weak, so a drawable that outlives the layer and its pool finds nothing to return to and just
    // lets its texture go.
    std::weak_ptr<DrawablePool> weakPool = m_Pool;
    // Only compared with the entries' addresses, never read through. If the pool has been cleared
    // for another device, no entry matches and nothing is marked.
    const Texture* handedOut = texture.get();
    auto giveBack = [weakPool, handedOut] {
        std::shared_ptr<DrawablePool> owner = weakPool.lock();
        if (owner == nullptr)
            return;
        {
            std::lock_guard<std::mutex> guard(owner->mutex);
            for (DrawablePool::Entry& entry : owner->entries)
                if (entry.texture.get() == handedOut)
                    entry.out = false;
            owner->DropUnfit();
        }
        // Notified after the mutex is released, so a woken waiter can take it at once. A drop
        // makes room as well, so waiters are woken even if the returned texture did not fit.
        owner->returned.notify_all();
    };
    return std::make_shared<Drawable>(std::move(texture), show, std::move(giveBack));
}
} // namespace mtl
