#pragma once

#include "Runtime/Graphics/GfxDeviceTypes.h"

#include <cstddef>
#include <vector>

namespace Prismel
{
    class TexEnv;
}

// What a texture environment reads of the texture it shows, and the texture's list of environments
// that show it: when the texture's UV scale or mip bias changes, every such environment takes the new
// value. Textures implement the queries.
class TexEnvTexture
{
public:
    virtual ~TexEnvTexture();

    virtual TextureID GetTextureID() const = 0;
    // A dimension code of Runtime/Shaders/TexEnv.h (2 = 2D, 4 = cube map ...).
    virtual int GetDimension() const = 0;
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    // 1 / width and 1 / height.
    virtual float GetTexelSizeX() const = 0;
    virtual float GetTexelSizeY() const = 0;
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetMipBias() const { return m_MipBias; }

    // Pass the change on to every environment that shows this texture.
    void SetUVScale(float x, float y);
    void SetMipBias(float bias);

    // Appends the environment and records this texture and its position in it.
    void AddMaterialUser(Prismel::TexEnv& environment);
    // Moves the last entry into the freed place; the removed environment forgets this texture.
    void RemoveMaterialUser(Prismel::TexEnv& environment);
    size_t GetMaterialUserCount() const { return m_MaterialUsers.size(); }

private:
    std::vector<Prismel::TexEnv*> m_MaterialUsers;
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_MipBias = 0.0f;
};
