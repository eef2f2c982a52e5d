#pragma once

// Shader and material objects in a fresh object model with a data folder, an OpenGL ES 2.0 recording
// device whose programs are their texts, and the shader system's state made and freed around each test.

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <string>
#include <vector>

// A program whose text holds "glsl" is of the GLSL kind, bound through the vertex stage.
class KindedProgram : public TextProgram
{
public:
    explicit KindedProgram(std::string source) : TextProgram(std::move(source))
    {
        if (text.find("glsl") != std::string::npos)
            m_Kind = kKindGLSL;
    }
};

class KindedBackEnds : public GpuProgramBackEnds
{
public:
    GpuProgram* CreateGLESProgram(const char* source, GpuProgramOutput&) override { return new KindedProgram(source); }
    GpuProgram* CreateMetalProgram(const char* source, GpuProgramOutput&) override { return new KindedProgram(source); }
};

class ShaderAssetTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        Prismel::CleanupGlobalState();
        DataFolderTest::SetUp();
        OpenDataFolder(folder.Path());
        Prismel::InitializeGlobalState();
        CreateBuiltinResourceManager();
        reports.Clear();
    }
    void TearDown() override
    {
        std::vector<Object*> live;
        FindObjectsOfClass(kClassIDObject, &live, false);
        for (Object* object : live)
            DestroySingleObject(object);
        ShaderSystem::Cleanup();
        DestroyBuiltinResourceManager();
        DataFolderTest::TearDown();
        gGraphicsCaps = savedCaps;
    }
    void RegisterLaterSubsystemClasses() override
    {
        RegisterGlobalManagerStandIns<13, 11, 116, 30, 55, 149, 155, 126, 19>();
        RegisterLevelManagerStandIns<29, 104, 127, 157, 196>();
        RegisterTextureClasses();
        RegisterShaderClasses();
    }

    // A shader built from text as a load would build it.
    Shader* NewShader(const std::string& text)
    {
        Shader* shader = Produce<Shader>();
        shader->SetScriptText(text);
        shader->PostLoad(0);
        return shader;
    }
    // The error shader: one pass with a vertex and a fragment program.
    Shader* MakeErrorShader()
    {
        Shader* error = NewShader(R"(Shader "Hidden/Error" { SubShader { Pass {
            Program "vp" { SubProgram "gles " { "!!GLESerror vertex" } }
            Program "fp" { SubProgram "gles " { "!!GLESerror fragment" } } } } })");
        Shader::SetErrorShader(error);
        return error;
    }
    ScriptMapper& InstallScriptMapper()
    {
        ScriptMapper* mapper = Produce<ScriptMapper>();
        SetManagerInContext(kScriptMapper, mapper);
        return *mapper;
    }
    // Writes the objects under path IDs 1, 2 ... of "sharedassets0.assets" with the engine's writer,
    // destroys them and answers their new instance IDs, loaded back through the persistent manager.
    std::vector<int> WriteAndReload(const std::vector<Object*>& objects)
    {
        SerializedFileWriter writer("sharedassets0.assets");
        for (size_t i = 0; i < objects.size(); ++i)
            writer.SetReferenceTarget(objects[i]->GetInstanceID(), "sharedassets0.assets", int32_t(i + 1));
        for (size_t i = 0; i < objects.size(); ++i)
            writer.AddObject(int32_t(i + 1), *objects[i]);
        EXPECT_TRUE(writer.WriteToFile(folder.PathTo("sharedassets0.assets")));
        for (Object* object : objects)
            DestroySingleObject(object);
        std::vector<int> ids;
        for (size_t i = 0; i < objects.size(); ++i)
            ids.push_back(GetPersistentManager()->PathAndLocalIDToInstanceID("sharedassets0.assets", int32_t(i + 1)));
        return ids;
    }
    // The bytes the writer gives for one object.
    std::vector<uint8_t> WrittenBytes(Object& object)
    {
        SerializedFileWriter writer("sharedassets0.assets");
        writer.SetReferenceTarget(object.GetInstanceID(), "sharedassets0.assets", 1);
        writer.AddObject(1, object);
        return writer.Write();
    }

    TemporaryFolder folder;
    GraphicsCaps savedCaps = gGraphicsCaps;
    KindedBackEnds backEnds;
    ScopedInstall<GpuProgramBackEnds> installBackEnds{gGpuProgramBackEnds, &backEnds};
    ShaderTestDevice gles{kGfxRendererOpenGLES20};
    ScopedGfxDevice installGles{&gles};
    ScopedInstall<BuiltinTextureLookup> installTextures{gBuiltinTextureByDimension, &FakeBuiltinTexture};
    ScopedInstall<ActiveColorSpaceQuery> installColorSpace{gActiveColorSpaceQuery, nullptr};
};

// Answers the colour space a test sets.
inline int gTestColorSpace = 0;
inline int TestColorSpace() { return gTestColorSpace; }
