#include "Runtime/Camera/Lights/ShadowMaps.h"

#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>

namespace
{
int NextPowerOfTwo(int x)
{
    int p = 1;
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

int ShiftedSize(int size, int shift)
{
    return shift >= 0 ? size >> shift : size << -shift;
}
}

bool AreShadowsSupported(const GraphicsCaps& caps)
{
    return caps.shaderLevel >= 20 && caps.hasRenderToTexture && caps.hasRenderToCubemap &&
           caps.supportsRenderTextureFormat[1] && caps.npotRenderTextureSupport != 0;
}

bool AreSoftShadowsEnabled(const GraphicsCaps& caps, const QualitySetting& quality)
{
    return !caps.noSoftShadows && quality.shadows >= 2 && quality.shadowDistance > 0.0f;
}

void SetShadowKeywords(const GraphicsCaps& caps, int shadowProjection, int lightType, int shadowType, bool screen,
                       bool softAllowed)
{
    gShaderKeywords.Disable(kKeywordShadowsOff);
    gShaderKeywords.Disable(kKeywordShadowsNative);
    auto set = [](int keyword, bool on) {
        if (on)
            gShaderKeywords.Enable(keyword);
        else
            gShaderKeywords.Disable(keyword);
    };
    set(kKeywordShadowsSoft, shadowType == 2 && softAllowed);
    set(kKeywordShadowsSplitSpheres, lightType == 1 && shadowType != 0 && shadowProjection == 1);
    if (screen)
    {
        set(kKeywordShadowsScreen, true);
        set(kKeywordShadowsDepth, false);
        set(kKeywordShadowsCube, false);
        set(kKeywordShadowsNative, caps.hasNativeShadowMap && !caps.hasScreenSpaceShadows);
    }
    else if (lightType == 2)
    {
        set(kKeywordShadowsCube, true);
        set(kKeywordShadowsDepth, false);
        set(kKeywordShadowsScreen, false);
    }
    else
    {
        set(kKeywordShadowsDepth, true);
        set(kKeywordShadowsScreen, false);
        set(kKeywordShadowsCube, false);
        set(kKeywordShadowsNative, caps.hasNativeShadowMap && !(lightType == 0 && caps.noNativeSpotShadows));
    }
}

void CalculateCascadeSplits(int count, float nearPlane, float farPlane, float distances[5], float ratios[5])
{
    count = std::clamp(count, 1, 4);
    ratios[0] = 0.0f;
    ratios[count] = 1.0f;
    if (count == 2)
        ratios[1] = 1.0f / 3.0f;
    else if (count == 4)
    {
        ratios[1] = 1.0f / 15.0f;
        ratios[2] = 3.0f / 15.0f;
        ratios[3] = 7.0f / 15.0f;
    }
    else if (count == 3)
    {
        // Three cascades have no split rule of their own; quality repair turns them into two before here.
        ratios[1] = 1.0f / 3.0f;
        ratios[2] = 2.0f / 3.0f;
    }
    for (int i = 0; i <= count; ++i)
        distances[i] = nearPlane + (farPlane - nearPlane) * ratios[i];
    for (int i = count + 1; i < 5; ++i)
    {
        distances[i] = distances[i - 1] * 1.1f;
        ratios[i] = ratios[i - 1] * 1.1f;
    }
}

int GetShadowResolution(int lightResolution, int qualityResolution)
{
    return std::clamp(lightResolution == -1 ? qualityResolution : lightResolution, 0, 3);
}

void ShadowReceiverBounds::Grow(const AABB& box)
{
    const Vector3f lo = box.m_Center - box.m_Extents, hi = box.m_Center + box.m_Extents;
    minimum = Vector3f(std::min(minimum.x, lo.x), std::min(minimum.y, lo.y), std::min(minimum.z, lo.z));
    maximum = Vector3f(std::max(maximum.x, hi.x), std::max(maximum.y, hi.y), std::max(maximum.z, hi.z));
}

void ShadowReceiverBounds::Widen(float amount)
{
    if (IsEmpty())
        return;
    minimum = minimum - Vector3f(amount, amount, amount);
    maximum = maximum + Vector3f(amount, amount, amount);
}

bool ShadowReceiverBounds::IsEmpty() const
{
    return (minimum.x >= 1e30f && minimum.y >= 1e30f && minimum.z >= 1e30f) ||
           (maximum.x <= -1e30f && maximum.y <= -1e30f && maximum.z <= -1e30f);
}

void CalculateShadowMapSize(const GraphicsCaps& caps, const ShadowMapSizeInput& input, int& width, int& height)
{
    const bool smallMemory = caps.videoMemoryMB < 480;
    const int renderTextureLimit = std::min(caps.maxTextureSize, caps.maxRenderBufferSize);
    const int shift = 3 - std::clamp(input.resolution, -1, 3);
    int size = 128;
    if (input.lightType == 0)
    {
        const int maximum = std::min(smallMemory ? 1024 : 2048, renderTextureLimit);
        const float extent = std::max(input.screenRectWidth * input.pixelWidth, input.screenRectHeight * input.pixelHeight);
        const int s = ShiftedSize(NextPowerOfTwo(int(2.0f * extent)), shift);
        size = s < 16 ? 16 : std::min(s, maximum);
    }
    else if (input.lightType == 1)
    {
        const int maximum = std::min(smallMemory ? 2048 : 4096, renderTextureLimit);
        const int pixels = int(std::max(input.pixelWidth, input.pixelHeight));
        const int s = ShiftedSize(NextPowerOfTwo(int(float(pixels) * 3.8f)), shift);
        size = s < 32 ? 32 : std::min(s, maximum);
    }
    else if (input.lightType == 2)
    {
        const int maximum = std::min(smallMemory ? 1024 / 2 : 1024, caps.maxCubeMapSize);
        const float extent = std::max(input.screenRectWidth * input.pixelWidth, input.screenRectHeight * input.pixelHeight);
        const int s = ShiftedSize(NextPowerOfTwo(int(extent)), shift);
        size = s < 16 ? 16 : std::min(s, maximum);
    }
    width = size;
    height = input.lightType == 1 && input.cascadeCount == 2 ? size / 2 : size;
}

bool FitShadowMapToMemory(float videoMemoryMB, int currentTextureMemoryKB, int bytesPerTexel, bool cube, int& width,
                          int& height)
{
    const int budget = int(0.3 * double(int(videoMemoryMB * 1024.0f) - currentTextureMemoryKB));
    auto sizeKB = [&]() {
        return int64_t(width) * height * bytesPerTexel * (cube ? 6 : 1) / 1024;
    };
    while (sizeKB() >= budget)
    {
        const bool small = width < 10 || height < 10;
        width /= 2;
        height /= 2;
        if (small || width == 0 || height == 0)
            break;
    }
    return width >= 5 && height >= 5;
}

float CalculateShadowRangeFraction(int shadowProjection, const Vector3f& farCorner, float cameraFar,
                                   float sphereOffsetFactor)
{
    if (shadowProjection == 0 || cameraFar <= 0.0f)
        return 1.0f;
    const float ratio = Magnitude(farCorner) / cameraFar;
    const float d2 = ratio * ratio;
    // A degenerate far corner (its w nearly 0) gives no sphere to fit: keep the close-fit range.
    if (!(d2 > 1e-12f) || !std::isfinite(d2))
        return 1.0f;
    const float k = sphereOffsetFactor;
    const float root = std::sqrt(std::max(0.0f, k * k + (1.0f - k) * (1.0f - k) * d2 - k * k * d2));
    return (k + root) / d2;
}

bool SnapCascadeCentre(Vector3f& centre, const Vector3f& right, const Vector3f& up, float width, float height,
                       int cellWidth, int cellHeight)
{
    if (!(width > 0.0f) || !(height > 0.0f) || cellWidth <= 0 || cellHeight <= 0)
        return false;
    const float texelX = width / float(cellWidth), texelY = height / float(cellHeight);
    centre = centre - right * std::fmod(Dot(centre, right), texelX) - up * std::fmod(Dot(centre, up), texelY);
    return true;
}
