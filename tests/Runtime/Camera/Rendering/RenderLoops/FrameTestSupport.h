#pragma once

// Cameras drawing scenes of quads with fixed-function materials on a recording device that also notes
// the world position each draw was made at, so that tests can read the draw order.

#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubProgram.h"

#include <string>
#include <vector>

// Notes the translation of every world matrix set, with the number of calls recorded before it.
class FrameTestDevice : public RecordingGfxDevice
{
public:
    struct WorldSet
    {
        size_t callCount;
        Vector3f position;
    };

    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        RecordingGfxDevice::SetWorldMatrix(matrix);
        worlds.push_back({GetCalls().size(), Vector3f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3))});
    }

    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        RecordingGfxDevice::SetProjectionMatrix(matrix);
        projections.push_back(matrix);
    }
    bool IsPositionRequiredForTexGen(int unit) const override { return unit == 0 && texGenFromPositions; }
    bool IsPositionRequiredForTexGenAny() const override { return texGenFromPositions; }
    // The device owns the programs it is handed back, as the real devices do.
    void DestroySubProgram(Prismel::SubProgram* program) override
    {
        RecordingGfxDevice::DestroySubProgram(program);
        delete program;
    }

    static bool IsDraw(const std::string& name)
    {
        return name == "VBO.Draw" || name == "VBO.DrawWithIndices" || name == "DynamicVBO.DrawChunk" ||
               name == "ImmediateEnd";
    }

    // One entry per draw: "<colour of the last SetColor>@<z of the last world matrix>".
    std::vector<std::string> Draws() const
    {
        std::vector<std::string> draws;
        std::string color = "none";
        size_t world = 0;
        const std::vector<Call>& calls = GetCalls();
        for (size_t i = 0; i < calls.size(); ++i)
        {
            if (calls[i].name == "SetColor")
                color = calls[i].arguments;
            if (!IsDraw(calls[i].name))
                continue;
            while (world < worlds.size() && worlds[world].callCount <= i)
                ++world;
            const float z = world > 0 ? worlds[world - 1].position.z : 0.0f;
            draws.push_back(color + "@" + std::to_string(int(z)));
        }
        return draws;
    }

    void Reset()
    {
        ClearCalls();
        worlds.clear();
        projections.clear();
    }

    std::vector<WorldSet> worlds;
    std::vector<Matrix4x4f> projections;
    bool texGenFromPositions = false;
};

class FrameTest : public CameraSceneTest
{
protected:
    void SetUp() override
    {
        CameraSceneTest::SetUp();
        Prismel::InitializeGlobalState();
    }
    void TearDown() override
    {
        g_ShaderKeywords.SetMask(0);
        std::vector<Object*> live;
        FindObjectsOfClass(Material::kClassID, &live, false);
        FindObjectsOfClass(Shader::kClassID, &live, false);
        for (Object* object : live)
            DestroySingleObject(object);
        ShaderSystem::Cleanup();
        CameraSceneTest::TearDown();
    }

    Shader* NewShader(const std::string& text)
    {
        Shader* shader = Produce<Shader>();
        shader->SetScriptText(text);
        shader->PostLoad(0);
        return shader;
    }
    // A one-pass shader drawing the colour; queue and pass tags as given.
    Shader* ColorShader(const std::string& color, const std::string& subShaderTags = "",
                        const std::string& passTags = "")
    {
        return NewShader("Shader \"Test/" + color + "\" { SubShader { " + subShaderTags + " Pass { " + passTags +
                         " Color (" + color + ") } } }");
    }
    Material* NewMaterial(Shader* shader)
    {
        return Material::CreateMaterial(shader, 0);
    }
    MeshRenderer& MakeQuadWith(Material* material, const Vector3f& position, uint32_t layer = 0)
    {
        MeshRenderer& renderer = MakeQuad(position, layer);
        renderer.SetMaterialCount(1);
        renderer.SetMaterialAt(0, PPtr<Material>(material));
        return renderer;
    }
    // Culls and renders the camera as the render manager does.
    void RenderCamera(Camera& camera)
    {
        frame.Reset();
        CullResults results;
        camera.Cull(results);
        ASSERT_TRUE(results.valid);
        camera.Render(results, 2);
    }
    int CountCalls(const std::string& name) const { return frame.CountCalls(name); }

    FrameTestDevice frame;
    ScopedGfxDevice installedFrameDevice{&frame};
};
