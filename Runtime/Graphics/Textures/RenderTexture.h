#pragma once

#include "Runtime/Graphics/GraphicsClassList.h"
#include "Runtime/Graphics/Textures/Texture.h"

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>

struct Rectf;

// The viewport of the back buffer: the render manager's window rectangle in bottom-left origin, from the
// render manager once it exists; without it the whole back buffer.
using BackBufferViewportSource = Rectf();
extern InstallSlot<BackBufferViewportSource> gBackBufferViewport;

class Texture;
// Makes a texture a global shader texture property with identity texture matrix, scale (1, 1) and
// offset (0, 0); installed by the shader library, which owns the global property sheet.
using GlobalShaderTextureSetter = void(int propertyID, Texture& texture);
extern InstallSlot<GlobalShaderTextureSetter> gGlobalShaderTextureSetter;

// A texture the device renders into: a colour surface, a depth surface and, for anti-aliased rendering
// the device cannot do straight into a texture, a resolve surface. The surfaces are made on demand
// (Create, or when the texture is made active); size, formats and sampling are fixed while they exist.
// Every loaded render texture is listed so that all can be released after a device loss. Main thread.
class RenderTexture : public Texture
{
public:
    VORNA_ENGINE_CLASS(RenderTexture)
    static constexpr int kMaxActive = 4;

    explicit RenderTexture(MemoryLabel label);
    ~RenderTexture() override;

    // Normalises the fields, lists the texture and updates its texel size.
    void PostLoad(int awakeMode) override;
    size_t GetRuntimeMemorySize() const override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER()

    int GetDimension() const override { return m_Dimension; }
    bool CopyPixelsToImage(const ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override { return 1; }
    void ApplySettings() override;
    void UnloadFromDevice(bool) override {}
    void UploadToDevice() override {}

    // Each refuses with a report while the surfaces exist.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDepthFormat(int format);
    void SetColorFormat(int format);
    void SetDimension(int dimension);
    void SetAntiAliasing(int samples);
    void SetMipMap(bool mipMap);
    void SetSRGBReadWrite(bool sRGB);
    void SetGenerateMips(bool generate) { m_GenerateMips = generate; }
    void SetDiscardHint(bool discard) { m_DiscardHint = discard; }
    void SetDepthSurfaceFlag(bool flag) { m_DepthSurfaceFlag = flag; }
    void SetVolumeDepth(int depth) { m_VolumeDepth = depth; }

    static bool IsEnabled();
    bool Create();
    // Frees the surfaces; with the active check, first makes the back buffer the only target when this
    // texture is the first active one.
    void Release(bool checkActive = true);
    bool IsCreated() const { return m_ColorHandle != nullptr || m_DepthHandle != nullptr; }

    // Null when render textures are not enabled or the surfaces cannot be made.
    static RenderTexture* GetActiveIfCreated(RenderTexture* texture);
    // Makes the texture (the back buffer for null) the current target; flags bit 0 keeps the viewport,
    // bit 1 resolves even a texture that stays active, bits 2-3 go to the device.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int cubeFace = 0, uint32_t flags = 0);
    static bool SetActiveMultiple(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  RenderTexture** textures, int mipLevel, int cubeFace, uint32_t flags);
    static RenderTexture* GetActiveRenderTexture();
    static int GetActiveCount();
    // Makes the back buffer active and releases every listed render texture (device loss).
    static void ReleaseAll();
    // Bytes all created render textures take on the device.
    static int64_t GetRenderTextureMemory();

    // Tells the device whether writes to the target are sRGB-encoded: in linear colour space, for the
    // back buffer (null) and for sRGB render textures.
    static void SetSRGBWriteForActive(const RenderTexture* texture);
    static void DiscardContents(RenderTexture* texture, bool color, bool depth);
    void GrabPixels(int x, int y, int width, int height);
    // Nothing happens while the shader library has not installed its setter.
    void SetGlobalShaderTexture(int propertyID);
    static int GetGrabCount();
    static size_t CalculateMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                      int dimension, bool mipMap);
    void UpdateUVScaleAndTexelSize();
    // Records which way up the contents lie, on devices whose render targets are drawn flipped: a positive
    // texel height for contents drawn as a render target (flipped), a negative one otherwise. A blit reads
    // a source with a negative texel height upside down.
    void SetupFlip(bool flipped);

    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetSRGB() const { return m_SRGB; }
    bool GetDiscardHint() const { return m_DiscardHint; }
    bool GetDepthSurfaceFlag() const { return m_DepthSurfaceFlag; }
    RenderSurfaceHandle GetColorSurface() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolveSurface() const { return m_ResolveHandle; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthHandle; }
    bool IsListed() const { return m_Listed; }

    static void AddToClassRegistry();
    static void RegisterClass();

private:
    bool RefuseWhenCreated(const char* message) const;
    bool IsDepthLikeFormat() const;

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormat = 2;
    int32_t m_Dimension = kTexDim2D;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_DiscardHint = false;
    bool m_DepthSurfaceFlag = false;
    bool m_FlipWhenActive = true;
    bool m_HasDepthTexture = false;
    TextureID m_DepthTexID;
    RenderSurfaceHandle m_ColorHandle = nullptr;
    RenderSurfaceHandle m_ResolveHandle = nullptr;
    RenderSurfaceHandle m_DepthHandle = nullptr;
    int32_t m_RegisteredMemory = 0;
    bool m_Listed = false;
};
