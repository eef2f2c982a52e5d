#pragma once

// Turns the clipping panel on its object into a scrollable viewport. Moving the content moves the panel's
// transform one way and its clip offset the other, so the window stays put on screen while the content slides
// under it. Dragging builds momentum; after the release the content coasts, is braked, and springs back when
// it was pulled past the panel's bounds. Scroll bars show the position and set it; the two feed each other
// through one guard flag. UIDragScrollView sits on any child with a collider and hands its press, drag and
// wheel notifications to the scroll view above it. Main thread only.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace Kiru
{
class UIPanel;
class UIProgress;
class UICenterScrollViewOnChild;

class UIScrollView : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIScrollView)
public:
    using Vector2 = VornaEngine::Vector2;
    using Vector3 = VornaEngine::Vector3;
    using Bounds = VornaEngine::Bounds;
    using OnDragNotification = dorvan::DelegateOf<void()>;

    enum Movement : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
        Unrestricted = 2,
        Custom = 3,
    };
    enum DragEffect : int32_t
    {
        None = 0,
        Momentum = 1,
        MomentumAndSpring = 2,
    };
    enum ShowCondition : int32_t
    {
        Always = 0,
        OnlyIfNeeded = 1,
        WhenDragging = 2,
    };

    // A drag touch id meaning no drag.
    static constexpr int32_t kNoDrag = -10;

    Movement movement;
    DragEffect dragEffect;
    bool restrictWithinPanel;
    bool disableDragIfFits;
    bool smoothDragStart;
    bool iosDragEmulation;
    float scrollWheelFactor;
    float momentumAmount;
    UIProgress* horizontalScrollBar;
    UIProgress* verticalScrollBar;
    ShowCondition showScrollBars;
    Vector2 customMovement;
    int32_t contentPivot;
    OnDragNotification* onDragStarted;
    OnDragNotification* onDragFinished;
    OnDragNotification* onMomentumMove;
    OnDragNotification* onStoppedMoving;
    // Read once by Awake to upgrade older data.
    Vector3 m_LegacyScale;
    Vector2 m_LegacyRelativePosition;
    UICenterScrollViewOnChild* centerOnChild;

    // Run-time state.
    VornaEngine::Transform* m_Transform;
    UIPanel* m_Panel;
    VornaEngine::Plane m_Plane;
    Vector3 m_LastPos;
    bool m_Pressed;
    Vector3 m_Momentum;
    float m_Scroll;
    Bounds m_Bounds;
    bool m_CalculatedBounds;
    bool m_ShouldMove;
    bool m_IgnoreCallbacks;
    int32_t m_DragID;
    Vector2 m_DragStartOffset;
    bool m_DragStarted;

    static BufferList<UIScrollView*>* activeScrollViews;

    void Ctor();

    UIPanel* GetPanel() { return m_Panel; }
    bool GetIsDragging() { return m_Pressed && m_DragStarted; }
    virtual Bounds GetBounds();
    bool GetCanMoveHorizontally();
    bool GetCanMoveVertically();
    virtual bool GetShouldMoveHorizontally();
    virtual bool GetShouldMoveVertically();
    virtual bool GetShouldMove();
    Vector3 GetCurrentMomentum() { return m_Momentum; }
    void SetCurrentMomentum(Vector3 value);

    bool RestrictWithinBounds(bool instant) { return RestrictWithinBounds(instant, true, true); }
    bool RestrictWithinBounds(bool instant, bool horizontal, bool vertical);
    void DisableSpring();
    void UpdateScrollbars() { UpdateScrollbars(true); }
    virtual void UpdateScrollbars(bool recalculateBounds);
    virtual void SetDragAmount(float x, float y, bool updateScrollbars);
    void InvalidateBounds() { m_CalculatedBounds = false; }
    void ResetPosition();
    void UpdatePosition();
    void OnScrollBar();
    virtual void MoveRelative(Vector3 relative);
    void MoveAbsolute(Vector3 absolute);
    void Press(bool pressed);
    void Drag();
    void Scroll(float delta);

    void Awake();
    void OnEnable();
    void OnDisable();
    void LateUpdate();

private:
    void UpdateScrollbar(UIProgress* bar, float contentMin, float contentMax, float contentSize, float viewSize,
                         bool inverted);
    bool EnsurePanel();
    Vector3 RestrictAxes(Vector3 worldOffset);
};

class UIDragScrollView : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(UIDragScrollView)
public:
    UIScrollView* scrollView;
    // Moved into scrollView on enable, then cleared.
    UIScrollView* m_LegacyDraggablePanel;
    VornaEngine::Transform* m_Transform;
    UIScrollView* m_Scroll;
    bool m_AutoFind;
    bool m_Started;

    void OnEnable();
    void Start();
    void FindScrollView();
    void OnPress(bool pressed);
    void OnDrag(VornaEngine::Vector2 delta);
    void OnScroll(float delta);
};
}  // namespace Kiru

DORVAN_DECLARE_ENUM(Kiru::UIScrollView::Movement)
DORVAN_DECLARE_ENUM(Kiru::UIScrollView::DragEffect)
DORVAN_DECLARE_ENUM(Kiru::UIScrollView::ShowCondition)
