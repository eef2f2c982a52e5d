#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Player/Transform.h"

// A transform laid out in its parent's rectangle: two anchors (fractions of the parent rectangle), an
// anchored position, a size delta and a pivot give its local rectangle, and its local x and y follow the
// pivot. Without a rect-transform parent the parent rectangle is empty, so the size delta alone sizes it.
class RectTransform : public Transform
{
public:
    static constexpr int kClassID = 224;
    static const char* GetClassStringStatic() { return "RectTransform"; }

    // A pair of floats of the layout.
    struct Pair
    {
        float x;
        float y;
    };

    explicit RectTransform(MemoryLabel label) : Transform(label) {}
    int GetClassID() const override { return kClassID; }
    void ResetToDefaults() override;

    void SetAnchoredPosition(float x, float y)
    {
        m_AnchoredPosition.x = x;
        m_AnchoredPosition.y = y;
    }
    float GetAnchoredPositionX() const { return m_AnchoredPosition.x; }
    float GetAnchoredPositionY() const { return m_AnchoredPosition.y; }
    // Raw layout values: nothing is recomputed (UpdateIfDirty does).
    void SetLayout(Pair anchorMin, Pair anchorMax, Pair anchoredPosition, Pair sizeDelta, Pair pivot);
    Pair GetSizeDelta() const { return m_SizeDelta; }

    // The local rectangle relative to the pivot; recomputed first while it is (0, 0, 0, 0).
    Rectf GetRect();
    // Recomputes the rectangle and the pivot's local position; when the rectangle changed, updates the
    // descendants' and sends "OnRectTransformDimensionsChange", deepest changed ones first.
    void UpdateIfDirty();

    // Re-parenting with the world position kept: what to record before, and the adjustment after, so
    // that the rectangle keeps its world position and size under the new parent.
    void CaptureRectAndPosition(Rectf& rect, Vector3f& worldPosition);
    void AdjustForReparent(const Rectf& rect, const Vector3f& worldPosition);

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

private:
    // What UpdateRectAndPosition changed. (Not the transform-changed mask bits of the same meaning.)
    enum UpdateResult
    {
        kPivotMoved = 1,
        kRectResized = 2
    };
    int UpdateRectAndPosition();
    void UpdateChildRects();

    Rectf m_Rect;
    Pair m_AnchorMin{0.5f, 0.5f};
    Pair m_AnchorMax{0.5f, 0.5f};
    Pair m_AnchoredPosition{0.0f, 0.0f};
    Pair m_SizeDelta{100.0f, 100.0f};
    Pair m_Pivot{0.5f, 0.5f};
};
