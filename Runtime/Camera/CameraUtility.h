#pragma once

// Pixel-coordinate helpers that the cameras share with the GUI, blit and sky code. Pixel rectangles
// have their origin at the bottom left. Main thread only.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"

class GfxDevice;

// Rounds a float rectangle to device pixels: left and bottom to the nearest, right and top truncated
// after adding 0.5 (negative gives 0).
Rectf RoundRectToPixels(const Rectf& rect);
// A bottom-left pixel rectangle in the device's own convention: unchanged on the OpenGL ES devices
// while their projection is not inverted and whenever a render texture is active; otherwise y is
// measured from the top of the back buffer (the Metal device's height, else the screen's).
Rectf FlipRectVertically(const GfxDevice& device, const Rectf& rect);
// Orthographic projection over the rectangle, near -1 and far 100.
Matrix4x4f LoadPixelOrthoMatrix(const Rectf& rect);
// Projection := LoadPixelOrthoMatrix (rect); view := identity when setView. No device here needs a
// half-texel shift, so flip changes nothing.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView, bool flip);
// Projection over the unit square (0..1 in x and y) with the given near and far; view = identity.
void SetupFullscreenOrtho(GfxDevice& device, float nearPlane, float farPlane);
// Viewport = the rounded, flipped window rectangle; pixel matrices over the window rectangle.
void SetupPixelCorrectCoordinates();
// Rounds (x and y to the nearest, width and height + 0.5 truncated), flips and sets the viewport.
void SetDeviceViewportFromRect(const Rectf& rect);

// Saves the device's world, view and projection matrices and restores projection, view and world.
class DeviceMatrixScope
{
public:
    explicit DeviceMatrixScope(GfxDevice& device);
    ~DeviceMatrixScope();
    DeviceMatrixScope(const DeviceMatrixScope&) = delete;
    DeviceMatrixScope& operator=(const DeviceMatrixScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for view and projection only.
class DeviceViewProjectionScope
{
public:
    explicit DeviceViewProjectionScope(GfxDevice& device);
    ~DeviceViewProjectionScope();
    DeviceViewProjectionScope(const DeviceViewProjectionScope&) = delete;
    DeviceViewProjectionScope& operator=(const DeviceViewProjectionScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
