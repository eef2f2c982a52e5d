#pragma once

#include "Runtime/Animation/sorvik/AnimationSet.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/Modules/GenericBinding.h"

#include <cstdint>
#include <vector>

class AnimationClip;

namespace sorvik
{
    struct ControllerConstant;

    // A transform binding of the set: the hashed path and the attribute (1 position, 2 rotation, 3 scale).
    struct TransformBinding
    {
        uint32_t m_Path = 0;
        uint32_t m_Attribute = 0;
    };

    // The merged bindings of every clip a controller plays, with the animation set that maps them to each
    // clip's curves. Owned by the controller's allocator and shared read-only by its Animators.
    struct ControllerAnimationSet
    {
        uint64_t m_FloatBindingCount = 0;
        GenericBinding* m_FloatBindings = nullptr;
        uint64_t m_ReferenceBindingCount = 0;
        GenericBinding* m_ReferenceBindings = nullptr;
        // The leading transform bindings that some clip animates; the rest hold constant values.
        uint64_t m_AnimatedTransformCount = 0;
        uint64_t m_TransformBindingCount = 0;
        TransformBinding* m_TransformBindings = nullptr;
        uint64_t m_ConstantValueCount = 0;
        float* m_ConstantValues = nullptr;
        AnimationSet* m_AnimationSet = nullptr;
    };
    static_assert(sizeof(ControllerAnimationSet) == 80);

    // Null when the constant is null. Clips that do not resolve or have no muscle clip constant contribute
    // nothing.
    ControllerAnimationSet* BuildControllerAnimationSet(const ControllerConstant* constant, const std::vector<PPtr<AnimationClip>>& clips,
                                                        memory::Allocator& allocator);
    void DestroyControllerAnimationSet(ControllerAnimationSet* set, memory::Allocator& allocator);
}
