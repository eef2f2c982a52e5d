#pragma once

// How animation clips animate a script component: its only attribute is "m_Enabled", read and written
// as a float. One instance is registered for class 114 while the ScriptBehaviour class is initialised.

#include "Runtime/Player/Modules/AnimationBindings.h"

class ScriptBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    // The value type of the bound attribute: a boolean.
    static constexpr int kBoundValueType = 100001;
    static constexpr int kBindingIndex = 24;

    // Made and registered by the class initialisation; freed by its clean-up.
    static void Register();
    static void Unregister();

    // 1 while the behaviour is enabled, else 0.
    float GetFloatValue(const BoundTarget& bound) const override;
    // Enables the behaviour for a value outside [-0.001, 0.001], disables it otherwise.
    void SetFloatValue(const BoundTarget& bound, float value) const override;
    void SetPPtrValue(const BoundTarget&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundTarget&) const override { return 0; }
    // True exactly for "m_Enabled" on a curve that is not an object-reference curve; the binding record
    // is left as it is.
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override;
    int BindValue(Object&, const GenericBinding&, BoundTarget&) const override { return kBoundValueType; }
};
