#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

class RenderTexture;

// Flags of a camera's render set-up: make the target active and set the viewport, prepare the image
// filters, draw into the texture where the filters last wrote.
constexpr int kRenderFlagSetViewport = 2;
constexpr int kRenderFlagPrepareFilters = 4;
constexpr int kRenderFlagDrawWhereFiltersWrote = 16;

// What a camera hands to the steps that set the device up for it: its matrices, its viewport and
// target, and what its built-in shader values are made from. The camera fills it; the steps read the
// camera only through it.
struct CameraRenderView
{
    Matrix4x4f projection;
    Matrix4x4f worldToCamera;
    // The camera's pixel rectangle and the rectangle of the target it draws into now (origin bottom left).
    Rectf pixelRect;
    Rectf currentTargetRect;
    // The texture the camera draws into now (null for the back buffer), its cube face (-1 none) and the
    // display it is shown on.
    RenderTexture* currentTarget = nullptr;
    int cubeFace = -1;
    uint32_t targetDisplay = 0;
    Vector3f position{0.0f, 0.0f, 0.0f};
    // The camera transform's matrices without scale (identity without a transform).
    Matrix4x4f worldToLocal;
    Matrix4x4f localToWorld;
    // The near and far distances of the projection in use.
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

// The device side of a camera's render set-up: the rounded pixel rectangle becomes the render manager's
// current viewport; with kRenderFlagSetViewport the current target is made active (created first when needed)
// and, on the main display, the device viewport set to it; then the device's projection and view.
void SetupCameraDevice(const CameraRenderView& view, int flags);

// The built-in camera, time and screen values shaders read.
void SetCameraShaderValues(const CameraRenderView& view);

// Clears the mask's buffers to the colour, depth 1 and stencil 0 inside the rectangle (rounded to pixels
// and flipped for the device), the scissor on only for the clear.
void ClearPixelRect(uint32_t mask, const ColorRGBAf& color, const Rectf& rect);
