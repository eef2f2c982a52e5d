#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Graphics/Texture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

// A texture that is only its id, dimension and size.
class FakeTexture : public Texture
{
public:
    FakeTexture(TextureID id, int dimension, int width = 4, int height = 2)
        : Texture(kMemTexture), m_Dimension(dimension), m_Width(width), m_Height(height)
    {
        FreeTextureHandle(m_TexID);
        m_TexID = id;
        SetTexelSize(1.0f / float(width), 1.0f / float(height));
    }
    int GetDimension() const override { return m_Dimension; }
    bool CopyPixelsToImage(const ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void UnloadFromDevice(bool) override {}
    void UploadToDevice() override {}

private:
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
