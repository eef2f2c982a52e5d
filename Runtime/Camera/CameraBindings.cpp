/*
 * Carries managed camera and light calls over to the engine objects. An instance call turns the
 * managed wrapper into its engine object, raising if there is none, and then forwards to one
 * getter, setter or conversion. Engine objects go back to managed code as wrappers, or as null.
 * The static camera-list calls read the render manager's two ID lists and treat a missing manager
 * as no cameras. The table at the end gathers the bindings for registration.
 */
#include "Runtime/Camera/CameraBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LegacyGUI/GUILayer.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <vector>

namespace
{
// Throws rather than returning null, so callers use the reference without a check and a call on a
// dead wrapper stops before it changes anything.
Camera& CameraOf(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Camera>(self);
}

// Answers null itself, so an absent camera or texture reaches managed code as null and no wrapper
// is requested for it.
ScriptingObjectPtr WrapperOf(Object* object)
{
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// The cameras of the render manager: on-screen ones first, then off-screen ones, each in list order.
std::vector<Camera*> AllCameras()
{
    std::vector<Camera*> cameras;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return cameras;
    // The lists hold instance IDs, so each is resolved here and one without a live camera is
    // skipped. With on-screen IDs 10 and 12 and off-screen ID 14, where 12 does not resolve, the
    // result is cameras 10 and 14.
    for (const std::vector<int>* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        for (int id : *list)
            if (Camera* camera = PPtr<Camera>::Resolve(id))
                cameras.push_back(camera);
    return cameras;
}
}

float Camera_Get_Custom_PropFieldOfView(ScriptingObjectPtr self) { return CameraOf(self).GetFieldOfView(); }
void Camera_Set_Custom_PropFieldOfView(ScriptingObjectPtr self, float value) { CameraOf(self).SetFieldOfView(value); }
float Camera_Get_Custom_PropNearClipPlane(ScriptingObjectPtr self) { return CameraOf(self).GetNear(); }
void Camera_Set_Custom_PropNearClipPlane(ScriptingObjectPtr self, float value) { CameraOf(self).SetNearClipPlane(value); }
float Camera_Get_Custom_PropFarClipPlane(ScriptingObjectPtr self) { return CameraOf(self).GetFar(); }
void Camera_Set_Custom_PropFarClipPlane(ScriptingObjectPtr self, float value) { CameraOf(self).SetFarClipPlane(value); }
float Camera_Get_Custom_PropOrthographicSize(ScriptingObjectPtr self) { return CameraOf(self).GetOrthographicSize(); }
void Camera_Set_Custom_PropOrthographicSize(ScriptingObjectPtr self, float value)
{
    CameraOf(self).SetOrthographicSize(value);
}
bool Camera_Get_Custom_PropOrthographic(ScriptingObjectPtr self) { return CameraOf(self).GetOrthographic(); }
void Camera_Set_Custom_PropOrthographic(ScriptingObjectPtr self, bool value) { CameraOf(self).SetOrthographic(value); }
int32_t Camera_Get_Custom_PropTransparencySortMode(ScriptingObjectPtr self)
{
    return CameraOf(self).GetTransparencySortMode();
}
void Camera_Set_Custom_PropTransparencySortMode(ScriptingObjectPtr self, int32_t value)
{
    CameraOf(self).SetTransparencySortMode(value);
}
float Camera_Get_Custom_PropDepth(ScriptingObjectPtr self) { return CameraOf(self).GetDepth(); }
void Camera_Set_Custom_PropDepth(ScriptingObjectPtr self, float value) { CameraOf(self).SetDepth(value); }
int32_t Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr self)
{
    // The mask is unsigned in the engine and signed in managed code; the cast keeps the bits. A
    // mask with all 32 bits set reads as -1, and setting -1 sets all 32 bits again.
    return static_cast<int32_t>(CameraOf(self).GetCullingMask());
}
void Camera_Set_Custom_PropCullingMask(ScriptingObjectPtr self, int32_t value)
{
    CameraOf(self).SetCullingMask(static_cast<uint32_t>(value));
}
int32_t Camera_Get_Custom_PropEventMask(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(CameraOf(self).GetEventMask());
}
void Camera_Set_Custom_PropEventMask(ScriptingObjectPtr self, int32_t value)
{
    CameraOf(self).SetEventMask(static_cast<uint32_t>(value));
}
int32_t Camera_Get_Custom_PropClearFlags(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(CameraOf(self).GetClearFlags());
}
void Camera_Set_Custom_PropClearFlags(ScriptingObjectPtr self, int32_t value)
{
    CameraOf(self).SetClearFlags(static_cast<uint32_t>(value));
}

// Structs cross by pointer and are dereferenced without a null check, here and in the calls below,
// so the caller must pass a valid address.
void Camera_CUSTOM_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    CameraOf(self).SetBackgroundColor(*color);
}

void Camera_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* rect)
{
    *rect = CameraOf(self).GetNormalizedViewportRect();
}

void Camera_CUSTOM_INTERNAL_set_rect(ScriptingObjectPtr self, const Rectf* rect)
{
    CameraOf(self).SetNormalizedViewportRect(*rect);
}

void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* rect)
{
    *rect = CameraOf(self).GetPixelRect();
}

float Camera_Get_Custom_PropPixelWidth(ScriptingObjectPtr self) { return CameraOf(self).GetPixelRect().width; }
float Camera_Get_Custom_PropPixelHeight(ScriptingObjectPtr self) { return CameraOf(self).GetPixelRect().height; }

ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr self)
{
    // Resolves the texture by instance ID, so a camera without a live target texture yields null.
    return WrapperOf(PPtr<RenderTexture>::Resolve(CameraOf(self).GetTargetTexture().GetInstanceID()));
}

void Camera_CUSTOM_INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* matrix)
{
    CameraOf(self).SetProjectionMatrix(*matrix);
}

Vector3f Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOf(self).WorldToScreenPoint(*position);
}

Vector3f Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOf(self).WorldToViewportPoint(*position);
}

Vector3f Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOf(self).ViewportToWorldPoint(*position);
}

Vector3f Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOf(self).ScreenToWorldPoint(*position);
}

Vector3f Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position)
{
    return CameraOf(self).ScreenToViewportPoint(*position);
}

Ray Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position)
{
    // Only x and y take part: a position of (100, 50, 7) gives the ray through (100, 50).
    return CameraOf(self).ScreenPointToRay(Vector2f(position->x, position->y));
}

ScriptingObjectPtr Camera_Get_Custom_PropMain()
{
    return WrapperOf(FindMainCamera());
}

int32_t Camera_Get_Custom_PropAllCamerasCount()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return 0;
    // Counts IDs without resolving them, so the number can be higher than the count of cameras
    // that GetAllCameras writes, but not lower.
    return static_cast<int32_t>(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size());
}

int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayPtr cameras)
{
    // The length is read straight after this check, so the raise must not return.
    if (cameras == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    const size_t length = ScriptingArrayLength(cameras);
    // Checked before the first write, which is why a short array keeps its old contents.
    if (length < static_cast<size_t>(Camera_Get_Custom_PropAllCamerasCount()))
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    const std::vector<Camera*> all = AllCameras();
    // Entries of the lists that no longer resolve are not written; the array is long enough for the rest.
    size_t written = 0;
    for (Camera* camera : all)
        ScriptingArraySetObjectElement(cameras, written++, GetOrCreateScriptingWrapper(camera));
    // Clears old references behind the last camera. With three IDs, one of them unresolved, and an
    // array of five, slots 0 and 1 get cameras, slots 2 to 4 become null and the result is 2.
    for (size_t i = written; i < length; ++i)
        ScriptingArraySetObjectElement(cameras, i, nullptr);
    return static_cast<int32_t>(written);
}

void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* color)
{
    *color = ScriptingObjectToObjectOrThrow<Light>(self).GetColor();
}

void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    ScriptingObjectToObjectOrThrow<Light>(self).SetColor(*color);
}

namespace
{
// The included file is pasted between the braces, so it may hold nothing but initialisers for this
// array.
const InternalCallBinding kCameraCalls[] = {
#include "Runtime/Camera/CameraBindings.calls.inc"
};
}  // namespace

// The extern declaration in the header gives this const object external linkage. With constinit
// the build fails unless it is initialised at compile time, so start-up code can use it whatever
// the order of static initialisation.
constinit const InternalCallBindings kCameraInternalCalls = kCameraCalls;
