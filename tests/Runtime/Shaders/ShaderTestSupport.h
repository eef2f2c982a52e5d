#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Shaders/TexEnvTexture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

// A texture that is only its id, dimension and size.
class FakeTexture : public TexEnvTexture
{
public:
    FakeTexture(TextureID id, int dimension, int width = 4, int height = 2)
        : m_ID(id), m_Dimension(dimension), m_Width(width), m_Height(height)
    {
    }
    TextureID GetTextureID() const override { return m_ID; }
    int GetDimension() const override { return m_Dimension; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    float GetTexelSizeX() const override { return 1.0f / float(m_Width); }
    float GetTexelSizeY() const override { return 1.0f / float(m_Height); }

private:
    TextureID m_ID;
    int m_Dimension;
    int m_Width;
    int m_Height;
};

// The device's default texture of a dimension is 100 + the dimension code.
inline TextureID FakeBuiltinTexture(int dimension)
{
    return TextureID(100 + dimension);
}

// A recording device as the current device, the fake default textures, and fresh global shader state.
class ShaderStateTest : public ::testing::Test
{
protected:
    ShaderStateTest() { Prismel::CleanupGlobalState(); }
    ~ShaderStateTest() override { Prismel::CleanupGlobalState(); }

    RecordingGfxDevice device;
    ScopedInstall<GfxDevice> installDevice{gGfxDevice, &device};
    ScopedInstall<BuiltinTextureLookup> installTextures{gBuiltinTextureByDimension, &FakeBuiltinTexture};
};
