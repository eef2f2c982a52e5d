// KiruTools' depth arithmetic over widgets.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/Tools/KiruTools.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Kiru
{
int32_t KiruTools::CalculateRaycastDepth(GameObject* gameObject)
{
    UIElement* own = dorvan::NullCheck(gameObject)->GetComponent<UIElement>();
    if (VornaEngine::Object::IsAlive(own))
        return own->GetRaycastDepth();
    dorvan::Array<UIElement*>* widgets = gameObject->GetComponentsInChildren<UIElement>(false);
    if (widgets == nullptr || widgets->Length() == 0)
        return 0;
    int32_t depth = INT_MAX;
    for (int32_t i = 0; i < static_cast<int32_t>(widgets->Length()); ++i)
        if ((*widgets)[i]->GetEnabled())
            depth = std::min(depth, (*widgets)[i]->GetRaycastDepth());
    return depth;
}

int32_t KiruTools::CalculateNextDepth(GameObject* gameObject, bool ignoreChildrenWithColliders)
{
    dorvan::Array<UIElement*>* widgets = dorvan::NullCheck(gameObject)->GetComponentsInChildren<UIElement>(false);
    int32_t depth = -1;
    const int32_t count = widgets == nullptr ? 0 : static_cast<int32_t>(widgets->Length());
    for (int32_t i = 0; i < count; ++i)
    {
        UIElement* w = (*widgets)[i];
        GameObject* owner = w->GetGameObject();
        if (ignoreChildrenWithColliders && owner != gameObject &&
            (VornaEngine::Object::IsAlive(owner->GetComponent<VornaEngine::Collider>()) ||
             VornaEngine::Object::IsAlive(owner->GetComponent<VornaEngine::Collider2D>())))
            continue;
        depth = std::max(depth, w->GetDepth());
    }
    return depth + 1;
}

void KiruTools::NormalizeWidgetDepths(dorvan::Array<UIElement*>* list)
{
    const int32_t n = static_cast<int32_t>(dorvan::NullCheck(list)->Length());
    if (n == 0)
        return;
    std::vector<UIElement*> sorted;
    sorted.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        sorted.push_back((*list)[i]);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](UIElement* a, UIElement* b) { return UIElement::FullCompareFunc(a, b) < 0; });
    int32_t current = sorted.front()->GetDepth();
    int32_t number = 0;
    for (UIElement* w : sorted)
    {
        const int32_t depth = w->GetDepth();
        if (depth != current)
        {
            current = depth;
            ++number;
        }
        w->SetDepth(number);
    }
}

void KiruTools::NormalizeWidgetDepths(GameObject* gameObject)
{
    NormalizeWidgetDepths(dorvan::NullCheck(gameObject)->GetComponentsInChildren<UIElement>(false));
}
}  // namespace Kiru
