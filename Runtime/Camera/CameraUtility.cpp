/*
 * Turns pixel rectangles with a bottom-left origin into device viewports and matching projections.
 * A rectangle is rounded to whole pixels, flipped to the device's row order if needed and then set
 * as the viewport, while the pixel projection keeps the unflipped coordinates. The two scope
 * classes save device matrices when built and put them back when destroyed, so code can change
 * matrices in between.
 */
#include "Runtime/Camera/CameraUtility.h"

#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Rounds the edges, not the size, so rectangles that share an edge still meet. With x = 10.4 and
// width 20.3 the edges become 10 and 31, a width of 21.
Rectf RoundRectToPixels(const Rectf& rect)
{
    const float left = std::floor(rect.x + 0.5f);
    const float bottom = std::floor(rect.y + 0.5f);
    const float rightF = rect.x + rect.width + 0.5f;
    const float topF = rect.y + rect.height + 0.5f;
    // The sign is tested first because converting a negative float to an unsigned integer is
    // undefined.
    const float right = rightF > 0.0f ? static_cast<float>(static_cast<uint32_t>(rightF)) : 0.0f;
    const float top = topF > 0.0f ? static_cast<float>(static_cast<uint32_t>(topF)) : 0.0f;
    return Rectf(left, bottom, right - left, top - bottom);
}

Rectf FlipRectVertically(const GfxDevice& device, const Rectf& rect)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    const bool gles = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES30 ||
                      renderer == kGfxRendererOpenGLES20Alternate;
    if ((gles && !device.GetInvertProjectionMatrix()) || RenderTexture::GetActiveRenderTexture() != nullptr)
        return rect;
    float height = 0.0f;
    if (renderer == kGfxRendererMetal)
        height = static_cast<float>(device.GetBackBufferHeight());
    else if (ScreenManager* screen = GetScreenManager())
        height = static_cast<float>(screen->GetHeight());
    // With a height of 600, y = 100 and height 200 become y = 300 and height 200. A rectangle
    // reaching past the top is cut: y = 500 and height 200 give y = 0 and height 100.
    Rectf flipped = rect;
    flipped.y = std::max(0.0f, height - rect.y - rect.height);
    flipped.height = (height - rect.y) - flipped.y;
    return flipped;
}

Matrix4x4f LoadPixelOrthoMatrix(const Rectf& rect)
{
    Matrix4x4f matrix;
    matrix.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    return matrix;
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView, bool)
{
    device.SetProjectionMatrix(LoadPixelOrthoMatrix(rect));
    if (setView)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
    }
}

void SetupFullscreenOrtho(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}

void SetupPixelCorrectCoordinates()
{
    GfxDevice& device = GetGfxDevice();
    const Rectf window = GetRenderManager().GetWindowRect();
    const Rectf viewport = FlipRectVertically(device, RoundRectToPixels(window));
    device.SetViewport(static_cast<int>(viewport.x), static_cast<int>(viewport.y), static_cast<int>(viewport.width),
                       static_cast<int>(viewport.height));
    // Uses the unflipped window, so callers keep counting from the bottom left whichever way the
    // device counts viewport rows.
    LoadPixelMatrix(window, device, true, false);
}

// Unlike RoundRectToPixels this rounds the size by itself: x = 10.4 with width 20.3 gives a width
// of 20, not 21. The size then does not depend on the position.
void SetDeviceViewportFromRect(const Rectf& rect)
{
    GfxDevice& device = GetGfxDevice();
    Rectf rounded(std::floor(rect.x + 0.5f), std::floor(rect.y + 0.5f), 0.0f, 0.0f);
    rounded.width = rect.width + 0.5f > 0.0f ? static_cast<float>(static_cast<uint32_t>(rect.width + 0.5f)) : 0.0f;
    rounded.height = rect.height + 0.5f > 0.0f ? static_cast<float>(static_cast<uint32_t>(rect.height + 0.5f)) : 0.0f;
    const Rectf viewport = FlipRectVertically(device, rounded);
    device.SetViewport(static_cast<int>(viewport.x), static_cast<int>(viewport.y), static_cast<int>(viewport.width),
                       static_cast<int>(viewport.height));
}

// The matrices are held as copies, so later changes on the device do not alter them. The device
// must outlive the scope.
DeviceMatrixScope::DeviceMatrixScope(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMatrixScope::~DeviceMatrixScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
}

DeviceViewProjectionScope::DeviceViewProjectionScope(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// Scopes may be nested, since the inner one is destroyed first and brings back what the outer
// one's code had set.
DeviceViewProjectionScope::~DeviceViewProjectionScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
}
