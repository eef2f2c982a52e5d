/*
 * Works in the view's local plane: Measure turns view and content into two boxes, OffsetToFit
 * tells how far the content box must shift to cover the view again, and MoveContentTo or
 * SetRelativeOn writes the new place and measures afresh. Drag and wheel handlers move the content
 * at once, while LateUpdate runs spring and inertia, samples the drag speed and reports changes to
 * scrollbars and listeners. They share the boxes and the velocity, so the boxes must be fresh
 * before OffsetToFit is called. Layout has to come first: Rebuild sets measured, OnDisable clears
 * it, and EnsureMeasured forces a canvas update in between.
 */
#include "Scripts/UI/Widgets/ScrollRect.h"

#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"

#include <cmath>
#include <limits>

namespace VornaEngine::UI
{
namespace
{
// Axis 0 is x and any other number is y, which lets the per-axis code below be written once for
// both directions.
float ScrollComponent(Vector2 v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

void SetScrollComponent(Vector2& v, int32_t axis, float value)
{
    if (axis == 0)
        v.x = value;
    else
        v.y = value;
}

bool ApproximatelyZero(Vector2 v)
{
    return v.x * v.x + v.y * v.y < 1e-10f;
}

bool ApproximatelyEqual(Vector2 a, Vector2 b)
{
    return ApproximatelyZero(Vector2(a.x - b.x, a.y - b.y));
}
}  // namespace

// Allocation and construction are two steps: Ctor is called by hand on the object that dorvan::New
// returns.
ScrollPositionChangedEvent* ScrollPositionChangedEvent::New()
{
    auto* event = dorvan::New<ScrollPositionChangedEvent>();
    event->Ctor();
    return event;
}

// The result grows with the pull but stays below viewSize, and it keeps the sign of the pull. With
// a view of 200, a pull of 100 gives 100 * 0.55 / 200 = 0.275, then (1 - 1 / 1.275) * 200, about
// 43.
float ScrollRect::Stretch(float overStretching, float viewSize)
{
    const float sign = overStretching >= 0.0f ? 1.0f : -1.0f;
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * sign;
}

// The defaults are written before the base constructor runs: both axes free to move, springy edges
// and inertia on.
void ScrollRect::Ctor()
{
    horizontal = true;
    vertical = true;
    movementKind = ScrollMovementKind::Springy;
    springTime = 0.1f;
    keepsMoving = true;
    slowdown = 0.135f;
    wheelFactor = 1.0f;
    positionChangedEvent = ScrollPositionChangedEvent::New();
    ScriptBehaviour::Ctor();
}

// The listener is created once and kept, because RemoveListener needs the same object that was
// added. Removing from the old bar before adding to the new one also leaves a single subscription
// when the same bar is set again, which OnEnable relies on.
void ScrollRect::set_xScrollbar(Scrollbar* value)
{
    if (m_XListener == nullptr)
        m_XListener = ScrollbarValueChangedEvent::Action::Bind<&ScrollRect::set_relativeX>(this);
    if (VornaEngine::Object::IsAlive(xScrollbar))
        xScrollbar->get_valueChangedEvent()->RemoveListener(m_XListener);
    xScrollbar = value;
    if (VornaEngine::Object::IsAlive(xScrollbar))
        xScrollbar->get_valueChangedEvent()->AddListener(m_XListener);
}

// The same exchange as for the horizontal bar, with a listener of its own that drives axis 1.
void ScrollRect::set_yScrollbar(Scrollbar* value)
{
    if (m_YListener == nullptr)
        m_YListener = ScrollbarValueChangedEvent::Action::Bind<&ScrollRect::set_relativeY>(this);
    if (VornaEngine::Object::IsAlive(yScrollbar))
        yScrollbar->get_valueChangedEvent()->RemoveListener(m_YListener);
    yScrollbar = value;
    if (VornaEngine::Object::IsAlive(yScrollbar))
        yScrollbar->get_valueChangedEvent()->AddListener(m_YListener);
}

// Each axis is measured and moved separately, so the second call already sees where the first one
// put the content.
void ScrollRect::set_relativePosition(Vector2 value)
{
    SetRelativeOn(value.x, 0);
    SetRelativeOn(value.y, 1);
}

// The component's own rectangle serves as the view; it is looked up on first use and kept in
// viewport.
RectTransform* ScrollRect::View()
{
    if (viewport == nullptr)
        viewport = dorvan::As<RectTransform>(Component::GetTransform());
    return viewport;
}

// Fills viewBox and contentBox. The content's four corners are carried through world space into
// the view's local space and enclosed in an axis-aligned box, so turned or scaled content is
// measured by its outer bounds.
void ScrollRect::Measure()
{
    RectTransform* view = View();
    const Rect viewRect = view->GetRect();
    viewBox.centre = viewRect.center();
    viewBox.size = Vector2(viewRect.width, viewRect.height);
    if (!VornaEngine::Object::IsAlive(content))
    {
        // Without content the box is reset to zero size, so that sizes from a destroyed content do
        // not linger.
        contentBox = ScrollBox{};
        return;
    }
    const float big = std::numeric_limits<float>::max();
    Vector2 low(big, big), high(-big, -big);
    const Rect area = content->GetRect();
    const float xs[2] = {area.x, area.x + area.width}, ys[2] = {area.y, area.y + area.height};
    for (float x : xs)
        for (float y : ys)
        {
            const Vector3 world = content->TransformPoint(Vector3(x, y, 0.0f));
            const Vector3 local = view->InverseTransformPoint(world);
            low = Vector2(std::min(low.x, local.x), std::min(low.y, local.y));
            high = Vector2(std::max(high.x, local.x), std::max(high.y, local.y));
        }
    Vector2 size(high.x - low.x, high.y - low.y);
    Vector2 centre(low.x + size.x * 0.5f, low.y + size.y * 0.5f);
    const Vector2 excess(viewBox.size.x - size.x, viewBox.size.y - size.y);
    const Vector2 pivot = content->GetPivot();
    // Content narrower than the view gets a box as wide as the view, shifted so that the pivot
    // decides where the content rests. With view 100, content 60 and pivot 0, the excess of 40
    // moves the centre by +20: the left edge stays and the padding lies on the right. A pivot of
    // 0.5 pads both sides equally.
    if (excess.x > 0.0f)
    {
        centre.x -= excess.x * (pivot.x - 0.5f);
        size.x = viewBox.size.x;
    }
    if (excess.y > 0.0f)
    {
        centre.y -= excess.y * (pivot.y - 0.5f);
        size.y = viewBox.size.y;
    }
    contentBox.size = size;
    contentBox.centre = centre;
}

// Returns what must be added, after a move by delta, to close a gap between content and view; zero
// in free movement and on a locked axis. With view 0..100 and content 0..300, a delta of +20 opens
// a gap at the low edge and gives -20, while -250 leaves the high edge at 50 and gives +50.
Vector2 ScrollRect::OffsetToFit(Vector2 delta)
{
    Vector2 offset(0.0f, 0.0f);
    if (movementKind == ScrollMovementKind::Free)
        return offset;
    // These are copies, so trying out a delta leaves contentBox as it was. Measure has padded the
    // box to at least the view's size, so apart from rounding only one of the two edges can show a
    // gap.
    Vector2 low = contentBox.min(), high = contentBox.max();
    const Vector2 viewLow = viewBox.min(), viewHigh = viewBox.max();
    if (StoredHorizontal())
    {
        low.x += delta.x;
        high.x += delta.x;
        if (low.x > viewLow.x)
            offset.x = viewLow.x - low.x;
        else if (high.x < viewHigh.x)
            offset.x = viewHigh.x - high.x;
    }
    if (StoredVertical())
    {
        low.y += delta.y;
        high.y += delta.y;
        if (high.y < viewHigh.y)
            offset.y = viewHigh.y - high.y;
        else if (low.y > viewLow.y)
            offset.y = viewLow.y - low.y;
    }
    return offset;
}

// A locked axis keeps its present coordinate whatever the caller asks for. The boxes are measured
// again after a real move, so callers can go on using them.
void ScrollRect::MoveContentTo(Vector2 position)
{
    const Vector2 current = content->GetAnchoredPosition();
    if (!StoredHorizontal())
        position.x = current.x;
    if (!StoredVertical())
        position.y = current.y;
    if (!ApproximatelyEqual(position, current))
    {
        content->SetAnchoredPosition(position);
        Measure();
    }
}

// Before the first Rebuild the content's size may not be laid out yet, so the canvases are updated
// now. During a layout rebuild this is skipped, since it would start an update from inside the
// running one.
void ScrollRect::EnsureMeasured()
{
    if (!measured && !CanvasUpdateQueue::IsRebuildingLayout())
        Canvas::ForceUpdateCanvases();
}

void ScrollRect::SyncScrollbars(Vector2 offset)
{
    if (VornaEngine::Object::IsAlive(xScrollbar))
    {
        // The thumb shows the visible share of the content, less the part of the view left empty
        // by an overpull. View 200 and content 800 give 0.25; pulled 50 past the edge it shrinks
        // to 150 / 800, about 0.19. Content of no width gives a full thumb instead of a division
        // by zero.
        xScrollbar->set_thumbSize(contentBox.size.x > 0.0f ? Mathf::Clamp01((viewBox.size.x - std::fabs(offset.x)) / contentBox.size.x) : 1.0f);
        xScrollbar->set_value(get_relativeX());
    }
    if (VornaEngine::Object::IsAlive(yScrollbar))
    {
        yScrollbar->set_thumbSize(contentBox.size.y > 0.0f ? Mathf::Clamp01((viewBox.size.y - std::fabs(offset.y)) / contentBox.size.y) : 1.0f);
        yScrollbar->set_value(get_relativeY());
    }
}

// Stores the state LateUpdate compares against to find changes; the position is also its starting
// point for the drag speed.
void ScrollRect::RememberReported()
{
    reportedPosition = VornaEngine::Object::IsAlive(content) ? content->GetAnchoredPosition() : Vector2(0.0f, 0.0f);
    reportedViewBox = viewBox;
    reportedContentBox = contentBox;
}

// 0 means the low edges of content and view meet, 1 the high edges. View 0..100 and content
// -50..250 give 50 / 200 = 0.25. The result is not clamped, so overpulled content reads below 0 or
// above 1.
float ScrollRect::RelativeOn(int32_t axis)
{
    Measure();
    const float contentSize = ScrollComponent(contentBox.size, axis), viewSize = ScrollComponent(viewBox.size, axis);
    const float viewLow = ScrollComponent(viewBox.min(), axis), contentLow = ScrollComponent(contentBox.min(), axis);
    // Content that fits has nothing to scroll over, so the answer is just one end or the other and
    // the division by zero is avoided.
    if (contentSize <= viewSize)
        return viewLow > contentLow ? 1.0f : 0.0f;
    return (viewLow - contentLow) / (contentSize - viewSize);
}

// Inverts RelativeOn by finding where the content's low edge belongs and shifting the local
// position by the difference. With the view's low edge at 0, 200 units hidden and a value of 0.5,
// the edge belongs at -100; content now at -50 moves by -50.
void ScrollRect::SetRelativeOn(float value, int32_t axis)
{
    EnsureMeasured();
    Measure();
    if (!VornaEngine::Object::IsAlive(content))
        return;
    const float hidden = ScrollComponent(contentBox.size, axis) - ScrollComponent(viewBox.size, axis);
    const float targetLow = ScrollComponent(viewBox.min(), axis) - value * hidden;
    Vector3 local = content->GetLocalPosition();
    const float current = axis == 0 ? local.x : local.y;
    const float wanted = current + targetLow - ScrollComponent(contentBox.min(), axis);
    // Tiny differences are ignored, which also ends the exchange when a scrollbar reports back a
    // value that was just derived from this position.
    if (std::fabs(current - wanted) > 0.01f)
    {
        if (axis == 0)
            local.x = wanted;
        else
            local.y = wanted;
        content->SetLocalPosition(local);
        // Leftover speed on this axis would carry the content away from the requested place in the
        // next LateUpdate.
        SetScrollComponent(velocity, axis, 0.0f);
        Measure();
    }
}

// The pointer handlers test this before they use content, so a missing content makes them do
// nothing.
bool ScrollRect::IsActive()
{
    return UiBehaviourBase::IsActive() && VornaEngine::Object::IsAlive(content);
}

// Any press on the view stops the content where it is, whichever button it is made with.
void ScrollRect::HandleDragPrepare(PointerEventInfo*)
{
    velocity = Vector2(0.0f, 0.0f);
}

// Records where pointer and content were at the start. HandleDrag works from this pair each time
// instead of adding up small moves, so errors do not build up and the content finds its way back
// when the pointer does.
void ScrollRect::HandleDragBegin(PointerEventInfo* eventData)
{
    if (eventData->button != PointerButton::Left || !IsActive())
        return;
    Measure();
    Vector2 local(0.0f, 0.0f);
    if (!RectTransformUtility::ScreenToLocalOnRectPlane(View(), eventData->position, eventData->pressCamera(), local))
        local = Vector2(0.0f, 0.0f);
    pointerStartLocal = local;
    contentAtDragStart = content->GetAnchoredPosition();
    dragging = true;
}

// The wanted place is the starting place plus the pointer's whole travel, then corrected by
// OffsetToFit. A pointer that cannot be projected onto the view's plane leaves the content where
// it is.
void ScrollRect::HandleDrag(PointerEventInfo* eventData)
{
    if (eventData->button != PointerButton::Left || !IsActive())
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenToLocalOnRectPlane(View(), eventData->position, eventData->pressCamera(), local))
        return;
    Measure();
    Vector2 position(contentAtDragStart.x + local.x - pointerStartLocal.x, contentAtDragStart.y + local.y - pointerStartLocal.y);
    const Vector2 anchored = content->GetAnchoredPosition();
    const Vector2 offset = OffsetToFit(Vector2(position.x - anchored.x, position.y - anchored.y));
    position = Vector2(position.x + offset.x, position.y + offset.y);
    if (movementKind == ScrollMovementKind::Springy)
    {
        // Adding the offset has put the content exactly on the edge; subtracting the stretched
        // offset lets it out again by less than the pull. In a view of 200, content pulled 100 too
        // far has offset -100 and ends about 43 past the edge.
        if (offset.x != 0.0f)
            position.x -= Stretch(offset.x, viewBox.size.x);
        if (offset.y != 0.0f)
            position.y -= Stretch(offset.y, viewBox.size.y);
    }
    MoveContentTo(position);
}

// Activity is not tested here, so the flag is cleared even if the component or its content went
// away during the drag.
void ScrollRect::HandleDragEnd(PointerEventInfo* eventData)
{
    if (eventData->button == PointerButton::Left)
        dragging = false;
}

void ScrollRect::HandleScroll(PointerEventInfo* eventData)
{
    if (!IsActive())
        return;
    EnsureMeasured();
    Measure();
    // The wheel's y is negated: a positive scroll lowers the content and so shows what lies above.
    Vector2 delta(eventData->scrollDelta.x, -eventData->scrollDelta.y);
    if (StoredVertical() && !StoredHorizontal())
    {
        // With a single free axis the stronger wheel component drives it, so a sideways wheel can
        // scroll a vertical list: a delta of (3, -1) becomes (0, 3).
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (StoredHorizontal() && !StoredVertical())
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    const Vector2 anchored = content->GetAnchoredPosition();
    Vector2 position(anchored.x + delta.x * wheelFactor, anchored.y + delta.y * wheelFactor);
    // Only bounded movement is corrected at once. In springy movement the wheel may push the
    // content past the edge, and LateUpdate draws it back.
    if (movementKind == ScrollMovementKind::Bounded)
    {
        const Vector2 offset = OffsetToFit(Vector2(position.x - anchored.x, position.y - anchored.y));
        position = Vector2(position.x + offset.x, position.y + offset.y);
    }
    MoveContentTo(position);
    Measure();
}

// The order matters: first spring or inertia moves released content, then a held drag has its
// speed sampled against the last reported position, and only then is the new state reported and
// remembered.
void ScrollRect::LateUpdate()
{
    if (!VornaEngine::Object::IsAlive(content))
        return;
    EnsureMeasured();
    Measure();
    Vector2 offset = OffsetToFit(Vector2(0.0f, 0.0f));
    // Unscaled time keeps spring and inertia running while game time is slowed or stopped.
    const float dt = Time::GetUnscaledDeltaTime();
    // A frame that took no time (or ran backwards) moves nothing and measures no velocity.
    if (!StoredFlag(dragging) && (!ApproximatelyZero(offset) || !ApproximatelyZero(velocity)) && dt > 0.0f)
    {
        Vector2 position = content->GetAnchoredPosition();
        // Raising slowdown to the elapsed time makes the decay independent of the frame rate: at
        // 0.135, one second leaves 13.5 percent of the speed, whether taken as one step or as two
        // of about 0.37 each. A negative or NaN setting counts as 0 and stops the content at once.
        const float keep = std::pow(slowdown < 0.0f || std::isnan(slowdown) ? 0.0f : slowdown, dt);
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            float speed = ScrollComponent(velocity, axis);
            const float at = ScrollComponent(position, axis);
            const float off = ScrollComponent(offset, axis);
            if (movementKind == ScrollMovementKind::Springy && off != 0.0f)
            {
                // The spring continues from the current speed and updates it, so content flung
                // past an edge slows down and turns back without a jump.
                const float moved = Mathf::SmoothDamp(at, at + off, speed, springTime, std::numeric_limits<float>::infinity(), dt);
                SetScrollComponent(position, axis, moved);
            }
            else if (StoredFlag(keepsMoving))
            {
                speed *= keep;
                // Exponential decay never quite reaches zero, so speeds under one unit per second
                // are cut off to let the content come to rest.
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
                SetScrollComponent(position, axis, at + speed * dt);
            }
            else
                speed = 0.0f;
            SetScrollComponent(velocity, axis, speed);
        }
        if (!ApproximatelyZero(velocity))
        {
            if (movementKind == ScrollMovementKind::Bounded)
            {
                // Inertia may have carried the position past an edge in this very frame, so the
                // offset is worked out again for the new place before it is applied.
                const Vector2 anchored = content->GetAnchoredPosition();
                offset = OffsetToFit(Vector2(position.x - anchored.x, position.y - anchored.y));
                position = Vector2(position.x + offset.x, position.y + offset.y);
            }
            MoveContentTo(position);
        }
    }
    if (StoredFlag(dragging) && StoredFlag(keepsMoving) && dt > 0.0f)
    {
        const Vector2 anchored = content->GetAnchoredPosition();
        // Must be read before RememberReported below, which would make the difference zero.
        const Vector2 measuredVelocity((anchored.x - reportedPosition.x) / dt, (anchored.y - reportedPosition.y) / dt);
        // Blends towards the new sample to smooth out jerky pointer input: a frame of 0.02 seconds
        // moves the velocity 20 percent of the way, and one of 0.1 seconds or more replaces it.
        // This is the speed a released drag goes on with.
        const float t = Mathf::Clamp01(dt * 10.0f);
        velocity = Vector2(velocity.x + (measuredVelocity.x - velocity.x) * t, velocity.y + (measuredVelocity.y - velocity.y) * t);
    }
    // The boxes are compared exactly and the position with a tolerance. A resized view or content
    // therefore reports too, even when the content has not moved.
    if (!(viewBox == reportedViewBox) || !(contentBox == reportedContentBox) ||
        !ApproximatelyEqual(content->GetAnchoredPosition(), reportedPosition))
    {
        SyncScrollbars(offset);
        positionChangedEvent->Invoke(get_relativePosition());
        RememberReported();
    }
}

// Acts only once layout is done, when the sizes are final. Remembering the state here keeps
// LateUpdate from announcing the initial place as a change.
void ScrollRect::Rebuild(RebuildStage stage)
{
    if (stage != RebuildStage::AfterLayout)
        return;
    Measure();
    SyncScrollbars(Vector2(0.0f, 0.0f));
    RememberReported();
    measured = true;
}

// Setting each bar to itself subscribes again after OnDisable has unsubscribed, without doubling a
// listener that is still there.
void ScrollRect::OnEnable()
{
    set_xScrollbar(xScrollbar);
    set_yScrollbar(yScrollbar);
    CanvasUpdateQueue::QueueLayoutRebuild(this);
}

// Undoes OnEnable and clears measured, so that after the next enabling the layout is brought up to
// date before anything relies on the boxes.
void ScrollRect::OnDisable()
{
    CanvasUpdateQueue::DequeueRebuild(this);
    if (VornaEngine::Object::IsAlive(xScrollbar) && m_XListener != nullptr)
        xScrollbar->get_valueChangedEvent()->RemoveListener(m_XListener);
    if (VornaEngine::Object::IsAlive(yScrollbar) && m_YListener != nullptr)
        yScrollbar->get_valueChangedEvent()->RemoveListener(m_YListener);
    measured = false;
}

DORVAN_DEFINE_CLASS(ScrollPositionChangedEvent, "VornaEngine.UI", "ScrollRect.PositionChangedEvent", kUIAssemblyName, SerializedEventOf<Vector2>)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&ScrollPositionChangedEvent::Ctor>();
}

// Registers the class by name. Fields marked SerializeField are the settings; those without it
// hold running state, such as the drag start and the velocity.
DORVAN_DEFINE_CLASS(ScrollRect, "VornaEngine.UI", "ScrollRect", kUIAssemblyName, UiBehaviourBase)
{
    c.Implements<IDragPrepareReceiver>();
    c.Implements<IDragBeginReceiver>();
    c.Implements<IDragReceiver>();
    c.Implements<IDragEndReceiver>();
    c.Implements<IScrollReceiver>();
    c.Implements<IRebuildElement>();
    c.Field("content", &ScrollRect::content, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("horizontal", &ScrollRect::horizontal, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("vertical", &ScrollRect::vertical, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("movementKind", &ScrollRect::movementKind, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("springTime", &ScrollRect::springTime, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("keepsMoving", &ScrollRect::keepsMoving, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("slowdown", &ScrollRect::slowdown, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("wheelFactor", &ScrollRect::wheelFactor, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("xScrollbar", &ScrollRect::xScrollbar, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("yScrollbar", &ScrollRect::yScrollbar, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("positionChangedEvent", &ScrollRect::positionChangedEvent, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("pointerStartLocal", &ScrollRect::pointerStartLocal, dorvan::kFieldPrivate);
    c.Field("contentAtDragStart", &ScrollRect::contentAtDragStart, dorvan::kFieldPrivate);
    c.Field("viewport", &ScrollRect::viewport, dorvan::kFieldPrivate);
    c.Field("velocity", &ScrollRect::velocity, dorvan::kFieldPrivate);
    c.Field("dragging", &ScrollRect::dragging, dorvan::kFieldPrivate);
    c.Field("reportedPosition", &ScrollRect::reportedPosition, dorvan::kFieldPrivate);
    c.Field("measured", &ScrollRect::measured, dorvan::kFieldPrivate);
    c.Field("m_XListener", &ScrollRect::m_XListener, dorvan::kFieldPrivate);
    c.Field("m_YListener", &ScrollRect::m_YListener, dorvan::kFieldPrivate);
    c.Constructor<&ScrollRect::Ctor>();
    c.Method<&ScrollRect::MoveContentTo>("MoveContentTo", dorvan::kMethodVirtual);
    c.Method<&ScrollRect::HandleDragPrepare>("HandleDragPrepare", dorvan::kMethodVirtual);
    c.Method<&ScrollRect::HandleDragBegin>("HandleDragBegin", dorvan::kMethodVirtual);
    c.Method<&ScrollRect::HandleDrag>("HandleDrag", dorvan::kMethodVirtual);
    c.Method<&ScrollRect::HandleDragEnd>("HandleDragEnd", dorvan::kMethodVirtual);
    c.Method<&ScrollRect::HandleScroll>("HandleScroll", dorvan::kMethodVirtual);
    c.Method<&ScrollRect::LateUpdate>("LateUpdate");
}
}  // namespace VornaEngine::UI

// Restates the values of the enum in ScrollRect.h, so the two lists have to change together.
DORVAN_DEFINE_ENUM(VornaEngine::UI::ScrollMovementKind, "VornaEngine.UI", "ScrollRect.MovementKind", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Free", 0, dorvan::kFieldPublic);
    c.Constant("Springy", 1, dorvan::kFieldPublic);
    c.Constant("Bounded", 2, dorvan::kFieldPublic);
}
