/*
 * Draws one camera from its cull results. Camera::Render drives the sequence: depth texture,
 * target and device set-up, the render loop between two messages, flares and object callbacks,
 * image filters, the GUI layer, then clean-up. Rendering path, HDR use and the need for an
 * intermediate texture are worked out from the camera's settings, the quality settings and the
 * device caps, and SetupRender turns them into the current target texture. That target, the pooled
 * textures and the m_IsRendering mark are state shared between the steps, so their order matters.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlaresAndHalos/Flare.h"
#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/Rendering/CameraRenderSteps.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"

#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Camera/Sky/Skybox.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>

namespace
{
int CurrentQualityAntiAliasing()
{
    // With no quality settings or an empty level list the answer is 0, which callers read as no
    // antialiasing.
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && !quality->m_QualitySettings.empty() ? quality->GetCurrent().antiAliasing : 0;
}

// Clear flags 1-4 to the device clear mask; any other value clears everything.
uint32_t ClearMaskOfFlags(uint32_t clearFlags)
{
    switch (clearFlags)
    {
    case Camera::kClearDepthOnly:
        return kGfxClearDepth | kGfxClearStencil;
    // An empty mask makes Camera::Clear return before it touches the device.
    case Camera::kClearNothing:
        return 0;
    default:
        return kGfxClearAll;
    }
}

// The camera's values for the device set-up and its built-in shader values, with the texture it draws
// into now.
CameraRenderView MakeCameraRenderView(Camera& camera, RenderTexture* current)
{
    CameraRenderView view;
    view.pixelRect = camera.GetPixelRect();
    view.currentTargetRect = camera.GetCurrentTargetRect();
    view.currentTarget = current;
    view.cubeFace = camera.GetCubeFace();
    view.targetDisplay = camera.GetTargetDisplay();
    view.projection = camera.GetProjectionMatrix();
    view.worldToCamera = camera.GetWorldToCameraMatrix();
    view.position = camera.GetPosition();
    // The identity matrices stay in place for a camera that has no game object or no transform.
    view.worldToLocal.SetIdentity();
    view.localToWorld.SetIdentity();
    if (GameObject* gameObject = camera.GetGameObjectPtr(); gameObject != nullptr && gameObject->GetTransform() != nullptr)
    {
        view.worldToLocal = gameObject->GetTransform()->GetWorldToLocalMatrixNoScale();
        view.localToWorld = gameObject->GetTransform()->GetLocalToWorldMatrixNoScale();
    }
    // The clip planes are filled in first, so the view holds usable values for
    // GetProjectionNearAndFar to refine.
    view.nearPlane = camera.GetNear();
    view.farPlane = camera.GetFar();
    camera.GetProjectionNearAndFar(view.nearPlane, view.farPlane);
    return view;
}

// Sends a message with empty data to the camera's game object; a camera without one sends nothing.
void SendCameraMessage(Camera& camera, const MessageIdentifier& message)
{
    if (GameObject* gameObject = camera.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessage(message, data);
    }
}

// Draws culled cameras for the render manager.
class CameraFrameRenderer : public CameraRenderer
{
public:
    void Render(Camera& camera, CullResults& results, int flags) override { camera.Render(results, flags); }
};
// Has static storage because InstallCameraFrameRenderer hands out its address, which must stay
// valid as long as it is installed.
CameraFrameRenderer s_CameraFrameRenderer;
}

void InstallCameraFrameRenderer()
{
    // A renderer installed before (a test's) stays.
    if (gCameraRenderer.Get() == nullptr)
        gCameraRenderer.Install(&s_CameraFrameRenderer);
}

// Tells whether the camera can give a picture at all: the viewport must have an area that overlaps
// the unit square, and the projection must not be degenerate. Render and DoRender return early
// when this fails, as does the separate depth pass.
bool Camera::IsValidToRender() const
{
    const Rectf& viewport = m_NormalizedViewPortRect;
    if (viewport.width <= 1e-5f || viewport.height <= 1e-5f)
        return false;
    // The viewport is in normalized units, so it may hang over an edge but not lie wholly outside.
    // With x = -0.5 a width of 0.5 ends at 0 and is rejected, while a width of 0.6 leaves 0.1
    // visible and passes.
    if (viewport.x >= 1.0f || viewport.x + viewport.width <= 0.0f)
        return false;
    if (viewport.y >= 1.0f || viewport.y + viewport.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // An orthographic camera may have a near plane at or behind its position, and a negative size
    // passes because the magnitude is tested. A perspective camera needs a near plane above 0,
    // since its projection divides by depth.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

// Resolves the path really used. A negative setting defers to the player settings, or to forward
// when there are none, and the result is then lowered to what the device and the camera can do.
int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    if (path < 0)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        path = settings != nullptr ? settings->GetMobileRenderingPath() : kRenderingPathForward;
    }
    path = std::clamp(path, int(kRenderingPathVertexLit), int(kRenderingPathDeferred));
    // The two fallbacks run in this order so that they chain: a deferred camera on a device
    // without deferred lighting becomes forward, and with a shader level below 20 it then ends as
    // vertex lit.
    if (path == kRenderingPathDeferred &&
        (!gGraphicsCaps.hasDeferredLighting || m_Orthographic || !RenderTexture::IsEnabled()))
        path = kRenderingPathForward;
    if (path == kRenderingPathForward && gGraphicsCaps.shaderLevel < 20)
        path = kRenderingPathVertexLit;
    return path;
}

namespace
{
bool IsHDRFormatSupported()
{
    // The range is checked before the format is used as an index into the support table.
    const int format = gGraphicsCaps.defaultHDRRenderTextureFormat;
    return format >= 0 && format < kRenderTextureFormatCodeCount && gGraphicsCaps.supportsRenderTextureFormat[format];
}

int CurrentAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && !quality->m_QualitySettings.empty() ? quality->GetCurrent().antiAliasing : 0;
}
}

// HDR needs the camera's own switch, a supported format, and either no antialiasing or the
// deferred path. With 4x antialiasing a forward camera gets false and a deferred one can still get
// true.
bool Camera::CalculateUsingHDR() const
{
    if (!m_HDR || !IsHDRFormatSupported())
        return false;
    return CurrentAntiAliasing() == 0 || GetRenderingPath() == kRenderingPathDeferred;
}

// Logs the reasons why HDR is refused and changes no state; the decision itself is made in
// CalculateUsingHDR. Both warnings can come from one call, and m_HDR is not looked at here.
void Camera::CheckHDRSupport() const
{
    if (CurrentAntiAliasing() > 0 && GetRenderingPath() == kRenderingPathForward)
        LogDiagnostic("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will "
                      "render without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.",
                      0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID(), 0);
    if (!IsHDRFormatSupported())
        LogDiagnostic("HDR RenderTexture format is not supported on this platform. This camera will render without "
                      "HDR buffers.",
                      0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID(), 0);
}

// Tells whether the scene must go through a texture of the image filters before it reaches the
// target. Deferred needs one regardless of filters; otherwise opaque filters ask for one, unless
// the target is multisampled.
bool Camera::NeedsIntermediateTexture() const
{
    if (GetRenderingPath() == kRenderingPathDeferred)
        return true;
    if (gGraphicsCaps.hasMultiSampleAA && GetIntermediateAntiAliasing() > 1)
        return false;
    return !m_ImageFilters->GetOpaqueFilters().empty();
}

// Sample count for the filter textures, taken from the target texture and at least 1. Deferred
// cameras and devices without multisampling get 1, so a target with 4 samples gives 4 just on the
// other paths.
int Camera::GetIntermediateAntiAliasing() const
{
    RenderTexture* target = m_TargetTexture;
    if (target != nullptr && gGraphicsCaps.hasMultiSampleAA && GetRenderingPath() != kRenderingPathDeferred)
        return std::max(1, target->GetAntiAliasing());
    return 1;
}

// When this is true, SetupRender skips the filter textures and uses the camera's own target, which
// is the back buffer here.
bool Camera::RendersDirectlyToBackBuffer(bool needsIntermediate) const
{
    // The instance ID is tested, not the resolved object, so a target reference that no longer
    // resolves still counts as a target.
    if (needsIntermediate || m_TargetTexture.GetInstanceID() != 0)
        return false;
    // A camera never given surfaces draws into the back buffer.
    if (m_TargetColors[0] != nullptr && IsGfxDevicePresent() &&
        m_TargetColors[0] != GetGfxDevice().GetBackBufferColorSurface())
        return false;
    // Multisampling belongs to the back buffer, so with 2 or more samples the camera draws there
    // whatever its clear flags are.
    if (CurrentQualityAntiAliasing() >= 2 && gGraphicsCaps.hasMultiSampleAA)
        return true;
    // A camera that keeps the existing colour has to draw over what is already in the back buffer.
    // One that starts with a skybox or a solid colour can begin in a filter texture.
    return m_ClearFlags != kClearSkybox && m_ClearFlags != kClearSolidColor;
}

// Chooses the texture to draw into and sets the device and shader values to match. The target is
// picked in this order: the last filter destination or the first filter texture, then the camera's
// own target texture, then null for the back buffer.
void Camera::SetupRender(int flags)
{
    // HDR use is settled first because Prepare receives it together with the sample count.
    m_UsingHDR = CalculateUsingHDR();
    const bool needsIntermediate = NeedsIntermediateTexture();
    if ((flags & kRenderFlagPrepareFilters) != 0)
        m_ImageFilters->Prepare(needsIntermediate, m_UsingHDR, GetIntermediateAntiAliasing());

    RenderTexture* target = m_TargetTexture;
    RenderTexture* current = nullptr;
    if (!RendersDirectlyToBackBuffer(needsIntermediate))
    {
        if ((flags & kRenderFlagDrawWhereFiltersWrote) != 0)
            current = m_ImageFilters->GetLastDestination();
        else
        {
            current = m_ImageFilters->GetFirstTexture();
            // Clear flags that keep the target's content: it is carried into the filter texture.
            if (current != nullptr && target != nullptr &&
                (m_ClearFlags == kClearDepthOnly || m_ClearFlags == kClearNothing))
                BlitTexture(target, current);
        }
    }
    // Reached when drawing directly and also when the filters have no texture to offer.
    if (current == nullptr)
        current = target;
    // Must come before the view is built, since MakeCameraRenderView reads the camera's current
    // target rectangle.
    SetCurrentTargetTexture(current);

    // The device's target, viewport and matrices, then the built-in shader values (SetCameraShaderProps),
    // from one view of the camera.
    const CameraRenderView view = MakeCameraRenderView(*this, current);
    SetupCameraDevice(view, flags);
    SetCameraShaderValues(view);
}

// Makes this the render manager's current camera, updates the velocity and runs the set-up,
// without drawing anything.
void Camera::SetupRenderAsCurrent()
{
    GetRenderManager().SetCurrentCameraID(GetInstanceID());
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Velocity is the movement since the last call divided by the frame time: 2 units in 0.5
    // seconds give 4 units per second. The first call has no earlier position and a zero frame
    // time cannot be divided by, so both give zero.
    m_Velocity = m_HasRenderPosition && deltaTime > 0.0f ? (position - m_LastRenderPosition) * (1.0f / deltaTime)
                                                         : Vector3f(0, 0, 0);
    m_LastRenderPosition = position;
    m_HasRenderPosition = true;
    SetupRender(3);
}

// Clears the current target rectangle as the clear flags ask. With colorOnly a depth-only camera
// is left with an empty mask, so nothing is cleared.
void Camera::Clear(bool colorOnly)
{
    uint32_t mask = ClearMaskOfFlags(m_ClearFlags);
    if (colorOnly)
        mask &= kGfxClearColor;
    if (mask == 0)
        return;
    ColorRGBAf color = m_BackGroundColor;
    // The background colour is stored in gamma space, so its three colour channels are converted
    // for linear rendering. Alpha is not a colour and passes through unchanged.
    if (IsLinearColorSpace())
        color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                           color.a);
    ClearPixelRect(mask, color, GetCurrentTargetRect());
}

// Refreshes the shader values for the current target without repeating the device set-up that
// SetupRender does.
void Camera::SetCameraShaderProps()
{
    SetCameraShaderValues(MakeCameraRenderView(*this, GetCurrentTargetTexture()));
}

bool CurrentQualitySoftParticles()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && !quality->m_QualitySettings.empty() && quality->GetCurrent().softParticles;
}

// Sets the soft particle keyword for this camera and, where it is needed, draws the depth texture
// in a pass of its own.
void Camera::RenderDepthTextures(CullResults& results)
{
    const bool deferred = GetRenderingPath() == kRenderingPathDeferred;
    const bool softParticles = CurrentQualitySoftParticles();
    // The keyword is global, so it is switched off first; otherwise the setting of the camera
    // drawn before would carry over.
    g_ShaderKeywords.Disable(kKeywordSoftParticlesOn);
    if (softParticles && deferred)
        g_ShaderKeywords.Enable(kKeywordSoftParticlesOn);

    // With native depth textures the lighting pre-pass leaves depth behind; only a deferred camera on a
    // device without them draws depth on its own.
    const bool needed = deferred && !gGraphicsCaps.hasNativeDepthTexture;
    // The keyword set above stays in force when the pass is skipped here.
    if (!needed || gGraphicsCaps.shaderLevel < 20 || !RenderTexture::IsEnabled() ||
        !gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth])
        return;
    if (softParticles)
        g_ShaderKeywords.Enable(kKeywordSoftParticlesOn);
    if (!IsValidToRender())
        return;

    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthTexture") : nullptr;
    RenderDepthTexture(results, shader, kRTFormatDepth, ColorRGBAf(1, 1, 1, 1), "_CameraDepthTexture");

    GfxDevice& device = GetGfxDevice();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    // RenderDepthTexture made its own texture active. On the OpenGL ES renderers the camera's
    // current target is made active again before anything else is drawn.
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES20Alternate ||
        renderer == kGfxRendererOpenGLES30)
        RenderTexture::SetActive(GetCurrentTargetTexture(), 0, 0, 0);
}

// Draws the culled nodes with a replacement shader into a pooled texture and publishes it under
// the given global property name. A missing shader, pool or texture ends the call without drawing.
void Camera::RenderDepthTexture(CullResults& results, Shader* shader, int format, const ColorRGBAf& clearColor,
                                const char* property)
{
    if (shader == nullptr)
        return;
    // Gives back an earlier texture before m_DepthTexture is overwritten; without this its ID
    // would be lost and it would not return to the pool.
    ReleaseDepthTexture();
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return;
    // Sized to the current camera (width and height -1), a 16-bit depth buffer.
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, 1, format, 0, RenderBufferManager::kReadWriteLinear, 1);
    if (texture == nullptr)
        return;
    // Stored as an instance ID, so GetDepthTexture looks the texture up again on each call and
    // ReleaseDepthTexture can find it after the render.
    m_DepthTexture = texture->GetInstanceID();
    texture->SetFilterMode(0);
    if (!texture->IsCreated())
        texture->Create();
    RenderTexture::SetActive(texture, 0, 0, 0);
    const float rgba[4] = {clearColor.r, clearColor.g, clearColor.b, clearColor.a};
    GraphicsHelper::Clear(kGfxClearAll, rgba, 1.0f, 0);
    // Flags of 0 leave the image filters unprepared; that waits for the later SetupRender call in
    // Render.
    SetupRender(0);
    RenderSceneShaderReplacement(results.nodes, shader, "RenderType");
    GetGfxDevice().SetNormalizationBackface(0, false);
    Prismel::GetGlobalProperties().SetTexture(FastPropertyName(property), texture);
}

RenderTexture* Camera::GetDepthTexture() const
{
    return PPtr<RenderTexture>::Resolve(m_DepthTexture);
}

// The ID is cleared before the texture is tested, so a second call does not hand the same texture
// to the pool twice.
void Camera::ReleaseDepthTexture()
{
    RenderTexture* texture = GetDepthTexture();
    m_DepthTexture = 0;
    if (texture == nullptr)
        return;
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->ReleaseTempBuffer(texture);
}

// An enabled Skybox component on the camera's game object wins if it has a material. A disabled or
// empty one falls through to the scene's render settings, and the result can be null.
Material* Camera::GetSkyboxMaterial() const
{
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        auto* skybox = static_cast<Skybox*>(gameObject->FindComponentOfExactClass(Skybox::kClassID));
        if (skybox != nullptr && skybox->GetEnabled())
        {
            if (Material* material = skybox->GetMaterial())
                return material;
        }
    }
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? static_cast<Material*>(settings->GetSkyboxMaterial()) : nullptr;
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    if (Material* material = GetSkyboxMaterial())
        RenderSkyboxMaterial(material, *this);
}

// The flare layer decides about flares alone; the object callbacks run with or without it, after
// the flares.
void Camera::RenderFlaresAndObjectCallbacks()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (auto* layer = gameObject != nullptr ? static_cast<Behaviour*>(gameObject->FindComponentOfExactClass(FlareLayer::kClassID))
                                            : nullptr;
        layer != nullptr && layer->GetEnabled())
        FlareManager::Get().RenderFlares();
    GetRenderManager().InvokeOnRenderObjectCallbacks();
}

// Runs the render loop between the pre-render and post-render messages.
void Camera::DoRender(CullResults& results, int)
{
    if (!IsValidToRender())
        return;
    // The rendering path is read after this message, so a receiver that changes the camera can
    // change the path passed to the loop. The target was already chosen by SetupRender when the
    // call comes from Render.
    SendCameraMessage(*this, kPreRender);
    RenderLoop loop;
    loop.camera = this;
    DoRenderLoop(loop, GetRenderingPath(), results);
    // They stay out of the pool until the camera's render ends: "OnPostRender", the final image
    // filters and the GUI layer get others.
    m_RenderLoopTextures.insert(m_RenderLoopTextures.end(), loop.temporaryTextures.begin(),
                                loop.temporaryTextures.end());
    SendCameraMessage(*this, kPostRender);
    GetGfxDevice().SetNormalizationBackface(0, false);
    Shader::ReleasePendingShaders();
}

// Renders the whole camera. Invalid cameras and cull results are turned away before any state
// changes, so they need no clean-up.
void Camera::Render(CullResults& results, int flags)
{
    if (!IsValidToRender() || !results.valid)
        return;
    // Message receivers and callbacks run inside the render and could start the same camera again,
    // which would overwrite the target and texture state still in use.
    if (m_IsRendering)
    {
        LogDiagnostic("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                      "(Camear.CopyFrom) if you wish to do this.",
                      0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID(), 0);
        return;
    }
    {
        // The destructor clears the flag however the block is left, an exception included, so the
        // camera cannot stay locked. It ends before the GUI layer is drawn.
        struct RenderingMark
        {
            bool& flag;
            explicit RenderingMark(bool& f) : flag(f) { flag = true; }
            ~RenderingMark() { flag = false; }
        } mark(m_IsRendering);
        // FlareManager::RenderFlares finds its camera through this ID.
        GetRenderManager().SetCurrentCameraID(GetInstanceID());
        // Comes before the main set-up because the depth pass changes the current target through
        // its own SetupRender call; the next line then selects the target for the scene.
        RenderDepthTextures(results);
        SetupRender(flags | kRenderFlagPrepareFilters);
        DoRender(results, flags);
        // Asked after DoRender, because a message receiver may have disabled the camera meanwhile.
        // It is asked again before the GUI layer for the same reason.
        if (GetEnabled())
        {
            RenderFlaresAndObjectCallbacks();
            DoImageFilters(*this, m_TargetTexture, false);
        }
        // The filters are finished, so the camera's own target becomes current again and the GUI
        // layer draws over the final image.
        SetCurrentTargetTexture(m_TargetTexture);
    }
    if (GetEnabled())
        RenderGUILayer();
    CleanupAfterRender();
}

// Returns the temporary textures that were held back during the render, including those DoRender
// collected in m_RenderLoopTextures.
void Camera::CleanupAfterRender()
{
    ReleaseRenderLoopTextures(m_RenderLoopTextures);
    ReleaseGrabPassTextures();
    ReleaseDepthTexture();
    // A camera disabled during its render never ran its final pass.
    m_ImageFilters->ReleaseTextures();
}

void Camera::RenderGUILayer()
{
    GameObject* gameObject = GetGameObjectPtr();
    auto* layer = gameObject != nullptr ? static_cast<GUILayer*>(gameObject->FindComponentDerivedFrom(GUILayer::kClassID))
                                        : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        layer->Render();
}
