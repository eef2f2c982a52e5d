/*
 * Keeps a number between two bounds and mirrors it in the anchors of a fill and a handle. Presses
 * and drags become a fraction in DragTo, arrows become a step from current(), and both end in
 * SetValue, which clamps, rounds, stores, places the rects and then tells the event.
 * RefreshReferences has to run before PlaceFillAndHandle whenever the fill or handle changes,
 * because placing works from the cached parents. OnEnable does the same work once for values and
 * references that were loaded instead of set.
 */
#include "Scripts/UI/Widgets/Slider.h"

#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Scripts/UI/Graphics/Image.h"
#include "Scripts/UI/Utility/PropertySetter.h"
#include "Scripts/UI/Widgets/AxisControl.h"

#include <algorithm>
#include <cmath>

namespace VornaEngine::UI
{
// Relies on the default floating-point rounding mode, to nearest with ties to even: 2.5 gives 2
// and 3.5 gives 4.
float RoundHalfToEven(float value)
{
    return std::nearbyint(value);
}

namespace
{
// With low 5 and high 2, an input of 3 gives 5 and an input of 6 gives 2. std::clamp leaves that
// case undefined, hence the separate function. A NaN fails both comparisons and comes back
// unchanged.
float ClampBetween(float value, float low, float high)
{
    // As clamp defines it for a low bound above the high one: below low gives low, above high gives high.
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}
}  // namespace

SliderValueChangedEvent* SliderValueChangedEvent::New()
{
    // Allocation does not run the managed constructor, so Ctor is called by hand before the event
    // is handed out.
    auto* event = dorvan::New<SliderValueChangedEvent>();
    event->Ctor();
    return event;
}

// The value starts at the upper bound, both being 1. The lower bound, orientation and integer flag
// are not assigned here.
void Slider::Ctor()
{
    m_Highest = 1.0f;
    m_Current = 1.0f;
    m_Changed = SliderValueChangedEvent::New();
    Selectable::Ctor();
}

void Slider::set_fill(RectTransform* value)
{
    if (PropertySetter::SetReference(m_Fill, value))
    {
        // The parent cache must follow the new rect before placing, or the anchors would be worked
        // out from the old rect's parent.
        RefreshReferences();
        PlaceFillAndHandle();
    }
}

void Slider::set_handle(RectTransform* value)
{
    if (PropertySetter::SetReference(m_Handle, value))
    {
        RefreshReferences();
        PlaceFillAndHandle();
    }
}

void Slider::set_orientation(SliderOrientation value)
{
    // The value stays the same when the direction changes, so only the rects are placed again and
    // the event is not told.
    if (PropertySetter::SetValue(m_Orientation, value))
        PlaceFillAndHandle();
}

void Slider::set_lowest(float value)
{
    if (PropertySetter::SetValue(m_Lowest, value))
    {
        // The new bound is already stored, so passing the old value back in clamps it: a value of
        // 0.2 becomes 0.5 when the lower bound rises to 0.5, and listeners hear of it.
        SetValue(m_Current, true);
        // SetValue returns early when the value is still in range, yet the fraction has moved: 0.5
        // in 0 to 1 is a half, but in 0.25 to 1 it is a third.
        PlaceFillAndHandle();
    }
}

void Slider::set_highest(float value)
{
    if (PropertySetter::SetValue(m_Highest, value))
    {
        SetValue(m_Current, true);
        // Needed for the same reason as in set_lowest: a value of 1 goes from full to half when
        // the upper bound rises from 1 to 2.
        PlaceFillAndHandle();
    }
}

void Slider::set_integersOnly(bool value)
{
    // The setter helper works on this local copy, and the field is written back only when the flag
    // really changed.
    bool stored = StoredBool(m_IntegersOnly);
    if (PropertySetter::SetValue(stored, value))
    {
        m_IntegersOnly = stored;
        // Switching integers on turns a stored 2.6 into 3 and tells the event; switching them off
        // leaves the value as it was.
        SetValue(m_Current, true);
        PlaceFillAndHandle();
    }
}

// Rounds on reading as well, so an unrounded stored value, such as a loaded one, is not reported
// in integer mode.
float Slider::current()
{
    return integersOnly() ? RoundHalfToEven(m_Current) : m_Current;
}

float Slider::fraction()
{
    // Nearly equal bounds give 0 instead of a ratio over a span close to zero.
    if (Mathf::Approximately(m_Lowest, m_Highest))
        return 0.0f;
    return Mathf::Clamp01(Mathf::InverseLerp(m_Lowest, m_Highest, current()));
}

// In integer mode the fraction read back can differ: 0.25 on 0 to 10 gives 2.5, which is stored as
// 2 and reads as 0.2.
void Slider::set_fraction(float value)
{
    SetValue(Mathf::Lerp(m_Lowest, m_Highest, Mathf::Clamp01(value)), true);
}

// A tenth of the range, so 0 to 5 moves by 0.5 for each arrow; in integer mode the step is 1
// whatever the range.
float Slider::StepSize()
{
    return integersOnly() ? 1.0f : (m_Highest - m_Lowest) * 0.1f;
}

void Slider::SetOrientation(SliderOrientation value, bool includeRectLayouts)
{
    // Both must be read before set_orientation, since axis() and reversed() are worked out from
    // the orientation field. Going from IncreasingRight to IncreasingDown changes both, so both
    // flags passed on are true.
    const int32_t oldAxis = axis();
    const bool oldReversed = reversed();
    set_orientation(value);
    if (includeRectLayouts)
        CarryOrientationIntoLayout(*this, axis() != oldAxis, reversed() != oldReversed, axis());
}

void Slider::SetValue(float input, bool notify)
{
    float value = ClampBetween(input, m_Lowest, m_Highest);
    if (integersOnly())
        value = RoundHalfToEven(value);
    // An unchanged value neither moves the rects nor tells the event, which also ends the loop
    // when a listener sets the same value again.
    if (value == m_Current)
        return;
    m_Current = value;
    // Placed before the event is told, so listeners find the rects already at the new value.
    PlaceFillAndHandle();
    if (notify)
        m_Changed->Invoke(value);
}

void Slider::RefreshReferences()
{
    if (VornaEngine::Object::IsAlive(m_Fill))
    {
        m_FillTransformCache = m_Fill;
        m_FillImageCache = m_Fill->GetComponent<Image>();
        // Anchors are fractions of the parent rect, so it is the parent that placing and dragging
        // need.
        if (Transform* parent = m_FillTransformCache->GetParent())
            m_FillParentCache = parent->GetComponent<RectTransform>();
    }
    else
    {
        // PlaceFillAndHandle tests the cached parent and not m_Fill, so clearing it is what stops
        // a missing fill from being placed.
        m_FillParentCache = nullptr;
        m_FillImageCache = nullptr;
    }
    if (VornaEngine::Object::IsAlive(m_Handle))
    {
        m_HandleTransformCache = m_Handle;
        if (Transform* parent = m_HandleTransformCache->GetParent())
            m_HandleParentCache = parent->GetComponent<RectTransform>();
    }
    else
        m_HandleParentCache = nullptr;
}

void Slider::PlaceFillAndHandle()
{
    // Drops the earlier claims first; otherwise a rect that is no longer used would stay recorded
    // as driven.
    m_DrivenRecord.Clear();
    const int32_t along = axis();
    if (VornaEngine::Object::IsAlive(m_FillParentCache))
    {
        m_DrivenRecord.Add(this, m_Fill, 0);
        Vector2 anchorMin(0.0f, 0.0f), anchorMax(1.0f, 1.0f);
        // A filled image shows the value by its amount, so its anchors stay at the full 0 to 1.
        // Otherwise one anchor moves: at 0.3 the maximum goes to 0.3, or when reversed the minimum
        // goes to 0.7.
        if (VornaEngine::Object::IsAlive(m_FillImageCache) && m_FillImageCache->get_imageType() == ImageType::Filled)
            m_FillImageCache->set_fillFraction(fraction());
        else if (reversed())
            SetAlongAxis(anchorMin, along, 1.0f - fraction());
        else
            SetAlongAxis(anchorMax, along, fraction());
        m_Fill->SetAnchorMin(anchorMin);
        m_Fill->SetAnchorMax(anchorMax);
    }
    if (VornaEngine::Object::IsAlive(m_HandleParentCache))
    {
        m_DrivenRecord.Add(this, m_Handle, 0);
        Vector2 anchorMin(0.0f, 0.0f), anchorMax(1.0f, 1.0f);
        // Both anchors get this one position along the axis, so the handle moves without
        // stretching; across the axis it still spans the parent.
        const float at = reversed() ? 1.0f - fraction() : fraction();
        SetAlongAxis(anchorMin, along, at);
        SetAlongAxis(anchorMax, along, at);
        m_Handle->SetAnchorMin(anchorMin);
        m_Handle->SetAnchorMax(anchorMax);
    }
}

bool Slider::CanDragHandle(PointerEventInfo* eventData)
{
    return IsActive() && CanInteract() && eventData->button == PointerButton::Left;
}

void Slider::DragTo(PointerEventInfo* eventData, Camera* camera)
{
    // The handle's parent is preferred as the track; the fill's parent serves when there is no
    // handle.
    RectTransform* clickRect = m_HandleParentCache != nullptr ? m_HandleParentCache : m_FillParentCache;
    if (!VornaEngine::Object::IsAlive(clickRect))
        return;
    const Rect area = clickRect->GetRect();
    const float size = AlongAxis(Vector2(area.width, area.height), axis());
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones, before the division below.
    if (!(size > 0.0f))
        return;
    Vector2 local;
    if (!RectTransformUtility::ScreenToLocalOnRectPlane(clickRect, eventData->position, camera, local))
        return;
    // Shifts the point to be measured from the rect's lower corner. With a width of 200 and area.x
    // of -100, a local x of 50 becomes 150, which gives 0.75, or 0.25 when reversed.
    local = Vector2(local.x - area.x, local.y - area.y);
    const float t = Mathf::Clamp01(AlongAxis(Vector2(local.x - m_GrabOffset.x, local.y - m_GrabOffset.y), axis()) / size);
    set_fraction(reversed() ? 1.0f - t : t);
}

// A horizontal slider under automatic navigation keeps left and right for changing its value, so
// it offers no neighbour there. Other navigation modes still use the base lookup.
Selectable* Slider::NeighbourLeft()
{
    if (m_Navigation.navMode == NavigationMode::Automatic && axis() == 0)
        return nullptr;
    return Selectable::NeighbourLeft();
}

Selectable* Slider::NeighbourRight()
{
    if (m_Navigation.navMode == NavigationMode::Automatic && axis() == 0)
        return nullptr;
    return Selectable::NeighbourRight();
}

Selectable* Slider::NeighbourUp()
{
    // The vertical counterpart: up and down belong to the value when the axis is 1.
    if (m_Navigation.navMode == NavigationMode::Automatic && axis() == 1)
        return nullptr;
    return Selectable::NeighbourUp();
}

Selectable* Slider::NeighbourDown()
{
    if (m_Navigation.navMode == NavigationMode::Automatic && axis() == 1)
        return nullptr;
    return Selectable::NeighbourDown();
}

void Slider::HandlePointerDown(PointerEventInfo* eventData)
{
    if (!CanDragHandle(eventData))
        return;
    Selectable::HandlePointerDown(eventData);
    // Cleared on each press, so an offset from an earlier grab cannot shift a press on the track.
    m_GrabOffset = Vector2(0.0f, 0.0f);
    if (VornaEngine::Object::IsAlive(m_HandleParentCache) &&
        RectTransformUtility::RectangleContainsScreenPoint(m_Handle, eventData->position, eventData->hoverCamera()))
    {
        Vector2 local;
        // A press on the handle leaves the value alone and remembers where the handle was grabbed;
        // DragTo subtracts this, so the handle does not jump to the pointer.
        if (RectTransformUtility::ScreenToLocalOnRectPlane(m_Handle, eventData->position, eventData->pressCamera(), local))
            m_GrabOffset = local;
    }
    else
        DragTo(eventData, eventData->pressCamera());
}

void Slider::HandleMove(AxisEventInfo* eventData)
{
    if (!IsActive() || !CanInteract())
    {
        Selectable::HandleMove(eventData);
        return;
    }
    // An empty result means the arrow is not a change of value, and the move goes on to
    // navigation.
    const std::optional<float> change = ArrowStepAlongAxis(*this, eventData->moveDir, axis() == 0, reversed(), StepSize());
    if (change)
        SetValue(current() + *change, true);
    else
        Selectable::HandleMove(eventData);
}

void Slider::HandleDrag(PointerEventInfo* eventData)
{
    // Tested again at every drag event, because the slider may be disabled while the button is
    // held.
    if (!CanDragHandle(eventData))
        return;
    DragTo(eventData, eventData->pressCamera());
}

void Slider::HandleDragPrepare(PointerEventInfo* eventData)
{
    eventData->dragThresholdOn = false;
}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    RefreshReferences();
    // Brings a loaded value into range without telling the event. The placing after it is still
    // needed, since SetValue does nothing when the value already fits.
    SetValue(m_Current, false);
    PlaceFillAndHandle();
}

void Slider::OnDisable()
{
    m_DrivenRecord.Clear();
    Selectable::OnDisable();
}

void Slider::OnRectTransformDimensionsChange()
{
    // While inactive the driven record is left empty, and placing would fill it again.
    if (IsActive())
        PlaceFillAndHandle();
}

DORVAN_DEFINE_CLASS(SliderValueChangedEvent, "VornaEngine.UI", "Slider.ValueChangedEvent", kUIAssemblyName, SerializedEventOf<float>)
{
    c.Flags(dorvan::kTypeSerializable);
    c.Constructor<&SliderValueChangedEvent::Ctor>();
}

DORVAN_DEFINE_CLASS(Slider, "VornaEngine.UI", "Slider", kUIAssemblyName, Selectable)
{
    RequiresComponentAttribute::Declare(c.GetClass(), {RectTransform::StaticClass()});
    c.Implements<IDragReceiver>();
    c.Implements<IDragPrepareReceiver>();
    c.Implements<IRebuildElement>();
    // The fields marked SerializeField are the saved settings; the caches, grab offset and driven
    // record further down are not marked, and are rebuilt while the slider runs.
    c.Field("m_Fill", &Slider::m_Fill, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Handle", &Slider::m_Handle, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Orientation", &Slider::m_Orientation, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Lowest", &Slider::m_Lowest, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Highest", &Slider::m_Highest, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_IntegersOnly", &Slider::m_IntegersOnly, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Current", &Slider::m_Current, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_Changed", &Slider::m_Changed, dorvan::kFieldPrivate).Attribute<SerializeField>();
    c.Field("m_FillImageCache", &Slider::m_FillImageCache, dorvan::kFieldPrivate);
    c.Field("m_FillTransformCache", &Slider::m_FillTransformCache, dorvan::kFieldPrivate);
    c.Field("m_FillParentCache", &Slider::m_FillParentCache, dorvan::kFieldPrivate);
    c.Field("m_HandleTransformCache", &Slider::m_HandleTransformCache, dorvan::kFieldPrivate);
    c.Field("m_HandleParentCache", &Slider::m_HandleParentCache, dorvan::kFieldPrivate);
    c.Field("m_GrabOffset", &Slider::m_GrabOffset, dorvan::kFieldPrivate);
    c.Field("m_DrivenRecord", &Slider::m_DrivenRecord, dorvan::kFieldPrivate);
    c.Constructor<&Slider::Ctor>();
    c.Method<&Slider::NeighbourLeft>("NeighbourLeft", dorvan::kMethodVirtual);
    c.Method<&Slider::NeighbourRight>("NeighbourRight", dorvan::kMethodVirtual);
    c.Method<&Slider::NeighbourUp>("NeighbourUp", dorvan::kMethodVirtual);
    c.Method<&Slider::NeighbourDown>("NeighbourDown", dorvan::kMethodVirtual);
    c.Method<&Slider::HandlePointerDown>("HandlePointerDown", dorvan::kMethodVirtual);
    c.Method<&Slider::HandleMove>("HandleMove", dorvan::kMethodVirtual);
    c.Method<&Slider::HandleDrag>("HandleDrag", dorvan::kMethodVirtual);
    c.Method<&Slider::HandleDragPrepare>("HandleDragPrepare", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

DORVAN_DEFINE_ENUM(VornaEngine::UI::SliderOrientation, "VornaEngine.UI", "Slider.Orientation", VornaEngine::UI::kUIAssemblyName)
{
    // These numbers must stay equal to those of SliderOrientation in the header.
    c.Constant("IncreasingRight", 0, dorvan::kFieldPublic);
    c.Constant("IncreasingLeft", 1, dorvan::kFieldPublic);
    c.Constant("IncreasingUp", 2, dorvan::kFieldPublic);
    c.Constant("IncreasingDown", 3, dorvan::kFieldPublic);
}
