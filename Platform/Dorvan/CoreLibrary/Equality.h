#pragma once

// Default equality and hashing of the collections: strings by content, other references by
// identity, values by their bytes' meaning (operator==).

#include "Platform/Dorvan/CoreLibrary/Strings.h"

#include <functional>
#include <type_traits>

namespace dorvan
{
template<class T>
bool DefaultEquals(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, String*> || std::is_same_v<T, const String*>)
        return StringEquals(a, b);
    else
        return a == b;
}

template<class T>
int32_t DefaultHash(const T& value)
{
    if constexpr (std::is_same_v<T, String*> || std::is_same_v<T, const String*>)
        return StringHash(value);
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<int32_t>(std::hash<const void*>()(value));
    else
        return static_cast<int32_t>(std::hash<T>()(value));
}
}  // namespace dorvan
