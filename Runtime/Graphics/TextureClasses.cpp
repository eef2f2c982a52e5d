/*
 * Adds Texture, Texture2D and Cubemap to the class registry, in that order.
 */
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"

void RegisterTextureClasses()
{
    Texture::AddToClassRegistry();
    Texture2D::AddToClassRegistry();
    Cubemap::AddToClassRegistry();
}
