#pragma once
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"

#include <cstdint>
#include <unordered_map>

// The map from the engine's texture ids to the GL texture names of one GL context (held by the
// context's ContextStateGLES). 0 means none.
class TextureIdMapGLES
{
public:
    uint32_t Get(TextureID texture) const;
    void Set(TextureID texture, uint32_t name);
    void Remove(TextureID texture);
    // The GL name of the texture, generated and recorded when it has none yet.
    uint32_t GetOrCreate(TextureID texture);
    // Forgets every name without deleting it (a lost context).
    void ForgetAll() { m_Names.clear(); }
    size_t GetCount() const { return m_Names.size(); }

private:
    std::unordered_map<TextureID, uint32_t> m_Names;
};
