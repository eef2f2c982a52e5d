#include "Runtime/Camera/CameraBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Player/GameObjectQueries.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <vector>

namespace
{
Camera& CameraOf(ScriptingObjectPtr self)
{
    return ScriptingObjectToObjectOrThrow<Camera>(self);
}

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
    return static_cast<int32_t>(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size());
}

int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayPtr cameras)
{
    if (cameras == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    const size_t length = ScriptingArrayLength(cameras);
    if (length < static_cast<size_t>(Camera_Get_Custom_PropAllCamerasCount()))
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    const std::vector<Camera*> all = AllCameras();
    // Entries of the lists that no longer resolve are not written; the array is long enough for the rest.
    size_t written = 0;
    for (Camera* camera : all)
        ScriptingArraySetObjectElement(cameras, written++, GetOrCreateScriptingWrapper(camera));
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

void RegisterCameraInternalCalls()
{
    struct Entry
    {
        const char* name;
        const void* function;
    };
#define VORNA_CAMERA_CALL(name, function) {"VornaEngine." name, reinterpret_cast<const void*>(&function)}
    static const Entry kCalls[] = {
        VORNA_CAMERA_CALL("Camera::get_fieldOfView", Camera_Get_Custom_PropFieldOfView),
        VORNA_CAMERA_CALL("Camera::set_fieldOfView", Camera_Set_Custom_PropFieldOfView),
        VORNA_CAMERA_CALL("Camera::get_nearClipPlane", Camera_Get_Custom_PropNearClipPlane),
        VORNA_CAMERA_CALL("Camera::set_nearClipPlane", Camera_Set_Custom_PropNearClipPlane),
        VORNA_CAMERA_CALL("Camera::get_farClipPlane", Camera_Get_Custom_PropFarClipPlane),
        VORNA_CAMERA_CALL("Camera::set_farClipPlane", Camera_Set_Custom_PropFarClipPlane),
        VORNA_CAMERA_CALL("Camera::get_orthographicSize", Camera_Get_Custom_PropOrthographicSize),
        VORNA_CAMERA_CALL("Camera::set_orthographicSize", Camera_Set_Custom_PropOrthographicSize),
        VORNA_CAMERA_CALL("Camera::get_orthographic", Camera_Get_Custom_PropOrthographic),
        VORNA_CAMERA_CALL("Camera::set_orthographic", Camera_Set_Custom_PropOrthographic),
        VORNA_CAMERA_CALL("Camera::get_transparencySortMode", Camera_Get_Custom_PropTransparencySortMode),
        VORNA_CAMERA_CALL("Camera::set_transparencySortMode", Camera_Set_Custom_PropTransparencySortMode),
        VORNA_CAMERA_CALL("Camera::get_depth", Camera_Get_Custom_PropDepth),
        VORNA_CAMERA_CALL("Camera::set_depth", Camera_Set_Custom_PropDepth),
        VORNA_CAMERA_CALL("Camera::get_cullingMask", Camera_Get_Custom_PropCullingMask),
        VORNA_CAMERA_CALL("Camera::set_cullingMask", Camera_Set_Custom_PropCullingMask),
        VORNA_CAMERA_CALL("Camera::get_eventMask", Camera_Get_Custom_PropEventMask),
        VORNA_CAMERA_CALL("Camera::set_eventMask", Camera_Set_Custom_PropEventMask),
        VORNA_CAMERA_CALL("Camera::get_clearFlags", Camera_Get_Custom_PropClearFlags),
        VORNA_CAMERA_CALL("Camera::set_clearFlags", Camera_Set_Custom_PropClearFlags),
        VORNA_CAMERA_CALL("Camera::INTERNAL_set_backgroundColor", Camera_CUSTOM_INTERNAL_set_backgroundColor),
        VORNA_CAMERA_CALL("Camera::INTERNAL_get_rect", Camera_CUSTOM_INTERNAL_get_rect),
        VORNA_CAMERA_CALL("Camera::INTERNAL_set_rect", Camera_CUSTOM_INTERNAL_set_rect),
        VORNA_CAMERA_CALL("Camera::INTERNAL_get_pixelRect", Camera_CUSTOM_INTERNAL_get_pixelRect),
        VORNA_CAMERA_CALL("Camera::get_targetTexture", Camera_Get_Custom_PropTargetTexture),
        VORNA_CAMERA_CALL("Camera::get_pixelWidth", Camera_Get_Custom_PropPixelWidth),
        VORNA_CAMERA_CALL("Camera::get_pixelHeight", Camera_Get_Custom_PropPixelHeight),
        VORNA_CAMERA_CALL("Camera::INTERNAL_set_projectionMatrix", Camera_CUSTOM_INTERNAL_set_projectionMatrix),
        VORNA_CAMERA_CALL("Camera::INTERNAL_CALL_WorldToScreenPoint", Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint),
        VORNA_CAMERA_CALL("Camera::INTERNAL_CALL_WorldToViewportPoint",
                          Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint),
        VORNA_CAMERA_CALL("Camera::INTERNAL_CALL_ViewportToWorldPoint",
                          Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint),
        VORNA_CAMERA_CALL("Camera::INTERNAL_CALL_ScreenToWorldPoint", Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint),
        VORNA_CAMERA_CALL("Camera::INTERNAL_CALL_ScreenToViewportPoint",
                          Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint),
        VORNA_CAMERA_CALL("Camera::INTERNAL_CALL_ScreenPointToRay", Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay),
        VORNA_CAMERA_CALL("Camera::get_main", Camera_Get_Custom_PropMain),
        VORNA_CAMERA_CALL("Camera::get_allCamerasCount", Camera_Get_Custom_PropAllCamerasCount),
        VORNA_CAMERA_CALL("Camera::GetAllCameras", Camera_CUSTOM_GetAllCameras),
        VORNA_CAMERA_CALL("Light::INTERNAL_get_color", Light_CUSTOM_INTERNAL_get_color),
        VORNA_CAMERA_CALL("Light::INTERNAL_set_color", Light_CUSTOM_INTERNAL_set_color),
    };
#undef VORNA_CAMERA_CALL
    for (const Entry& call : kCalls)
        ScriptingRegisterInternalCall(call.name, call.function);
}
