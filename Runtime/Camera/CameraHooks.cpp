/*
 * Connects lower layers to the camera system through installable hooks, so they need not depend on
 * cameras directly. The answers are worked out on demand from the render manager's current camera
 * ID, and most have a fallback for when there is no such camera. A grab pass takes a temporary
 * texture, fills it from the current target, publishes it to shaders and gives it back to the
 * pool. A second host passes script image filters on to their camera.
 */
#include "Runtime/Camera/CameraHooks.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/ImageFilters.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Scripting/ScriptBehaviourHost.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

namespace
{
// Temporary-texture formats: the device's default and default high-dynamic-range colour formats.
constexpr int kFormatDefault = 7;
constexpr int kFormatDefaultHDR = 9;
constexpr int kDepth24 = 2;
constexpr int kFilterBilinear = 1;

// Looks the camera up by ID on each call instead of keeping a pointer, so a change of current
// camera is seen at once and a missing one gives null.
Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? PPtr<Camera>::Resolve(manager->GetCurrentCameraID()) : nullptr;
}

bool CurrentCameraWorldToCameraMatrix(Matrix4x4f& worldToCamera)
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr)
        return false;
    worldToCamera = camera->GetWorldToCameraMatrix();
    return true;
}

// On false the outputs are left unwritten, so callers must test the result before using the size.
bool CurrentCameraTargetPixelSize(int& width, int& height)
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr)
        return false;
    const Rectf rect = RoundRectToPixels(camera->GetCameraTargetRect(true));
    width = static_cast<int>(rect.width);
    height = static_cast<int>(rect.height);
    return true;
}

class CameraGrabPassHost final : public GrabPassHost
{
public:
    bool AreRenderTexturesEnabled() const override { return RenderTexture::IsEnabled(); }
    bool HasCurrentCamera() const override { return CurrentCamera() != nullptr; }

    Texture* TakeTemporaryTexture() override
    {
        Camera* camera = CurrentCamera();
        RenderBufferManager* pool = GetRenderBufferManager();
        if (camera == nullptr || pool == nullptr)
            return nullptr;
        int width, height;
        // An active render texture decides the size; only without one is the camera's target
        // rectangle used.
        if (RenderTexture* active = RenderTexture::GetActiveRenderTexture())
        {
            width = active->GetDataWidth();
            height = active->GetDataHeight();
        }
        else
        {
            const Rectf target = camera->GetCameraTargetRect(true);
            // Adding 0.5 before the truncating cast rounds to the nearest pixel: 1279.6 becomes
            // 1280, where a plain cast would give 1279.
            width = static_cast<int>(target.width + 0.5f);
            height = static_cast<int>(target.height + 0.5f);
        }
        // The colour format follows the camera's HDR setting, so a grab from an HDR camera uses
        // the HDR format.
        return pool->GetTempBuffer(width, height, kDepth24, camera->GetUsingHDR() ? kFormatDefaultHDR : kFormatDefault,
                                   0, RenderBufferManager::kReadWriteDefault, 1);
    }

    void ReturnTemporaryTexture(Texture* texture) override
    {
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(static_cast<RenderTexture*>(texture));
    }

    void FillFromCurrentTarget(Texture* texture) override
    {
        Camera* camera = CurrentCamera();
        if (camera == nullptr || texture == nullptr)
            return;
        const Rectf rect = RoundRectToPixels(camera->GetCurrentTargetRect());
        // The cast is unchecked: the texture must be a RenderTexture, as TakeTemporaryTexture
        // supplies.
        auto* target = static_cast<RenderTexture*>(texture);
        target->GrabPixels(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                           static_cast<int>(rect.height));
        // The copy is upright: shaders reading it must not flip as for a rendered target.
        target->SetupFlip(false);
    }

    void SetGlobalTexture(FastPropertyName name, Texture* texture) override
    {
        if (texture == nullptr)
            return;
        texture->SetFilterMode(kFilterBilinear);
        Prismel::SetGlobalTexture(name.GetId(), *texture);
    }

    Matrix4x4f GetCameraProjection() const override
    {
        Camera* camera = CurrentCamera();
        if (camera == nullptr)
        {
            // Without a camera, callers get an identity matrix instead of uninitialised values.
            Matrix4x4f identity;
            identity.SetIdentity();
            return identity;
        }
        return camera->GetProjectionMatrix();
    }

    bool UsesRenderTextureFlip() const override { return gGraphicsCaps.needsRenderTextureFlip; }
};

class CameraScriptBehaviourHost final : public ScriptBehaviourHost
{
public:
    // Uses the render manager without a null check, so this host must only be called while the
    // manager exists.
    BehaviourList& GetRenderObjectList() override { return GetRenderManager().GetRenderObjectList(); }

    void AddImageFilter(Object& camera, Object& behaviour, ImageFilterCallback* callback, bool transformsToLDR,
                        bool opaque) override
    {
        ImageFilter filter;
        // The behaviour's ID and the callback together identify a filter; RemoveImageFilter must
        // be given the same pair.
        filter.behaviourID = behaviour.GetInstanceID();
        filter.callback = callback;
        filter.transformsToLDR = transformsToLDR;
        filter.opaque = opaque;
        // The caller must pass a Camera, since the cast from Object is not checked.
        static_cast<Camera&>(camera).AddImageFilter(filter);
    }

    void RemoveImageFilter(Object& camera, Object& behaviour, ImageFilterCallback* callback) override
    {
        static_cast<Camera&>(camera).RemoveImageFilter(behaviour.GetInstanceID(), callback);
    }
};

CameraGrabPassHost s_GrabPassHost;
CameraScriptBehaviourHost* s_ScriptBehaviourHost = nullptr;
}

void InstallCameraHooks()
{
    gCurrentCameraWorldToCamera.Install(&CurrentCameraWorldToCameraMatrix);
    gCurrentCameraTargetSize.Install(&CurrentCameraTargetPixelSize);
    gGrabPassHost.Install(&s_GrabPassHost);
    // Created once and reused, so installing twice does not leak a second host.
    if (s_ScriptBehaviourHost == nullptr)
        s_ScriptBehaviourHost = new CameraScriptBehaviourHost();
    gScriptBehaviourHost.Install(s_ScriptBehaviourHost);
}

void UninstallCameraHooks()
{
    gCurrentCameraWorldToCamera.Install(nullptr);
    gCurrentCameraTargetSize.Install(nullptr);
    gGrabPassHost.Install(nullptr);
    // The hooks are cleared before the delete, so none is left pointing at the freed host.
    // Resetting the pointer lets a later install create a new one.
    gScriptBehaviourHost.Install(nullptr);
    delete s_ScriptBehaviourHost;
    s_ScriptBehaviourHost = nullptr;
}
