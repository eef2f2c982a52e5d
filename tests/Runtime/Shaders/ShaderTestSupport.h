#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramFactory.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/SubProgram.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Whether the console shows a shader-support warning: "WARNING: Shader " and then the line, two prints.
inline bool PrintedShaderWarning(const ConsoleCapture& console, const std::string& line)
{
    const std::vector<std::string> lines = console.Lines();
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "WARNING: Shader " && lines[i + 1] == line)
            return true;
    return false;
}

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

// A GPU program that is its text; a text containing "unsupported" makes one the device cannot run.
class TextProgram : public GpuProgram
{
public:
    explicit TextProgram(std::string text) : text(std::move(text))
    {
        m_NotSupported = this->text.find("unsupported") != std::string::npos;
    }
    std::string text;
};

// Back ends that make TextPrograms.
class TextBackEnds : public GpuProgramBackEnds
{
public:
    GpuProgram* CreateGLESProgram(const char* source, GpuProgramOutput&) override { return new TextProgram(source); }
    GpuProgram* CreateMetalProgram(const char* source, GpuProgramOutput&) override { return new TextProgram(source); }
};

// The device's default texture of a dimension is 100 + the dimension code.
inline TextureID FakeBuiltinTexture(int dimension)
{
    return TextureID(100 + dimension);
}

// The recording device, destroying the sub-programs handed back to it as a real device does.
class ShaderTestDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void DestroySubProgram(Prismel::SubProgram* program) override
    {
        RecordingGfxDevice::DestroySubProgram(program);
        delete program;
    }
};

// A recording device as the current device, the fake default textures, and fresh global shader state.
class ShaderStateTest : public ::testing::Test
{
protected:
    ShaderStateTest() { Prismel::CleanupGlobalState(); }
    ~ShaderStateTest() override { Prismel::CleanupGlobalState(); }

    ShaderTestDevice device;
    ScopedGfxDevice installDevice{&device};
    ScopedInstall<BuiltinTextureLookup> installTextures{gBuiltinTextureByDimension, &FakeBuiltinTexture};
};

// An OpenGL ES 2.0 device whose programs are TextPrograms, the global shader state initialised, and the
// capabilities as they were restored afterwards.
class GlesShaderTest : public ShaderStateTest
{
protected:
    GlesShaderTest() { Prismel::InitializeGlobalState(); }
    ~GlesShaderTest() override { gGraphicsCaps = savedCaps; }

    GraphicsCaps savedCaps = gGraphicsCaps;
    TextBackEnds backEnds;
    ScopedInstall<GpuProgramBackEnds> installBackEnds{gGpuProgramBackEnds, &backEnds};
    ShaderTestDevice gles{kGfxRendererOpenGLES20};
    ScopedGfxDevice installGles{&gles};
};
