/*
 * Pairs engine texture ids with GL texture names: GetOrCreate generates a name only when Get
 * yields 0, and Remove drops the pair without deleting the GL texture.
 */
#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"

#include <GLES2/gl2.h>

uint32_t TextureIdMapGLES::Get(TextureID texture) const
{
    const auto found = m_Names.find(texture);
    return found != m_Names.end() ? found->second : 0;
}

void TextureIdMapGLES::Set(TextureID texture, uint32_t name) { m_Names[texture] = name; }

void TextureIdMapGLES::Remove(TextureID texture) { m_Names.erase(texture); }

uint32_t TextureIdMapGLES::GetOrCreate(TextureID texture)
{
    uint32_t name = Get(texture);
    if (name == 0)
    {
        glGenTextures(1, &name);
        Set(texture, name);
    }
    return name;
}
