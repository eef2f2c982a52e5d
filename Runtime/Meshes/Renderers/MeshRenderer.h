#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshesClassList.h"
#include "Runtime/Meshes/Renderers/Renderer.h"

#include <cstdint>

class ChannelAssignments;
class VBO;

// One draw that the render loop hands to MeshRenderer::RenderBatch: a renderer's submesh with the
// world matrix and transform kind it is drawn with.
struct BatchInstanceData
{
    Matrix4x4f matrix;
    BaseRenderer* renderer = nullptr;
    int subsetIndex = 0;
    int transformType = 0;
};

// Draws the mesh its game object's MeshFilter hands it with the renderer's materials. A renderer whose
// transform scales non-uniformly draws a private copy of the mesh with the scale baked in.
class MeshRenderer : public Renderer
{
public:
    VORNA_ENGINE_CLASS(MeshRenderer)

    explicit MeshRenderer(MemoryLabel label);
    ~MeshRenderer() override;

    void PostLoad(int awakeMode) override;
    int GetClassID() const override { return kClassID; }
    void RemoveFromScene() override;
    void UpdateLocalBounds() override;
    void SetSubsetIndex(int index, int value) override;

    void Render(int subsetIndex, const ChannelAssignments& channels) override;
    int GetStaticBatchIndex() const override;
    uint32_t GetMeshSortKey() const override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    // Stores the reference and resolves it (the mesh filter and the text mesh call it).
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMeshReference() const { return m_Mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    // The mesh to draw: the cached mesh, or its scaled copy under non-uniform scale.
    Mesh* GetMeshForRendering();
    // The scaled copy, or null.
    Mesh* GetScaledMesh() const { return m_ScaledMesh; }
    void ReleaseScaledMesh();

    // Draws a run of mesh renderers drawn with one pass with as few device draws as it can: runs of
    // statically batched renderers of one combined mesh, runs of small meshes transformed into one
    // dynamic chunk, everything else one by one.
    static void RenderBatch(const BatchInstanceData* instances, size_t count, const ChannelAssignments& channels);
    // Whether a submesh of that many vertices may be transformed into a dynamic batch.
    static bool CanDynamicBatch(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount);

private:
    static void OnTransformChangedMessage(Object* receiver, int messageIndex, MessageData& data);
    static void OnMeshBoundsChangedMessage(Object* receiver, int messageIndex, MessageData& data);
    static void OnMeshDeletedMessage(Object* receiver, int messageIndex, MessageData& data);
    static void OnMeshChangedMessage(Object* receiver, int messageIndex, MessageData& data);

    MeshUserNode m_MeshNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_Mesh;
    Mesh* m_ScaledMesh = nullptr;
    Matrix4x4f m_ScaledMeshMatrix;
    bool m_ScaledMeshDirty = true;
    bool m_SourceMeshModified = false;
};

// The submesh at min(index, count - 1), compared unsigned (a negative index selects the last one). The
// mesh must have a submesh.
const SubMesh& GetSubMeshClamped(const Mesh& mesh, int index);
// Hands a world matrix and transform kind to the device.
void SetupObjectMatrix(const Matrix4x4f& matrix, int transformType);
// Draws one submesh (clamped) of a mesh's uploaded buffer.
void DrawVBOSubset(const ChannelAssignments& channels, VBO& buffer, const Mesh& mesh, int subsetIndex);
// Uploads what the channels need and draws one submesh (clamped); nothing for a mesh without a buffer.
void DrawMeshSubset(const ChannelAssignments& channels, Mesh& mesh, int subsetIndex);

// The classes that draw meshes and sprites: the renderer base, the mesh filter, the mesh renderer and the
// sprite renderer.
void RegisterMeshRendererClasses();
