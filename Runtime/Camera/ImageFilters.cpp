/*
 * Keeps a camera's image filters in two lists, opaque and final, each sorted on insertion by the
 * behaviour's place among its components. Indices are looked up afresh at each insertion, and
 * existing entries are not sorted again.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Player/GameObject.h"

#include <algorithm>

namespace
{
// The behaviour's index among its game object's components; -1 when it is gone or not a component.
int ComponentIndexOf(int behaviourID)
{
    Component* component = PPtr<Component>::Resolve(behaviourID);
    GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    FilterList& list = filter.opaque ? m_OpaqueFilters : m_FinalFilters;
    const int index = ComponentIndexOf(filter.behaviourID);
    auto position = list.begin();
    // Runs to the end without stopping at the first match, so equal indices keep insertion order:
    // adding index 2 to 1, 2, 3 places it before the 3.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (ComponentIndexOf(it->behaviourID) <= index)
            position = it + 1;
    list.insert(position, filter);
}

void ImageFilters::RemoveImageFilter(int behaviourID, ImageFilter::Callback* callback)
{
    auto matches = [&](const ImageFilter& filter) {
        return filter.behaviourID == behaviourID && filter.callback == callback;
    };
    // The caller doesn't say which list holds the filter, so both are searched.
    std::erase_if(m_OpaqueFilters, matches);
    std::erase_if(m_FinalFilters, matches);
}

bool ImageFilters::HasOpaqueFilterTransformingToLDR() const
{
    return std::any_of(m_OpaqueFilters.begin(), m_OpaqueFilters.end(),
                       [](const ImageFilter& filter) { return filter.transformsToLDR; });
}
