#include "Runtime/GfxDevice/GLES/TextureIdMapGLES.h"

#include <GLES2/gl2.h>
#include <unordered_map>

namespace
{
std::unordered_map<TextureID, uint32_t>& Names()
{
    static std::unordered_map<TextureID, uint32_t> names;
    return names;
}
} // namespace

uint32_t GetGLTextureName(TextureID texture)
{
    const auto found = Names().find(texture);
    return found != Names().end() ? found->second : 0;
}

void SetGLTextureName(TextureID texture, uint32_t name) { Names()[texture] = name; }

void RemoveGLTextureName(TextureID texture) { Names().erase(texture); }

uint32_t GetOrCreateGLTextureName(TextureID texture)
{
    uint32_t name = GetGLTextureName(texture);
    if (name == 0)
    {
        glGenTextures(1, &name);
        SetGLTextureName(texture, name);
    }
    return name;
}

void ForgetAllGLTextureNames() { Names().clear(); }
