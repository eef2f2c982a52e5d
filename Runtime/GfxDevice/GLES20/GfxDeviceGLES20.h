#pragma once
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/GLES/UniformBuffersGLES.h"
#include "Runtime/Graphics/Device/GfxThreadableDevice.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

class DynamicGLES2VBO;
class GlslGpuProgramGLES;
struct VertexChannelsGLES;

// State objects of the OpenGL ES devices: the description and its GL translation.
struct BlendStateGLES : DeviceBlendState
{
};
struct DepthStateGLES : DeviceDepthState
{
    uint32_t glFunc = 0;
};
struct StencilStateGLES : DeviceStencilState
{
    uint32_t glFuncFront = 0, glFailFront = 0, glZFailFront = 0, glPassFront = 0;
    uint32_t glFuncBack = 0, glFailBack = 0, glZFailBack = 0, glPassBack = 0;
};
struct RasterStateGLES : DeviceRasterState
{
};

// Orders descriptions by their bytes, so that every distinct description gets its own object.
template<class T>
struct BytewiseLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// A colour or depth buffer the device renders into: a render texture's, or the display's.
struct GLES2RenderSurface
{
    TextureID textureID = 0;
    int width = 0;
    int height = 0;
    int samples = 1;
    uint32_t flags = 0;  // 2 mipmapped, 4 sRGB, 8 shadow comparison, 0x80 automatic mipmaps
    bool isColor = true;
    bool isBackBuffer = false;
    bool discardPending = false;
    bool clearPending = false;
    uint32_t renderbuffer = 0;
    int format = 0;       // colour: render-texture format; depth: 0 none, 1 16-bit, 2 24-bit
    int dimension = kTexDim2D;
    bool hasStencil = false;
};

struct GLES2TargetSet
{
    GLES2RenderSurface* colors[4] = {};
    GLES2RenderSurface* depth = nullptr;
    int count = 1;
    int mipLevel = 0;
    int face = -1;

    auto Tie() const
    {
        return std::make_tuple(colors[0], colors[1], colors[2], colors[3], depth, count, mipLevel, face);
    }
    bool operator<(const GLES2TargetSet& other) const { return Tie() < other.Tie(); }
    bool operator==(const GLES2TargetSet& other) const { return Tie() == other.Tie(); }
};

// How a colour render surface's storage is made: the internal format, format and type of its texture
// and the storage format of its renderbuffer.
struct ColorSurfaceFormatGLES
{
    uint32_t internalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t renderbufferFormat = 0;
};

// The vertices of one immediate-mode batch, as they go to GL (124 bytes each).
struct ImmediateVertexGLES
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float texCoords[8][3];
};
static_assert(sizeof(ImmediateVertexGLES) == 124, "the immediate vertex layout is fixed");

// The OpenGL ES 2.0 device. Every GL state it sets is mirrored here and a GL call is made only when a
// value changes; InvalidateState puts every mirrored value to "unknown".
// The mirror of the GL state that the device keeps (matrices, texture units, the program and its values,
// fixed-function, blend, cull, scissor, material and colour state, the state objects last applied, the
// immediate batch and the uniform blocks' buffers): a GL call is made only when the requested value
// differs from the mirrored one. Values of -1 (and the other reset values) stand for unknown.
struct GLES20StateCache
{
    struct ImmediateBatch
    {
        std::vector<ImmediateVertexGLES> vertices;
        ImmediateVertexGLES current{};
        int primitive = kPrimitiveTriangles;
        uint32_t quadIndexBuffer = 0;
    };

    // Every mirrored value becomes unknown and every unit cache is reset; the GL is not called.
    void Reset();

    // Transforms
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    mutable uint32_t m_MatrixDirty = 7;

    TextureUnitCacheGLES m_Units[32];
    int m_StageCount = 0;
    GlslGpuProgramGLES* m_Program = nullptr;
    GpuProgramParameters* m_ProgramParams = nullptr;
    std::vector<uint8_t> m_ProgramValues;
    bool m_HasProgramValues = false;
    const FFProgramGLES* m_LastFFProgram = nullptr;

    int m_LightTypes[8];
    int m_LightCount = 0;
    int m_PrimitiveType = kPrimitiveTriangles;
    float m_AlphaRef = -1.0f;
    int m_ColorMaterialMode = 255;
    bool m_LightingOn = false;
    bool m_SpecularOn = false;
    bool m_VertexColorsAvailable = true;
    int m_AlphaFunc = -1;

    int m_BlendEnabled = -1;
    uint32_t m_BlendFuncs[4];
    uint32_t m_BlendEquations[2];
    int m_CullMode = -1;
    bool m_NormalizationBackface = false;
    bool m_UserBackface = false;
    int m_NormalizationMode = -1;
    int m_ScissorEnabled = -1;
    float m_MaterialAmbient[4], m_MaterialDiffuse[4], m_MaterialSpecular[4], m_MaterialEmission[4];
    float m_LightModelAmbient[4];
    float m_Shininess = -1.0f;
    float m_PolygonOffset[2] = {-1000.0f, -1000.0f};
    int m_ColorMask = -1;
    float m_Color[4];
    int m_ActiveTextureUnit = -1;
    uint32_t m_TexGenPositionMask = 0;
    uint32_t m_TexGenNormalMask = 0;
    bool m_FinishedThisFrame = false;
    bool m_InFrame = false;

    std::unique_ptr<DynamicGLES2VBO> m_DynamicVBO;
    int m_Viewport[4] = {};
    int m_ScissorRect[4] = {};

    std::map<GfxBlendState, std::unique_ptr<BlendStateGLES>, BytewiseLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, std::unique_ptr<DepthStateGLES>, BytewiseLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, std::unique_ptr<StencilStateGLES>, BytewiseLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, std::unique_ptr<RasterStateGLES>, BytewiseLess<GfxRasterState>> m_RasterStates;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DepthStateGLES* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    int m_StencilRef = -1;

    ImmediateBatch m_Immediate;
    // The GL buffers of the programs' uniform blocks (OpenGL ES 3 only; empty on the ES 2.0 device).
    UniformBuffersGLES m_UniformBuffers;
};

class GfxDeviceGLES20 : public GfxThreadableDevice, protected GLES20StateCache
{
public:
    GfxDeviceGLES20();
    ~GfxDeviceGLES20() override;

    void InvalidateState() override;
    void BeginRenderEventCallback() override { BindPendingTargets(); }
    void EndRenderEventCallback() override { InvalidateState(); }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool) override {}

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaReference) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilReference) override;
    void SetRenderFlag(bool) override {}
    bool GetRenderFlag() const override { return false; }
    void SetUserBackfaceMode(bool enable) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }
    void SetNormalizationBackface(int mode, bool backface) override;

    void SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                     float shininess) override;
    void SetColor(const float color[4]) override;

    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int rect[4]) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    void GetScissorRect(int rect[4]) const override;

    DeviceTextureCombiners* CreateTextureCombiners(int stageCount, const Prismel::TextureStage* stages,
                                                   const Prismel::PropertySheet* sheet, bool usesPrimaryColor,
                                                   bool separateSpecular) override;
    void DeleteTextureCombiners(DeviceTextureCombiners*& combiners) override;
    void SetTextureCombiners(DeviceTextureCombiners* combiners, const Prismel::PropertySheet* sheet) override;
    // The same with each stage's texture binding and environment colour prepared.
    void SetTextureCombinersThreadable(DeviceTextureCombiners* combiners, const Prismel::TextureBinding* bindings,
                                       const Vector4f* colors) override;
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, TextureDimension dimension,
                    float mipBias) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode, int anisoLevel,
                          bool hasMipMaps, int colorSpace) override;
    void SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity,
                             const float matrix[16]) override;
    void SetTextureName(TextureID, const char*) override {}

    bool IsShaderActive(ShaderType type) const override { return m_Program != nullptr; }
    void DestroySubProgram(Prismel::SubProgram* program) override;
    void SetShadersThreadable(const ChannelAssignments* channels, GpuProgram* const programs[kShaderTypeCount],
                              GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const values[kShaderTypeCount]) override;
    void CreateShaderParametersThreadable(Prismel::SubProgram& program, int fogMode) override;

    void DisableLights(int firstLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    void DeleteVBO(VBO* buffer) override;
    DynamicVBO& GetDynamicVBO() override;

    GPUSkinningInfo* CreateGPUSkinningInfo() override { return nullptr; }
    void DeleteGPUSkinningInfo(GPUSkinningInfo*) override {}
    void SkinOnGPU(GPUSkinningInfo*, bool) override {}
    void UpdateSkinSourceData(GPUSkinningInfo*, const VertexData*, const void*, bool) override {}
    void UpdateSkinBonePoses(GPUSkinningInfo*, int, const Matrix4x4f*) override {}

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel,
                          int cubeFace) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    bool GetRenderSurfaceSize(RenderSurfaceHandle surface, int& width, int& height) const override;
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, uint32_t format, int mipCount, uint32_t uploadFlags, int skipMipLevels,
                         int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, uint32_t format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           uint32_t format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, uint32_t, int, uint32_t) override;
    void DeleteTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;

    bool IsFrameReady() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    bool IsInsideFrame() const override { return m_InFrame; }
    void PresentToDisplay() override;
    bool IsValidState() const override { return true; }
    bool HandleInvalidState() override;
    void FinishRendering() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type) override;
    void ImmediateEnd() override;

    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    void BeforeDrawCall() override;
    // Units below the stage count whose generated coordinates come from the position (normal), while
    // no GLSL program is current.
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForTexGenAny() const override { return m_Program == nullptr && m_TexGenPositionMask != 0; }
    bool IsNormalRequiredForTexGenAny() const override { return m_Program == nullptr && m_TexGenNormalMask != 0; }
    // Marks in the layout of a draw the texture units whose coordinates the fixed-function emulation
    // generates from the position or the normal (none while a GLSL program is current).
    void SetTexGenSources(VertexChannelsGLES& layout) const;

    int GetBackBufferWidth() const override { return m_BackBufferColor.width; }
    int GetBackBufferHeight() const override { return m_BackBufferColor.height; }
    void ResetDynamicResources() override;
    // Half-float RGBA where the device can render into it, else the ordinary default format.
    int GetDefaultHDRRTFormat() const override;
    // The active colour surface's format (the default framebuffer's when none is active), when the device
    // renders into that format; else 0.
    int GetDefaultRTFormat() const override;
    // A render surface's colour format; for none or a back-buffer surface the default framebuffer's.
    int GetRenderSurfaceFormatGLES(RenderSurfaceHandle surface) const;

    // The display's buffers, made by the application shell. The records wrap the shell's GL objects,
    // which stay the shell's: destroying a record frees the record only.
    virtual RenderSurfaceHandle CreateDisplayColorSurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                          uint32_t glRenderbuffer, int width, int height,
                                                          bool use32BitColor, int samples, bool isBackBuffer);
    virtual RenderSurfaceHandle CreateDisplayDepthSurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                          uint32_t glRenderbuffer, int width, int height,
                                                          bool withStencil, int samples, bool isBackBuffer);
    virtual void DestroyDisplaySurface(RenderSurfaceHandle record);
    // Records that the pair renders into the shell's framebuffer; binds nothing. A null depth also
    // stands for the pair with the placeholder depth.
    virtual void RegisterFramebufferForSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                                uint32_t framebuffer);
    // Target sets with a framebuffer on record, for the tests.
    virtual size_t GetCachedFramebufferCount() const { return m_Framebuffers.size(); }
    // Makes the pair the back buffer; InitBackBuffer also makes it the active target, cleared on first use.
    virtual void SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    virtual void InitBackBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth);

    // Used by the vertex buffers before each draw.
    void SetVertexColorsAvailableGLES(bool available) { m_VertexColorsAvailable = available; }
    void SetPrimitiveType(int type) { m_PrimitiveType = type; }
    // glActiveTexture through the device's cache of the active unit.
    void SelectTextureUnit(int unit);
    // Another piece of code bound a texture on the unit: the next SetTexture binds again.
    void ForgetTextureBinding(int unit);
    // Code outside the device bound textures or chose another unit in this context (the shell making
    // its display buffers): every unit's binding and the active unit become unknown.
    void ForgetAllTextureBindings();
    // Binds the active render targets now if they are not bound yet.
    void BindPendingTargets();
    // Frame statistics of one draw.
    void CountDraw(int primitives, int vertices, int64_t gpuCallTicks = 0);
    // The fixed-function program that drew last, null after a GLSL draw.
    const FFProgramGLES* GetLastFixedFunctionProgram() const { return m_LastFFProgram; }
    // What this device remembers of its GL context's state; everything drawing for it goes through this.
    ContextStateGLES& GetContextState() { return m_ContextState; }
    GLES2RenderSurface* ToSurface(RenderSurfaceHandle handle) const
    {
        return reinterpret_cast<GLES2RenderSurface*>(handle);
    }

protected:
    // For the OpenGL ES 3.0 device, which shares this one's state handling.
    GfxDeviceGLES20(const char* creationMessage, GfxDeviceRenderer renderer);

    // The storage of a colour surface of a render-texture format (flags: 4 sRGB).
    virtual ColorSurfaceFormatGLES GetColorSurfaceFormat(int format, uint32_t flags) const;
    // Whether the active colour target holds 8-bit-or-less colour that reads back as RGBA bytes; reports
    // "Active FBO is not compatible with screenshots" when not (float, integer and depth targets).
    bool ActiveTargetIsReadable() const;
    // Points the attributes at immediate vertices (base: client memory, or null for the bound buffer).
    void PointImmediateAttributes(const uint8_t* base);
    // Draws an immediate batch of count vertices and books it; quads need their index pattern bound.
    void DrawImmediatePrimitives(int primitive, uint32_t count);
    void ResetStateCache();
    // The state reset's last step: every vertex attribute array disabled.
    virtual void DisableAllVertexAttribs() { m_ContextState.DisableAllVertexAttribsGLES(); }
    // Binds the framebuffer of the active target set (BindPendingTargets does the rest).
    virtual void BindActiveFramebuffer();
    // After a lost context: the framebuffer records are dropped without GL calls.
    void ForgetFramebuffers();
    void ApplyFrontFaceGLES();
    bool ActiveColorTakesColor() const;
    void UpdateTexGenMasks(int unit);
    void FinishBeforeTextureUpdateGLES(TextureID texture);

    // Making a render surface's texture binds it on unit 0 to set its storage up; the texture a draw
    // set there before must stay the one it samples. Taken before the binding, put back by Restore
    // (the unit's GL binding of the disturbed dimension, the unit cache and the active unit).
    struct TextureUnit0Binding
    {
        uint32_t glTexture;
        int32_t dimension;
        int stageCount;
        int activeUnit;
    };
    TextureUnit0Binding SaveTextureUnit0() const;
    void RestoreTextureUnit0(const TextureUnit0Binding& saved, int disturbedDimension);
    void ChooseUploadFormat(uint32_t format, uint32_t& uploadFormat, bool& uploadCompressed, bool& decompress) const;
    void UploadLevels(uint32_t target, TextureID texture, const uint8_t* data, int width, int height, uint32_t format,
                      int mipCount, int skipLevels, bool square, int colorSpace, size_t& totalBytes,
                      int& uploadedLevels);
    void UploadMatrices(GpuProgramParameters& params, UniformCacheGLES& cache);
    // Sends the queued material properties to the parameters of the same names of the current GLSL
    // program (none: they are dropped) and empties the queue; members of uniform blocks are written
    // into the blocks' copies.
    void ApplyPendingMaterialProperties(const UniformSetterGLES& setter);
    // True when a uniform block of the current program has a member of the record's name (the value is
    // written when the kinds fit).
    bool WritePendingPropertyToBlock(const MaterialPropertyRecord& record, const float* value);
    // Gives the program's uniform blocks their binding points, and no binding to every other block.
    void BindProgramBlocks(const GpuProgramParameters& params);

    // Render surfaces
    void InitBackBuffer();
    void ReadDefaultFramebuffer();
    // The back buffer's depth format from the depth bits of the bound framebuffer: 0 for none, 1 for
    // 16 bits, 2 for more.
    void UpdateDepthFormatFromGL();
    uint32_t GetOrCreateFramebuffer(const GLES2TargetSet& set);
    void LeaveBoundSet();
    void DiscardAttachments(bool color, bool depth);
    // Multisample resolve of the APPLE extension: the source framebuffer (the bound one when 0) into
    // the framebuffer of the destination, whose own framebuffer is left bound for drawing.
    bool CanResolveMultisample() const;
    void ResolveInto(GLES2RenderSurface* destination, uint32_t sourceFramebuffer);
    // A multisampled active target, bound as sourceFramebuffer, resolved whole into a temporary plain
    // surface of its format whose framebuffer is left bound; null (nothing done) for any other target.
    // The caller destroys the surface.
    RenderSurfaceHandle ResolveActiveTargetIntoTemporary(uint32_t sourceFramebuffer);
    // Reads the rectangle of the bound framebuffer into the image at (destX, destY), converting.
    void ReadPixelsInto(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY,
                        int bytesPerPixel);
    void ApplyViewportAndScissor();
    bool IsInSet(const GLES2TargetSet& set, const GLES2RenderSurface* surface) const;
    // Forgets the framebuffers of every set that holds the surface; with deleteFramebuffers they are
    // deleted (they are ours), else left alone (the shell's). Falls back to the back buffer when the
    // surface is a current target.
    void ForgetSurfaceInSets(GLES2RenderSurface* surface, bool deleteFramebuffers);

    ContextStateGLES m_ContextState;

    // Render surfaces and framebuffers.
    GLES2RenderSurface m_PlaceholderColor;
    GLES2RenderSurface m_PlaceholderDepth;
    GLES2RenderSurface m_BackBufferColor;
    GLES2RenderSurface m_BackBufferDepth;
    GLES2TargetSet m_BackBufferSet;
    GLES2TargetSet m_ActiveSet;
    GLES2TargetSet m_BoundSet;
    bool m_ActiveSetBound = false;
    bool m_DefaultFramebufferRead = false;
    uint32_t m_DefaultFramebuffer = 0;
    int m_DefaultColorFormat = 0;
    std::map<GLES2TargetSet, uint32_t> m_Framebuffers;
    std::set<uint32_t> m_CreatedFramebuffers; // ours to delete; the others belong to the shell
};

// Presents the finished frame on the display; installed by the application shell. Without it the
// device swaps the EGL surface current on its thread, if there is one.
using PresentFrameFunction = void();
extern InstallSlot<PresentFrameFunction> gPresentFrameToDisplayGLES;
// Asks the platform whether the device's context was reset: false when the surface cannot be restored,
// else true with *resetNeeded telling whether the context lost its objects. Installed by the shell;
// without it no context is ever reset.
using PlatformCheckGfxDeviceResetFunction = bool(bool* resetNeeded);
extern InstallSlot<PlatformCheckGfxDeviceResetFunction> gPlatformCheckGfxDeviceResetGLES;

// Built-in vector indices of the values the device writes for its generated programs.
struct GLESBuiltinVectorIndices
{
    GLESBuiltinVectorIndices();
    int ffColor = -1, envColor0 = -1, emission = -1, ambient = -1, diffuse = -1, specular = -1, shininess = -1,
        alphaRef = -1, fogColor = -1, fogParams = -1;
};
const GLESBuiltinVectorIndices& GetGLESBuiltinVectorIndices();

// The device's factory for the device-creation slot; a device for the GL context current on this
// thread, or null when there is none.
GfxDevice* CreateGfxDeviceGLES20();
// Installs the OpenGL ES 2.0 device's factory and the GLSL ES program constructor.
void InstallGfxDeviceGLES20();

