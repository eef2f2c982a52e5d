/*
 * Keeps a value from 0 to 1 and shows it by setting the thumb's anchors inside its parent, the
 * track. Dragging, holding the track and arrow moves all end in SetValue, which clamps the input,
 * places the thumb and, if asked, tells the listeners. RefreshTrack has to run before PlaceThumb,
 * since without a track nothing is placed or dragged. A press on the track starts a
 * TrackPressRepeat coroutine that goes on while pressedOnTrack is set; release or the start of a
 * drag clears that flag.
 */
#include "Scripts/UI/Widgets/Scrollbar.h"

#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/UI/Utility/PropertySetter.h"
#include "Scripts/UI/Widgets/AxisControl.h"

#include <cmath>

namespace VornaEngine::UI
{
ScrollbarValueChangedEvent* ScrollbarValueChangedEvent::New()
{
    auto* event = dorvan::New<ScrollbarValueChangedEvent>();
    event->Ctor();
    return event;
}

// Keeps the event of the press, because each later step reads the pointer position from it.
TrackPressRepeat* TrackPressRepeat::New(Scrollbar* scrollbar, PointerEventInfo* eventData)
{
    auto* repeat = dorvan::New<TrackPressRepeat>();
    repeat->m_Scrollbar = scrollbar;
    repeat->m_EventData = eventData;
    return repeat;
}

// Takes one step, then waits for the end of the frame. It ends by itself at the first call after
// pressedOnTrack was cleared, and drops the stored handle so that the bar no longer refers to a
// finished coroutine.
bool TrackPressRepeat::MoveNext()
{
    if (!m_Scrollbar->pressedOnTrack)
    {
        if (m_Scrollbar->m_RepeatHandle != nullptr)
            m_Scrollbar->StopCoroutineHandle(m_Scrollbar->m_RepeatHandle);
        m_Scrollbar->m_RepeatHandle = nullptr;
        return false;
    }
    m_Scrollbar->StepTowardsPointer(m_EventData);
    m_Current = dorvan::New<WaitForEndOfFrame>();
    return true;
}

// The enumerator interface demands this method, but a press cannot be replayed, so calling it
// raises an exception.
void TrackPressRepeat::Reset()
{
    dorvan::Raise<dorvan::NotSupportedException>("A track press cannot be reset.");
}

// A step count of 0 means a continuous value; the bar starts at its far end with a thumb a fifth
// of the track long.
void Scrollbar::Ctor()
{
    orientation = ScrollbarOrientation::TowardRight;
    rawValue = 1.0f;
    m_ThumbSize = 0.2f;
    stepCount = 0;
    valueChangedEvent = ScrollbarValueChangedEvent::New();
    dragOffset = Vector2(0.0f, 0.0f);
    Selectable::Ctor();
}

// The track is the thumb's parent, so it must be looked up again before the new thumb is placed.
// Setting the same thumb does nothing.
void Scrollbar::set_thumb(RectTransform* value)
{
    if (PropertySetter::SetReference(thumb, value))
    {
        RefreshTrack();
        PlaceThumb();
    }
}

void Scrollbar::set_orientation(ScrollbarOrientation value)
{
    if (PropertySetter::SetValue(orientation, value))
        PlaceThumb();
}

// The old axis and direction are read before the change, because the layout step needs to know
// which of the two really changed. From TowardRight to TowardLeft only the direction does.
void Scrollbar::SetOrientation(ScrollbarOrientation value, bool includeRectLayouts)
{
    const Axis oldAxis = axis();
    const bool oldReversed = reversed();
    set_orientation(value);
    if (includeRectLayouts)
        CarryOrientationIntoLayout(*this, axis() != oldAxis, reversed() != oldReversed, static_cast<int32_t>(axis()));
}

// Rounds to the nearest of stepCount evenly spaced values, both ends included. Five steps give
// quarters: a raw 0.3 becomes 1.2, rounds to 1 and reads as 0.25. Fewer than two steps would
// divide by zero or less, so the raw value is returned.
float Scrollbar::get_value()
{
    if (stepCount < 2)
        return rawValue;
    const float steps = static_cast<float>(stepCount - 1);
    return std::nearbyint(rawValue * steps) / steps;
}

void Scrollbar::set_thumbSize(float value)
{
    if (PropertySetter::SetValue(m_ThumbSize, Mathf::Clamp01(value)))
        PlaceThumb();
}

// The thumb is placed again even if SetValue returns early. Going from 4 steps to 3 with a raw
// 0.5, the value read was 0.67 and is now exactly 0.5; SetValue sees no difference from the raw
// value, yet the thumb has to move.
void Scrollbar::set_stepCount(int32_t value)
{
    if (PropertySetter::SetValue(stepCount, value))
    {
        SetValue(rawValue, true);
        PlaceThumb();
    }
}

// rawValue keeps the clamped but unrounded input, and rounding happens on reading, so a later
// change of stepCount starts from the full precision. Listeners receive the rounded value.
void Scrollbar::SetValue(float input, bool sendCallback)
{
    const float old = rawValue;
    rawValue = Mathf::Clamp01(input);
    if (old == get_value())
        return;
    PlaceThumb();
    if (sendCallback)
        valueChangedEvent->Invoke(get_value());
}

// Leaves track null when there is no thumb, or its parent has no RectTransform; PlaceThumb and the
// drag handlers take that as nothing to do.
void Scrollbar::RefreshTrack()
{
    track = nullptr;
    if (VornaEngine::Object::IsAlive(thumb))
        if (Transform* parent = thumb->GetParent())
            track = parent->GetComponent<RectTransform>();
}

// Expresses the value through anchors, so the thumb keeps its share of the track at any size.
// Across the bar it spans the full 0 to 1. The old driven record is cleared first, even if no
// track is left.
void Scrollbar::PlaceThumb()
{
    m_DrivenRecord.Clear();
    if (track == nullptr)
        return;
    m_DrivenRecord.Add(this, thumb, 0);
    Vector2 anchorMin(0.0f, 0.0f), anchorMax(1.0f, 1.0f);
    // The thumb can travel only the part of the track it does not cover. Value 0.25 with size 0.2
    // gives 0.2, so the anchors are 0.2 and 0.4; on a reversed bar they are 0.6 and 0.8.
    const float moved = get_value() * (1.0f - m_ThumbSize);
    if (reversed())
    {
        SetAlongAxis(anchorMin, static_cast<int32_t>(axis()), 1.0f - moved - m_ThumbSize);
        SetAlongAxis(anchorMax, static_cast<int32_t>(axis()), 1.0f - moved);
    }
    else
    {
        SetAlongAxis(anchorMin, static_cast<int32_t>(axis()), moved);
        SetAlongAxis(anchorMax, static_cast<int32_t>(axis()), moved + m_ThumbSize);
    }
    thumb->SetAnchorMin(anchorMin);
    thumb->SetAnchorMax(anchorMax);
}

bool Scrollbar::CanDragThumb(PointerEventInfo* eventData)
{
    return IsActive() && CanInteract() && eventData->button == PointerButton::Left;
}

// Turns the pointer position into a value, the reverse of PlaceThumb.
void Scrollbar::DragThumb(PointerEventInfo* eventData)
{
    if (eventData->button != PointerButton::Left || track == nullptr)
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenToLocalOnRectPlane(track, eventData->position, eventData->pressCamera(), local))
        return;
    const Rect container = track->GetRect();
    const Rect handle = thumb->GetRect();
    const Vector2 sizeDelta = thumb->GetSizeDelta();
    // Despite its name this is where the thumb's centre should lie, measured from the track's low
    // corner, with the grab offset taken out.
    const Vector2 corner(local.x - dragOffset.x - container.x, local.y - dragOffset.y - container.y);
    // Half of the anchored span is subtracted to get that span's low corner; sizeDelta is left out
    // because it is extra size beyond the anchors. On a track of 100 with size 0.2, a centre at 50
    // gives 40, and 40 of the 80 units of travel is 0.5.
    const Vector2 centre(corner.x - (handle.width - sizeDelta.x) * 0.5f, corner.y - (handle.height - sizeDelta.y) * 0.5f);
    const float length = (axis() == Axis::Horizontal ? container.width : container.height) * (1.0f - m_ThumbSize);
    // A thumb as long as the track has nowhere to go, and the division below would fail.
    if (length <= 0.0f)
        return;
    float t = AlongAxis(centre, static_cast<int32_t>(axis())) / length;
    if (reversed())
        t = 1.0f - t;
    SetValue(t, true);
}

// Tested again on each repeat: while the thumb lies under the pointer the value stays put, though
// the coroutine runs on until release. A step is one thumb length, so size 0.2 takes 0.5 to 0.3 or
// 0.7.
void Scrollbar::StepTowardsPointer(PointerEventInfo* eventData)
{
    if (!VornaEngine::Object::IsAlive(thumb) ||
        RectTransformUtility::RectangleContainsScreenPoint(thumb, eventData->position, eventData->hoverCamera()))
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenToLocalOnRectPlane(thumb, eventData->position, eventData->pressCamera(), local))
        return;
    if (AlongAxis(local, static_cast<int32_t>(axis())) < 0.0f)
        SetValue(get_value() - m_ThumbSize, true);
    else
        SetValue(get_value() + m_ThumbSize, true);
}

// Under automatic navigation a horizontal bar offers no neighbour to the left or right, because
// arrows along its axis are meant to change the value in HandleMove. Other navigation modes and
// vertical bars use the base search.
Selectable* Scrollbar::NeighbourLeft()
{
    if (m_Navigation.navMode == NavigationMode::Automatic && axis() == Axis::Horizontal)
        return nullptr;
    return Selectable::NeighbourLeft();
}

Selectable* Scrollbar::NeighbourRight()
{
    if (m_Navigation.navMode == NavigationMode::Automatic && axis() == Axis::Horizontal)
        return nullptr;
    return Selectable::NeighbourRight();
}

// The counterpart for vertical bars, where up and down belong to the value.
Selectable* Scrollbar::NeighbourUp()
{
    if (m_Navigation.navMode == NavigationMode::Automatic && axis() == Axis::Vertical)
        return nullptr;
    return Selectable::NeighbourUp();
}

Selectable* Scrollbar::NeighbourDown()
{
    if (m_Navigation.navMode == NavigationMode::Automatic && axis() == Axis::Vertical)
        return nullptr;
    return Selectable::NeighbourDown();
}

// pressedOnTrack is set before the coroutine starts, since MoveNext reads it first and would end
// at once.
void Scrollbar::HandlePointerDown(PointerEventInfo* eventData)
{
    if (!CanDragThumb(eventData))
        return;
    Selectable::HandlePointerDown(eventData);
    pressedOnTrack = true;
    m_RepeatHandle = StartCoroutine(TrackPressRepeat::New(this, eventData));
}

// Only clears the flag; the coroutine notices at its next step. There is no test for button or
// activity, so a hold also ends if the bar was disabled meanwhile.
void Scrollbar::HandlePointerUp(PointerEventInfo* eventData)
{
    Selectable::HandlePointerUp(eventData);
    pressedOnTrack = false;
}

// An arrow that yields a change moves the value, starting from the rounded one; an empty result,
// or a bar that cannot be used, passes the move on to ordinary navigation.
void Scrollbar::HandleMove(AxisEventInfo* eventData)
{
    if (!IsActive() || !CanInteract())
    {
        Selectable::HandleMove(eventData);
        return;
    }
    const std::optional<float> change =
        ArrowStepAlongAxis(*this, eventData->moveDir, axis() == Axis::Horizontal, reversed(), stepWidth());
    if (change)
        SetValue(get_value() + *change, true);
    else
        Selectable::HandleMove(eventData);
}

// A drag takes over from the held press, so the repeat is stopped before anything else is tested.
void Scrollbar::HandleDragBegin(PointerEventInfo* eventData)
{
    pressedOnTrack = false;
    if (!CanDragThumb(eventData) || track == nullptr)
        return;
    dragOffset = Vector2(0.0f, 0.0f);
    Vector2 local;
    if (RectTransformUtility::RectangleContainsScreenPoint(thumb, eventData->position, eventData->hoverCamera()) &&
        RectTransformUtility::ScreenToLocalOnRectPlane(thumb, eventData->position, eventData->pressCamera(), local))
    {
        // Remembers how far from its centre the thumb was grabbed: taken 5 units to the right, it
        // stays 5 units behind the pointer instead of jumping. A drag begun beside the thumb keeps
        // a zero offset and centres the thumb on the pointer.
        const Vector2 centre = thumb->GetRect().center();
        dragOffset = Vector2(local.x - centre.x, local.y - centre.y);
    }
}

void Scrollbar::HandleDrag(PointerEventInfo* eventData)
{
    if (CanDragThumb(eventData) && track != nullptr)
        DragThumb(eventData);
}

// Without the threshold the thumb follows from the first movement rather than after a set
// distance.
void Scrollbar::HandleDragPrepare(PointerEventInfo* eventData)
{
    eventData->dragThresholdOn = false;
}

// Clamps the stored value without telling listeners. PlaceThumb is called as well, because
// SetValue returns early when the value was already in range.
void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    RefreshTrack();
    SetValue(rawValue, false);
    PlaceThumb();
}

void Scrollbar::OnDisable()
{
    m_DrivenRecord.Clear();
    Selectable::OnDisable();
}

// Skipped while inactive, as OnEnable places the thumb anyway.
void Scrollbar::OnRectTransformDimensionsChange()
{
    if (IsActive())
        PlaceThumb();
}

// Repairs only the thumb size in loaded data; the value is clamped later, by SetValue in OnEnable.
void Scrollbar::OnAfterDeserialize()
{
    // NaN reads as 0 here as well.
    m_ThumbSize = Mathf::Clamp01(std::isnan(m_ThumbSize) ? 0.0f : m_ThumbSize);
}

DORVAN_DEFINE_CLASS(ScrollbarValueChangedEvent, "VornaEngine.UI", "Scrollbar.ValueChangedEvent", kUIAssemblyName, SerializedEventOf<float>)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&ScrollbarValueChangedEvent::Ctor>();
}

DORVAN_DEFINE_CLASS(TrackPressRepeat, "VornaEngine.UI", "TrackPressRepeat", kUIAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_Scrollbar", &TrackPressRepeat::m_Scrollbar, dorvan::kFieldPrivate);
    c.Field("m_EventData", &TrackPressRepeat::m_EventData, dorvan::kFieldPrivate);
    c.Field("m_Current", &TrackPressRepeat::m_Current, dorvan::kFieldPrivate);
    c.Method<&TrackPressRepeat::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&TrackPressRepeat::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&TrackPressRepeat::Reset>("Reset", dorvan::kMethodVirtual);
}

// The registered names are separate strings: m_ThumbSize is known as thumbSize, so renaming a
// member here leaves its registered name unchanged.
DORVAN_DEFINE_CLASS(Scrollbar, "VornaEngine.UI", "Scrollbar", kUIAssemblyName, Selectable)
{
    c.Implements<IDragBeginReceiver>();
    c.Implements<IDragReceiver>();
    c.Implements<IDragPrepareReceiver>();
    c.Implements<IRebuildElement>();
    c.Implements<ISerializationCallbackReceiver>();
    c.Field("thumb", &Scrollbar::thumb, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("orientation", &Scrollbar::orientation, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("rawValue", &Scrollbar::rawValue, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("thumbSize", &Scrollbar::m_ThumbSize, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("stepCount", &Scrollbar::stepCount, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("valueChangedEvent", &Scrollbar::valueChangedEvent, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("track", &Scrollbar::track, dorvan::kFieldPrivate);
    c.Field("dragOffset", &Scrollbar::dragOffset, dorvan::kFieldPrivate);
    c.Field("m_DrivenRecord", &Scrollbar::m_DrivenRecord, dorvan::kFieldPrivate);
    c.Field("m_RepeatHandle", &Scrollbar::m_RepeatHandle, dorvan::kFieldPrivate);
    c.Field("pressedOnTrack", &Scrollbar::pressedOnTrack, dorvan::kFieldPrivate);
    c.Constructor<&Scrollbar::Ctor>();
    c.Method<&Scrollbar::NeighbourLeft>("NeighbourLeft", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::NeighbourRight>("NeighbourRight", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::NeighbourUp>("NeighbourUp", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::NeighbourDown>("NeighbourDown", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::HandlePointerDown>("HandlePointerDown", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::HandlePointerUp>("HandlePointerUp", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::HandleMove>("HandleMove", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::HandleDragBegin>("HandleDragBegin", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::HandleDrag>("HandleDrag", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::HandleDragPrepare>("HandleDragPrepare", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::OnBeforeSerialize>("OnBeforeSerialize", dorvan::kMethodVirtual);
    c.Method<&Scrollbar::OnAfterDeserialize>("OnAfterDeserialize", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

// Names and numbers are listed by hand, so a new orientation needs its own line here.
DORVAN_DEFINE_ENUM(VornaEngine::UI::ScrollbarOrientation, "VornaEngine.UI", "Scrollbar.Orientation", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("TowardRight", 0, dorvan::kFieldPublic);
    c.Constant("TowardLeft", 1, dorvan::kFieldPublic);
    c.Constant("TowardTop", 2, dorvan::kFieldPublic);
    c.Constant("TowardBottom", 3, dorvan::kFieldPublic);
}
