/*
 * Arranges child transforms in a grid whose column widths and row heights come from measured
 * widget bounds. Reposition drives it: it collects and sorts the children, places them, optionally
 * constrains the result to the panel, then raises onReposition. Start does one layout and disables
 * the component; SetRepositionNow sets m_Reposition and enables it again, so that LateUpdate
 * serves the request and switches the component off. Init must have found m_Panel before the panel
 * step can take effect.
 */
#include "Scripts/Kit/Interaction/UITable.h"

#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Interaction/UIScrollViewLink.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <algorithm>
#include <vector>

namespace Kiru
{
namespace
{
using VornaEngine::Bounds;
using VornaEngine::Vector3;

float TableLerp(float from, float to, float factor)
{
    return from + (to - from) * std::clamp(factor, 0.0f, 1.0f);
}

// The union of two boxes (both always hold at least the origin here).
void TableGrow(Bounds& box, const Bounds& other)
{
    box.Encapsulate(other);
}
}  // namespace

void UITable::Ctor()
{
    UIWidgetContainer::Ctor();
    hideInactive = true;
}

void UITable::SetRepositionNow(bool value)
{
    // False does not cancel a pending request.
    if (!value)
        return;
    m_Reposition = true;
    SetEnabled(true);
}

UITable::TransformList* UITable::GetChildList()
{
    TransformList* list = UIGrid::CollectChildren(GetTransform(), hideInactive);
    // When SortList returns false, the virtual Sort orders the list, by name unless a subclass
    // overrides it.
    if (!UIGrid::SortList(list, sorting, onCustomSort))
        Sort(list);
    return list;
}

void UITable::Sort(TransformList* list)
{
    UIGrid::StableSort(list, &UIGrid::SortByName);
}

// Works in two passes, because a cell can be placed only when the boxes of its whole column and
// row are known: the first measures and merges, the second walks the same x, y sequence and sets
// positions.
void UITable::RepositionVariableSize(TransformList* children)
{
    const int32_t count = children->Count();
    const int32_t cols = columns > 0 ? columns : count;
    // Whole rows plus one for the remainder: 7 children in 3 columns give 7 / 3 + 1 = 3 rows. With
    // columns at 0 or less, the children share one row and x does not wrap.
    const int32_t rows = columns > 0 ? count / columns + 1 : 1;
    std::vector<Bounds> cells(static_cast<size_t>(rows) * static_cast<size_t>(std::max(cols, 1)));
    std::vector<Bounds> columnBoxes(static_cast<size_t>(std::max(cols, 1)));
    std::vector<Bounds> rowBoxes(static_cast<size_t>(rows));
    auto cell = [&](int32_t y, int32_t x) -> Bounds& { return cells[static_cast<size_t>(y) * cols + x]; };

    int32_t x = 0;
    int32_t y = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* t = dorvan::NullCheck(children->Get(i));
        Bounds b = KiruMathUtil::CalculateRelativeWidgetBounds(t, t, !hideInactive);
        // The bounds are relative to the child itself and so leave out its own scale, which is
        // applied here to get sizes in the parent's units.
        const Vector3 scale = t->GetLocalScale();
        Vector3 lo = b.min();
        Vector3 hi = b.max();
        lo = Vector3(lo.x * scale.x, lo.y * scale.y, lo.z * scale.z);
        hi = Vector3(hi.x * scale.x, hi.y * scale.y, hi.z * scale.z);
        b.SetMinMax(lo, hi);
        cell(y, x) = b;
        TableGrow(columnBoxes[x], b);
        TableGrow(rowBoxes[y], b);
        if (++x >= columns && columns > 0)
        {
            x = 0;
            ++y;
        }
    }

    x = 0;
    y = 0;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* t = children->Get(i);
        const Bounds& b = cell(y, x);
        const Bounds& c = columnBoxes[x];
        const Bounds& r = rowBoxes[y];
        Vector3 p = t->GetLocalPosition();
        const Vector3 bMin = b.min();
        const Vector3 bMax = b.max();
        const Vector3 cMin = c.min();
        const Vector3 rMin = r.min();
        const Vector3 rMax = r.max();
        // As extents.x - center.x equals -bMin.x, this comes to xOffset + padding.x - cMin.x, the
        // same for each child of the column: xOffset 100, padding 2 and cMin.x -10 give 112.
        p.x = xOffset + b.extents.x - b.center.x + (padding.x + (bMin.x - cMin.x));
        // A child 20 high in a row 50 high with padding 5 gives (20 - 50) * 0.5 - 5 = -20, so its
        // near edge lies 20 from the row's start, whether rows grow up or down.
        const float rowSlack = (bMax.y - bMin.y - rMax.y + rMin.y) * 0.5f - padding.y;
        if (direction == Direction::Up)
            p.y = yOffset + (b.extents.y - b.center.y) - rowSlack;
        else
            p.y = -yOffset - b.extents.y - b.center.y + rowSlack;
        t->SetLocalPosition(p);
        xOffset += (c.max().x - cMin.x) + padding.x * 2.0f;
        if (++x >= columns && columns > 0)
        {
            x = 0;
            ++y;
            // r still refers to the row just finished, since it was bound before y moved on.
            yOffset += r.size().y + padding.y * 2.0f;
            xOffset = 0.0f;
        }
    }

    if (pivot == static_cast<int32_t>(Pivot::TopLeft))
        return;
    const VornaEngine::Vector2 po = KiruMathUtil::GetPivotOffset(static_cast<Pivot>(pivot));
    const Bounds all = KiruMathUtil::CalculateRelativeWidgetBounds(GetTransform(), GetTransform(), false);
    // For a 200 by 100 table and a pivot offset of 0.5, 0.5 this gives fx = 100 and fy = -50.
    const float fx = TableLerp(0.0f, all.size().x, po.x);
    const float fy = TableLerp(-all.size().y, 0.0f, po.y);
    UIGrid::ShiftChildren(GetTransform(), fx, fy);
}

void UITable::OnValidate()
{
    if (!VornaEngine::Application::GetIsPlaying() && KiruTools::GetActive(this))
        Reposition();
}

void UITable::Init()
{
    m_Initialized = true;
    m_Panel = KiruTools::FindInParents<UIPanel>(GetGameObject());
}

void UITable::Start()
{
    Init();
    Reposition();
    SetEnabled(false);
}

void UITable::LateUpdate()
{
    if (m_Reposition)
        Reposition();
    SetEnabled(false);
}

void UITable::Reposition()
{
    // Reposition may be called before Start; the panel is then looked up first.
    if (VornaEngine::Application::GetIsPlaying() && !m_Initialized && KiruTools::GetActive(this))
        Init();
    // Cleared here, so a direct call also settles a pending request.
    m_Reposition = false;
    TransformList* children = GetChildList();
    if (children->Count() > 0)
        RepositionVariableSize(children);
    if (keepWithinPanel && VornaEngine::Object::IsAlive(m_Panel))
    {
        m_Panel->ConstrainToClip(GetTransform(), true);
        // Find may return none, which UpdateScrollbars ignores.
        UIScrollViewLink::UpdateScrollbars(UIScrollViewLink::Find(m_Panel->GetGameObject()), true);
    }
    if (onReposition != nullptr)
        onReposition->Invoke();
}

DORVAN_DEFINE_CLASS(UITable, "", "UITable", kKitAssemblyName, UIWidgetContainer)
{
    c.Field("columns", &UITable::columns);
    c.Field("direction", &UITable::direction);
    c.Field("sorting", &UITable::sorting);
    c.Field("pivot", &UITable::pivot);
    c.Field("hideInactive", &UITable::hideInactive);
    c.Field("keepWithinPanel", &UITable::keepWithinPanel);
    c.Field("cellPadding", &UITable::padding);
    c.Field("onReposition", &UITable::onReposition);
    c.Field("onCustomSort", &UITable::onCustomSort);
    // Runtime state, kept out of serialization: Init fills the first two and Reposition clears the
    // third.
    c.Field("mPanel", &UITable::m_Panel, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mInitDone", &UITable::m_Initialized, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mReposition", &UITable::m_Reposition, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Constructor<&UITable::Ctor>();
    c.Method<&UITable::SetRepositionNow>("set_repositionNow");
    c.Method<&UITable::OnValidate>("OnValidate", dorvan::kMethodPrivate);
    c.Method<&UITable::GetChildList>("GetChildList");
    c.Method<&UITable::RepositionVariableSize>("RepositionVariableSize", dorvan::kMethodPrivate);
    c.Method<&UITable::Sort>("Sort", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UITable::Start>("Start", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UITable::Init>("Init", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UITable::LateUpdate>("LateUpdate", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UITable::Reposition>("Reposition", dorvan::kMethodVirtual);
}
}  // namespace Kiru

DORVAN_DEFINE_ENUM(Kiru::UITable::Direction, "UITable", "Direction", Kiru::kKitAssemblyName)
{
    c.Constant("Down", 0, dorvan::kFieldPublic);
    c.Constant("Up", 1, dorvan::kFieldPublic);
}
