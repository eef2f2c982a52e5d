/*
 * Scrolls the content of a clipped panel by moving the view's transform and shifting the panel's
 * clip offset the opposite way, so the window stays put while the content slides. UIDragScrollView
 * sits on the objects that receive input and forwards press, drag and wheel to the UIScrollView it
 * finds or is given. Press fixes a drag plane, Drag moves the content at once and builds momentum,
 * Scroll only gathers wheel motion, and LateUpdate spends both until the view comes to rest.
 * Scroll bars are linked in both directions, with m_IgnoreCallbacks breaking the loop. Content
 * bounds are cached, so they must be invalidated when the content changes.
 */
#include "Scripts/Kit/Interaction/UIScrollView.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Events/EventDelegate.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/Interaction/UICenterScrollViewOnChild.h"
#include "Scripts/Kit/Interaction/UIProgress.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/RealTime.h"
#include "Scripts/Kit/Tween/SpringPanel.h"

#include <algorithm>
#include <cmath>

namespace Kiru
{
// Shared by all views: OnEnable adds to it and OnDisable removes, so it holds the enabled ones. It
// is created on first use, from either the constructor or OnEnable.
BufferList<UIScrollView*>* UIScrollView::activeScrollViews = nullptr;

namespace
{
using VornaEngine::Vector2;
using VornaEngine::Vector3;
using VornaEngine::Vector4;

bool ScrollAlive(VornaEngine::Object* object)
{
    return VornaEngine::Object::IsAlive(object);
}

void ScrollNotify(UIScrollView::OnDragNotification* notification)
{
    if (notification != nullptr)
        notification->Invoke();
}

float ScrollClamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}
}  // namespace

void UIScrollView::Ctor()
{
    VornaEngine::ScriptBehaviour::Ctor();
    // Defaults for a new view: horizontal movement, momentum with a spring at the ends, and bars
    // shown only when the content does not fit. kNoDrag means that no input source owns the view.
    movement = Horizontal;
    dragEffect = MomentumAndSpring;
    restrictWithinPanel = true;
    smoothDragStart = true;
    iosDragEmulation = true;
    scrollWheelFactor = 0.25f;
    momentumAmount = 35.0f;
    showScrollBars = OnlyIfNeeded;
    customMovement = Vector2(1.0f, 0.0f);
    contentPivot = static_cast<int32_t>(Pivot::TopLeft);
    m_LegacyScale = Vector3(1.0f, 0.0f, 0.0f);
    m_DragID = kNoDrag;
    if (activeScrollViews == nullptr)
        activeScrollViews = BufferList<UIScrollView*>::New();
}

bool UIScrollView::EnsurePanel()
{
    // Looks the panel up again when the cached one is missing or destroyed, which lets methods
    // work before Awake has run. Callers must stop when this returns false.
    if (!ScrollAlive(m_Panel))
        m_Panel = GetGameObject()->GetComponent<UIPanel>();
    return ScrollAlive(m_Panel);
}

VornaEngine::Bounds UIScrollView::GetBounds()
{
    // The bounds are measured relative to the view's own transform, so scrolling does not make
    // them stale; only a change of the content does. Press, ResetPosition, UpdatePosition and
    // UpdateScrollbars(true) clear the flag to force a new measurement.
    if (!m_CalculatedBounds)
    {
        m_CalculatedBounds = true;
        if (m_Transform == nullptr)
            m_Transform = GetTransform();
        m_Bounds = KiruMathUtil::CalculateRelativeWidgetBounds(m_Transform, m_Transform);
    }
    return m_Bounds;
}

bool UIScrollView::GetCanMoveHorizontally()
{
    // Tells whether the settings permit this axis, regardless of whether there is anything to
    // scroll. A custom movement permits it with any factor other than zero.
    return movement == Horizontal || movement == Unrestricted || (movement == Custom && customMovement.x != 0.0f);
}

bool UIScrollView::GetCanMoveVertically()
{
    return movement == Vertical || movement == Unrestricted || (movement == Custom && customMovement.y != 0.0f);
}

bool UIScrollView::GetShouldMoveHorizontally()
{
    if (!EnsurePanel())
        return false;
    // Tells whether the content is larger than the panel. Soft edges count on both sides: content
    // of 500 with a softness of 10 needs 520. Rounding the difference ignores an overhang of a
    // fraction such as 0.3, which would otherwise bring up a bar with nothing to scroll.
    float size = GetBounds().size().x;
    if (m_Panel->GetClipping() == UIPanel::Soft)
        size += m_Panel->GetClipSoftness().x * 2.0f;
    return KiruMathUtil::RoundEven(size - m_Panel->GetWidth()) > 0.0f;
}

bool UIScrollView::GetShouldMoveVertically()
{
    if (!EnsurePanel())
        return false;
    float size = GetBounds().size().y;
    if (m_Panel->GetClipping() == UIPanel::Soft)
        size += m_Panel->GetClipSoftness().y * 2.0f;
    return KiruMathUtil::RoundEven(size - m_Panel->GetHeight()) > 0.0f;
}

bool UIScrollView::GetShouldMove()
{
    // Unless dragging is to be disabled for fitting content, the view may move at all times, even
    // with nothing hidden.
    if (!disableDragIfFits)
        return true;
    if (!EnsurePanel())
        return false;
    // The clip region holds its centre in x and y and its size in z and w. With a centre of 0 and
    // a width of 400, hx is 200, so content reaching 250 makes the view movable. An axis without a
    // clip size falls back on the screen size. Only axes that the movement setting permits are
    // tested.
    const Vector4 clip = m_Panel->GetFinalClipRegion();
    const Bounds b = GetBounds();
    const Vector2 screen = KiruTools::GetScreenSize();
    const float hx = clip.z == 0.0f ? std::floor(screen.x) : clip.z * 0.5f;
    const float hy = clip.w == 0.0f ? std::floor(screen.y) : clip.w * 0.5f;
    if (GetCanMoveHorizontally() && (b.min().x < clip.x - hx || b.max().x > clip.x + hx))
        return true;
    if (GetCanMoveVertically() && (b.min().y < clip.y - hy || b.max().y > clip.y + hy))
        return true;
    return false;
}

void UIScrollView::SetCurrentMomentum(Vector3 value)
{
    m_Momentum = value;
    // LateUpdate leaves early while this is false, so momentum set from outside would otherwise
    // have no effect.
    m_ShouldMove = true;
}

void UIScrollView::Awake()
{
    m_Transform = GetTransform();
    m_Panel = GetGameObject()->GetComponent<UIPanel>();
    // A scroll view always has a clip region to constrain against.
    if (ScrollAlive(m_Panel) && m_Panel->GetClipping() == UIPanel::None)
        m_Panel->SetClipping(UIPanel::ConstrainOnly);

    // The legacy scale holds one factor per axis: (1, 0) becomes Horizontal, (1, 1) Unrestricted,
    // and something like (0.5, 0.25) becomes Custom with those factors. Zeroing it afterwards
    // marks it as used, so a later Awake leaves movement alone.
    if (movement != Custom && Vector3::SqrMagnitude(m_LegacyScale) > 0.001f)
    {
        const Vector3 s = m_LegacyScale;
        if (s.x == 1.0f && s.y == 0.0f)
            movement = Horizontal;
        else if (s.x == 0.0f && s.y == 1.0f)
            movement = Vertical;
        else if (s.x == 1.0f && s.y == 1.0f)
            movement = Unrestricted;
        else
        {
            movement = Custom;
            customMovement = Vector2(s.x, s.y);
        }
        m_LegacyScale = Vector3(0.0f, 0.0f, 0.0f);
    }
    // Converted only while the pivot is still 0, so a pivot that was chosen explicitly wins. The y
    // value is flipped because the stored position counts from the top, while the pivot lookup
    // counts from the bottom.
    if (contentPivot == 0 && Vector2::SqrMagnitude(m_LegacyRelativePosition) >= 1e-10f)
    {
        contentPivot = static_cast<int32_t>(
            KiruMathUtil::GetPivot(Vector2(m_LegacyRelativePosition.x, 1.0f - m_LegacyRelativePosition.y)));
        m_LegacyRelativePosition = Vector2(0.0f, 0.0f);
    }
}

void UIScrollView::OnEnable()
{
    if (activeScrollViews == nullptr)
        activeScrollViews = BufferList<UIScrollView*>::New();
    activeScrollViews->Add(this);
    if (!VornaEngine::Application::GetIsPlaying())
        return;
    for (UIProgress* bar : {horizontalScrollBar, verticalScrollBar})
    {
        if (!ScrollAlive(bar))
            continue;
        // Moving a bar now calls OnScrollBar. The bar starts either fully shown or fully hidden
        // depending on whether its axis overflows, without a fade; LateUpdate does the fading from
        // then on.
        EventDelegate::Add(bar->onChange, EventDelegate::Callback::Bind<&UIScrollView::OnScrollBar>(this));
        const bool alongAxis = bar == horizontalScrollBar ? GetShouldMoveHorizontally() : GetShouldMoveVertically();
        bar->SetAlpha(showScrollBars == Always || alongAxis ? 1.0f : 0.0f);
    }
}

void UIScrollView::OnDisable()
{
    if (activeScrollViews != nullptr)
        activeScrollViews->Remove(this);
}

void UIScrollView::DisableSpring()
{
    // Direct input must stop a running spring, or the spring would go on pulling the content
    // towards its old target.
    SpringPanel* sp = GetGameObject()->GetComponent<SpringPanel>();
    if (ScrollAlive(sp))
        sp->SetEnabled(false);
}

bool UIScrollView::RestrictWithinBounds(bool instant, bool horizontal, bool vertical)
{
    if (!EnsurePanel())
        return false;
    const Bounds b = GetBounds();
    // The panel reports how far the content has to move to lie within the clip region. Axes the
    // caller excludes are zeroed before the test, so an overhang on a locked axis does not count.
    // The limit is on the squared length, so offsets up to about 0.32 units are accepted as being
    // in place. Returns true when a correction was made or started.
    Vector3 constraint = m_Panel->ComputeConstrainOffset(Vector2(b.min().x, b.min().y), Vector2(b.max().x, b.max().y));
    if (!horizontal)
        constraint.x = 0.0f;
    if (!vertical)
        constraint.y = 0.0f;
    if (Vector3::SqrMagnitude(constraint) <= 0.1f)
        return false;
    if (!instant && dragEffect == MomentumAndSpring)
    {
        // The spring heads for whole units so that the content comes to rest pixel-aligned.
        // Momentum is not cleared on this path. The strength written after Begin returns is the
        // one that stays in the field.
        Vector3 target = m_Transform->GetLocalPosition() + constraint;
        target.x = KiruMathUtil::RoundEven(target.x);
        target.y = KiruMathUtil::RoundEven(target.y);
        SpringPanel::Begin(GetGameObject(), target, 13.0f)->strength = 8.0f;
        return true;
    }
    MoveRelative(constraint);
    // After a hard correction, momentum is dropped only on the axes that were pushed back, so
    // sliding along an edge goes on while motion into it ends. The gathered wheel motion is
    // dropped as a whole.
    if (std::fabs(constraint.x) > 0.01f)
        m_Momentum.x = 0.0f;
    if (std::fabs(constraint.y) > 0.01f)
        m_Momentum.y = 0.0f;
    if (std::fabs(constraint.z) > 0.01f)
        m_Momentum.z = 0.0f;
    m_Scroll = 0.0f;
    return true;
}

void UIScrollView::UpdateScrollbars(bool recalculateBounds)
{
    if (!ScrollAlive(m_Panel))
        return;
    // Without bars there is nothing to show, but the request to remeasure must still be honoured
    // for the next call of GetBounds.
    if (!ScrollAlive(horizontalScrollBar) && !ScrollAlive(verticalScrollBar))
    {
        if (recalculateBounds)
            m_CalculatedBounds = false;
        return;
    }
    if (recalculateBounds)
    {
        m_CalculatedBounds = false;
        m_ShouldMove = GetShouldMove();
    }
    const Bounds b = GetBounds();
    const Vector2 bmin(b.min().x, b.min().y), bmax(b.max().x, b.max().y);
    // The size test skips empty content and keeps UpdateScrollbar from dividing by zero.
    if (ScrollAlive(horizontalScrollBar) && bmax.x > bmin.x)
    {
        const Vector4 clip = m_Panel->GetFinalClipRegion();
        int32_t view = KiruMathUtil::RoundEvenToInt(clip.z);
        // An odd clip width counts one unit narrower.
        if ((view & 1) != 0)
            view -= 1;
        float half = static_cast<float>(view) * 0.5f;
        if (m_Panel->GetClipping() == UIPanel::Soft)
            half -= m_Panel->GetClipSoftness().x;
        // The two hidden parts are the content beyond the low and the high edge of the unsoftened
        // window. With a clip width of 201, counted as 200, and a softness of 10, half is 90.
        // Content from -90 to 270 around a clip centre of 0 then has 0 hidden before, 180 after, a
        // content size of 360 and a view size of 180.
        const float contentSize = bmax.x - bmin.x;
        const float viewSize = half * 2.0f;
        const float before = (clip.x - half) - bmin.x;
        const float after = bmax.x - (clip.x + half);
        UpdateScrollbar(horizontalScrollBar, before, after, contentSize, viewSize, false);
    }
    if (ScrollAlive(verticalScrollBar) && bmax.y > bmin.y)
    {
        const Vector4 clip = m_Panel->GetFinalClipRegion();
        int32_t view = KiruMathUtil::RoundEvenToInt(clip.w);
        if ((view & 1) != 0)
            view -= 1;
        float half = static_cast<float>(view) * 0.5f;
        if (m_Panel->GetClipping() == UIPanel::Soft)
            half -= m_Panel->GetClipSoftness().y;
        const float contentSize = bmax.y - bmin.y;
        const float viewSize = half * 2.0f;
        const float before = (clip.y - half) - bmin.y;
        const float after = bmax.y - (clip.y + half);
        UpdateScrollbar(verticalScrollBar, before, after, contentSize, viewSize, true);
    }
}

void UIScrollView::UpdateScrollbar(UIProgress* bar, float contentMin, float contentMax, float contentSize, float viewSize,
                                   bool inverted)
{
    // SetValue and SetBarSize can both run the bar's change list, which holds OnScrollBar. Without
    // this flag the bar being updated would move the content in return.
    m_IgnoreCallbacks = true;
    float contentPadding;
    if (viewSize < contentSize)
    {
        // Hidden parts become fractions of the content. With 90 hidden on either side of 360, each
        // is 0.25: the padding is 0.5, the bar's value 0.25 / 0.5 = 0.5 and its size 1 - 0.5 =
        // 0.5.
        contentMin = ScrollClamp01(contentMin / contentSize);
        contentMax = ScrollClamp01(contentMax / contentSize);
    }
    else
    {
        // When the content fits, the hidden amounts are negative and measure free space instead,
        // hence the change of sign.
        contentMin = ScrollClamp01(-contentMin / contentSize);
        contentMax = ScrollClamp01(-contentMax / contentSize);
    }
    contentPadding = contentMin + contentMax;
    // A vertical bar counts from the top while contentMin is the part hidden at the bottom, so the
    // ratio is reversed: at the top everything hidden lies below and the value is 0. A padding of
    // 0.001 or less would make the ratio meaningless, so fixed values are used.
    bar->SetValue(inverted ? (contentPadding > 0.001f ? 1.0f - contentMin / contentPadding : 0.0f)
                           : (contentPadding > 0.001f ? contentMin / contentPadding : 1.0f));
    // Content no larger than the view is normalised once more, which leaves a bar just short of full.
    if (viewSize >= contentSize && contentSize > 0.0f)
    {
        contentMin = ScrollClamp01(contentMin / contentSize);
        contentMax = ScrollClamp01(contentMax / contentSize);
        contentPadding = contentMin + contentMax;
    }
    // A plain progress bar or slider has no size to set and receives the value alone.
    if (UIScroller* scroller = dorvan::As<UIScroller>(bar))
        scroller->SetBarSize(1.0f - contentPadding);
    m_IgnoreCallbacks = false;
}

void UIScrollView::SetDragAmount(float x, float y, bool updateScrollbars)
{
    // Both amounts run from 0 to 1, with (0, 0) at the top left. Content without width or without
    // height is left where it is.
    if (!EnsurePanel())
        return;
    DisableSpring();
    const Bounds b = GetBounds();
    if (b.min().x == b.max().x || b.min().y == b.max().y)
        return;
    const Vector4 clip = m_Panel->GetFinalClipRegion();
    const float hx = clip.z * 0.5f, hy = clip.w * 0.5f;
    // These are the positions of the clip centre at either end of the travel. Content from 0 to
    // 500 in a window of 200 gives 100 and 400, so x = 0.5 puts the centre at 250. Soft edges
    // widen the travel, here to 90 and 410 for a softness of 10, so that the content's ends can
    // clear the faded band.
    float left = b.min().x + hx, right = b.max().x - hx;
    float bottom = b.min().y + hy, top = b.max().y - hy;
    if (m_Panel->GetClipping() == UIPanel::Soft)
    {
        const Vector2 soft = m_Panel->GetClipSoftness();
        left -= soft.x;
        right += soft.x;
        bottom -= soft.y;
        top += soft.y;
    }
    const float ox = KiruMathUtil::Lerp(left, right, ScrollClamp01(x));
    const float oy = KiruMathUtil::Lerp(top, bottom, ScrollClamp01(y));
    if (!updateScrollbars)
    {
        // The content moves opposite to the clip centre: going from a centre of 100 to 250 shifts
        // the transform by -150. Together with the clip offset below, the window keeps its place
        // on screen. With updateScrollbars set, only the clip region moves.
        Vector3 pos = m_Transform->GetLocalPosition();
        if (GetCanMoveHorizontally())
            pos.x += clip.x - ox;
        if (GetCanMoveVertically())
            pos.y += clip.y - oy;
        m_Transform->SetLocalPosition(pos);
    }
    // An axis that may not move keeps its present clip centre. The panel stores the offset from
    // its base region, so the base centre is subtracted.
    const float cx = GetCanMoveHorizontally() ? ox : clip.x;
    const float cy = GetCanMoveVertically() ? oy : clip.y;
    const Vector4 base = m_Panel->GetBaseClipRegion();
    m_Panel->SetClipOffset(Vector2(cx - base.x, cy - base.y));
    // Bounds are remeasured only when no drag is in progress; during a drag the cached ones are
    // used again.
    if (updateScrollbars)
        UpdateScrollbars(m_DragID == kNoDrag);
}

void UIScrollView::ResetPosition()
{
    if (!KiruTools::GetActive(this))
        return;
    m_CalculatedBounds = false;
    // The pivot offset counts y from the bottom and SetDragAmount from the top, so an offset of
    // (0, 1) becomes (0, 0), the top left.
    const Vector2 p = KiruMathUtil::GetPivotOffset(static_cast<Pivot>(contentPivot));
    // The first call moves the content back, the second the clip region, updating the bars.
    SetDragAmount(p.x, 1.0f - p.y, false);
    SetDragAmount(p.x, 1.0f - p.y, true);
}

void UIScrollView::UpdatePosition()
{
    if (m_IgnoreCallbacks || (!ScrollAlive(horizontalScrollBar) && !ScrollAlive(verticalScrollBar)))
        return;
    // Puts the content back where the bars say it is, for use after the content has changed size.
    // The bounds are remeasured, the bar values applied, and the bars then refreshed to match the
    // new extent. An axis without a bar returns to the content pivot.
    m_IgnoreCallbacks = true;
    m_CalculatedBounds = false;
    const Vector2 p = KiruMathUtil::GetPivotOffset(static_cast<Pivot>(contentPivot));
    const float x = ScrollAlive(horizontalScrollBar) ? horizontalScrollBar->GetValue() : p.x;
    const float y = ScrollAlive(verticalScrollBar) ? verticalScrollBar->GetValue() : 1.0f - p.y;
    SetDragAmount(x, y, false);
    UpdateScrollbars(true);
    m_IgnoreCallbacks = false;
}

void UIScrollView::OnScrollBar()
{
    if (m_IgnoreCallbacks)
        return;
    // The reaction to a bar being moved by the user or by code. A missing bar counts as 0, and
    // passing false leaves the bars themselves alone, since they are the source of the change.
    m_IgnoreCallbacks = true;
    const float x = ScrollAlive(horizontalScrollBar) ? horizontalScrollBar->GetValue() : 0.0f;
    const float y = ScrollAlive(verticalScrollBar) ? verticalScrollBar->GetValue() : 0.0f;
    SetDragAmount(x, y, false);
    m_IgnoreCallbacks = false;
}

void UIScrollView::MoveRelative(Vector3 relative)
{
    // Every relative move goes through this pair: moving the transform by (10, 0) takes a clip
    // offset of 30 to 20. Changing one without the other would make the window itself travel
    // across the screen. The cached bounds remain valid, so the bars are refreshed without
    // remeasuring.
    m_Transform->SetLocalPosition(m_Transform->GetLocalPosition() + relative);
    if (EnsurePanel())
    {
        const Vector2 co = m_Panel->GetClipOffset();
        m_Panel->SetClipOffset(Vector2(co.x - relative.x, co.y - relative.y));
    }
    UpdateScrollbars(false);
}

void UIScrollView::MoveAbsolute(Vector3 absolute)
{
    // The argument is a world distance, not a position. Subtracting the transformed origin cancels
    // the view's translation and leaves only its rotation and scale applied to the distance.
    const Vector3 a = m_Transform->InverseTransformPoint(absolute);
    const Vector3 b = m_Transform->InverseTransformPoint(Vector3(0.0f, 0.0f, 0.0f));
    MoveRelative(a - b);
}

Vector3 UIScrollView::RestrictAxes(Vector3 offset)
{
    // The limits apply to the view's own axes, so the world offset is turned into local
    // directions, trimmed, and turned back. With custom factors of (1, 0.5), a local offset of
    // (10, 10) becomes (10, 5).
    offset = m_Transform->InverseTransformDirection(offset);
    switch (movement)
    {
    case Horizontal:
        offset.y = 0.0f;
        offset.z = 0.0f;
        break;
    case Vertical:
        offset.x = 0.0f;
        offset.z = 0.0f;
        break;
    case Unrestricted:
        offset.z = 0.0f;
        break;
    default:
        offset = Vector3(offset.x * customMovement.x, offset.y * customMovement.y, 0.0f);
        break;
    }
    return m_Transform->TransformDirection(offset);
}

void UIScrollView::Press(bool pressed)
{
    if (UICamera::inputScheme == UICamera::kSchemeController)
        return;
    // Reset before the early returns, so that the next drag counts as a fresh start even if this
    // press is not handled any further.
    if (smoothDragStart && pressed)
    {
        m_DragStarted = false;
        m_DragStartOffset = Vector2(0.0f, 0.0f);
    }
    if (!GetEnabled() || !GetGameObject()->GetActiveInHierarchy())
        return;
    // Only the input source that owns the drag can give it up; the release of another finger
    // leaves the owner in place.
    if (!pressed && m_DragID == UICamera::currentSourceId)
        m_DragID = kNoDrag;
    // The content may have changed since the last touch, so bounds and movability are measured
    // again here, and Drag relies on the result.
    m_CalculatedBounds = false;
    m_ShouldMove = GetShouldMove();
    if (!m_ShouldMove)
        return;
    m_Pressed = pressed;
    if (pressed)
    {
        // Touching the view catches it: momentum, wheel motion and spring all stop.
        m_Momentum = Vector3(0.0f, 0.0f, 0.0f);
        m_Scroll = 0.0f;
        DisableSpring();
        m_LastPos = UICamera::lastHitPoint;
        // The plane goes through the touched point and faces along the view's -Z. Drag cuts its
        // rays with this same plane, so the point under the finger stays under it.
        m_Plane = VornaEngine::Plane(m_Transform->GetRotation() * Vector3(0.0f, 0.0f, -1.0f), m_LastPos);
        // Whole units keep the view pixel-aligned.
        if (EnsurePanel())
        {
            // Clip offset and position are both rounded, because they move as a pair.
            const Vector2 co = m_Panel->GetClipOffset();
            m_Panel->SetClipOffset(Vector2(KiruMathUtil::RoundEven(co.x), KiruMathUtil::RoundEven(co.y)));
        }
        Vector3 pos = m_Transform->GetLocalPosition();
        pos.x = KiruMathUtil::RoundEven(pos.x);
        pos.y = KiruMathUtil::RoundEven(pos.y);
        m_Transform->SetLocalPosition(pos);
        if (!smoothDragStart)
        {
            m_DragStarted = true;
            m_DragStartOffset = Vector2(0.0f, 0.0f);
            ScrollNotify(onDragStarted);
        }
        return;
    }
    // Letting go past the end corrects the content: at once without a drag effect, otherwise as
    // RestrictWithinBounds decides. Listeners hear of the end of the drag after that.
    if (restrictWithinPanel && EnsurePanel() && m_Panel->GetClipping() != UIPanel::None)
        RestrictWithinBounds(dragEffect == None, GetCanMoveHorizontally(), GetCanMoveVertically());
    ScrollNotify(onDragFinished);
    if (!m_ShouldMove)
        ScrollNotify(onStoppedMoving);
}

void UIScrollView::Drag()
{
    if (UICamera::inputScheme == UICamera::kSchemeController)
        return;
    if (!GetEnabled() || !GetGameObject()->GetActiveInHierarchy() || !m_ShouldMove)
        return;
    // The first source to drag becomes the owner until its release in Press.
    if (m_DragID == kNoDrag)
        m_DragID = UICamera::currentSourceId;
    UICameraInputSource* touch = UICamera::currentSource;
    if (touch != nullptr)
        touch->clickMode = UICamera::kClickUnlessMoved;
    if (smoothDragStart && !m_DragStarted)
    {
        m_DragStarted = true;
        // The distance covered before the first drag event is remembered and taken off each later
        // position. If the pointer went from 100 to 110 first, the offset is 10, and the content
        // starts from 100 without a jump; at 115 it has moved by 5.
        m_DragStartOffset = touch != nullptr ? touch->totalDelta : Vector2(0.0f, 0.0f);
        ScrollNotify(onDragStarted);
    }
    VornaEngine::Camera* camera = UICamera::raycastCamera;
    if (!ScrollAlive(camera) || touch == nullptr)
        return;
    Vector2 at = touch->position;
    if (smoothDragStart)
        at = at - m_DragStartOffset;
    const VornaEngine::Ray ray = camera->ScreenPointToRay(Vector3(at.x, at.y, 0.0f));
    float distance = 0.0f;
    if (!m_Plane.Raycast(ray, distance))
        return;
    const Vector3 hit = ray.GetPoint(distance);
    Vector3 offset = hit - m_LastPos;
    // Stored before the axes are trimmed, so the next offset is measured from where the pointer
    // really was.
    m_LastPos = hit;
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)
        offset = RestrictAxes(offset);

    if (dragEffect == None)
        m_Momentum = Vector3(0.0f, 0.0f, 0.0f);
    else
    {
        // Momentum moves 67% of the way to its old value plus a share of the offset. With the
        // default amount of 35 the share is 0.35, so from rest an offset of 10 gives a target of
        // 3.5 and a momentum of 2.345.
        const Vector3 target = m_Momentum + offset * (0.01f * momentumAmount);
        m_Momentum = m_Momentum + (target - m_Momentum) * 0.67f;
    }

    if (iosDragEmulation && dragEffect == MomentumAndSpring && EnsurePanel())
    {
        const Bounds b = GetBounds();
        const Vector3 constraint = m_Panel->ComputeConstrainOffset(Vector2(b.min().x, b.min().y), Vector2(b.max().x, b.max().y));
        // More than one unit beyond the limits counts as past the end; smaller overshoots move at
        // full speed.
        if (Vector3::Magnitude(constraint) > 1.0f)
        {
            // Past the end the content follows the finger at half speed.
            MoveAbsolute(offset * 0.5f);
            m_Momentum = m_Momentum * 0.5f;
        }
        else
            MoveAbsolute(offset);
    }
    else
        MoveAbsolute(offset);

    // With the spring effect the content may be pulled past the end and returns after the release.
    // The other effects stop it hard at the limit during the drag.
    if (restrictWithinPanel && EnsurePanel() && m_Panel->GetClipping() != UIPanel::None && dragEffect != MomentumAndSpring)
        RestrictWithinBounds(true, GetCanMoveHorizontally(), GetCanMoveVertically());
}

void UIScrollView::Scroll(float delta)
{
    if (!GetEnabled() || !GetGameObject()->GetActiveInHierarchy() || scrollWheelFactor == 0.0f)
        return;
    // Nothing moves here: the wheel motion adds up in m_Scroll, and LateUpdate turns it into
    // momentum.
    DisableSpring();
    m_ShouldMove = m_ShouldMove || GetShouldMove();
    // Turning the wheel back drops what was gathered the other way.
    if ((m_Scroll < 0.0f) != (delta < 0.0f))
        m_Scroll = 0.0f;
    m_Scroll += delta * scrollWheelFactor;
}

void UIScrollView::LateUpdate()
{
    if (!VornaEngine::Application::GetIsPlaying())
        return;
    // Taken from RealTime for the fades and all damping below.
    const float dt = RealTime::GetDeltaTime();

    if (showScrollBars != Always && (ScrollAlive(verticalScrollBar) || ScrollAlive(horizontalScrollBar)))
    {
        // Under WhenDragging a bar also needs an active drag or momentum above 0.01 to stay
        // visible; otherwise overflow on its axis is enough.
        const bool movable =
            showScrollBars != WhenDragging || m_DragID != kNoDrag || Vector3::Magnitude(m_Momentum) > 0.01f;
        const bool showVertical = movable && GetShouldMoveVertically();
        const bool showHorizontal = movable && GetShouldMoveHorizontally();
        for (UIProgress* bar : {verticalScrollBar, horizontalScrollBar})
        {
            if (!ScrollAlive(bar))
                continue;
            const bool visible = bar == verticalScrollBar ? showVertical : showHorizontal;
            const float alpha = bar->GetAlpha();
            // Bars fade in at 6 per second and out at 3, so in about a sixth and a third of a
            // second. A dt of 0.05 adds 0.3 or removes 0.15. SetAlpha, which also switches
            // colliders, is called only when the alpha really changes.
            const float next = ScrollClamp01(visible ? alpha + dt * 6.0f : alpha - dt * 3.0f);
            if (next != alpha)
                bar->SetAlpha(next);
        }
    }

    if (!m_ShouldMove)
        return;
    if (m_Pressed)
    {
        m_Scroll = 0.0f;
        // While the pointer is down, Drag does the moving and the damped distance is discarded.
        // The call still wears the momentum down, so holding still before letting go does not
        // fling the content.
        KiruMathUtil::SpringDampen(m_Momentum, 9.0f, dt);
        return;
    }
    if (Vector3::Magnitude(m_Momentum) > 0.0001f || m_Scroll != 0.0f)
    {
        // Wheel motion is spread over the permitted axes and subtracted from the momentum in world
        // space, so a positive wheel value pushes the content in the negative direction. What is
        // left in m_Scroll fades towards 0 and keeps feeding the momentum for a while.
        const float s = m_Scroll * 0.05f;
        Vector3 wheel;
        switch (movement)
        {
        case Horizontal: wheel = Vector3(s, 0.0f, 0.0f); break;
        case Vertical: wheel = Vector3(0.0f, s, 0.0f); break;
        case Unrestricted: wheel = Vector3(s, s, 0.0f); break;
        default: wheel = Vector3(s * customMovement.x, s * customMovement.y, 0.0f); break;
        }
        m_Momentum = m_Momentum - m_Transform->TransformDirection(wheel);
        m_Scroll = KiruMathUtil::SpringLerp(m_Scroll, 0.0f, 20.0f, dt);
        MoveAbsolute(KiruMathUtil::SpringDampen(m_Momentum, 9.0f, dt));
        if (restrictWithinPanel && EnsurePanel() && m_Panel->GetClipping() != UIPanel::None)
        {
            // A view that centres on its children lets that component choose the resting place,
            // and the bounds check is skipped. With a page threshold the motion is stopped
            // outright; without one the component is asked to recentre.
            if (ScrollAlive(centerOnChild) && KiruTools::GetActive(centerOnChild))
            {
                if (centerOnChild->nextPageThreshold != 0.0f)
                {
                    m_Momentum = Vector3(0.0f, 0.0f, 0.0f);
                    m_Scroll = 0.0f;
                }
                else
                    centerOnChild->Recenter();
            }
            else
                RestrictWithinBounds(false, GetCanMoveHorizontally(), GetCanMoveVertically());
        }
        ScrollNotify(onMomentumMove);
        return;
    }
    // Reached once momentum and wheel motion are spent. While a spring is still enabled,
    // m_ShouldMove stays true so that this point is reached again on later frames, and
    // onStoppedMoving fires only when the spring has ended as well.
    m_Scroll = 0.0f;
    m_Momentum = Vector3(0.0f, 0.0f, 0.0f);
    SpringPanel* sp = GetGameObject()->GetComponent<SpringPanel>();
    if (ScrollAlive(sp) && sp->GetEnabled())
        return;
    m_ShouldMove = false;
    ScrollNotify(onStoppedMoving);
}

// ---- UIDragScrollView ----

void UIDragScrollView::OnEnable()
{
    m_Transform = GetTransform();
    // The legacy reference is moved over only if no scroll view is set, and then cleared so that
    // this happens once.
    if (!ScrollAlive(scrollView) && ScrollAlive(m_LegacyDraggablePanel))
    {
        scrollView = m_LegacyDraggablePanel;
        m_LegacyDraggablePanel = nullptr;
    }
    // Before Start has run the search is left to Start. After that, enabling the object again
    // repeats it if the view was found automatically or has been lost, as the object may have a
    // new parent.
    if (m_Started && (m_AutoFind || !ScrollAlive(m_Scroll)))
        FindScrollView();
}

void UIDragScrollView::Start()
{
    m_Started = true;
    FindScrollView();
}

void UIDragScrollView::FindScrollView()
{
    if (m_Transform == nullptr)
        m_Transform = GetTransform();
    UIScrollView* sv = KiruTools::FindInParents<UIScrollView>(m_Transform);
    // An unset reference is filled from the parents and marked as automatic. A reference that
    // equals the parent view is marked too, so it follows later moves in the hierarchy. m_Scroll
    // keeps a copy, and a difference between the two reveals an assignment from outside.
    if (!ScrollAlive(scrollView))
    {
        scrollView = sv;
        m_AutoFind = true;
    }
    else if (scrollView == sv)
        m_AutoFind = true;
    m_Scroll = scrollView;
}

void UIDragScrollView::OnPress(bool pressed)
{
    // A scroll view set by code replaces the one found.
    if (m_AutoFind && m_Scroll != scrollView)
    {
        m_Scroll = scrollView;
        m_AutoFind = false;
    }
    if (ScrollAlive(scrollView) && GetEnabled() && GetGameObject()->GetActiveInHierarchy())
    {
        scrollView->Press(pressed);
        if (!pressed && m_AutoFind)
        {
            // The object may have moved under another scroll view meanwhile.
            scrollView = KiruTools::FindInParents<UIScrollView>(m_Transform);
            m_Scroll = scrollView;
        }
    }
}

void UIDragScrollView::OnDrag(VornaEngine::Vector2)
{
    // The delta is ignored because Drag reads the pointer's position from UICamera itself.
    if (ScrollAlive(scrollView) && KiruTools::GetActive(this))
        scrollView->Drag();
}

void UIDragScrollView::OnScroll(float delta)
{
    if (ScrollAlive(scrollView) && KiruTools::GetActive(this))
        scrollView->Scroll(delta);
}

DORVAN_DEFINE_CLASS(UIScrollView, "", "UIScrollView", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    // Declares that the component needs a UIPanel on the same object, which is where Awake and
    // EnsurePanel look for it.
    VornaEngine::RequiresComponentAttribute::Declare(c.GetClass(), {UIPanel::StaticClass()});
    c.Field("movement", &UIScrollView::movement);
    c.Field("dragEffect", &UIScrollView::dragEffect);
    c.Field("restrictWithinPanel", &UIScrollView::restrictWithinPanel);
    c.Field("disableDragIfFits", &UIScrollView::disableDragIfFits);
    c.Field("smoothDragStart", &UIScrollView::smoothDragStart);
    c.Field("iosDragEmulation", &UIScrollView::iosDragEmulation);
    c.Field("scrollWheelFactor", &UIScrollView::scrollWheelFactor);
    c.Field("momentumAmount", &UIScrollView::momentumAmount);
    c.Field("horizontalScrollBar", &UIScrollView::horizontalScrollBar);
    c.Field("verticalScrollBar", &UIScrollView::verticalScrollBar);
    c.Field("showScrollBars", &UIScrollView::showScrollBars);
    c.Field("customMovement", &UIScrollView::customMovement);
    c.Field("contentPivot", &UIScrollView::contentPivot);
    c.Field("onDragStarted", &UIScrollView::onDragStarted);
    c.Field("onDragFinished", &UIScrollView::onDragFinished);
    c.Field("onMomentumMove", &UIScrollView::onMomentumMove);
    c.Field("onStoppedMoving", &UIScrollView::onStoppedMoving);
    // Legacy values stay serialized under these names so that Awake can convert them. The fields
    // marked as not serialized below are rebuilt at run time.
    c.Field("scale", &UIScrollView::m_LegacyScale, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("relativePositionOnReset", &UIScrollView::m_LegacyRelativePosition, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("centerOnChild", &UIScrollView::centerOnChild).Attribute<VornaEngine::HideInInspector>();
    c.Field("mTrans", &UIScrollView::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mPanel", &UIScrollView::m_Panel, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mPressed", &UIScrollView::m_Pressed, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mMomentum", &UIScrollView::m_Momentum, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mScroll", &UIScrollView::m_Scroll, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mShouldMove", &UIScrollView::m_ShouldMove, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mDragID", &UIScrollView::m_DragID, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.StaticField("activeScrollViews", &UIScrollView::activeScrollViews);
    c.Constructor<&UIScrollView::Ctor>();
    c.Method<&UIScrollView::GetPanel>("get_panel");
    c.Method<&UIScrollView::GetIsDragging>("get_isDragging");
    c.Method<&UIScrollView::GetBounds>("get_bounds", dorvan::kMethodVirtual);
    c.Method<&UIScrollView::GetCanMoveHorizontally>("get_canMoveHorizontally");
    c.Method<&UIScrollView::GetCanMoveVertically>("get_canMoveVertically");
    c.Method<&UIScrollView::GetShouldMoveHorizontally>("get_shouldMoveHorizontally", dorvan::kMethodVirtual);
    c.Method<&UIScrollView::GetShouldMoveVertically>("get_shouldMoveVertically", dorvan::kMethodVirtual);
    c.Method<&UIScrollView::GetShouldMove>("get_shouldMove", dorvan::kMethodVirtual);
    c.Method<&UIScrollView::GetCurrentMomentum>("get_currentMomentum");
    c.Method<&UIScrollView::SetCurrentMomentum>("set_currentMomentum");
    // RestrictWithinBounds and UpdateScrollbars are overloaded, so the cast picks the one to
    // register. Both overloads share one registered name and differ only in their parameters.
    c.Method<static_cast<bool (UIScrollView::*)(bool)>(&UIScrollView::RestrictWithinBounds)>("RestrictWithinBounds");
    c.Method<static_cast<bool (UIScrollView::*)(bool, bool, bool)>(&UIScrollView::RestrictWithinBounds)>(
        "RestrictWithinBounds");
    c.Method<&UIScrollView::DisableSpring>("DisableSpring");
    c.Method<static_cast<void (UIScrollView::*)()>(&UIScrollView::UpdateScrollbars)>("UpdateScrollbars");
    c.Method<static_cast<void (UIScrollView::*)(bool)>(&UIScrollView::UpdateScrollbars)>("UpdateScrollbars",
                                                                                        dorvan::kMethodVirtual);
    c.Method<&UIScrollView::SetDragAmount>("SetDragAmount", dorvan::kMethodVirtual);
    c.Method<&UIScrollView::InvalidateBounds>("InvalidateBounds");
    c.Method<&UIScrollView::ResetPosition>("ResetPosition");
    c.Method<&UIScrollView::UpdatePosition>("UpdatePosition");
    c.Method<&UIScrollView::OnScrollBar>("OnScrollBar");
    c.Method<&UIScrollView::MoveRelative>("MoveRelative", dorvan::kMethodVirtual);
    c.Method<&UIScrollView::MoveAbsolute>("MoveAbsolute");
    c.Method<&UIScrollView::Press>("Press");
    c.Method<&UIScrollView::Drag>("Drag");
    c.Method<&UIScrollView::Scroll>("Scroll");
    c.Method<&UIScrollView::Awake>("Awake", dorvan::kMethodPrivate);
    c.Method<&UIScrollView::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIScrollView::OnDisable>("OnDisable", dorvan::kMethodPrivate);
    c.Method<&UIScrollView::LateUpdate>("LateUpdate", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UIDragScrollView, "", "UIDragScrollView", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Field("scrollView", &UIDragScrollView::scrollView);
    c.Field("draggablePanel", &UIDragScrollView::m_LegacyDraggablePanel, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("mTrans", &UIDragScrollView::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    // Copy of scrollView, search result flag and start flag are runtime state; saving them would
    // make a loaded object skip or misjudge its search.
    c.Field("mScroll", &UIDragScrollView::m_Scroll, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mAutoFind", &UIDragScrollView::m_AutoFind, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mStarted", &UIDragScrollView::m_Started, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Method<&UIDragScrollView::OnEnable>("OnEnable", dorvan::kMethodPrivate);
    c.Method<&UIDragScrollView::Start>("Start", dorvan::kMethodPrivate);
    // The event camera's press, drag and wheel notifications.
    c.Method<&UIDragScrollView::OnPress>("OnPressChange", dorvan::kMethodPrivate);
    // The registered names differ from the C++ ones, and senders that notify by name have to match
    // these strings.
    c.Method<&UIDragScrollView::OnDrag>("OnDragMove", dorvan::kMethodPrivate);
    c.Method<&UIDragScrollView::OnScroll>("OnScrolled", dorvan::kMethodPrivate);
}
}  // namespace Kiru

// The numbers have to agree with the C++ enum, since fields of this type are registered above for
// saving and editing.
DORVAN_DEFINE_ENUM(Kiru::UIScrollView::Movement, "UIScrollView", "Movement", Kiru::kKitAssemblyName)
{
    c.Constant("Horizontal", 0, dorvan::kFieldPublic);
    c.Constant("Vertical", 1, dorvan::kFieldPublic);
    c.Constant("Unrestricted", 2, dorvan::kFieldPublic);
    c.Constant("Custom", 3, dorvan::kFieldPublic);
}

// None stops with the finger and is held at the limits, Momentum coasts and stops hard at them,
// and MomentumAndSpring may overshoot and is pulled back.
DORVAN_DEFINE_ENUM(Kiru::UIScrollView::DragEffect, "UIScrollView", "DragEffect", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Momentum", 1, dorvan::kFieldPublic);
    c.Constant("MomentumAndSpring", 2, dorvan::kFieldPublic);
}

// Always skips the fading in LateUpdate altogether, OnlyIfNeeded goes by overflow alone, and
// WhenDragging asks for overflow together with motion or an active drag.
DORVAN_DEFINE_ENUM(Kiru::UIScrollView::ShowCondition, "UIScrollView", "ShowCondition", Kiru::kKitAssemblyName)
{
    c.Constant("Always", 0, dorvan::kFieldPublic);
    c.Constant("OnlyIfNeeded", 1, dorvan::kFieldPublic);
    c.Constant("WhenDragging", 2, dorvan::kFieldPublic);
}
