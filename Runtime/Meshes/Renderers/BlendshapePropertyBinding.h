#pragma once

// How animation clips drive a skinned mesh renderer's blend-shape weights: the attribute
// "blendShape.<channel name>" names a channel of the renderer's mesh by the CRC-32 of the name. One
// instance is registered for class 137 while the SkinnedMeshRenderer class is initialised.

#include "Runtime/Player/Modules/AnimationBindings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// CRC-32 (reflected, initial value and final inversion all ones), the hash of blend-shape channel names.
uint32_t ComputeBlendShapeNameHash(const char* text, size_t length);

class BlendshapePropertyBinding final : public IAnimationBinding
{
public:
    static constexpr int kBindingIndex = 20;

    static void Register();
    static void Unregister();

    // The renderer's weight at the bound channel.
    float GetFloatValue(const BoundTarget& bound) const override;
    void SetFloatValue(const BoundTarget& bound, float value) const override;
    void SetPPtrValue(const BoundTarget&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundTarget&) const override { return 0; }
    // "blendShape." and a name on a float curve: the attribute becomes the name's hash.
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& binding) const override;
    // The index of the mesh's first channel with the binding's hash, as a float value.
    int BindValue(Object& target, const GenericBinding& binding, BoundTarget& bound) const override;
    std::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const override;
    std::string CurveAttributeToSerializedPropertyPath(const BoundTarget& bound) const override;
};
