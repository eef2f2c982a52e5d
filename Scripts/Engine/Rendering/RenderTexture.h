#pragma once

#include "Scripts/Engine/Sprites/Sprite.h"

namespace VornaEngine
{
// A texture that cameras render into; scripts receive it from a camera's target texture.
class RenderTexture : public Texture
{
    DORVAN_CLASS(RenderTexture)
};
}  // namespace VornaEngine
