#pragma once

// The stand-in for the platform's GPU object API, as far as its callers use it: devices, buffers whose
// contents live in host memory, textures, samplers, shader libraries and functions, pipeline and
// depth-stencil states, command queues and buffers with render and blit encoders, and the layer that
// hands out drawables. It executes what is encoded over OpenGL ES on the host (Mesa), on a GPU thread of
// its own with a surfaceless EGL context, so callers can read the pixels they drew back. Shader source is
// the platform's shading language, in the subset that ShaderTranslator.h describes.
//
// Objects are shared: holding a pointer keeps the object. Objects are made and encoded on one thread at
// a time (the one driving the device); committed command buffers run in commit order on the GPU thread,
// which then calls their completion handlers. Every command buffer also keeps what was encoded into it
// (GetCommands), so callers' encoding can be checked without looking at pixels. A device made with
// `executes = false` only records: command buffers complete without touching GL.
//
// Coordinates follow the platform: texture and render-target row 0 is the top row, normalized device
// depth runs over [0, 1], and front faces wind clockwise unless the encoder says otherwise.

#include "Platform/Base/InstallSlot.h"

#include <array>
#include <condition_variable>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mtl
{
namespace shader
{
struct EntryPoint;
}

enum PixelFormat : uint32_t
{
    kPixelFormatInvalid = 0,
    kPixelFormatA8Unorm = 1,
    kPixelFormatR8Unorm = 10,
    kPixelFormatR16Float = 25,
    kPixelFormatRG8Unorm = 30,
    kPixelFormatB5G6R5Unorm = 40,
    kPixelFormatA1BGR5Unorm = 41,
    kPixelFormatABGR4Unorm = 42,
    kPixelFormatBGR5A1Unorm = 43,
    kPixelFormatR32Float = 55,
    kPixelFormatRG16Float = 65,
    kPixelFormatRGBA8Unorm = 70,
    kPixelFormatRGBA8Unorm_sRGB = 71,
    kPixelFormatBGRA8Unorm = 80,
    kPixelFormatBGRA8Unorm_sRGB = 81,
    kPixelFormatRGBA16Float = 115,
    kPixelFormatRGBA32Float = 125,
    kPixelFormatPVRTC_RGB_2BPP = 160,
    kPixelFormatPVRTC_RGB_4BPP = 162,
    kPixelFormatPVRTC_RGBA_2BPP = 164,
    kPixelFormatPVRTC_RGBA_4BPP = 166,
    kPixelFormatEAC_R11Unorm = 170,
    kPixelFormatEAC_RG11Unorm = 174,
    kPixelFormatEAC_RGBA8 = 178,
    kPixelFormatETC2_RGB8 = 180,
    kPixelFormatETC2_RGB8A1 = 182,
    kPixelFormatDepth16Unorm = 250,
    kPixelFormatDepth32Float = 252,
    kPixelFormatStencil8 = 253,
    kPixelFormatDepth32Float_Stencil8 = 260,
};

// Host-memory layout of a format: bytes per pixel, or per block of blockWidth x blockHeight pixels.
struct PixelFormatInfo
{
    uint32_t blockBytes = 0;    // 0 for an unknown format
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    bool depth = false;
    bool stencil = false;
};
PixelFormatInfo GetPixelFormatInfo(PixelFormat format);
// Bytes of one image of the format (PVRTC counts at least 2 x 2 blocks, as the format requires).
size_t ImageByteSize(PixelFormat format, uint32_t width, uint32_t height);

// Decodes PVRTC data of width x height pixels into RGBA8 rows (top row first). The stand-in has no decoder
// of its own; the engine installs its software one. Without one, PVRTC textures cannot be made.
using PvrtcDecoder = bool(const uint8_t* data, size_t size, uint32_t width, uint32_t height, bool twoBitsPerPixel,
                          uint8_t* rgba);
extern constinit InstallSlot<PvrtcDecoder> gPvrtcDecoder;

enum TextureType : uint32_t
{
    kTextureType2D = 2,
    kTextureType2DMultisample = 4,
    kTextureTypeCube = 5,
    kTextureType3D = 7,
};

struct TextureDescriptor
{
    TextureType textureType = kTextureType2D;
    PixelFormat pixelFormat = kPixelFormatBGRA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;

    static TextureDescriptor Texture2D(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped);
};

struct TextureState;

// Textures are shared objects: the address a texture is known by outside the device (its native
// handle) leads back to a reference (weak_from_this).
class Texture : public std::enable_shared_from_this<Texture>
{
public:
    explicit Texture(const TextureDescriptor& descriptor);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    const TextureDescriptor& GetDescriptor() const { return m_Descriptor; }
    uint32_t GetWidth() const { return m_Descriptor.width; }
    uint32_t GetHeight() const { return m_Descriptor.height; }
    PixelFormat GetPixelFormat() const { return m_Descriptor.pixelFormat; }
    void SetLabel(std::string label) { m_Label = std::move(label); }
    const std::string& GetLabel() const { return m_Label; }
    // Images per level: the six faces of a cube, the depth of a 3D texture at level 0, else one. A 3D
    // texture's slices are its depth images, fewer on smaller levels (GetSliceCount(level)).
    uint32_t GetSliceCount() const
    {
        return m_Descriptor.textureType == kTextureTypeCube ? 6
               : m_Descriptor.textureType == kTextureType3D ? m_Descriptor.depth
                                                            : 1;
    }
    uint32_t GetSliceCount(uint32_t level) const
    {
        return m_Descriptor.textureType == kTextureType3D ? std::max(m_Descriptor.depth >> level, 1u) : GetSliceCount();
    }

    // The texels of mip level 0 (multisample textures keep room for every sample), brought up to date
    // with what the GPU drew. The caller may write them; the next use on the GPU sees what it wrote.
    std::vector<uint8_t>& GetBytes();

    // Writes a region of one level and slice from rows of bytesPerRow bytes (for block-compressed formats,
    // rows of blocks; PVRTC takes the whole level, any bytesPerRow). False, with nothing written, for a
    // region outside the level or a texture that keeps no host texels (depth, stencil, multisample).
    bool ReplaceRegion(uint32_t level, uint32_t slice, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       const void* bytes, size_t bytesPerRow);
    // Reads a region of one level and slice, after the GPU work committed before the call has run. False
    // for a region outside the level or a texture whose texels cannot be read (depth, stencil,
    // multisample, block-compressed).
    bool GetBytes(uint32_t level, uint32_t slice, uint32_t x, uint32_t y, uint32_t width, uint32_t height, void* out,
                  size_t bytesPerRow);

    TextureState& GetState() { return *m_State; }

private:
    TextureDescriptor m_Descriptor;
    std::string m_Label;
    std::unique_ptr<TextureState> m_State;
};
using TexturePtr = std::shared_ptr<Texture>;

class Buffer
{
public:
    explicit Buffer(size_t length) : m_Bytes(length) {}
    void* Contents() { return m_Bytes.data(); }
    const void* Contents() const { return m_Bytes.data(); }
    size_t GetLength() const { return m_Bytes.size(); }
    void SetLabel(std::string label) { m_Label = std::move(label); }
    const std::string& GetLabel() const { return m_Label; }

private:
    std::vector<uint8_t> m_Bytes;
    std::string m_Label;
};
using BufferPtr = std::shared_ptr<Buffer>;

enum SamplerMinMagFilter : uint32_t
{
    kSamplerMinMagFilterNearest = 0,
    kSamplerMinMagFilterLinear = 1,
};
enum SamplerMipFilter : uint32_t
{
    kSamplerMipFilterNotMipmapped = 0,
    kSamplerMipFilterNearest = 1,
    kSamplerMipFilterLinear = 2,
};
enum SamplerAddressMode : uint32_t
{
    kSamplerAddressModeClampToEdge = 0,
    kSamplerAddressModeMirrorClampToEdge = 1,
    kSamplerAddressModeRepeat = 2,
    kSamplerAddressModeMirrorRepeat = 3,
};

struct SamplerDescriptor
{
    SamplerMinMagFilter minFilter = kSamplerMinMagFilterNearest;
    SamplerMinMagFilter magFilter = kSamplerMinMagFilterNearest;
    SamplerMipFilter mipFilter = kSamplerMipFilterNotMipmapped;
    SamplerAddressMode sAddressMode = kSamplerAddressModeClampToEdge;
    SamplerAddressMode tAddressMode = kSamplerAddressModeClampToEdge;
    SamplerAddressMode rAddressMode = kSamplerAddressModeClampToEdge;
    uint32_t maxAnisotropy = 1;
    float lodMinClamp = 0.0f;
    float lodMaxClamp = 1000.0f;
};

class SamplerState
{
public:
    explicit SamplerState(const SamplerDescriptor& descriptor) : m_Descriptor(descriptor) {}
    ~SamplerState();
    const SamplerDescriptor& GetDescriptor() const { return m_Descriptor; }
    uint32_t glName = 0;   // made on the GPU thread at first use

private:
    SamplerDescriptor m_Descriptor;
};
using SamplerStatePtr = std::shared_ptr<SamplerState>;

enum FunctionType : uint32_t
{
    kFunctionTypeVertex = 1,
    kFunctionTypeFragment = 2,
};

class Function
{
public:
    Function(std::shared_ptr<const shader::EntryPoint> entry, uint32_t glShader);
    ~Function();
    const std::string& GetName() const;
    FunctionType GetFunctionType() const;
    const shader::EntryPoint& GetEntry() const { return *m_Entry; }
    uint32_t GetGLShader() const { return m_Shader; }

private:
    std::shared_ptr<const shader::EntryPoint> m_Entry;
    uint32_t m_Shader;
};
using FunctionPtr = std::shared_ptr<Function>;

class Library
{
public:
    // Null when the library has no vertex or fragment function of that name.
    FunctionPtr NewFunction(const std::string& name) const;
    std::vector<std::string> GetFunctionNames() const;

private:
    friend class Device;
    std::vector<FunctionPtr> m_Functions;
};
using LibraryPtr = std::shared_ptr<Library>;

enum VertexFormat : uint32_t
{
    kVertexFormatInvalid = 0,
    kVertexFormatUChar2 = 1,
    kVertexFormatUChar3 = 2,
    kVertexFormatUChar4 = 3,
    kVertexFormatUChar2Normalized = 7,
    kVertexFormatUChar3Normalized = 8,
    kVertexFormatUChar4Normalized = 9,
    kVertexFormatHalf2 = 25,
    kVertexFormatHalf3 = 26,
    kVertexFormatHalf4 = 27,
    kVertexFormatFloat = 28,
    kVertexFormatFloat2 = 29,
    kVertexFormatFloat3 = 30,
    kVertexFormatFloat4 = 31,
};
enum VertexStepFunction : uint32_t
{
    kVertexStepFunctionConstant = 0,
    kVertexStepFunctionPerVertex = 1,
    kVertexStepFunctionPerInstance = 2,
};

constexpr uint32_t kMaxVertexAttributes = 31;
constexpr uint32_t kMaxBufferBindings = 31;

struct VertexAttributeDescriptor
{
    VertexFormat format = kVertexFormatInvalid;
    uint32_t offset = 0;
    uint32_t bufferIndex = 0;
    bool operator==(const VertexAttributeDescriptor&) const = default;
};
struct VertexBufferLayoutDescriptor
{
    uint32_t stride = 0;
    VertexStepFunction stepFunction = kVertexStepFunctionPerVertex;
    uint32_t stepRate = 1;
    bool operator==(const VertexBufferLayoutDescriptor&) const = default;
};
struct VertexDescriptor
{
    std::array<VertexAttributeDescriptor, kMaxVertexAttributes> attributes{};
    std::array<VertexBufferLayoutDescriptor, kMaxBufferBindings> layouts{};
    bool operator==(const VertexDescriptor&) const = default;
};
using VertexDescriptorPtr = std::shared_ptr<VertexDescriptor>;

enum BlendFactor : uint32_t
{
    kBlendFactorZero = 0,
    kBlendFactorOne = 1,
    kBlendFactorSourceColor = 2,
    kBlendFactorOneMinusSourceColor = 3,
    kBlendFactorSourceAlpha = 4,
    kBlendFactorOneMinusSourceAlpha = 5,
    kBlendFactorDestinationColor = 6,
    kBlendFactorOneMinusDestinationColor = 7,
    kBlendFactorDestinationAlpha = 8,
    kBlendFactorOneMinusDestinationAlpha = 9,
    kBlendFactorSourceAlphaSaturated = 10,
    kBlendFactorBlendColor = 11,
    kBlendFactorOneMinusBlendColor = 12,
    kBlendFactorBlendAlpha = 13,
    kBlendFactorOneMinusBlendAlpha = 14,
};
enum BlendOperation : uint32_t
{
    kBlendOperationAdd = 0,
    kBlendOperationSubtract = 1,
    kBlendOperationReverseSubtract = 2,
    kBlendOperationMin = 3,
    kBlendOperationMax = 4,
};
enum ColorWriteMask : uint32_t
{
    kColorWriteMaskNone = 0,
    kColorWriteMaskAlpha = 1,
    kColorWriteMaskBlue = 2,
    kColorWriteMaskGreen = 4,
    kColorWriteMaskRed = 8,
    kColorWriteMaskAll = 15,
};

constexpr uint32_t kMaxColorAttachments = 8;

struct RenderPipelineColorAttachmentDescriptor
{
    PixelFormat pixelFormat = kPixelFormatInvalid;
    bool blendingEnabled = false;
    BlendFactor sourceRGBBlendFactor = kBlendFactorOne;
    BlendFactor destinationRGBBlendFactor = kBlendFactorZero;
    BlendOperation rgbBlendOperation = kBlendOperationAdd;
    BlendFactor sourceAlphaBlendFactor = kBlendFactorOne;
    BlendFactor destinationAlphaBlendFactor = kBlendFactorZero;
    BlendOperation alphaBlendOperation = kBlendOperationAdd;
    uint32_t writeMask = kColorWriteMaskAll;
};

struct RenderPipelineDescriptor
{
    FunctionPtr vertexFunction;
    FunctionPtr fragmentFunction;
    VertexDescriptorPtr vertexDescriptor;
    std::array<RenderPipelineColorAttachmentDescriptor, kMaxColorAttachments> colorAttachments{};
    PixelFormat depthAttachmentPixelFormat = kPixelFormatInvalid;
    PixelFormat stencilAttachmentPixelFormat = kPixelFormatInvalid;
    uint32_t sampleCount = 1;
    std::string label;
};

class RenderPipelineState
{
public:
    explicit RenderPipelineState(const RenderPipelineDescriptor& descriptor) : m_Descriptor(descriptor) {}
    ~RenderPipelineState();
    const RenderPipelineDescriptor& GetDescriptor() const { return m_Descriptor; }
    uint32_t glProgram = 0;
    std::vector<int> bufferLocations[2];    // per stage, per buffer binding of the function
    std::vector<int> textureLocations;      // per texture binding of the fragment function, then the vertex one

private:
    RenderPipelineDescriptor m_Descriptor;
};
using RenderPipelineStatePtr = std::shared_ptr<RenderPipelineState>;

enum CompareFunction : uint32_t
{
    kCompareFunctionNever = 0,
    kCompareFunctionLess = 1,
    kCompareFunctionEqual = 2,
    kCompareFunctionLessEqual = 3,
    kCompareFunctionGreater = 4,
    kCompareFunctionNotEqual = 5,
    kCompareFunctionGreaterEqual = 6,
    kCompareFunctionAlways = 7,
};
enum StencilOperation : uint32_t
{
    kStencilOperationKeep = 0,
    kStencilOperationZero = 1,
    kStencilOperationReplace = 2,
    kStencilOperationIncrementClamp = 3,
    kStencilOperationDecrementClamp = 4,
    kStencilOperationInvert = 5,
    kStencilOperationIncrementWrap = 6,
    kStencilOperationDecrementWrap = 7,
};

struct StencilDescriptor
{
    CompareFunction stencilCompareFunction = kCompareFunctionAlways;
    StencilOperation stencilFailureOperation = kStencilOperationKeep;
    StencilOperation depthFailureOperation = kStencilOperationKeep;
    StencilOperation depthStencilPassOperation = kStencilOperationKeep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
    bool operator==(const StencilDescriptor&) const = default;
};

struct DepthStencilDescriptor
{
    CompareFunction depthCompareFunction = kCompareFunctionAlways;
    bool depthWriteEnabled = false;
    StencilDescriptor frontFaceStencil;
    StencilDescriptor backFaceStencil;
    std::string label;
};

class DepthStencilState
{
public:
    explicit DepthStencilState(const DepthStencilDescriptor& descriptor) : m_Descriptor(descriptor) {}
    const DepthStencilDescriptor& GetDescriptor() const { return m_Descriptor; }

private:
    DepthStencilDescriptor m_Descriptor;
};
using DepthStencilStatePtr = std::shared_ptr<DepthStencilState>;

enum LoadAction : uint32_t
{
    kLoadActionDontCare = 0,
    kLoadActionLoad = 1,
    kLoadActionClear = 2,
};
enum StoreAction : uint32_t
{
    kStoreActionDontCare = 0,
    kStoreActionStore = 1,
    kStoreActionMultisampleResolve = 2,
    kStoreActionStoreAndMultisampleResolve = 3,
};

struct RenderPassAttachmentDescriptor
{
    TexturePtr texture;
    uint32_t level = 0;
    uint32_t slice = 0;
    TexturePtr resolveTexture;
    uint32_t resolveLevel = 0;
    uint32_t resolveSlice = 0;
    LoadAction loadAction = kLoadActionDontCare;
    StoreAction storeAction = kStoreActionDontCare;
};
struct RenderPassColorAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    double clearColor[4] = {0.0, 0.0, 0.0, 1.0};
};
struct RenderPassDepthAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    double clearDepth = 1.0;
};
struct RenderPassStencilAttachmentDescriptor : RenderPassAttachmentDescriptor
{
    uint32_t clearStencil = 0;
};
struct RenderPassDescriptor
{
    std::array<RenderPassColorAttachmentDescriptor, kMaxColorAttachments> colorAttachments;
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
};

enum PrimitiveType : uint32_t
{
    kPrimitiveTypePoint = 0,
    kPrimitiveTypeLine = 1,
    kPrimitiveTypeLineStrip = 2,
    kPrimitiveTypeTriangle = 3,
    kPrimitiveTypeTriangleStrip = 4,
};
enum IndexType : uint32_t
{
    kIndexTypeUInt16 = 0,
    kIndexTypeUInt32 = 1,
};
enum CullMode : uint32_t
{
    kCullModeNone = 0,
    kCullModeFront = 1,
    kCullModeBack = 2,
};
enum Winding : uint32_t
{
    kWindingClockwise = 0,
    kWindingCounterClockwise = 1,
};
enum TriangleFillMode : uint32_t
{
    kTriangleFillModeFill = 0,
    kTriangleFillModeLines = 1,
};

struct Viewport
{
    double originX = 0.0;
    double originY = 0.0;
    double width = 0.0;
    double height = 0.0;
    double znear = 0.0;
    double zfar = 1.0;
};
struct ScissorRect
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// One encoded command, as kept by its command buffer. Only the fields of its kind are set.
struct Command
{
    enum Kind : uint8_t
    {
        kBeginRenderPass,
        kSetRenderPipelineState,
        kSetDepthStencilState,
        kSetStencilReference,
        kSetCullMode,
        kSetFrontFacingWinding,
        kSetTriangleFillMode,
        kSetViewport,
        kSetScissorRect,
        kSetDepthBias,
        kSetBlendColor,
        kSetVertexBuffer,       // buffer or inline bytes at an index
        kSetFragmentBuffer,
        kSetFragmentTexture,
        kSetFragmentSamplerState,
        kSetVertexTexture,
        kSetVertexSamplerState,
        kDraw,
        kDrawIndexed,
        kEndRenderPass,
        kGenerateMipmaps,
        kCopyTextureToTexture,
        kCopyBufferToTexture,
    };
    Kind kind;
    std::shared_ptr<RenderPassDescriptor> pass;
    RenderPipelineStatePtr pipeline;
    DepthStencilStatePtr depthStencil;
    BufferPtr buffer;
    std::shared_ptr<std::vector<uint8_t>> bytes;   // inline bytes (SetVertexBytes and the like)
    TexturePtr texture;
    TexturePtr texture2;
    SamplerStatePtr sampler;
    uint32_t index = 0;
    size_t offset = 0;
    uint32_t values[8] = {};
    float floats[6] = {};
    Viewport viewport;
    ScissorRect scissor;
};

class CommandBuffer;

class RenderCommandEncoder
{
public:
    void SetRenderPipelineState(RenderPipelineStatePtr pipeline);
    void SetDepthStencilState(DepthStencilStatePtr state);
    void SetStencilReferenceValue(uint32_t value);
    void SetCullMode(CullMode mode);
    void SetFrontFacingWinding(Winding winding);
    // Lines draws each triangle's edges instead of filling it.
    void SetTriangleFillMode(TriangleFillMode mode);
    void SetViewport(const Viewport& viewport);
    void SetScissorRect(const ScissorRect& rect);
    void SetDepthBias(float depthBias, float slopeScale, float clamp);
    void SetBlendColor(float red, float green, float blue, float alpha);
    void SetVertexBuffer(BufferPtr buffer, size_t offset, uint32_t index);
    void SetVertexBytes(const void* bytes, size_t length, uint32_t index);
    void SetFragmentBuffer(BufferPtr buffer, size_t offset, uint32_t index);
    void SetFragmentBytes(const void* bytes, size_t length, uint32_t index);
    void SetFragmentTexture(TexturePtr texture, uint32_t index);
    void SetFragmentSamplerState(SamplerStatePtr sampler, uint32_t index);
    void SetVertexTexture(TexturePtr texture, uint32_t index);
    void SetVertexSamplerState(SamplerStatePtr sampler, uint32_t index);
    void DrawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount, uint32_t instanceCount = 1);
    void DrawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, IndexType indexType, BufferPtr indexBuffer,
                               size_t indexBufferOffset, uint32_t instanceCount = 1);
    void EndEncoding();

private:
    friend class CommandBuffer;
    explicit RenderCommandEncoder(CommandBuffer& buffer) : m_Buffer(&buffer) {}
    Command& Add(Command::Kind kind);
    void AddTexture(Command::Kind kind, TexturePtr texture, uint32_t index);
    void AddSampler(Command::Kind kind, SamplerStatePtr sampler, uint32_t index);
    CommandBuffer* m_Buffer;
    bool m_Ended = false;
};
using RenderCommandEncoderPtr = std::shared_ptr<RenderCommandEncoder>;

class BlitCommandEncoder
{
public:
    void GenerateMipmaps(TexturePtr texture);
    // Copies a width x height region of one level and slice into another texture of the same format.
    void CopyFromTexture(TexturePtr source, uint32_t sourceSlice, uint32_t sourceLevel, uint32_t sourceX,
                         uint32_t sourceY, uint32_t width, uint32_t height, TexturePtr destination,
                         uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX,
                         uint32_t destinationY);
    // Copies rows of bytesPerRow bytes from a buffer into a region of a texture (as ReplaceRegion, when run).
    void CopyFromBuffer(BufferPtr source, size_t offset, size_t bytesPerRow, TexturePtr destination, uint32_t slice,
                        uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void EndEncoding();

private:
    friend class CommandBuffer;
    explicit BlitCommandEncoder(CommandBuffer& buffer) : m_Buffer(&buffer) {}
    CommandBuffer* m_Buffer;
    bool m_Ended = false;
};
using BlitCommandEncoderPtr = std::shared_ptr<BlitCommandEncoder>;

// What shows a layer's presented drawables: called on the GPU thread with the drawable's texture once
// the command buffer that presents it has run.
using DrawableShowFunction = std::function<void(const TexturePtr&)>;

// A texture of the layer's that is shown once presented.
class Drawable
{
public:
    // returned: called when the last holder lets the drawable go (the layer hands its texture out again).
    explicit Drawable(TexturePtr texture, DrawableShowFunction show = nullptr, std::function<void()> returned = nullptr)
        : m_Texture(std::move(texture)), m_Show(std::move(show)), m_Returned(std::move(returned))
    {
    }
    ~Drawable()
    {
        if (m_Returned)
            m_Returned();
    }
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;
    const TexturePtr& GetTexture() const { return m_Texture; }
    bool IsPresented() const { return m_Presented; }
    void MarkPresented() { m_Presented = true; }
    // After the presenting command buffer ran (GPU thread): the layer's view shows the texture.
    void Show() const
    {
        if (m_Show)
            m_Show(m_Texture);
    }

private:
    TexturePtr m_Texture;
    DrawableShowFunction m_Show;
    std::function<void()> m_Returned;
    bool m_Presented = false;
};
using DrawablePtr = std::shared_ptr<Drawable>;

class CommandQueue;
class Device;

class CommandBuffer : public std::enable_shared_from_this<CommandBuffer>
{
public:
    using CompletedHandler = std::function<void()>;

    CommandBuffer(std::weak_ptr<CommandQueue> queue, bool executes);

    // Null while another encoder of this buffer is open, or after the commit.
    RenderCommandEncoderPtr MakeRenderCommandEncoder(const RenderPassDescriptor& descriptor);
    BlitCommandEncoderPtr MakeBlitCommandEncoder();

    // Presents the drawable once the buffer has run.
    void PresentDrawable(DrawablePtr drawable);
    // Called once the buffer has run, in the order added, on the GPU thread.
    void AddCompletedHandler(CompletedHandler handler);
    // Queues the buffer to run after the buffers committed before it. A second commit is refused, and so
    // is a commit while an encoder is open.
    bool Commit();
    bool IsCommitted() const { return m_Committed; }
    // Waits until the committed buffer has run and its completion handlers were called (only until it
    // has run while its queue holds completion, see CommandQueue::SetCompletionHeld). Returns at once for
    // a buffer that was not committed.
    void WaitUntilCompleted();
    // Whether the buffer ran and its completion handlers were called.
    bool IsCompleted() const;
    const std::vector<DrawablePtr>& GetPresentedDrawables() const { return m_Drawables; }
    // What was encoded, in order (the recording kept for checks).
    const std::vector<Command>& GetCommands() const { return m_Commands; }

private:
    friend class RenderCommandEncoder;
    friend class BlitCommandEncoder;
    friend class CommandQueue;
    void Run();
    void Finish();

    std::weak_ptr<CommandQueue> m_Queue;
    bool m_Executes;
    std::vector<Command> m_Commands;
    std::vector<DrawablePtr> m_Drawables;
    std::vector<CompletedHandler> m_Handlers;
    bool m_Committed = false;
    bool m_EncoderOpen = false;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Ran = false;
    bool m_HeldAtRun = false;
    bool m_Completed = false;
};
using CommandBufferPtr = std::shared_ptr<CommandBuffer>;

// A queue made on the stack (not shared) has no completion hold.
class CommandQueue : public std::enable_shared_from_this<CommandQueue>
{
public:
    explicit CommandQueue(bool executes = true) : m_Executes(executes) {}
    CommandBufferPtr MakeCommandBuffer();
    size_t GetCommandBufferCount() const { return m_Made; }

    // While held, buffers still run in order but their completion handlers wait, so that a caller can
    // keep frames "in flight"; releasing the hold calls the waiting handlers in commit order, before those
    // of any buffer committed after the release. A change applies from the next buffer committed.
    void SetCompletionHeld(bool held);

private:
    friend class CommandBuffer;
    size_t m_Made = 0;
    bool m_Executes;
    std::mutex m_HoldMutex;
    bool m_Held = false;
    std::vector<std::shared_ptr<CommandBuffer>> m_HeldBuffers;
};
using CommandQueuePtr = std::shared_ptr<CommandQueue>;

class Device
{
public:
    explicit Device(bool executes = true) : m_Executes(executes) {}
    bool Executes() const { return m_Executes; }

    CommandQueuePtr NewCommandQueue();
    // Null for an empty size or no samples, an unknown pixel format, or PVRTC without a decoder installed.
    TexturePtr NewTexture(const TextureDescriptor& descriptor);
    BufferPtr NewBuffer(size_t length);
    BufferPtr NewBuffer(const void* bytes, size_t length);
    SamplerStatePtr NewSamplerState(const SamplerDescriptor& descriptor);
    // Compiles shading-language source. Null with the compiler's messages in *error on failure.
    LibraryPtr NewLibrary(const std::string& source, std::string* error);
    // Null with the reason in *error when the functions do not fit together or the vertex descriptor lacks
    // an attribute the vertex function reads.
    RenderPipelineStatePtr NewRenderPipelineState(const RenderPipelineDescriptor& descriptor, std::string* error);
    DepthStencilStatePtr NewDepthStencilState(const DepthStencilDescriptor& descriptor);

    // Whether the GPU thread has a GL context to execute on (made on first need).
    static bool GpuAvailable();
    // Waits until everything committed so far, on any queue, has run.
    static void WaitForIdle();

private:
    bool m_Executes;
};
using DevicePtr = std::shared_ptr<Device>;

struct DrawablePool;

// The view's layer: hands out a drawable of its drawable size per frame while drawables are available.
// Its drawables are a few textures used in turn: at most kMaximumDrawableCount are out at once, and a
// texture goes out again once nothing holds the drawable made over it any more (the command buffer
// that presented it ran, or was dropped). This is what paces a caller that draws faster than the GPU
// runs what it committed.
class MetalLayer
{
public:
    static constexpr size_t kMaximumDrawableCount = 3;
    // How long NextDrawable waits for a drawable to come back before it gives up.
    static constexpr int kDrawableTimeoutMilliseconds = 1000;

    DevicePtr device;
    PixelFormat pixelFormat = kPixelFormatBGRA8Unorm;
    bool presentsWithTransaction = true;
    bool drawsAsynchronously = false;
    bool framebufferOnly = true;
    bool opaque = false;
    float backgroundColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // device RGB with alpha
    uint32_t drawableWidth = 0;
    uint32_t drawableHeight = 0;
    // How many more drawables the layer hands out; it starts unlimited (negative).
    int drawablesAvailable = -1;
    // The view that shows the layer (a host window); without one presented drawables go nowhere. The
    // drawables handed out keep the one set at the time.
    DrawableShowFunction show;

    // Waits while all drawables are out; null when none came back in time, while no drawable is available
    // (or there is no device, or the drawable size is empty).
    DrawablePtr NextDrawable();

private:
    std::shared_ptr<DrawablePool> m_Pool;
};
using MetalLayerPtr = std::shared_ptr<MetalLayer>;
} // namespace mtl
