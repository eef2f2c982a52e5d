#pragma once

// A selectable showing a value between 0 and 1 as its handle's place in the track (the handle's parent),
// the handle as long as `thumbSize` of the track. Dragging the handle, holding the pointer on the track
// (a step of `thumbSize` every frame towards the pointer) and the arrows of its axis set the value; its
// event is told every change. Optionally the value snaps to a number of steps.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/Selectable.h"

namespace VornaEngine
{
class Coroutine;
}

namespace VornaEngine::UI
{
enum class ScrollbarOrientation : int32_t
{
    TowardRight = 0,
    TowardLeft = 1,
    TowardTop = 2,
    TowardBottom = 3,
};

enum class ScrollbarAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::ScrollbarOrientation)

namespace VornaEngine::UI
{
class ScrollbarValueChangedEvent : public SerializedEventOf<float>
{
    DORVAN_CLASS(ScrollbarValueChangedEvent)
public:
    static ScrollbarValueChangedEvent* New();
};

class Scrollbar;

// Steps the value towards a pointer held on the track, once at once and then at the end of every frame.
class TrackPressRepeat : public dorvan::Object
{
    DORVAN_CLASS(TrackPressRepeat)
public:
    Scrollbar* m_Scrollbar;
    PointerEventInfo* m_EventData;
    dorvan::Object* m_Current;

    static TrackPressRepeat* New(Scrollbar* scrollbar, PointerEventInfo* eventData);
    bool MoveNext();
    dorvan::Object* GetCurrent() { return m_Current; }
    [[noreturn]] void Reset();
};

class Scrollbar : public Selectable,
                  public IDragBeginReceiver,
                  public IDragReceiver,
                  public IDragPrepareReceiver,
                  public IRebuildElement
{
    DORVAN_CLASS(Scrollbar)
public:
    using ValueChangedEvent = ScrollbarValueChangedEvent;
    using Orientation = ScrollbarOrientation;
    using Axis = ScrollbarAxis;
    RectTransform* thumb;
    ScrollbarOrientation orientation;
    float rawValue;
    float m_ThumbSize;
    int32_t stepCount;
    ScrollbarValueChangedEvent* valueChangedEvent;
    RectTransform* track;
    Vector2 dragOffset;
    DrivenPropertyTracker m_DrivenRecord;
    Coroutine* m_RepeatHandle;
    bool pressedOnTrack;

    void Ctor();

    RectTransform* get_thumb() const { return thumb; }
    void set_thumb(RectTransform* value);
    ScrollbarOrientation get_orientation() const { return orientation; }
    void set_orientation(ScrollbarOrientation value);
    void SetOrientation(ScrollbarOrientation value, bool includeRectLayouts);
    float get_value();
    void set_value(float value) { SetValue(value, true); }
    float get_thumbSize() const { return m_ThumbSize; }
    void set_thumbSize(float value);
    int32_t get_stepCount() const { return stepCount; }
    void set_stepCount(int32_t value);
    ScrollbarValueChangedEvent* get_valueChangedEvent() const { return valueChangedEvent; }
    void set_valueChangedEvent(ScrollbarValueChangedEvent* value) { valueChangedEvent = value; }

    Axis axis() const
    {
        return orientation == ScrollbarOrientation::TowardRight || orientation == ScrollbarOrientation::TowardLeft
                   ? Axis::Horizontal
                   : Axis::Vertical;
    }
    bool reversed() const { return orientation == ScrollbarOrientation::TowardLeft || orientation == ScrollbarOrientation::TowardBottom; }
    float stepWidth() const { return stepCount > 1 ? 1.0f / static_cast<float>(stepCount - 1) : 0.1f; }

    void SetValue(float input, bool sendCallback);
    void RefreshTrack();
    void PlaceThumb();
    bool CanDragThumb(PointerEventInfo* eventData);
    void DragThumb(PointerEventInfo* eventData);
    // One step of a held track press towards the pointer.
    void StepTowardsPointer(PointerEventInfo* eventData);

    Selectable* NeighbourLeft() override;
    Selectable* NeighbourRight() override;
    Selectable* NeighbourUp() override;
    Selectable* NeighbourDown() override;
    void HandlePointerDown(PointerEventInfo* eventData) override;
    void HandlePointerUp(PointerEventInfo* eventData) override;
    void HandleMove(AxisEventInfo* eventData) override;
    void HandleDragBegin(PointerEventInfo* eventData) override;
    void HandleDrag(PointerEventInfo* eventData) override;
    void HandleDragPrepare(PointerEventInfo* eventData) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnBeforeSerialize() {}
    // A stored thumb size outside 0..1 is clamped as the setter does.
    void OnAfterDeserialize();

    void Rebuild(RebuildStage) override {}
    Transform* GetTransform() override { return Component::GetTransform(); }
    bool IsDead() override { return !VornaEngine::Object::IsAlive(this); }
};
}  // namespace VornaEngine::UI
