#pragma once

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "tests/support/ObjectTestSupport.h"
#include "tests/support/RecordingGfxDevice.h"

#include <string>
#include <vector>

// The object model with the texture classes registered, a recording device as the current device, and
// the capabilities and texture quality state restored after each test.
class TextureTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        RegisterTextureClasses();
        InitializeEngineClasses();
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextureSupport = 2;
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        gGraphicsCaps = m_SavedCaps;
        Texture::SetMasterTextureLimit(0, false);
        Texture::SetAnisotropicMode(1, true);
    }

    // The argument texts of every recorded call of that name, in order.
    std::vector<std::string> CallsNamed(const std::string& name) const
    {
        std::vector<std::string> arguments;
        for (const RecordingGfxDevice::Call& call : device.GetCalls())
            if (call.name == name)
                arguments.push_back(call.arguments);
        return arguments;
    }

    RecordingGfxDevice device;
    ScopedGfxDevice installDevice{&device};

private:
    GraphicsCaps m_SavedCaps;
};
