#pragma once
// The device client: a complete GfxDevice in front of a real back end. Threaded, it writes every
// operation as a command record into a ring that the render thread executes on the real device; not
// threaded, it passes each operation straight to the real device. In both ways it records display lists
// between BeginRecording and EndRecording. It keeps the state callers read back (matrices, viewport,
// scissor, targets, fog, switches), so getters never wait for the render thread, and it hands out its
// own records for state objects, combiners and render surfaces (ClientResources.h). Main thread only.

#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Graphics/Device/GfxDevice.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class GfxDeviceWorker;
class ThreadedDynamicVBO;

// Creation flags of CreateClientGfxDevice.
constexpr uint32_t kClientGfxDeviceThreaded = 1;         // start the render thread
constexpr uint32_t kClientGfxDeviceFactoryFlag = 2;      // handed to the device factory, which ignores it
constexpr uint32_t kClientGfxDeviceRealOnly = 4;         // no client: the real device itself
constexpr uint32_t kClientGfxDeviceRemote = 8;           // with the threaded flag: the stream's reader is elsewhere
constexpr uint32_t kClientGfxDeviceThreadNotStarted = 16; // with the threaded flag: the worker's thread is not started

// The default size of the client's command ring.
constexpr uint32_t kDefaultGfxCommandRingSize = 8u * 1024u * 1024u;

// Flag kClientGfxDeviceRealOnly answers the real device of the renderer (CreateGfxDevice); otherwise a
// client, threaded with kClientGfxDeviceThreaded, over a real device made for it. The caller owns the
// answer, null when the real device cannot be made. ringSize 0 takes the default.
// With kClientGfxDeviceRemote there is neither a worker nor a real device in this process: the ring,
// in externalMemory when given, is read by another party, which answers the capability request.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, uint32_t flags, uint32_t ringSize = 0,
                                 void* externalMemory = nullptr);
// Offers the client to device start-up (gClientGfxDeviceFactory), which takes it when the settings ask.
void InstallClientGfxDevice();

class GfxDeviceClient : public GfxDevice
{
public:
    // externalMemory (threaded only): the memory the ring is placed in; remote: no worker is made.
    GfxDeviceClient(bool threaded, uint32_t ringSize, bool remote = false, void* externalMemory = nullptr);
    // Threaded: stops the render thread after it has executed everything written so far. Destroys the
    // real device.
    ~GfxDeviceClient() override;

    // Stores the real device (the worker made it) and takes over its renderer kind and device option;
    // null stands for none: no renderer, device option 1.
    void SetRealDevice(GfxDevice* device);
    // Remote mode: asks the stream's reader for its capability block and takes it into gGraphicsCaps.
    void ReadRemoteCaps();

    // Display lists. Recordings do not nest: a second BeginRecording before EndRecording is refused.
    bool BeginRecording();
    // Makes the list of what was recorded and plays it once, so that it takes effect now. False with no
    // list when the recording met an operation a list cannot hold (the operations took effect all the same).
    bool EndRecording(ThreadedDisplayList** list);

    bool IsThreaded() const { return m_Threaded; }
    // Whether operations are written to the current stream rather than passed to the real device.
    bool IsSerializing() const { return m_Serialize; }
    GfxDevice* GetRealDevice() const { return m_Real; }
    GfxDeviceWorker* GetWorker() const { return m_Worker.get(); }
    CommandStreamBuffer& GetCurrentStream() { return *m_Stream; }
    RecordingContext& GetCurrentRecording() { return *m_Recording; }
    uint32_t GetRingSize() const { return m_RingSize; }

    // Writing records; used by the threaded buffers and display lists too. A record is written with
    // exactly the items its command declares (VORNA_GFX_COMMANDS), each converted to the declared type;
    // a tail is given as the address of its data, whose size the record's items set.
    template<GfxCommand Id, class... Args> void WriteRecord(const Args&... args)
    {
        WriteRecordItems(Id, typename GfxCommandLayout<Id>::ItemList{}, args...);
    }
    void Submit() { m_Stream->WriteSubmitData(); }
    // A data block: inline, or as a large block when it is larger than half the ring (never while recording).
    void WriteDataBlock(const void* data, uint32_t size);
    void WriteLargeBlock(const void* data, uint32_t size);
    // Submits and waits for the worker's reply (threaded only).
    void SubmitAndWait();
    void MarkRecordingFailed() { m_Recording->failed = true; }
    // Whether commands that must not be recorded go to the render thread's ring: threaded, and the
    // render thread owns the real device.
    bool UsesRing() const;
    // Makes stream the current stream, answering the one before (to restore it).
    CommandStreamBuffer* SwapStream(CommandStreamBuffer* stream);
    CommandStreamBuffer& GetRing() { return m_Contexts[0].stream; }
    // Makes the ring the current stream until the scope ends: for records that must take effect once,
    // not on every replay of a list being recorded.
    class RingScope
    {
    public:
        explicit RingScope(GfxDeviceClient& client)
            : m_Client(client), m_Previous(client.SwapStream(&client.GetRing()))
        {
        }
        ~RingScope() { m_Client.SwapStream(m_Previous); }
        RingScope(const RingScope&) = delete;
        RingScope& operator=(const RingScope&) = delete;

    private:
        GfxDeviceClient& m_Client;
        CommandStreamBuffer* m_Previous;
    };

    // The mirrors a replayed display list leaves behind.
    void ClearFogMirror() { m_FogParams.mode = kFogDisabled; }
    void SetFogMirror(const GfxFogParams& fog) { m_FogParams = fog; }
    void SetStageProgramFlags(const bool flags[kShaderTypeCount]);

    // Lifetime and state reset
    void InvalidateState() override;
    void BeginRenderEventCallback() override {}
    void EndRenderEventCallback() override {}
    void SetDeviceOption(int32_t value) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;

    // State objects
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void RecordSetBlendState(const DeviceBlendState* state, const ShaderPropertyRef& alphaReference,
                             const Prismel::PropertySheet* sheet) override;
    void SetBlendState(const DeviceBlendState* state, float alphaReference) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilReference) override;
    void SetRenderFlag(bool enable) override;
    bool GetRenderFlag() const override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }

    // Transforms
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
    void SetInverseScale(float invScale) override;
    void SetNormalizationBackface(int mode, bool backface) override;

    // Fixed-function material and colour
    void SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial) override;
    void RecordSetMaterial(const ShaderColorRef& ambient, const ShaderColorRef& diffuse, const ShaderColorRef& specular,
                           const ShaderColorRef& emissive, const ShaderPropertyRef& shininess,
                           const Prismel::PropertySheet* sheet) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                     float shininess) override;
    void RecordSetColor(const ShaderColorRef& color, const Prismel::PropertySheet* sheet) override;
    void SetColor(const float color[4]) override;

    // Viewport and scissor
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int rect[4]) const override { std::memcpy(rect, m_Viewport, sizeof(m_Viewport)); }
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    void GetScissorRect(int rect[4]) const override { std::memcpy(rect, m_Scissor, sizeof(m_Scissor)); }

    // Textures and texture units
    DeviceTextureCombiners* CreateTextureCombiners(int stageCount, const Prismel::TextureStage* stages,
                                                   const Prismel::PropertySheet* sheet, bool usesPrimaryColor,
                                                   bool separateSpecular) override;
    void DeleteTextureCombiners(DeviceTextureCombiners*& combiners) override;
    void SetTextureCombiners(DeviceTextureCombiners* combiners, const Prismel::PropertySheet* sheet) override;
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, TextureDimension dimension,
                    float mipBias) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode, int anisoLevel,
                          bool hasMipMaps, int colorSpace) override;
    void SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity,
                             const float matrix[16]) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetMaterialProperties(const MaterialPropertyValues& values) override;

    // GPU programs
    // Threaded, the render thread makes the program (its context compiles it) while the caller waits.
    GpuProgram* CreateGpuProgram(const char* source, GpuProgramOutput& output) override;
    void SetShadersMainThread(Prismel::SubProgram* const programs[kShaderTypeCount],
                              const Prismel::PropertySheet* sheet) override;
    bool IsShaderActive(ShaderType type) const override;
    void DestroySubProgram(Prismel::SubProgram* program) override;
    void SetConstantBufferInfo(int id, int size) override;

    // Lights and fog
    void DisableLights(int firstLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const float ambient[4]) override;
    void RecordEnableFog(FogMode mode, const ShaderPropertyRef& start, const ShaderPropertyRef& end,
                         const ShaderPropertyRef& density, const ShaderColorRef& color,
                         const Prismel::PropertySheet* sheet) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    // Vertex buffers
    VBO* CreateVBO() override;
    void DeleteVBO(VBO* buffer) override;
    DynamicVBO& GetDynamicVBO() override;

    // GPU skinning, when the real device has it: the client hands out stand-ins (ClientGPUSkinningInfo)
    // for the real device's records. Threaded, UpdateSkinSourceData returns once the render thread has
    // read the caller's data.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const VertexData* vertices, const void* influences,
                              bool dirty) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses) override;
    // CPU skinning. Threaded, a job without its own destination runs on the render thread into the real
    // buffer behind the destination (a buffer made by this client); what the job reads must stay
    // unchanged until the render thread has passed the end of the pass.
    void BeginSkinning(int meshCount) override;
    bool SkinMesh(const SkinningJobData& job, VBO* destination) override;
    void EndSkinning() override;

    // Batching. Threaded, each operation is written to the main ring (also while a list is recorded) with
    // copies of the caller's indices and vertices, and the render thread's device batches and draws;
    // otherwise the real device batches at once. Threaded, BeginDynamicBatching answers true for every
    // topology it accepts: whether the render thread gets a chunk is not waited for.
    void BeginStaticBatching(const ChannelAssignments& channels, GfxPrimitiveType topology) override;
    void StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                         uint32_t firstIndexByte, uint32_t indexCount) override;
    void EndStaticBatching(VBO& buffer, const Matrix4x4f& matrix, int transformType, uint32_t channelMask) override;
    bool BeginDynamicBatching(const ChannelAssignments& channels, uint32_t channelMask, uint32_t vertexCapacity,
                              uint32_t indexCapacity, GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const BatchSourceVertices& vertices, uint32_t firstVertex,
                          uint32_t vertexCount, const uint16_t* indices, uint32_t firstIndexByte,
                          uint32_t indexCount) override;
    void DynamicBatchSprite(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount,
                            const uint16_t* indices, uint32_t indexCount, uint32_t colour) override;
    void EndDynamicBatching(int transformType) override;
    void AddBatchingStats(int triangles, int vertices, int batchedDraws) override;

    // Render targets
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel,
                          int cubeFace) override;
    void SetRenderTargetsWithFlags(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                   int mipLevel, int cubeFace, uint32_t flags) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void ResetActiveSurfaceMarks() override;
    void ResetSurfaceMark(RenderSurfaceHandle surface) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return ToSurfaceHandle(m_ActiveDepth); }
    bool GetRenderSurfaceSize(RenderSurfaceHandle surface, int& width, int& height) const override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t mask) override;

    // Texture storage
    intptr_t WrapNativeTexture(intptr_t nativeTexture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, uint32_t format, int mipCount, uint32_t uploadFlags, int skipMipLevels,
                         int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, uint32_t format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           uint32_t format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         uint32_t format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    std::pair<int, int> CreateSparseTexture(TextureID texture, int width, int height, uint32_t format, int mipCount,
                                            int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;

    // Frame lifecycle, synchronisation, threads
    bool IsFrameReady() const override;
    void BeginFrame() override;
    void EndFrame() override;
    bool IsInsideFrame() const override { return m_InsideFrame; }
    void PresentToDisplay() override { PresentFrame(); }
    void PresentFrame() override;
    bool IsValidState() const override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override { return m_Threaded ? m_CPUFenceCounter + 1 : 0; }
    void WaitOnCPUFence(uint32_t fence) override;
    // Hands the real device (and its GL context) to the calling thread until the matching unbind; the
    // client then calls it directly. Nested calls count.
    void BindContextToThread() override;
    void UnbindContextFromThread() override;

    // Immediate mode
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type) override;
    void ImmediateEnd() override;

    // Readback: waits for the render thread.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    // Draw hooks and state queries
    // Marks the active surfaces drawn into.
    void BeforeDrawCall() override;
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForTexGenAny() const override;
    bool IsNormalRequiredForTexGenAny() const override;
    void FlushCommands(uint64_t value) override;

    // Statistics
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SynchronizeStats() override;
    void RestoreStats() override;
    // Brings the render thread's draw counters and time into the client's statistics. Threaded, they
    // are those of the render thread's last snapshot, and a record asks it for a fresh one.
    void GatherRenderThreadStats() override;

    // Device queries and native access
    int GetBackBufferWidth() const override;
    int GetBackBufferHeight() const override;
    // On OpenGL ES 2.0 the real device's choice for the first active colour target; the base's elsewhere.
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void ResetDynamicResources() override {}
    void* GetNativeDevicePointer() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void IssueRenderEvent(int eventID) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void SetActiveDisplay(uint32_t display) override;
    void SetDisplayParameter(int32_t value) override;

    // Compute and random-write targets. Program and constant-buffer handles are ClientComputeCell cells,
    // whatever the mode.
    void SetComputeBufferData(uint32_t buffer, const void* data, int size) override;
    void GetComputeBufferData(uint32_t buffer, void* destination, int size) override;
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t buffer) override;
    void ClearRandomWriteTargets() override;
    intptr_t CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(intptr_t& program) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, intptr_t* buffers) override;
    void DestroyComputeConstantBuffers(int count, intptr_t* buffers) override;
    void CreateComputeBuffer(uint32_t buffer, int count, int stride, uint32_t flags) override;
    void DestroyComputeBuffer(uint32_t buffer) override;
    void UpdateComputeConstantBuffers(int count, const intptr_t* buffers, uint32_t dirtyMask, const uint8_t* data,
                                      size_t dataSize, const int32_t* sizes, const int32_t* offsets,
                                      const int32_t* bindSlots) override;
    void UpdateComputeResources(int textureCount, const ComputeTextureBinding* textures, int samplerCount,
                                const int32_t* samplers, int bufferCount, const ComputeBufferBinding* buffers,
                                int outputCount, const ComputeOutputBinding* outputs) override;
    void DispatchComputeProgram(intptr_t program, int threadGroupsX, int threadGroupsY, int threadGroupsZ) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t buffer, uint32_t offset) override;

private:
    template<class Description, class Real>
    using StateMap = std::map<std::array<uint8_t, sizeof(Description)>, ClientStateRecord<Description, Real>>;

    // The record of a state description, made once; its real object is made by the real device now or
    // by the render thread.
    template<GfxCommand CreateId, class Real, class Description, class Map>
    Real* InternState(Map& map, const Description& state, Real* (GfxDevice::*create)(const Description&));
    // Fog mirror and the fog record while recording.
    void NoteFogRecord(size_t payloadOffset);
    void UpdateTexGenMasks(int unit, int mode);
    // Usage marks are set only while the frame statistics are timed.
    bool MarksSurfaces() const { return GetFrameStats().IsInFrame(); }
    // Before the active targets change: marks the surfaces the frame leaves behind.
    void MarkLeftRenderTargets(int colorCount, ClientRenderSurface* const* colors, const ClientRenderSurface* depth);
    void ClearBackBufferMarks();
    RenderSurfaceHandle RealSurface(const ClientRenderSurface* proxy, bool color) const;
    template<GfxCommand Id>
    void WriteRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                            int mipLevel, int cubeFace, uint32_t flags);
    template<GfxCommand Id>
    void WriteTextureUpload(TextureID texture, const uint8_t* data, int dataSize,
                            std::initializer_list<int32_t> arguments);
    // Makes the sub-program's parameter set for the fog mode on the real device, waiting for it.
    void CreateShaderParameters(Prismel::SubProgram& program, int fogMode);
    template<class... Items, class... Args>
    void WriteRecordItems(GfxCommand id, [[maybe_unused]] GfxCommandItems<Items...> list, const Args&... args)
    {
        static_assert(sizeof...(Items) == sizeof...(Args), "a record is written with every item it declares");
        if constexpr (GfxHasTail<Items...>())
            WriteRecordWithTail(id, list, std::make_index_sequence<sizeof...(Items) - 1>{}, args...);
        else
        {
            m_Stream->WriteValueType<int32_t>(id);
            (m_Stream->WriteValueType<Items>(args), ...);
        }
    }
    template<class... Items, size_t... Leading, class... Args>
    void WriteRecordWithTail(GfxCommand id, GfxCommandItems<Items...>, std::index_sequence<Leading...>,
                             const Args&... args)
    {
        using List = std::tuple<Items...>;
        using Tail = std::tuple_element_t<sizeof...(Leading), List>;
        const auto given = std::forward_as_tuple(args...);
        const std::tuple<std::tuple_element_t<Leading, List>...> items{std::get<Leading>(given)...};
        m_Stream->WriteValueType<int32_t>(id);
        (m_Stream->WriteValueType<std::tuple_element_t<Leading, List>>(std::get<Leading>(items)), ...);
        WriteTail(Tail(std::get<sizeof...(Leading)>(given)), GfxTailCount<Tail>(items));
    }
    template<auto Count, uint32_t Bytes> void WriteTail(const GfxBlock<Count, Bytes>& block, uint32_t count)
    {
        if (count > 0)
            WriteDataBlock(block.data, count * Bytes);
    }
    template<auto Count, uint32_t Bytes> void WriteTail(const GfxLargeBlock<Count, Bytes>& block, uint32_t count)
    {
        WriteLargeBlock(block.data, count * Bytes);
    }
    template<auto Count> void WriteTail(const GfxString<Count>& string, uint32_t count)
    {
        if (void* item = m_Stream->WriteItem(count, 1))
            std::memcpy(item, string.text, count);
    }
    // Writes the record's items but the last, and answers the room of the last one (null when the
    // stream has none), for the caller to fill in place (values a recorded list patches on replay).
    template<GfxCommand Id, class... Args> uint8_t* WriteRecordReservingLast(const Args&... args)
    {
        return ReserveLast(Id, typename GfxCommandLayout<Id>::ItemList{}, std::index_sequence_for<Args...>{}, args...);
    }
    template<class... Items, size_t... Leading, class... Args>
    uint8_t* ReserveLast(GfxCommand id, GfxCommandItems<Items...>, std::index_sequence<Leading...>, const Args&... args)
    {
        using List = std::tuple<Items...>;
        static_assert(sizeof...(Args) + 1 == sizeof...(Items), "all items but the last are given");
        using Last = std::tuple_element_t<sizeof...(Args), List>;
        m_Stream->WriteValueType<int32_t>(id);
        (m_Stream->WriteValueType<std::tuple_element_t<Leading, List>>(args), ...);
        return static_cast<uint8_t*>(m_Stream->WriteItem(sizeof(Last), CommandStreamBuffer::ItemAlignment<Last>()));
    }
    // A record that must take effect once, not on every replay of a list being recorded: into the ring,
    // published.
    template<GfxCommand Id, class... Args> void WriteToRing(const Args&... args)
    {
        RingScope ring(*this);
        WriteRecord<Id>(args...);
        Submit();
    }
    // Into the ring, waiting for the worker's reply.
    template<GfxCommand Id, class... Args> void WriteToRingAndWait(const Args&... args)
    {
        RingScope ring(*this);
        WriteRecord<Id>(args...);
        SubmitAndWait();
    }

    std::unique_ptr<GfxDeviceWorker> m_Worker;
    std::vector<uint8_t> m_ReplyBuffer;  // the pieces of a reply from the stream's reader
    uint32_t m_DynamicBatchMask = 0; // the channel mask of the dynamic batch being written, threaded
    std::vector<uint8_t> m_BatchData;
    GfxDevice* m_Real = nullptr;
    bool m_Threaded;
    bool m_Serialize;
    uint32_t m_RingSize;
    int m_RecordingDepth = 0;
    // Context 0 is the main ring (threaded) and context 1 the recording stream.
    RecordingContext m_Contexts[2];
    RecordingContext* m_Recording;
    CommandStreamBuffer* m_Stream;

    StateMap<GfxBlendState, DeviceBlendState> m_BlendStates;
    StateMap<GfxDepthState, DeviceDepthState> m_DepthStates;
    StateMap<GfxStencilState, DeviceStencilState> m_StencilStates;
    StateMap<GfxRasterState, DeviceRasterState> m_RasterStates;

    Matrix4x4f m_World, m_View, m_Projection, m_DeviceProjection;
    mutable Matrix4x4f m_WorldView;
    // What changed since the world-view matrix was made: 1 the world, 2 the view, 4 the projection.
    mutable uint32_t m_MatrixDirty = 7;
    int m_Viewport[4] = {};
    int m_Scissor[4] = {};
    int m_ScissorState = -1; // -1 unknown, 0 off, 1 on
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_LightingOn = false;
    bool m_SeparateSpecular = false;
    uint32_t m_PositionTexGenMask = 0;
    uint32_t m_NormalTexGenMask = 0;
    bool m_StageHasProgram[kShaderTypeCount] = {};

    ClientRenderSurface m_BackBufferColorProxy;
    ClientRenderSurface m_BackBufferDepthProxy;
    ClientRenderSurface* m_ActiveColor[kMaxColorTargets] = {};
    ClientRenderSurface* m_ActiveDepth = nullptr;

    std::unique_ptr<ThreadedDynamicVBO> m_DynamicVBO;
    uint32_t m_CPUFenceCounter = 0;
    int32_t m_PresentCounter = 0;
    bool m_PresentPending = false;
    bool m_InsideFrame = false;
    int m_OwnershipDepth = 0;
};
