/*
 * Manages textures that the device can draw into, from their description to their surfaces and the
 * choice of the current target. Setters change the description only while no surfaces exist;
 * Create() checks it against the device's abilities and makes the surfaces, and Release() drops
 * them but keeps the description, so the texture can be created again. SetActive() creates a
 * texture on demand and passes its surfaces to SetActiveMultiple(), which resolves outgoing
 * multisampled targets, binds the new ones and updates the flip and viewport. File-level globals
 * hold the list of textures, the active targets and the memory total, and Release() and the
 * destructor must keep them in step.
 */
#include "Runtime/Graphics/Textures/RenderTexture.h"

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageSize.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

// Both slots may be empty, so their users test Get(). Without a viewport source the whole back
// buffer is used, and without a setter SetGlobalShaderTexture() does nothing.
constinit InstallSlot<BackBufferViewportSource> gBackBufferViewport;
constinit InstallSlot<GlobalShaderTextureSetter> gGlobalShaderTextureSetter;

namespace
{
constexpr int kRTFormatShadowMap = 3;

// Bytes per pixel of the render-texture format codes 0-20.
constexpr int kRenderTextureFormatBytes[kRenderTextureFormatCodeCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8,
                                                                          16, 8, 4, 4, 2, 1, 16, 8, 4, 4};
// Bytes per pixel, indexed by depth format: 0 is no depth buffer, 1 is 16 bits and 2 is four
// bytes.
constexpr int kDepthBufferBytes[3] = {0, 2, 4};

// The process-wide render-texture state: every listed texture, the active targets (the back buffer when
// the count is 0 or the first entry is null), the device memory of created textures and the grab count.
std::vector<RenderTexture*> gRenderTextures;
RenderTexture* gActive[RenderTexture::kMaxActive] = {};
int gActiveCount = 0;
int64_t gRenderTextureMemory = 0;
int gGrabCount = 0;

bool IsLinearColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetActiveColorSpace() == 1;
}

bool IsUnfilterableFormat(int format)
{
    return format == 1 || format == 2 || format == 3 || format == 13 || format == 15;
}

// True when the device can use the depth surface itself as the texture for this format. Create()
// then binds no texture to the colour surface, and CalculateMemorySize() counts no colour memory.
bool IsNativeDepthFormat(int format)
{
    return (format == kRTFormatDepth && gGraphicsCaps.hasNativeDepthTexture) ||
           (format == kRTFormatShadowMap && gGraphicsCaps.hasNativeShadowMap);
}

// Cube and volume textures each need their own capability besides the general one.
bool MipsAllowed(int dimension)
{
    return gGraphicsCaps.hasRenderTextureMips && !(dimension == kTexDimCube && !gGraphicsCaps.hasCubeRenderTextureMips) &&
           !(dimension == kTexDim3D && !gGraphicsCaps.hasVolumeRenderTextureMips);
}
} // namespace

// The depth texture ID is reserved for the whole life of the object, although it is used only when
// Create() sets m_HasDepthTexture.
RenderTexture::RenderTexture(MemoryLabel label) : Texture(label), m_DepthTexID(GfxDevice::CreateTextureID())
{
    m_TextureSettings.m_WrapMode = 1;
}

RenderTexture::~RenderTexture()
{
    Release(true);
    // PostLoad() sets m_Listed when it adds the texture, so find() is sure to succeed here;
    // erasing end() would be undefined.
    if (m_Listed)
        gRenderTextures.erase(std::find(gRenderTextures.begin(), gRenderTextures.end(), this));
    // Release(true) has already emptied the active set if this was its first target. As a later
    // target, only its own entry is cleared and the others stay active.
    for (int i = 0; i < gActiveCount; ++i)
        if (gActive[i] == this)
            gActive[i] = nullptr;
    FreeTextureHandle(m_DepthTexID);
}

bool RenderTexture::IsDepthLikeFormat() const
{
    return m_ColorFormat == kRTFormatDepth || m_ColorFormat == kRTFormatShadowMap;
}

// Brings loaded or freshly set fields into a usable range and enters the texture in the global
// list. It creates no surfaces. It may run more than once, which m_Listed allows for.
void RenderTexture::PostLoad(int)
{
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthLikeFormat())
        m_MipMap = false;
    // Cube faces are square, so the width decides: 256 by 128 becomes 256 by 256.
    if (m_Dimension == kTexDimCube)
        m_Height = m_Width;
    // Wrap mode 0 is not kept for sides that are not powers of two, nor is it kept for depth-like
    // formats below.
    if ((!IsPowerOfTwoSide(m_Width) || !IsPowerOfTwoSide(m_Height)) && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (IsDepthLikeFormat())
        m_TextureSettings.m_WrapMode = 1;
    if (IsUnfilterableFormat(m_ColorFormat) && !gGraphicsCaps.hasFilterableFloatRenderTexture)
        m_TextureSettings.m_FilterMode = 0;
    if (!m_Listed)
    {
        gRenderTextures.push_back(this);
        m_Listed = true;
    }
    UpdateUVScaleAndTexelSize();
}

size_t RenderTexture::GetRuntimeMemorySize() const
{
    return size_t(m_AntiAliasing) * CalculateMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat,
                                                        m_DepthFormat, m_Dimension, m_MipMap);
}

size_t RenderTexture::CalculateMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                          int dimension, bool mipMap)
{
    // Worked example: 256 by 256 is 65536 pixels. A four-byte colour format takes 262144 bytes,
    // mipmaps add a third (87381), and depth format 2 adds 262144, giving 611669 in all.
    // GetRuntimeMemorySize() then multiplies by the sample count.
    const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    // Codes outside the table count as zero bytes instead of reading past it.
    const int formatBytes =
        colorFormat >= 0 && colorFormat < kRenderTextureFormatCodeCount ? kRenderTextureFormatBytes[colorFormat] : 0;
    size_t color = IsNativeDepthFormat(colorFormat) ? 0 : size_t(formatBytes) * pixels;
    if (dimension == kTexDimCube)
        color *= 6;
    else if (dimension == kTexDim3D)
        color *= size_t(std::max(volumeDepth, 1));
    // Each level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (mipMap && gGraphicsCaps.hasRenderTextureMips)
        color += color / 3;
    const int depthBytes = depthFormat >= 0 && depthFormat <= 2 ? kDepthBufferBytes[depthFormat] : 0;
    // Depth is added once, after the cube and volume factors, so these and the mipmaps do not
    // multiply it.
    return color + pixels * size_t(depthBytes);
}

// Sends the sampling settings to the device for the colour texture and, where there is one, for
// the separate depth texture, which has no mipmaps. Anisotropy is switched off for both as soon as
// depth can be sampled.
void RenderTexture::ApplySettings()
{
    if (IsDepthLikeFormat() || m_HasDepthTexture)
        m_TextureSettings.m_Aniso = 0;
    ApplySettingsTo(m_TexID, m_MipMap);
    if (m_HasDepthTexture)
        ApplySettingsTo(m_DepthTexID, false);
    NotifyMipBiasChanged();
}

// Guards the setters: the surfaces were made from the present description, so changing it under
// them would leave the two in disagreement. True means the change was reported and must be
// dropped.
bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ReportError(message, __LINE__, GetInstanceID());
    return true;
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Resizing of render texture that is loaded not supported!"))
        return;
    m_Width = width;
    UpdateUVScaleAndTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Resizing of render texture that is loaded not supported!"))
        return;
    m_Height = height;
    UpdateUVScaleAndTexelSize();
}

void RenderTexture::SetDepthFormat(int format)
{
    if (!RefuseWhenCreated("Setting depth of render texture that is loaded not supported!"))
        m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (RefuseWhenCreated("Changing format of render texture that is loaded not supported!"))
        return;
    // The default code is resolved at once, so later comparisons and table lookups see a real
    // format. The default HDR code is not resolved here; GetTempBuffer() does that before calling.
    m_ColorFormat = format == kRTFormatDefault ? gGraphicsCaps.defaultRenderTextureFormat : format;
    if (IsDepthLikeFormat())
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(int dimension)
{
    // Setting the present value again is accepted quietly even on a created texture; only a real
    // change is refused.
    if (dimension != m_Dimension &&
        !RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        m_Dimension = dimension;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples == m_AntiAliasing)
        return;
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ReportError("Invalid antiAliasing value (must be 1, 2, 4 or 8)", __LINE__, GetInstanceID());
        return;
    }
    if (!RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        m_AntiAliasing = samples;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    // The answer depends on the dimension, so SetDimension() has to come first. An unsupported
    // request becomes false without a report.
    const bool value = mipMap && MipsAllowed(m_Dimension);
    if (value != m_MipMap && !RefuseWhenCreated("Setting mipmap mode of render texture that is loaded not supported!"))
        m_MipMap = value;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    // The stored value can differ from the request: it is true only in linear colour space and for
    // a format other than the default HDR one. Set the colour format first.
    if (!RefuseWhenCreated("Changing srgb mode of render texture that is loaded not supported!"))
        m_SRGB = sRGB && IsLinearColorSpace() && m_ColorFormat != gGraphicsCaps.defaultHDRRenderTextureFormat;
}

bool RenderTexture::IsEnabled()
{
    const BuildSettings* build = GetBuildSettingsIfExists();
    // Without build settings, the device's capability alone decides.
    return gGraphicsCaps.hasRenderToTexture && (build == nullptr || build->hasRenderTexture);
}

void RenderTexture::UpdateUVScaleAndTexelSize()
{
    SetUVScale(1.0f, 1.0f);
    // A side of zero keeps the former texel size, which avoids a division by zero.
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
}

void RenderTexture::SetupFlip(bool flipped)
{
    if (!gGraphicsCaps.needsRenderTextureFlip)
        return;
    // The sign of the vertical texel size carries the orientation. Taking the absolute value first
    // makes repeated calls harmless: for a height of 256, flipped gives 1/256 and unflipped gives
    // -1/256, whatever was there before.
    const float height = std::fabs(GetTexelSizeY());
    SetTexelSize(GetTexelSizeX(), flipped ? height : -height);
}

// Makes the device surfaces from the description. It first releases any old ones, then checks
// size, format and dimension, picks which surface each texture ID belongs to, and creates the
// colour, optional resolve and depth surfaces. It returns false on failure, and may alter the
// stored size or depth format to suit the device.
bool RenderTexture::Create()
{
    if (!IsEnabled() || !IsGfxDevicePresent())
        return false;
    GfxDevice& device = GetGfxDevice();
    Release(false);
    // Reports and returns false, so that each check can leave in one statement.
    auto fail = [this](const char* message) {
        ReportError(message, __LINE__, GetInstanceID());
        return false;
    };
    if (m_Width < 1 || m_Height < 1)
        return fail("RenderTexture.Create failed: width & height must be larger than 0");
    if (m_Dimension == kTexDimCube && (m_Width != m_Height || !IsPowerOfTwoSide(m_Width)))
        return fail("RenderTexture.Create failed: cube maps must be power of two and width must match height");
    const bool powerOfTwo = IsPowerOfTwoSide(m_Width) && IsPowerOfTwoSide(m_Height);
    if (!device.IsRenderTargetSizeSupported(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
    {
        if (!powerOfTwo)
            return fail("RenderTexture.Create failed: requested size is too large.");
        if (gGraphicsCaps.maxRenderBufferSize < 4)
            return fail("RenderTexture.Create failed: maxRenderTextureSize is too small");
        // Halves both sides until the device accepts the size, stopping at 4: 8192 by 1024 becomes
        // 4096 by 512, then 2048 by 256. A side already at 4 stays there, so the proportions can
        // change. Sides remain powers of two, so powerOfTwo still holds afterwards.
        while (!device.IsRenderTargetSizeSupported(m_Width, m_Height, m_ColorFormat, m_DepthFormat) &&
               (m_Width > 4 || m_Height > 4))
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        }
    }
    // The range test must come first, as it guards the index into the capability table.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRenderTextureFormatCodeCount ||
        !gGraphicsCaps.supportsRenderTextureFormat[m_ColorFormat])
        return fail("RenderTexture.Create failed: format unsupported.");
    if (!powerOfTwo && gGraphicsCaps.npotRenderTextureSupport == 0)
        return fail("RenderTexture.Create failed: non-power-of-two sizes not supported.");
    if (m_Dimension == kTexDimCube && (!gGraphicsCaps.hasRenderToCubemap || IsDepthLikeFormat()))
        return fail("RenderTexture.Create failed: cubemap not supported.");
    if (m_Dimension == kTexDim3D && (!gGraphicsCaps.has3DTexture || !gGraphicsCaps.hasRenderTo3D))
        return fail("RenderTexture.Create failed: volume texture not supported.");
    const bool nativeDepth = IsNativeDepthFormat(m_ColorFormat);
    // With such a format the depth surface is the texture's content, so there has to be one.
    if (nativeDepth && m_DepthFormat == 0)
    {
        ReportWarning("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                      "Changing to a 16 bit depth buffer.",
                      __LINE__, GetInstanceID());
        m_DepthFormat = 1;
    }
    // Only 2D textures are multisampled; the others fall back to one sample whatever
    // m_AntiAliasing says.
    const int samples =
        gGraphicsCaps.hasMultiSampleAA && m_Dimension == kTexDim2D ? std::clamp(m_AntiAliasing, 1, 8) : 1;
    const bool mipmapped = m_MipMap && MipsAllowed(m_Dimension) && powerOfTwo && samples < 2;

    // m_TexID is what shaders sample, so it goes to the surface that will hold the finished image.
    // That is the depth surface for a native depth format, the resolve surface when multisampled
    // surfaces cannot be textures, and the colour surface otherwise. An ID of 0 means the surface
    // has no texture behind it.
    TextureID colorTexture = 0, resolveTexture = 0, depthTexture = 0;
    if (nativeDepth)
        depthTexture = samples == 1 ? m_TexID : 0;
    else if (samples > 1 && !gGraphicsCaps.hasMultiSampleTexture)
        resolveTexture = m_TexID;
    else
        colorTexture = m_TexID;
    // A second texture exposes the depth buffer beside the colour, but only for a single-sampled
    // 2D target that has depth. For native depth formats m_TexID already plays that part.
    m_HasDepthTexture = !nativeDepth && m_Dimension == kTexDim2D && samples == 1 && m_DepthFormat != 0 &&
                        gGraphicsCaps.hasDepthTexture;
    if (m_HasDepthTexture)
        depthTexture = m_DepthTexID;

    RenderSurfaceDesc color;
    color.samples = samples;
    color.volumeDepth = m_VolumeDepth;
    color.dimension = TextureDimension(m_Dimension);
    color.format = m_ColorFormat;
    color.flags = (mipmapped ? 2u : 0u) | (m_GenerateMips ? 0x80u : 0u) | (m_SRGB ? 4u : 0u) |
                  ((colorTexture == 0 && samples == 1) || nativeDepth ? 0x40u : 0u);
    m_ColorHandle = device.CreateRenderColorSurface(colorTexture, m_Width, m_Height, color);
    if (resolveTexture != 0)
    {
        // A copy of the colour description with one sample, so the resolve has the same format and
        // size to write into.
        RenderSurfaceDesc resolve = color;
        resolve.samples = 1;
        m_ResolveHandle = device.CreateRenderColorSurface(resolveTexture, m_Width, m_Height, resolve);
    }
    RenderSurfaceDesc depth;
    depth.samples = samples;
    depth.dimension = TextureDimension(m_Dimension);
    depth.format = m_DepthFormat;
    depth.flags = (m_ColorFormat == kRTFormatShadowMap ? 8u : 0u) | (m_DepthSurfaceFlag ? 0x20u : 0u) |
                  (depthTexture == 0 && m_DepthFormat == 0 ? 0x40u : 0u);
    m_DepthHandle = device.CreateRenderDepthSurface(depthTexture, m_Width, m_Height, depth);
    if (m_ColorHandle == nullptr || m_DepthHandle == nullptr)
    {
        ReportError("RenderTexture.Create failed", __LINE__, GetInstanceID());
        Release(false);
        return false;
    }
    // The amount added is remembered, so Release() subtracts exactly that even if the figure would
    // be computed differently by then.
    m_RegisteredMemory = int32_t(GetRuntimeMemorySize());
    gRenderTextureMemory += m_RegisteredMemory;
    // The hint is passed on here because new surfaces know nothing of it.
    if (m_DiscardHint)
    {
        device.SetSurfaceFlags(m_ColorHandle, 2, uint32_t(-4));
        device.SetSurfaceFlags(m_DepthHandle, 2, uint32_t(-4));
    }
    SetStoredColorSpaceNoApply(m_SRGB ? 1 : 0);
    ApplySettings();
    UpdateUVScaleAndTexelSize();
    return true;
}

// Destroys the surfaces and takes their memory off the total. With checkActive, a texture that is
// the first active target is reported and the whole active set is emptied, so it does not refer to
// surfaces about to disappear. Calling it on a texture without surfaces does nothing more.
void RenderTexture::Release(bool checkActive)
{
    if (checkActive && gActiveCount > 0 && gActive[0] == this)
    {
        ReportError("Releasing render texture that is set to be RenderTexture.active!", __LINE__, GetInstanceID());
        std::fill(std::begin(gActive), std::end(gActive), nullptr);
        gActiveCount = 0;
    }
    const bool devicePresent = IsGfxDevicePresent();
    if (!IsCreated() && m_ResolveHandle == nullptr)
        return;
    gRenderTextureMemory -= m_RegisteredMemory;
    m_RegisteredMemory = 0;
    // The handles are cleared even without a device, when there is nothing left to destroy them
    // with.
    for (RenderSurfaceHandle* surface : {&m_ColorHandle, &m_ResolveHandle, &m_DepthHandle})
    {
        if (*surface != nullptr && devicePresent)
            GetGfxDevice().DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
    m_HasDepthTexture = false;
}

// Creates the surfaces on first use. Null comes back for a null texture, when render textures are
// disabled or when creation fails, and SetActive() then binds the back buffer.
RenderTexture* RenderTexture::GetActiveIfCreated(RenderTexture* texture)
{
    if (texture == nullptr || !IsEnabled())
        return nullptr;
    if (!texture->IsCreated())
        texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, uint32_t flags)
{
    texture = GetActiveIfCreated(texture);
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = texture != nullptr ? texture->m_ColorHandle : device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth = texture != nullptr ? texture->m_DepthHandle : device.GetBackBufferDepthSurface();
    // A texture without mipmaps has only level 0, whatever the caller asks for.
    const int level = texture != nullptr && texture->m_MipMap ? mipLevel : 0;
    return SetActiveMultiple(1, &color, depth, &texture, level, cubeFace, flags);
}

// Binds up to kMaxActive colour surfaces with one depth surface. The first texture decides the mip
// range, flip and viewport, and a null first texture stands for the back buffer. True means the
// active state was updated.
bool RenderTexture::SetActiveMultiple(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                      RenderTexture** textures, int mipLevel, int cubeFace, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    count = std::clamp(count, 1, kMaxActive);
    RenderSurfaceHandle backBufferColor = device.GetBackBufferColorSurface();
    RenderTexture* none = nullptr;
    // When render textures are disabled, the caller's arrays are replaced by a single back-buffer
    // target.
    if (!IsEnabled())
    {
        colors = &backBufferColor;
        depth = device.GetBackBufferDepthSurface();
        textures = &none;
        count = 1;
    }
    RenderTexture* first = textures[0];
    const int side = first != nullptr ? std::max(first->m_Width, first->m_Height) : 1;
    // The level is limited by the longer side of the first texture. Without a texture the side is
    // 1, which leaves level 0.
    const int level = std::clamp(mipLevel, 0, CalculateMipMapCount(side, side, 1) - 1);
    // Done before the targets change. Drawing went into the multisampled surface, while m_TexID
    // may belong to the resolve surface, so shaders would see old contents without this copy. A
    // target that stays bound is resolved only if flag 2 is set.
    for (int i = 0; i < gActiveCount; ++i)
    {
        RenderTexture* previous = gActive[i];
        if (previous == nullptr || previous->m_AntiAliasing <= 1 || previous->m_ResolveHandle == nullptr)
            continue;
        const bool staysActive = std::find(textures, textures + count, previous) != textures + count;
        if (!staysActive || (flags & 2) != 0)
            device.ResolveColorSurface(previous->m_ColorHandle, previous->m_ResolveHandle);
    }
    // Read before the next call replaces them, for the comparison after it.
    const RenderSurfaceHandle previousColor = device.GetActiveRenderColorSurface(0);
    const RenderSurfaceHandle previousDepth = device.GetActiveRenderDepthSurface();
    // Repacks the flags for the device: bits 2 and 3 move down to 0 and 1, and bit 1 moves up to
    // 3. A value of 6 becomes 1 | 8 = 9.
    device.SetRenderTargetsWithFlags(count, colors, depth, level, cubeFace, ((flags >> 2) & 3) | ((flags & 2) << 2));
    // Rebinding the same texture surfaces leaves the active list, flip and viewport alone. The
    // back buffer is excluded, so its viewport is set afresh each time unless flag 1 forbids it.
    if (colors[0] == previousColor && depth == previousDepth && colors[0] != backBufferColor)
        return false;
    std::fill(std::begin(gActive), std::end(gActive), nullptr);
    std::copy(textures, textures + count, gActive);
    // A count of zero marks the back buffer as active, which GetActiveRenderTexture() reports as
    // null.
    gActiveCount = first != nullptr ? count : 0;
    // The flip goes first: turning a window rectangle into bottom-left origin depends on it.
    device.SetInvertProjectionMatrix(first != nullptr && first->m_FlipWhenActive && gGraphicsCaps.needsRenderTextureFlip);
    if ((flags & 1) == 0)
    {
        // The viewport covers the chosen level: 1024 by 512 at level 2 gives 256 by 128.
        if (first != nullptr)
            device.SetViewport(0, 0, first->m_Width >> level, first->m_Height >> level);
        else if (BackBufferViewportSource* viewport = gBackBufferViewport.Get())
        {
            const Rectf rect = viewport();
            device.SetViewport(int(rect.x), int(rect.y), int(rect.width), int(rect.height));
        }
        else
            device.SetViewport(0, 0, device.GetBackBufferWidth(), device.GetBackBufferHeight());
    }
    return true;
}

RenderTexture* RenderTexture::GetActiveRenderTexture()
{
    return gActiveCount > 0 ? gActive[0] : nullptr;
}

int RenderTexture::GetActiveCount()
{
    return gActiveCount;
}

// The back buffer is made active first, so that Release(true) does not find an active texture to
// report. The textures stay listed and keep their descriptions, and the loop walks a copy of the
// list.
void RenderTexture::ReleaseAll()
{
    if (IsGfxDevicePresent())
        SetActive(nullptr);
    for (RenderTexture* texture : std::vector<RenderTexture*>(gRenderTextures))
        texture->Release(true);
}

int64_t RenderTexture::GetRenderTextureMemory()
{
    return gRenderTextureMemory;
}

void RenderTexture::SetSRGBWriteForActive(const RenderTexture* texture)
{
    // A null texture means the back buffer, which counts as sRGB. In any colour space but linear
    // the conversion stays off.
    GetGfxDevice().SetRenderFlag(IsLinearColorSpace() && (texture == nullptr || texture->GetSRGB()));
}

// Tells the device that the contents are no longer needed; null stands for the back buffer.
// Surfaces that do not exist are skipped, so a texture not yet created is accepted.
void RenderTexture::DiscardContents(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice& device = GetGfxDevice();
    if (texture == nullptr)
    {
        RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
        RenderSurfaceHandle backDepth = device.GetBackBufferDepthSurface();
        if (color)
            device.DiscardContents(backColor);
        if (depth)
            device.DiscardContents(backDepth);
        return;
    }
    if (color)
    {
        if (texture->m_ColorHandle != nullptr)
            device.DiscardContents(texture->m_ColorHandle);
        // The resolve surface holds a copy of the same colour image, so it goes with it.
        if (texture->m_ResolveHandle != nullptr)
            device.DiscardContents(texture->m_ResolveHandle);
    }
    if (depth && texture->m_DepthHandle != nullptr)
        device.DiscardContents(texture->m_DepthHandle);
}

void RenderTexture::SetGlobalShaderTexture(int propertyID)
{
    if (GlobalShaderTextureSetter* setter = gGlobalShaderTextureSetter.Get())
        setter(propertyID, *this);
}

// Copies a rectangle of the current target into this texture, creating the surfaces if needed.
// Nothing is copied or counted if that fails.
void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated() && !Create())
        return;
    // A multisampled texture is filled through its resolve surface, the single-sampled one.
    RenderSurfaceHandle target = m_AntiAliasing >= 2 && m_ResolveHandle != nullptr ? m_ResolveHandle : m_ColorHandle;
    if (target == nullptr)
        return;
    // The part left of or above the origin is cut off: x = -10 with width 100 becomes x = 0 with
    // width 90.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // The copy may not be larger than this texture.
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GetGfxDevice().GrabIntoRenderTexture(target, m_DepthHandle, x, y, width, height);
    ++gGrabCount;
}

int RenderTexture::GetGrabCount()
{
    return gGrabCount;
}

IMPLEMENT_OBJECT_TRANSFER(RenderTexture)

template<class TransferFunction>
void RenderTexture::TransferFields(TransferFunction& transfer)
{
    // Dimension, volume depth, the depth surface flag and the discard hint are not transferred, so
    // they must be set in code.
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // Restores alignment after the run of single-byte flags, before the settings.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

void RenderTexture::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &RenderTexture::RegisterClass, nullptr, nullptr, nullptr);
}

void RenderTexture::RegisterClass()
{
    // The base class must be registered before this one, and only once.
    if (GetClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    RegisterClassAfterBase<RenderTexture, Texture>(&ProduceObjectOfClass<RenderTexture>, false);
}
