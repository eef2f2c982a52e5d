/*
 * Keeps a fixed table from binding index to a class ID and a binding object, and binds components
 * through it. Registering under an occupied index overwrites the entry, and unregistering resets
 * the pointer and the class ID together.
 */
#include "Runtime/Player/Modules/AnimationBindings.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"

namespace
{
struct Entry
{
    int classID = 0;
    IAnimationBinding* binding = nullptr;
};
Entry gBindings[AnimationBindings::kBindingCount];

bool IsValidIndex(int bindingIndex)
{
    // With 25 entries, 0 to 24 pass; 25 and -1 are refused.
    return bindingIndex >= 0 && bindingIndex < AnimationBindings::kBindingCount;
}
}  // namespace

namespace AnimationBindings
{
void RegisterBinding(int classID, int bindingIndex, IAnimationBinding* binding)
{
    if (IsValidIndex(bindingIndex))
        gBindings[bindingIndex] = Entry{classID, binding};
}

void UnregisterBinding(int bindingIndex)
{
    if (IsValidIndex(bindingIndex))
        gBindings[bindingIndex] = Entry{};
}

IAnimationBinding* GetBinding(int bindingIndex)
{
    return IsValidIndex(bindingIndex) ? gBindings[bindingIndex].binding : nullptr;
}

int GetBindingClassID(int bindingIndex)
{
    return IsValidIndex(bindingIndex) ? gBindings[bindingIndex].classID : 0;
}

int BindCustomValue(int bindingIndex, Object& component, const GenericBinding& binding, BoundTarget& bound)
{
    IAnimationBinding* custom = GetBinding(bindingIndex);
    // The null test must come first: GetBinding also gives null for an index out of range, so the
    // direct table access after it stays within bounds.
    if (custom == nullptr || !IsDerivedFromClassID(component.GetClassID(), gBindings[bindingIndex].classID))
        return IAnimationBinding::kNotBound;
    BoundTarget candidate;
    candidate.bindType = bindingIndex;
    candidate.customBinding = custom;
    candidate.targetObject = &component;
    // BindValue gets a local record with these fields already set, so whatever it writes before
    // refusing never reaches the caller.
    const int type = custom->BindValue(component, binding, candidate);
    if (type != IAnimationBinding::kNotBound)
        bound = candidate;
    return type;
}
}  // namespace AnimationBindings
