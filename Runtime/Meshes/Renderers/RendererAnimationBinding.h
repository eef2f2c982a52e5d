#pragma once

// How animation clips swap the material in one slot of a renderer's material list: object-reference
// curves named "m_Materials.Array.data[N]", whose attribute and bound index are the slot N. One
// instance is registered for class 25 (every renderer) while the Renderer class is initialised.

#include "Runtime/Player/Modules/AnimationBindings.h"

class RendererAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr int kBindingIndex = 21;
    // The class of the referenced objects: Material.
    static constexpr int kBoundValueType = 21;

    static void Register();
    static void Unregister();

    // No float attributes.
    float GetFloatValue(const BoundTarget&) const override { return 0.0f; }
    void SetFloatValue(const BoundTarget&, float) const override {}
    // A slot outside the renderer's material list writes nothing and reads 0.
    void SetPPtrValue(const BoundTarget& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundTarget& bound) const override;
    // "m_Materials.Array.data[" N "]" on an object-reference curve, N read as atol reads it; N = -1 is
    // refused.
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override;
    // The bound index is the slot; every renderer binds.
    int BindValue(Object& target, const GenericBinding& binding, BoundTarget& bound) const override;
};
