#include "Runtime/Player/Modules/AnimationBindings.h"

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
}  // namespace AnimationBindings
