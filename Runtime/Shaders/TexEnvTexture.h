#pragma once

#include "Runtime/Graphics/Texture.h"

// The texture type that the grab-pass hooks of the shader passes (Runtime/Shaders/Prismel/PrismelPass.h)
// name. It adds nothing to Texture: it stands only in those signatures.
class TexEnvTexture : public Texture
{
public:
    using Texture::Texture;
};
