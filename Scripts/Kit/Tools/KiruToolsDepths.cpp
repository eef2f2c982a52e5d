// KiruTools' depths of widgets and panels: raycast and next depths, shifts towards the front or the back,
// and renumbering to consecutive depths.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/LiveItems.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Kiru
{
namespace
{
// Rewrites depths in sorted order into 0, 1, 2, ... where equal depths share a number. The depth of
// each element is read before it is rewritten.
template<class T, class Compare>
void RenumberDepths(std::vector<T*>& items, Compare compare)
{
    // The first item is read below to start the numbering, so an empty list has to leave here.
    if (items.empty())
        return;
    // A negative result puts a before b. Being stable, the sort leaves items that compare equal in
    // the order they arrived in.
    std::stable_sort(items.begin(), items.end(), [&](T* a, T* b) { return compare(a, b) < 0; });
    int32_t current = items.front()->GetDepth();
    int32_t number = 0;
    for (T* item : items)
    {
        const int32_t depth = item->GetDepth();
        // Only neighbours are compared, so the number rises at each change of depth along the
        // sorted list. Depths -3, -3, 4, 10 become 0, 0, 1, 2. If the comparison ranks something
        // above depth, a depth that returns later gets a new number: 0, 1, 0 becomes 0, 1, 2.
        if (depth != current)
        {
            current = depth;
            ++number;
        }
        item->SetDepth(number);
    }
}
}  // namespace

int32_t KiruTools::CalculateRaycastDepth(GameObject* gameObject)
{
    UIElement* own = dorvan::NullCheck(gameObject)->GetComponent<UIElement>();
    // A widget on the object itself answers alone, enabled or not. Its children are looked at only
    // when it has none.
    if (VornaEngine::Object::IsAlive(own))
        return own->GetRaycastDepth();
    dorvan::Array<UIElement*>* widgets = gameObject->GetComponentsInChildren<UIElement>(false);
    if (widgets == nullptr || widgets->Length() == 0)
        return 0;
    // Starting at the largest value lets the first enabled widget set the minimum: 2001 and 1003
    // give 1003. If widgets exist but none is enabled, INT_MAX is returned.
    int32_t depth = INT_MAX;
    for (int32_t i = 0; i < static_cast<int32_t>(widgets->Length()); ++i)
        if ((*widgets)[i]->GetEnabled())
            depth = std::min(depth, (*widgets)[i]->GetRaycastDepth());
    return depth;
}

int32_t KiruTools::CalculateNextDepth(GameObject* gameObject, bool ignoreChildrenWithColliders)
{
    dorvan::Array<UIElement*>* widgets = dorvan::NullCheck(gameObject)->GetComponentsInChildren<UIElement>(false);
    // One more than the highest depth (negative depths included), 0 when no widget counts.
    bool any = false;
    int32_t depth = INT32_MIN;
    const int32_t count = widgets == nullptr ? 0 : static_cast<int32_t>(widgets->Length());
    for (int32_t i = 0; i < count; ++i)
    {
        UIElement* w = (*widgets)[i];
        GameObject* owner = w->GetGameObject();
        // The owner test keeps the object's own widget in the count even when the object carries a
        // collider. Skipping applies per object, so a widget below a skipped one still counts
        // unless its own object has a collider.
        if (ignoreChildrenWithColliders && owner != gameObject &&
            (VornaEngine::Object::IsAlive(owner->GetComponent<VornaEngine::Collider>()) ||
             VornaEngine::Object::IsAlive(owner->GetComponent<VornaEngine::Collider2D>())))
            continue;
        depth = std::max(depth, w->GetDepth());
        any = true;
    }
    // Depths -5 and -2 give -1. The flag, not the value, tells whether a widget counted, since
    // INT32_MIN is itself a possible depth.
    return any ? static_cast<int32_t>(static_cast<uint32_t>(depth) + 1u) : 0;  // wraps as the managed sum does
}

void KiruTools::NormalizeWidgetDepths(dorvan::Array<UIElement*>* list)
{
    const int32_t n = static_cast<int32_t>(dorvan::NullCheck(list)->Length());
    // Sorting works on a copy, so the caller's array keeps its order and only the widgets' depths
    // change.
    std::vector<UIElement*> widgets;
    widgets.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        widgets.push_back((*list)[i]);
    RenumberDepths(widgets, &UIElement::FullCompareFunc);
}

void KiruTools::NormalizeWidgetDepths(GameObject* gameObject)
{
    NormalizeWidgetDepths(dorvan::NullCheck(gameObject)->GetComponentsInChildren<UIElement>(false));
}

int32_t KiruTools::AdjustDepth(GameObject* gameObject, int32_t adjustment)
{
    if (!VornaEngine::Object::IsAlive(gameObject))
        return 0;
    // The panel test comes first: an object with a panel shifts that panel and the panels nested
    // below it, inactive ones included, and leaves widget depths alone.
    if (VornaEngine::Object::IsAlive(gameObject->GetComponent<UIPanel>()))
    {
        for (UIPanel* panel : LiveItems(gameObject->GetComponentsInChildren<UIPanel>(true)))
            panel->SetDepth(panel->GetDepth() + adjustment);
        return 1;
    }
    UIPanel* owner = FindInParents<UIPanel>(gameObject);
    if (!VornaEngine::Object::IsAlive(owner))
        return 0;
    // The owner is the nearest panel on or above the object. Widgets below it that are linked to
    // another panel, or to none yet, are not shifted.
    for (UIElement* widget : LiveItems(gameObject->GetComponentsInChildren<UIElement>(true)))
        if (widget->panel == owner)
            widget->SetDepth(widget->GetDepth() + adjustment);
    return 2;
}

void KiruTools::BringForward(GameObject* gameObject)
{
    // A shift of 1000 passes neighbours whose depths are less than 1000 higher, and renumbering
    // then closes the gap. Panels at 0, 1, 2 with the first brought forward become 1000, 1, 2 and,
    // sorted by depth, end as 2, 0, 1. Result 0 changed nothing, so nothing is renumbered.
    const int32_t result = AdjustDepth(gameObject, 1000);
    if (result == 1)
        NormalizePanelDepths();
    else if (result == 2)
        NormalizeWidgetDepths();
}

void KiruTools::PushBack(GameObject* gameObject)
{
    // The mirror of BringForward: the negative depth lasts only until the renumbering, which
    // starts at 0 again.
    const int32_t result = AdjustDepth(gameObject, -1000);
    if (result == 1)
        NormalizePanelDepths();
    else if (result == 2)
        NormalizeWidgetDepths();
}

void KiruTools::NormalizeDepths()
{
    NormalizeWidgetDepths();
    NormalizePanelDepths();
}

void KiruTools::NormalizeWidgetDepths()
{
    // One list and one counter serve all the widgets found, so the numbers run on from panel to
    // panel instead of restarting in each.
    std::vector<UIElement*> widgets = LiveItems(VornaEngine::Object::FindObjectsOfType<UIElement>());
    RenumberDepths(widgets, &UIElement::FullCompareFunc);
}

void KiruTools::NormalizePanelDepths()
{
    // Panels are counted apart from widgets, so a panel and a widget may hold the same number.
    std::vector<UIPanel*> panels = LiveItems(VornaEngine::Object::FindObjectsOfType<UIPanel>());
    RenumberDepths(panels, &UIPanel::CompareFunc);
}
}  // namespace Kiru
