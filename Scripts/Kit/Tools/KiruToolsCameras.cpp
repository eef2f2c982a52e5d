// KiruTools' cameras: the camera that renders a layer, the screen's size and a camera's view sides and
// corners.

#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <cmath>

namespace Kiru
{
using VornaEngine::Camera;
using EngineObject = VornaEngine::Object;

// Picks a camera for a layer by widening the search from event cameras to the main camera to the
// full list, and computes four points on a slice of a camera's view. The GetSides and
// GetWorldCorners overloads all go through ViewPoints, whose flag chooses edge middles or corners.
// Overloads without a depth pass NaN, which ViewPoints replaces. The points live in s_SharedSides,
// so a caller that needs two results at once must copy the first before asking for the second.
Camera* KiruTools::FindCameraForLayer(int32_t layer)
{
    // Masking the shift count to 0..31 and shifting an unsigned one keeps the shift defined for
    // any layer: 5 gives 32, 33 wraps to bit 1, and -1 gives bit 31.
    const int32_t mask = static_cast<int32_t>(1u << (static_cast<uint32_t>(layer) & 31u));
    if (UICamera* eventCamera = UICamera::FindCameraForLayer(layer))
        return eventCamera->GetCachedCamera();
    Camera* main = Camera::GetMain();
    if (EngineObject::IsAlive(main) && (main->GetCullingMask() & mask) != 0)
        return main;
    const int32_t count = Camera::GetAllCamerasCount();
    if (count <= 0)
        return nullptr;
    auto* cameras = dorvan::NewArrayOf<Camera*>(static_cast<size_t>(count));
    const int32_t filled = Camera::GetAllCameras(cameras);
    // Two limits, because only the first filled slots were written and the array has just count
    // slots.
    for (int32_t i = 0; i < filled && i < count; ++i)
    {
        Camera* camera = (*cameras)[static_cast<size_t>(i)];
        if (EngineObject::IsAlive(camera) && camera->GetEnabled() && (camera->GetCullingMask() & mask) != 0)
            return camera;
    }
    return nullptr;
}

VornaEngine::Vector2 KiruTools::GetScreenSize()
{
    return VornaEngine::Vector2(static_cast<float>(VornaEngine::Screen::GetWidth()),
                                static_cast<float>(VornaEngine::Screen::GetHeight()));
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::ViewPoints(Camera* camera, float depth, Transform* relativeTo, bool corners)
{
    dorvan::NullCheck(camera);
    // NaN is unequal even to itself, so it has to be tested with isnan. Clip planes at 1 and 101
    // give depth 51.
    if (std::isnan(depth))
        depth = (camera->GetNearClipPlane() + camera->GetFarClipPlane()) * 0.5f;
    if (s_SharedSides == nullptr)
        s_SharedSides = dorvan::NewArrayOf<Vector3>(4);
    Vector3* points = s_SharedSides->Data();
    if (camera->GetOrthographic())
    {
        const float size = camera->GetOrthographicSize();
        const VornaEngine::Rect rect = camera->GetRect();
        const VornaEngine::Vector2 screen = GetScreenSize();
        // The orthographic size is half the view's height, so the width follows from the pixel
        // shape of the camera's part of the screen. A 1600 × 800 screen with a rect of 0.5 × 1
        // gives aspect 2 × 0.5 = 1, and size 5 then spans -5 to 5 both ways.
        const float aspect = (screen.x / screen.y) * (rect.width / rect.height);
        const float x0 = -size * aspect, x1 = size * aspect, y0 = -size, y1 = size;
        const float sides[4][2] = {{x0, 0.0f}, {0.0f, y1}, {x1, 0.0f}, {0.0f, y0}};
        const float cornerPoints[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        Transform* transform = camera->GetTransform();
        const VornaEngine::Quaternion rotation = transform->GetRotation();
        const Vector3 position = transform->GetPosition();
        for (int i = 0; i < 4; ++i)
        {
            const float* xy = corners ? cornerPoints[i] : sides[i];
            // The offsets are in the camera's own axes, so they are rotated before the position is
            // added. The camera's scale is left out.
            points[i] = rotation * Vector3(xy[0], xy[1], depth) + position;
        }
    }
    else
    {
        // Viewport coordinates run from 0 to 1 whatever the screen size, with depth as the
        // distance from the camera, so perspective widening is left to ViewportToWorldPoint.
        const float sides[4][2] = {{0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.0f}};
        const float cornerPoints[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int i = 0; i < 4; ++i)
        {
            const float* uv = corners ? cornerPoints[i] : sides[i];
            points[i] = camera->ViewportToWorldPoint(Vector3(uv[0], uv[1], depth));
        }
    }
    // The points are in world space up to here and are converted in place. Without a live
    // relativeTo they stay in world space.
    if (EngineObject::IsAlive(relativeTo))
        for (int i = 0; i < 4; ++i)
            points[i] = relativeTo->InverseTransformPoint(points[i]);
    return s_SharedSides;
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::GetSides(Camera* camera, float depth, Transform* relativeTo)
{
    return ViewPoints(camera, depth, relativeTo, false);
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::GetSides(Camera* camera)
{
    return ViewPoints(camera, std::nanf(""), nullptr, false);
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::GetWorldCorners(Camera* camera, float depth, Transform* relativeTo)
{
    return ViewPoints(camera, depth, relativeTo, true);
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::GetWorldCorners(Camera* camera)
{
    return ViewPoints(camera, std::nanf(""), nullptr, true);
}
}  // namespace Kiru
