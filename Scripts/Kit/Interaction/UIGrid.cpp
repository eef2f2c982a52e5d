/*
 * Places the children of an object in cells, at once or through position springs. Reposition is
 * the full path: GetChildList collects and sorts the children, ResetPosition gives each one its
 * cell and shifts the block by the pivot, then the panel constraint and the callback follow. Start
 * and Update run that path and then disable the component, so an enabled grid is a pending
 * request. AddChild and RemoveChild call ResetPosition directly and so skip the constraint and the
 * callback. The collecting, sorting and shifting helpers are static and take what they need as
 * arguments.
 */
#include "Scripts/Kit/Interaction/UIGrid.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Kit/Interaction/UIScrollViewLink.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Engine/Records/Attributes.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tween/SpringPosition.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kiru
{
namespace
{
using VornaEngine::Vector3;

float GridLerp(float from, float to, float factor)
{
    // The factor is held to 0..1, so the result stays between the two ends: from 0 to 400 with 0.5
    // gives 200, and with 1.5 gives 400.
    return from + (to - from) * std::clamp(factor, 0.0f, 1.0f);
}

// Float order in which NaN comes first.
int32_t GridCompareFloat(float a, float b)
{
    // Both < and > are false for NaN, so without these tests it would equal every number while 1
    // and 2 still differ, and the order would contradict itself.
    if (std::isnan(a))
        return std::isnan(b) ? 0 : -1;
    if (std::isnan(b))
        return 1;
    return a < b ? -1 : (a > b ? 1 : 0);
}
}  // namespace

void UIGrid::Ctor()
{
    UIWidgetContainer::Ctor();
    cellWidth = 200.0f;
    cellHeight = 200.0f;
}

void UIGrid::SetRepositionNow(bool value)
{
    // False is ignored, so it does not cancel a request already made.
    if (!value)
        return;
    m_Reposition = true;
    // Enabling is what gets the request served, because Update runs on enabled behaviours.
    // ResetPosition clears the flag.
    SetEnabled(true);
}

UIGrid::TransformList* UIGrid::CollectChildren(Transform* parent, bool hideInactive)
{
    const int32_t count = dorvan::NullCheck(parent)->GetChildCount();
    TransformList* list = TransformList::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = parent->GetChild(i);
        // Without hideInactive, inactive children stay in the list and take up a cell.
        if (hideInactive && (!VornaEngine::Object::IsAlive(child) || !KiruTools::GetActive(child->GetGameObject())))
            continue;
        list->Add(child);
    }
    return list;
}

// A bottom-up merge sort of positions: stable (the right run goes first only when it sorts strictly
// before the left), and bounded whatever the comparison answers, so a comparison from game code that is
// not consistent cannot take it out of the list.
template<class Less>
void GridMergeSort(std::vector<int32_t>& order, Less less)
{
    const size_t n = order.size();
    std::vector<int32_t> buffer(n);
    // Runs double in length with each pass: five items need passes of width 1, 2 and 4.
    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t lo = 0; lo < n; lo += 2 * width)
        {
            // Both bounds are cut to n for the last, shorter pair. With n = 5, width = 2 and lo =
            // 4, mid and hi are both 5, so the single item is just copied across.
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = less(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        // After the swap the merged pass is in order and the old one becomes scratch space, so the
        // result ends up in order whatever the number of passes.
        order.swap(buffer);
    }
}

// Sorts positions, not the references: the list keeps every transform while the comparisons run (they
// may allocate, or run managed code that throws), and then takes the new order at once.
template<class Compare>
void GridSortByOrder(UIGrid::TransformList* list, Compare compare)
{
    const int32_t count = list->Count();
    // Nothing to sort, so the comparison is not called at all.
    if (count < 2)
        return;
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    // Only a negative answer counts as less. A tie is therefore not less, and the left item keeps
    // its place.
    GridMergeSort(order, [list, &compare](int32_t a, int32_t b) { return compare(list->Get(a), list->Get(b)) < 0; });
    dorvan::Array<VornaEngine::Transform*>* sorted = list->ToArray();
    // The array is filled completely before the list is written, since writing in place would
    // overwrite entries still to be read. Order {2, 0, 1} on A, B, C gives C, A, B.
    for (int32_t i = 0; i < count; ++i)
        sorted->Data()[i] = list->Get(order[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < count; ++i)
        list->Set(i, sorted->Data()[i]);
}

void UIGrid::StableSort(TransformList* list, int32_t (*compare)(Transform*, Transform*))
{
    GridSortByOrder(list, compare);
}

void UIGrid::StableSort(TransformList* list, CustomSort* compare)
{
    // The delegate must not be null here; SortList tests it before calling.
    GridSortByOrder(list, [compare](Transform* a, Transform* b) { return compare->Invoke(a, b); });
}

bool UIGrid::SortList(TransformList* list, Sorting sorting, CustomSort* custom)
{
    switch (sorting)
    {
        case Sorting::None:
            return true;
        case Sorting::Alphabetic:
            StableSort(list, &SortByName);
            return true;
        case Sorting::Horizontal:
            StableSort(list, &SortHorizontal);
            return true;
        case Sorting::Vertical:
            StableSort(list, &SortVertical);
            return true;
        default:
            // With no delegate the answer is false, and GetChildList then calls the virtual Sort
            // on the untouched list.
            if (custom == nullptr)
                return false;
            StableSort(list, custom);
            return true;
    }
}

int32_t UIGrid::SortByName(Transform* a, Transform* b)
{
    return dorvan::Compare(dorvan::NullCheck(a)->GetName(), dorvan::NullCheck(b)->GetName());
}

int32_t UIGrid::SortHorizontal(Transform* a, Transform* b)
{
    return GridCompareFloat(dorvan::NullCheck(a)->GetLocalPosition().x, dorvan::NullCheck(b)->GetLocalPosition().x);
}

int32_t UIGrid::SortVertical(Transform* a, Transform* b)
{
    // The arguments are swapped so that larger y comes first, from top to bottom: y = 0 goes
    // before y = -200. The swap also puts NaN last here, while SortHorizontal puts it first.
    return GridCompareFloat(dorvan::NullCheck(b)->GetLocalPosition().y, dorvan::NullCheck(a)->GetLocalPosition().y);
}

UIGrid::TransformList* UIGrid::SortedChildrenOf(VornaEngine::GameObject* gridObject)
{
    if (!VornaEngine::Object::IsAlive(gridObject))
        return nullptr;
    UIGrid* grid = gridObject->GetComponent<UIGrid>();
    if (!VornaEngine::Object::IsAlive(grid) || grid->sorting == Sorting::None)
        return nullptr;
    return grid->GetChildList();
}

UIGrid::TransformList* UIGrid::GetChildList()
{
    // The list is built anew on each call, so a caller may change it without affecting the grid.
    // GetChild and GetIndex pay for a full collect and sort every time.
    TransformList* list = CollectChildren(GetTransform(), hideInactive);
    if (!SortList(list, sorting, onCustomSort))
        Sort(list);
    return list;
}

UIGrid::Transform* UIGrid::GetChild(int32_t index)
{
    TransformList* list = GetChildList();
    // The index counts in the sorted and filtered list, which can differ from the transform's own
    // child index. Out of range gives null.
    return index >= 0 && index < list->Count() ? list->Get(index) : nullptr;
}

int32_t UIGrid::GetIndex(Transform* transform)
{
    return GetChildList()->IndexOf(transform);
}

void UIGrid::AddChild(Transform* transform, bool)
{
    if (!VornaEngine::Object::IsAlive(transform))
        return;
    // The parent is set first, because GetChildList collects from the grid's children and would
    // otherwise miss the new one.
    transform->SetParent(GetTransform());
    ResetPosition(GetChildList());
}

bool UIGrid::RemoveChild(Transform* transform)
{
    TransformList* list = GetChildList();
    // The transform leaves this temporary list only, not the grid's object. The others close the
    // gap, but a later layout gives it a cell again unless the caller moves it to another parent.
    if (!list->Remove(transform))
        return false;
    ResetPosition(list);
    return true;
}

void UIGrid::OnValidate()
{
    if (!VornaEngine::Application::GetIsPlaying() && KiruTools::GetActive(this))
        Reposition();
}

void UIGrid::Init()
{
    m_Initialized = true;
    // The panel is looked up once and kept. Until this has run, ConstrainWithinPanel finds no
    // panel and does nothing.
    m_Panel = KiruTools::FindInParents<UIPanel>(GetGameObject());
}

void UIGrid::Start()
{
    if (!m_Initialized)
        Init();
    // The first layout puts children straight into place instead of letting them glide in, so
    // smoothing is off during Reposition and restored afterwards.
    const bool smooth = animateSmoothly;
    animateSmoothly = false;
    Reposition();
    animateSmoothly = smooth;
    SetEnabled(false);
}

void UIGrid::Update()
{
    Reposition();
    SetEnabled(false);
}

// A hook for subclasses, reached for custom sorting without a delegate. This version leaves the
// children in child order.
void UIGrid::Sort(TransformList*)
{
}

void UIGrid::Reposition()
{
    // Reposition can be called before Start. Init runs here then, so that the panel is known when
    // the constraint below needs it.
    if (VornaEngine::Application::GetIsPlaying() && !m_Initialized && KiruTools::GetActive(GetGameObject()))
        Init();
    // This must come before GetChildList, which reads the sorting. An explicit setting wins; only
    // None is replaced, and clearing the flag makes it happen once.
    if (sorted)
    {
        sorted = false;
        if (sorting == Sorting::None)
            sorting = Sorting::Alphabetic;
    }
    ResetPosition(GetChildList());
    if (keepWithinPanel)
        ConstrainWithinPanel();
    // The callback comes last, so it sees the children after layout and constraint.
    if (onReposition != nullptr)
        onReposition->Invoke();
}

void UIGrid::ConstrainWithinPanel()
{
    if (!VornaEngine::Object::IsAlive(m_Panel))
        return;
    m_Panel->ConstrainToClip(GetTransform(), true);
    // The bars are refreshed after the constraint, which may have moved the content.
    UIScrollViewLink::UpdateScrollbars(UIScrollViewLink::Find(m_Panel->GetGameObject()), true);
}

void UIGrid::ResetPosition(TransformList* list)
{
    m_Reposition = false;
    // x counts cells along a line and y counts lines, in both arrangements; only the mapping to
    // axes differs.
    int32_t x = 0;
    int32_t y = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
    const bool smooth = animateSmoothly && VornaEngine::Application::GetIsPlaying();
    const bool horizontal = arrangement != Arrangement::Vertical;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* t = list->Get(i);
        const Vector3 p = dorvan::NullCheck(t)->GetLocalPosition();
        // With 200 by 200 cells and three per line, the fourth child has x = 0 and y = 1: it goes
        // to (0, -200) when horizontal and to (200, 0) when vertical. Depth is kept.
        const Vector3 target = horizontal ? Vector3(static_cast<float>(x) * cellWidth, -(static_cast<float>(y) * cellHeight), p.z)
                                          : Vector3(static_cast<float>(y) * cellWidth, -(static_cast<float>(x) * cellHeight), p.z);
        // The limit is a squared distance, so it stands for 0.01 units. Children nearer than that
        // are set directly and start no spring.
        if (smooth && Vector3::SqrMagnitude(p - target) >= 0.0001f)
        {
            SpringPosition* spring = SpringPosition::Begin(t->GetGameObject(), target, 15.0f);
            // The spring runs on unscaled time, so a paused game does not hold up the layout.
            spring->ignoreTimeScale = true;
            UIScrollViewLink::SetSpringUpdatesScrollView(spring);
        }
        else
            t->SetLocalPosition(target);
        // Taken before x moves on, so these are the highest indices used, not counts.
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
        ++x;
        // A maxPerLine of zero or less never wraps, and all children share one line.
        if (x >= maxPerLine && maxPerLine > 0)
        {
            x = 0;
            ++y;
        }
    }
    // The first cell already sits at the container's origin, so this pivot needs no shift.
    if (pivot == static_cast<int32_t>(Pivot::TopLeft))
        return;
    const VornaEngine::Vector2 po = KiruMathUtil::GetPivotOffset(static_cast<Pivot>(pivot));
    // lines is the extent down and cells the extent across, whichever way the lines run. Five
    // children, three per horizontal line, give cells = 2 and lines = 1. With 200-unit cells and a
    // pivot offset of (0.5, 0.5), fx is 200 and fy is -100, so the first child moves from (0, 0)
    // to (-200, 100).
    const float lines = static_cast<float>(horizontal ? maxY : maxX);
    const float cells = static_cast<float>(horizontal ? maxX : maxY);
    const float fx = GridLerp(0.0f, cells * cellWidth, po.x);
    const float fy = GridLerp(-lines * cellHeight, 0.0f, po.y);
    ShiftChildren(GetTransform(), fx, fy);
}

void UIGrid::ShiftChildren(Transform* parent, float fx, float fy)
{
    // This goes over all children of the parent, so ones left out of the layout list shift as
    // well.
    const int32_t count = parent->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* t = parent->GetChild(i);
        SpringPosition* spring = t->GetGameObject()->GetComponent<SpringPosition>();
        // A spring would pull the child back to its unshifted target, so the target is moved
        // instead of the position.
        if (VornaEngine::Object::IsAlive(spring))
        {
            spring->target.x -= fx;
            spring->target.y -= fy;
        }
        else
        {
            Vector3 p = t->GetLocalPosition();
            p.x -= fx;
            p.y -= fy;
            t->SetLocalPosition(p);
        }
    }
}

DORVAN_DEFINE_CLASS(UIGrid, "", "UIGrid", kKitAssemblyName, UIWidgetContainer)
{
    c.Field("arrangement", &UIGrid::arrangement);
    c.Field("sorting", &UIGrid::sorting);
    c.Field("pivot", &UIGrid::pivot);
    c.Field("maxPerLine", &UIGrid::maxPerLine);
    c.Field("cellWidth", &UIGrid::cellWidth);
    c.Field("cellHeight", &UIGrid::cellHeight);
    c.Field("animateSmoothly", &UIGrid::animateSmoothly);
    c.Field("hideInactive", &UIGrid::hideInactive);
    c.Field("keepWithinPanel", &UIGrid::keepWithinPanel);
    c.Field("onReposition", &UIGrid::onReposition);
    c.Field("onCustomSort", &UIGrid::onCustomSort);
    // Still serialized so that older data loads, but hidden from the inspector.
    c.Field("sorted", &UIGrid::sorted, dorvan::kFieldFamily).Attribute<VornaEngine::SerializeField>().Attribute<VornaEngine::HideInInspector>();
    // Working state is kept out of saved data, so a loaded grid looks up its panel again.
    c.Field("mReposition", &UIGrid::m_Reposition, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mPanel", &UIGrid::m_Panel, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Field("mInitDone", &UIGrid::m_Initialized, dorvan::kFieldFamily | dorvan::kFieldNotSerialized);
    c.Constructor<&UIGrid::Ctor>();
    c.Method<&UIGrid::SetRepositionNow>("set_repositionNow");
    c.Method<&UIGrid::OnValidate>("OnValidate", dorvan::kMethodPrivate);
    c.Method<&UIGrid::GetChildList>("GetChildList");
    c.Method<&UIGrid::GetChild>("GetChild");
    c.Method<&UIGrid::GetIndex>("GetIndex");
    // AddChild is overloaded, and the cast picks which version is registered.
    c.Method<static_cast<void (UIGrid::*)(Transform*)>(&UIGrid::AddChild)>("AddChild");
    c.Method<static_cast<void (UIGrid::*)(Transform*, bool)>(&UIGrid::AddChild)>("AddChild");
    c.Method<&UIGrid::RemoveChild>("RemoveChild");
    c.Method<&UIGrid::ConstrainWithinPanel>("ConstrainWithinPanel");
    c.Method<&UIGrid::ResetPosition>("ResetPosition");
    c.Method<&UIGrid::Init>("Init", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UIGrid::Start>("Start", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UIGrid::Update>("Update", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UIGrid::Sort>("Sort", dorvan::kMethodVirtual | dorvan::kMethodPrivate);
    c.Method<&UIGrid::Reposition>("Reposition", dorvan::kMethodVirtual);
    c.Method<&UIGrid::SortByName>("SortByName");
    c.Method<&UIGrid::SortHorizontal>("SortHorizontal");
    c.Method<&UIGrid::SortVertical>("SortVertical");
}
}  // namespace Kiru

DORVAN_DEFINE_ENUM(Kiru::UIGrid::Arrangement, "UIGrid", "Arrangement", Kiru::kKitAssemblyName)
{
    c.Constant("Horizontal", 0, dorvan::kFieldPublic);
    c.Constant("Vertical", 1, dorvan::kFieldPublic);
}

// The numbers must match the enum in the class, since saved settings hold the number.
DORVAN_DEFINE_ENUM(Kiru::UIGrid::Sorting, "UIGrid", "Sorting", Kiru::kKitAssemblyName)
{
    c.Constant("None", 0, dorvan::kFieldPublic);
    c.Constant("Alphabetic", 1, dorvan::kFieldPublic);
    c.Constant("Horizontal", 2, dorvan::kFieldPublic);
    c.Constant("Vertical", 3, dorvan::kFieldPublic);
    c.Constant("Custom", 4, dorvan::kFieldPublic);
}
