#pragma once

// Set-if-changed: every serialized UI property setter stores through these and marks dependent state
// dirty only when they answer true.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Objects/EngineObject.h"

#include <cmath>
#include <type_traits>

namespace VornaEngine::UI
{
struct PropertySetter
{
    // Exact comparison of each component, so a NaN component always counts as a change.
    static bool SetColor(Color& field, Color value)
    {
        if (field.r == value.r && field.g == value.g && field.b == value.b && field.a == value.a)
            return false;
        field = value;
        return true;
    }

    // The value type's own equality: for floats NaN equals NaN.
    template<class T>
    static bool SetValue(T& field, T value)
    {
        bool equal;
        if constexpr (std::is_floating_point_v<T>)
            equal = field == value || (std::isnan(field) && std::isnan(value));
        else
            equal = field == value;
        if (equal)
            return false;
        field = value;
        return true;
    }

    // Both null: unchanged; current null: changed; else the current object's equality with the new one
    // (for engine objects the engine's comparison).
    template<class T>
    static bool SetReference(T*& field, T* value)
    {
        if (field == nullptr && value == nullptr)
            return false;
        if (field != nullptr)
        {
            bool equal;
            if constexpr (std::is_base_of_v<VornaEngine::Object, T>)
                equal = field->Equals(value);
            else
                equal = field == value;
            if (equal)
                return false;
        }
        field = value;
        return true;
    }
};
}  // namespace VornaEngine::UI
