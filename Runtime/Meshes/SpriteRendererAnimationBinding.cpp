#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"

#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"

#include <cstring>

namespace
{
SpriteRendererAnimationBinding* s_Binding = nullptr;
}

void SpriteRendererAnimationBinding::Register()
{
    if (s_Binding == nullptr)
        s_Binding = new SpriteRendererAnimationBinding();
    AnimationBindings::RegisterBinding(SpriteRenderer::kClassID, kBindingIndex, s_Binding);
}

void SpriteRendererAnimationBinding::Unregister()
{
    if (AnimationBindings::GetBinding(kBindingIndex) == s_Binding)
        AnimationBindings::UnregisterBinding(kBindingIndex);
    delete s_Binding;
    s_Binding = nullptr;
}

void SpriteRendererAnimationBinding::SetPPtrValue(Object& target, int32_t instanceID) const
{
    static_cast<SpriteRenderer&>(target).SetSprite(PPtr<Sprite>(instanceID));
}

int32_t SpriteRendererAnimationBinding::GetPPtrValue(Object& target) const
{
    return static_cast<SpriteRenderer&>(target).GetSprite().GetInstanceID();
}

bool SpriteRendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReference,
                                                     GenericBinding&) const
{
    return isObjectReference && attribute != nullptr && std::strcmp(attribute, "m_Sprite") == 0;
}
