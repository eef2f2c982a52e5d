#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/Transform.h"

namespace Vorna { class GameObject; }
using Vorna::GameObject;
class RectTransform;

// Reaches the managed side: calls the static "SendReapplyDrivenProperties" of the managed RectTransform
// with this transform's managed object. Installed by the UI module; while nothing is installed (no
// scripting) the call is skipped.
using RectTransformReapplyFunction = void(RectTransform& transform);
extern InstallSlot<RectTransformReapplyFunction> gRectTransformReapplyDrivenProperties;

// The size of the sprite drawn on a game object, for sizing a rect transform added to it: false when the
// game object has no sprite renderer (exact class). With a renderer, hasSprite tells whether it has a
// sprite; then size is the sprite's rect in units (pixels / pixels per unit) and boundsMin the lower
// corner of its local bounds. Installed by the UI module.
using RectTransformSpriteSizeFunction = bool(GameObject& gameObject, bool& hasSprite, Vector2f& size, Vector2f& boundsMin);
extern InstallSlot<RectTransformSpriteSizeFunction> gRectTransformSpriteSize;

// A transform laid out in its parent's rectangle: two anchors (fractions of the parent rectangle), an
// anchored position, a size delta and a pivot give its local rectangle, and its local x and y follow the
// pivot. Without a rect-transform parent the parent rectangle is empty, so the size delta alone sizes it.
class RectTransform : public Transform
{
public:
    VORNA_ENGINE_CLASS(RectTransform)

    // A pair of floats of the layout.
    struct Pair
    {
        float x;
        float y;
    };

    explicit RectTransform(MemoryLabel label);
    int GetClassID() const override { return kClassID; }
    void ResetToDefaults() override;
    // Sizes the rectangle after a sprite renderer on the same game object (its sprite in units, the pivot
    // at the sprite's origin); without a sprite renderer nothing changes.
    void ResetFromContext() override;
    void PostLoad(int awakeMode) override;
    // Operation 2 (the component is being destroyed) first tells the hierarchy below "OnRectTransformRemoved".
    void Deactivate(int operation) override;
    // A rect transform always wants the transform-changed message, whatever the mask says.
    void SetCallbackMask(uint32_t mask) override;

    // Raw anchored position: nothing is recomputed, nobody is told.
    void SetAnchoredPositionInternal(float x, float y)
    {
        m_AnchoredPosition.x = x;
        m_AnchoredPosition.y = y;
    }
    // The layout setters: a value equal to the stored one within the tolerance (per component,
    // |new - old| < max(1e-6 x max(|old|, |new|), 8e-5)) changes nothing; otherwise it is stored and the
    // layout recomputed (UpdateIfDirty).
    void SetAnchorMin(Pair value);
    void SetAnchorMax(Pair value);
    void SetAnchoredPosition(Pair value);
    void SetSizeDelta(Pair value);
    void SetPivot(Pair value);
    Pair GetAnchorMin() const { return m_AnchorMin; }
    Pair GetAnchorMax() const { return m_AnchorMax; }
    Pair GetAnchoredPosition() const { return m_AnchoredPosition; }
    Pair GetPivot() const { return m_Pivot; }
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

    // The next position change first moves the local x and y onto the pivot (cleared after load).
    void SetRecapturePosition(bool recapture) { m_RecapturePosition = recapture; }

    // "OnTransformChanged": a reparenting recomputes the layout; a position change made from outside
    // (not by the layout, not a sibling-order change) moves the anchored position along.
    void TransformChanged(int mask);

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

private:
    void SetPair(Pair& stored, Pair value);
    void SendReapplyDrivenProperties();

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
    bool m_RecapturePosition = false;
};
