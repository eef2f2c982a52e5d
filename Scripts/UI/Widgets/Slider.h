/*
 * Declares the slider's settings, its cached references and the small accessors the rest of its
 * code leans on. One orientation value is split by axis() and reversed() into an axis index and a
 * direction, so the placing and dragging code needs no case for each orientation. The value
 * setters all lead to SetValue, which keeps the range and tells the event.
 */
#pragma once

// A selectable holding a value between two bounds, shown by a fill rect stretched between anchors (or a
// filled image's amount) and a handle rect moved by its anchors; pressing, dragging and the arrows of its
// axis set the value, and its event is told every change.

#include "Scripts/Engine/Events/SerializedEvent.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/Widgets/Selectable.h"

namespace VornaEngine::UI
{
enum class SliderOrientation : int32_t
{
    IncreasingRight = 0,
    IncreasingLeft = 1,
    IncreasingUp = 2,
    IncreasingDown = 3,
};
}  // namespace VornaEngine::UI

DORVAN_DECLARE_ENUM(VornaEngine::UI::SliderOrientation)

namespace VornaEngine::UI
{
class SliderValueChangedEvent : public SerializedEventOf<float>
{
    DORVAN_CLASS(SliderValueChangedEvent)
public:
    static SliderValueChangedEvent* New();
};

class Slider : public Selectable, public IDragReceiver, public IDragPrepareReceiver, public IRebuildElement
{
    DORVAN_CLASS(Slider)
public:
    using ValueChangedEvent = SliderValueChangedEvent;
    using Orientation = SliderOrientation;
    // Change it through set_fill, since a direct write leaves the cached parent and image pointing
    // at the old rect.
    RectTransform* m_Fill;
    RectTransform* m_Handle;
    SliderOrientation m_Orientation;
    float m_Lowest;
    float m_Highest;
    bool m_IntegersOnly;
    // May be unrounded in integer mode; current() gives the value to show.
    float m_Current;
    SliderValueChangedEvent* m_Changed;
    // From here to m_HandleParentCache the fields are derived from m_Fill and m_Handle by
    // RefreshReferences.
    Image* m_FillImageCache;
    Transform* m_FillTransformCache;
    RectTransform* m_FillParentCache;
    Transform* m_HandleTransformCache;
    RectTransform* m_HandleParentCache;
    // Where the handle was grabbed, in the handle's own local space; zero when the press was on
    // the track.
    Vector2 m_GrabOffset;
    DrivenPropertyTracker m_DrivenRecord;

    void Ctor();

    RectTransform* fill() const { return m_Fill; }
    void set_fill(RectTransform* value);
    RectTransform* handle() const { return m_Handle; }
    void set_handle(RectTransform* value);
    SliderOrientation orientation() const { return m_Orientation; }
    void set_orientation(SliderOrientation value);
    float lowest() const { return m_Lowest; }
    void set_lowest(float value);
    float highest() const { return m_Highest; }
    void set_highest(float value);
    bool integersOnly() const { return StoredBool(m_IntegersOnly); }
    void set_integersOnly(bool value);
    float current();
    void set_current(float value) { SetValue(value, true); }
    float fraction();
    void set_fraction(float value);
    SliderValueChangedEvent* changed() const { return m_Changed; }
    // Swaps the event object without telling anyone. It must not be null, because SetValue invokes
    // it directly.
    void set_changed(SliderValueChangedEvent* value) { m_Changed = value; }
    float StepSize();
    void SetOrientation(SliderOrientation value, bool includeRectLayouts);

    // 0 is x and 1 is y, so IncreasingUp and IncreasingDown both give 1.
    int32_t axis() const { return m_Orientation == SliderOrientation::IncreasingRight || m_Orientation == SliderOrientation::IncreasingLeft ? 0 : 1; }
    // True for the two directions in which the value grows towards the lower coordinate, where
    // positions are taken as 1 minus the fraction.
    bool reversed() const { return m_Orientation == SliderOrientation::IncreasingLeft || m_Orientation == SliderOrientation::IncreasingDown; }

    void SetValue(float input, bool notify);
    void RefreshReferences();
    void PlaceFillAndHandle();
    bool CanDragHandle(PointerEventInfo* eventData);
    void DragTo(PointerEventInfo* eventData, Camera* camera);

    Selectable* NeighbourLeft() override;
    Selectable* NeighbourRight() override;
    Selectable* NeighbourUp() override;
    Selectable* NeighbourDown() override;
    void HandlePointerDown(PointerEventInfo* eventData) override;
    void HandleMove(AxisEventInfo* eventData) override;
    void HandleDrag(PointerEventInfo* eventData) override;
    void HandleDragPrepare(PointerEventInfo* eventData) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;

    // Nothing waits for the canvas rebuild, as PlaceFillAndHandle sets the anchors at once.
    void Rebuild(RebuildStage) override {}
    Transform* GetTransform() override { return Component::GetTransform(); }
    // Tests engine liveness and not just the pointer, as an object can be destroyed while
    // references to it remain.
    bool IsDead() override { return !VornaEngine::Object::IsAlive(this); }
};

// Halves go to the even neighbour.
float RoundHalfToEven(float value);
}  // namespace VornaEngine::UI
