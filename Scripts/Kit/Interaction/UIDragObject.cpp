/*
 * Turns presses, drag steps and wheel turns into movement that goes on after release. The handlers
 * record state, a per-frame method (LateUpdate or Update) glides on the stored momentum, and a
 * constrain step pulls the result back inside its bounds. A press must come first, since it
 * measures the bounds, clears old momentum and stops a running SpringPosition, which would
 * otherwise fight the pointer. The resizer keeps no momentum and recomputes from what it saved at
 * drag start. The class definitions at the end register fields and handlers under the quoted
 * names, which can differ from the C++ ones.
 */
#include "Scripts/Kit/Interaction/UIDragObject.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UIScrollView.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIRectBase.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tween/SpringPosition.h"
#include "Scripts/Kit/UI/UIRootScaler.h"

namespace Kiru
{
using VornaEngine::Vector2;
using VornaEngine::Vector3;

namespace
{
// Accepts null, because dynamic_cast of a null pointer gives null. Callers use the result as their
// guard before following the pointer.
bool DragAlive(dorvan::Object* object)
{
    return VornaEngine::Object::IsAlive(dynamic_cast<VornaEngine::Object*>(object));
}

float DragFrameTime()
{
    // Unscaled time keeps glides running while the game's time scale is zero, as in a paused game
    // with an open menu.
    return VornaEngine::Time::GetUnscaledDeltaTime();
}

// Cancels the click of the current touch once it moves past the drag threshold.
void DragCancelClickPastThreshold()
{
    // The source can be null when no touch is being handled, so it is tested before the click mode
    // is written.
    if (UICamera::currentSource != nullptr)
        UICamera::currentSource->clickMode = UICamera::ClickMode::UnlessMoved;
}
}  // namespace

// ---- UIDragObject ----

void UIDragObject::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    dragEffect = MomentumAndSpring;
    momentumAmount = 35.0f;
    m_DragMovement = Vector3(1.0f, 1.0f, 0.0f);
}

// The target is part of the test, so handlers that pass it can use target without checking again.
bool UIDragObject::Usable()
{
    return GetEnabled() && GetGameObject()->GetActiveInHierarchy() && DragAlive(target);
}

void UIDragObject::OnEnable()
{
    // Converts the old single factor into a vector along the allowed axes, replacing
    // scrollMomentum. Zeroing the factor afterwards makes this happen once, so a later enable does
    // not overwrite a newer scrollMomentum.
    if (m_LegacyScrollWheelFactor != 0.0f)
    {
        scrollMomentum = m_DragMovement * m_LegacyScrollWheelFactor;
        m_LegacyScrollWheelFactor = 0.0f;
    }
    // Fills in the target's own widget as the content to measure, but only in play mode and only
    // when nothing was assigned. If it finds none, UpdateBounds measures the target's widgets
    // together.
    if (contentRect == nullptr && DragAlive(target) && VornaEngine::Application::GetIsPlaying())
    {
        UIElement* widget = target->GetGameObject()->GetComponent<UIElement>();
        if (DragAlive(widget))
            contentRect = widget;
    }
}

void UIDragObject::OnDisable()
{
    // The next drag step then just records a new starting point instead of jumping from a stale
    // m_LastPosition.
    m_Started = false;
}

// Searches from the target's parent, so a panel on the target itself, which would move along with
// the content, is not where the search starts. Finding nothing also turns restrictWithinPanel off,
// so callers must test that flag after this call, not before.
void UIDragObject::FindPanel()
{
    boundsPanel = DragAlive(target) ? UIPanel::Find(target->GetParent()) : nullptr;
    if (boundsPanel == nullptr)
        restrictWithinPanel = false;
}

// Measures the content in the panel's local space. With a content rectangle, the box starts at
// corner 0 with no size and grows to take in corners 1 to 3, so a rotated rectangle still gets a
// box that encloses it. Without a panel, m_Bounds keeps its old value.
void UIDragObject::UpdateBounds()
{
    if (!DragAlive(boundsPanel))
        return;
    Transform* panelTransform = boundsPanel->GetCachedTransform();
    dorvan::Array<Vector3>* corners = nullptr;
    if (UIElement* widget = dorvan::As<UIElement>(contentRect); DragAlive(widget))
        corners = widget->GetWorldCorners();
    else if (UIPanel* panel = dorvan::As<UIPanel>(contentRect); DragAlive(panel))
        corners = panel->GetWorldCorners();
    if (corners != nullptr && corners->Length() >= 4)
    {
        const VornaEngine::Matrix4x4 toPanel = panelTransform->GetWorldToLocalMatrix();
        m_Bounds = VornaEngine::Bounds(toPanel.MultiplyPoint3x4((*corners)[0]), Vector3());
        for (size_t i = 1; i < 4; ++i)
            m_Bounds.Encapsulate(toPanel.MultiplyPoint3x4((*corners)[i]));
    }
    else
        m_Bounds = KiruMathUtil::CalculateRelativeWidgetBounds(panelTransform, target);
}

// Besides dropping momentum and wheel movement, this brings m_TargetPosition back to where the
// target really is. Move adds to that stored position, so a stale value would make the target jump
// on the next step.
void UIDragObject::CancelMovement()
{
    m_TargetPosition = DragAlive(target) ? target->GetPosition() : Vector3();
    m_Momentum = Vector3();
    m_Scroll = Vector3();
}

void UIDragObject::CancelSpring()
{
    if (!DragAlive(target))
        return;
    SpringPosition* spring = target->GetGameObject()->GetComponent<SpringPosition>();
    if (DragAlive(spring))
        spring->SetEnabled(false);
}

void UIDragObject::OnPress(bool pressed)
{
    if (!Usable())
        return;
    if (pressed)
    {
        // One touch owns the drag. A second finger pressing meanwhile is ignored, and the release
        // below counts only when it comes from the touch stored in m_TouchId.
        if (m_Pressed)
            return;
        m_TouchId = UICamera::currentSourceId;
        m_Pressed = true;
        m_Started = false;
        CancelMovement();
        // The lookup has to come before measuring, and the flag is tested again below because
        // FindPanel may have just cleared it.
        if (restrictWithinPanel && boundsPanel == nullptr)
            FindPanel();
        if (restrictWithinPanel)
            UpdateBounds();
        CancelSpring();
        // The plane of the drag passes through the point first touched, facing the panel or the camera.
        VornaEngine::Quaternion rotation;
        if (DragAlive(boundsPanel))
            rotation = boundsPanel->GetCachedTransform()->GetRotation();
        else if (DragAlive(UICamera::raycastCamera))
            rotation = UICamera::raycastCamera->GetTransform()->GetRotation();
        m_Plane = VornaEngine::Plane(rotation * Vector3(0.0f, 0.0f, -1.0f), UICamera::lastHitPoint);
    }
    else if (m_Pressed && m_TouchId == UICamera::currentSourceId)
    {
        m_Pressed = false;
        // Under MomentumAndSpring the content may be dragged past the edge, so the release is
        // where it gets pulled back. Momentum is dropped when a correction was needed, or the
        // glide would work against it.
        if (restrictWithinPanel && dragEffect == MomentumAndSpring && DragAlive(boundsPanel) &&
            boundsPanel->ConstrainToClip(target, m_Bounds, false))
            CancelMovement();
    }
}

// Ignores the delta it is given and intersects the pointer's ray with the plane set at the press,
// so the target follows the touched point even under a perspective camera or on a tilted panel.
void UIDragObject::OnDrag(Vector2)
{
    if (!m_Pressed || m_TouchId != UICamera::currentSourceId || !Usable())
        return;
    DragCancelClickPastThreshold();
    if (!DragAlive(UICamera::raycastCamera) || UICamera::currentSource == nullptr)
        return;
    const Vector2 screen = UICamera::currentSource->position;
    const VornaEngine::Ray ray = UICamera::raycastCamera->ScreenPointToRay(Vector3(screen.x, screen.y, 0.0f));
    float distance = 0.0f;
    if (!m_Plane.Raycast(ray, distance))
        return;
    const Vector3 hit = ray.GetPoint(distance);
    Vector3 offset = hit - m_LastPosition;
    m_LastPosition = hit;
    // A press does not set m_LastPosition, so the first step has nothing valid to measure from. It
    // stores the hit point and moves by zero.
    if (!m_Started)
    {
        m_Started = true;
        offset = Vector3();
    }
    if (offset.x != 0.0f || offset.y != 0.0f)
    {
        // The movement is scaled along the target's own axes and then turned back to world space.
        // With m_DragMovement at (1, 0, 0), a rotated target slides only along its own x axis.
        offset = target->InverseTransformDirection(offset);
        offset = Vector3::Scale(offset, m_DragMovement);
        offset = target->TransformDirection(offset);
    }
    // Blends each step into the momentum. With the default amount of 35, a step of 10 from rest
    // aims at 10 * 0.35 = 3.5 and, blended by 0.67, gives about 2.35.
    if (dragEffect != None)
        m_Momentum = Vector3::Lerp(m_Momentum, m_Momentum + offset * (0.01f * momentumAmount), 0.67f);
    const Vector3 before = target->GetLocalPosition();
    Move(offset);
    if (restrictWithinPanel)
    {
        // Shifts the box by the local movement that really took place, rounding in Move included,
        // which avoids measuring the content again on every drag step.
        m_Bounds.center = m_Bounds.center + (target->GetLocalPosition() - before);
        // The other two effects stop at the edge during the drag itself, while MomentumAndSpring
        // waits for the release.
        if (dragEffect != MomentumAndSpring && DragAlive(boundsPanel) && boundsPanel->ConstrainToClip(target, m_Bounds, true))
            CancelMovement();
    }
}

// With a panel, the exact position is kept in m_TargetPosition and only the transform is rounded.
// During a glide of 0.4 units a frame at scale 1, the stored values 0.4, 0.8 and 1.2 show as 0, 1
// and 1; adding to the rounded position instead would never leave 0.
void UIDragObject::Move(Vector3 worldDelta)
{
    if (DragAlive(boundsPanel))
    {
        m_TargetPosition = m_TargetPosition + worldDelta;
        target->SetPosition(m_TargetPosition);
        // Whole units keep the widgets crisp.
        Vector3 local = target->GetLocalPosition();
        local.x = VornaEngine::Mathf::Round(local.x);
        local.y = VornaEngine::Mathf::Round(local.y);
        target->SetLocalPosition(local);
        // The scroll view of the panel, where there is one, keeps its bars in step.
        UIScrollView* scroll = boundsPanel->GetCachedGameObject()->GetComponent<UIScrollView>();
        if (VornaEngine::Object::IsAlive(scroll))
            scroll->UpdateScrollbars(true);
    }
    else
        target->SetPosition(target->GetPosition() + worldDelta);
}

void UIDragObject::OnScroll(float delta)
{
    // The sign is negative because LateUpdate subtracts m_Scroll from the momentum. A delta of 1
    // with a scrollMomentum of 10 stores -0.5, which then adds 0.5 to the momentum.
    if (GetEnabled() && GetGameObject()->GetActiveInHierarchy())
        m_Scroll = m_Scroll - scrollMomentum * (delta * 0.05f);
}

// Runs after the frame's input. It feeds wheel movement into the momentum, then either follows a
// held target or glides a released one.
void UIDragObject::LateUpdate()
{
    if (!DragAlive(target))
        return;
    const float dt = DragFrameTime();
    m_Momentum = m_Momentum - m_Scroll;
    m_Scroll = KiruMathUtil::SpringLerp(m_Scroll, Vector3(), 20.0f, dt);
    // While held, OnDrag does the moving; this only keeps the stored position matched to the
    // target, so the glide starts from the right place.
    if (m_Pressed)
        m_TargetPosition = target->GetPosition();
    else
    {
        if (m_Momentum.magnitude() < 0.0001f)
            return;
        if (boundsPanel == nullptr)
            FindPanel();
        Move(KiruMathUtil::SpringDampen(m_Momentum, 9.0f, dt));
        if (restrictWithinPanel && DragAlive(boundsPanel))
        {
            // Move does not update m_Bounds, so the box must be measured again before it is tested
            // against the panel.
            UpdateBounds();
            if (boundsPanel->ConstrainToClip(target, m_Bounds, dragEffect == None))
                CancelMovement();
            else
                CancelSpring();
        }
    }
    // The result is discarded, as the call is made for its effect on m_Momentum. While the touch
    // is held still this wears the momentum down, so pausing before release gives little or no
    // glide.
    KiruMathUtil::SpringDampen(m_Momentum, 9.0f, dt);
}

// ---- UIDragResizeWidget ----

void UIDragResizeWidget::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    pivot = static_cast<int32_t>(Pivot::BottomRight);
    minWidth = 100;
    minHeight = 100;
    maxWidth = 100000;
    maxHeight = 100000;
}

// Three corners of the widget define the plane, so the drag is measured on its surface even when
// it is tilted. m_Dragging is set last, after the ray has hit and everything is saved; if the ray
// misses, OnDrag ignores the whole drag.
void UIDragResizeWidget::OnDragStart()
{
    if (!DragAlive(target))
        return;
    dorvan::Array<Vector3>* corners = target->GetWorldCorners();
    m_Plane = VornaEngine::Plane((*corners)[0], (*corners)[1], (*corners)[3]);
    const VornaEngine::Ray ray = UICamera::GetPointerRay();
    float distance = 0.0f;
    if (!m_Plane.Raycast(ray, distance))
        return;
    m_RayPosition = ray.GetPoint(distance);
    m_LocalPosition = target->GetCachedTransform()->GetLocalPosition();
    m_Width = target->GetWidth();
    m_Height = target->GetHeight();
    m_Dragging = true;
}

void UIDragResizeWidget::OnDrag(VornaEngine::Vector2)
{
    if (!m_Dragging || !DragAlive(target))
        return;
    const VornaEngine::Ray ray = UICamera::GetPointerRay();
    float distance = 0.0f;
    if (!m_Plane.Raycast(ray, distance))
        return;
    VornaEngine::Transform* t = target->GetCachedTransform();
    // Every step resizes from the size at the start of the drag by the whole movement since.
    t->SetLocalPosition(m_LocalPosition);
    target->SetWidth(m_Width);
    target->SetHeight(m_Height);
    // Moves the widget for a moment so that the transform converts the world movement into the
    // parent's space. The inverse rotation then turns it to the widget's axes: for a widget turned
    // 90 degrees about z, a movement of (0, 10) becomes (10, 0), a change along its width. The
    // position is put back before resizing.
    t->SetPosition(t->GetPosition() + (ray.GetPoint(distance) - m_RayPosition));
    const Vector3 local = VornaEngine::Quaternion::Inverse(t->GetLocalRotation()) * (t->GetLocalPosition() - m_LocalPosition);
    t->SetLocalPosition(m_LocalPosition);
    KiruMathUtil::ResizeWidget(target, static_cast<Pivot>(pivot), local.x, local.y, minWidth, minHeight, maxWidth, maxHeight);
}

void UIDragResizeWidget::OnDragEnd()
{
    m_Dragging = false;
}

// ---- UIDraggableCamera ----

void UIDraggableCamera::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    dragScale = Vector2(1.0f, 1.0f);
    dragEffect = UIDragObject::MomentumAndSpring;
    smoothDragStart = true;
    momentumAmount = 35.0f;
}

void UIDraggableCamera::Start()
{
    m_Camera = GetGameObject()->GetComponent<VornaEngine::Camera>();
    m_Transform = GetTransform();
    m_Root = KiruTools::FindInParents<UIRootScaler>(GetGameObject());
    // Without a root there is nothing to keep the camera over, so the component reports it and
    // disables itself.
    if (!DragAlive(boundsRoot))
    {
        dorvan::String* path = KiruTools::GetHierarchy(GetGameObject());
        VornaEngine::Debug::LogLevel2(dorvan::Concat(path, dorvan::NewStringUtf8(kMissingRootError)), this);
        SetEnabled(false);
    }
}

// Compares what the camera sees with m_Bounds, both in world units. The camera's rectangle is a
// fraction of the screen, so a range of 0.5 to 1 on an 800 pixel wide screen covers pixels 400 to
// 800. The result is to be subtracted from the camera's position, and is zero when the root has no
// children.
VornaEngine::Vector3 UIDraggableCamera::CalculateConstrainOffset()
{
    if (!DragAlive(boundsRoot) || boundsRoot->GetChildCount() == 0 || !DragAlive(m_Camera))
        return Vector3();
    const VornaEngine::Rect rect = m_Camera->GetRect();
    const Vector2 screen = KiruTools::GetScreenSize();
    const Vector3 bottomLeft = m_Camera->ScreenToWorldPoint(Vector3(rect.xMin() * screen.x, rect.yMin() * screen.y, 0.0f));
    const Vector3 topRight = m_Camera->ScreenToWorldPoint(Vector3(rect.xMax() * screen.x, rect.yMax() * screen.y, 0.0f));
    const Vector3 min = m_Bounds.min();
    const Vector3 max = m_Bounds.max();
    const Vector2 offset = KiruMathUtil::ConstrainRect(Vector2(min.x, min.y), Vector2(max.x, max.y), Vector2(bottomLeft.x, bottomLeft.y),
                                                       Vector2(topRight.x, topRight.y));
    return Vector3(offset.x, offset.y, 0.0f);
}

// Returns true when the camera was out of place, whether it was moved at once or a spring was
// started; callers use this to drop momentum or leave the spring running. It relies on m_Bounds,
// so that must have been measured first.
bool UIDraggableCamera::ConstrainToBounds(bool immediate)
{
    if (!DragAlive(m_Transform) || !DragAlive(boundsRoot))
        return false;
    const Vector3 offset = CalculateConstrainOffset();
    if (!(offset.sqrMagnitude() > 0.0f))
        return false;
    if (immediate)
        m_Transform->SetPosition(m_Transform->GetPosition() - offset);
    else
    {
        SpringPosition* spring = SpringPosition::Begin(GetGameObject(), m_Transform->GetPosition() - offset, 13.0f);
        // The spring's goal comes from GetPosition, a world position, so it must run in world
        // space. It ignores the time scale to match the unscaled time used for the glide.
        spring->worldSpace = true;
        spring->ignoreTimeScale = true;
    }
    return true;
}

void UIDraggableCamera::DisableSpring()
{
    SpringPosition* spring = GetGameObject()->GetComponent<SpringPosition>();
    if (DragAlive(spring))
        spring->SetEnabled(false);
}

void UIDraggableCamera::Press(bool pressed)
{
    // Reset even when there is no root, so each press gets its own skipped first step in Drag.
    if (pressed)
        m_DragStarted = false;
    if (!DragAlive(boundsRoot))
        return;
    m_Pressed = pressed;
    if (pressed)
    {
        // Measured once per press. Dragging moves the camera and not the widgets, so Drag can go
        // on using this box without shifting it.
        m_Bounds = KiruMathUtil::CalculateAbsoluteWidgetBounds(boundsRoot);
        m_Momentum = Vector2();
        m_Scroll = 0.0f;
        DisableSpring();
    }
    else if (dragEffect == UIDragObject::MomentumAndSpring)
        ConstrainToBounds(false);
}

void UIDraggableCamera::Drag(Vector2 delta)
{
    if (smoothDragStart && !m_DragStarted)
    {
        // The first step after a press jumps by the drag threshold; it is left out.
        m_DragStarted = true;
        return;
    }
    DragCancelClickPastThreshold();
    if (DragAlive(m_Root))
        delta = delta * m_Root->GetPixelSizeFactor();
    // Negated because the camera moves opposite to the pointer. Dragging 10 to the right at scale
    // 1 moves the camera 10 to the left, so the content appears to follow the finger.
    const Vector2 offset = Vector2::Scale(delta, Vector2(-dragScale.x, -dragScale.y));
    if (m_Transform == nullptr)
        m_Transform = GetTransform();
    m_Transform->SetLocalPosition(m_Transform->GetLocalPosition() + Vector3(offset.x, offset.y, 0.0f));
    m_Momentum = Vector2::Lerp(m_Momentum, m_Momentum + offset * (0.01f * momentumAmount), 0.67f);
    if (dragEffect != UIDragObject::MomentumAndSpring && ConstrainToBounds(true))
    {
        m_Momentum = Vector2();
        m_Scroll = 0.0f;
    }
}

void UIDraggableCamera::Scroll(float delta)
{
    if (!GetEnabled() || !GetGameObject()->GetActiveInHierarchy())
        return;
    // Turning the wheel the other way starts over.
    if ((m_Scroll >= 0.0f) != (delta >= 0.0f))
        m_Scroll = 0.0f;
    // Turns in the same direction add up until Update has used them, so fast scrolling builds
    // speed.
    m_Scroll += delta * scrollWheelFactor;
}

void UIDraggableCamera::Update()
{
    const float dt = DragFrameTime();
    if (m_Pressed)
    {
        // A spring left running would pull the camera away from the finger, and leftover wheel
        // movement would shift it on release.
        DisableSpring();
        m_Scroll = 0.0f;
    }
    else
    {
        // Wheel movement is turned into momentum, so it glides and is constrained just like a
        // drag. A stored 0.1 at scale 1 adds 2 in this frame, and less in later ones as m_Scroll
        // shrinks towards zero.
        m_Momentum = m_Momentum + dragScale * (m_Scroll * 20.0f);
        m_Scroll = KiruMathUtil::SpringLerp(m_Scroll, 0.0f, 20.0f, dt);
        if (m_Momentum.magnitude() > 0.01f)
        {
            if (m_Transform == nullptr)
                m_Transform = GetTransform();
            const Vector2 step = KiruMathUtil::SpringDampen(m_Momentum, 9.0f, dt);
            m_Transform->SetLocalPosition(m_Transform->GetLocalPosition() + Vector3(step.x, step.y, 0.0f));
            // Widgets may have moved or changed since the press, so the box is refreshed before
            // each constrain during a glide.
            if (DragAlive(boundsRoot))
                m_Bounds = KiruMathUtil::CalculateAbsoluteWidgetBounds(boundsRoot);
            // Inside the bounds no correction is wanted, so a spring from an earlier frame is
            // stopped before it can pull against the glide.
            if (!ConstrainToBounds(dragEffect == UIDragObject::None))
                DisableSpring();
            return;
        }
        m_Scroll = 0.0f;
    }
    // Reached while pressed or nearly at rest; a gliding frame has already damped its momentum
    // above and returned.
    KiruMathUtil::SpringDampen(m_Momentum, 9.0f, dt);
}

// ---- UIDragCamera ----

void UIDragCamera::Awake()
{
    // An assigned camera is kept; otherwise the search goes up from this object.
    if (draggableCamera == nullptr)
        draggableCamera = KiruTools::FindInParents<UIDraggableCamera>(GetGameObject());
}

// Checked on every event, so disabling this component or destroying the camera stops the
// forwarding. The camera component's own enabled state is not tested here, though its Scroll does
// test it.
bool UIDragCamera::Usable()
{
    return GetEnabled() && GetGameObject()->GetActiveInHierarchy() && DragAlive(draggableCamera);
}

void UIDragCamera::OnPress(bool pressed)
{
    if (Usable())
        draggableCamera->Press(pressed);
}

void UIDragCamera::OnDrag(VornaEngine::Vector2 delta)
{
    if (Usable())
        draggableCamera->Drag(delta);
}

void UIDragCamera::OnScroll(float delta)
{
    if (Usable())
        draggableCamera->Scroll(delta);
}

DORVAN_DEFINE_CLASS(UIDragObject, "", "UIDragObject", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("target", &UIDragObject::target);
    c.Field("boundsPanel", &UIDragObject::boundsPanel);
    c.Field("scrollMomentum", &UIDragObject::scrollMomentum);
    c.Field("restrictWithinPanel", &UIDragObject::restrictWithinPanel);
    c.Field("contentRect", &UIDragObject::contentRect);
    c.Field("dragEffect", &UIDragObject::dragEffect);
    c.Field("momentumAmount", &UIDragObject::momentumAmount);
    // Saved as movementScale although the member is m_DragMovement. Changing the quoted name would
    // lose the values stored under it.
    c.Field("movementScale", &UIDragObject::m_DragMovement, dorvan::kFieldFamily).Attribute<VornaEngine::SerializeField>();
    // Still saved, so that OnEnable can convert old data, but hidden from the inspector.
    c.Field("legacyScrollWheelFactor", &UIDragObject::m_LegacyScrollWheelFactor, dorvan::kFieldPrivate)
        .Attribute<VornaEngine::SerializeField>()
        .Attribute<VornaEngine::HideInInspector>();
    // From here on the fields hold the state of a running drag and are left out of saved data.
    c.Field("m_Plane", &UIDragObject::m_Plane, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_TargetPosition", &UIDragObject::m_TargetPosition, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_LastPosition", &UIDragObject::m_LastPosition, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Momentum", &UIDragObject::m_Momentum, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Scroll", &UIDragObject::m_Scroll, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Bounds", &UIDragObject::m_Bounds, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_TouchId", &UIDragObject::m_TouchId, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Started", &UIDragObject::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Pressed", &UIDragObject::m_Pressed, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIDragObject::Ctor>();
    c.Method<&UIDragObject::GetDragMovement>("get_dragMovement");
    c.Method<&UIDragObject::SetDragMovement>("set_dragMovement");
    c.Method<&UIDragObject::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIDragObject::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIDragObject::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
    // The event camera's press, drag and wheel notifications.
    c.Method<&UIDragObject::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIDragObject::OnDrag>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIDragObject::OnScroll>("OnScrolled", dorvan::kMethodPrivate);
    c.Method<&UIDragObject::FindPanel>("FindPanel", dorvan::kMethodPrivate);
    c.Method<&UIDragObject::UpdateBounds>("UpdateBounds", dorvan::kMethodPrivate);
    c.Method<&UIDragObject::Move>("Move", dorvan::kMethodPrivate);
    c.Method<&UIDragObject::CancelMovement>("CancelMovement");
    c.Method<&UIDragObject::CancelSpring>("CancelSpring");
}

DORVAN_DEFINE_CLASS(UIDragResizeWidget, "", "UIDragResizeWidget", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("target", &UIDragResizeWidget::target);
    c.Field("pivot", &UIDragResizeWidget::pivot);
    c.Field("minWidth", &UIDragResizeWidget::minWidth);
    c.Field("minHeight", &UIDragResizeWidget::minHeight);
    c.Field("maxWidth", &UIDragResizeWidget::maxWidth);
    c.Field("maxHeight", &UIDragResizeWidget::maxHeight);
    c.Field("m_Plane", &UIDragResizeWidget::m_Plane, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_RayPosition", &UIDragResizeWidget::m_RayPosition, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_LocalPosition", &UIDragResizeWidget::m_LocalPosition, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Width", &UIDragResizeWidget::m_Width, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Height", &UIDragResizeWidget::m_Height, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Dragging", &UIDragResizeWidget::m_Dragging, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIDragResizeWidget::Ctor>();
    c.Method<&UIDragResizeWidget::OnDragStart>("OnDragStart", dorvan::kMethodPrivate);
    c.Method<&UIDragResizeWidget::OnDrag>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIDragResizeWidget::OnDragEnd>("OnDragEnd", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIDraggableCamera, "", "UIDraggableCamera", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    // Start fetches the camera from this same object, so the component declares that it needs one
    // there.
    VornaEngine::RequiresComponentAttribute::Declare(c.GetClass(), {VornaEngine::Camera::StaticClass()});
    c.Field("boundsRoot", &UIDraggableCamera::boundsRoot);
    c.Field("dragScale", &UIDraggableCamera::dragScale);
    c.Field("scrollWheelFactor", &UIDraggableCamera::scrollWheelFactor);
    c.Field("dragEffect", &UIDraggableCamera::dragEffect);
    c.Field("smoothDragStart", &UIDraggableCamera::smoothDragStart);
    c.Field("momentumAmount", &UIDraggableCamera::momentumAmount);
    c.Field("m_Camera", &UIDraggableCamera::m_Camera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Transform", &UIDraggableCamera::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Pressed", &UIDraggableCamera::m_Pressed, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Momentum", &UIDraggableCamera::m_Momentum, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Bounds", &UIDraggableCamera::m_Bounds, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Scroll", &UIDraggableCamera::m_Scroll, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_Root", &UIDraggableCamera::m_Root, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("m_DragStarted", &UIDraggableCamera::m_DragStarted, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Constructor<&UIDraggableCamera::Ctor>();
    c.Method<&UIDraggableCamera::GetCurrentMomentum>("get_currentMomentum");
    c.Method<&UIDraggableCamera::SetCurrentMomentum>("set_currentMomentum");
    c.Method<&UIDraggableCamera::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIDraggableCamera::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UIDraggableCamera::Press>("Press");
    c.Method<&UIDraggableCamera::Drag>("Drag");
    c.Method<&UIDraggableCamera::Scroll>("Scroll");
    c.Method<&UIDraggableCamera::ConstrainToBounds>("ConstrainToBounds");
}

DORVAN_DEFINE_CLASS(UIDragCamera, "", "UIDragCamera", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("draggableCamera", &UIDragCamera::draggableCamera);
    c.Method<&UIDragCamera::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIDragCamera::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    c.Method<&UIDragCamera::OnDrag>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIDragCamera::OnScroll>("OnScrolled", dorvan::kMethodPrivate);
}
}  // namespace Kiru

// The numbers must match the enum in the header, since a saved dragEffect is read back by value.
DORVAN_DEFINE_ENUM(Kiru::UIDragObject::DragEffect, "UIDragObject", "DragEffect", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Momentum", 1, dorvan::kFieldPublic);
    c.Constant("MomentumAndSpring", 2, dorvan::kFieldPublic);
}
