#pragma once

// The rectangle transform as scripts see it, and the static rectangle functions of the UI library: hit
// tests, screen-to-local conversion, pixel snapping and the mirroring and swapping of layouts. Axis 0 is
// x, axis 1 is y; corner arrays run bottom-left, top-left, top-right, bottom-right.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/Transform.h"

namespace VornaEngine
{
class Camera;
class Canvas;
class RectTransform;

class RectTransform : public Transform
{
    DORVAN_CLASS(RectTransform)
public:
    using ReapplyDrivenPropertiesHandler = dorvan::DelegateOf<void(RectTransform*)>;

    enum Edge : int32_t
    {
        kEdgeLeft = 0,
        kEdgeRight = 1,
        kEdgeTop = 2,
        kEdgeBottom = 3
    };

    Rect GetRect();
    Vector2 GetAnchorMin();
    void SetAnchorMin(Vector2 value);
    Vector2 GetAnchorMax();
    void SetAnchorMax(Vector2 value);
    Vector2 GetAnchoredPosition();
    void SetAnchoredPosition(Vector2 value);
    Vector2 GetSizeDelta();
    void SetSizeDelta(Vector2 value);
    Vector2 GetPivot();
    void SetPivot(Vector2 value);

    // A null array or one of fewer than four elements is an error in the log; the array is left as it is.
    void FillLocalCorners(dorvan::Array<Vector3>* corners);
    void FillWorldCorners(dorvan::Array<Vector3>* corners);
    void AnchorToParentEdge(int32_t edge, float inset, float size);
    void SetAxisSizeKeepingAnchors(int32_t axis, float size);
    // The size of the parent rect transform's rectangle; (0, 0) without one.
    Vector2 ParentRectSize();

    static void AddReapplyDrivenPropertiesHandler(ReapplyDrivenPropertiesHandler* handler);
    static void RemoveReapplyDrivenPropertiesHandler(ReapplyDrivenPropertiesHandler* handler);
    static void SendReapplyDrivenProperties(RectTransform* driven);

    static ReapplyDrivenPropertiesHandler* s_ReapplyDrivenProperties;
};

// Where a layout driver would note what it drives; this player keeps nothing, so both calls are no-ops.
struct DrivenPropertyTracker
{
    DORVAN_CLASS(DrivenPropertyTracker)
public:
    int32_t m_Unused;

    void Add(VornaEngine::Object*, RectTransform*, int32_t) {}
    void Clear() {}
};

class RectTransformUtility : public dorvan::Object
{
    DORVAN_CLASS(RectTransformUtility)
public:
    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera);
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    // Without a live camera the ray starts at z -100 and runs along +z.
    static Ray ScreenPointToRay(Camera* camera, Vector2 screenPoint);
    // A null rect raises NullReferenceException.
    static bool ScreenToWorldOnRectPlane(RectTransform* rect, Vector2 screenPoint, Camera* camera, Vector3& worldPoint);
    static bool ScreenToLocalOnRectPlane(RectTransform* rect, Vector2 screenPoint, Camera* camera, Vector2& localPoint);
    // Children first, always with their positioning changed; null, destroyed and non-rect children are skipped.
    static void MirrorLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    static void SwapLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
};
}  // namespace VornaEngine
