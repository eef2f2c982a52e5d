/*
 * Lets animation curves read and replace a sprite renderer's sprite by instance ID.
 * GenerateBinding filters the attribute text and fills in the record, while SetPPtrValue and
 * GetPPtrValue go straight to the renderer held in the bound target.
 */
#include "Runtime/Meshes/Renderers/SpriteRendererAnimationBinding.h"

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Player/Modules/GenericBinding.h"

#include <cstring>

namespace
{
SpriteRendererAnimationBinding* gSpriteRendererBinding = nullptr;
}

void SpriteRendererAnimationBinding::Register()
{
    AnimationBindings::RegisterSingleBinding(SpriteRenderer::kClassID, gSpriteRendererBinding);
}

void SpriteRendererAnimationBinding::Unregister()
{
    AnimationBindings::UnregisterSingleBinding(gSpriteRendererBinding);
}

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundTarget& bound, int32_t instanceID) const
{
    // The cast is unchecked, so the target has to be a SpriteRenderer, as registration under that
    // class ID implies. Setting the current sprite again changes nothing.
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
