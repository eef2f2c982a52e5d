#pragma once

// How animation clips swap a sprite renderer's sprite: the one attribute is "m_Sprite" on an
// object-reference curve. One instance is registered for class 212 while the SpriteRenderer class is
// initialised.

#include "Runtime/Player/Modules/AnimationBindings.h"

class SpriteRendererAnimationBinding final : public IAnimationBinding
{
public:
    static constexpr int kBindingIndex = 23;
    // The class of the referenced objects: Sprite.
    static constexpr int kBoundValueType = 213;

    static void Register();
    static void Unregister();

    // No float attributes.
    float GetFloatValue(const BoundTarget&) const override { return 0.0f; }
    void SetFloatValue(const BoundTarget&, float) const override {}
    // SpriteRenderer::SetSprite with the referenced object.
    void SetPPtrValue(const BoundTarget& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundTarget& bound) const override;
    // True exactly for "m_Sprite" on an object-reference curve, whose attribute becomes 0; any other
    // text leaves the binding record as it is.
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override;
    int BindValue(Object&, const GenericBinding&, BoundTarget&) const override { return kBoundValueType; }
};
