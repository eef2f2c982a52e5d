#pragma once
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/GfxDeviceStats.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/Device/VBO.h"

#include <cstdint>
#include <utility>
#include <vector>

class DynamicVBO;
class GPUSkinningInfo;
class GpuProgram;
class GpuProgramParameters;
struct GpuProgramOutput;
class ImageReference;
class VertexData;
struct SkinningJobData;

// Values of the global built-in shader properties, indexed as the tables of BuiltinShaderParams.h.
// Matrices are column-major.
class BuiltinShaderParamValues
{
public:
    // Everything 0, except that the light positions point along +x (first component 1).
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    Vector4f& GetWritableVectorParam(int index) { return m_Vectors[index]; }
    void SetVectorParam(int index, const Vector4f& value) { m_Vectors[index] = value; }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    Matrix4x4f& GetWritableMatrixParam(int index) { return m_Matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& value) { m_Matrices[index] = value; }

private:
    Vector4f m_Vectors[kBuiltinVectorParamCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixParamCount];
};

// Number of 16-bit indices one static batch holds; the mesh renderer batches only meshes whose
// indices fit together.
constexpr int kStaticBatchIndexCapacity = 49152;
inline int GetMaxVBOIndexCount() { return kStaticBatchIndexCapacity; }
// The number of 16-bit indices the batching buffer holds: how many meshes fit in one batch.
inline int GetDynamicBatchIndexCapacity() { return kStaticBatchIndexCapacity; }

// Bytes of one sprite vertex: position (3 floats), then uv (2 floats).
constexpr uint32_t kSpriteVertexSize = 20;

// Where a mesh's vertices lie for dynamic batching: per channel, the value of the mesh's vertex 0 and
// the bytes from one vertex to the next. Only the channels of the batch's mask are read.
struct BatchSourceVertices
{
    const uint8_t* channels[kShaderChannelCount] = {};
    uint32_t strides[kShaderChannelCount] = {};
};

// Writes the vertices [firstVertex, firstVertex + vertexCount) of the channels of channelMask at
// output, packed in the default layout of the mask: positions transformed by the matrix as points,
// normals and tangent xyz as directions, the other channels copied. Installed by the mesh code, which
// owns the batch transform of vertex data (TransformMeshChannelsForBatch); dynamic batching of meshes
// needs it.
using BatchVertexTransform = void(uint8_t* output, const Matrix4x4f& matrix, const BatchSourceVertices& vertices,
                                  uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);
extern InstallSlot<BatchVertexTransform> gBatchVertexTransform;

// The resources a compute dispatch reads and writes (UpdateComputeResources).
struct ComputeTextureBinding
{
    TextureID texture;
    int32_t unit;
};
struct ComputeBufferBinding
{
    uint64_t buffer;
    int32_t slot;
};
// A random-write buffer and the value its counter starts at.
struct ComputeOutputBinding
{
    uint64_t buffer;
    uint64_t counter;
    int32_t slot;
};
// Index and vertex helpers of the batching below and of the sprite batcher.
// Appends count indices at destination + runningCount. With stitch (triangle strips) a run after
// earlier indices is joined by two degenerate indices, the last index and then the first new one, and
// a run of odd length gets its last index once more so that the next run keeps the winding. Answers
// the new running count.
uint32_t AppendBatchIndices(uint16_t* destination, uint32_t runningCount, const uint16_t* source, uint32_t count,
                            bool stitch);
// Writes count indices moved by baseVertex - firstVertex at destination. With stitch and a base vertex
// other than 0 the index before destination comes again first, then the first new index moved; with
// stitch and an odd count the last index written comes once more. Answers the indices written.
uint32_t AppendBatchIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t count,
                                      uint32_t firstVertex, uint32_t baseVertex, bool stitch);
// Writes vertexCount sprite vertices (kSpriteVertexSize bytes each: position, then uv) transformed by
// the matrix, with the colour, at destinationVertices: with a normal when channelMask has bit 1 and a
// tangent when it has bit 5 (either alone or both). Then indexCount indices moved by baseVertex at
// destinationIndices.
void TransformSpriteVerticesForBatch(uint8_t* destinationVertices, uint16_t* destinationIndices, uint32_t channelMask,
                                     const uint8_t* sourceVertices, const Matrix4x4f& matrix, uint32_t vertexCount,
                                     const uint16_t* sourceIndices, uint32_t indexCount, uint32_t baseVertex,
                                     uint32_t colour);

// The one interface through which the engine talks to the GPU. Every back end implements it; the
// defaults here are shared by all of them. Called from the thread that owns the device. Expected
// order per frame: IsFrameReady, BeginFrame, state, target and draw operations, EndFrame,
// PresentFrame; ImmediateBegin ... ImmediateEnd never nest.
class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();

    // Lifetime and state reset
    // Forget every cached render state, so that the next settings reach the graphics API in full.
    virtual void InvalidateState() = 0;
    // Around a native plug-in's render-event callback, which may change any state behind our back.
    virtual void BeginRenderEventCallback() { InvalidateState(); }
    virtual void EndRenderEventCallback() { InvalidateState(); }
    virtual void SetDeviceOption(int32_t value) { m_DeviceOption = value; }
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    // Flips rendering upside down (for render textures): negates the first component of
    // "_ProjectionParams" and the y row of the stored projection. Setting the same value again does
    // nothing.
    virtual void SetInvertProjectionMatrix(bool enable);
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }

    // State objects; the device owns what it returns (null when it cannot make the object).
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    // The four Record operations keep property references unresolved in a display list; only the
    // recording client implements them, every other device reports that it does not record.
    virtual void RecordSetBlendState(const DeviceBlendState* state, const ShaderPropertyRef& alphaReference,
                                     const Prismel::PropertySheet* sheet);
    virtual void SetBlendState(const DeviceBlendState* state, float alphaReference) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilReference) = 0;
    // Whether writes to the bound target are sRGB-encoded: switched on by the render loops and the
    // overlay canvases while the player renders in linear colour space, off again when they end. The
    // back ends here have no sRGB targets and ignore it (and answer false); the client mirrors it.
    virtual void SetRenderFlag(bool enable) = 0;
    virtual bool GetRenderFlag() const = 0;
    // Flips the culling sense.
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual bool GetWireframe() const = 0;

    // Transforms
    // Type bits 0-1 are the normalisation mode, bit 2 the backface flag.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    // As set, and as sent to the GPU after the device's own flips.
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    virtual void SetInverseScale(float invScale) { m_InverseScale = Vector4f(0.0f, 0.0f, 0.0f, invScale); }
    // The LOD cross-fade rides in the third component of the scale vector, after SetInverseScale.
    void SetLODFade(float fade) { m_InverseScale.z = fade; }
    // mode 0 to 3: how normals are renormalised after the world matrix scales them.
    virtual void SetNormalizationBackface(int mode, bool backface) = 0;

    // Fixed-function material and colour
    virtual void SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial) = 0;
    virtual void RecordSetMaterial(const ShaderColorRef& ambient, const ShaderColorRef& diffuse,
                                   const ShaderColorRef& specular, const ShaderColorRef& emissive,
                                   const ShaderPropertyRef& shininess, const Prismel::PropertySheet* sheet);
    virtual void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                             const float emissive[4], float shininess) = 0;
    virtual void RecordSetColor(const ShaderColorRef& color, const Prismel::PropertySheet* sheet);
    virtual void SetColor(const float color[4]) = 0;

    // Viewport and scissor; rectangles are x, y, width, height in pixels.
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void GetViewport(int rect[4]) const = 0;
    // Also enables the scissor test.
    virtual void SetScissorRect(int x, int y, int width, int height) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void GetScissorRect(int rect[4]) const = 0;

    // Textures and texture units
    // Null when the device cannot express the stages.
    virtual DeviceTextureCombiners* CreateTextureCombiners(int stageCount, const Prismel::TextureStage* stages,
                                                           const Prismel::PropertySheet* sheet,
                                                           bool usesPrimaryColor, bool separateSpecular) = 0;
    // Clears the handle.
    virtual void DeleteTextureCombiners(DeviceTextureCombiners*& combiners) = 0;
    virtual void SetTextureCombiners(DeviceTextureCombiners* combiners, const Prismel::PropertySheet* sheet) = 0;
    virtual void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture,
                            TextureDimension dimension, float mipBias) = 0;
    virtual void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                                  int anisoLevel, bool hasMipMaps, int colorSpace) = 0;
    virtual void SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity,
                                     const float matrix[16]) = 0;
    virtual void SetTextureName(TextureID texture, const char* name) = 0;
    // Copies the values; the next draw applies them.
    virtual void SetMaterialProperties(const MaterialPropertyValues& values);

    // GPU programs
    // The program of a compiled program text on this device, or null; the output receives its parameter
    // lists, channels and errors. By default the shared program factory for the device's renderer kind.
    virtual GpuProgram* CreateGpuProgram(const char* source, GpuProgramOutput& output);
    // Binds the pass's sub-programs, one per shader type (null where unused).
    virtual void SetShadersMainThread(Prismel::SubProgram* const programs[kShaderTypeCount],
                                      const Prismel::PropertySheet* sheet) = 0;
    virtual bool IsShaderActive(ShaderType type) const = 0;
    virtual void DestroySubProgram(Prismel::SubProgram* program) = 0;
    // Deletes a program this device made, through its virtual destructor (nothing for null).
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void SetConstantBufferInfo(int id, int size) {}

    // Lights and fog
    // Turns off the lights from firstLight up.
    virtual void DisableLights(int firstLight) = 0;
    virtual void SetLight(int light, const GfxVertexLight& data) = 0;
    virtual void SetAmbient(const float ambient[4]) = 0;
    virtual void RecordEnableFog(FogMode mode, const ShaderPropertyRef& start, const ShaderPropertyRef& end,
                                 const ShaderPropertyRef& density, const ShaderColorRef& color,
                                 const Prismel::PropertySheet* sheet);
    virtual void EnableFog(const GfxFogParams& fog) = 0;
    virtual void DisableFog() = 0;

    // Vertex buffers. CreateVBO registers the new buffer with the device; DeleteVBO unregisters and
    // destroys it.
    virtual VBO* CreateVBO() = 0;
    virtual void DeleteVBO(VBO* buffer) = 0;
    // The device's buffer for geometry that changes every draw.
    virtual DynamicVBO& GetDynamicVBO() = 0;

    // The device's list of vertex buffers. Registering moves a buffer from whatever list holds it to
    // the head of this device's list; a buffer leaves the list when it is destroyed.
    void RegisterVBO(VBO& buffer);
    void UnregisterVBO(VBO& buffer);
    // Calls ForgetDeviceBuffers of every listed buffer, newest first.
    void ResetAllVBOs();
    // Calls RebuildBuffers of every listed buffer, newest first, then the dynamic buffer's RecreateBuffers so
    // that it makes its buffers again on the next chunk.
    void RecreateAllVBOs();

    // CPU skinning: Begin with the number of meshes, SkinMesh for each, End; never nested. The jobs run
    // on the job scheduler's workers (gSkinningJob) and are all finished when EndSkinning returns.
    virtual void BeginSkinning(int meshCount);
    // Queues the job. With a destination buffer the job writes into the buffer's stream 0, mapped here;
    // when the buffer cannot be mapped, or its stream is narrower or shorter than the job's destination,
    // the job's buffers are freed and the answer is false. Without a buffer the job writes to its own
    // destination. Also false (buffers freed) while no job body is installed. The device keeps a copy
    // of the record until EndSkinning, which frees its buffers.
    virtual bool SkinMesh(const SkinningJobData& job, VBO* destination);
    // Waits for every queued job, unmaps the buffers and frees the jobs' buffers.
    virtual void EndSkinning();

    // Static batching: meshes of one vertex buffer drawn by one call from indices gathered here, up to
    // kStaticBatchIndexCapacity of them. Begin, any number of StaticBatchMesh, End; never nested.
    // Triangle strips are joined by degenerate indices, and a strip of odd length gets its last index
    // again so that the next one keeps its winding. A mesh whose indices do not fit any more is reported
    // and left out.
    virtual void BeginStaticBatching(const ChannelAssignments& channels, GfxPrimitiveType topology);
    // indices is the mesh's index data; the mesh's indexCount indices start firstIndexByte bytes in.
    virtual void StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                 uint32_t firstIndexByte, uint32_t indexCount);
    // Draws the gathered indices from the buffer with the world matrix and transform type, and counts
    // the batch in the live statistics. channelMask holds the channels uploaded to the buffer that the
    // pass reads. An empty batch draws nothing.
    virtual void EndStaticBatching(VBO& buffer, const Matrix4x4f& matrix, int transformType, uint32_t channelMask);
    // Dynamic batching: meshes and sprites transformed on the CPU into one chunk of the dynamic buffer
    // (default packed layout of channelMask) and drawn by one call. Begin, any number of DynamicBatchMesh
    // and DynamicBatchSprite, End; never nested, never overlapping a static batch. Quads are drawn as
    // triangles. Strips are refused: the dynamic buffer draws a strip only without indices, so joined
    // strips cannot be drawn from it. The vertex capacity is cut to 65536, what 16-bit indices reach.
    // False, with nothing to draw until End, when the topology is refused or the dynamic buffer has no
    // chunk to give.
    virtual bool BeginDynamicBatching(const ChannelAssignments& channels, uint32_t channelMask,
                                      uint32_t vertexCapacity, uint32_t indexCapacity, GfxPrimitiveType topology);
    // Appends the mesh's vertices [firstVertex, firstVertex + vertexCount), transformed by the matrix
    // through gBatchVertexTransform, and its indexCount indices from byte firstIndexByte of indices,
    // which must lie in that vertex range. A mesh that does not fit, lacks a channel of the batch or
    // whose indices leave the range is reported and left out, as is every mesh while no transform is
    // installed.
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const BatchSourceVertices& vertices, uint32_t firstVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t firstIndexByte,
                                  uint32_t indexCount);
    // Appends sprite vertices (kSpriteVertexSize bytes each: position, then uv) transformed by the matrix
    // with the colour, and their indices. The batch's channels must be those of one of the sprite
    // layouts: position, colour and uv0, with or without normal, with or without normal and tangent.
    virtual void DynamicBatchSprite(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount, uint32_t colour);
    // Draws what was batched with an identity world matrix and the transform type and counts it.
    virtual void EndDynamicBatching(int transformType);
    // Counts a batch drawn elsewhere: one batch of that many draws, triangles and vertices.
    virtual void AddBatchingStats(int triangles, int vertices, int batchedDraws);

    // GPU skinning. CreateGPUSkinningInfo answers null when the device cannot skin on the GPU.
    virtual GPUSkinningInfo* CreateGPUSkinningInfo() = 0;
    virtual void DeleteGPUSkinningInfo(GPUSkinningInfo* info) = 0;
    // Skins into the info's destination buffer; lastThisFrame is set on the last call of a frame.
    virtual void SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame) = 0;
    // The mesh's vertices and bone influences (in the form for the info's bones per vertex); dirty
    // when they changed since the last update.
    virtual void UpdateSkinSourceData(GPUSkinningInfo* info, const VertexData* vertices, const void* influences,
                                      bool dirty) = 0;
    // boneCount column-major 4x4 matrices.
    virtual void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses) = 0;


    // Render targets
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height,
                                                         const RenderSurfaceDesc& desc) = 0;
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                         const RenderSurfaceDesc& desc) = 0;
    // Clears the handle.
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface) = 0;
    // colorCount is at most kMaxColorTargets.
    virtual void SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  int mipLevel, int cubeFace) = 0;
    virtual void SetRenderTargetsWithFlags(int colorCount, const RenderSurfaceHandle* colors,
                                           RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void DiscardContents(RenderSurfaceHandle& surface) = 0;
    // Forget the usage marks of the active surfaces, or of one surface; only the device client keeps any.
    virtual void ResetActiveSurfaceMarks() {}
    virtual void ResetSurfaceMark(RenderSurfaceHandle /*surface*/) {}
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;
    // The width and height of a surface this device made for a texture; false for the back buffer's and the
    // display's records, whose size follows whichever displayed buffer the shell hands the device (the
    // offscreen target while the engine renders, the displayed buffer while the shell copies onto it), and
    // false when the device cannot tell.
    virtual bool GetRenderSurfaceSize(RenderSurfaceHandle /*surface*/, int& /*width*/, int& /*height*/) const
    {
        return false;
    }
    RenderSurfaceHandle GetBackBufferColorSurface() const { return m_BackBufferColor; }
    RenderSurfaceHandle GetBackBufferDepthSurface() const { return m_BackBufferDepth; }
    void SetBackBufferColorSurface(RenderSurfaceHandle surface) { m_BackBufferColor = surface; }
    void SetBackBufferDepthSurface(RenderSurfaceHandle surface) { m_BackBufferDepth = surface; }
    // Whether the device can render to a target of that size (maxRenderBufferSize of gGraphicsCaps);
    // the formats are not looked at.
    virtual bool IsRenderTargetSizeSupported(int width, int height, int colorFormat, int depthFormat) const;
    virtual void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t mask) = 0;

    static constexpr int kMaxColorTargets = 4;

    // Texture storage
    // Process-wide and atomic, so any thread may ask; the first id is 1.
    static TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture) {}
    virtual intptr_t WrapNativeTexture(intptr_t nativeTexture) { return nativeTexture; }
    // Records (or replaces) the native texture behind an id, for GetNativeTextureID.
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture);
    // 0 when the native texture was never registered.
    TextureID GetNativeTextureID(intptr_t nativeTexture) const;
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                                 int width, int height, uint32_t format, int mipCount, uint32_t uploadFlags,
                                 int skipMipLevels, int usageMode, int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                        int y, int width, int height, uint32_t format, int colorSpace) = 0;
    // data holds the six faces one after the other, faceDataSize bytes each.
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                   uint32_t format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                 int depth, uint32_t format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    // Returns the tile size in pixels.
    virtual std::pair<int, int> CreateSparseTexture(TextureID texture, int width, int height, uint32_t format,
                                                    int mipCount, int colorSpace)
    {
        return {1, 1};
    }
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         int dataSize, int rowPitch)
    {
    }

    // Frame lifecycle, synchronisation, threads
    virtual bool IsFrameReady() const = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Between BeginFrame and EndFrame. Devices that do not track frames answer true.
    virtual bool IsInsideFrame() const { return true; }
    virtual void PresentToDisplay() = 0;
    virtual void PresentFrame() { PresentToDisplay(); }
    virtual bool IsValidState() const = 0;
    // Whether the device is usable again.
    virtual bool HandleInvalidState() { return true; }
    // Waits until the GPU has done everything it was given.
    virtual void FinishRendering() = 0;
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t fence) {}
    virtual void BindContextToThread() {}
    virtual void UnbindContextFromThread() {}

    // Immediate mode
    // A box or an inscribed dodecahedron standing for a sphere, drawn with the immediate-mode
    // operations; any other shape is reported and draws nothing.
    virtual void DrawImmediateShape(int shape, float x, float y, float z, float size);
    virtual void ImmediateVertex(float x, float y, float z) = 0;
    virtual void ImmediateNormal(float x, float y, float z) = 0;
    virtual void ImmediateColor(float r, float g, float b, float a) = 0;
    virtual void ImmediateTexCoordAll(float x, float y, float z) = 0;
    virtual void ImmediateTexCoord(int unit, float x, float y, float z) = 0;
    virtual void ImmediateBegin(GfxPrimitiveType type) = 0;
    virtual void ImmediateEnd() = 0;

    // Readback
    // rgba32 receives width * height * 4 bytes, bottom row first.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                               int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                                       int height) = 0;

    // Draw hooks and state queries
    // Applies every pending state before a draw.
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall() {}
    // Whether the fixed-function emulation generates the unit's texture coordinates from the vertex
    // position (normal), and whether it does for any unit; false while a vertex program is in use.
    virtual bool IsPositionRequiredForTexGen(int unit) const { return false; }
    virtual bool IsNormalRequiredForTexGen(int unit) const { return false; }
    virtual bool IsPositionRequiredForTexGenAny() const { return false; }
    virtual bool IsNormalRequiredForTexGenAny() const { return false; }
    virtual void FlushCommands(uint64_t value) {}

    // Statistics: the live record counts the current frame, the reported one the last whole frame.
    virtual void ResetFrameStats() { m_Stats.ClearDrawStats(); }
    virtual void BeginFrameStats() { m_Stats.BeginFrame(); }
    virtual void EndFrameStats() { m_Stats.EndFrame(); }
    virtual void SynchronizeStats();
    virtual void RestoreStats();
    // A device that renders on another thread copies that thread's draw statistics into its own here.
    virtual void GatherRenderThreadStats() {}
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetReportedStats() const { return m_ReportedStats; }

    // Device queries and native access
    virtual int GetBackBufferWidth() const { return 0; }
    virtual int GetBackBufferHeight() const { return 0; }
    // Re-creates buffers after the context was lost.
    virtual void ResetDynamicResources() = 0;
    virtual int GetDefaultRTFormat() const { return 0; }
    virtual int GetDefaultHDRRTFormat() const { return 2; }
    virtual void* GetNativeDevicePointer() { return nullptr; }
    virtual intptr_t GetNativeTexturePointer(TextureID texture) { return 0; }
    // Calls every native plug-in's render-event callback with the event id, each between
    // BeginRenderEventCallback and EndRenderEventCallback.
    virtual void IssueRenderEvent(int eventID);
    // Process-wide and atomic, like CreateTextureID.
    static uint32_t CreateBufferID();
    virtual void FreeBufferID(uint32_t buffer) {}

    // Compute and random-write targets: no back end of this platform has them, so every device keeps
    // these defaults.
    virtual void SetComputeBufferData(uint32_t buffer, const void* data, int size) {}
    virtual void GetComputeBufferData(uint32_t buffer, void* destination, int size) {}
    virtual void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) {}
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture) {}
    virtual void SetRandomWriteTargetBuffer(int index, uint32_t buffer) {}
    virtual void ClearRandomWriteTargets() {}
    virtual intptr_t CreateComputeProgram(const uint8_t* code, size_t codeSize) { return 0; }
    virtual void DestroyComputeProgram(intptr_t& program) {}
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, intptr_t* buffers) {}
    virtual void DestroyComputeConstantBuffers(int count, intptr_t* buffers) {}
    virtual void CreateComputeBuffer(uint32_t buffer, int count, int stride, uint32_t flags) {}
    virtual void DestroyComputeBuffer(uint32_t buffer) {}
    // The buffers' new contents: buffer i takes sizes[i] bytes of data from offsets[i] and is bound at
    // bindSlots[i]; dirtyMask has bit i set for each buffer whose contents changed.
    virtual void UpdateComputeConstantBuffers(int count, const intptr_t* buffers, uint32_t dirtyMask,
                                              const uint8_t* data, size_t dataSize, const int32_t* sizes,
                                              const int32_t* offsets, const int32_t* bindSlots)
    {
    }
    virtual void UpdateComputeResources(int textureCount, const ComputeTextureBinding* textures, int samplerCount,
                                        const int32_t* samplers, int bufferCount, const ComputeBufferBinding* buffers,
                                        int outputCount, const ComputeOutputBinding* outputs)
    {
    }
    virtual void DispatchComputeProgram(intptr_t program, int threadGroupsX, int threadGroupsY, int threadGroupsZ) {}
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t buffer, uint32_t offset) {}
    virtual void SetActiveDisplay(uint32_t display) {}
    virtual void SetDisplayParameter(int32_t value) {}

    // Base state
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    int32_t GetDeviceOption() const { return m_DeviceOption; }
    const Vector4f& GetInverseScale() const { return m_InverseScale; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    // Set while the device records a display list instead of drawing.
    bool IsRecording() const { return m_IsRecording; }
    // Set by the back ends (GfxThreadableDevice), whose shader set-up runs through SetShadersThreadable;
    // clear on the threaded client, which takes SetShadersMainThread.
    bool IsThreadable() const { return m_IsThreadable; }
    // The fog the back end was last given; mode kFogUnknown before any.
    const GfxFogParams& GetFogParams() const { return m_FogParams; }
    // The named records of the last SetMaterialProperties, waiting for the next draw, and their values.
    // A back end that applies them empties them with ClearPendingMaterialProperties at its draw.
    const std::vector<MaterialPropertyRecord>& GetPendingMaterialProperties() const { return m_PendingMaterialProperties; }
    const std::vector<float>& GetPendingMaterialValues() const { return m_PendingMaterialValues; }
    void ClearPendingMaterialProperties()
    {
        m_PendingMaterialProperties.clear();
        m_PendingMaterialValues.clear();
    }

    // The per-draw built-in parameters (matrices such as "glstate_matrix_mvp") of the program bound to
    // each shader type, which the back ends fill before a draw. Each type points at the device's own empty
    // set (every slot absent) until a back end binds a program's set, and again after every reset.
    const BuiltinParamIndices& GetBuiltinParamIndices(ShaderType type) const { return *m_BuiltinParamIndices[type]; }
    void SetBuiltinParamIndices(ShaderType type, const BuiltinParamIndices* indices)
    {
        m_BuiltinParamIndices[type] = indices != nullptr ? indices : &m_EmptyBuiltinParamIndices;
    }

    // Fills the built-in light values of light index 0 to 7 in view space (view matrix
    // "vorna_MatrixV"); the back ends call it from SetLight.
    void SetupLightInViewSpace(int light, const GfxVertexLight& data);
    // Projection as Metal wants it: the y row negated when flipY is set, then depth mapped from
    // [-1, 1] to [0, 1]. Nothing changes when skip is set.
    static void ApplyProjectionFlip(Matrix4x4f& matrix, bool skip, bool flipY);

protected:
    // Clears the frame's statistics and flags; run at construction and by back ends on a context reset.
    void ResetFrameState();

    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    bool m_IsRecording = false;
    bool m_IsThreadable = false;
    GfxFogParams m_FogParams{kFogUnknown};

private:
    BuiltinShaderParamValues m_BuiltinParamValues;
    const BuiltinParamIndices* m_BuiltinParamIndices[kShaderTypeCount] = {};
    const BuiltinParamIndices m_EmptyBuiltinParamIndices{};
    Vector4f m_InverseScale;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_ReportedStats;
    bool m_InvertProjectionMatrix = false;
    int32_t m_DeviceOption = 0;
    RenderSurfaceHandle m_BackBufferColor = nullptr;
    RenderSurfaceHandle m_BackBufferDepth = nullptr;
    IntrusiveList<VBO> m_VBOList;  // the most recently registered first

    struct StaticBatch
    {
        std::vector<uint16_t> indices; // reserved for kStaticBatchIndexCapacity on first use
        ChannelAssignments channels;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        uint32_t vertexTotal = 0;
        uint32_t lowestVertex = 0;
        uint32_t endVertex = 0;
        int meshCount = 0;
        int64_t startNanoseconds = 0;
    };
    StaticBatch m_StaticBatch;

    struct DynamicBatch
    {
        ChannelAssignments channels;
        uint32_t channelMask = 0;
        uint32_t stride = 0;
        uint32_t vertexCapacity = 0;
        uint32_t indexCapacity = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        bool hasChunk = false; // false after a refused topology or chunk: nothing is written or drawn
        uint8_t* vertexWrite = nullptr;
        uint16_t* indexWrite = nullptr;
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        int meshCount = 0;
        int64_t startNanoseconds = 0;
        std::vector<uint16_t> triangleIndices; // quads expanded, reused
    };
    // The indices of one mesh, counted from its first vertex, appended after the vertices already
    // batched; false when they do not fit.
    bool AppendDynamicBatchIndices(const uint16_t* indices, uint32_t indexCount, uint32_t firstVertex);
    DynamicBatch m_DynamicBatch;

    struct SkinningBatch;
    SkinningBatch* m_Skinning = nullptr; // made on the first BeginSkinning
    std::vector<MaterialPropertyRecord> m_PendingMaterialProperties;
    std::vector<float> m_PendingMaterialValues;
};

// A texture environment's binding as the back ends apply it to a texture unit: flags bits 0-3 hold
// the TextureDimension, bits 4-7 the texture-coordinate generation mode, bit 8 whether the matrix is
// the identity.
struct TexEnvBinding
{
    TextureID texture = 0;
    uint32_t flags = 0;
    float mipBias = 0.0f;
    Matrix4x4f matrix;
};
// Binds the texture to the fragment stage's unit and sampler on the real device and, for units 0-7
// (those with a fixed-function texture transform), sets the unit's transform.
void ApplyTexEnvToUnit(int unit, int sampler, const TexEnvBinding& binding);

// The native plug-ins' render-event callbacks, in registration order: the engine's rendering plug-in
// list (RenderingPlugins.h) unless something else is installed.
class NativePluginRenderEvents
{
public:
    virtual int GetCallbackCount() const = 0;
    virtual RenderEventCallback GetCallback(int index) const = 0;

protected:
    ~NativePluginRenderEvents() = default;
};
extern InstallSlot<NativePluginRenderEvents> gNativePluginRenderEvents;
// Hands a render event to every plug-in callback, each between the device's begin- and end-render-event
// steps; the device's render-event operation does this on the device that draws.
void IssueRenderPluginEvents(GfxDevice& device, int eventID);

// The back end behind a threaded client; nothing is installed while no client is in use.
extern InstallSlot<GfxDevice> gRealGfxDevice;
// The current device: the one all engine code calls (the threaded client when one is in use), set at
// start-up by whoever creates it. Code that is handed a device uses that one; code that is not calls
// GetGfxDevice, after asking IsGfxDevicePresent where it may run while there is none (during creation,
// in tools and tests without a device).
GfxDevice& GetGfxDevice();
// The same device, or null while there is none (for code that runs during creation).
GfxDevice* GetUncheckedGfxDevice();
bool IsGfxDevicePresent();
// Makes device the current device (null for none). Both install the player loop's questions to the
// current device (gPlayerLoopHooks: valid, restore, can begin a frame, frame statistics).
void SetGfxDevice(GfxDevice* device);
// Makes device the current device for the lifetime of a scope, then puts back the one before.
class ScopedGfxDevice
{
public:
    explicit ScopedGfxDevice(GfxDevice* device);
    ~ScopedGfxDevice();
    ScopedGfxDevice(const ScopedGfxDevice&) = delete;
    ScopedGfxDevice& operator=(const ScopedGfxDevice&) = delete;

private:
    GfxDevice* m_Previous;
};
// The real device when one is installed, else the current device (null when neither is).
GfxDevice* GetRealGfxDevice();
// Registers the back end behind a threaded client, which passes into the registry's ownership, and
// records the calling thread as the render thread.
void SetRealGfxDevice(GfxDevice* device);
// Destroys the registered real device and clears the registration; nothing when none is registered.
void DestroyRealGfxDevice();
// Records the calling thread as the one that owns the real device (when context ownership moves).
void SetGfxThreadToCurrent();
// Whether the calling thread is the one last recorded as the render thread.
bool IsGfxThread();

// How the current device runs its back end. kGfxThreadingNone also after a client failed to start
// its render thread.
enum GfxThreadingMode : int32_t
{
    kGfxThreadingNone = 0,
    kGfxThreadingThreaded = 1,
    kGfxThreadingClientWithoutThread = 2,
};
void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();

// Primitives drawn from indexCount indices (or vertices) of the topology; 0 for an unknown topology.
int GetPrimitiveCount(uint32_t indexCount, GfxPrimitiveType topology);
