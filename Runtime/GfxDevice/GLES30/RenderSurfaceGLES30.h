#pragma once
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"

#include <cstdint>

class GfxDevice;

enum RenderSurfaceKindGLES30 : uint32_t
{
    kSurfaceKind2DTexture = 0,
    kSurfaceKindCubeTexture = 1,
    kSurfaceKindRenderBuffer = 2,
    kSurfaceKindCubeRenderBuffer = 3,
    kSurfaceKindPlaceholder = 4,
};

// Surface flag: the contents are invalidated the next time a framebuffer holding the surface is bound.
constexpr uint32_t kSurfaceDiscardOnNextBind = 1;

// A render surface of the OpenGL ES 3.0 device. The device hands out the address of the record part
// (GLES2RenderSurface), which the code shared with the OpenGL ES 2.0 device reads.
class RenderSurfaceGLES30 : public GLES2RenderSurface
{
public:
    virtual ~RenderSurfaceGLES30() = default;
    // Attach to the framebuffer bound to GL_FRAMEBUFFER; the face (clamped to 0..5) matters to cube
    // surfaces only.
    virtual void AttachColor(int index, int face) = 0;
    virtual void AttachDepth(int face) = 0;

    RenderSurfaceHandle Handle() { return reinterpret_cast<RenderSurfaceHandle>(static_cast<GLES2RenderSurface*>(this)); }
    static RenderSurfaceGLES30* FromHandle(RenderSurfaceHandle handle)
    {
        return handle == nullptr ? nullptr : static_cast<RenderSurfaceGLES30*>(reinterpret_cast<GLES2RenderSurface*>(handle));
    }
    bool IsPlaceholder() const { return kind == kSurfaceKindPlaceholder; }

    uint32_t kind = kSurfaceKindPlaceholder;
    uint32_t internalFormat = 0;
    uint32_t surfaceFlags = 0;

protected:
    RenderSurfaceGLES30(uint32_t surfaceKind, uint32_t format, int surfaceWidth, int surfaceHeight, int sampleCount);
};

// A GL 2D texture reached through the texture ID.
class RenderTexture2DGLES30 : public RenderSurfaceGLES30
{
public:
    // Flag 1 of creationFlags: the GL texture exists already, nothing is called. device: null with that
    // flag, else the device whose SetTexture and DeleteTexture the texture goes through. textureNames:
    // the texture names of the device's context.
    RenderTexture2DGLES30(GfxDevice* device, TextureIdMapGLES& textureNames, TextureID texture, uint32_t format,
                          int width, int height, int samples, uint32_t creationFlags);
    ~RenderTexture2DGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepth(int face) override;

private:
    GfxDevice* m_Device;
    TextureIdMapGLES& m_TextureNames;
};

// A GL cube texture reached through the texture ID; one sample.
class RenderTextureCubeGLES30 : public RenderSurfaceGLES30
{
public:
    RenderTextureCubeGLES30(GfxDevice& device, TextureIdMapGLES& textureNames, TextureID texture, uint32_t format,
                            int width, int height);
    ~RenderTextureCubeGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepth(int face) override;

private:
    GfxDevice& m_Device;
    TextureIdMapGLES& m_TextureNames;
};

// A GL renderbuffer. Given an existing name, the surface takes it over; ownsName false leaves it to
// its maker when the surface goes.
class RenderBufferGLES30 : public RenderSurfaceGLES30
{
public:
    RenderBufferGLES30(uint32_t format, int width, int height, int samples, uint32_t existingName,
                       bool ownsName = true);
    ~RenderBufferGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepth(int face) override;
    uint32_t GetName() const { return renderbuffer; }
    // After a lost context: the name is gone, nothing is deleted.
    void ForgetName() { renderbuffer = 0; }

private:
    bool m_OwnsName;
};

// Six renderbuffers, one per cube face.
class RenderBufferCubeGLES30 : public RenderSurfaceGLES30
{
public:
    RenderBufferCubeGLES30(uint32_t format, int width, int height, int samples);
    ~RenderBufferCubeGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepth(int face) override;

private:
    RenderBufferGLES30* m_Faces[6] = {};
};

// Stands for the display's buffers, or for a target without storage: no GL object, attaches nothing.
class DummyRenderSurfaceGLES30 : public RenderSurfaceGLES30
{
public:
    DummyRenderSurfaceGLES30(bool color, int width, int height, bool backBuffer);
    void AttachColor(int, int) override {}
    void AttachDepth(int) override {}
};
