#pragma once

// The screen-fit components: the scene is laid out for a reference screen size in pixels.
// ScreenFitCamera gives its camera an orthographic projection in which one world unit is one reference
// pixel times the fit factor; ScreenFitScaler stretches its object to the camera's viewport;
// ScreenEdgeAnchor pins its object to one of nine points of the screen. All three recompute in their
// start and update hooks; a missing camera or fit camera skips the frame's work.

#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace VornaEngine
{
class Camera;
struct Matrix4x4;
}

namespace FarmGame
{
class ScreenFitCamera : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ScreenFitCamera)
public:
    int32_t fitMode;
    float fitScale;
    float projectionScale;
    VornaEngine::Camera* targetCamera;
    float referenceWidth;
    float referenceHeight;
    bool showScreenSize;
    bool useTransformScale;
    VornaEngine::Transform* scaleTransform;

    void Ctor();
    void Start();
    void Update();
    void OnGUI();
    void UpdateScale();
    void UpdateProjection();

    // The factor of a mode for a screen and reference size; `current` for modes other than 0-2.
    static float FitFactor(int32_t mode, float screenWidth, float screenHeight, float referenceWidth,
                           float referenceHeight, float current);
    // The projection for a camera's pixel size, clip planes and factor.
    static VornaEngine::Matrix4x4 Projection(float pixelWidth, float pixelHeight, float nearPlane, float farPlane,
                                             float scale, bool useTransformScale);
};

class ScreenFitScaler : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ScreenFitScaler)
public:
    VornaEngine::Vector2 referenceSize;
    VornaEngine::Camera* targetCamera;
    ScreenFitCamera* fitCamera;
    VornaEngine::Rect viewRect;
    int32_t stretchMode;
    float fitScale;
    VornaEngine::Vector3 baseScale;

    void Ctor();
    void Start();
    void Update();

    // The local scale of a mode; `current` for modes other than 0-3.
    static VornaEngine::Vector3 StretchedScale(int32_t mode, VornaEngine::Vector2 viewSize, VornaEngine::Vector3 base,
                                               VornaEngine::Vector2 reference, float scale, VornaEngine::Vector3 current);
};

class ScreenEdgeAnchor : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ScreenEdgeAnchor)
public:
    int32_t side;
    VornaEngine::Vector2 offset;
    ScreenFitCamera* fitCamera;
    VornaEngine::Transform* m_Transform;
    float fitScale;

    void Ctor();
    void Awake();
    void Start();
    void Update() { Apply(); }
    void Apply();

    // The local position for a side of the screen; z is kept for sides 0-8 and 0 for any other.
    static VornaEngine::Vector3 AnchoredPosition(int32_t side, float screenWidth, float screenHeight, float scale,
                                                 VornaEngine::Vector2 offset, float z);
};
}  // namespace FarmGame
