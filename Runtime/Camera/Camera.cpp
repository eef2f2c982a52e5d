/*
 * Turns a camera's settings, transform and target into matrices and a pixel rectangle, and
 * converts points between world, camera, screen and viewport space with them. The lens setters and
 * the transform message only raise dirty flags; the matrix getters rebuild on demand, with
 * world-to-clip built from the other two. Viewport and target changes run through ResetAspect,
 * because the aspect ratio comes from the pixel rectangle and feeds the projection. Changes of
 * depth or target also remove the camera from the render manager and add it again. Code that
 * writes the fields directly, such as loading or resetting, has to mark the matrices dirty itself.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/IntermediateRenderer.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kClearSettingsMetaFlags = 2048;
constexpr float kMinPerspectiveNear = 0.01f;
// Smallest gap CheckConsistency leaves between near and far, so that the depth range the
// projection divides by cannot be zero.
constexpr float kMinClipSpan = 0.01f;
// Normalized depth, between -1 and 1, at which ScreenToWorldPoint unprojects. The exact value does
// not decide the answer, since the point found there is moved to the requested distance
// afterwards.
constexpr float kUnprojectDepth = 0.95f;
}

// Being constinit, the slot is ready before any dynamic initializer runs, so start-up order cannot
// matter to whoever fills it.
constinit InstallSlot<DisplayCountSource> gDisplayCountSource;

Camera::Camera(MemoryLabel label)
    : Behaviour(label), m_IntermediateRenderers(std::make_unique<IntermediateRendererList>()),
      m_ImageFilters(std::make_unique<ImageFilters>())
{
    // Without a device the surfaces keep their null initializers, and GetCameraTargetRect then
    // falls back to the window rectangle.
    if (IsGfxDevicePresent())
    {
        GfxDevice& device = GetGfxDevice();
        m_TargetColors[0] = device.GetBackBufferColorSurface();
        m_TargetDepth = device.GetBackBufferDepthSurface();
    }
    // These identities are placeholders: the dirty flags start out true, so the first getter call
    // replaces the view, projection and world-to-clip matrices.
    m_WorldToCamera.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldToClip.SetIdentity();
    m_CullingProjection.SetIdentity();
}

// Defined here rather than in the header because the unique_ptr members need the complete types to
// delete, and the header only forward-declares them.
Camera::~Camera() = default;

void Camera::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Camera::RegisterClass, &Camera::InitializeClass, nullptr, &Camera::CleanupClass);
}

void Camera::RegisterClass()
{
    RegisterClassAfterBase<Camera, Behaviour>(&ProduceObjectOfClass<Camera>, false);
}

void Camera::InitializeClass()
{
    // The second name must stay the same as the one TransferFields uses for m_Orthographic.
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    RegisterMessageCallback(kClassID, kTransformChanged, &Camera::OnTransformChangedMessage, kMessageParameterInt);
}

void Camera::CleanupClass()
{
    ImageFilters::CleanupClass();
}

// Moving the transform changes only the view and the product built from it, so the projection
// stays cached. The unchecked cast relies on the callback being registered under this class's ID.
void Camera::OnTransformChangedMessage(Object* receiver, int, MessageData&)
{
    auto* camera = static_cast<Camera*>(receiver);
    camera->m_DirtyWorldToCamera = true;
    camera->m_DirtyWorldToClip = true;
}

IMPLEMENT_OBJECT_TRANSFER(Camera)

template<class TransferFunction>
void Camera::TransferFields(TransferFunction& transfer)
{
    // The order, names and alignment points here define the stored layout. The aspect, the dirty
    // flags and explicit matrices are not part of it, which is why PostLoad rebuilds derived
    // state.
    Behaviour::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", kClearSettingsMetaFlags);
    SerializedColorRGBA background{m_BackGroundColor};
    transfer.Transfer(background, "m_BackGroundColor", kClearSettingsMetaFlags);
    SerializedRect viewport{m_NormalizedViewPortRect};
    transfer.Transfer(viewport, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kClearSettingsMetaFlags);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    SerializedBitField cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    // One alignment covers the two bools before it, so they must stay together ahead of the float
    // that follows.
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

void Camera::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_RenderingPath = -1;
    m_TargetTexture = PPtr<RenderTexture>();
    m_TargetDisplay = 0;
    m_HDR = false;
    // The lens fields above were assigned without their setters, so the cached matrices would
    // otherwise still show the old values.
    MarkMatricesDirty();
}

void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Keeps the path to the values the header defines, -1 for the player settings and 0 to 2 for a
    // fixed path; a stored 7 becomes 2.
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 2);
    // A perspective projection needs a near distance above zero, while an orthographic one may
    // start at or behind the camera. Near is corrected first because the far limit builds on it: a
    // perspective camera with near 0 and far 0 ends with 0.01 and 0.02.
    if (!m_Orthographic && m_NearClip < kMinPerspectiveNear)
        m_NearClip = kMinPerspectiveNear;
    if (m_FarClip < m_NearClip + kMinClipSpan)
        m_FarClip = m_NearClip + kMinClipSpan;
}

void Camera::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // A camera already in the manager was added with its earlier depth and target, so it is taken
    // out and added again with the loaded ones.
    if ((awakeMode & 1) == 0 && IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(*this);
        GetRenderManager().AddCamera(*this);
    }
    MarkMatricesDirty();
    ResetAspect();
    if (m_HDR)
        CheckHDRSupport();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(*this);
    ResetAspect();
    // With no source installed the count is 1, so display 0 passes and a camera aimed at display 1
    // is disabled.
    DisplayCountSource* displays = gDisplayCountSource.Get();
    if (m_TargetDisplay >= (displays != nullptr ? displays() : 1))
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    // Goes through the pointer because the render manager may already be gone when a camera is
    // removed; there is then nothing to leave.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(*this);
}

void Camera::ClearIntermediateRenderers()
{
    m_IntermediateRenderers->Clear(0);
}

void Camera::MarkMatricesDirty()
{
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = true;
}

// Stores the value as given, without the limits of CheckConsistency. While an explicit projection
// is set, the new angle shows only after ResetProjectionMatrix.
void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

// The near distance matters even under an explicit projection: CalculateProjectionWithNear scales
// from it and ScreenPointToRay starts its rays there.
void Camera::SetNearClipPlane(float value)
{
    m_NearClip = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetFarClipPlane(float value)
{
    m_FarClip = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

// The size is half the visible height, so 5 shows 10 world units from bottom to top.
void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

// Clearing m_ImplicitAspect makes the value stick: later viewport, target or load changes call
// ResetAspect, which then returns without touching it.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::ResetAspect()
{
    if (!m_ImplicitAspect)
        return;
    // Only the proportions count here, so the window offset is left out. The left half of a 1920
    // by 1080 target gives 960 / 1080, about 0.89; a rectangle of zero height gives 1 instead of
    // dividing by zero.
    const Rectf rect = GetPixelRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    ResetAspect();
}

void Camera::SetDepth(float depth)
{
    // Stored before the camera is added again, so that the manager sees the new depth.
    m_Depth = depth;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled())
    {
        GetRenderManager().RemoveCamera(*this);
        GetRenderManager().AddCamera(*this);
    }
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    // A null texture means the back buffer. With no device either, one null colour surface and a
    // null depth surface are passed on.
    if (texture != nullptr)
    {
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
    }
    else if (IsGfxDevicePresent())
    {
        GfxDevice& device = GetGfxDevice();
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
    }
    SetTargetBuffers(1, &color, depth, texture);
}

// The colors array must hold at least the clamped number of handles and must not be m_TargetColors
// itself, which is cleared before the copy.
void Camera::SetTargetBuffers(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              RenderTexture* texture)
{
    colorCount = std::clamp(colorCount, 0, 4);
    const int textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    const bool sameSurfaces = colorCount == m_TargetColorCount && depth == m_TargetDepth &&
                              std::equal(colors, colors + colorCount, m_TargetColors);
    // Only an unchanged back-buffer target is skipped. Setting the same render texture again goes
    // through everything below, including a fresh aspect.
    if (texture == nullptr && sameSurfaces && m_TargetTexture.GetInstanceID() == textureID)
        return;
    m_TargetTexture = PPtr<RenderTexture>(textureID);
    // Clears all four slots first so that none outlives its target: going from three surfaces to
    // one leaves slots 1 to 3 null.
    std::fill(m_TargetColors, m_TargetColors + 4, nullptr);
    std::copy(colors, colors + colorCount, m_TargetColors);
    m_TargetColorCount = colorCount;
    m_TargetDepth = depth;
    // Has to follow the assignments above, since the pixel rectangle is measured from the new
    // texture or surface.
    ResetAspect();
    if (IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(*this);
        GetRenderManager().AddCamera(*this);
    }
}

RenderTexture* Camera::GetCurrentTargetTexture() const
{
    return PPtr<RenderTexture>::Resolve(m_CurrentTargetTexture);
}

void Camera::SetCurrentTargetTexture(RenderTexture* texture)
{
    // Kept as an instance ID rather than a pointer, with 0 for none, and resolved again at each
    // read.
    m_CurrentTargetTexture = texture != nullptr ? texture->GetInstanceID() : 0;
}

Rectf Camera::GetCurrentTargetRect() const
{
    RenderTexture* current = GetCurrentTargetTexture();
    // An intermediate is covered whole, without the normalized viewport: a 512 by 512 filter
    // texture gives (0, 0, 512, 512) even for a camera that fills half its target.
    if (current != nullptr && current->GetInstanceID() != m_TargetTexture.GetInstanceID())
        return Rectf(0.0f, 0.0f, static_cast<float>(current->GetDataWidth()), static_cast<float>(current->GetDataHeight()));
    return GetPixelRect();
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    m_ImageFilters->AddImageFilter(filter);
}

void Camera::RemoveImageFilter(int behaviourID, void (*callback)(Object*, Object*, Object*))
{
    m_ImageFilters->RemoveImageFilter(behaviourID, callback);
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
    // Zeros here mean the depth row does not depend on x or y, so the near plane is not tilted. A
    // matrix with a tilted near plane leaves the stored culling projection and its flag as they
    // were.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_CullingProjection = matrix;
        m_ImplicitCullingProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    // The dirty flags are needed as well, because m_Projection still holds the explicit matrix
    // until the next rebuild.
    m_ImplicitProjection = m_ImplicitCullingProjection = true;
    m_DirtyProjection = m_DirtyWorldToClip = true;
}

Matrix4x4f Camera::CalculateProjectionMatrix(float nearPlane, float farPlane) const
{
    Matrix4x4f result;
    // The aspect widens only the horizontal extent: size 5 with aspect 2 spans -10 to 10 across
    // and -5 to 5 up.
    if (m_Orthographic)
        result.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                        m_OrthographicSize, nearPlane, farPlane);
    else
        result.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, farPlane);
    return result;
}

Matrix4x4f Camera::CalculateProjectionWithNear(float nearPlane) const
{
    if (m_ImplicitCullingProjection)
        return CalculateProjectionMatrix(nearPlane, m_FarClip);
    // Frustum edges of the stored projection at its own near distance, scaled to the new one.
    const Matrix4x4f& p = m_CullingProjection;
    // A zero at (3, 2) means there is no perspective divide, so no frustum to scale; the other
    // tests prevent divisions by zero or by a near distance that has no meaning here. These cases
    // use the camera's own lens settings.
    if (p.Get(3, 2) == 0.0f || p.Get(0, 0) == 0.0f || p.Get(1, 1) == 0.0f || m_NearClip <= 0.0f)
        return CalculateProjectionMatrix(nearPlane, m_FarClip);
    Matrix4x4f result;
    const float n = m_NearClip;
    // At distance n the clip edges satisfy x * p00 / n - p02 = -1 or 1, which is solved for x
    // here. With p00 = 1, p02 = 0 and n = 0.3 the edges are -0.3 and 0.3; a new near distance of 3
    // scales them by 10 to -3 and 3, keeping the same viewing angles.
    const float left = n * (p.Get(0, 2) - 1.0f) / p.Get(0, 0);
    const float right = n * (p.Get(0, 2) + 1.0f) / p.Get(0, 0);
    const float bottom = n * (p.Get(1, 2) - 1.0f) / p.Get(1, 1);
    const float top = n * (p.Get(1, 2) + 1.0f) / p.Get(1, 1);
    const float scale = nearPlane / n;
    result.SetFrustum(left * scale, right * scale, top * scale, bottom * scale, nearPlane, m_FarClip);
    return result;
}

void Camera::GetProjectionNearAndFar(float& nearPlane, float& farPlane)
{
    // The clip planes are the answer for each early return below, and for a side whose plane
    // normal has zero length.
    nearPlane = m_NearClip;
    farPlane = m_FarClip;
    if (m_ImplicitProjection)
        return;
    const Matrix4x4f& p = GetProjectionMatrix();
    // An off-diagonal entry in the upper 3x3 part means a skewed or off-centre projection, which
    // keeps the clip planes.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && p.Get(row, column) != 0.0f)
                return;
    // The near plane is row 3 + row 2 of the projection, the far plane row 3 - row 2.
    const Vector3f nearNormal(p.Get(3, 0) + p.Get(2, 0), p.Get(3, 1) + p.Get(2, 1), p.Get(3, 2) + p.Get(2, 2));
    const Vector3f farNormal(p.Get(3, 0) - p.Get(2, 0), p.Get(3, 1) - p.Get(2, 1), p.Get(3, 2) - p.Get(2, 2));
    const float nearLength = Magnitude(nearNormal), farLength = Magnitude(farNormal);
    // Dividing by the normal's length turns the plane offset into a distance. A perspective matrix
    // for near 1 and far 3 has -2 and -3 in row 2 and -1 and 0 in row 3, so near is -(0 - 3) / 3 =
    // 1 and far is (0 + 3) / 1 = 3.
    if (nearLength > 0.0f)
        nearPlane = -(p.Get(3, 3) + p.Get(2, 3)) / nearLength;
    if (farLength > 0.0f)
        farPlane = (p.Get(3, 3) - p.Get(2, 3)) / farLength;
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_ImplicitProjection && m_DirtyProjection)
    {
        m_Projection = CalculateProjectionMatrix(m_NearClip, m_FarClip);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

const Matrix4x4f& Camera::GetCullingProjectionMatrix()
{
    return m_ImplicitCullingProjection ? GetProjectionMatrix() : m_CullingProjection;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_ImplicitWorldToCamera && m_DirtyWorldToCamera)
    {
        Matrix4x4f flip;
        // The camera faces along its transform's positive z, while the projection looks down
        // negative z. A point 5 units ahead therefore gets z = -5, which the conversions negate
        // again to report distances.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        GameObject* gameObject = GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        Matrix4x4f worldToLocal;
        // Leaving out the scale keeps a scaled game object from stretching the image and
        // camera-space distances.
        if (transform != nullptr)
            worldToLocal = transform->GetWorldToLocalMatrixNoScale();
        else
            worldToLocal.SetIdentity();
        MultiplyMatrices4x4(flip, worldToLocal, m_WorldToCamera);
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    Matrix4x4f result;
    Matrix4x4f::Invert(GetWorldToCameraMatrix(), result);
    return result;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    // GetProjectionMatrix and GetWorldToCameraMatrix clear their own flags when called alone, so
    // m_DirtyWorldToClip must record separately that the product is still old.
    if (m_DirtyWorldToClip || m_DirtyProjection || m_DirtyWorldToCamera)
    {
        const Matrix4x4f projection = GetProjectionMatrix();
        const Matrix4x4f view = GetWorldToCameraMatrix();
        MultiplyMatrices4x4(projection, view, m_WorldToClip);
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

Vector3f Camera::GetPosition() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Rectf Camera::GetCameraTargetRect(bool ignoreWindowOffset) const
{
    // The sources are tried in order: the target texture, then the size the device reports for the
    // first colour surface, then the window.
    if (RenderTexture* texture = m_TargetTexture)
        return Rectf(0.0f, 0.0f, static_cast<float>(texture->GetDataWidth()),
                     static_cast<float>(texture->GetDataHeight()));
    // The back buffer gives no size of its own: the device's back-buffer record is handed the displayed
    // buffer around each present, and cameras take their aspect from it when the present puts the window
    // rectangle back. Cameras on the back buffer measure themselves by the window rectangle.
    int width = 0, height = 0;
    if (m_TargetColorCount > 0 && m_TargetColors[0] != nullptr && IsGfxDevicePresent() &&
        GetGfxDevice().GetRenderSurfaceSize(m_TargetColors[0], width, height))
        return Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    Rectf window = GetRenderManager().GetWindowRect();
    if (ignoreWindowOffset)
        window.x = window.y = 0.0f;
    return window;
}

Rectf Camera::GetPixelRect(bool ignoreWindowOffset) const
{
    const Rectf target = GetCameraTargetRect(ignoreWindowOffset);
    const Rectf& n = m_NormalizedViewPortRect;
    float left = target.x + n.x * target.width;
    float bottom = target.y + n.y * target.height;
    // The far edges are taken from the unclamped near edges, so a viewport that overhangs is cut
    // rather than shifted. With x = -0.5 and width 1 on an 800 pixel target, the edges -400 and
    // 400 become 0 and 400.
    float right = left + n.width * target.width;
    float top = bottom + n.height * target.height;
    left = std::clamp(left, target.x, target.GetXMax());
    right = std::clamp(right, target.x, target.GetXMax());
    bottom = std::clamp(bottom, target.y, target.GetYMax());
    top = std::clamp(top, target.y, target.GetYMax());
    // A negative normalized width or height would put the edges in reverse order; the result is
    // then empty instead of negative.
    return Rectf(left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom));
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok)
{
    const Matrix4x4f& m = GetWorldToClipMatrix();
    const float clipX = m.Get(0, 0) * point.x + m.Get(0, 1) * point.y + m.Get(0, 2) * point.z + m.Get(0, 3);
    const float clipY = m.Get(1, 0) * point.x + m.Get(1, 1) * point.y + m.Get(1, 2) * point.z + m.Get(1, 3);
    const float clipW = m.Get(3, 0) * point.x + m.Get(3, 1) * point.y + m.Get(3, 2) * point.z + m.Get(3, 3);
    // Under perspective, w is zero for points in the camera's own plane, which have no screen
    // position.
    if (std::abs(clipW) <= 1e-7f)
    {
        if (ok != nullptr)
            *ok = false;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    // ScreenToWorldPoint rounds the rectangle the same way, and the two must agree for a point to
    // survive the round trip.
    const Rectf rect = RoundRectToPixels(GetPixelRect(true));
    const Vector3f inCamera = GetWorldToCameraMatrix().MultiplyPoint3(point);
    if (ok != nullptr)
        *ok = true;
    // Maps -1..1 onto the rectangle: a centred point in one starting at 100 and 800 wide lands at
    // 500. The z is the distance along the view direction, so a point behind a perspective camera
    // still reports ok but has a negative z.
    return Vector3f(rect.x + (clipX / clipW + 1.0f) * rect.width * 0.5f,
                    rect.y + (clipY / clipW + 1.0f) * rect.height * 0.5f, -inCamera.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect(true);
    // Positions outside the rectangle give values outside 0..1, with no clamping; an empty
    // rectangle gives 0. The distance in z passes through unchanged.
    return Vector3f(rect.width != 0.0f ? (point.x - rect.x) / rect.width : 0.0f,
                    rect.height != 0.0f ? (point.y - rect.y) / rect.height : 0.0f, point.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point)
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point, bool* failed)
{
    // Set to failure up front so that both early returns report it; it is cleared only after the
    // last check.
    if (failed != nullptr)
        *failed = true;
    const Rectf rect = RoundRectToPixels(GetPixelRect(true));
    Matrix4x4f inverse;
    Matrix4x4f::Invert(GetWorldToClipMatrix(), inverse);
    const float x = rect.width != 0.0f ? (point.x - rect.x) * 2.0f / rect.width - 1.0f : 0.0f;
    const float y = rect.height != 0.0f ? (point.y - rect.y) * 2.0f / rect.height - 1.0f : 0.0f;
    const float in[4] = {x, y, kUnprojectDepth, 1.0f};
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = inverse.Get(r, 0) * in[0] + inverse.Get(r, 1) * in[1] + inverse.Get(r, 2) * in[2] + inverse.Get(r, 3);
    if (std::abs(out[3]) < 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f onPlane(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
    const Vector3f position = GetPosition();
    const Vector3f forward = GetCameraToWorldMatrix().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
    const Vector3f d = onPlane - position;
    // Distance of the unprojected point in front of the camera, measured along the view direction
    // and not along the ray through the pixel. The requested point.z is measured the same way.
    const float along = d.x * forward.x + d.y * forward.y + d.z * forward.z;
    if (std::abs(along) < 1e-6f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (failed != nullptr)
        *failed = false;
    // An inverse with bottom row (0, 0, 0, 1) involves no perspective divide. Testing the matrix
    // instead of m_Orthographic also covers explicit projections.
    const bool orthographic = inverse.Get(3, 0) == 0.0f && inverse.Get(3, 1) == 0.0f && inverse.Get(3, 2) == 0.0f &&
                              inverse.Get(3, 3) == 1.0f;
    // Parallel rays keep their sideways position, so the point slides along forward: found at 8
    // and wanted at 3, it moves back by 5. Under perspective the offset from the camera is scaled
    // instead: found at 4 and wanted at 2, it is halved.
    if (orthographic)
        return onPlane - forward * (along - point.z);
    return position + d * (point.z / along);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point)
{
    const Rectf rect = GetPixelRect(true);
    return ScreenToWorldPoint(Vector3f(rect.x + point.x * rect.width, rect.y + point.y * rect.height, point.z));
}

Ray Camera::ScreenPointToRay(const Vector2f& point)
{
    Ray ray;
    bool failed = false;
    const Vector3f origin = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip), &failed);
    if (failed)
    {
        // A pixel that cannot be unprojected still yields a usable ray, from the camera's position
        // along world z.
        ray.m_Origin = GetPosition();
        ray.m_Direction = Vector3f(0.0f, 0.0f, 1.0f);
        return ray;
    }
    ray.m_Origin = origin;
    if (m_Orthographic)
    {
        ray.m_Direction = GetCameraToWorldMatrix().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
    }
    else
    {
        // A second point on the same pixel, 1000 units deeper, gives the direction; its distance
        // has no other meaning because the difference is normalized.
        const Vector3f far = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip + 1000.0f));
        const Vector3f d = far - origin;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ray.m_Direction = length > 0.0f ? d * (1.0f / length) : Vector3f(0.0f, 0.0f, 1.0f);
    }
    return ray;
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point)
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert(GetProjectionMatrix(), inverse);
    const float in[4] = {point.x * 2.0f - 1.0f, point.y * 2.0f - 1.0f, 2.0f * (point.z - m_NearClip) / m_FarClip - 1.0f,
                         1.0f};
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = inverse.Get(r, 0) * in[0] + inverse.Get(r, 1) * in[1] + inverse.Get(r, 2) * in[2] + inverse.Get(r, 3);
    const float w = out[3];
    // With w near zero the divide is impossible, so x and y become 0 while the caller's z is kept.
    if (std::abs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, point.z);
    return Vector3f(out[0] / w, out[1] / w, point.z);
}

float Camera::GetFarPlaneWorldWidth()
{
    const Rectf rect = GetPixelRect(true);
    // Both corners lie at the same view distance, so their separation is the visible width there:
    // a 90 degree field of view with aspect 1 and far 1000 gives about 2000. If neither corner can
    // be unprojected, both are zero and so is the width.
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    const Vector3f d = right - left;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
