#pragma once
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"

#include <memory>

class DataBufferGLES30;
class DynamicGLES3VBO;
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

    // A multisampled target (render texture or display) is resolved into a temporary buffer first.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;

    // Copies the target's region into the render texture: glCopyTexSubImage2D where the formats allow it,
    // else a framebuffer blit, resolving a multisampled source first.
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    // Uncompressed volume textures, every level given.
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         uint32_t format, int mipCount, uint32_t uploadFlags) override;

    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, bool flush) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const VertexData* vertices, const void* influences,
                              bool dirty) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* matrices) override;

protected:
    // Samples of the active colour target (the display's from GL).
    int ActiveTargetSamples() const;
    // Sized internal formats, the float and integer ones included.
    ColorSurfaceFormatGLES GetColorSurfaceFormat(int format, uint32_t flags) const override;

private:
    std::unique_ptr<DynamicGLES3VBO> m_DynamicVBO3;
    DataBufferGLES30* m_ImmediateQuadIndices = nullptr;
};

// Fills the capability records for the OpenGL ES 3 context current on this thread.
void InitGraphicsCapsGLES30(GraphicsCaps& caps, GraphicsCapsGLES& gles);
// A device for the GL context current on this thread (which must be OpenGL ES 3 or later), or null.
GfxDevice* CreateGfxDeviceGLES30();
// Installs the factories of both OpenGL ES devices and the GLSL ES program constructor.
void InstallGfxDeviceGLES30();
