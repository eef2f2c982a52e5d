/*
 * Adds the texture classes and Sprite to the class registry, with Texture ahead of the more
 * specific kinds, and then installs the graphics hooks, so a single call sets up both.
 */
#include "Runtime/Graphics/GraphicsHooks.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture3D.h"

void RegisterTextureClasses()
{
    Texture::AddToClassRegistry();
    Texture2D::AddToClassRegistry();
    Cubemap::AddToClassRegistry();
    Texture3D::AddToClassRegistry();
    SparseTexture::AddToClassRegistry();
    RenderTexture::AddToClassRegistry();
    Sprite::AddToClassRegistry();
    // The quality settings and the device reset reach the textures through these.
    InstallGraphicsHooks();
}
