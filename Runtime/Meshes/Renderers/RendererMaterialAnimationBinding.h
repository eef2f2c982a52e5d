#pragma once

// How animation clips animate shader property values of the materials a renderer draws with: float
// curves named "material." + property, or "material." + property + "." + one of r g b a x y z w for a
// single component of a colour or a vector. Values are written into the renderer's own property
// block, never into a shared material, so one renderer's animation leaves the others alone. One
// instance is registered for class 25 (every renderer) while the Renderer class is initialised.
//
// The attribute word: bits 0-27 the property name's HashPropertyName, bits 28-29 the component, bits
// 30-31 the kind. The bound index is the same word with bits 0-27 replaced by the interned property id.

#include "Runtime/Player/Modules/AnimationBindings.h"

class RendererMaterialAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr int kBindingIndex = 22;

    enum Kind : uint32_t
    {
        kVectorComponent = 0,
        kColorComponent = 1,
        kFloat = 2,
    };
    static constexpr uint32_t kPropertyMask = 0x0FFFFFFF;
    static constexpr int kComponentShift = 28;
    static constexpr int kKindShift = 30;

    static void Register();
    static void Unregister();

    // The renderer's property block first, then the first of its materials that has the property;
    // 0 when neither has it.
    float GetFloatValue(const BoundTarget& bound) const override;
    // Into the renderer's property block (made on first use), then the block's hash is refreshed.
    void SetFloatValue(const BoundTarget& bound, float value) const override;
    // No object-reference attributes.
    void SetPPtrValue(const BoundTarget&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundTarget&) const override { return 0; }
    // Float curves only; interns the property name so that BindValue can find it from its hash.
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override;
    // Always a float; a property name that nothing interned binds to no property, which reads 0 and
    // writes nothing.
    int BindValue(Object& target, const GenericBinding& binding, BoundTarget& bound) const override;
};
