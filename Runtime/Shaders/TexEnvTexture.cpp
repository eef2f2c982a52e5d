/*
 * Keeps the list of environments that show a texture and pushes UV scale and mip bias changes to
 * them. Each environment stores its own index in that list, so removal needs no search.
 */
#include "Runtime/Shaders/TexEnvTexture.h"

#include "Runtime/Shaders/TexEnv.h"

TexEnvTexture::~TexEnvTexture()
{
    // Taking the back entry each time means no other entry has to move.
    while (!m_MaterialUsers.empty())
        RemoveMaterialUser(*m_MaterialUsers.back());
}

void TexEnvTexture::SetUVScale(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
    for (Prismel::TexEnv* user : m_MaterialUsers)
        user->SetScale(x, y);
}

void TexEnvTexture::SetMipBias(float bias)
{
    m_MipBias = bias;
    for (Prismel::TexEnv* user : m_MaterialUsers)
        user->SetMipBias(bias);
}

void TexEnvTexture::AddMaterialUser(Prismel::TexEnv& environment)
{
    environment.m_Texture = this;
    environment.m_UserIndex = m_MaterialUsers.size();
    m_MaterialUsers.push_back(&environment);
}

void TexEnvTexture::RemoveMaterialUser(Prismel::TexEnv& environment)
{
    const size_t index = environment.m_UserIndex;
    if (environment.m_Texture != this || index >= m_MaterialUsers.size() || m_MaterialUsers[index] != &environment)
        return;
    // Removing index 1 of 4 puts entry 3 into place 1, so its stored index must become 1 too.
    Prismel::TexEnv* last = m_MaterialUsers.back();
    m_MaterialUsers[index] = last;
    last->m_UserIndex = index;
    m_MaterialUsers.pop_back();
    environment.m_Texture = nullptr;
    environment.m_UserIndex = 0;
}
