#pragma once
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"

#include <memory>

class DataBufferGLES30;
class DummyRenderSurfaceGLES30;
class DynamicGLES3VBO;
class FramebufferCacheGLES30;
class RenderSurfaceGLES30;
struct FramebufferGLES30;
struct FramebufferKeyGLES30;
struct GraphicsCaps;
struct GraphicsCapsGLES;

// The OpenGL ES 3.0 device: the OpenGL ES 2.0 device's state handling, with the core ES 3 features in
// place of extensions (multiple render targets, multisampled surfaces resolved by blits, the EAC and
// ETC2 formats) and GPU skinning by transform feedback.
class GfxDeviceGLES30 : public GfxDeviceGLES20
{
public:
    GfxDeviceGLES30();
    ~GfxDeviceGLES30() override;

    void InvalidateState() override;
    // Makes the GL buffer of a programs' uniform block (name id, bytes).
    void SetConstantBufferInfo(int id, int size) override;
    // The uniform blocks the device has made, for the tests.
    const UniformBuffersGLES& GetUniformBuffers() const { return m_UniformBuffers; }
    // Advances the buffer pool's frame clock after the base's end of frame.
    void EndFrame() override;
    void ResetDynamicResources() override;

    // Vertex buffers over the pooled GL buffers.
    VBO* CreateVBO() override;
    DynamicVBO& GetDynamicVBO() override;
    // Immediate geometry from CPU memory below 2048 bytes, else from a pooled buffer.
    void ImmediateEnd() override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;

    // Render surfaces are RenderSurfaceGLES30 objects, bound through the device's framebuffer cache as
    // soon as they are set.
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel,
                          int cubeFace) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    // Copies the active target's depth into the depth surface (through the pair's cached framebuffer).
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void BeginFrame() override;
    int GetBackBufferWidth() const override;
    int GetBackBufferHeight() const override;

    // The display's buffers over the shell's GL objects, which stay the shell's. Given an earlier record
    // of the same kind, that record is filled again and returned.
    RenderSurfaceHandle CreateDisplayColorSurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                  uint32_t glRenderbuffer, int width, int height, bool use32BitColor,
                                                  int samples, bool isBackBuffer) override;
    RenderSurfaceHandle CreateDisplayDepthSurface(RenderSurfaceHandle record, uint32_t glTexture,
                                                  uint32_t glRenderbuffer, int width, int height, bool withStencil,
                                                  int samples, bool isBackBuffer) override;
    // Frees the record; cached framebuffers over it go, those the shell made are left to it.
    void DestroyDisplaySurface(RenderSurfaceHandle record) override;
    void RegisterFramebufferForSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth,
                                        uint32_t framebuffer) override;
    size_t GetCachedFramebufferCount() const override;
    void SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void InitBackBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;

    // The framebuffer cache, made on first use.
    FramebufferCacheGLES30& GetFramebufferCache();
    // The bound framebuffer record; null while the back buffer is bound.
    FramebufferGLES30* GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    FramebufferGLES30* GetBackBufferFramebuffer() const { return m_BackBufferFramebuffer; }

    // A texture ID without a GL texture (or dimension 1) leaves the unit as it is; the bias is kept.
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, TextureDimension dimension,
                    float bias) override;

    // A multisampled target (render texture or display) is resolved into a temporary buffer first.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;

    // Copies the target's region into the render texture: glCopyTexSubImage2D where the formats allow it,
    // else a framebuffer blit, resolving a multisampled source first.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    // Texture uploads through the ES 3.0 format table (TextureFormatsGLES30.h); no finish before a
    // re-upload is needed on this device.
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                         int height, uint32_t format, int mipCount, uint32_t uploadFlags, int skipMipLevels,
                         int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, uint32_t format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           uint32_t format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         uint32_t format, int mipCount, uint32_t uploadFlags) override;

    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, bool flush) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const VertexData* vertices, const void* influences,
                              bool dirty) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* matrices) override;

protected:
    void DisableAllVertexAttribs() override;
    void BindActiveFramebuffer() override;
    // Samples of the active colour target (the display's from GL).
    int ActiveTargetSamples() const;
    // Sized internal formats, the float and integer ones included.
    ColorSurfaceFormatGLES GetColorSurfaceFormat(int format, uint32_t flags) const override;

private:
    // The cached record of the key; without a depth surface, a pair the shell registered for the same
    // colour surfaces.
    FramebufferGLES30* TargetRecord(const FramebufferKeyGLES30& key);
    // Makes the record (null: the back buffer) the active target and binds it unless it is already.
    void MakeActive(FramebufferGLES30* record);
    // The back-buffer record over the placeholders and the framebuffer the display had at start-up.
    FramebufferGLES30* InitialBackBufferRecord();
    // Drops the cached framebuffers over the surface, falling back to the back buffer (and it to the
    // start-up display) when they were in use.
    void ForgetSurfaceInCache(RenderSurfaceGLES30* surface);
    // After a lost context: no framebuffer record survives.
    void ForgetFramebufferRecords();
    RenderSurfaceHandle CreateDisplaySurface(RenderSurfaceHandle record, uint32_t glTexture, uint32_t glRenderbuffer,
                                             int width, int height, uint32_t internalFormat, int formatCode,
                                             int samples, bool isColor, bool isBackBuffer);

    std::unique_ptr<FramebufferCacheGLES30> m_FramebufferCache;
    std::unique_ptr<DummyRenderSurfaceGLES30> m_DummyColor;
    std::unique_ptr<DummyRenderSurfaceGLES30> m_DummyDepth;
    FramebufferGLES30* m_ActiveFramebuffer = nullptr;
    FramebufferGLES30* m_BackBufferFramebuffer = nullptr;
    std::unique_ptr<DynamicGLES3VBO> m_DynamicVBO3;
    DataBufferGLES30* m_ImmediateQuadIndices = nullptr;
};

// Fills the capability records for the OpenGL ES 3 context current on this thread.
void InitGraphicsCapsGLES30(GraphicsCaps& caps, GraphicsCapsGLES& gles);
// A device for the GL context current on this thread (which must be OpenGL ES 3 or later), or null.
GfxDevice* CreateGfxDeviceGLES30();
// Installs the factories of both OpenGL ES devices and the GLSL ES program constructor.
void InstallGfxDeviceGLES30();
