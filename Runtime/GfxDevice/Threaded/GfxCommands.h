#pragma once
// The render command set: the records the device client writes into its command stream and the worker
// reads back. A record is a 4-byte command id (4-aligned) followed by its payload items, each at its own
// alignment. Records carry no length: the reader knows every layout from the id, so writer and reader
// must agree item by item. Payloads hold addresses (client records, caller memory, reply slots), which
// is sound because both threads share the address space.

#include "Runtime/Graphics/ChannelAssignments.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/SkinningJobData.h"
#include "Runtime/Graphics/VBO.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

class GPUSkinningInfo;
class GpuProgram;
class GpuProgramParameters;
class VertexData;

enum GfxCommand : int32_t
{
    kGfxCmdFirst = 10001,
    kGfxCmdInvalidateState = 10001,
    kGfxCmdSetDeviceOption = 10003,
    kGfxCmdClear = 10004,
    kGfxCmdSetUserBackfaceMode = 10005,
    kGfxCmdSetInvertProjectionMatrix = 10006,
    kGfxCmdCreateBlendState = 10008,
    kGfxCmdCreateDepthState = 10009,
    kGfxCmdCreateStencilState = 10010,
    kGfxCmdCreateRasterState = 10011,
    kGfxCmdSetBlendState = 10012,
    kGfxCmdSetDepthState = 10013,
    kGfxCmdSetStencilState = 10014,
    kGfxCmdSetRasterState = 10015,
    kGfxCmdSetWorldMatrix = 10017,
    kGfxCmdSetViewMatrix = 10018,
    kGfxCmdSetProjectionMatrix = 10019,
    kGfxCmdSetInverseScale = 10020,
    kGfxCmdSetNormalizationBackface = 10021,
    kGfxCmdSetFixedFunctionLighting = 10022,
    kGfxCmdSetMaterial = 10023,
    kGfxCmdSetColor = 10024,
    kGfxCmdSetViewport = 10025,
    kGfxCmdSetScissorRect = 10026,
    kGfxCmdDisableScissor = 10027,
    kGfxCmdCreateTextureCombiners = 10028,
    kGfxCmdDeleteTextureCombiners = 10029,
    kGfxCmdSetTextureCombiners = 10030,
    kGfxCmdSetTexture = 10031,
    kGfxCmdSetTextureParams = 10032,
    kGfxCmdSetTextureTransform = 10033,
    kGfxCmdSetTextureName = 10034,
    kGfxCmdSetMaterialProperties = 10035,
    kGfxCmdSetShaders = 10037,
    kGfxCmdCreateShaderParameters = 10038,
    kGfxCmdDestroySubProgram = 10039,
    kGfxCmdSetConstantBufferInfo = 10040,
    kGfxCmdDisableLights = 10041,
    kGfxCmdSetLight = 10042,
    kGfxCmdSetAmbient = 10043,
    kGfxCmdEnableFog = 10044,
    kGfxCmdDisableFog = 10045,
    kGfxCmdBeginSkinning = 10046,
    kGfxCmdSkinMesh = 10047,
    kGfxCmdEndSkinning = 10048,
    kGfxCmdCreateRenderColorSurface = 10057,
    kGfxCmdCreateRenderDepthSurface = 10058,
    kGfxCmdDestroyRenderSurface = 10059,
    kGfxCmdDiscardContents = 10060,
    kGfxCmdSetRenderTargets = 10061,
    kGfxCmdSetRenderTargetsWithFlags = 10062,
    kGfxCmdResolveColorSurface = 10063,
    kGfxCmdResolveDepthIntoTexture = 10064,
    kGfxCmdSetSurfaceFlags = 10065,
    kGfxCmdUploadTexture2D = 10066,
    kGfxCmdUploadTextureSubData2D = 10067,
    kGfxCmdUploadTextureCube = 10068,
    kGfxCmdUploadTexture3D = 10069,
    kGfxCmdDeleteTexture = 10070,
    kGfxCmdCreateSparseTexture = 10071,
    kGfxCmdUploadSparseTextureTile = 10072,
    kGfxCmdBeginFrame = 10073,
    kGfxCmdEndFrame = 10074,
    kGfxCmdPresentFrame = 10075,
    kGfxCmdFinishRendering = 10077,
    kGfxCmdInsertCPUFence = 10078,
    kGfxCmdImmediateVertex = 10079,
    kGfxCmdImmediateNormal = 10080,
    kGfxCmdImmediateColor = 10081,
    kGfxCmdImmediateTexCoordAll = 10082,
    kGfxCmdImmediateTexCoord = 10083,
    kGfxCmdImmediateBegin = 10084,
    kGfxCmdImmediateEnd = 10085,
    kGfxCmdCaptureScreenshot = 10086,
    kGfxCmdReadbackImage = 10087,
    kGfxCmdGrabIntoRenderTexture = 10088,
    kGfxCmdFlushCommands = 10089,
    kGfxCmdResetFrameStats = 10090,
    kGfxCmdBeginFrameStats = 10091,
    kGfxCmdEndFrameStats = 10092,
    kGfxCmdSynchronizeStats = 10093,
    kGfxCmdRestoreStats = 10094,
    kGfxCmdGatherRenderThreadStats = 10095,
    kGfxCmdSetWireframe = 10097,
    kGfxCmdQuit = 10099,
    kGfxCmdVBOSetVertexData = 10100,
    kGfxCmdVBOSetIndexData = 10101,
    kGfxCmdVBODraw = 10102,
    kGfxCmdVBODrawCustomIndexed = 10103,
    kGfxCmdVBORecreate = 10104,
    kGfxCmdVBOWriteStream = 10105,
    kGfxCmdVBOSetStreamMode = 10107,
    kGfxCmdVBOSetIndexDataDynamic = 10108,
    kGfxCmdVBOCreate = 10113,
    kGfxCmdVBODelete = 10114,
    kGfxCmdVBOResetBuffers = 10115,
    kGfxCmdDynamicChunk = 10116,
    kGfxCmdDynamicDrawChunk = 10117,
    kGfxCmdCallDisplayList = 10118,
    kGfxCmdEndDisplayList = 10119,
    kGfxCmdAcquireDevice = 10126,
    kGfxCmdReleaseDevice = 10127,
    kGfxCmdIssueRenderEvent = 10137,
    kGfxCmdDrawNullGeometry = 10153,
    kGfxCmdDeleteGPUSkinningInfo = 10157,
    kGfxCmdSkinOnGPU = 10158,
    kGfxCmdUpdateSkinSourceData = 10159,
    kGfxCmdUpdateSkinBonePoses = 10160,
    kGfxCmdSetActiveDisplay = 10162,
    kGfxCmdLast = 10163,
};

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

// Texture uploads: the arguments in the operation's order, then the data block of dataSize bytes.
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

// Followed by the bone matrices as a data block of boneCount * 64 bytes.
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

// The size of a data block above which it travels as a large block instead of inline, for a ring of
// ringSize bytes. Recorded display lists always hold their data inline.
inline bool IsLargeDataBlock(uint32_t size, uint32_t ringSize) { return size > ringSize / 2; }

// The chunk size of large blocks in a ring of ringSize bytes: 4096 bytes, but never more than a quarter
// of the ring, so that a chunk and its marker always fit however small the ring is.
inline uint32_t GfxLargeBlockChunk(uint32_t ringSize) { return std::clamp<uint32_t>((ringSize / 4) & ~3u, 4u, 4096u); }
