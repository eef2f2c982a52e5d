#include "Scripts/Engine/UI/RectTransform.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Engine/UI/Canvas.h"

namespace VornaEngine
{
using dorvan::InternalCall;

namespace
{
constexpr const char* kLocalCornersError = "FillLocalCorners needs an array of at least 4 corners.";
constexpr const char* kWorldCornersError = "FillWorldCorners needs an array of at least 4 corners.";

bool HoldsFourCorners(dorvan::Array<Vector3>* corners)
{
    return corners != nullptr && corners->Length() >= 4;
}

Vector2 TransposedPair(Vector2 value)
{
    return Vector2(value.y, value.x);
}
}  // namespace

RectTransform::ReapplyDrivenPropertiesHandler* RectTransform::s_ReapplyDrivenProperties = nullptr;

Rect RectTransform::GetRect()
{
    static InternalCall<void(RectTransform*, Rect*)> s_Call("VornaEngine.RectTransform::INTERNAL_get_rect(VornaEngine.Rect&)");
    Rect value;
    s_Call(this, &value);
    return value;
}

#define VORNA_RECT_PAIR(Getter, Setter, name)                                                                  \
    Vector2 RectTransform::Getter()                                                                            \
    {                                                                                                          \
        static InternalCall<void(RectTransform*, Vector2*)> s_Call(                                            \
            "VornaEngine.RectTransform::INTERNAL_get_" name "(VornaEngine.Vector2&)");                        \
        Vector2 value(0, 0);                                                                                   \
        s_Call(this, &value);                                                                                  \
        return value;                                                                                          \
    }                                                                                                          \
    void RectTransform::Setter(Vector2 value)                                                                  \
    {                                                                                                          \
        static InternalCall<void(RectTransform*, Vector2*)> s_Call(                                            \
            "VornaEngine.RectTransform::INTERNAL_set_" name "(VornaEngine.Vector2&)");                        \
        s_Call(this, &value);                                                                                  \
    }
VORNA_RECT_PAIR(GetAnchorMin, SetAnchorMin, "anchorMin")
VORNA_RECT_PAIR(GetAnchorMax, SetAnchorMax, "anchorMax")
VORNA_RECT_PAIR(GetAnchoredPosition, SetAnchoredPosition, "anchoredPosition")
VORNA_RECT_PAIR(GetSizeDelta, SetSizeDelta, "sizeDelta")
VORNA_RECT_PAIR(GetPivot, SetPivot, "pivot")
#undef VORNA_RECT_PAIR

void RectTransform::FillLocalCorners(dorvan::Array<Vector3>* corners)
{
    if (!HoldsFourCorners(corners))
    {
        Debug::LogLevel2(dorvan::NewStringUtf8(kLocalCornersError));
        return;
    }
    const Rect rect = GetRect();
    const float xMin = rect.x, yMin = rect.y, xMax = rect.x + rect.width, yMax = rect.y + rect.height;
    Vector3* data = corners->Data();
    data[0] = Vector3(xMin, yMin, 0);
    data[1] = Vector3(xMin, yMax, 0);
    data[2] = Vector3(xMax, yMax, 0);
    data[3] = Vector3(xMax, yMin, 0);
}

void RectTransform::FillWorldCorners(dorvan::Array<Vector3>* corners)
{
    if (!HoldsFourCorners(corners))
    {
        Debug::LogLevel2(dorvan::NewStringUtf8(kWorldCornersError));
        return;
    }
    FillLocalCorners(corners);
    Transform* transform = GetTransform();
    Vector3* data = corners->Data();
    for (int i = 0; i < 4; ++i)
        data[i] = dorvan::NullCheck(transform)->TransformPoint(data[i]);
}

void RectTransform::AnchorToParentEdge(int32_t edge, float inset, float size)
{
    const int axis = (edge == kEdgeTop || edge == kEdgeBottom) ? 1 : 0;
    const bool far = edge == kEdgeRight || edge == kEdgeTop;
    const float anchor = far ? 1.0f : 0.0f;

    Vector2 anchorMin = GetAnchorMin();
    anchorMin[axis] = anchor;
    SetAnchorMin(anchorMin);
    Vector2 anchorMax = GetAnchorMax();
    anchorMax[axis] = anchor;
    SetAnchorMax(anchorMax);
    Vector2 sizeDelta = GetSizeDelta();
    sizeDelta[axis] = size;
    SetSizeDelta(sizeDelta);

    Vector2 position = GetAnchoredPosition();
    const Vector2 pivot = GetPivot();
    position[axis] = far ? -inset - (1.0f - pivot[axis]) * size : inset + size * pivot[axis];
    SetAnchoredPosition(position);
}

void RectTransform::SetAxisSizeKeepingAnchors(int32_t axis, float size)
{
    Vector2 sizeDelta = GetSizeDelta();
    const Vector2 parentSize = ParentRectSize();
    sizeDelta[axis] = size - parentSize[axis] * (GetAnchorMax()[axis] - GetAnchorMin()[axis]);
    SetSizeDelta(sizeDelta);
}

Vector2 RectTransform::ParentRectSize()
{
    auto* parent = dorvan::As<RectTransform>(GetParentInternal());
    if (!VornaEngine::Object::IsAlive(parent))
        return Vector2(0, 0);
    const Rect rect = parent->GetRect();
    return Vector2(rect.width, rect.height);
}

void RectTransform::AddReapplyDrivenPropertiesHandler(ReapplyDrivenPropertiesHandler* handler)
{
    s_ReapplyDrivenProperties = dorvan::Combine(s_ReapplyDrivenProperties, handler);
}

void RectTransform::RemoveReapplyDrivenPropertiesHandler(ReapplyDrivenPropertiesHandler* handler)
{
    s_ReapplyDrivenProperties = dorvan::Remove(s_ReapplyDrivenProperties, handler);
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    if (ReapplyDrivenPropertiesHandler* handler = s_ReapplyDrivenProperties)
        handler->Invoke(driven);
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera)
{
    static InternalCall<bool(RectTransform*, Vector2*, Camera*)> s_Call(
        "VornaEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(VornaEngine.RectTransform,"
        "VornaEngine.Vector2&,VornaEngine.Camera)");
    return s_Call(rect, &screenPoint, camera);
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    static InternalCall<void(Vector2*, Transform*, Canvas*, Vector2*)> s_Call(
        "VornaEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(VornaEngine.Vector2&,VornaEngine.Transform,"
        "VornaEngine.Canvas,VornaEngine.Vector2&)");
    Vector2 result(0, 0);
    s_Call(&point, elementTransform, canvas, &result);
    return result;
}

Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    static InternalCall<Rect(RectTransform*, Canvas*)> s_Call(
        "VornaEngine.RectTransformUtility::PixelAdjustRect(VornaEngine.RectTransform,VornaEngine.Canvas)");
    return s_Call(rectTransform, canvas);
}

Ray RectTransformUtility::ScreenPointToRay(Camera* camera, Vector2 screenPoint)
{
    if (VornaEngine::Object::IsAlive(camera))
        return camera->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0));
    // -100, not 0: the ray starts well in front of a canvas at z 0.
    return Ray(Vector3(screenPoint.x, screenPoint.y, -100.0f), Vector3(0, 0, 1));
}

bool RectTransformUtility::ScreenToWorldOnRectPlane(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                    Vector3& worldPoint)
{
    worldPoint = Vector3(0, 0, 0);
    const Ray ray = ScreenPointToRay(camera, screenPoint);
    dorvan::NullCheck(rect);
    const Plane plane(rect->GetRotation() * Vector3(0, 0, -1), rect->GetPosition());
    float distance = 0.0f;
    if (!plane.Raycast(ray, distance))
        return false;
    worldPoint = ray.GetPoint(distance);
    return true;
}

bool RectTransformUtility::ScreenToLocalOnRectPlane(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                    Vector2& localPoint)
{
    localPoint = Vector2(0, 0);
    Vector3 worldPoint;
    if (!ScreenToWorldOnRectPlane(rect, screenPoint, camera, worldPoint))
        return false;
    const Vector3 local = rect->InverseTransformPoint(worldPoint);
    localPoint = Vector2(local.x, local.y);
    return true;
}

void RectTransformUtility::MirrorLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    if (!VornaEngine::Object::IsAlive(rect))
        return;
    if (recursive)
    {
        for (int32_t index = 0; index < rect->GetChildCount(); ++index)
        {
            auto* child = dorvan::As<RectTransform>(rect->GetChild(index));
            if (VornaEngine::Object::IsAlive(child))
                MirrorLayoutOnAxis(child, axis, false, true);
        }
    }
    Vector2 pivot = rect->GetPivot();
    pivot[axis] = 1.0f - pivot[axis];
    rect->SetPivot(pivot);
    if (keepPositioning)
        return;
    Vector2 position = rect->GetAnchoredPosition();
    position[axis] = -position[axis];
    rect->SetAnchoredPosition(position);
    Vector2 anchorMin = rect->GetAnchorMin();
    Vector2 anchorMax = rect->GetAnchorMax();
    const float oldMin = anchorMin[axis];
    anchorMin[axis] = 1.0f - anchorMax[axis];
    anchorMax[axis] = 1.0f - oldMin;
    rect->SetAnchorMin(anchorMin);
    rect->SetAnchorMax(anchorMax);
}

void RectTransformUtility::SwapLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (!VornaEngine::Object::IsAlive(rect))
        return;
    if (recursive)
    {
        for (int32_t index = 0; index < rect->GetChildCount(); ++index)
        {
            auto* child = dorvan::As<RectTransform>(rect->GetChild(index));
            if (VornaEngine::Object::IsAlive(child))
                SwapLayoutAxes(child, false, true);
        }
    }
    rect->SetPivot(TransposedPair(rect->GetPivot()));
    rect->SetSizeDelta(TransposedPair(rect->GetSizeDelta()));
    if (keepPositioning)
        return;
    rect->SetAnchoredPosition(TransposedPair(rect->GetAnchoredPosition()));
    rect->SetAnchorMin(TransposedPair(rect->GetAnchorMin()));
    rect->SetAnchorMax(TransposedPair(rect->GetAnchorMax()));
}

DORVAN_DEFINE_CLASS(RectTransform, "VornaEngine", "RectTransform", kEngineAssemblyName, Transform)
{
    c.StaticField("s_ReapplyDrivenProperties", &RectTransform::s_ReapplyDrivenProperties, dorvan::kFieldPrivate);
    c.Method<&RectTransform::GetRect>("get_rect");
    c.Method<&RectTransform::GetAnchorMin>("get_anchorMin");
    c.Method<&RectTransform::SetAnchorMin>("set_anchorMin");
    c.Method<&RectTransform::GetAnchorMax>("get_anchorMax");
    c.Method<&RectTransform::SetAnchorMax>("set_anchorMax");
    c.Method<&RectTransform::GetAnchoredPosition>("get_anchoredPosition");
    c.Method<&RectTransform::SetAnchoredPosition>("set_anchoredPosition");
    c.Method<&RectTransform::GetSizeDelta>("get_sizeDelta");
    c.Method<&RectTransform::SetSizeDelta>("set_sizeDelta");
    c.Method<&RectTransform::GetPivot>("get_pivot");
    c.Method<&RectTransform::SetPivot>("set_pivot");
    c.Method<&RectTransform::FillLocalCorners>("FillLocalCorners");
    c.Method<&RectTransform::FillWorldCorners>("FillWorldCorners");
    c.Method<&RectTransform::AnchorToParentEdge>("AnchorToParentEdge");
    c.Method<&RectTransform::SetAxisSizeKeepingAnchors>("SetAxisSizeKeepingAnchors");
    c.Method<&RectTransform::AddReapplyDrivenPropertiesHandler>("AddReapplyDrivenPropertiesHandler");
    c.Method<&RectTransform::RemoveReapplyDrivenPropertiesHandler>("RemoveReapplyDrivenPropertiesHandler");
    c.Method<&RectTransform::SendReapplyDrivenProperties>("SendReapplyDrivenProperties");
}
DORVAN_DEFINE_VALUE_TYPE(DrivenPropertyTracker, "VornaEngine", "DrivenPropertyTracker", kEngineAssemblyName)
{
    c.Method<&DrivenPropertyTracker::Add>("Add");
    c.Method<&DrivenPropertyTracker::Clear>("Clear");
}

DORVAN_DEFINE_CLASS(RectTransformUtility, "VornaEngine", "RectTransformUtility", kEngineAssemblyName, dorvan::Object)
{
    c.Method<&RectTransformUtility::RectangleContainsScreenPoint>("RectangleContainsScreenPoint");
    c.Method<&RectTransformUtility::PixelAdjustPoint>("PixelAdjustPoint");
    c.Method<&RectTransformUtility::PixelAdjustRect>("PixelAdjustRect");
    c.Method<&RectTransformUtility::ScreenPointToRay>("ScreenPointToRay");
    c.Method<&RectTransformUtility::ScreenToWorldOnRectPlane>("ScreenToWorldOnRectPlane");
    c.Method<&RectTransformUtility::ScreenToLocalOnRectPlane>("ScreenToLocalOnRectPlane");
    c.Method<&RectTransformUtility::MirrorLayoutOnAxis>("MirrorLayoutOnAxis");
    c.Method<&RectTransformUtility::SwapLayoutAxes>("SwapLayoutAxes");
}
}  // namespace VornaEngine
