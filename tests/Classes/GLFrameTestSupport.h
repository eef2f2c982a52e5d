#pragma once

// A frame test that draws on Mesa: a headless OpenGL ES context of the parameter's version with its device
// installed, a square window of kSize pixels, the render buffer manager and default quality settings; pixels
// are read back from the window. Built-in shaders come from the sample bundle's description, as the bundle
// builder writes them.

#include "tests/Classes/HeadlessGLTest.h"
#include "tests/Runtime/Camera/Rendering/RenderLoops/FrameTestSupport.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "tests/support/GLTestSupport.h"
#include "VornaTestPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class GLFrameTest : public HeadlessGLTest<FrameTest>
{
protected:
    static constexpr int kSize = 32;

    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenGL(kSize));
        CreateRenderBufferManager();
        QualitySettings& quality = *Produce<QualitySettings>();
        quality.ResetToDefaults();
        SetManagerInContext(kQualitySettings, &quality);
        m_Quality = &quality.m_QualitySettings[static_cast<size_t>(quality.m_CurrentQuality)];
    }
    void TearDown() override
    {
        if (m_Mapper != nullptr)
        {
            SetManagerInContext(kScriptMapper, nullptr);
            DestroySingleObject(m_Mapper);
            m_Mapper = nullptr;
        }
        ReleaseRenderBufferManager();
        TearDownScene();
        FrameTest::TearDown();
        AfterSceneTornDown();
        CloseGL();
    }
    // What a fixture releases before the scene is torn down, and after it, while the device still exists.
    virtual void TearDownScene() {}
    virtual void AfterSceneTornDown() {}

    // The current quality level's settings.
    QualitySetting& Quality() { return *m_Quality; }

    // Each (file name, shader name) of the built-in resource file, as the sample bundle's description holds it,
    // mapped by its shader name in a script mapper made for the test.
    void InstallBuiltinShaders(std::initializer_list<std::pair<const char*, const char*>> builtins)
    {
        std::ifstream file(VORNA_SOURCE_DIR "/tools/databuilder/samples/sample.json");
        const nlohmann::json description = nlohmann::json::parse(file);
        if (m_Mapper == nullptr)
        {
            m_Mapper = Produce<ScriptMapper>();
            SetManagerInContext(kScriptMapper, m_Mapper);
        }
        for (const auto& [fileName, shaderName] : builtins)
        {
            SCOPED_TRACE(fileName);
            bool found = false;
            for (const nlohmann::json& builtin : description["builtins"])
            {
                if (builtin["name"] != fileName)
                    continue;
                std::string text;
                for (const nlohmann::json& line : builtin["fields"]["m_Script"])
                    text += line.get<std::string>() + "\n";
                Shader* shader = NewShader(text);
                ASSERT_TRUE(shader->IsSupported()) << reports.Text();
                m_Mapper->AddShader(shader, shaderName);
                found = true;
            }
            ASSERT_TRUE(found);
        }
    }

private:
    QualitySetting* m_Quality = nullptr;
    ScriptMapper* m_Mapper = nullptr;
};
