/*
 * Connects object-reference animation curves to a sprite renderer's sprite through one shared heap
 * instance. Register creates and publishes it, Unregister withdraws and deletes it, and in between
 * the value methods work on the bound renderer directly.
 */
#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"

#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Player/Modules/GenericBinding.h"

#include <cstring>

namespace
{
SpriteRendererAnimationBinding* s_Binding = nullptr;
}

void SpriteRendererAnimationBinding::Register()
{
    // Repeated calls reuse the existing instance, so registering twice does not allocate twice.
    if (s_Binding == nullptr)
        s_Binding = new SpriteRendererAnimationBinding();
    AnimationBindings::RegisterBinding(SpriteRenderer::kClassID, kBindingIndex, s_Binding);
}

void SpriteRendererAnimationBinding::Unregister()
{
    // The slot is cleared only while it holds this instance; a binding that replaced it stays
    // registered.
    if (AnimationBindings::GetBinding(kBindingIndex) == s_Binding)
        AnimationBindings::UnregisterBinding(kBindingIndex);
    delete s_Binding;
    // Resetting the pointer lets a later Register build a new instance.
    s_Binding = nullptr;
}

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundTarget& bound, int32_t instanceID) const
{
    static_cast<SpriteRenderer*>(bound.targetObject)->SetSprite(PPtr<Sprite>(instanceID));
}

int32_t SpriteRendererAnimationBinding::GetPPtrValue(const BoundTarget& bound) const
{
    return static_cast<SpriteRenderer*>(bound.targetObject)->GetSprite().GetInstanceID();
}

bool SpriteRendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                                     GenericBinding& binding) const
{
    if (!isObjectReference || attribute == nullptr || std::strcmp(attribute, "m_Sprite") != 0)
        return false;
    binding.attribute = 0;
    return true;
}
