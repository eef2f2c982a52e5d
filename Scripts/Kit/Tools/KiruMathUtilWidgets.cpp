// KiruMathUtil's operations on widgets and anchored rectangles: bounds, whole-unit moves and edge
// adjustments that keep the anchors consistent.

#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Elements/UIRectBase.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kiru
{
namespace
{
using WidgetMathObject = VornaEngine::Object;
using VornaEngine::Bounds;
using VornaEngine::Matrix4x4;
using VornaEngine::Quaternion;
using VornaEngine::Transform;
using VornaEngine::Vector3;

Bounds ZeroWidgetBounds()
{
    return Bounds(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
}

// Rounds halves upwards, unlike the even rounding of RoundEven: 2.5 gives 3 and -2.5 gives -2.
// Negating before or after rounding can therefore give different results.
int32_t WholeUnits(float value)
{
    return static_cast<int32_t>(std::floor(value + 0.5f));
}

// Grows a box point by point. The limits start inverted, so the first point replaces both of them,
// and found records that there was one.
struct WidgetBoundsFold
{
    Vector3 min{FLT_MAX, FLT_MAX, FLT_MAX};
    Vector3 max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool found = false;

    void Add(const Vector3& point)
    {
        min = Vector3::Min(min, point);
        max = Vector3::Max(max, point);
        found = true;
    }
    Bounds Result() const
    {
        // Starts as a zero-size box at min and is stretched to max, which spares working out the
        // centre and size here.
        Bounds b(min, Vector3(0.0f, 0.0f, 0.0f));
        b.Encapsulate(max);
        return b;
    }
};

// Walks the tree depth first and folds widget corners, taken from world space through toLocal,
// into one shared box. The root is exempt from the panel test, so a clipping panel asked for its
// own content is measured by its widgets and not by its clip area.
void VisitRelativeWidgetBounds(Transform* c, const Matrix4x4& toLocal, bool considerInactive, WidgetBoundsFold& fold,
                               bool isRoot)
{
    if (!WidgetMathObject::IsAlive(c))
        return;
    VornaEngine::GameObject* go = c->GetGameObject();
    // Leaving here drops the whole subtree, as nothing below an inactive object is active in the
    // hierarchy. considerInactive lifts only this test; disabled panels and widgets are still left
    // out.
    if (!considerInactive && !go->GetActiveInHierarchy())
        return;
    if (!isRoot)
    {
        // A nested panel stands for its content: a disabled one hides it, a clipping one shows no more
        // than its clip area.
        UIPanel* nested = go->GetComponent<UIPanel>();
        if (WidgetMathObject::IsAlive(nested))
        {
            if (!nested->GetEnabled())
                return;
            // Returning after the four corners also skips the children, so a long list inside a
            // clipping panel cannot enlarge the box. A panel without clipping falls through and is
            // walked like a plain object.
            if (nested->GetClipping() != 0)
            {
                const Vector3* corners = nested->GetWorldCorners()->Data();
                for (int i = 0; i < 4; ++i)
                    fold.Add(toLocal.MultiplyPoint3x4(corners[i]));
                return;
            }
        }
    }
    UIElement* widget = go->GetComponent<UIElement>();
    // A disabled widget adds nothing itself, but its children are still visited below.
    if (WidgetMathObject::IsAlive(widget) && widget->GetEnabled())
    {
        const Vector3* corners = widget->GetWorldCorners()->Data();
        for (int i = 0; i < 4; ++i)
            fold.Add(toLocal.MultiplyPoint3x4(corners[i]));
    }
    const int32_t count = c->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
        VisitRelativeWidgetBounds(c->GetChild(i), toLocal, considerInactive, fold, false);
}

// The even value at or below, also for negative values (bit 0 cleared).
int32_t EvenDown(int32_t value)
{
    return value & ~1;
}
}  // namespace

// Gathers the widgets with one flat search over active objects, the transform's own included, and
// folds their world corners unchanged. Panels are not consulted on this path, unlike in the
// relative form.
Bounds KiruMathUtil::CalculateAbsoluteWidgetBounds(Transform* transform)
{
    if (!WidgetMathObject::IsAlive(transform))
        return ZeroWidgetBounds();
    dorvan::Array<UIElement*>* widgets = transform->GetGameObject()->GetComponentsInChildren<UIElement>(false);
    // With no widgets the box has zero size but sits at the transform's position, not at the
    // origin.
    if (widgets == nullptr || widgets->Length() == 0)
        return Bounds(transform->GetPosition(), Vector3(0.0f, 0.0f, 0.0f));
    WidgetBoundsFold fold;
    for (int32_t i = 0; i < static_cast<int32_t>(widgets->Length()); ++i)
    {
        UIElement* widget = widgets->Data()[i];
        if (!WidgetMathObject::IsAlive(widget) || !widget->GetEnabled())
            continue;
        const Vector3* corners = widget->GetWorldCorners()->Data();
        for (int c = 0; c < 4; ++c)
            fold.Add(corners[c]);
    }
    return fold.Result();
}

Bounds KiruMathUtil::CalculateRelativeWidgetBounds(Transform* content, bool considerInactive)
{
    return CalculateRelativeWidgetBounds(content, content, considerInactive);
}

Bounds KiruMathUtil::CalculateRelativeWidgetBounds(Transform* relativeTo, Transform* content, bool considerInactive)
{
    if (!WidgetMathObject::IsAlive(relativeTo) || !WidgetMathObject::IsAlive(content))
        return ZeroWidgetBounds();
    // Taken once and handed down the whole walk, so corners from every depth end up in the same
    // space.
    const Matrix4x4 toLocal = relativeTo->GetWorldToLocalMatrix();
    WidgetBoundsFold fold;
    VisitRelativeWidgetBounds(content, toLocal, considerInactive, fold, true);
    // Without a point the fold still holds its inverted starting limits, so found has to be
    // checked before the result is used.
    return fold.found ? fold.Result() : ZeroWidgetBounds();
}

// Rounds the offset, not the resulting position, so a fraction already in the local position
// stays. Anchors with a live target get the same shift: for x = 2.5 the position and both side
// anchors move by 3, which leaves the width alone.
void KiruMathUtil::MoveWidget(UIRectBase* rect, float x, float y)
{
    const int32_t dx = WholeUnits(x);
    const int32_t dy = WholeUnits(y);
    Transform* t = dorvan::NullCheck(rect)->GetCachedTransform();
    Vector3 local = t->GetLocalPosition();
    local.x += static_cast<float>(dx);
    local.y += static_cast<float>(dy);
    t->SetLocalPosition(local);

    int changed = 0;
    auto shift = [&changed](UIAnchorPoint* anchor, int32_t by) {
        if (anchor != nullptr && WidgetMathObject::IsAlive(anchor->target))
        {
            anchor->absolute += by;
            ++changed;
        }
    };
    shift(rect->leftAnchor, dx);
    shift(rect->rightAnchor, dx);
    shift(rect->bottomAnchor, dy);
    shift(rect->topAnchor, dy);
    // The anchors are recalculated only once all of them are shifted; doing so earlier would mix
    // old and new edges.
    if (changed != 0)
        rect->UpdateAnchors();
}

// Turns the drag into edge movements and leaves rounding, limits and anchors to AdjustWidget.
// Edges the handle does not touch stay at 0, which AdjustWidget reads as not dragged.
void KiruMathUtil::ResizeWidget(UIElement* widget, Pivot pivot, float x, float y, int32_t minWidth, int32_t minHeight,
                                int32_t maxWidth, int32_t maxHeight)
{
    Transform* t = dorvan::NullCheck(widget)->GetCachedTransform();
    // Undoes the widget's rotation, because edges move along its own axes. With a quarter turn
    // anticlockwise, a drag of (10, 0) becomes (0, -10) and so moves the top handle, not the right
    // one.
    const Vector3 o = Quaternion::Inverse(t->GetLocalRotation()) * Vector3(x, y, 0.0f);
    float left = 0.0f, bottom = 0.0f, right = 0.0f, top = 0.0f;
    switch (pivot)
    {
    case Pivot::TopLeft: left = o.x; top = o.y; break;
    case Pivot::Top: top = o.y; break;
    case Pivot::TopRight: right = o.x; top = o.y; break;
    case Pivot::Left: left = o.x; break;
    case Pivot::Right: right = o.x; break;
    case Pivot::BottomLeft: left = o.x; bottom = o.y; break;
    case Pivot::Bottom: bottom = o.y; break;
    case Pivot::BottomRight: right = o.x; bottom = o.y; break;
    case Pivot::Center:
    {
        // The centre handle grows or shrinks the widget about its centre: the right and top edges
        // follow the drag, the opposite edges mirror them, so every size change is even.
        const int32_t dx = WholeUnits(o.x);
        const int32_t dy = WholeUnits(o.y);
        // The drag is rounded before it is mirrored, which keeps both sides equal: 2.5 gives -3
        // and 3, whereas rounding -2.5 by itself would give -2.
        AdjustWidget(widget, static_cast<float>(-dx), static_cast<float>(-dy), static_cast<float>(dx),
                     static_cast<float>(dy), minWidth, minHeight, kMaxWidgetSize, kMaxWidgetSize);
        return;
    }
    default: return;
    }
    AdjustWidget(widget, left, bottom, right, top, minWidth, minHeight, maxWidth, maxHeight);
}

// Rounds the edge movements, finds how far the pivot travels with them, limits the size and then
// corrects the position for whatever the limit took away. Position and size are written before the
// anchors, which are derived from the final values.
void KiruMathUtil::AdjustWidget(UIElement* widget, float left, float bottom, float right, float top, int32_t minWidth,
                                int32_t minHeight, int32_t maxWidth, int32_t maxHeight)
{
    dorvan::NullCheck(widget);
    const Pivot pivot = widget->GetPivot();
    const VornaEngine::Vector2 po = widget->GetPivotOffset();
    Transform* t = widget->GetCachedTransform();
    const Quaternion r = t->GetLocalRotation();

    int32_t l = WholeUnits(left);
    int32_t b = WholeUnits(bottom);
    int32_t rt = WholeUnits(right);
    int32_t tp = WholeUnits(top);
    // With a centred pivot and one moving edge, an odd step would put the pivot on a half unit.
    // Right = 5 becomes 4, so the pivot moves by 2; left = -3 becomes -4.
    if (po.x == 0.5f && (l == 0 || rt == 0))
    {
        l = EvenDown(l);
        rt = EvenDown(rt);
    }
    if (po.y == 0.5f && (b == 0 || tp == 0))
    {
        b = EvenDown(b);
        tp = EvenDown(tp);
    }

    // Each edge's movement rotated on its own; a middle pivot moves by half of both.
    const Vector3 rl = r * Vector3(static_cast<float>(l), 0.0f, 0.0f);
    const Vector3 rr = r * Vector3(static_cast<float>(rt), 0.0f, 0.0f);
    const Vector3 rtop = r * Vector3(0.0f, static_cast<float>(tp), 0.0f);
    const Vector3 rb = r * Vector3(0.0f, static_cast<float>(b), 0.0f);
    const Vector3 midX = (rl + rr) * 0.5f;
    const Vector3 midY = (rb + rtop) * 0.5f;
    Vector3 o;
    // The pivot travels with the edges it lies on. With a left pivot, dragging the right edge adds
    // nothing to x and only the width changes.
    switch (pivot)
    {
    case Pivot::TopLeft: o = rl + rtop; break;
    case Pivot::Top: o = midX + rtop; break;
    case Pivot::TopRight: o = rr + rtop; break;
    case Pivot::Left: o = rl + midY; break;
    case Pivot::Right: o = rr + midY; break;
    case Pivot::BottomLeft: o = rl + rb; break;
    case Pivot::Bottom: o = midX + rb; break;
    case Pivot::BottomRight: o = rr + rb; break;
    default: o = midX + midY; break;
    }
    // A tilted rotation can turn an edge movement partly into depth; that part is dropped.
    o.z = 0.0f;

    // The widget's own minimum can raise the caller's limit but not lower it.
    const int32_t minW = std::max(minWidth, widget->GetMinWidth());
    const int32_t minH = std::max(minHeight, widget->GetMinHeight());
    // Left and bottom count negatively: a width of 100 with left = -10 and right = 0 gives 110.
    const int32_t newW = widget->GetWidth() + rt - l;
    const int32_t newH = widget->GetHeight() + tp - b;
    int32_t finalW = newW < minW ? minW : std::min(newW, maxWidth);
    int32_t finalH = newH < minH ? minH : std::min(newH, maxHeight);

    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    Vector3 c(0.0f, 0.0f, 0.0f);
    // The limit changed the width, so the pivot must not travel the full drag. With a left pivot,
    // width 10, minimum 2 and left = 20, the new width is -10 and diff is 12; the pivot moves 20 -
    // 12 = 8, and the right edge stays at 10. When the left edge is not dragged, the other branch
    // holds it in place instead.
    if (finalW != newW)
    {
        const float diff = static_cast<float>(finalW - newW);
        if (l != 0)
            c.x -= diff * clamp01(1.0f - po.x);
        else
            c.x += diff * clamp01(po.x);
    }
    if (finalH != newH)
    {
        const float diff = static_cast<float>(finalH - newH);
        if (b != 0)
            c.y -= diff * clamp01(1.0f - po.y);
        else
            c.y += diff * clamp01(po.y);
    }

    // The correction is still in the widget's own frame and needs rotating here, while o is
    // already rotated.
    const Vector3 pos = t->GetLocalPosition() + o + r * c;
    t->SetLocalPosition(pos);
    // Keeps half the size whole for a centred pivot: 101 becomes 100.
    if (po.x == 0.5f)
        finalW = EvenDown(finalW);
    if (po.y == 0.5f)
        finalH = EvenDown(finalH);
    widget->SetDimensions(finalW, finalH);

    if (widget->GetIsAnchored())
    {
        Transform* p = t->GetParent();
        // Left edge in the parent's frame, from the size after the even step: position 50, pivot
        // 0.5 and width 20 give 40, and the right anchor then gets 60.
        const float x = pos.x - po.x * static_cast<float>(finalW);
        const float y = pos.y - po.y * static_cast<float>(finalH);
        if (WidgetMathObject::IsAlive(widget->leftAnchor->target))
            widget->leftAnchor->SetHorizontal(p, x);
        if (WidgetMathObject::IsAlive(widget->rightAnchor->target))
            widget->rightAnchor->SetHorizontal(p, x + static_cast<float>(finalW));
        if (WidgetMathObject::IsAlive(widget->bottomAnchor->target))
            widget->bottomAnchor->SetVertical(p, y);
        if (WidgetMathObject::IsAlive(widget->topAnchor->target))
            widget->topAnchor->SetVertical(p, y + static_cast<float>(finalH));
    }
}
}  // namespace Kiru
