#pragma once

// Moves a content rectangle inside its own (the view) by drags and the scroll wheel: keeps it in with one
// of three movement kinds, carries a released drag on with inertia, springs back content pulled past an
// edge, reports its place as a normalized pair and keeps up to two scrollbars in step both ways.

#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/Scrollbar.h"

namespace VornaEngine::UI
{
enum class ScrollMovementKind : int32_t
{
    Free = 0,
    Springy = 1,
    Bounded = 2,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::ScrollMovementKind)

namespace VornaEngine::UI
{
class ScrollPositionChangedEvent : public SerializedEventOf<Vector2>
{
    DORVAN_CLASS(ScrollPositionChangedEvent)
public:
    static ScrollPositionChangedEvent* New();
};

// An axis-aligned box in the view's local plane.
struct ScrollBox
{
    Vector2 centre{0.0f, 0.0f};
    Vector2 size{0.0f, 0.0f};

    Vector2 min() const { return Vector2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f); }
    Vector2 max() const { return Vector2(centre.x + size.x * 0.5f, centre.y + size.y * 0.5f); }
    bool operator==(const ScrollBox& other) const
    {
        return centre.x == other.centre.x && centre.y == other.centre.y && size.x == other.size.x && size.y == other.size.y;
    }
};

class ScrollRect : public UiBehaviourBase,
                   public IDragPrepareReceiver,
                   public IDragBeginReceiver,
                   public IDragReceiver,
                   public IDragEndReceiver,
                   public IScrollReceiver,
                   public IRebuildElement
{
    DORVAN_CLASS(ScrollRect)
public:
    using PositionChangedEvent = ScrollPositionChangedEvent;
    using MovementKind = ScrollMovementKind;
    // The view's width or height that content pulled `overStretching` past an edge is shown past it.
    static float Stretch(float overStretching, float viewSize);

    RectTransform* content;
    bool horizontal;
    bool vertical;
    ScrollMovementKind movementKind;
    float springTime;
    bool keepsMoving;
    float slowdown;
    float wheelFactor;
    Scrollbar* xScrollbar;
    Scrollbar* yScrollbar;
    ScrollPositionChangedEvent* positionChangedEvent;
    Vector2 pointerStartLocal;
    Vector2 contentAtDragStart;
    RectTransform* viewport;
    ScrollBox contentBox;
    ScrollBox viewBox;
    Vector2 velocity;
    bool dragging;
    Vector2 reportedPosition;
    ScrollBox reportedContentBox;
    ScrollBox reportedViewBox;
    bool measured;
    ScrollbarValueChangedEvent::Action* m_XListener;
    ScrollbarValueChangedEvent::Action* m_YListener;

    void Ctor();

    void set_xScrollbar(Scrollbar* value);
    void set_yScrollbar(Scrollbar* value);
    void Halt() { velocity = Vector2(0.0f, 0.0f); }
    Vector2 get_relativePosition() { return Vector2(get_relativeX(), get_relativeY()); }
    void set_relativePosition(Vector2 value);
    float get_relativeX() { return RelativeOn(0); }
    void set_relativeX(float value) { SetRelativeOn(value, 0); }
    float get_relativeY() { return RelativeOn(1); }
    void set_relativeY(float value) { SetRelativeOn(value, 1); }
    virtual void MoveContentTo(Vector2 position);

    RectTransform* View();
    void Measure();
    Vector2 OffsetToFit(Vector2 delta);
    void EnsureMeasured();
    void SyncScrollbars(Vector2 offset);
    void RememberReported();
    float RelativeOn(int32_t axis);
    void SetRelativeOn(float value, int32_t axis);
    bool StoredHorizontal() const { return StoredBool(horizontal); }
    bool StoredVertical() const { return StoredBool(vertical); }

    bool IsActive() override;
    void HandleDragPrepare(PointerEventInfo* eventData) override;
    void HandleDragBegin(PointerEventInfo* eventData) override;
    void HandleDrag(PointerEventInfo* eventData) override;
    void HandleDragEnd(PointerEventInfo* eventData) override;
    void HandleScroll(PointerEventInfo* eventData) override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate();

    void Rebuild(RebuildStage stage) override;
    Transform* GetTransform() override { return Component::GetTransform(); }
    bool IsDead() override { return !VornaEngine::Object::IsAlive(this); }
};
}  // namespace VornaEngine::UI
