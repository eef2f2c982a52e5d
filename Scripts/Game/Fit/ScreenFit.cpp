/*
 * Fits a scene to the real screen through one shared factor. The fit camera works the factor out
 * from the screen and reference sizes, publishes it as fitScale and builds its projection from
 * projectionScale, which can differ from it. The scaler and the edge anchor read fitScale from the
 * camera component on each update and divide by it to turn pixels into world units. Until the
 * camera has first updated, they see the 1 set by its constructor.
 */
#include "Scripts/Game/Fit/ScreenFit.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/IMGUI/GUI.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <cmath>

namespace FarmGame
{
using VornaEngine::Camera;
using VornaEngine::Vector2;
using VornaEngine::Vector3;

// --- ScreenFitCamera

void ScreenFitCamera::Ctor()
{
    ScriptBehaviour::Ctor();
    fitScale = 1.0f;
    projectionScale = 1.0f;
}

// Mode 0 follows the axis whose size differs more from the reference in pixels, not in proportion.
// For a 1280x720 screen and a 960x640 reference the differences are 320 and 80, so the width
// decides and the factor is 1280 / 960 = 1.333. Modes 1 and 2 tie the factor to the height or the
// width alone. A reference size of 0 that would be divided by gives 1 instead.
float ScreenFitCamera::FitFactor(int32_t mode, float screenWidth, float screenHeight, float refWidth, float refHeight,
                                 float current)
{
    switch (mode)
    {
    case 0:
        if (refWidth == 0.0f || refHeight == 0.0f)
            return 1.0f;
        // A tie takes the height.
        return std::fabs(screenWidth - refWidth) > std::fabs(screenHeight - refHeight) ? screenWidth / refWidth
                                                                                        : screenHeight / refHeight;
    case 1: return refHeight == 0.0f ? 1.0f : screenHeight / refHeight;
    case 2: return refWidth == 0.0f ? 1.0f : screenWidth / refWidth;
    default: return current;
    }
}

// Half the visible width is pixelWidth / 2 / scale units: with 1280 pixels and a scale of 2, m00
// is 0.003125, so x = 320 lands on 1, the right edge. A larger scale therefore shows less of the
// scene.
VornaEngine::Matrix4x4 ScreenFitCamera::Projection(float pixelWidth, float pixelHeight, float nearPlane, float farPlane,
                                                   float scale, bool useTransformScaleFlag)
{
    VornaEngine::Matrix4x4 matrix;
    matrix.m00 = 2.0f / pixelWidth * scale;
    matrix.m11 = 2.0f / pixelHeight * scale;
    matrix.m22 = -2.0f / (farPlane - nearPlane);
    // This shifts the depth range. With clip planes 100 apart, -1 maps view z 0 to -1 and z -100
    // to 1, while 0 centres the range on the camera, from z 50 to z -50.
    matrix.m23 = useTransformScaleFlag ? 0.0f : -1.0f;
    matrix.m33 = 1.0f;
    return matrix;
}

void ScreenFitCamera::UpdateScale()
{
    const float factor = FitFactor(fitMode, float(VornaEngine::Screen::GetWidth()), float(VornaEngine::Screen::GetHeight()),
                                   referenceWidth, referenceHeight, projectionScale);
    fitScale = factor;
    projectionScale = factor;
    // Only projectionScale is divided by the transform's x scale; fitScale keeps the plain factor
    // for the scaler and the anchor. A factor of 1.5 with a scale of 2 gives a projectionScale of
    // 0.75. Without a live transform the projection falls back to 1, whatever the factor.
    if (useTransformScale)
    {
        if (!VornaEngine::Object::IsAlive(scaleTransform))
            projectionScale = 1.0f;
        else
            projectionScale *= 1.0f / scaleTransform->GetLocalScale().x;
    }
}

void ScreenFitCamera::UpdateProjection()
{
    // Must come first, since the projection below is built from the projectionScale it sets.
    UpdateScale();
    Camera* camera = dorvan::NullCheck(targetCamera);
    camera->SetProjectionMatrix(Projection(camera->GetPixelWidth(), camera->GetPixelHeight(),
                                           camera->GetNearClipPlane(), camera->GetFarClipPlane(), projectionScale,
                                           useTransformScale));
}

void ScreenFitCamera::Start()
{
    // Replaces any camera assigned earlier with the one on this object; if there is none, Update
    // does nothing.
    targetCamera = GetComponent<Camera>();
    if (VornaEngine::Object::IsAlive(targetCamera))
        UpdateProjection();
}

// Rebuilding the projection each frame lets it follow changes of screen size, clip planes or fit
// settings.
void ScreenFitCamera::Update()
{
    if (VornaEngine::Object::IsAlive(targetCamera))
        UpdateProjection();
}

void ScreenFitCamera::OnGUI()
{
    if (!showScreenSize)
        return;
    VornaEngine::GUI::Label(VornaEngine::Rect(50.0f, 100.0f, 100.0f, 100.0f),
                            dorvan::Concat(dorvan::NewStringUtf8(Literals::kScreenWidthPrefix),
                                           dorvan::ToString(VornaEngine::Screen::GetWidth())));
    VornaEngine::GUI::Label(VornaEngine::Rect(50.0f, 130.0f, 100.0f, 100.0f),
                            dorvan::Concat(dorvan::NewStringUtf8(Literals::kScreenHeightPrefix),
                                           dorvan::ToString(VornaEngine::Screen::GetHeight())));
}

// --- ScreenFitScaler

void ScreenFitScaler::Ctor()
{
    ScriptBehaviour::Ctor();
    stretchMode = 2;
    fitScale = 1.0f;
    baseScale = Vector3(1.0f, 1.0f, 1.0f);
}

// Dividing by scale cancels the enlargement the projection adds later. In mode 2, a 1280x720 view,
// a 960x640 reference, a base of 1 and a factor of 1.333 give x = 1 and y = 0.844, so an object
// 640 units high becomes 540 units, which the projection shows as 720 pixels. Mode 0 stretches
// only the width and mode 1 only the height.
Vector3 ScreenFitScaler::StretchedScale(int32_t mode, Vector2 view, Vector3 base, Vector2 reference, float scale,
                                        Vector3 current)
{
    switch (mode)
    {
    case 0: return Vector3(view.x * base.x / reference.x / scale, base.y, base.z);
    case 1: return Vector3(base.x, view.y * base.y / reference.y / scale, base.z);
    case 2: return Vector3(view.x * base.x / reference.x / scale, view.y * base.y / reference.y / scale, base.z);
    case 3: return Vector3(view.y * base.x / reference.x / scale, view.y * base.y / reference.y / scale, base.z);
    default: return current;
    }
}

void ScreenFitScaler::Start()
{
    // A camera assigned beforehand skips the whole setup, so fitCamera must then be assigned too,
    // or Update never scales anything.
    if (VornaEngine::Object::IsAlive(targetCamera))
        return;
    targetCamera = Kiru::KiruTools::FindInParents<Camera>(GetGameObject());
    if (VornaEngine::Object::IsAlive(targetCamera))
        fitCamera = targetCamera->GetGameObject()->GetComponent<ScreenFitCamera>();
    GetTransform()->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
    // Read back just after the reset, so the base is 1 on each axis and any scale the object had
    // before is discarded.
    baseScale = GetTransform()->GetLocalScale();
}

void ScreenFitScaler::Update()
{
    if (!GetGameObject()->GetActiveSelf() || !VornaEngine::Object::IsAlive(fitCamera) ||
        !VornaEngine::Object::IsAlive(targetCamera))
        return;
    fitScale = fitCamera->fitScale;
    referenceSize = Vector2(fitCamera->referenceWidth, fitCamera->referenceHeight);
    viewRect = targetCamera->GetPixelRect();
    VornaEngine::Transform* transform = GetTransform();
    // The scale is worked out from baseScale rather than from the current scale, so repeated
    // frames do not multiply up.
    transform->SetLocalScale(StretchedScale(stretchMode, Vector2(viewRect.width, viewRect.height), baseScale,
                                            referenceSize, fitScale, transform->GetLocalScale()));
}

// --- ScreenEdgeAnchor

void ScreenEdgeAnchor::Ctor()
{
    ScriptBehaviour::Ctor();
    fitScale = 1.0f;
}

void ScreenEdgeAnchor::Awake()
{
    m_Transform = GetTransform();
}

// The search goes from an assigned fit camera to the object's parents and then to a scene object
// with a fixed name. It runs only here: if it finds nothing, Update leaves the object in place
// until fitCamera is set from elsewhere.
void ScreenEdgeAnchor::Start()
{
    if (!VornaEngine::Object::IsAlive(fitCamera))
    {
        fitCamera = Kiru::KiruTools::FindInParents<ScreenFitCamera>(GetGameObject());
        if (!VornaEngine::Object::IsAlive(fitCamera))
        {
            VornaEngine::GameObject* holder =
                VornaEngine::GameObject::Find(dorvan::NewStringUtf8(Literals::kFitCameraObject));
            if (VornaEngine::Object::IsAlive(holder))
                fitCamera = holder->GetComponent<ScreenFitCamera>();
        }
    }
    Apply();
}

// Works in local units from the parent's origin, so the parent has to sit at the centre of the
// view for the point to meet the screen's edge. With 1280x720 and a factor of 1.333 the half sizes
// are 480 and 270; side 4 with a shift of (-20, -10) gives (460, 260). The shift is in world units
// and is not divided by the scale.
Vector3 ScreenEdgeAnchor::AnchoredPosition(int32_t anchorSide, float width, float height, float scale, Vector2 shift,
                                           float z)
{
    const float halfWidth = width / 2.0f / scale;
    const float halfHeight = height / 2.0f / scale;
    // Indexed by side, so the order is fixed: clockwise from the bottom left (0) through the top
    // right (4) to the bottom (7), then the centre (8).
    static constexpr int8_t kPoints[9][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {0, 0}};
    if (anchorSide < 0 || anchorSide > 8)
        return Vector3(shift.x, shift.y, 0.0f);
    return Vector3(kPoints[anchorSide][0] * halfWidth + shift.x, kPoints[anchorSide][1] * halfHeight + shift.y, z);
}

void ScreenEdgeAnchor::Apply()
{
    // m_Transform is filled in by Awake, so calling this any earlier has no effect.
    if (!VornaEngine::Object::IsAlive(fitCamera) || fitCamera->projectionScale == 0.0f ||
        !VornaEngine::Object::IsAlive(m_Transform))
        return;
    fitScale = fitCamera->fitScale;
    const float z = m_Transform->GetLocalPosition().z;
    m_Transform->SetLocalPosition(AnchoredPosition(side, float(VornaEngine::Screen::GetWidth()),
                                                   float(VornaEngine::Screen::GetHeight()), fitScale, offset, z));
}

DORVAN_DEFINE_CLASS(ScreenFitCamera, "", "ScreenFitCamera", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ScreenFitCamera::Ctor>();
    c.Field("fitMode", &ScreenFitCamera::fitMode);
    c.Field("fitScale", &ScreenFitCamera::fitScale);
    c.Field("projectionScale", &ScreenFitCamera::projectionScale);
    c.Field("targetCamera", &ScreenFitCamera::targetCamera);
    c.Field("referenceWidth", &ScreenFitCamera::referenceWidth);
    c.Field("referenceHeight", &ScreenFitCamera::referenceHeight);
    c.Field("showScreenSize", &ScreenFitCamera::showScreenSize);
    c.Field("useTransformScale", &ScreenFitCamera::useTransformScale);
    c.Field("scaleTransform", &ScreenFitCamera::scaleTransform);
    c.Method<&ScreenFitCamera::Start>("Start");
    c.Method<&ScreenFitCamera::Update>("Update");
    c.Method<&ScreenFitCamera::OnGUI>("OnGUI");
    c.Method<&ScreenFitCamera::UpdateScale>("UpdateScale");
    c.Method<&ScreenFitCamera::UpdateProjection>("UpdateProjection");
}

DORVAN_DEFINE_CLASS(ScreenFitScaler, "", "ScreenFitScaler", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ScreenFitScaler::Ctor>();
    c.Field("referenceSize", &ScreenFitScaler::referenceSize);
    c.Field("targetCamera", &ScreenFitScaler::targetCamera);
    c.Field("fitCamera", &ScreenFitScaler::fitCamera);
    c.Field("viewRect", &ScreenFitScaler::viewRect);
    c.Field("stretchMode", &ScreenFitScaler::stretchMode);
    c.Field("fitScale", &ScreenFitScaler::fitScale);
    c.Field("baseScale", &ScreenFitScaler::baseScale);
    c.Method<&ScreenFitScaler::Start>("Start");
    c.Method<&ScreenFitScaler::Update>("Update");
}

DORVAN_DEFINE_CLASS(ScreenEdgeAnchor, "", "ScreenEdgeAnchor", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&ScreenEdgeAnchor::Ctor>();
    c.Field("side", &ScreenEdgeAnchor::side);
    c.Field("offset", &ScreenEdgeAnchor::offset);
    c.Field("fitCamera", &ScreenEdgeAnchor::fitCamera);
    // Registered under a name that differs from the member's, so code that looks the field up by
    // name has to use this string.
    c.Field("cachedTransform", &ScreenEdgeAnchor::m_Transform, dorvan::kFieldPrivate);
    c.Field("fitScale", &ScreenEdgeAnchor::fitScale);
    c.Method<&ScreenEdgeAnchor::Awake>("Awake");
    c.Method<&ScreenEdgeAnchor::Start>("Start");
    c.Method<&ScreenEdgeAnchor::Update>("Update");
}
}  // namespace FarmGame
