#pragma once

// Game objects with mesh filters and renderers, a renderer scene that records what renderers ask of it,
// and quads and grids to draw, for the renderer tests.

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/RendererSceneAccess.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// Answers for gActiveColorSpaceQuery, installed with ScopedInstall.
inline int LinearColorSpace() { return kLinearColorSpace; }
inline int GammaColorSpace() { return kGammaColorSpace; }

// Nodes in an array; removal moves the last node into the hole and tells its renderer, as the real
// scene does. Every request is recorded as text.
class RecordingRendererScene : public RendererSceneAccess
{
public:
    struct Node
    {
        Renderer* renderer = nullptr;
        AABB bounds;
        int layer = 0;
        bool willRender = false;
        bool boundsPending = false;
    };

    int AddRenderer(Renderer& renderer) override
    {
        if (locked)
        {
            calls.push_back("AddRenderer refused");
            return -1;
        }
        Node node;
        node.renderer = &renderer;
        node.layer = renderer.GetLayer();
        nodes.push_back(node);
        calls.push_back("AddRenderer " + std::to_string(nodes.size() - 1));
        return static_cast<int>(nodes.size() - 1);
    }
    BaseRenderer* RemoveRenderer(int handle) override
    {
        calls.push_back("RemoveRenderer " + std::to_string(handle));
        if (handle < 0 || static_cast<size_t>(handle) >= nodes.size())
            return nullptr;
        BaseRenderer* removed = nodes[static_cast<size_t>(handle)].renderer;
        nodes[static_cast<size_t>(handle)] = nodes.back();
        nodes.pop_back();
        if (static_cast<size_t>(handle) < nodes.size())
            nodes[static_cast<size_t>(handle)].renderer->SetSceneHandle(handle);
        return removed;
    }
    void UpdateNode(int handle, const AABB& bounds, int layer, bool willRender, int, uint32_t) override
    {
        calls.push_back("UpdateNode " + std::to_string(handle));
        Node& node = nodes.at(static_cast<size_t>(handle));
        node.bounds = bounds;
        node.layer = layer;
        node.willRender = willRender;
        node.boundsPending = false;
    }
    void MarkBoundsPending(int handle) override
    {
        Node& node = nodes.at(static_cast<size_t>(handle));
        if (node.boundsPending)
            return;
        node.boundsPending = true;
        pendingBounds.push_back(handle);
    }
    void SetNodeLayer(int handle, int layer) override { nodes.at(static_cast<size_t>(handle)).layer = layer; }
    void SetNodeWillRender(int handle, bool willRender) override
    {
        nodes.at(static_cast<size_t>(handle)).willRender = willRender;
    }

    std::vector<Node> nodes;
    std::vector<int> pendingBounds;
    std::vector<std::string> calls;
    bool locked = false;
};

// Notes every SetMaterialProperties with the number of calls recorded before it, so that tests can
// tell which property values each draw was given.
class PropertyNotingGfxDevice : public RecordingGfxDevice
{
public:
    struct HandOff
    {
        size_t callCount;
        std::string properties; // "name=(values) ...", "empty" for none
    };

    void SetMaterialProperties(const MaterialPropertyValues& values) override
    {
        RecordingGfxDevice::SetMaterialProperties(values);
        std::ostringstream text;
        for (int i = 0; i < values.propertyCount; ++i)
        {
            const MaterialPropertyRecord& record = values.properties[i];
            text << (i > 0 ? " " : "") << FastPropertyName::FromId(record.name).GetName() << "=(";
            const int count = record.rows * record.cols * std::max(record.arraySize, 1);
            for (int k = 0; k < count; ++k)
                text << (k > 0 ? " " : "") << values.propertyValues[record.offset + k];
            text << ")";
        }
        handOffs.push_back({GetCalls().size(), values.propertyCount > 0 ? text.str() : "empty"});
    }

    static bool IsDraw(const std::string& name)
    {
        return name.starts_with("VBO.Draw") || name == "DynamicVBO.DrawChunk";
    }
    // One entry per draw: the properties last handed over since the draw before it, or "none" when
    // nothing was handed over in between.
    std::vector<std::string> PropertiesPerDraw() const
    {
        std::vector<std::string> perDraw;
        const std::vector<Call>& calls = GetCalls();
        size_t since = 0;
        for (size_t i = 0; i < calls.size(); ++i)
        {
            if (!IsDraw(calls[i].name))
                continue;
            std::string given = "none";
            for (const HandOff& handOff : handOffs)
                if (handOff.callCount >= since && handOff.callCount <= i)
                    given = handOff.properties;
            perDraw.push_back(given);
            since = i + 1;
        }
        return perDraw;
    }
    void Reset()
    {
        ClearCalls();
        handOffs.clear();
    }

    std::vector<HandOff> handOffs;
};

// The object model with game objects, the player's managers, the tag tables and the mesh classes, a
// recording device and a recording scene installed.
class RendererTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        CreateFieldRenameRegistry();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterPlayerManagerClasses();
        RegisterMeshClasses();
        AddTestClasses();
        RegisterGlobalManagerStandIns<13, 11, 94, 116, 30, 55, 149, 155, 126, 19>();
        RegisterLevelManagerStandIns<29, 104, 127, 157, 196>();
        InitializeEngineClasses();
        CreateMessageHandler();
        CallClassInitializeHooks();
        AddTestMessageHandlers();
        BuildMessageHandlerTables();
        InitializeManagerContext();
        CreateTagAndLayerTables();
    }
    void TearDown() override
    {
        Renderer::UpdateAllSceneBounds();
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        DestroyTagAndLayerTables();
        ObjectModelTest::TearDown();
        DestroyFieldRenameRegistry();
    }

    // Further classes a test needs join the registry here.
    virtual void AddTestClasses() {}
    // A test's own message handlers join the registry here.
    virtual void AddTestMessageHandlers() {}

    // An active game object with a Transform and the named components.
    GameObject& MakeGameObject(std::initializer_list<int> classIDs = {MeshFilter::kClassID, MeshRenderer::kClassID})
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName("Thing");
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        for (int classID : classIDs)
            AddComponentWithScriptClass(*gameObject, classID);
        gameObject->Activate();
        return *gameObject;
    }
    static MeshRenderer& RendererOf(GameObject& gameObject)
    {
        return *static_cast<MeshRenderer*>(gameObject.FindComponentOfExactClass(MeshRenderer::kClassID));
    }
    static MeshFilter& FilterOf(GameObject& gameObject)
    {
        return *static_cast<MeshFilter*>(gameObject.FindComponentOfExactClass(MeshFilter::kClassID));
    }

    // A unit quad in the xy plane, with positions, normals and uv0, as two submeshes of one triangle.
    Mesh* NewQuad(const char* name = "Quad")
    {
        Mesh* mesh = Produce<Mesh>();
        mesh->SetName(name);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetVertices(positions, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetUV(0, uvs, 4);
        mesh->SetSubMeshCount(2, false);
        const uint16_t first[3] = {0, 1, 2};
        const uint16_t second[3] = {0, 2, 3};
        mesh->SetTriangles(first, 3, 0, kPrimitiveTriangles, kIndices16Bit);
        mesh->SetTriangles(second, 3, 1, kPrimitiveTriangles, kIndices16Bit);
        return mesh;
    }

    // vertexCount vertices on a zigzag line (positions, plus normals and uv0 when asked), one submesh with
    // the indices 0, 1, 2, ... in the given topology; triangle lists repeat the last index to fill the
    // last triangle.
    Mesh* NewStrip(uint32_t vertexCount, bool normals, bool uvs, int topology = kPrimitiveTriangles)
    {
        Mesh* mesh = Produce<Mesh>();
        std::vector<Vector3f> positions(vertexCount), directions(vertexCount, Vector3f(0, 0, 1));
        std::vector<float> coordinates(vertexCount * 2, 0.5f);
        std::vector<uint16_t> indices(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            positions[i] = Vector3f(float(i), float(i % 2), 0);
            indices[i] = static_cast<uint16_t>(i);
        }
        while (topology == kPrimitiveTriangles && indices.size() % 3 != 0)
            indices.push_back(static_cast<uint16_t>(vertexCount - 1));
        mesh->SetVertices(positions.data(), vertexCount);
        if (normals)
            mesh->SetNormals(directions.data(), vertexCount);
        if (uvs)
            mesh->SetUV(0, coordinates.data(), vertexCount);
        mesh->SetTriangles(indices.data(), static_cast<uint32_t>(indices.size()), 0, topology, kIndices16Bit);
        return mesh;
    }

    // Among the device's recorded calls: the draws, and those of them before which (since the previous
    // draw) the renderer's overrides were handed over in the recorded form given.
    struct DrawsWithOverrides
    {
        int draws = 0;
        int handedOver = 0;
    };
    DrawsWithOverrides CountDrawsWithOverrides(const std::string& overrides) const
    {
        DrawsWithOverrides counted;
        bool handedOver = false;
        for (const RecordingGfxDevice::Call& call : device.GetCalls())
        {
            handedOver = handedOver || call.Text() == overrides;
            if (!PropertyNotingGfxDevice::IsDraw(call.name))
                continue;
            ++counted.draws;
            counted.handedOver += handedOver ? 1 : 0;
            handedOver = false;
        }
        return counted;
    }

    static ChannelAssignments Channels(std::initializer_list<std::pair<int, int>> bindings)
    {
        ChannelAssignments channels;
        for (const auto& [channel, slot] : bindings)
            channels.Bind(channel, slot);
        return channels;
    }

    PropertyNotingGfxDevice device;
    ScopedGfxDevice installedDevice{&device};
    RecordingRendererScene scene;
    ScopedInstall<RendererSceneAccess> installedScene{gRendererScene, &scene};
    ConsoleCapture reports;

private:
    ScopedInstall<GameManagerDestroyedFunction> m_RestoreManagerDestroyed{gGameManagerDestroyed, nullptr};
};
