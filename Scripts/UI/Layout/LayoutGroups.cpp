/*
 * Works out the sizes of row, column and grid groups, places their children and registers the
 * classes and enums with the type system. The horizontal size step has to come first: it collects
 * the children that take part in m_LaidOutChildren, and the later steps walk that list by index.
 * Each size step leaves its result in the per-axis totals; the linear groups read them back when
 * they place children and also keep the child sizes in a cache. The grid's free rule needs the
 * final width before it can count rows, so horizontal placement must precede the vertical size
 * step. Enabling, disabling or resizing a group only queues a rebuild and moves nothing at once.
 */
#include "Scripts/UI/Layout/LayoutGroups.h"

#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Engine/UI/RectTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace VornaEngine::UI
{
namespace
{
// Drives anchors, anchored position and size delta of a child.
constexpr int32_t kGroupDrivenProperties = 0x0002 | 0x0004 | 0x0100 | 0x0200 | 0x0400 | 0x0800 | 0x1000 | 0x2000;

int32_t GridCeil(float value)
{
    return static_cast<int32_t>(std::ceil(value));
}

// n cells take n * cell + (n - 1) * gap, so n is (space + gap) / (cell + gap) rounded down. With
// space 320, cell 100 and gap 10 that is 330 / 110 = 3; the added 0.001 keeps an exact fit from
// losing a cell to float rounding.
int32_t GridFreeCount(float space, float cell, float gap)
{
    // Cells that do not advance fit without limit; leaving here also avoids a division by zero or
    // by a negative step.
    if (cell + gap <= 0.0f)
        return INT_MAX;
    const float count = std::floor((gap + space + 0.001f) / (cell + gap));
    // Written as a negation so that NaN, which fails any comparison, gives 1 as well. Callers can
    // then divide by the result.
    if (!(count >= 1.0f))
        return 1;
    // Converting a float beyond the int range is undefined, so large counts are capped before the
    // cast.
    return count >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int32_t>(count);
}
}  // namespace

// --- LayoutGroupBase

void LayoutGroupBase::Ctor()
{
    // The layout steps use this list without a null check, so it must exist from construction on.
    m_LaidOutChildren = dorvan::List<RectTransform*>::New();
    ScriptBehaviour::Ctor();
    if (m_Margins == nullptr)
        m_Margins = RectOffset::New(0, 0, 0, 0);
}

// Looked up once and kept. Callers use the result without a null check, relying on the
// RectTransform requirement declared in the class registration below.
RectTransform* LayoutGroupBase::rectTransform()
{
    if (m_OwnRect == nullptr)
        m_OwnRect = GetComponent<RectTransform>();
    return m_OwnRect;
}

// Compares the object, not its four values: passing the same RectOffset again after editing it
// queues no rebuild. Null is accepted and counts as zero margins.
void LayoutGroupBase::SetMargins(RectOffset* value)
{
    if (m_Margins == value)
        return;
    m_Margins = value;
    MarkDirty();
}

void LayoutGroupBase::SetChildAnchor(int32_t value)
{
    SetField(m_ChildAnchor, value);
}

// An inactive group queues nothing here; OnEnable marks it once it comes back.
void LayoutGroupBase::MarkDirty()
{
    if (IsActive())
        LayoutRebuildEntry::MarkForRebuild(rectTransform());
}

// Rebuilds the child list in sibling order. Derived groups must call this before they measure
// anything, since their sizes, caches and placement all go by positions in this list.
void LayoutGroupBase::ComputeHorizontalSizes()
{
    m_LaidOutChildren->Clear();
    RectTransform* rect = rectTransform();
    for (int32_t i = 0; i < rect->GetChildCount(); ++i)
    {
        auto* child = dorvan::As<RectTransform>(rect->GetChild(i));
        // Children without a RectTransform, and inactive ones, take up neither space nor a gap.
        if (child == nullptr || !child->GetGameObject()->GetActiveInHierarchy())
            continue;
        auto* exclusion = dynamic_cast<ILayoutExclusion*>(child->GetComponent(TypeOf<ILayoutExclusion>()));
        if (exclusion != nullptr && exclusion->ExcludedFromLayout())
            continue;
        m_LaidOutChildren->Add(child);
    }
    // The placing steps record each child they drive again, so children that have left the list do
    // not stay recorded.
    m_DrivenRecord.Clear();
}

// Both min and preferred are expected to include the margins. A flexible value of -1, as the grid
// passes, states nothing when sizes are merged.
void LayoutGroupBase::SetTotals(float min, float preferred, float flexible, int32_t axis)
{
    m_TotalsMin[axis] = min;
    m_TotalsPreferred[axis] = preferred;
    m_TotalsFlexible[axis] = flexible;
}

float LayoutGroupBase::MarginTotal(int32_t axis)
{
    if (m_Margins == nullptr)
        return 0.0f;
    return static_cast<float>(axis == 0 ? m_Margins->GetHorizontal() : m_Margins->GetVertical());
}

float LayoutGroupBase::MarginStart(int32_t axis)
{
    if (m_Margins == nullptr)
        return 0.0f;
    return static_cast<float>(axis == 0 ? m_Margins->GetLeft() : m_Margins->GetTop());
}

// required excludes the margins. The anchor is read as a 3 by 3 table: the remainder by 3 is the
// column, the quotient the row, and each step shifts by half the surplus. With width 400, margins
// of 10 on both sides, required 300 and anchor 4, the surplus is 80 and the start 10 + 80 * 0.5 =
// 50. If the content is too large the surplus is negative, and centred or far-aligned content
// begins before the margin.
float LayoutGroupBase::AlignedStart(int32_t axis, float required)
{
    const float surplus = rectTransform()->GetRect().size()[axis] - (required + MarginTotal(axis));
    const int32_t step = axis == 0 ? m_ChildAnchor % 3 : m_ChildAnchor / 3;
    return MarginStart(axis) + surplus * (static_cast<float>(step) * 0.5f);
}

// position is measured from the left edge, or from the top edge downwards. The alive check is
// needed because the list was filled in an earlier step and a child may have been destroyed since.
void LayoutGroupBase::PlaceChild(RectTransform* rect, int32_t axis, float position, float size)
{
    if (!VornaEngine::Object::IsAlive(rect))
        return;
    m_DrivenRecord.Add(this, rect, kGroupDrivenProperties);
    rect->AnchorToParentEdge(axis == 0 ? RectTransform::kEdgeLeft : RectTransform::kEdgeTop, position, size);
}

bool LayoutGroupBase::IsRootGroup()
{
    Transform* parent = rectTransform()->GetParent();
    if (parent == nullptr)
        return true;
    return parent->GetComponent(TypeOf<ILayoutGroupDriver>()) == nullptr;
}

void LayoutGroupBase::OnEnable()
{
    UiBehaviourBase::OnEnable();
    MarkDirty();
}

// Calls MarkForRebuild directly, because MarkDirty would drop the request if the group already
// counts as inactive.
void LayoutGroupBase::OnDisable()
{
    m_DrivenRecord.Clear();
    LayoutRebuildEntry::MarkForRebuild(rectTransform());
    UiBehaviourBase::OnDisable();
}

// A nested group gets its size from the group above while that one places its children; reporting
// that change would queue another rebuild for each one. Only a group with no group driver on its
// parent reacts.
void LayoutGroupBase::OnRectTransformDimensionsChange()
{
    UiBehaviourBase::OnRectTransformDimensionsChange();
    if (IsRootGroup())
        MarkDirty();
}

// --- LinearLayoutGroup

void LinearLayoutGroup::Ctor()
{
    // No list has -1 entries, so placement cannot take the caches for valid before a size step has
    // filled them.
    m_ChildSizesCount[0] = m_ChildSizesCount[1] = -1;
    m_ExpandChildWidth = true;
    m_ExpandChildHeight = true;
    LayoutGroupBase::Ctor();
}

// Expanding lifts the flexible size to at least 1: a child stating 0 gets 1, one stating 3 keeps
// 3.
void LinearLayoutGroup::ChildSizes(RectTransform* child, int32_t axis, float& min, float& preferred, float& flexible)
{
    min = LayoutUtility::SizeMin(child, axis);
    preferred = LayoutUtility::SizePreferred(child, axis);
    flexible = LayoutUtility::SizeFlexible(child, axis);
    if (StoredBool(axis == 0 ? m_ExpandChildWidth : m_ExpandChildHeight))
        flexible = std::max(flexible, 1.0f);
}

// Along the main axis the sizes add up with gaps between them; across it the largest child
// decides. With margins 20 in total, gap 5 and child minimums 30 and 40, the main axis gives 20 +
// 35 + 45 - 5 = 95 and the cross axis 60.
void LinearLayoutGroup::SizeAlongAxis(int32_t axis, bool vertical)
{
    const float pad = MarginTotal(axis);
    float min = pad, preferred = pad, flexible = 0.0f;
    // True for the vertical axis of a column and for the horizontal axis of a row.
    const bool mainAxis = (axis == 1) == vertical;
    const int32_t count = m_LaidOutChildren->Count();
    // Three floats per child. A new array gets twice the room needed and at least 24 entries, so a
    // few added children do not reallocate: 5 children need 15 and get 30.
    if (ChildSizeCache(axis) == nullptr || static_cast<int32_t>(ChildSizeCache(axis)->Length()) < count * 3)
        ChildSizeCache(axis) = dorvan::NewArrayOf<float>(std::max(count * 3 * 2, 24));
    float* cache = ChildSizeCache(axis)->Data();
    for (int32_t i = 0; i < count; ++i)
    {
        float cmin, cpref, cflex;
        ChildSizes((*m_LaidOutChildren)[i], axis, cmin, cpref, cflex);
        cache[i * 3] = cmin;
        cache[i * 3 + 1] = cpref;
        cache[i * 3 + 2] = cflex;
        if (mainAxis)
        {
            min += cmin + m_Gap;
            preferred += cpref + m_Gap;
            flexible += cflex;
        }
        else
        {
            min = std::max(cmin + pad, min);
            preferred = std::max(cpref + pad, preferred);
            flexible = std::max(cflex, flexible);
        }
    }
    // Every child added a gap after itself; the last one has to go. With no children none was
    // added, and the totals stay at the margins.
    if (mainAxis && count > 0)
    {
        min -= m_Gap;
        preferred -= m_Gap;
    }
    // Keeps preferred from falling below min, which placement needs to blend between the two.
    preferred = std::max(min, preferred);
    SetTotals(min, preferred, flexible, axis);
    // Set last, as it marks the cache as filled for this many children.
    m_ChildSizesCount[axis] = count;
}

// Turns the totals of the size step into a position and size for each child. The cache is used
// only if its count matches the list; otherwise each child is asked again. An equal count does not
// prove the same children, which is why the horizontal step invalidates the vertical entries.
void LinearLayoutGroup::PlaceAlongAxis(int32_t axis, bool vertical)
{
    const float size = rectTransform()->GetRect().size()[axis];
    const bool mainAxis = (axis == 1) == vertical;
    const int32_t count = m_LaidOutChildren->Count();
    const bool cached = m_ChildSizesCount[axis] == count;
    const float* cache = cached ? ChildSizeCache(axis)->Data() : nullptr;
    auto sizesOf = [&](int32_t i, float& cmin, float& cpref, float& cflex) {
        if (cached)
        {
            cmin = cache[i * 3];
            cpref = cache[i * 3 + 1];
            cflex = cache[i * 3 + 2];
        }
        else
            ChildSizes((*m_LaidOutChildren)[i], axis, cmin, cpref, cflex);
    };
    // Across the main axis each child is sized and aligned on its own.
    if (!mainAxis)
    {
        const float inner = size - MarginTotal(axis);
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = (*m_LaidOutChildren)[i];
            float cmin, cpref, cflex;
            sizesOf(i, cmin, cpref, cflex);
            // A flexible child may fill the inner space, others stop at their preferred size. With
            // size 100, margins 20 and a child of min 20 and preferred 50, the result is 50, or 80
            // if it is flexible; a min of 90 gives 90 and overflows.
            const float upper = cflex > 0.0f ? size : cpref;
            // Clamped as a clamp does it: below the minimum wins over above the maximum.
            const float s = inner < cmin ? cmin : (inner > upper ? upper : inner);
            PlaceChild(child, axis, AlignedStart(axis, s), s);
        }
        return;
    }
    const float totalMin = AxisTotalMin(axis), totalPreferred = AxisTotalPreferred(axis), totalFlexible = AxisTotalFlexible(axis);
    float pos = MarginStart(axis);
    // The block is aligned only if no child can absorb the surplus; otherwise it starts at the
    // margin. AlignedStart adds the margins itself, so they are taken off the total here.
    if (totalFlexible == 0.0f && size > totalPreferred)
        pos = AlignedStart(axis, totalPreferred - MarginTotal(axis));
    float t = 0.0f;
    // Share of the way from min to preferred that the space allows: totals 100 and 200 in a size
    // of 150 give 0.5, and a child of min 20 and preferred 60 gets 40. The test avoids dividing by
    // zero.
    if (totalMin != totalPreferred)
        t = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
    // Units handed out per unit of flexible size: size 260, preferred 200 and total flexible 3
    // give 20, so a child with flexible 2 grows by 40.
    const float k = size > totalPreferred && totalFlexible > 0.0f ? (size - totalPreferred) / totalFlexible : 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = (*m_LaidOutChildren)[i];
        float cmin, cpref, cflex;
        sizesOf(i, cmin, cpref, cflex);
        const float csize = cmin + (cpref - cmin) * t + cflex * k;
        PlaceChild(child, axis, pos, csize);
        pos += csize + m_Gap;
    }
}

// Shared by rows and columns. The base call must come first, as the measuring walks the list it
// builds.
void LinearLayoutGroup::ComputeHorizontalSizesLinear(bool vertical)
{
    LayoutGroupBase::ComputeHorizontalSizes();
    // The child list is new: the vertical entries belong to the old one until the vertical size pass.
    m_ChildSizesCount[1] = -1;
    SizeAlongAxis(0, vertical);
}

void HorizontalLayoutGroup::ComputeHorizontalSizes()
{
    ComputeHorizontalSizesLinear(false);
}

void VerticalLayoutGroup::ComputeHorizontalSizes()
{
    ComputeHorizontalSizesLinear(true);
}

// --- GridLayoutGroup

void GridLayoutGroup::Ctor()
{
    m_Cell = Vector2(100.0f, 100.0f);
    m_FixedCount = 2;
    LayoutGroupBase::Ctor();
}

// The count is used as a divisor, so it may not drop below 1.
void GridLayoutGroup::SetFixedCount(int32_t value)
{
    SetField(m_FixedCount, std::max(1, value));
}

// Loaded data does not pass through SetFixedCount, so the lower limit is applied again here.
void GridLayoutGroup::OnAfterDeserialize()
{
    if (m_FixedCount < 1)
        m_FixedCount = 1;
}

void GridLayoutGroup::ComputeHorizontalSizes()
{
    LayoutGroupBase::ComputeHorizontalSizes();
    const float n = static_cast<float>(m_LaidOutChildren->Count());
    const float count = static_cast<float>(FixedCount());
    int32_t minCols, prefCols;
    switch (m_CountRule)
    {
        case GridCountRule::FixedColumns:
            minCols = prefCols = FixedCount();
            break;
        case GridCountRule::FixedRows:
            // The 0.001 keeps a quotient just above a whole number from adding an empty column: 6
            // children in 3 rows give 2 columns, 7 give 3.
            minCols = prefCols = GridCeil(n / count - 0.001f);
            break;
        default:
            // A free grid can shrink to one column and prefers a roughly square shape: 10 children
            // give ceil(3.16) = 4 columns.
            minCols = 1;
            prefCols = GridCeil(std::sqrt(n));
            break;
    }
    const float ph = MarginTotal(0);
    // One gap fewer than columns: 3 columns of 100 with gap 10 and margins 20 take 20 + 330 - 10 =
    // 340.
    SetTotals(ph + (m_Cell.x + m_Gap.x) * static_cast<float>(minCols) - m_Gap.x,
              ph + (m_Cell.x + m_Gap.x) * static_cast<float>(prefCols) - m_Gap.x, -1.0f, 0);
}

// Min and preferred are equal, since the rows follow from the child count and the columns.
void GridLayoutGroup::ComputeVerticalSizes()
{
    const int32_t n = m_LaidOutChildren->Count();
    const float count = static_cast<float>(FixedCount());
    int32_t rows;
    switch (m_CountRule)
    {
        case GridCountRule::FixedColumns:
            rows = GridCeil(static_cast<float>(n) / count - 0.001f);
            break;
        case GridCountRule::FixedRows:
            rows = FixedCount();
            break;
        default:
        {
            // This has to be the width already set for this rebuild; an older one would give the
            // wrong number of rows. With width 350, margins 20, cell 100 and gap 10, 3 columns
            // fit, and 7 children need 3 rows.
            const float width = rectTransform()->GetRect().width;
            const int32_t cols = std::max(1, GridFreeCount(width - MarginTotal(0), m_Cell.x, m_Gap.x));
            rows = GridCeil(static_cast<float>(n) / static_cast<float>(cols));
            break;
        }
    }
    const float v = MarginTotal(1) + (m_Cell.y + m_Gap.y) * static_cast<float>(rows) - m_Gap.y;
    SetTotals(v, v, -1.0f, 1);
}

// The horizontal call only fixes anchors and cell size. Both coordinates are set in the vertical
// call, because the arrangement can depend on the final height as well as the width.
void GridLayoutGroup::PlaceCells(int32_t axis)
{
    const int32_t n = m_LaidOutChildren->Count();
    if (axis == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            RectTransform* child = (*m_LaidOutChildren)[i];
            if (!VornaEngine::Object::IsAlive(child))
                continue;
            m_DrivenRecord.Add(this, child, kGroupDrivenProperties);
            child->SetAnchorMin(Vector2(0.0f, 1.0f));
            child->SetAnchorMax(Vector2(0.0f, 1.0f));
            child->SetSizeDelta(m_Cell);
        }
        return;
    }
    // The clamps below use n as their upper bound and need it to be at least 1.
    if (n == 0)
        return;
    const Vector2 size = rectTransform()->GetRect().size();
    const float count = static_cast<float>(FixedCount());
    int32_t cx, cy;
    switch (m_CountRule)
    {
        case GridCountRule::FixedColumns:
            cx = FixedCount();
            cy = GridCeil(static_cast<float>(n) / count - 0.001f);
            break;
        case GridCountRule::FixedRows:
            cy = FixedCount();
            cx = GridCeil(static_cast<float>(n) / count - 0.001f);
            break;
        default:
            cx = GridFreeCount(size.x - MarginTotal(0), m_Cell.x, m_Gap.x);
            cy = GridFreeCount(size.y - MarginTotal(1), m_Cell.y, m_Gap.y);
            break;
    }
    // Relies on the numbering of the corners: odd values lie on the right, values from 2 up at the
    // bottom.
    const int32_t cornerX = static_cast<int32_t>(m_FirstCorner) % 2;
    const int32_t cornerY = static_cast<int32_t>(m_FirstCorner) / 2;
    // n >= 1 here; ceil(n / m) is taken as (n - 1) / m + 1, which does not overflow for an unlimited m.
    int32_t m, ax, ay;
    // A count along the start axis of 0 (rows or columns of a fixed rule with nothing in them) places nothing.
    if (m_FillAxis == GridAxis::Horizontal)
    {
        m = cx;
        if (m <= 0)
            return;
        // m is where the fill wraps; ax and ay are the columns and rows taken up, which alignment
        // uses. Two children with room for five columns give ax = 2, so the block is centred by
        // its real width.
        ax = std::clamp(cx, 1, n);
        ay = std::clamp(cy, 1, (n - 1) / m + 1);
    }
    else
    {
        m = cy;
        if (m <= 0)
            return;
        ay = std::clamp(cy, 1, n);
        ax = std::clamp(cx, 1, (n - 1) / m + 1);
    }
    // Size of the block without margins, as AlignedStart expects it.
    const Vector2 required(static_cast<float>(ax) * m_Cell.x + static_cast<float>(ax - 1) * m_Gap.x,
                           static_cast<float>(ay) * m_Cell.y + static_cast<float>(ay - 1) * m_Gap.y);
    const Vector2 start(AlignedStart(0, required.x), AlignedStart(1, required.y));
    for (int32_t i = 0; i < n; ++i)
    {
        // With m = 3, child 5 lands in column 2 of row 1 when filling horizontally, and in column
        // 1 of row 2 when filling vertically.
        int32_t x = m_FillAxis == GridAxis::Horizontal ? i % m : i / m;
        int32_t y = m_FillAxis == GridAxis::Horizontal ? i / m : i % m;
        // Mirrored within the used columns, not the available ones, so the block keeps its place:
        // with ax = 3, column 0 becomes 2.
        if (cornerX == 1)
            x = ax - 1 - x;
        if (cornerY == 1)
            y = ay - 1 - y;
        RectTransform* child = (*m_LaidOutChildren)[i];
        PlaceChild(child, 0, start.x + (m_Cell.x + m_Gap.x) * static_cast<float>(x), m_Cell.x);
        PlaceChild(child, 1, start.y + (m_Cell.y + m_Gap.y) * static_cast<float>(y), m_Cell.y);
    }
}

DORVAN_DEFINE_CLASS(LayoutGroupBase, "VornaEngine.UI", "LayoutGroupBase", kUIAssemblyName, UiBehaviourBase)
{
    RequiresComponentAttribute::Declare(c.GetClass(), {RectTransform::StaticClass()});
    c.Flags(dorvan::kTypeAbstract);
    c.Implements<ILayoutSizeSource>();
    c.Implements<ILayoutGroupDriver>();
    c.Implements<ILayoutDriver>();
    c.Field("m_Margins", &LayoutGroupBase::m_Margins, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_ChildAnchor", &LayoutGroupBase::m_ChildAnchor, dorvan::kFieldFamily).Attribute<SerializeField>().FormerName("m_Alignment");
    c.Field("m_OwnRect", &LayoutGroupBase::m_OwnRect, dorvan::kFieldPrivate);
    c.Field("m_DrivenRecord", &LayoutGroupBase::m_DrivenRecord, dorvan::kFieldFamily);
    // The totals and the child list carry no SerializeField; the size steps produce them again.
    c.Field("m_TotalsMin", &LayoutGroupBase::m_TotalsMin, dorvan::kFieldPrivate);
    c.Field("m_TotalsPreferred", &LayoutGroupBase::m_TotalsPreferred, dorvan::kFieldPrivate);
    c.Field("m_TotalsFlexible", &LayoutGroupBase::m_TotalsFlexible, dorvan::kFieldPrivate);
    c.Field("m_LaidOutChildren", &LayoutGroupBase::m_LaidOutChildren, dorvan::kFieldPrivate);
    c.Constructor<&LayoutGroupBase::Ctor>();
    c.Method<&LayoutGroupBase::ComputeHorizontalSizes>("ComputeHorizontalSizes", dorvan::kMethodVirtual);
    c.Method<&LayoutGroupBase::OnTransformChildrenChanged>("OnTransformChildrenChanged");
}

DORVAN_DEFINE_CLASS(LinearLayoutGroup, "VornaEngine.UI", "LinearLayoutGroup", kUIAssemblyName, LayoutGroupBase)
{
    c.Flags(dorvan::kTypeAbstract);
    c.Field("m_Gap", &LinearLayoutGroup::m_Gap, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_ExpandChildWidth", &LinearLayoutGroup::m_ExpandChildWidth, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_ExpandChildHeight", &LinearLayoutGroup::m_ExpandChildHeight, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_ChildSizesWidth", &LinearLayoutGroup::m_ChildSizesWidth, dorvan::kFieldPrivate);
    c.Field("m_ChildSizesHeight", &LinearLayoutGroup::m_ChildSizesHeight, dorvan::kFieldPrivate);
    c.Constructor<&LinearLayoutGroup::Ctor>();
}

DORVAN_DEFINE_CLASS(HorizontalLayoutGroup, "VornaEngine.UI", "HorizontalLayoutGroup", kUIAssemblyName, LinearLayoutGroup)
{
    c.Method<&HorizontalLayoutGroup::ComputeHorizontalSizes>("ComputeHorizontalSizes", dorvan::kMethodVirtual);
    c.Method<&HorizontalLayoutGroup::ComputeVerticalSizes>("ComputeVerticalSizes", dorvan::kMethodVirtual);
    c.Method<&HorizontalLayoutGroup::DriveHorizontal>("DriveHorizontal", dorvan::kMethodVirtual);
    c.Method<&HorizontalLayoutGroup::DriveVertical>("DriveVertical", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(VerticalLayoutGroup, "VornaEngine.UI", "VerticalLayoutGroup", kUIAssemblyName, LinearLayoutGroup)
{
    c.Method<&VerticalLayoutGroup::ComputeHorizontalSizes>("ComputeHorizontalSizes", dorvan::kMethodVirtual);
    c.Method<&VerticalLayoutGroup::ComputeVerticalSizes>("ComputeVerticalSizes", dorvan::kMethodVirtual);
    c.Method<&VerticalLayoutGroup::DriveHorizontal>("DriveHorizontal", dorvan::kMethodVirtual);
    c.Method<&VerticalLayoutGroup::DriveVertical>("DriveVertical", dorvan::kMethodVirtual);
}

DORVAN_DEFINE_CLASS(GridLayoutGroup, "VornaEngine.UI", "GridLayoutGroup", kUIAssemblyName, LayoutGroupBase)
{
    // This interface carries the OnAfterDeserialize call that corrects a loaded m_FixedCount.
    c.Implements<ISerializationCallbackReceiver>();
    c.Field("m_FirstCorner", &GridLayoutGroup::m_FirstCorner, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_FillAxis", &GridLayoutGroup::m_FillAxis, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_Cell", &GridLayoutGroup::m_Cell, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_Gap", &GridLayoutGroup::m_Gap, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_CountRule", &GridLayoutGroup::m_CountRule, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Field("m_FixedCount", &GridLayoutGroup::m_FixedCount, dorvan::kFieldFamily).Attribute<SerializeField>();
    c.Constructor<&GridLayoutGroup::Ctor>();
    c.Method<&GridLayoutGroup::ComputeHorizontalSizes>("ComputeHorizontalSizes", dorvan::kMethodVirtual);
    c.Method<&GridLayoutGroup::ComputeVerticalSizes>("ComputeVerticalSizes", dorvan::kMethodVirtual);
    c.Method<&GridLayoutGroup::DriveHorizontal>("DriveHorizontal", dorvan::kMethodVirtual);
    c.Method<&GridLayoutGroup::DriveVertical>("DriveVertical", dorvan::kMethodVirtual);
    c.Method<&GridLayoutGroup::OnBeforeSerialize>("OnBeforeSerialize", dorvan::kMethodVirtual);
    c.Method<&GridLayoutGroup::OnAfterDeserialize>("OnAfterDeserialize", dorvan::kMethodVirtual);
}
}  // namespace VornaEngine::UI

// The values are significant: PlaceCells gets the side from value % 2 and top or bottom from value
// / 2, so renumbering would mirror grids.
DORVAN_DEFINE_ENUM(VornaEngine::UI::GridCorner, "VornaEngine.UI", "GridLayoutGroup.Corner", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("TopLeft", 0, dorvan::kFieldPublic);
    c.Constant("TopRight", 1, dorvan::kFieldPublic);
    c.Constant("BottomLeft", 2, dorvan::kFieldPublic);
    c.Constant("BottomRight", 3, dorvan::kFieldPublic);
}
DORVAN_DEFINE_ENUM(VornaEngine::UI::GridAxis, "VornaEngine.UI", "GridLayoutGroup.Axis", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Horizontal", 0, dorvan::kFieldPublic);
    c.Constant("Vertical", 1, dorvan::kFieldPublic);
}
// The grid's switches treat any value other than the two fixed rules as Free.
DORVAN_DEFINE_ENUM(VornaEngine::UI::GridCountRule, "VornaEngine.UI", "GridLayoutGroup.CountRule", VornaEngine::UI::kUIAssemblyName)
{
    c.Constant("Free", 0, dorvan::kFieldPublic);
    c.Constant("FixedColumns", 1, dorvan::kFieldPublic);
    c.Constant("FixedRows", 2, dorvan::kFieldPublic);
}
