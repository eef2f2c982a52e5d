#pragma once

// The graphics device over Metal. Until the shell hands it the display's surfaces it draws into a back
// buffer of its own (colour BGRA8 plus depth), in one command buffer per frame from its queue, which its
// EndFrame commits. Once the shell starts a frame on the display's pair (BeginFrameWithBackBuffer), the
// shell owns the frames: it takes the frame's command buffer, presents and commits it, and reports the
// frame complete. CaptureScreenshot commits what was encoded and reads the pixels back. Drawing goes through the generated fixed-function programs: immediate mode (and the dynamic
// buffer's chunks) with vertex colours, the world, view and projection matrices and the colour set.
//
// Meshes draw from their own Metal buffers (MetalVBO) through the same per-draw set-up.
//
// Fixed-function draws take lighting, the material, fog and up to 8 texture units with their combiners.
//
// The programs of shaders (translated Metal texts) draw with their own constant blocks: their packed
// material values, the per-draw matrices at their built-in slots and the draw's material property block.

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/GfxDevice/Metal/BufferRingsMetal.h"
#include "Runtime/GfxDevice/Metal/ConstantBufferRingMetal.h"
#include "Runtime/GfxDevice/Metal/FixedFunctionMetal.h"
#include "Runtime/GfxDevice/Metal/ReadbackMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/GfxDevice/Metal/RenderPassesMetal.h"
#include "Runtime/GfxDevice/Metal/StateCachesMetal.h"
#include "Runtime/GfxDevice/Metal/VertexDescriptorsMetal.h"
#include "Runtime/Graphics/Device/GfxThreadableDevice.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

struct GraphicsCaps;

class GpuProgramMetal;
class GpuProgramParameters;

class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    // The device becomes the Metal program device of the process for its lifetime.
    GfxDeviceMetal(mtl::DevicePtr device, int backBufferWidth, int backBufferHeight);
    ~GfxDeviceMetal() override;

    // One vertex of immediate mode and of the device's own draws (76 bytes): position, normal, colour
    // (RGBA8), the coordinates of texture units 0-3.
    struct VertexMetal
    {
        float position[3];
        float normal[3];
        uint8_t colour[4];
        float uv[4][3];
    };
    // Draws vertices of the primitive type with the current state, from the dynamic buffer's immediate
    // ring: fixed function feeds each input the generated vertex function takes; programs read the
    // vertices through their channels.
    void DrawVertices(GfxPrimitiveType type, const VertexMetal* vertices, size_t count);
    // How many draws were skipped because their pipeline could not be built.
    int GetSkippedDrawCount() const { return m_SkippedDraws; }
    RenderPassesMetal& GetRenderPasses() { return m_Passes; }

    // The per-draw set-up for vertices read through the entry's descriptor: the programs for the current
    // state and the vertex inputs the channels bind (null: the device's own vertex), the pipeline and
    // depth-stencil state, the open pass and both constant blocks. Null when the draw is to be skipped.
    mtl::RenderCommandEncoder* PrepareDraw(const VertexDescriptorEntryMetal& entry, const ChannelAssignments* channels);
    // False while lighting takes no colour from the vertices: the generated vertex function then has no
    // colour input, and a draw must not feed one.
    bool ReadsVertexColour() const { return !m_Lighting || m_ColorMaterial == 1 || m_ColorMaterial == 2; }
    // Binds a vertex stream (buffer index stream + 1) of the open pass unless it is bound already.
    void BindVertexStream(const mtl::BufferPtr& buffer, size_t offset, int stream);
    VertexDescriptorCacheMetal& GetVertexDescriptors() { return m_VertexDescriptors; }
    SharedIndexRingMetal& GetSharedIndexRing() { return m_IndexRing; }
    const ConstantBufferRingMetal& GetConstantRing() const { return m_ConstRing; }
    const mtl::BufferPtr& GetFogBuffer() const { return m_FogBuffer; }
    size_t GetFogOffset() const { return m_FogOffset; }
    const MetalBufferSlot& GetDynamicVertexSlot() const { return m_DynamicVBO.GetVertexSlot(); }
    const mtl::DevicePtr& GetMetalDevice() const { return m_Device; }
    // Books a draw in the frame's statistics.
    void CountDraw(int64_t primitives, int64_t vertices);
    // The frame being encoded; frames count up from 1 as they are committed.
    uint32_t GetFrameNumber() const { return m_FrameNumber; }

    // Forgets every state the device keeps for the next draw: the current state objects, programs,
    // texture units, vertex streams and what the encoder was given (the caches stay).
    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The state objects are shared by content; the next draw applies them.
    void SetBlendState(const DeviceBlendState* state, float alphaReference) override;
    void SetRasterState(const DeviceRasterState* state) override { m_Raster = state; }
    void SetDepthState(const DeviceDepthState* state) override { m_Depth = state; }
    void SetStencilState(const DeviceStencilState* state, int stencilReference) override;
    StateCachesMetal& GetStateCaches() { return m_Caches; }
    void SetRenderFlag(bool) override {}
    bool GetRenderFlag() const override { return false; }
    // Both enter the front-facing winding of culled draws, with the invert-projection flag.
    void SetUserBackfaceMode(bool enable) override { m_UserBackface = enable; }
    void SetWireframe(bool wireframe) override { m_Wireframe = wireframe; }
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldView; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
    void SetInvertProjectionMatrix(bool enable) override;
    // Mode 1 rescales normals with the inverse scale; the backface flag enters the winding.
    void SetNormalizationBackface(int mode, bool backface) override
    {
        m_NormalizationMode = mode;
        m_Backface = backface;
    }

    void SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial) override;
    void SetMaterial(const float* ambient, const float* diffuse, const float* specular, const float* emissive,
                     float shininess) override;
    void SetColor(const float color[4]) override;

    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int rect[4]) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    // Answers no whatever the scissor: callers do not restore it on this device.
    bool IsScissorEnabled() const override { return false; }
    void GetScissorRect(int rect[4]) const override;

    DeviceTextureCombiners* CreateTextureCombiners(int count, const Prismel::TextureStage* stages,
                                                   const Prismel::PropertySheet* sheet, bool, bool) override;
    void DeleteTextureCombiners(DeviceTextureCombiners*& combiners) override;
    // The units below the record's count take their textures, transforms, environment colours and
    // combiner words; they are the units the fixed-function draws sample.
    void SetTextureCombiners(DeviceTextureCombiners* combiners, const Prismel::PropertySheet* sheet) override;
    // The same with each unit's texture binding and environment colour prepared (one per unit below the
    // record's count).
    void SetTextureCombinersThreadable(DeviceTextureCombiners* combiners, const Prismel::TextureBinding* bindings,
                                       const Vector4f* colors) override;
    // Binds the texture on the stage's unit of the open pass when it is not the one bound there already
    // (an ID without a texture leaves the unit as it was). The fragment stage's units 0-7 are also the
    // generated programs' texture units.
    void SetTexture(ShaderType stage, int unit, int samplerUnit, TextureID texture, TextureDimension dimension,
                    float) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filter, int wrap, int anisotropy,
                          bool hasMipmaps, int) override;
    void SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity,
                             const float* matrix) override;
    // The texture object that an ID names from now on (a texture made outside the device), and the
    // removal of that naming.
    void RegisterNativeTextureMetal(TextureID texture, const mtl::TexturePtr& native) { SetMetalTextureForID(texture, native); }
    void UnregisterNativeTextureMetal(TextureID texture) { RemoveMetalTextureForID(texture); }
    // A native texture is the address of a Metal texture object; the ID names that texture from now on.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    // The Metal texture object an ID names; 0 for an ID without one.
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // The texture's label becomes the name; an ID without a texture is ignored.
    void SetTextureName(TextureID texture, const char* name) override;
    // How many texture units the fixed-function draws use.
    int GetActiveTextureUnitCount() const { return m_UnitCount; }

    // The stage's program of the draws that follow (vertex and fragment; null: fixed function). A new
    // constant block is laid out for both, into which each program writes its packed values as it is
    // applied; the programs' textures are bound on the open pass.
    void SetShadersThreadable(const ChannelAssignments* channels, GpuProgram* const programs[kShaderTypeCount],
                              GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const values[kShaderTypeCount]) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Prismel::SubProgram* program) override;

    // Lights from firstLight on are off (at most 8 are on).
    void DisableLights(int firstLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const float* ambient) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    void DeleteVBO(VBO* buffer) override;
    DynamicVBO& GetDynamicVBO() override { return m_DynamicVBO; }

    GPUSkinningInfo* CreateGPUSkinningInfo() override { return nullptr; }
    void DeleteGPUSkinningInfo(GPUSkinningInfo*) override {}
    void SkinOnGPU(GPUSkinningInfo*, bool) override {}
    void UpdateSkinSourceData(GPUSkinningInfo*, const VertexData*, const void*, bool) override {}
    void UpdateSkinBonePoses(GPUSkinningInfo*, int, const Matrix4x4f*) override {}

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override;
    // A surface being rendered into is left first (the back buffer becomes the target).
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    // A null first colour surface means the back buffer.
    void SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel,
                          int cubeFace) override;
    // Copies the source's resolved (or only) texture into the destination's of the same format and size.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    // The next pass into the surface need not load what it holds.
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    bool GetRenderSurfaceSize(RenderSurfaceHandle surface, int& width, int& height) const override;
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, uint32_t format, int mipCount, uint32_t uploadFlags, int skipMips, int usage,
                         int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, uint32_t format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           uint32_t format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         uint32_t format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;

    bool IsFrameReady() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    bool IsInsideFrame() const override { return m_InFrame; }
    void PresentToDisplay() override;
    bool IsValidState() const override { return true; }
    // Nothing: the device never waits for the GPU. Uploads write into textures at once; what must see
    // the GPU's results (readbacks) or outlive its use (surfaces, programs, the device) waits itself.
    void FinishRendering() override {}

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type) override;
    void ImmediateEnd() override;

    // Back-buffer pixels as RGBA, bottom row first (whatever target is active).
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    // The region (from the active target's bottom left) into the image at (destX, destY), converted to the
    // image's format by the engine's blitter. False for a region outside the target or the image.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    // Copies a region of the active colour target (x, y from its bottom left) to the colour surface's
    // origin: by a GPU copy when the formats agree, through the CPU between RGBA8 and BGRA8.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    void BeforeDrawCall() override {}

    // The display's surfaces, records over the shell's textures (the device never releases those). A null
    // record makes a new one; a given record is refreshed in place, so that targets holding it follow.
    static RenderSurfaceHandle CreateDisplayColorSurface(RenderSurfaceHandle record, const mtl::TexturePtr& texture,
                                                         const mtl::TexturePtr& resolveTexture, int width, int height,
                                                         int samples);
    static RenderSurfaceHandle CreateDisplayDepthSurface(RenderSurfaceHandle record, const mtl::TexturePtr& depth,
                                                         const mtl::TexturePtr& stencil, int width, int height,
                                                         int samples);
    // A record without textures until a colour or depth texture is attached by the calls above.
    static RenderSurfaceHandle CreateDisplayPlaceholderSurface(RenderSurfaceHandle record, bool colour, int width,
                                                               int height);
    // A record being rendered into is left first for the back buffer.
    void DestroyDisplaySurface(RenderSurfaceHandle record);
    // The pair's fields and textures are copied into the device's back-buffer records, which stay the ones
    // cameras and targets hold; a null record leaves its back-buffer record as it is.
    void SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    // The shell's frame start: the pair becomes the back buffer, whose contents of the previous frame are
    // not loaded (stored as drawn), and the frame of that number begins in a fresh command buffer.
    void BeginFrameWithBackBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth, uint32_t frame);
    // Ends the open pass and renders into the pair.
    void SetDisplayRenderTargets(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    // The shell's end of the current encoding: the open pass ends and the active colour target's
    // automatic mipmaps are generated; setting the same targets again starts a new pass.
    void EndMetalBlitAndGenerateMips()
    {
        m_Passes.EndBlitAndGenerateMips();
        m_EncoderState.valid = false;
    }
    // The frame's command buffer, made when there is none.
    mtl::CommandBufferPtr GetFrameCommandBuffer();
    // Hands the frame's command buffer over, the open pass ended; null when nothing was encoded.
    mtl::CommandBufferPtr TakeFrameCommandBuffer();
    // Any thread: the GPU finished the frame; its per-frame buffers may be reused.
    // From the completion handler of the frame's command buffer (any thread).
    void CompleteFrame(uint32_t frame)
    {
        m_Passes.CompleteFrame(frame);
        m_ConstRing.SetCompletedFrame(frame);
    }
    // Whether the shell drives the frames.
    bool IsDrivenByShell() const { return m_ShellFrames; }

    int GetBackBufferWidth() const override { return m_BackBufferWidth; }
    int GetBackBufferHeight() const override { return m_BackBufferHeight; }
    void ResetDynamicResources() override {}

private:
    // Chunks are written straight into per-frame rings of shared buffers (1 MiB of vertices, 64 KiB of
    // indices a slot) and drawn from there; quads use the static quad index pattern.
    class DynamicMetalVBO : public DynamicVBO
    {
    public:
        explicit DynamicMetalVBO(GfxDeviceMetal& device) : m_Device(device) {}
        bool BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                        void** vertexMemory, void** indexMemory) override;
        void EndChunk(uint32_t vertexCount, uint32_t indexCount) override;
        void DrawChunk(const ChannelAssignments& channels) override;
        void BeginFrame(uint32_t frame, int32_t completedFrame);
        const MetalBufferSlot& GetVertexSlot() const { return *m_VertexRing.current; }
        // Copies the immediate vertices into a ring of their own (a chunk being written or drawn again
        // keeps its memory) and draws them; quads through the static quad index pattern.
        void DrawImmediate(GfxPrimitiveType type, const VertexMetal* vertices, size_t count);

    private:
        static constexpr size_t kVertexSlotBytes = 1u << 20;
        static constexpr size_t kIndexSlotBytes = 64u << 10;
        static constexpr size_t kImmediateSlotBytes = 256u << 10;
        void EnsureQuadIndices();
        GfxDeviceMetal& m_Device;
        MetalBufferRing m_VertexRing;
        MetalBufferRing m_IndexRing;
        MetalBufferRing m_ImmediateRing;
        MetalBufferSlot* m_VertexSlot = nullptr;   // the chunk's slots, kept from BeginChunk to the draw
        MetalBufferSlot* m_IndexSlot = nullptr;
        // The chunk's buffers: a slot may get a new buffer before the chunk is drawn (again).
        mtl::BufferPtr m_ChunkVertices;
        mtl::BufferPtr m_ChunkIndices;
        size_t m_VertexOffset = 0;
        size_t m_IndexOffset = 0;
        bool m_HasIndices = false;
        mtl::BufferPtr m_QuadIndices;
    };

    // What the last draw looked up, reused while the state it depends on is unchanged.
    struct DrawStateMetal
    {
        const DeviceBlendState* blend = nullptr;
        const DeviceDepthState* depth = nullptr;
        const DeviceStencilState* stencil = nullptr;
        const VertexDescriptorEntryMetal* descriptor = nullptr;
        FixedFunctionKeyMetal key;
        RenderTargetSetMetal targets;
        bool invert = false;
        bool valid = false;
        mtl::RenderPipelineStatePtr pipeline;
        mtl::DepthStencilStatePtr depthStencil;
    };

    void UpdateWorldView();
    // The set-up of a draw through the programs set by SetShadersThreadable.
    mtl::RenderCommandEncoder* PrepareProgramDraw(const VertexDescriptorEntryMetal& entry);
    // Opens the pass when needed and sets what differs from what the encoder was given last.
    mtl::RenderCommandEncoder* EncodeDrawState(const mtl::RenderPipelineStatePtr& pipeline,
                                               const mtl::DepthStencilStatePtr& depthStencil);
    void WriteProgramMatrices(const GpuProgramParameters& parameters, uint8_t* block, size_t size) const;
    void ApplyPropertyOverridesMetal(ShaderType stage, const GpuProgramParameters& parameters, uint8_t* block,
                                     size_t size);
    // A new block of the constant ring with a slice for each stage's program (the size of its first
    // constant buffer).
    void LayOutProgramBlock();
    // Opens a pass unless one is encoding; a pass opened here starts with the encoder's defaults.
    mtl::RenderCommandEncoder* EnsureMetalRenderPass();
    void BuildFixedFunctionKey(FixedFunctionKeyMetal& key, uint16_t inputFlags) const;
    // The key of the current state for a draw whose channels feed the vertex inputs (null: the device's
    // own vertex), rebuilt only when it is stale.
    const FixedFunctionKeyMetal& CurrentFixedFunctionKey(const ChannelAssignments* channels);
    // The vertex descriptor of an immediate draw and the channel assignments it is drawn with.
    const VertexDescriptorEntryMetal& GetImmediateVertexInputs(ChannelAssignments& channels);
    void WriteFixedFunctionBlocks(uint8_t* vertexBlock, uint8_t* fragmentBlock) const;
    // A texture unit's matrix by its coordinate generation: the identity at or above the active count.
    Matrix4x4f TextureMatrixOfUnit(int unit) const;
    void BindUnitTextures(mtl::RenderCommandEncoder* encoder);
    void UpdateDeviceProjection();
    void EndPassAndCommit();
    // Commits what was encoded and waits until the GPU has run it: for the CPU to read what was drawn,
    // or before an object that encoded work still refers to goes.
    void WaitForEncodedWork();
    // A readback: the active targets keep their contents in the pass that follows, the current pass
    // ends (mipmaps generated), the frame so far is committed and waited for, then the surface is read.
    bool ReadPixelsAfterGPU(const RenderSurfaceMetal& surface, int x, int y, int width, int height,
                            SurfacePixelsMetal& pixels);
    // The surface's region as RGBA, bottom row first, read as ReadPixelsAfterGPU does.
    bool ReadSurfaceRGBA(const RenderSurfaceMetal* surface, int left, int bottom, int width, int height, uint8_t* rgba32);
    void ReactivateTargets();
    void LookUpDrawState(const VertexDescriptorEntryMetal& entry, const FixedFunctionKeyMetal& key);
    // The attachment formats, sample count, depth writes and stencil presence of the active targets.
    void FillTargetFormats(PipelineKeyMetal& key) const;
    DepthStencilKeyMetal CurrentDepthStencilKey() const;
    void StartFrameRings(uint32_t frame);
    // The draw's constant block in the ring: laid out again only when a stage's size changed or a frame
    // started (otherwise the copy of the previous draw's block is written over). Both slices come back zeroed.
    void LayOutConstantBlock(int vertexSize, int fragmentSize);
    void BindAndCommitConstantBlock(mtl::RenderCommandEncoder& encoder);
    int GetTargetHeight() const;

    mtl::DevicePtr m_Device;
    mtl::CommandQueuePtr m_Queue;
    RenderPassesMetal m_Passes;
    RenderSurfaceMetal* m_BackColor = nullptr;   // the back buffer's records: the device's own, for good
    RenderSurfaceMetal* m_BackDepth = nullptr;
    bool m_ShellFrames = false;
    bool m_InFrame = false;
    uint32_t m_FrameOfLastBegin = 0;   // the frame number seen at the previous BeginFrame
    int m_NormalizationMode = -1;
    bool m_Backface = false;
    bool m_UserBackface = false;
    RenderTargetSetMetal m_Targets;   // what the device renders into
    int m_BackBufferWidth = 0;
    int m_BackBufferHeight = 0;
    DynamicMetalVBO m_DynamicVBO;
    StateCachesMetal m_Caches;
    VertexDescriptorCacheMetal m_VertexDescriptors;
    SharedIndexRingMetal m_IndexRing;
    ConstantBufferRingMetal m_ConstRing;
    bool m_ConstLayoutValid = false;
    // Whether the current block is the one the programs wrote their values into (a frame start or a block
    // of the generated programs replaces it).
    bool m_ProgramBlockValid = false;
    int m_ConstLayoutSizes[2] = {};
    // Fog values for programs' fog variants: 32-byte records (four parameter floats, the colour as four
    // halves) in a 32 KiB buffer used as a ring; a record is written only when the values change.
    mtl::BufferPtr m_FogBuffer;
    size_t m_FogOffset = 0;
    float m_FogCached[8] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    uint32_t m_FrameNumber = 1;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    float m_AlphaReference = 0.0f;
    int m_StencilReference = 0;
    std::vector<std::unique_ptr<VBO>> m_VBOs;
    Matrix4x4f m_World, m_View, m_Projection, m_WorldView, m_DeviceProjection;
    float m_Color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};
    bool m_Wireframe = false;
    int m_SkippedDraws = 0;
    // Fixed-function state the key and the constant blocks are built from.
    bool m_Lighting = false;
    bool m_Specular = false;
    int m_ColorMaterial = 0;
    int m_LightCount = 0;
    uint8_t m_LightTypes[8] = {};
    float m_MaterialAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float m_MaterialDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float m_MaterialSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_MaterialEmission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_Shininess = 0.0f;
    float m_FogVectors[8] = {};   // colour, then (density / ln 2 ... , linear scale, linear offset)
    static constexpr int kUnitsMetal = 8;
    TextureUnitCacheMetal m_Units[kUnitsMetal];
    TextureID m_UnitTextures[kUnitsMetal] = {};
    // The textures SetTexture recorded per shader stage and unit; programs draw with their stage's.
    static constexpr int kStageTexturesMetal = 32;
    TextureID m_StageTextures[kShaderTypeCount][kStageTexturesMetal] = {};
    uint32_t m_StageTexturesPass = 0;   // the pass they are bound on (0: none is encoding)
    int m_UnitCount = 0;
    uint32_t m_PositionUnits = 0;
    uint32_t m_NormalUnits = 0;
    TexturesMetal m_Textures;
    // The key of the current fixed-function state, rebuilt only after a setter it depends on ran (or for
    // other vertex inputs).
    FixedFunctionKeyMetal m_Key;
    uint16_t m_KeyInputFlags = 0;
    bool m_KeyValid = false;
    bool m_KeyChanged = true;
    bool m_InImmediate = false;
    GfxPrimitiveType m_ImmediateType = kPrimitiveTriangles;
    VertexMetal m_ImmediateCurrent{};
    std::vector<VertexMetal> m_ImmediateVertices;
    DrawStateMetal m_LastDraw;
    // The programs of shaders (vertex, fragment), their parameters and packed values.
    struct UserProgramMetal
    {
        GpuProgramMetal* program = nullptr;
        GpuProgramParameters* parameters = nullptr;
        std::vector<uint8_t> values;   // kept for a block laid out again before the draw
    };
    UserProgramMetal m_UserPrograms[3];
    // The vertex program's channel assignments (immediate vertices are read through them).
    ChannelAssignments m_ProgramChannels;
    // What the open pass's encoder was given last, so that unchanged state is not encoded again. Not valid
    // once a pass ends or opens outside a draw.
    struct EncoderStateMetal
    {
        bool valid = false;
        const mtl::RenderPipelineState* pipeline = nullptr;
        const mtl::DepthStencilState* depthStencil = nullptr;
        const DeviceRasterState* raster = nullptr;
        mtl::Winding winding = mtl::kWindingClockwise;
        bool wireframe = false;
        int stencilReference = 0;
        const mtl::Buffer* streams[4] = {};
        const mtl::Texture* textures[8] = {};
        size_t streamOffsets[4] = {};
    } m_EncoderState;
};

// The system Metal device the shell holds and the size of the device's back buffer; the device factory
// makes the Metal device only while one is set (null: none).
void SetShellMetalDevice(mtl::DevicePtr device, int backBufferWidth, int backBufferHeight);
// What the device's present ends in (the shell's presentation of the displays); nothing while empty.
using PresentFrameFunctionMetal = void();
extern constinit InstallSlot<PresentFrameFunctionMetal> gPresentFrameToDisplayMetal;
// What the device's frame begin runs first (the shell's displays take their drawables); nothing while empty.
using StartFrameRenderingFunctionMetal = void();
extern constinit InstallSlot<StartFrameRenderingFunctionMetal> gStartFrameRenderingMetal;
// Fills the capability record with what the Metal device offers (fields it does not name keep theirs).
void InitMetalCaps(GraphicsCaps& caps);
// Installs the factory of renderer kind 16.
void InstallGfxDeviceMetal();
