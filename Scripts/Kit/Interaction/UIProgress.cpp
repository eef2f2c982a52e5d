/*
 * Keeps one stored number between 0 and 1 and turns it into visuals, and in the derived types
 * turns pointer or key input back into that number. Input handlers convert a screen point through
 * ScreenToValue and the virtual LocalToValue, then pass the result to SetValue, which clamps it,
 * redraws through the virtual ForceUpdate and runs the listeners. Start fixes the order: Upgrade
 * converts saved legacy fields first, OnStart hooks up input next, then listeners get the initial
 * value and the visuals are drawn. The static current is shared by all bars and keeps change lists
 * from nesting. Setters that only mark the bar dirty leave the redraw to Update.
 */
#include "Scripts/Kit/Interaction/UIProgress.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Elements/UISpriteBase.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <algorithm>

namespace Kiru
{
UIProgress* UIProgress::current = nullptr;

namespace
{
bool ProgressAlive(VornaEngine::Object* object)
{
    return VornaEngine::Object::IsAlive(object);
}

float ProgressClamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

VornaEngine::Vector3 ProgressMid(VornaEngine::Vector3 a, VornaEngine::Vector3 b)
{
    return VornaEngine::Vector3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

VornaEngine::Vector3 ProgressLerp(VornaEngine::Vector3 a, VornaEngine::Vector3 b, float t)
{
    // Clamping t here keeps the thumb between the two end points even if a caller passes a
    // fraction outside 0 to 1.
    t = ProgressClamp01(t);
    return a + (b - a) * t;
}
}  // namespace

// ---- UIProgress ----

void UIProgress::Ctor()
{
    // The base constructor runs first, then the defaults: a full bar (value 1) that grows from
    // left to right. The listener list is created here so that code adding a callback finds a list
    // instead of null.
    UIWidgetContainer::Ctor();
    m_Value = 1.0f;
    m_Fill = LeftToRight;
    onChange = EventDelegate::EntryList::New();
}

VornaEngine::Transform* UIProgress::GetCachedTransform()
{
    if (m_Transform == nullptr)
        m_Transform = GetTransform();
    return m_Transform;
}

VornaEngine::Camera* UIProgress::GetCachedCamera()
{
    // The camera can be destroyed while this bar lives on, so the cache is tested for being alive
    // and not just for null. The slider's handlers overwrite m_Camera with the camera that hit the
    // bar; the lookup by layer serves only when no live camera is held.
    if (!ProgressAlive(m_Camera))
        m_Camera = KiruTools::FindCameraForLayer(GetGameObject()->GetLayer());
    return m_Camera;
}

void UIProgress::SetForegroundWidget(UIElement* value)
{
    if (m_Foreground != value)
    {
        m_Foreground = value;
        // Only marks the bar, so swapping both widgets before the next Update costs one redraw.
        // SetFillDirection, by contrast, redraws at once.
        m_IsDirty = true;
    }
}

void UIProgress::SetBackgroundWidget(UIElement* value)
{
    if (m_Background != value)
    {
        m_Background = value;
        m_IsDirty = true;
    }
}

void UIProgress::SetFillDirection(FillDirection value)
{
    if (m_Fill != value)
    {
        m_Fill = value;
        ForceUpdate();
    }
}

float UIProgress::GetValue()
{
    // With n steps the value snaps to multiples of 1 / (n - 1). For 5 steps a stored 0.3 gives 0.3
    // * 4 = 1.2, rounded to 1, and 1 / 4 = 0.25. Requiring at least two steps also keeps the
    // divisor from being zero.
    if (numberOfSteps > 1)
        return KiruMathUtil::RoundEven(m_Value * static_cast<float>(numberOfSteps - 1)) /
               static_cast<float>(numberOfSteps - 1);
    return m_Value;
}

void UIProgress::RunChangeList()
{
    // Because current is static, a listener that changes another bar still gets that bar redrawn,
    // but the second bar's list does not run. This stops two linked bars from notifying each other
    // without end. Listeners can read current to learn which bar called them, and it must return
    // to null afterwards or no bar would notify again.
    if (current != nullptr)
        return;
    current = this;
    EventDelegate::Execute(onChange);
    current = nullptr;
}

void UIProgress::SetValue(float value)
{
    const float v = ProgressClamp01(value);
    if (m_Value == v)
        return;
    // The stepped value is taken before and after the store, since m_Value keeps the raw number.
    // With 5 steps, going from 0.25 to 0.3 stores 0.3, but both readings are 0.25 and the method
    // ends there. A later move to 0.4 reads 0.5 and does redraw and notify.
    const float before = GetValue();
    m_Value = v;
    // A change inside one step shows nothing new and tells nobody.
    if (before == GetValue())
        return;
    // The redraw comes before the listeners, so a listener that looks at the widgets sees them
    // matching the new value. An inactive bar is still redrawn but tells nobody.
    ForceUpdate();
    if (current == nullptr && KiruTools::GetActive(this) && EventDelegate::IsValid(onChange))
        RunChangeList();
}

float UIProgress::GetAlpha()
{
    // The foreground speaks for the whole bar, the background only when there is no live
    // foreground, and a bar with neither counts as opaque. SetAlpha writes the same alpha to both,
    // so they agree after it has been used.
    if (ProgressAlive(m_Foreground))
        return m_Foreground->GetAlpha();
    if (ProgressAlive(m_Background))
        return m_Background->GetAlpha();
    return 1.0f;
}

bool UIProgress::HasCollider(VornaEngine::GameObject* go)
{
    // Both physics kinds count, because a widget may carry a 3D or a 2D collider.
    return ProgressAlive(go->GetComponent<VornaEngine::Collider>()) || ProgressAlive(go->GetComponent<VornaEngine::Collider2D>());
}

void UIProgress::SetColliderEnabled(VornaEngine::GameObject* go, bool enabled)
{
    // The 3D collider takes precedence; the 2D one is switched only when no live 3D collider
    // exists. An object with neither is left as it is.
    if (VornaEngine::Collider* col = go->GetComponent<VornaEngine::Collider>(); ProgressAlive(col))
        col->SetEnabled(enabled);
    else if (VornaEngine::Collider2D* col2 = go->GetComponent<VornaEngine::Collider2D>(); ProgressAlive(col2))
        col2->SetEnabled(enabled);
}

void UIProgress::SetAlpha(float value)
{
    // At an alpha of 0.001 or less the colliders are turned off together with the look, so a
    // faded-out bar does not catch pointer input meant for what lies behind it. Raising the alpha
    // again turns them back on.
    const bool visible = value > 0.001f;
    if (ProgressAlive(m_Foreground))
    {
        m_Foreground->SetAlpha(value);
        SetColliderEnabled(m_Foreground->GetGameObject(), visible);
    }
    if (ProgressAlive(m_Background))
    {
        m_Background->SetAlpha(value);
        SetColliderEnabled(m_Background->GetGameObject(), visible);
    }
    if (ProgressAlive(thumb))
    {
        // The thumb is stored as a Transform, so its widget has to be looked up on the same
        // object. A thumb without a widget keeps both its look and its collider state.
        UIElement* w = thumb->GetGameObject()->GetComponent<UIElement>();
        if (ProgressAlive(w))
        {
            w->SetAlpha(value);
            SetColliderEnabled(w->GetGameObject(), visible);
        }
    }
}

float UIProgress::ScreenToValue(Vector2 screenPos)
{
    Transform* t = GetCachedTransform();
    // The plane passes through the bar's own position and faces along its local -Z, so the result
    // is right for a rotated bar too. The pointer's ray is cut with this plane, and the hit is
    // brought into the bar's local space, which LocalToValue expects.
    const VornaEngine::Plane plane(t->GetRotation() * Vector3(0.0f, 0.0f, -1.0f), t->GetPosition());
    VornaEngine::Camera* camera = GetCachedCamera();
    // Returning the current value on failure means a caller that feeds the result to SetValue
    // leaves the bar as it was.
    if (!ProgressAlive(camera))
        return GetValue();
    const VornaEngine::Ray ray = camera->ScreenPointToRay(Vector3(screenPos.x, screenPos.y, 0.0f));
    float distance = 0.0f;
    if (!plane.Raycast(ray, distance))
        return GetValue();
    const Vector3 local = t->InverseTransformPoint(ray.GetPoint(distance));
    return LocalToValue(Vector2(local.x, local.y));
}

float UIProgress::LocalToValue(Vector2 localPos)
{
    if (!ProgressAlive(m_Foreground))
        return GetValue();
    // Corners 0 and 2 are diagonal opposites, so their difference gives width and height. With x
    // running from -100 to 100, a touch at 50 gives 150 / 200 = 0.75, or 0.25 on an inverted bar.
    // The result is not clamped: a touch beyond the end goes above 1 or below 0, and SetValue
    // limits it.
    dorvan::Array<Vector3>* corners = m_Foreground->GetLocalCorners();
    const Vector3 c0 = corners->Data()[0];
    const Vector3 c2 = corners->Data()[2];
    const Vector3 size = c2 - c0;
    const float f = GetIsHorizontal() ? (localPos.x - c0.x) / size.x : (localPos.y - c0.y) / size.y;
    return GetIsInverted() ? 1.0f - f : f;
}

void UIProgress::ForceUpdate()
{
    // Cleared first, so that Update does not repeat the work done here.
    m_IsDirty = false;
    const float v = GetValue();
    if (ProgressAlive(m_Foreground))
    {
        UISpriteBase* sprite = dorvan::As<UISpriteBase>(m_Foreground);
        // A filled sprite draws its own partial shape, so it receives the amount directly. Its
        // direction and inversion are rewritten only when it already fills horizontally or
        // vertically; other fill styles keep their settings and take just the amount.
        if (sprite != nullptr && sprite->GetSpriteType() == UISpriteBase::Type::Filled)
        {
            const UISpriteBase::FillDirection dir = sprite->GetFillDirection();
            if (dir == UISpriteBase::FillDirection::Horizontal ||
                dir == UISpriteBase::FillDirection::Vertical)
            {
                sprite->SetFillDirection(GetIsHorizontal() ? UISpriteBase::FillDirection::Horizontal
                                                           : UISpriteBase::FillDirection::Vertical);
                sprite->SetInvert(GetIsInverted());
            }
            sprite->SetFillAmount(v);
        }
        else
        {
            // Other widgets are cut by a region given as left, bottom, right, top in fractions of
            // the widget. At 0.25 a left-to-right bar shows (0, 0, 0.25, 1) and a right-to-left
            // one (0.75, 0, 1, 1).
            VornaEngine::Vector4 region;
            if (GetIsHorizontal())
                region = GetIsInverted() ? VornaEngine::Vector4(1.0f - v, 0.0f, 1.0f, 1.0f) : VornaEngine::Vector4(0.0f, 0.0f, v, 1.0f);
            else
                region = GetIsInverted() ? VornaEngine::Vector4(0.0f, 1.0f - v, 1.0f, 1.0f) : VornaEngine::Vector4(0.0f, 0.0f, 1.0f, v);
            m_Foreground->SetDrawRegion(region);
            // An almost empty region is hidden altogether by disabling the widget, so any other
            // code that toggles the foreground's enabled state is overruled at the next redraw.
            m_Foreground->SetEnabled(v > 0.001f);
        }
    }
    if (ProgressAlive(thumb) && (ProgressAlive(m_Foreground) || ProgressAlive(m_Background)))
    {
        // The thumb travels along the foreground if there is one, otherwise along the background.
        // The corners are copied before being changed so that the array returned by the widget
        // stays intact.
        UIElement* w = ProgressAlive(m_Foreground) ? m_Foreground : m_Background;
        dorvan::Array<Vector3>* local = w->GetLocalCorners();
        Vector3 c[4];
        std::copy(local->Data(), local->Data() + 4, c);
        const VornaEngine::Vector4 border = w->GetBorder();
        // The border is taken off in local units before the change to world space: x on the left,
        // y at the bottom, z on the right, w at the top. The corners run bottom-left, top-left,
        // top-right, bottom-right, and the thumb's track therefore ends inside the border.
        c[0].x += border.x;
        c[1].x += border.x;
        c[2].x -= border.z;
        c[3].x -= border.z;
        c[0].y += border.y;
        c[3].y += border.y;
        c[1].y -= border.w;
        c[2].y -= border.w;
        Transform* wt = w->GetCachedTransform();
        for (Vector3& p : c)
            p = wt->TransformPoint(p);
        Vector3 start, end;
        if (GetIsHorizontal())
        {
            // The track joins the midpoints of two opposite edges: left to right for a horizontal
            // bar, bottom to top for a vertical one. An inverted bar walks the same track
            // backwards, so a value of 0.25 puts the thumb at 0.75 of it.
            start = ProgressMid(c[0], c[1]);
            end = ProgressMid(c[2], c[3]);
        }
        else
        {
            start = ProgressMid(c[0], c[3]);
            end = ProgressMid(c[1], c[2]);
        }
        SetThumbPosition(ProgressLerp(start, end, GetIsInverted() ? 1.0f - v : v));
    }
}

void UIProgress::SetThumbPosition(Vector3 worldPos)
{
    Transform* parent = thumb->GetParent();
    if (ProgressAlive(parent))
    {
        // Under a parent, the position is rounded to whole local units and z is forced to 0, so
        // local (12.4, 3.7) becomes (12, 4, 0). Moves of 0.001 or less are dropped, which avoids
        // touching the transform when nothing changed. A thumb without a parent takes the world
        // position unrounded.
        Vector3 p = parent->InverseTransformPoint(worldPos);
        p = Vector3(KiruMathUtil::RoundEven(p.x), KiruMathUtil::RoundEven(p.y), 0.0f);
        if (Vector3::Magnitude(p - thumb->GetLocalPosition()) > 0.001f)
            thumb->SetLocalPosition(p);
    }
    else if (Vector3::Magnitude(worldPos - thumb->GetPosition()) > 0.00001f)
        thumb->SetPosition(worldPos);
}

void UIProgress::Start()
{
    // Must come first: the overrides rewrite m_Value, m_Fill and in the slider m_Foreground, which
    // OnStart, the listeners and the redraw all read. Outside play mode only this conversion and
    // the final redraw take place.
    Upgrade();
    if (VornaEngine::Application::GetIsPlaying())
    {
        if (ProgressAlive(m_Background))
            m_Background->autoResizeCollider = true;
        OnStart();
        // Listeners see the initial value.
        if (current == nullptr && onChange != nullptr)
            RunChangeList();
    }
    ForceUpdate();
}

void UIProgress::Update()
{
    if (m_IsDirty)
        ForceUpdate();
}

void UIProgress::OnValidate()
{
    if (KiruTools::GetActive(this))
    {
        // The upgrade precedes the clamp because it may store an unchecked legacy value. Steps are
        // held to 0 through 20, where 0 and 1 both mean a continuous value. An inactive bar has
        // its numbers clamped but is neither upgraded nor redrawn.
        Upgrade();
        m_IsDirty = true;
        m_Value = ProgressClamp01(m_Value);
        numberOfSteps = std::clamp(numberOfSteps, 0, 20);
        ForceUpdate();
    }
    else
    {
        m_Value = ProgressClamp01(m_Value);
        numberOfSteps = std::clamp(numberOfSteps, 0, 20);
    }
}

// ---- UISlider ----

void UISlider::Ctor()
{
    UIProgress::Ctor();
    m_LegacyValue = 1.0f;
    // A new slider starts out marked as converted, so Upgrade does nothing unless loaded data puts
    // another direction here.
    m_LegacyDirection = Upgraded;
}

void UISlider::Upgrade()
{
    // Upgraded serves as the marker for finished conversion. Without it, every Start or OnValidate
    // would overwrite the live value with m_LegacyValue. An old vertical slider fills from bottom
    // to top, or from top to bottom if it was inverted.
    if (m_LegacyDirection == Upgraded)
        return;
    m_Value = m_LegacyValue;
    if (ProgressAlive(m_LegacyForeground))
        m_Foreground = m_LegacyForeground->GetGameObject()->GetComponent<UIElement>();
    if (m_LegacyDirection == Horizontal)
        m_Fill = m_LegacyInverted ? RightToLeft : LeftToRight;
    else
        m_Fill = m_LegacyInverted ? TopToBottom : BottomToTop;
    m_LegacyDirection = Upgraded;
}

void UISlider::AddForegroundRelay(VornaEngine::GameObject* go)
{
    UIEventRelay* relay = UIEventRelay::Get(go);
    // Combining adds the handler to those already on the relay; a plain assignment would drop the
    // handlers of others on the same object.
    relay->onPress = dorvan::Combine(relay->onPress, UIEventRelay::BoolHandler::Bind<&UISlider::OnPressForeground>(this));
    relay->onDrag = dorvan::Combine(relay->onDrag, UIEventRelay::VectorHandler::Bind<&UISlider::OnDragForeground>(this));
}

void UISlider::OnStart()
{
    // Background input goes to the background widget if it has a collider, otherwise to the
    // slider's own object. The thumb gets its own handlers, except when it is the foreground
    // itself: the scroller binds its foreground separately, and this test keeps such a thumb from
    // being bound twice.
    VornaEngine::GameObject* listener =
        ProgressAlive(m_Background) && HasCollider(m_Background->GetGameObject()) ? m_Background->GetGameObject() : GetGameObject();
    UIEventRelay* relay = UIEventRelay::Get(listener);
    relay->onPress = dorvan::Combine(relay->onPress, UIEventRelay::BoolHandler::Bind<&UISlider::OnPressBackground>(this));
    relay->onDrag = dorvan::Combine(relay->onDrag, UIEventRelay::VectorHandler::Bind<&UISlider::OnDragBackground>(this));
    if (ProgressAlive(thumb) && HasCollider(thumb->GetGameObject()) &&
        (!ProgressAlive(m_Foreground) || thumb != m_Foreground->GetCachedTransform()))
        AddForegroundRelay(thumb->GetGameObject());
}

void UISlider::OnPressBackground(VornaEngine::GameObject*, bool isPressed)
{
    if (UICamera::inputScheme == UICamera::kSchemeController)
        return;
    // Set before ScreenToValue so that the pointer is converted with the camera that found this
    // object. The value follows the pointer on both press and release, and the release then
    // reports the end of the drag.
    m_Camera = UICamera::raycastCamera;
    SetValue(ScreenToValue(UICamera::lastPointerPosition));
    if (!isPressed && onDragFinished != nullptr)
        onDragFinished->Invoke();
}

void UISlider::OnDragBackground(VornaEngine::GameObject*, Vector2)
{
    if (UICamera::inputScheme == UICamera::kSchemeController)
        return;
    m_Camera = UICamera::raycastCamera;
    SetValue(ScreenToValue(UICamera::lastPointerPosition));
}

void UISlider::OnPressForeground(VornaEngine::GameObject*, bool isPressed)
{
    if (UICamera::inputScheme == UICamera::kSchemeController)
        return;
    m_Camera = UICamera::raycastCamera;
    // Pressing does not change the value, it only records the gap between value and pointer. With
    // the value at 0.5 and the pointer over 0.45 the offset is 0.05, so dragging to 0.6 sets 0.65
    // and the thumb does not jump under the finger.
    if (isPressed)
        m_DragOffset = ProgressAlive(m_Foreground) ? GetValue() - ScreenToValue(UICamera::lastPointerPosition) : 0.0f;
    else if (onDragFinished != nullptr)
        onDragFinished->Invoke();
}

void UISlider::OnDragForeground(VornaEngine::GameObject*, Vector2)
{
    if (UICamera::inputScheme == UICamera::kSchemeController)
        return;
    m_Camera = UICamera::raycastCamera;
    SetValue(m_DragOffset + ScreenToValue(UICamera::lastPointerPosition));
}

void UISlider::OnKey(int32_t key)
{
    if (!GetEnabled())
        return;
    constexpr int32_t kUp = 273, kDown = 274, kRight = 275, kLeft = 276;
    // One key press equals one step: 5 steps give 1 / 4 = 0.25, while a continuous slider moves by
    // an eighth. The change is added to the raw m_Value, and SetValue keeps the sum within 0 to 1.
    // Keys across the bar's axis are ignored.
    const float step = numberOfSteps > 1 ? 1.0f / static_cast<float>(numberOfSteps - 1) : 0.125f;
    if (GetIsHorizontal())
    {
        if (key == kRight)
            SetValue(m_Value + step);
        else if (key == kLeft)
            SetValue(m_Value - step);
    }
    else if (key == kUp)
        SetValue(m_Value + step);
    else if (key == kDown)
        SetValue(m_Value - step);
}

// ---- UIScroller ----

void UIScroller::Ctor()
{
    UISlider::Ctor();
    // A size of 1 means the bar fills the whole track and has no room to travel.
    m_Size = 1.0f;
    m_LegacyScrollDirection = Upgraded;
}

void UIScroller::SetBarSize(float value)
{
    const float v = ProgressClamp01(value);
    if (m_Size == v)
        return;
    m_Size = v;
    m_IsDirty = true;
    if (KiruTools::GetActive(this))
    {
        // Here the listeners run before the visual refresh.
        if (current == nullptr && onChange != nullptr)
            RunChangeList();
        ForceUpdate();
    }
}

void UIScroller::Upgrade()
{
    if (m_LegacyScrollDirection == Upgraded)
        return;
    // Takes the place of the slider's conversion without calling it, with a marker of its own. The
    // vertical case is the reverse of the slider's: a plain vertical scroller runs from top to
    // bottom, an inverted one from bottom to top.
    m_Value = m_LegacyScroll;
    if (m_LegacyScrollDirection == Horizontal)
        m_Fill = m_LegacyInverted ? RightToLeft : LeftToRight;
    else
        m_Fill = m_LegacyInverted ? BottomToTop : TopToBottom;
    m_LegacyScrollDirection = Upgraded;
}

void UIScroller::OnStart()
{
    UISlider::OnStart();
    if (ProgressAlive(m_Foreground) && m_Foreground->GetGameObject() != GetGameObject() &&
        HasCollider(m_Foreground->GetGameObject()))
    {
        // On top of the slider's wiring, the movable bar can be grabbed directly and then keeps
        // its grab offset. This is skipped when the foreground sits on the scroller's own object,
        // which may already be the background listener.
        AddForegroundRelay(m_Foreground->GetGameObject());
        m_Foreground->autoResizeCollider = true;
    }
}

float UIScroller::LocalToValue(Vector2 localPos)
{
    if (!ProgressAlive(m_Foreground))
        return UIProgress::LocalToValue(localPos);
    // The touch maps to the bar's centre, which travels between half a bar from either end.
    const float h = ProgressClamp01(m_Size) * 0.5f;
    dorvan::Array<Vector3>* corners = m_Foreground->GetLocalCorners();
    const Vector3* c = corners->Data();
    float lo, hi, at;
    if (GetIsHorizontal())
    {
        lo = KiruMathUtil::Lerp(c[0].x, c[2].x, h);
        hi = KiruMathUtil::Lerp(c[0].x, c[2].x, 1.0f - h);
        at = localPos.x;
    }
    else
    {
        lo = KiruMathUtil::Lerp(c[0].y, c[1].y, h);
        hi = KiruMathUtil::Lerp(c[3].y, c[2].y, 1.0f - h);
        at = localPos.y;
    }
    const float span = hi - lo;
    // A bar of size 1 has h = 0.5, so both ends meet in the middle. No position can be told from
    // another then, and returning the current value avoids a division by zero.
    if (span == 0.0f)
        return GetValue();
    return GetIsInverted() ? (hi - at) / span : (at - lo) / span;
}

void UIScroller::ForceUpdate()
{
    if (!ProgressAlive(m_Foreground))
    {
        UIProgress::ForceUpdate();
        return;
    }
    m_IsDirty = false;
    // The value places the bar's centre between h and 1 - h, which keeps both edges inside the
    // track. Size 0.2 and value 0.25 give h = 0.1, a centre of 0.3 and a bar from 0.2 to 0.4;
    // inverted, it is mirrored to 0.6 to 0.8. Unlike the base version, this one never disables the
    // foreground.
    const float h = ProgressClamp01(m_Size) * 0.5f;
    const float c = KiruMathUtil::Lerp(h, 1.0f - h, ProgressClamp01(GetValue()));
    const float lo = c - h, hi = c + h;
    VornaEngine::Vector4 region;
    if (GetIsHorizontal())
        region = GetIsInverted() ? VornaEngine::Vector4(1.0f - hi, 0.0f, 1.0f - lo, 1.0f) : VornaEngine::Vector4(lo, 0.0f, hi, 1.0f);
    else
        region = GetIsInverted() ? VornaEngine::Vector4(0.0f, 1.0f - hi, 1.0f, 1.0f - lo) : VornaEngine::Vector4(0.0f, lo, 1.0f, hi);
    m_Foreground->SetDrawRegion(region);
    if (ProgressAlive(thumb))
    {
        // The thumb goes to the middle of the drawn rectangle, so this has to follow
        // SetDrawRegion.
        const VornaEngine::Vector4 d = m_Foreground->GetDrawingDimensions();
        const Vector3 centre((d.x + d.z) * 0.5f, (d.y + d.w) * 0.5f, 0.0f);
        SetThumbPosition(m_Foreground->GetCachedTransform()->TransformPoint(centre));
    }
}

// The quoted names often differ from the C++ members, as with mFG for m_Foreground. A C++ member
// can be renamed freely, but changing a string changes the name under which the field or method is
// looked up. The transform, camera, dirty flag and drag offset are runtime state and are kept out
// of saved data.
DORVAN_DEFINE_CLASS(UIProgress, "", "UIProgress", kKitAssemblyName, UIWidgetContainer)
{
    c.Field("onDragFinished", &UIProgress::onDragFinished);
    c.Field("thumb", &UIProgress::thumb);
    c.Field("mBG", &UIProgress::m_Background, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("mFG", &UIProgress::m_Foreground, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("mValue", &UIProgress::m_Value, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("mFill", &UIProgress::m_Fill, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("mTrans", &UIProgress::m_Transform, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mIsDirty", &UIProgress::m_IsDirty, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mCam", &UIProgress::m_Camera, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("mOffset", &UIProgress::m_DragOffset, dorvan::kFieldPrivate | dorvan::kFieldNotSerialized);
    c.Field("numberOfSteps", &UIProgress::numberOfSteps);
    c.Field("onChange", &UIProgress::onChange);
    c.StaticField("current", &UIProgress::current);
    c.Constructor<&UIProgress::Ctor>();
    c.Method<&UIProgress::GetCachedTransform>("get_cachedTransform");
    c.Method<&UIProgress::GetCachedCamera>("get_cachedCamera");
    c.Method<&UIProgress::GetForegroundWidget>("get_foregroundWidget");
    c.Method<&UIProgress::SetForegroundWidget>("set_foregroundWidget");
    c.Method<&UIProgress::GetBackgroundWidget>("get_backgroundWidget");
    c.Method<&UIProgress::SetBackgroundWidget>("set_backgroundWidget");
    c.Method<&UIProgress::GetFillDirection>("get_fillDirection");
    c.Method<&UIProgress::SetFillDirection>("set_fillDirection");
    c.Method<&UIProgress::GetValue>("get_value");
    c.Method<&UIProgress::SetValue>("set_value");
    c.Method<&UIProgress::GetAlpha>("get_alpha");
    c.Method<&UIProgress::SetAlpha>("set_alpha");
    c.Method<&UIProgress::GetIsHorizontal>("get_isHorizontal");
    c.Method<&UIProgress::GetIsInverted>("get_isInverted");
    c.Method<&UIProgress::ScreenToValue>("ScreenToValue");
    c.Method<&UIProgress::Upgrade>("Upgrade", dorvan::kMethodVirtual);
    c.Method<&UIProgress::OnStart>("OnStart", dorvan::kMethodVirtual);
    c.Method<&UIProgress::LocalToValue>("LocalToValue", dorvan::kMethodVirtual);
    c.Method<&UIProgress::ForceUpdate>("ForceUpdate", dorvan::kMethodVirtual);
    c.Method<&UIProgress::SetThumbPosition>("SetThumbPosition");
    c.Method<&UIProgress::Start>("Start", dorvan::kMethodPrivate);
    c.Method<&UIProgress::Update>("Update", dorvan::kMethodPrivate);
    c.Method<&UIProgress::OnValidate>("OnValidate", dorvan::kMethodPrivate);
}

DORVAN_DEFINE_CLASS(UISlider, "", "UISlider", kKitAssemblyName, UIProgress)
{
    // The four legacy fields stay serialized so that Upgrade can still read them from old data,
    // and hidden so that nobody edits them by hand.
    c.Field("foreground", &UISlider::m_LegacyForeground, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("rawValue", &UISlider::m_LegacyValue, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("direction", &UISlider::m_LegacyDirection, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("mInverted", &UISlider::m_LegacyInverted, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Constructor<&UISlider::Ctor>();
    c.Method<&UISlider::Upgrade>("Upgrade", dorvan::kMethodVirtual);
    c.Method<&UISlider::OnStart>("OnStart", dorvan::kMethodVirtual);
    c.Method<&UISlider::OnPressBackground>("OnPressBackground", dorvan::kMethodPrivate);
    c.Method<&UISlider::OnDragBackground>("OnDragBackground", dorvan::kMethodPrivate);
    c.Method<&UISlider::OnPressForeground>("OnPressForeground", dorvan::kMethodPrivate);
    c.Method<&UISlider::OnDragForeground>("OnDragForeground", dorvan::kMethodPrivate);
    // Registered under a different name from the C++ method, so a search for OnKey alone does not
    // find its callers by name.
    c.Method<&UISlider::OnKey>("OnKeyPressed", dorvan::kMethodPrivate);
    // The obsolete forwards stay reachable from managed callers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    c.Method<&UISlider::GetSliderValue>("get_sliderValue");
    c.Method<&UISlider::SetSliderValue>("set_sliderValue");
    c.Method<&UISlider::GetInverted>("get_inverted");
    c.Method<&UISlider::SetInverted>("set_inverted");
#pragma GCC diagnostic pop
}

DORVAN_DEFINE_CLASS(UIScroller, "", "UIScroller", kKitAssemblyName, UISlider)
{
    c.Field("mSize", &UIScroller::m_Size, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("mScroll", &UIScroller::m_LegacyScroll, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Field("mDir", &UIScroller::m_LegacyScrollDirection, dorvan::kFieldPrivate).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    c.Constructor<&UIScroller::Ctor>();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    c.Method<&UIScroller::GetScrollValue>("get_scrollValue");
    c.Method<&UIScroller::SetScrollValue>("set_scrollValue");
#pragma GCC diagnostic pop
    c.Method<&UIScroller::GetBarSize>("get_barSize");
    c.Method<&UIScroller::SetBarSize>("set_barSize");
    c.Method<&UIScroller::Upgrade>("Upgrade", dorvan::kMethodVirtual);
    c.Method<&UIScroller::OnStart>("OnStart", dorvan::kMethodVirtual);
    c.Method<&UIScroller::LocalToValue>("LocalToValue", dorvan::kMethodVirtual);
    c.Method<&UIScroller::ForceUpdate>("ForceUpdate", dorvan::kMethodVirtual);
}
}  // namespace Kiru

// Names and numbers are repeated by hand from the enum in the class; a value added or renumbered
// there has to be changed here as well. The qualified names are needed because this stands outside
// the namespace.
DORVAN_DEFINE_ENUM(Kiru::UIProgress::FillDirection, "UIProgress", "FillDirection", Kiru::kKitAssemblyName)
{
    c.Constant("LeftToRight", 0, dorvan::kFieldPublic);
    c.Constant("RightToLeft", 1, dorvan::kFieldPublic);
    c.Constant("BottomToTop", 2, dorvan::kFieldPublic);
    c.Constant("TopToBottom", 3, dorvan::kFieldPublic);
}

DORVAN_DEFINE_ENUM(Kiru::UISlider::Direction, "UISlider", "Direction", Kiru::kKitAssemblyName)
{
    c.Constant("Horizontal", 0, dorvan::kFieldPublic);
    c.Constant("Vertical", 1, dorvan::kFieldPublic);
    c.Constant("Upgraded", 2, dorvan::kFieldPublic);
}
