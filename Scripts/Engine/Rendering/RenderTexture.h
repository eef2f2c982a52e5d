#pragma once

#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"

namespace VornaEngine
{
// A texture that cameras render into; scripts receive it from a camera's target texture.
class RenderTexture : public Texture
{
    DORVAN_CLASS(RenderTexture)
public:
    // The render texture's size as stored.
    int32_t get_width() override;
    int32_t get_height() override;

    static int32_t Internal_GetWidth(RenderTexture* texture);
    static int32_t Internal_GetHeight(RenderTexture* texture);
};
}  // namespace VornaEngine
