/*
 * Turns a filled CameraRenderView into device state: viewport, active target, matrices and the
 * built-in values shaders read. The view is read and not changed, while the results go to the
 * global device, the render manager's viewport and the global shader properties. They therefore
 * hold until something sets them again, and have to be set anew for a camera with other values.
 * Clearing is separate and takes its own rectangle.
 */
#include "Runtime/Camera/Rendering/CameraRenderSteps.h"

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
void SetCameraVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    // A name the device's parameter table does not know is skipped without an error, so a misspelt
    // name shows up as a value that is not updated.
    int index = -1;
    if (GetBuiltinParamIndexByName(name, index))
        device.GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetCameraMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (GetBuiltinMatrixParamIndexByName(name, index))
        device.GetBuiltinParamValues().SetMatrixParam(index, value);
}
}

void SetupCameraDevice(const CameraRenderView& view, int flags)
{
    GfxDevice& device = GetGfxDevice();
    const Rectf pixels = RoundRectToPixels(view.pixelRect);
    // Points into the render manager, so these writes change its current viewport directly,
    // whether or not the flag below is set.
    int* viewport = GetRenderManager().GetCurrentViewport();
    viewport[0] = int(pixels.x);
    viewport[1] = int(pixels.y);
    viewport[2] = int(pixels.width);
    viewport[3] = int(pixels.height);
    if ((flags & kRenderFlagSetViewport) != 0)
    {
        RenderTexture* active = RenderTexture::GetActiveIfCreated(view.currentTarget);
        // A view without a cube face carries -1, which becomes face 0 here.
        RenderTexture::SetActive(active, 0, view.cubeFace >= 0 ? view.cubeFace : 0, 1);
        if (view.targetDisplay == 0)
        {
            // The back buffer takes the camera's own rounded rectangle, whereas a texture takes
            // the target's rectangle, flipped to the device's vertical direction. On other
            // displays the target is still made active but the device viewport is left alone.
            if (active == nullptr)
                device.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            else
            {
                const Rectf rect = FlipRectVertically(device, RoundRectToPixels(view.currentTargetRect));
                device.SetViewport(int(rect.x), int(rect.y), int(rect.width), int(rect.height));
            }
        }
    }
    device.SetProjectionMatrix(view.projection);
    device.SetViewMatrix(view.worldToCamera);
}

void ClearPixelRect(uint32_t mask, const ColorRGBAf& color, const Rectf& rect)
{
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    GfxDevice& device = GetGfxDevice();
    const Rectf pixels = FlipRectVertically(device, RoundRectToPixels(rect));
    device.SetScissorRect(int(pixels.x), int(pixels.y), int(pixels.width), int(pixels.height));
    // Measures elapsed time around the clear alone, in nanoseconds, leaving out the scissor calls.
    const auto start = std::chrono::steady_clock::now();
    GraphicsHelper::Clear(mask, rgba, 1.0f, 0);
    device.GetFrameStats().AddClearTime(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    device.DisableScissor();
}

void SetCameraShaderValues(const CameraRenderView& view)
{
    GfxDevice& device = GetGfxDevice();
    const Vector3f& position = view.position;
    SetCameraVector(device, "_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0.0f));
    const Matrix4x4f& worldToLocal = view.worldToLocal;
    const Matrix4x4f& localToWorld = view.localToWorld;
    SetCameraMatrix(device, "_WorldToCamera", worldToLocal);
    SetCameraMatrix(device, "_CameraToWorld", localToWorld);
    Matrix4x4f flipY, reflection;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    // Combines the camera's matrix with a mirror of the y axis; with an identity camera matrix the
    // result is just the mirror. It goes to the global properties as 16 floats, not through the
    // built-in parameters used above.
    MultiplyMatrices4x4(localToWorld, flipY, reflection);
    Prismel::GetGlobalProperties().SetArray(FastPropertyName("_Reflection"), 16, reflection.m_Data);

    const TimeManager* time = GetTimeManager();
    // Without a time manager the time is 0. At t = 10 the vector below is (0.5, 10, 20, 30).
    const float t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    SetCameraVector(device, "_Time", Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t));
    SetCameraVector(device, "_SinTime",
                    Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    SetCameraVector(device, "_CosTime",
                    Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    const float pi = 3.14159265358979f;
    // The remainder keeps the components below pi however long the level runs: t = 4 gives about
    // 0.858, 1.717, 2.575 and 0.292.
    SetCameraVector(device, "_PiTime",
                    Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi),
                             std::fmod(4.0f * t, pi)));
    // The lower bound also keeps the reciprocals finite: a delta of 0 becomes 0.005 with
    // reciprocal 200, and a one-second hitch becomes 0.2 with reciprocal 5.
    const float dt = std::clamp(time != nullptr ? time->GetDeltaTime() : 0.0f, 0.005f, 0.2f);
    const float sdt = std::clamp(time != nullptr ? time->GetSmoothDeltaTime() : 0.0f, 0.005f, 0.2f);
    SetCameraVector(device, "vorna_DeltaTime", Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));

    // Both distances are divisors below, so the view must arrive with nonzero planes; its default
    // of 0 is not usable here.
    const float nearPlane = view.nearPlane, farPlane = view.farPlane;
    SetCameraVector(device, "_ProjectionParams",
                    Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, 1.0f / farPlane));
    const Rectf& pixels = view.pixelRect;
    const float w = pixels.width, h = pixels.height;
    // The last two components are one plus the size of a pixel: a width of 100 gives 1.01. An
    // empty rectangle gives 1 instead of dividing by zero.
    SetCameraVector(device, "_ScreenParams",
                    Vector4f(w, h, w > 0.0f ? 1.0f + 1.0f / w : 1.0f, h > 0.0f ? 1.0f + 1.0f / h : 1.0f));
    // For near 0.5 and far 100 the ratio is 200 and the vector is (-199, 200, -1.99, 2). Then 1 /
    // (x * depth + y) gives 0.005 at depth 0 and 1 at depth 1, the distance as a fraction of the
    // far plane.
    const float ratio = farPlane / nearPlane;
    SetCameraVector(device, "_ZBufferParams",
                    Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / farPlane, ratio / farPlane));
    // The constant is (0.5 + 0.055) / 1.055, so the power is the sRGB decoding of 0.5, about
    // 0.214. In gamma space the grey stays 0.5.
    const float grey = IsLinearColorSpace() ? std::pow(0.52606636f, 2.4f) : 0.5f;
    SetCameraVector(device, "vorna_ColorSpaceGrey", Vector4f(grey, grey, grey, 0.5f));
}
