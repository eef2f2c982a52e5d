#pragma once
// The render command set: the records the device client writes into its command stream and the worker
// reads back. A record is a 4-byte command id (4-aligned) followed by its payload items, each at its own
// alignment. Records carry no length: the reader knows every layout from the id, so writer and reader
// must agree item by item. Payloads hold addresses (client records, caller memory, reply slots), which
// is sound because both threads share the address space.
//
// Every command is declared once, in VORNA_GFX_COMMANDS at the end of this file: its name, its number
// and the items of its record. The enum, the client's typed writer (GfxDeviceClient::WriteRecord), the
// worker's replay member (GfxDeviceWorker::ReplayClear for Clear, with the items as parameters) and the
// worker's dispatch all come from that line. Data that follows the items is declared there too when it
// is one block or one string sized by the record's items (a tail: GfxBlock, GfxLargeBlock, GfxString
// below). The rest (shader values, property arrays, display-list patch values, a dynamic chunk's two
// blocks) is written by the client operation and read by the replay member, as the comment at the
// command says.

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Device/SkinningJobData.h"
#include "Runtime/Graphics/Device/VBO.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

class GPUSkinningInfo;
class GpuProgram;
class GpuProgramParameters;
struct GpuProgramOutput;
class ThreadedDisplayList;
class VertexData;

// Payloads of more than one item, written and read whole.
struct GfxCmdClear
{
    uint32_t flags;
    float color[4];
    float depth;
    int32_t stencil;
};

struct GfxCmdRect
{
    int32_t x, y, width, height;
};

struct GfxCmdMaterial
{
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emissive[4];
    float shininess;
};

struct GfxCmdFixedFunctionLighting
{
    uint8_t lighting;
    uint8_t separateSpecular;
    uint8_t padding[2];
    int32_t colorMaterial;
};

struct GfxCmdSetTexture
{
    int32_t shaderType;
    int32_t unit;
    int32_t samplerUnit;
    TextureID texture;
    int32_t dimension;
    float mipBias;
};

struct GfxCmdSetTextureParams
{
    TextureID texture;
    int32_t dimension;
    int32_t filterMode;
    int32_t wrapMode;
    int32_t anisoLevel;
    int32_t hasMipMaps;
    int32_t colorSpace;
};

struct GfxCmdTextureTransform
{
    int32_t unit;
    int32_t dimension;
    int32_t texGen;
    int32_t identity;
    float matrix[16];
};

struct GfxCmdLight
{
    int32_t index;
    GfxVertexLight light;
};

struct GfxCmdRenderTargets
{
    void* colors[4]; // client surface proxies, null past the count
    void* depth;
    int32_t count;
    int32_t mipLevel;
    int32_t face;
    uint32_t flags;
};

struct GfxCmdCreateSurface
{
    void* proxy; // the client's surface proxy, which receives the real surface
    TextureID texture;
    int32_t width;
    int32_t height;
    RenderSurfaceDesc desc;
};

// Texture uploads: the arguments in the operation's order; the data block of dataSize bytes follows.
struct GfxCmdUploadTexture
{
    TextureID texture;
    int32_t dataSize;
    int32_t arguments[10];
};

struct GfxCmdSparseTexture
{
    TextureID texture;
    int32_t width, height;
    uint32_t format;
    int32_t mipCount, colorSpace;
    std::pair<int, int>* result;
};

struct GfxCmdPresent
{
    uint8_t signalWhenDone; // the worker posts its present semaphore after this present
    uint8_t padding[3];
    int32_t presentCounter;
};

struct GfxCmdScreenshot
{
    int32_t left, bottom, width, height;
    uint8_t* destination;
    uint8_t* result;
};

struct GfxCmdReadback
{
    void* image;
    int32_t left, bottom, width, height, destX, destY;
    uint8_t* result;
};

struct GfxCmdImmediate
{
    int32_t unit;
    float x, y, z, w;
};

struct GfxCmdShaders
{
    const ChannelAssignments* channels; // the vertex sub-program's, which lives as long as its shader
    GpuProgram* programs[kShaderTypeCount];
    GpuProgramParameters* parameters[kShaderTypeCount];
    int32_t valueSizes[kShaderTypeCount]; // packed values follow for each type above 0, unaligned
};

struct GfxCmdTextureCombiners
{
    int32_t stageCount;
    uint8_t usesPrimaryColor;
    uint8_t separateSpecular;
    uint8_t zero[2];
};

// The worker makes the program on the real device and stores it into the writer's reply slot.
struct GfxCmdCreateGpuProgram
{
    const char* source;
    GpuProgramOutput* output;
    GpuProgram** result;
};

struct GfxCmdShaderParameters
{
    Prismel::SubProgram* program;
    int32_t fogMode;
};

// Vertex-buffer records name their buffer by its holder (ThreadedVBOHolder), which the worker fills.
struct GfxCmdVertexData
{
    void* holder;
    VertexBufferData data; // its data pointer only tells whether a data block of dataSize bytes follows
};

struct GfxCmdIndexData
{
    void* holder;
    uint32_t count;
    uint32_t topologyMask;
    uint32_t hasIndices; // a data block of count * 2 bytes follows
};

struct GfxCmdDrawVBO
{
    void* holder;
    ChannelAssignments channels;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    int32_t topology;
    uint32_t firstVertex;
    uint32_t vertexCount;
};

// Followed by the indices as a large block of indexCount * 2 bytes.
struct GfxCmdDrawCustomIndexed
{
    void* holder;
    ChannelAssignments channels;
    uint32_t indexCount;
    int32_t topology;
    uint32_t firstVertex;
    uint32_t endVertex;
    uint32_t vertexCount;
};

// Followed by the stream's bytes as a large block of size bytes.
struct GfxCmdWriteStream
{
    void* holder;
    int32_t stream;
    uint32_t size;
};

struct GfxCmdHolderValue
{
    void* holder;
    int32_t first;
    int32_t second;
};

// Followed by vertexCount * stride vertex bytes and indexCount * 2 index bytes, each as a large block.
struct GfxCmdDynamicChunk
{
    uint32_t channelMask;
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t primitiveKind;
};

// GPU skinning records name the real device's skinning record; the client's stand-in stays on the main
// thread.
struct GfxCmdSkinOnGPU
{
    GPUSkinningInfo* record;
    void* holder; // the destination buffer's ThreadedVBOHolder, whose real buffer receives the vertices
    uint8_t flush;
    uint8_t padding[7];
};

// The caller's data is read by the render thread: the client waits for this record before returning.
struct GfxCmdSkinSourceData
{
    GPUSkinningInfo* record;
    const VertexData* vertices;
    const void* influences;
    uint8_t dirty;
    uint8_t padding[7];
};

// The bone matrices follow as a data block of boneCount * 64 bytes.
struct GfxCmdSkinBonePoses
{
    GPUSkinningInfo* record;
    int32_t boneCount;
    int32_t padding;
};

// A CPU skinning job for the render thread: the caller's record, whose buffers the render thread frees
// at the end of the pass, and the destination buffer's ThreadedVBOHolder, whose real buffer it maps.
struct GfxCmdSkinMesh
{
    SkinningJobData job;
    void* holder;
};
static_assert(std::is_trivially_copyable_v<SkinningJobData>, "skinning records travel by copy");

// Batching records carry copies of the caller's indices and vertices as one data block after the
// record, so the caller's buffers may change as soon as the operation returns.
struct GfxCmdBeginDynamicBatching
{
    ChannelAssignments channels;
    int32_t topology;
};

// The indexCount * 2 index bytes follow as a data block.
struct GfxCmdDynamicBatchMesh
{
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t indexCount;
};

struct GfxCmdEndDynamicBatching
{
    void* holder; // the buffer's ThreadedVBOHolder, whose real buffer draws the batch
    Matrix4x4f matrix;
    int32_t transformType;
    uint32_t channelMask;
};

struct GfxCmdBeginStaticBatching
{
    ChannelAssignments channels;
    uint32_t channelMask;
    uint32_t vertexCapacity;
    uint32_t indexCapacity;
    int32_t topology;
};

// Followed per channel of the batch's mask, in channel order, by vertexCount values of the channel's
// default size (each a multiple of 4 bytes), then indexCount * 2 index bytes counted from the mesh's
// first vertex.
struct GfxCmdStaticBatchMesh
{
    Matrix4x4f matrix;
    uint32_t channelMask;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t padding;
};

// Followed by vertexCount * kSpriteVertexSize vertex bytes, then indexCount * 2 index bytes.
struct GfxCmdDynamicBatchSprite
{
    Matrix4x4f matrix;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t colour;
    uint32_t padding;
};

struct GfxCmdAddBatchingStats
{
    int32_t triangles;
    int32_t vertices;
    int32_t batchedDraws;
};

// The size of a data block above which it travels as a large block instead of inline, for a ring of
// ringSize bytes. Recorded display lists always hold their data inline.
inline bool IsLargeDataBlock(uint32_t size, uint32_t ringSize) { return size > ringSize / 2; }

// The chunk size of large blocks in a ring of ringSize bytes: 4096 bytes, but never more than a quarter
// of the ring, so that a chunk and its marker always fit however small the ring is.
inline uint32_t GfxLargeBlockChunk(uint32_t ringSize) { return std::clamp<uint32_t>((ringSize / 4) & ~3u, 4u, 4096u); }

// Tails: data that follows a record's items, declared as the last item of its command. WriteRecord
// writes it and the dispatch reads it, both sizing it from the same earlier item, and hands it to the
// replay member. Count names that item: its index, a pointer to a member of the item of that class, or
// a function of the item of its parameter's class. A negative count counts as none.
//
// GfxBlock<Count, Bytes>: Count * Bytes bytes as a data block (inline, or a large block on the ring),
// nothing at all when the size is 0. The client passes the block's address, which must hold the bytes
// whenever the size is above 0; the replay member gets the bytes (null when none) and their size.
template<auto Count, uint32_t Bytes> struct GfxBlock
{
    static constexpr auto kCount = Count;
    GfxBlock(const void* bytes = nullptr) : data(static_cast<const uint8_t*>(bytes)) {}
    const uint8_t* data;
    uint32_t size = 0; // set when read
};

// GfxLargeBlock<Count, Bytes>: Count * Bytes bytes as a large block whatever their size, even 0. The
// replay member gets the bytes in the worker's scratch.
template<auto Count, uint32_t Bytes> struct GfxLargeBlock
{
    static constexpr auto kCount = Count;
    GfxLargeBlock(const void* bytes = nullptr) : data(static_cast<const uint8_t*>(bytes)) {}
    const uint8_t* data;
    uint32_t size = 0; // set when read
};

// GfxString<Count>: Count bytes of text, its terminator included, unaligned. The replay member gets the
// text, or null when the bytes are missing or not terminated.
template<auto Count> struct GfxString
{
    static constexpr auto kCount = Count;
    GfxString(const char* value = nullptr) : text(value) {}
    const char* text;
};

template<class T> struct GfxTailKind : std::false_type
{
};
template<auto Count, uint32_t Bytes> struct GfxTailKind<GfxBlock<Count, Bytes>> : std::true_type
{
};
template<auto Count, uint32_t Bytes> struct GfxTailKind<GfxLargeBlock<Count, Bytes>> : std::true_type
{
};
template<auto Count> struct GfxTailKind<GfxString<Count>> : std::true_type
{
};

// Whether the last of Items is a tail; no other item may be one.
template<class... Items> constexpr bool GfxHasTail()
{
    constexpr size_t tails = (size_t(GfxTailKind<Items>::value) + ... + 0);
    if constexpr (sizeof...(Items) == 0)
        return false;
    else
    {
        constexpr bool last = GfxTailKind<std::tuple_element_t<sizeof...(Items) - 1, std::tuple<Items...>>>::value;
        static_assert(tails == size_t(last), "a tail is the last item of its record");
        return last;
    }
}

// The item a count is taken from.
template<class Member, class Owner> Owner GfxCountSource(Member Owner::*);
template<class Result, class Item> std::decay_t<Item> GfxCountSource(Result (*)(Item));

// The count of a tail from the record's other items.
template<class Tail, class... Leading> uint32_t GfxTailCount(const std::tuple<Leading...>& items)
{
    int64_t count;
    if constexpr (std::is_member_object_pointer_v<decltype(Tail::kCount)>)
        count = int64_t(std::get<decltype(GfxCountSource(Tail::kCount))>(items).*(Tail::kCount));
    else if constexpr (std::is_pointer_v<decltype(Tail::kCount)>)
        count = int64_t(Tail::kCount(std::get<decltype(GfxCountSource(Tail::kCount))>(items)));
    else
        count = int64_t(std::get<size_t(Tail::kCount)>(items));
    return count > 0 ? uint32_t(count) : 0;
}

// The tails of the declared commands.
using GfxUploadData = GfxBlock<&GfxCmdUploadTexture::dataSize, 1>;
using GfxBonePoses = GfxBlock<&GfxCmdSkinBonePoses::boneCount, uint32_t(sizeof(Matrix4x4f))>;
using GfxBatchIndices = GfxBlock<&GfxCmdDynamicBatchMesh::indexCount, uint32_t(sizeof(uint16_t))>;
using GfxCustomIndices = GfxLargeBlock<&GfxCmdDrawCustomIndexed::indexCount, uint32_t(sizeof(uint16_t))>;
using GfxStreamBytes = GfxLargeBlock<&GfxCmdWriteStream::size, 1>;
// Compute data and program code, sized by the record's second item.
using GfxComputeBytes = GfxLargeBlock<1, 1>;

inline uint32_t GfxVertexDataBytes(const GfxCmdVertexData& command)
{
    return command.data.data != nullptr ? command.data.dataSize : 0;
}
using GfxVertexBytes = GfxBlock<&GfxVertexDataBytes, 1>;

inline uint32_t GfxIndexDataCount(const GfxCmdIndexData& command) { return command.hasIndices != 0 ? command.count : 0; }
using GfxIndexBytes = GfxBlock<&GfxIndexDataCount, uint32_t(sizeof(uint16_t))>;

inline uint32_t GfxStaticBatchBytes(const GfxCmdStaticBatchMesh& command)
{
    uint32_t size = command.indexCount * uint32_t(sizeof(uint16_t));
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((command.channelMask & (1u << channel)) != 0)
            size += command.vertexCount * uint32_t(GetDefaultChannelByteSize(channel));
    return size;
}
using GfxStaticBatchData = GfxBlock<&GfxStaticBatchBytes, 1>;

inline uint32_t GfxSpriteBatchBytes(const GfxCmdDynamicBatchSprite& command)
{
    return command.vertexCount * kSpriteVertexSize + command.indexCount * uint32_t(sizeof(uint16_t));
}
using GfxSpriteBatchData = GfxBlock<&GfxSpriteBatchBytes, 1>;

// The command set, grouped as the client and the worker are split. X(Name, Number, (Items...)).
// Numbers are fixed once given (the command number test pins them) and never reused.
#define VORNA_GFX_COMMANDS(X)                                                                                   \
    /* Lifetime and state reset (GfxDeviceClient.cpp, GfxDeviceWorker.cpp) */                                  \
    X(InvalidateState, 10001, ())                                                                               \
    X(SetDeviceOption, 10003, (int32_t))                                                                        \
    X(Quit, 10099, ())                                                                                          \
    /* Fixed-function and pipeline state (...State.cpp) */                                                     \
    X(Clear, 10004, (GfxCmdClear))                                                                              \
    X(SetUserBackfaceMode, 10005, (int32_t))                                                                    \
    X(SetInvertProjectionMatrix, 10006, (int32_t))                                                              \
    X(CreateBlendState, 10008, (ClientBlendRecord*))                                                            \
    X(CreateDepthState, 10009, (ClientDepthRecord*))                                                            \
    X(CreateStencilState, 10010, (ClientStencilRecord*))                                                        \
    X(CreateRasterState, 10011, (ClientRasterRecord*))                                                          \
    X(SetBlendState, 10012, (const ClientBlendRecord*, float /* alpha reference */))                            \
    X(SetDepthState, 10013, (const ClientDepthRecord*))                                                         \
    X(SetStencilState, 10014, (const ClientStencilRecord*, int32_t /* reference */))                            \
    X(SetRasterState, 10015, (const ClientRasterRecord*))                                                       \
    X(SetRenderFlag, 10016, (int32_t))                                                                          \
    X(SetWireframe, 10097, (int32_t))                                                                           \
    X(SetWorldMatrix, 10017, (Matrix4x4f))                                                                      \
    X(SetViewMatrix, 10018, (Matrix4x4f))                                                                       \
    X(SetProjectionMatrix, 10019, (Matrix4x4f))                                                                 \
    X(SetInverseScale, 10020, (float))                                                                          \
    X(SetNormalizationBackface, 10021, (int32_t /* mode */, int32_t /* backface */))                            \
    X(SetFixedFunctionLighting, 10022, (GfxCmdFixedFunctionLighting))                                           \
    X(SetMaterial, 10023, (GfxCmdMaterial))                                                                     \
    X(SetColor, 10024, (Vector4f))                                                                              \
    X(SetViewport, 10025, (GfxCmdRect))                                                                         \
    X(SetScissorRect, 10026, (GfxCmdRect))                                                                      \
    X(DisableScissor, 10027, ())                                                                                \
    X(DisableLights, 10041, (int32_t))                                                                          \
    X(SetLight, 10042, (GfxCmdLight))                                                                           \
    X(SetAmbient, 10043, (Vector4f))                                                                            \
    X(EnableFog, 10044, (GfxFogParams))                                                                         \
    X(DisableFog, 10045, ())                                                                                    \
    /* GPU programs (...Shaders.cpp). SetShaders: followed by each type's packed values (valueSizes). */       \
    X(CreateGpuProgram, 10036, (GfxCmdCreateGpuProgram))                                                        \
    X(SetShaders, 10037, (GfxCmdShaders))                                                                       \
    X(CreateShaderParameters, 10038, (GfxCmdShaderParameters))                                                  \
    X(DestroySubProgram, 10039, (Prismel::SubProgram*))                                                         \
    X(SetConstantBufferInfo, 10040, (int32_t /* id */, int32_t /* size */))                                     \
    /* Textures (...Textures.cpp). SetMaterialProperties: the counts of records and value words, then the   \
       records (16 bytes each) and the value words, both 4-aligned: a property block's two arrays. */          \
    X(CreateTextureCombiners, 10028, (ClientCombinerRecord*, GfxCmdTextureCombiners))                           \
    X(DeleteTextureCombiners, 10029, (ClientCombinerRecord*))                                                   \
    /* SetTextureCombiners: then per stage its prepared Prismel::TextureBinding (8-aligned), then per stage    \
       the four floats of its constant colour (4-aligned). */                                                  \
    X(SetTextureCombiners, 10030, (ClientCombinerRecord*))                                                      \
    X(SetTexture, 10031, (GfxCmdSetTexture))                                                                    \
    X(SetTextureParams, 10032, (GfxCmdSetTextureParams))                                                        \
    X(SetTextureTransform, 10033, (GfxCmdTextureTransform))                                                     \
    X(SetTextureName, 10034, (TextureID, int32_t /* name bytes */, GfxString<1>))                               \
    X(SetMaterialProperties, 10035, (int32_t /* records */, int32_t /* value words */))                         \
    X(UploadTexture2D, 10066, (GfxCmdUploadTexture, GfxUploadData))                                             \
    X(UploadTextureSubData2D, 10067, (GfxCmdUploadTexture, GfxUploadData))                                       \
    X(UploadTextureCube, 10068, (GfxCmdUploadTexture, GfxUploadData))                                           \
    X(UploadTexture3D, 10069, (GfxCmdUploadTexture, GfxUploadData))                                             \
    X(DeleteTexture, 10070, (TextureID))                                                                        \
    X(CreateSparseTexture, 10071, (GfxCmdSparseTexture))                                                        \
    X(UploadSparseTextureTile, 10072, (GfxCmdUploadTexture, GfxUploadData))                                     \
    /* Render targets (...Surfaces.cpp) */                                                                     \
    X(CreateRenderColorSurface, 10057, (GfxCmdCreateSurface))                                                   \
    X(CreateRenderDepthSurface, 10058, (GfxCmdCreateSurface))                                                   \
    X(DestroyRenderSurface, 10059, (ClientRenderSurface*))                                                      \
    X(DiscardContents, 10060, (ClientRenderSurface*))                                                           \
    X(SetRenderTargets, 10061, (GfxCmdRenderTargets))                                                           \
    X(SetRenderTargetsWithFlags, 10062, (GfxCmdRenderTargets))                                                  \
    X(ResolveColorSurface, 10063, (ClientRenderSurface* /* source */, ClientRenderSurface* /* destination */))  \
    X(ResolveDepthIntoTexture, 10064, (ClientRenderSurface* /* color */, ClientRenderSurface* /* depth */))     \
    X(SetSurfaceFlags, 10065, (ClientRenderSurface*, uint32_t /* flags */, uint32_t /* mask */))                \
    X(GrabIntoRenderTexture, 10088, (ClientRenderSurface* /* color */, ClientRenderSurface* /* depth */,        \
                                     GfxCmdRect))                                                               \
    /* Drawing, immediate mode and read-back (...Draw.cpp) */                                                  \
    X(ImmediateVertex, 10079, (GfxCmdImmediate))                                                                \
    X(ImmediateNormal, 10080, (GfxCmdImmediate))                                                                \
    X(ImmediateColor, 10081, (GfxCmdImmediate))                                                                 \
    X(ImmediateTexCoordAll, 10082, (GfxCmdImmediate))                                                           \
    X(ImmediateTexCoord, 10083, (GfxCmdImmediate))                                                              \
    X(ImmediateBegin, 10084, (int32_t /* topology */))                                                          \
    X(ImmediateEnd, 10085, ())                                                                                  \
    X(CaptureScreenshot, 10086, (GfxCmdScreenshot))                                                             \
    X(ReadbackImage, 10087, (GfxCmdReadback))                                                                   \
    X(IssueRenderEvent, 10137, (int32_t))                                                                       \
    X(ReadRemoteCaps, 10155, (int32_t /* reply capacity; the reply area follows */))                           \
    X(DrawNullGeometry, 10153, (int32_t /* topology */, int32_t /* vertex count */, int32_t /* instances */))   \
    X(DrawNullGeometryIndirect, 10154, (int32_t /* topology */, uint64_t /* buffer */, int32_t /* offset */))   \
    /* Compute and random-write targets (...Compute.cpp). Programs and constant buffers travel as         \
       ClientComputeCell cells, which the render thread fills and frees. */                                   \
    X(SetComputeBufferData, 10138, (uint64_t /* buffer */, uint64_t /* size */, GfxComputeBytes))              \
    X(GetComputeBufferData, 10139, (uint64_t /* buffer */, uint64_t /* size */, void* /* destination */))      \
    X(CopyComputeBufferCount, 10140, (uint64_t /* source */, uint64_t /* destination */, int32_t /* offset */)) \
    X(SetRandomWriteTargetTexture, 10141, (int32_t /* index */, uint64_t /* texture */))                       \
    X(SetRandomWriteTargetBuffer, 10142, (int32_t /* index */, uint64_t /* buffer */))                         \
    X(ClearRandomWriteTargets, 10143, ())                                                                     \
    X(CreateComputeProgram, 10144, (ClientComputeCell*, uint64_t /* code size */, GfxComputeBytes))         \
    X(DestroyComputeProgram, 10145, (ClientComputeCell*))                                                  \
    /* The constant-buffer records: the count, then that many cell pointers. */                               \
    X(CreateComputeConstantBuffers, 10146, (int32_t /* count */))                                             \
    X(DestroyComputeConstantBuffers, 10147, (int32_t /* count */))                                            \
    X(CreateComputeBuffer, 10148, (uint64_t /* buffer */, uint64_t /* count */, uint64_t /* stride */,         \
                                   int32_t /* flags */))                                                       \
    X(DestroyComputeBuffer, 10149, (uint64_t /* buffer */))                                                   \
    /* Then per buffer its cell pointer, size, offset and bind slot, the data size and the data as a large    \
       block. */                                                                                               \
    X(UpdateComputeConstantBuffers, 10150, (int32_t /* count */, int32_t /* dirty mask */))                    \
    /* Four counted lists (each count an i32): textures (texture, unit), samplers, buffers (buffer, slot)      \
       and random-write buffers (buffer, counter, slot). */                                                   \
    X(UpdateComputeResources, 10151, ())                                                                      \
    X(DispatchComputeProgram, 10152, (ClientComputeCell*, int32_t /* x */, int32_t /* y */, int32_t /* z */)) \
    /* Vertex buffers, skinning and batching (...Buffers.cpp); the layouts above say what data follows. */     \
    X(VBOSetVertexData, 10100, (GfxCmdVertexData, GfxVertexBytes))                                              \
    X(VBOSetIndexData, 10101, (GfxCmdIndexData, GfxIndexBytes))                                                 \
    X(VBODraw, 10102, (GfxCmdDrawVBO))                                                                          \
    X(VBODrawCustomIndexed, 10103, (GfxCmdDrawCustomIndexed, GfxCustomIndices))                                 \
    X(VBORebuildBuffers, 10104, (ThreadedVBOHolder*))                                                            \
    X(VBOWriteStream, 10105, (GfxCmdWriteStream, GfxStreamBytes))                                               \
    X(VBOSetStreamMode, 10107, (GfxCmdHolderValue /* stream, mode */))                                          \
    X(VBOSetIndexDataDynamic, 10108, (GfxCmdHolderValue /* dynamic */))                                         \
    X(VBOCreate, 10113, (ThreadedVBOHolder*))                                                                   \
    X(VBODelete, 10114, (ThreadedVBOHolder*))                                                                   \
    X(VBORenderThreadHook, 10115, (ThreadedVBOHolder*))                                                         \
    X(DynamicChunk, 10116, (GfxCmdDynamicChunk))                                                                \
    X(DynamicDrawChunk, 10117, (ChannelAssignments))                                                            \
    X(BeginSkinning, 10046, (int32_t /* mesh count */))                                                         \
    X(SkinMesh, 10047, (GfxCmdSkinMesh))                                                                        \
    X(EndSkinning, 10048, ())                                                                                   \
    X(DeleteGPUSkinningInfo, 10157, (GPUSkinningInfo*))                                                         \
    X(SkinOnGPU, 10158, (GfxCmdSkinOnGPU))                                                                      \
    X(UpdateSkinSourceData, 10159, (GfxCmdSkinSourceData))                                                      \
    X(UpdateSkinBonePoses, 10160, (GfxCmdSkinBonePoses, GfxBonePoses))                                          \
    /* The batching records keep the command table's names: 10049 to 10051 carry the device's static            \
       batching (indices gathered over one vertex buffer), 10052 to 10055 its dynamic batching. */              \
    X(BeginDynamicBatching, 10049, (GfxCmdBeginDynamicBatching))                                                \
    X(DynamicBatchMesh, 10050, (GfxCmdDynamicBatchMesh, GfxBatchIndices))                                       \
    X(EndDynamicBatching, 10051, (GfxCmdEndDynamicBatching))                                                    \
    X(BeginStaticBatching, 10052, (GfxCmdBeginStaticBatching))                                                  \
    X(StaticBatchMesh, 10053, (GfxCmdStaticBatchMesh, GfxStaticBatchData))                                      \
    X(DynamicBatchSprite, 10054, (GfxCmdDynamicBatchSprite, GfxSpriteBatchData))                                \
    X(EndStaticBatching, 10055, (int32_t /* transform type */))                                                 \
    X(AddBatchingStats, 10056, (GfxCmdAddBatchingStats))                                                        \
    /* Frames, synchronisation, statistics and display lists (GfxDeviceClient.cpp, GfxDeviceWorker.cpp).       \
       CallDisplayList: followed by the list's patch values. */                                                \
    X(BeginFrame, 10073, ())                                                                                    \
    X(EndFrame, 10074, ())                                                                                      \
    X(PresentFrame, 10075, (GfxCmdPresent))                                                                     \
    X(FinishRendering, 10077, ())                                                                               \
    X(InsertCPUFence, 10078, ())                                                                                \
    X(FlushCommands, 10089, (uint64_t))                                                                         \
    X(AcquireDevice, 10126, ())                                                                                 \
    X(ReleaseDevice, 10127, ())                                                                                 \
    X(SetActiveDisplay, 10162, (uint32_t))                                                                      \
    X(SetDisplayParameter, 10163, (int32_t))                                                                    \
    X(ResetFrameStats, 10090, ())                                                                               \
    X(BeginFrameStats, 10091, ())                                                                               \
    X(EndFrameStats, 10092, ())                                                                                 \
    X(SynchronizeStats, 10093, ())                                                                              \
    X(RestoreStats, 10094, ())                                                                                  \
    X(GatherRenderThreadStats, 10095, ())                                                                       \
    X(CallDisplayList, 10118, (ThreadedDisplayList*, int32_t /* the writer holds a reference */))               \
    X(EndDisplayList, 10119, ())

// The items of a declaration as a list: VORNA_GFX_ITEMS (a, b) gives a, b.
#define VORNA_GFX_ITEMS(...) __VA_ARGS__

#define VORNA_GFX_COMMAND_ID(Name, Number, Items) kGfxCmd##Name = Number,
enum GfxCommand : int32_t
{
    VORNA_GFX_COMMANDS(VORNA_GFX_COMMAND_ID)
    // The space of command numbers, wider than the set declared here.
    kGfxCmdFirst = 10001,
    kGfxCmdLast = 10163,
};
#undef VORNA_GFX_COMMAND_ID

#define VORNA_GFX_COMMAND_IN_SPACE(Name, Number, Items)                                                       \
    static_assert(Number >= kGfxCmdFirst && Number <= kGfxCmdLast, #Name "'s number is outside the command space");
VORNA_GFX_COMMANDS(VORNA_GFX_COMMAND_IN_SPACE)
#undef VORNA_GFX_COMMAND_IN_SPACE

// The item types of a record, in stream order.
template<class... Items> struct GfxCommandItems
{
};

// GfxCommandLayout<id>::ItemList is the record's GfxCommandItems.
template<GfxCommand Id> struct GfxCommandLayout;
#define VORNA_GFX_COMMAND_LAYOUT(Name, Number, List)                                                           \
    template<> struct GfxCommandLayout<kGfxCmd##Name>                                                           \
    {                                                                                                           \
        using ItemList = GfxCommandItems<VORNA_GFX_ITEMS List>;                                                 \
    };
VORNA_GFX_COMMANDS(VORNA_GFX_COMMAND_LAYOUT)
#undef VORNA_GFX_COMMAND_LAYOUT

// Names and numbers of the declared commands, for messages and checks.
struct GfxCommandName
{
    const char* name;
    GfxCommand id;
};
#define VORNA_GFX_COMMAND_NAME(Name, Number, Items) GfxCommandName{#Name, kGfxCmd##Name},
inline constexpr GfxCommandName kGfxCommandNames[] = {VORNA_GFX_COMMANDS(VORNA_GFX_COMMAND_NAME)};
#undef VORNA_GFX_COMMAND_NAME
