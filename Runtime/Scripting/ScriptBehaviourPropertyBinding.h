#pragma once

// How animation clips animate a script component: its only attribute is "m_Enabled", read and written
// as a float. The animation module's binding registry calls these operations for class 114.

#include <cstdint>

class Object;

class ScriptBehaviourPropertyBinding
{
public:
    // The value type of the bound attribute: a boolean.
    static constexpr int kBoundValueType = 100001;
    static constexpr int kBindingIndex = 24;

    // 1 while the behaviour is enabled, else 0.
    float GetFloatValue(Object& target) const;
    // Enables the behaviour for a value outside (-0.001, 0.001), disables it otherwise.
    void SetFloatValue(Object& target, float value) const;
    void SetPPtrValue(Object& target, int32_t instanceID) const {}
    int32_t GetPPtrValue(Object& target) const { return 0; }
    // True exactly for "m_Enabled" on a curve that is not an object-reference curve.
    bool GenerateBinding(const char* attribute, bool isObjectReference) const;
    int BindValue() const { return kBoundValueType; }
};
