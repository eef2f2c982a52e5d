#pragma once

// The entries of an array the engine hands back that are still alive engine objects (null entries and
// destroyed objects left out), for the KiruTools loops that change what they find.

#include "Scripts/Engine/Objects/EngineObject.h"

#include <vector>

namespace Kiru
{
template<class T>
std::vector<T*> LiveItems(dorvan::Array<T*>* array)
{
    std::vector<T*> items;
    if (array != nullptr)
        for (size_t i = 0; i < array->Length(); ++i)
            if (VornaEngine::Object::IsAlive((*array)[i]))
                items.push_back((*array)[i]);
    return items;
}
}  // namespace Kiru
