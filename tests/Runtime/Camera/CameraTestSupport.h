/*
 * Builds a small engine world for each test: SetUp registers and initialises the classes, then
 * creates the message handler, the manager context and the tag tables, and TearDown takes this
 * apart again. The Make and Add helpers go through MakeGameObject, which returns an active object,
 * and then look up the wanted component on it. Rendering goes to a recording device that is a
 * member of the fixture, installed from construction to destruction, so tests can inspect the
 * calls made. The helpers need a finished SetUp, since they produce objects of classes registered
 * there.
 */
#pragma once

// Game objects with cameras and mesh renderers in the real renderer scene, on the recording device.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/ShadowCulling.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <algorithm>

class CameraSceneTest : public ObjectModelTest
{
protected:
    // The order matters: classes are registered first, InitializeEngineClasses then works on the
    // registered set, and the message tables and manager context are built after that. A class
    // registered later would miss the initialisation step. RegisterMoreClasses is called just
    // before it for this reason, so a derived fixture should add its classes there and not after
    // calling this SetUp.
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        CreateFieldRenameRegistry();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterPlayerManagerClasses();
        Shader::AddToClassRegistry();
        Material::AddToClassRegistry();
        RegisterMeshClasses();
        RegisterCameraClasses();
        RenderTexture::AddToClassRegistry();
        // The real script mapper: the built-in effects find their hidden shaders through it.
        ScriptMapper::AddToClassRegistry();
        RegisterGlobalManagerStandIns<13, 11, 116, 55, 149, 155, 126, 19>();
        RegisterLevelManagerStandIns<196>();
        RegisterMoreClasses();
        InitializeEngineClasses();
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        InitializeManagerContext();
        CreateTagAndLayerTables();
    }
    // Pending scene bounds are updated while the managers are still in place. The context slots
    // are then emptied before the base class tears down its object model, so no slot keeps a
    // pointer to a manager past that point. The field rename registry goes last, after the base
    // TearDown.
    void TearDown() override
    {
        Renderer::UpdateAllSceneBounds();
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        DestroyTagAndLayerTables();
        ObjectModelTest::TearDown();
        DestroyFieldRenameRegistry();
    }

    // The classes of a later subsystem that a test uses.
    virtual void RegisterMoreClasses() {}

    // The Transform is added first, then the listed components in their given order, which fixes
    // their component indices. Layer and position are set before Activate, so components that read
    // them on activation see the final values.
    GameObject& MakeGameObject(std::initializer_list<int> classIDs, const Vector3f& position = Vector3f(0, 0, 0),
                               uint32_t layer = 0)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName("Thing");
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        for (int classID : classIDs)
            AddComponentWithScriptClass(*gameObject, classID);
        gameObject->SetLayer(layer);
        gameObject->GetTransform()->SetPosition(position);
        gameObject->Activate();
        return *gameObject;
    }

    // A mesh renderer showing a unit quad at the position, in the layer; joined to the scene.
    MeshRenderer& MakeQuad(const Vector3f& position, uint32_t layer = 0)
    {
        GameObject& gameObject = MakeGameObject({MeshFilter::kClassID, MeshRenderer::kClassID}, position, layer);
        auto* filter = static_cast<MeshFilter*>(gameObject.FindComponentOfExactClass(MeshFilter::kClassID));
        filter->SetSharedMesh(Quad());
        // The mesh was assigned after the renderer had become active, so the bounds are brought up
        // to date here; a test can cull straight after this call.
        Renderer::UpdateAllSceneBounds();
        return *static_cast<MeshRenderer*>(gameObject.FindComponentOfExactClass(MeshRenderer::kClassID));
    }

    // The camera is added to an object that is already active and placed, unlike components passed
    // to MakeGameObject, which are added before activation. The depth is set on the live camera
    // afterwards.
    Camera& MakeCamera(const Vector3f& position = Vector3f(0, 0, 0), float depth = 0.0f)
    {
        GameObject& gameObject = MakeGameObject({}, position);
        AddComponentWithScriptClass(gameObject, Camera::kClassID);
        auto& camera = *static_cast<Camera*>(gameObject.FindComponentOfExactClass(Camera::kClassID));
        camera.SetDepth(depth);
        return camera;
    }

    // Type and render mode are set after the light has been added to an active object, so these
    // setters act on a live light.
    Light& AddLight(int type, const Vector3f& position, int renderMode = kLightRenderAuto)
    {
        GameObject& gameObject = MakeGameObject({}, position);
        AddComponentWithScriptClass(gameObject, Light::kClassID);
        auto& light = *static_cast<Light*>(gameObject.FindComponentOfExactClass(Light::kClassID));
        light.SetType(type);
        light.SetRenderMode(renderMode);
        return light;
    }

    // The renderers of the culling data's lists that CullShadowCasters keeps for the light, sorted.
    static std::vector<BaseRenderer*> ShadowCasters(const Light& light, const ShadowCullData& data)
    {
        // CullShadowCasters fills one index vector per cull list, and an index has meaning only
        // within its own list. Index 3 in visible[1], for example, names nodes[1][3]. The result
        // is sorted by pointer, so a test must sort its expected renderers the same way before
        // comparing.
        std::vector<int> visible[kCullListCount];
        CullShadowCasters(light, data, false, visible);
        std::vector<BaseRenderer*> found;
        for (int list = 0; list < kCullListCount; ++list)
            for (int index : visible[list])
                found.push_back(data.sceneLists->nodes[list][index].renderer);
        std::sort(found.begin(), found.end());
        return found;
    }

    // Created on first use and then shared by the quads of one test, so changing this mesh changes
    // them all. Corners 0, 1, 2 and 0, 2, 3 form two triangles along the diagonal from (-0.5,
    // -0.5) to (0.5, 0.5).
    Mesh* Quad()
    {
        if (m_Quad != nullptr)
            return m_Quad;
        m_Quad = Produce<Mesh>();
        const Vector3f positions[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                       Vector3f(-0.5f, 0.5f, 0)};
        m_Quad->SetVertices(positions, 4);
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_Quad->SetTriangles(indices, 6, 0, kPrimitiveTriangles, kIndices16Bit);
        return m_Quad;
    }

    RendererScene& Scene() { return GetRendererScene(); }

    // Declared before installedDevice, which holds its address: members are destroyed in reverse,
    // so the device outlives its installation.
    RecordingGfxDevice device;
    ScopedGfxDevice installedDevice{&device};
    ConsoleCapture reports;

private:
    // The capabilities the scenes' tests set for their renders are put back for the tests that follow.
    struct SavedCaps
    {
        // Copied when the fixture is constructed, before SetUp runs, and written back when it is
        // destroyed, after TearDown. Changes a test makes to the capabilities therefore end with
        // that test.
        const GraphicsCaps caps = gGraphicsCaps;
        ~SavedCaps() { gGraphicsCaps = caps; }
    };

    SavedCaps m_SavedCaps;
    Mesh* m_Quad = nullptr;
    ScopedInstall<GameManagerDestroyedFunction> m_RestoreManagerDestroyed{gGameManagerDestroyed, nullptr};
};
