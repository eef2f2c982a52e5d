#pragma once

// Cameras and lights as scripts configure them; every property is an engine call, value types cross by
// reference.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class RenderTexture;

using TransparencySortMode = int32_t;
using CameraClearFlags = int32_t;

class Camera : public Behaviour
{
    DORVAN_CLASS(Camera)
public:
    float GetFieldOfView();
    void SetFieldOfView(float value);
    float GetNearClipPlane();
    void SetNearClipPlane(float value);
    float GetFarClipPlane();
    void SetFarClipPlane(float value);
    float GetOrthographicSize();
    void SetOrthographicSize(float value);
    bool GetOrthographic();
    void SetOrthographic(bool value);
    TransparencySortMode GetTransparencySortMode();
    void SetTransparencySortMode(TransparencySortMode value);
    float GetDepth();
    void SetDepth(float value);
    int32_t GetCullingMask();
    void SetCullingMask(int32_t value);
    int32_t GetEventMask();
    void SetEventMask(int32_t value);
    CameraClearFlags GetClearFlags();
    void SetClearFlags(CameraClearFlags value);
    void SetBackgroundColor(Color value);
    Rect GetRect();
    void SetRect(Rect value);
    Rect GetPixelRect();
    RenderTexture* GetTargetTexture();
    // The pixel rectangle's size, as the engine answers it (a float).
    float GetPixelWidth();
    float GetPixelHeight();
    void SetProjectionMatrix(Matrix4x4 value);

    Vector3 WorldToScreenPoint(Vector3 position);
    Vector3 WorldToViewportPoint(Vector3 position);
    Vector3 ViewportToWorldPoint(Vector3 position);
    Vector3 ScreenToWorldPoint(Vector3 position);
    Vector3 ScreenToViewportPoint(Vector3 position);
    Ray ScreenPointToRay(Vector3 position);

    // The first enabled camera tagged as the main camera; null when there is none.
    static Camera* GetMain();
    static int32_t GetAllCamerasCount();
    // Fills the array from element 0 and answers the count; a short array raises.
    static int32_t GetAllCameras(dorvan::Array<Camera*>* cameras);
};

class Light : public Behaviour
{
    DORVAN_CLASS(Light)
public:
    Color GetColor();
    void SetColor(Color value);
};
}  // namespace VornaEngine
