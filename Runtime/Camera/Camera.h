#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ImageFilters;
class IntermediateRendererList;
class Material;
class RenderTexture;
class Shader;
struct CullResults;
struct SceneCullingParameters;
struct ImageFilter;

// The component that turns the scene into an image: its view, projection, viewport inside its target,
// clear settings and the layers it sees. It joins the render manager's camera lists while enabled.
// The number of displays the platform drives, from the shell while its displays exist; a camera whose
// target display is not below it disables itself when added. Without a source only the main display counts.
using DisplayCountSource = size_t();
extern InstallSlot<DisplayCountSource> gDisplayCountSource;

class Camera : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Camera)

    enum ClearFlags
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4,
    };

    explicit Camera(MemoryLabel label);
    ~Camera() override;

    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    // Setters.
    void SetFieldOfView(float degrees);
    void SetNearClipPlane(float value);
    void SetFarClipPlane(float value);
    void SetOrthographicSize(float value);
    void SetOrthographic(bool value);
    void SetAspect(float aspect);
    void ResetAspect();
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetDepth(float depth);
    void SetOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    void SetTargetTexture(RenderTexture* texture);

    float GetFieldOfView() const { return m_FieldOfView; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetAspect() const { return m_Aspect; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    float GetDepth() const { return m_Depth; }
    // The stored path: -1 takes the player settings' (GetRenderingPath gives the one drawn with).
    int GetStoredRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int value) { m_RenderingPath = value; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool value) { m_HDR = value; }
    uint32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(uint32_t display) { m_TargetDisplay = display; }
    PPtr<RenderTexture> GetTargetTexture() const { return m_TargetTexture; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }

    // Matrices.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    const Matrix4x4f& GetProjectionMatrix();
    const Matrix4x4f& GetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    const Matrix4x4f& GetWorldToClipMatrix();
    const Matrix4x4f& GetCullingProjectionMatrix();
    bool IsImplicitWorldToCamera() const { return m_ImplicitWorldToCamera; }
    Vector3f GetPosition() const;
    Matrix4x4f CalculateProjectionMatrix(float nearPlane, float farPlane) const;
    // The projection with another near distance and the camera's far: from the field of view or
    // orthographic size while the culling projection is implicit, else the stored culling projection's
    // frustum edges scaled to the new near distance.
    Matrix4x4f CalculateProjectionWithNear(float nearPlane) const;
    // The near and far distances of the projection in use: the clip planes, or for an explicit projection
    // without skew the distances of its near and far planes.
    void GetProjectionNearAndFar(float& nearPlane, float& farPlane);
    void MarkMatricesDirty();

    // Rectangles in pixels, origin at the bottom left.
    Rectf GetPixelRect(bool ignoreWindowOffset = false) const;
    Rectf GetCameraTargetRect(bool ignoreWindowOffset) const;

    // Conversions; a failed projection gives (0, 0, 0).
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr);
    Vector3f WorldToViewportPoint(const Vector3f& point);
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    // (0, 0, 0) when the point cannot be unprojected; failed, when given, tells that case apart.
    Vector3f ScreenToWorldPoint(const Vector3f& point, bool* failed = nullptr);
    Vector3f ViewportToWorldPoint(const Vector3f& point);
    Ray ScreenPointToRay(const Vector2f& point);
    // x and y from 0..1 to camera space at depth z through the inverse projection.
    Vector3f ViewportToCameraPoint(const Vector3f& point);
    // The world distance between the pixel rectangle's bottom corners at the far distance.
    float GetFarPlaneWorldWidth();

    // 0 sorts transparent objects by the projection, 1 by perspective distance, 2 by orthographic depth.
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    // The camera textures the deferred lighting loop leaves behind for this camera: bit 0 its depth
    // texture with the objects the loop does not light drawn in, bit 1 the combined depth-normals texture
    // ("_CameraDepthNormalsTexture"). Not stored; 0 unless set.
    enum { kDepthTextureModeDepth = 1, kDepthTextureModeDepthNormals = 2 };
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    // World units per second: the change of position since the camera's previous render times the
    // frame's inverse delta time, taken when it starts rendering (zero on its first render).
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // Where the camera draws without an intermediate: up to four colour surfaces and a depth surface,
    // with the render texture they belong to (null for the back buffer). Moves the camera between the
    // render manager's on-screen and off-screen lists when it is in the manager.
    void SetTargetBuffers(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          RenderTexture* texture);
    int GetTargetColorCount() const { return m_TargetColorCount; }
    RenderSurfaceHandle GetTargetColorSurface(int index) const { return m_TargetColors[index]; }
    RenderSurfaceHandle GetTargetDepthSurface() const { return m_TargetDepth; }
    // The texture the camera is drawing into now (an image-filter texture or its target texture).
    RenderTexture* GetCurrentTargetTexture() const;
    void SetCurrentTargetTexture(RenderTexture* texture);
    // (0, 0, size) of the current target texture when it is not the target texture; else the pixel rectangle.
    Rectf GetCurrentTargetRect() const;
    // Whether this frame renders into a high-dynamic-range intermediate; decided when the camera renders.
    bool GetUsingHDR() const { return m_UsingHDR; }
    void SetUsingHDR(bool value) { m_UsingHDR = value; }
    int GetCubeFace() const { return m_CubeFace; }
    void SetCubeFace(int face) { m_CubeFace = face; }

    // Script post-processing, in component order (see ImageFilters).
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(int behaviourID, void (*callback)(Object*, Object*, Object*));
    ImageFilters& GetImageFilters() { return *m_ImageFilters; }

    // Culling (the scene's renderers against this camera) into results that the render loops read.
    void Cull(CullResults& results);
    void CullScene(SceneCullingParameters& parameters, CullResults& results);

    // Renderers queued for this camera only; emptied after it rendered.
    IntermediateRendererList& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    void ClearIntermediateRenderers();
    bool IsCulling() const { return m_IsCulling; }

    // Rendering a frame from culling results (CameraRendering.cpp; the device steps are the rendering
    // room's, CameraRenderSteps.h).
    // Draws the culled scene: target and matrices, render loop with its callbacks, render-object
    // callbacks. Refused (with a warning) while this camera is rendering already.
    void Render(CullResults& results, int flags);
    void DoRender(CullResults& results, int flags);
    // Flags: 2 make the target active and set the viewport, 4 prepare image filters, 16 draw where the
    // filters last wrote.
    void SetupRender(int flags);
    void SetupRenderAsCurrent();
    // Clears what the clear flags name (only colour with colorOnly) inside the camera's pixel rectangle.
    void Clear(bool colorOnly);
    // The path this camera draws with on this device: 0 vertex lit, 1 forward, 2 deferred.
    int GetRenderingPath() const;
    bool CalculateUsingHDR() const;
    // Warns, after a load of an HDR camera, when it will render without HDR buffers and why.
    void CheckHDRSupport() const;
    // The camera draws into an intermediate texture: always on the deferred path; else when it has
    // after-opaque filters, unless the anti-aliased intermediate resolves by itself.
    bool NeedsIntermediateTexture() const;
    // The intermediate's sample count: the target texture's on devices with anti-aliased render
    // textures (not on the deferred path); else 1.
    int GetIntermediateAntiAliasing() const;
    // The camera draws straight into the back buffer (its filters then grab it): no intermediate, no
    // target texture, and either an anti-aliased back buffer or clear flags that keep what is there.
    bool RendersDirectlyToBackBuffer(bool needsIntermediate) const;
    bool IsValidToRender() const;
    bool IsRendering() const { return m_IsRendering; }
    // The separate depth pass of a deferred camera on a device without native depth textures; its
    // texture ("_CameraDepthTexture") lives until the end of the camera's render.
    void RenderDepthTextures(CullResults& results);
    RenderTexture* GetDepthTexture() const;
    // The sky of clear flags 1: the camera's Skybox component's material, else the render settings'.
    Material* GetSkyboxMaterial() const;
    void RenderSkybox();
    void RenderFlaresAndObjectCallbacks();
    // The enabled GUI layer on the camera's game object draws its elements over the finished image.
    void RenderGUILayer();
    // The built-in camera, time and screen values shaders read.
    void SetCameraShaderProps();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void RenderDepthTexture(CullResults& results, Shader* shader, int format, const ColorRGBAf& clearColor,
                            const char* property);
    void ReleaseDepthTexture();
    // After the camera has rendered: its image filters' and depth textures and the textures its grab
    // passes took go back to the pool.
    void CleanupAfterRender();
    static void OnTransformChangedMessage(Object* receiver, int messageIndex, MessageData& data);

    // Serialized.
    uint32_t m_ClearFlags = kClearSkybox;
    ColorRGBAf m_BackGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f};
    Rectf m_NormalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_FieldOfView = 60.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 5.0f;
    float m_Depth = 0.0f;
    uint32_t m_CullingMask = 0xffffffffu;
    int m_RenderingPath = -1;
    PPtr<RenderTexture> m_TargetTexture;
    uint32_t m_TargetDisplay = 0;
    bool m_HDR = false;
    bool m_OcclusionCulling = true;
    float m_StereoConvergence = 10.0f;
    float m_StereoSeparation = 0.022f;

    // Run time.
    uint32_t m_EventMask = 0xffffffffu;
    float m_LayerCullDistances[32] = {};
    float m_Aspect = 1.0f;
    bool m_DirtyWorldToCamera = true;
    bool m_DirtyProjection = true;
    bool m_DirtyWorldToClip = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitCullingProjection = true;
    bool m_ImplicitAspect = true;
    bool m_IsCulling = false;
    bool m_IsRendering = false;
    Matrix4x4f m_WorldToCamera;
    Matrix4x4f m_Projection;
    Matrix4x4f m_WorldToClip;
    Matrix4x4f m_CullingProjection;
    std::unique_ptr<IntermediateRendererList> m_IntermediateRenderers;
    std::unique_ptr<ImageFilters> m_ImageFilters;
    int m_TransparencySortMode = 0;
    int m_DepthTextureMode = 0;
    Vector3f m_Velocity{0, 0, 0};
    Vector3f m_LastRenderPosition{0, 0, 0};
    bool m_HasRenderPosition = false;
    int m_CubeFace = -1;
    int m_DepthTexture = 0; // instance ID of the pool texture of the depth pass
    // The render loop's temporary textures, returned to the pool at the end of the camera's render.
    std::vector<RenderTexture*> m_RenderLoopTextures;
    bool m_UsingHDR = false;
    int m_TargetColorCount = 1;
    RenderSurfaceHandle m_TargetColors[4] = {};
    RenderSurfaceHandle m_TargetDepth = nullptr;
    int m_CurrentTargetTexture = 0;
};

// What the camera hands to its cull: its planes (the near and far rebuilt from the camera while its view is
// implicit), layer distance planes, view values, culling mask, own intermediate renderers and whether it
// allows occlusion culling.
void CalculateCullingParameters(Camera& camera, SceneCullingParameters& parameters);

// Fills the render manager's camera-renderer slot with Camera::Render unless it holds a renderer.
void InstallCameraFrameRenderer();
