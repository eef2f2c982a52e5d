/*
 * Forwards the script-facing Camera and Light members to the native engine through internal calls.
 * Each method keeps its own static binding, named by a managed signature, and passes the object as
 * the first argument where there is one. Scalars, enums and object pointers travel directly,
 * whereas colours, rectangles, matrices and points travel by address. Two macros generate the
 * repetitive camera methods, and the definition blocks at the end register the methods under the
 * names that managed code uses. No camera or light state is cached here, so each read asks the
 * engine again.
 */
#include "Scripts/Engine/Rendering/Camera.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Rendering/RenderTexture.h"

namespace VornaEngine
{
using dorvan::InternalCall;

// Generates a getter and setter pair. Type is what C++ callers see and NativeType what crosses the
// boundary; the casts convert between them, which lets an enum travel as int32_t. Name and
// ManagedType must be string literals, since they are joined to the text around them: "depth" with
// "System.Single" yields "VornaEngine.Camera::get_depth()" and
// "VornaEngine.Camera::set_depth(System.Single)".
#define VORNA_CAMERA_PROPERTY(Type, NativeType, Getter, Setter, Name, ManagedType) \
    Type Camera::Getter() \
    { \
        static InternalCall<NativeType(Camera*)> s_Call("VornaEngine.Camera::get_" Name "()"); \
        return static_cast<Type>(s_Call(this)); \
    } \
    void Camera::Setter(Type value) \
    { \
        static InternalCall<void(Camera*, NativeType)> s_Call("VornaEngine.Camera::set_" Name "(" ManagedType ")"); \
        s_Call(this, static_cast<NativeType>(value)); \
    }
// For the two enum properties the third kind of type matters: the C++ side uses the enum, the call
// uses int32_t, and the signature still names the managed enum.
VORNA_CAMERA_PROPERTY(float, float, GetFieldOfView, SetFieldOfView, "fieldOfView", "System.Single")
VORNA_CAMERA_PROPERTY(float, float, GetNearClipPlane, SetNearClipPlane, "nearClipPlane", "System.Single")
VORNA_CAMERA_PROPERTY(float, float, GetFarClipPlane, SetFarClipPlane, "farClipPlane", "System.Single")
VORNA_CAMERA_PROPERTY(float, float, GetOrthographicSize, SetOrthographicSize, "orthographicSize", "System.Single")
VORNA_CAMERA_PROPERTY(bool, bool, GetOrthographic, SetOrthographic, "orthographic", "System.Boolean")
VORNA_CAMERA_PROPERTY(TransparencySortMode, int32_t, GetTransparencySortMode, SetTransparencySortMode,
                      "transparencySortMode", "VornaEngine.TransparencySortMode")
VORNA_CAMERA_PROPERTY(float, float, GetDepth, SetDepth, "depth", "System.Single")
VORNA_CAMERA_PROPERTY(int32_t, int32_t, GetCullingMask, SetCullingMask, "cullingMask", "System.Int32")
VORNA_CAMERA_PROPERTY(int32_t, int32_t, GetEventMask, SetEventMask, "eventMask", "System.Int32")
VORNA_CAMERA_PROPERTY(CameraClearFlags, int32_t, GetClearFlags, SetClearFlags, "clearFlags",
                      "VornaEngine.CameraClearFlags")
#undef VORNA_CAMERA_PROPERTY

void Camera::SetBackgroundColor(Color value)
{
    // The trailing & in the signature marks a by-reference parameter, which is why the C++ type of
    // the argument is Color*.
    static InternalCall<void(Camera*, Color*)> s_Call(
        "VornaEngine.Camera::INTERNAL_set_backgroundColor(VornaEngine.Color&)");
    // The call takes a non-const pointer, so it is given a local copy that lives until the call
    // returns.
    Color copy = value;
    s_Call(this, &copy);
}

Rect Camera::GetRect()
{
    static InternalCall<void(Camera*, Rect*)> s_Call("VornaEngine.Camera::INTERNAL_get_rect(VornaEngine.Rect&)");
    // This local is the output slot: the engine writes the rectangle through the pointer and the
    // method then returns it by value.
    Rect value;
    s_Call(this, &value);
    return value;
}

void Camera::SetRect(Rect value)
{
    static InternalCall<void(Camera*, Rect*)> s_Call("VornaEngine.Camera::INTERNAL_set_rect(VornaEngine.Rect&)");
    Rect copy = value;
    s_Call(this, &copy);
}

Rect Camera::GetPixelRect()
{
    static InternalCall<void(Camera*, Rect*)> s_Call(
        "VornaEngine.Camera::INTERNAL_get_pixelRect(VornaEngine.Rect&)");
    // Same output pattern as GetRect, but bound to the pixelRect entry; this class offers no
    // matching setter.
    Rect value;
    s_Call(this, &value);
    return value;
}

RenderTexture* Camera::GetTargetTexture()
{
    // An object reference is returned directly, with no output parameter, unlike the rectangles
    // above.
    static InternalCall<RenderTexture*(Camera*)> s_Call("VornaEngine.Camera::get_targetTexture()");
    return s_Call(this);
}

float Camera::GetPixelWidth()
{
    // The size comes back as a float, so callers that need whole pixels must convert it
    // themselves.
    static InternalCall<float(Camera*)> s_Call("VornaEngine.Camera::get_pixelWidth()");
    return s_Call(this);
}

float Camera::GetPixelHeight()
{
    static InternalCall<float(Camera*)> s_Call("VornaEngine.Camera::get_pixelHeight()");
    return s_Call(this);
}

void Camera::SetProjectionMatrix(Matrix4x4 value)
{
    static InternalCall<void(Camera*, Matrix4x4*)> s_Call(
        "VornaEngine.Camera::INTERNAL_set_projectionMatrix(VornaEngine.Matrix4x4&)");
    // value is already this method's own copy, so its address can be passed on without touching
    // the caller's matrix.
    s_Call(this, &value);
}

// Generates the point conversions. The signature lists the camera as an explicit first parameter,
// unlike the property signatures, where it is implied. The point goes in by address and the result
// comes back by value, so Result must match what the native entry returns.
#define VORNA_CAMERA_CONVERSION(Result, Method, Name) \
    Result Camera::Method(Vector3 position) \
    { \
        static InternalCall<Result(Camera*, Vector3*)> s_Call( \
            "VornaEngine.Camera::INTERNAL_CALL_" Name "(VornaEngine.Camera,VornaEngine.Vector3&)"); \
        Vector3 copy = position; \
        return s_Call(this, &copy); \
    }
// Five conversions return a point and the last one returns a Ray; they differ otherwise only in
// the name put into the signature.
VORNA_CAMERA_CONVERSION(Vector3, WorldToScreenPoint, "WorldToScreenPoint")
VORNA_CAMERA_CONVERSION(Vector3, WorldToViewportPoint, "WorldToViewportPoint")
VORNA_CAMERA_CONVERSION(Vector3, ViewportToWorldPoint, "ViewportToWorldPoint")
VORNA_CAMERA_CONVERSION(Vector3, ScreenToWorldPoint, "ScreenToWorldPoint")
VORNA_CAMERA_CONVERSION(Vector3, ScreenToViewportPoint, "ScreenToViewportPoint")
VORNA_CAMERA_CONVERSION(Ray, ScreenPointToRay, "ScreenPointToRay")
#undef VORNA_CAMERA_CONVERSION

Camera* Camera::GetMain()
{
    // A static property: the call takes no arguments, and its result is passed on unchecked, so
    // callers should handle a null camera.
    static InternalCall<Camera*()> s_Call("VornaEngine.Camera::get_main()");
    return s_Call();
}

int32_t Camera::GetAllCamerasCount()
{
    // Also static. The count is read afresh on each call and can serve to size the array for
    // GetAllCameras.
    static InternalCall<int32_t()> s_Call("VornaEngine.Camera::get_allCamerasCount()");
    return s_Call();
}

int32_t Camera::GetAllCameras(dorvan::Array<Camera*>* cameras)
{
    // The caller supplies the array, and nothing is allocated or resized here. The native int32_t
    // result is returned unchanged.
    static InternalCall<int32_t(dorvan::Array<Camera*>*)> s_Call(
        "VornaEngine.Camera::GetAllCameras(VornaEngine.Camera[])");
    return s_Call(cameras);
}

Color Light::GetColor()
{
    static InternalCall<void(Light*, Color*)> s_Call("VornaEngine.Light::INTERNAL_get_color(VornaEngine.Color&)");
    // Filled by the engine through the pointer, in the same way as the camera's rectangles.
    Color value;
    s_Call(this, &value);
    return value;
}

void Light::SetColor(Color value)
{
    static InternalCall<void(Light*, Color*)> s_Call("VornaEngine.Light::INTERNAL_set_color(VornaEngine.Color&)");
    // The engine receives the address of this copy, as in Camera::SetBackgroundColor.
    Color copy = value;
    s_Call(this, &copy);
}

// Property accessors are registered under get_ and set_ names, while ordinary methods keep their
// plain names. A property added through the macro also needs its entries here. The background
// colour and projection matrix have only setters, and the pixel sizes, pixel rectangle and target
// texture only getters.
DORVAN_DEFINE_CLASS(Camera, "VornaEngine", "Camera", kEngineAssemblyName, Behaviour)
{
    c.Method<&Camera::GetFieldOfView>("get_fieldOfView");
    c.Method<&Camera::SetFieldOfView>("set_fieldOfView");
    c.Method<&Camera::GetNearClipPlane>("get_nearClipPlane");
    c.Method<&Camera::SetNearClipPlane>("set_nearClipPlane");
    c.Method<&Camera::GetFarClipPlane>("get_farClipPlane");
    c.Method<&Camera::SetFarClipPlane>("set_farClipPlane");
    c.Method<&Camera::GetOrthographicSize>("get_orthographicSize");
    c.Method<&Camera::SetOrthographicSize>("set_orthographicSize");
    c.Method<&Camera::GetOrthographic>("get_orthographic");
    c.Method<&Camera::SetOrthographic>("set_orthographic");
    c.Method<&Camera::GetTransparencySortMode>("get_transparencySortMode");
    c.Method<&Camera::SetTransparencySortMode>("set_transparencySortMode");
    c.Method<&Camera::GetDepth>("get_depth");
    c.Method<&Camera::SetDepth>("set_depth");
    c.Method<&Camera::GetCullingMask>("get_cullingMask");
    c.Method<&Camera::SetCullingMask>("set_cullingMask");
    c.Method<&Camera::GetEventMask>("get_eventMask");
    c.Method<&Camera::SetEventMask>("set_eventMask");
    c.Method<&Camera::GetClearFlags>("get_clearFlags");
    c.Method<&Camera::SetClearFlags>("set_clearFlags");
    c.Method<&Camera::SetBackgroundColor>("set_backgroundColor");
    c.Method<&Camera::GetRect>("get_rect");
    c.Method<&Camera::SetRect>("set_rect");
    c.Method<&Camera::GetPixelRect>("get_pixelRect");
    c.Method<&Camera::GetTargetTexture>("get_targetTexture");
    c.Method<&Camera::GetPixelWidth>("get_pixelWidth");
    c.Method<&Camera::GetPixelHeight>("get_pixelHeight");
    c.Method<&Camera::SetProjectionMatrix>("set_projectionMatrix");
    c.Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint");
    c.Method<&Camera::WorldToViewportPoint>("WorldToViewportPoint");
    c.Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint");
    c.Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint");
    c.Method<&Camera::ScreenToViewportPoint>("ScreenToViewportPoint");
    c.Method<&Camera::ScreenPointToRay>("ScreenPointToRay");
    c.Method<&Camera::GetMain>("get_main");
    c.Method<&Camera::GetAllCamerasCount>("get_allCamerasCount");
    c.Method<&Camera::GetAllCameras>("GetAllCameras");
}

// Light derives from Behaviour like Camera, and its colour is the one property registered here.
DORVAN_DEFINE_CLASS(Light, "VornaEngine", "Light", kEngineAssemblyName, Behaviour)
{
    c.Method<&Light::GetColor>("get_color");
    c.Method<&Light::SetColor>("set_color");
}
}  // namespace VornaEngine
